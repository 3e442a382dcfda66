#pragma once
// Value types and layer records of the streaming terrain (nested in Landweave by alias).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Message.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/terrain/Terrain.h"
#include "terrain/NoiseSample.h"

namespace Tarnwell {

/// A square, odd-sized grid of tiles (one tile is always centred on the player).
struct TilesLayout {
    enum LayoutEnum : int32_t { _1x1 = 0, _3x3 = 1, _5x5 = 2, _7x7 = 3, _9x9 = 4, _11x11 = 5 };

    LayoutEnum _layout = _1x1;
    int _horizontal = 1;
    int _vertical = 1;
    int _total = 1;

    LayoutEnum layout() const { return _layout; }
    /// Stores v and derives the counts: 2v + 1 per side for v in 0..5, else a 1 × 1 grid
    /// (the out-of-range value itself is kept).
    void setLayout(int v) {
        _layout = static_cast<LayoutEnum>(v);
        const int side = (v >= 0 && v <= 5) ? 2 * v + 1 : 1;
        _horizontal = _vertical = side;
        _total = (v >= 0 && v <= 5) ? side * side : 1;
    }
    int horizontal() const { return _horizontal; }
    int vertical() const { return _vertical; }
};

/// A grid resolution of the engine's form 2^n + 1 (33 .. 1025).
struct Resolution {
    enum ResolutionEnum : int32_t { _33 = 0, _65 = 1, _129 = 2, _257 = 3, _513 = 4, _1025 = 5 };

    ResolutionEnum _resolutionEnum = _33;
    int _resolutionInt = 33;

    ResolutionEnum resolution() const { return _resolutionEnum; }
    /// v in 0..5 selects 33 .. 1025; anything else becomes _33 / 33.
    void setResolution(int v) {
        static constexpr int numbers[6] = {33, 65, 129, 257, 513, 1025};
        if (v < 0 || v > 5) v = 0;
        _resolutionEnum = static_cast<ResolutionEnum>(v);
        _resolutionInt = numbers[v];
    }
    int resolutionInt() const { return _resolutionInt; }
    /// 65, 129, 257, 513 or 1025 are stored; any other number (33 too) becomes _33 / 33.
    void setResolutionInt(int n) {
        switch (n) {
            case 65:
                setResolution(_65);
                break;
            case 129:
                setResolution(_129);
                break;
            case 257:
                setResolution(_257);
                break;
            case 513:
                setResolution(_513);
                break;
            case 1025:
                setResolution(_1025);
                break;
            default:
                setResolution(_33);
                break;
        }
    }
    /// Lowers this resolution to `maxAllowed` when it is finer.
    void Max(const Resolution& maxAllowed) {
        if (maxAllowed._resolutionInt >= _resolutionInt) return;
        setResolutionInt(maxAllowed._resolutionInt);
    }
    static Resolution Of(ResolutionEnum e) {
        Resolution r;
        r.setResolution(e);
        return r;
    }
};

/// Ground at one point: height in world units (0..heightmapMaxHeight), the height's derivative
/// (x and z components used), the unit normal and the slope in degrees (0..90).
/// A stretch of ground held at one height: within `radius` of the segment from `start` to `end`
/// (world x and z; y is ignored; a circle when the two coincide) the ground lies at
/// `heightFraction` of the maximum height, over the next `falloff` units it blends back to the
/// generated ground (a smoothstep of the distance), beyond that it is untouched. For roads,
/// firing positions, building sites. Applied after the island falloff, in list order.
struct FlatArea {
    engine::Vector3 start{};
    engine::Vector3 end{};
    float radius = 10.0f;   ///< >= 0
    float falloff = 20.0f;  ///< >= 0; 0 is a hard edge
    float heightFraction = 0.0f;
};

struct TerrainSample {
    float height = 0.0f;
    engine::Vector3 derivative{};
    engine::Vector3 normal{};
    float steepness = 0.0f;
};

/// One texture layer, blended by normalised height or by slope (degrees).
class PropertiesSplatTexture {
public:
    std::shared_ptr<engine::Texture> diffuseTexture;
    std::shared_ptr<engine::Texture> normalTexture;
    float tileSize = 1.0f;
    float blendStart = 0.0f;
    float blendEnd = 1.0f;
    engine::AnimationCurve blendCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
};

/// One grass layer; `detailLayer` holds the counts of the tile being built ([z][x], d × d).
class PropertiesGrass {
public:
    float strength = 1.0f;
    engine::Ref<engine::GameObject> prototype;
    std::shared_ptr<engine::Texture> prototypeTexture;
    bool billboard = true;
    engine::Color color1{205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f};
    engine::Color color2{67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f};
    float minScale = 0.8f;
    float maxScale = 1.2f;
    float bendFactor = 1.0f;
    std::vector<bool> applyToSplatTexture = std::vector<bool>(8, false);
    std::vector<int> detailLayer;  ///< row-major [z * detailLayerSize + x]
    int detailLayerSize = 0;
};

/// One tree layer (placement itself is a later stage; these are the fields the layers use).
class PropertiesTree {
public:
    float density = 500.0f;
    engine::Ref<engine::GameObject> prototype;
    engine::Color color1 = engine::Color::White();
    engine::Color color2 = engine::Color::White();
    float minScale = 0.8f;
    float maxScale = 1.2f;
    float bendFactor = 1.0f;
    std::vector<bool> applyToSplatTexture = std::vector<bool>(8, false);
    bool useNoiseLayer = false;
    NoiseSampleSettings noiseSettings;
    float minDistance = 1.0f;
    bool preventMeshOverlap = true;
    engine::Ref<engine::GameObject> colliderPrefab;
    std::vector<engine::Ref<engine::GameObject>> colliders;
    /// Drawn instead of `prototype` for trees beyond the tree billboard distance (none: the
    /// prototype at every distance). It is never given colliders.
    engine::Ref<engine::GameObject> lowDetailPrototype;
};

/// One object layer (placement itself is a later stage).
class PropertiesGameObject {
public:
    float density = 500.0f;
    engine::Ref<engine::GameObject> prototype;
    float minScale = 0.8f;
    float maxScale = 1.2f;
    float minSteepness = 0.0f;
    float maxSteepness = 10.0f;
    bool forceHorizontalPlacement = true;
    bool useNoiseLayer = false;
    NoiseSampleSettings noiseSettings;
    float minDistance = 1.0f;
    bool preventMeshOverlap = true;
    std::vector<bool> applyToSplatTexture = std::vector<bool>(8, false);
};

struct TreeInfo {
    engine::Vector3 worldPosition{};
    engine::Vector3 localPosition{};
    engine::Vector3 scale{1, 1, 1};
    int prototypeIndex = 0;
    engine::Ref<engine::GameObject> colliderInstance;
    bool hasActiveCollider = false;
};

struct GameObjectToBePlaced {
    int gameObjectsPropertiesID = 0;
    engine::Vector3 position{};
    engine::Quaternion rotation{};
    float scale = 1.0f;
    float minDistance = 1.0f;
};

struct ColliderAgent {
    engine::Ref<engine::Transform> agentTransform;
    engine::Vector3 positionCache{0, -100000, 0};
    float treeColliderDistance = 50.0f;
    float gameObjectColliderDistance = 200.0f;
};

/// One queued request to turn the trees within a sphere into physical objects.
struct DetachTreesRequest {
    engine::Vector3 point{};
    float radius = 0.0f;
    std::string message;                             ///< method sent to each new object; empty: none
    engine::MessageValue objectMessageValue;         ///< its argument; empty: none
    engine::Ref<engine::Transform> parentTransform;  ///< parent of the new objects; none: scene root
};

enum class TileUpdateStatus : int32_t { Idle = 0, UpdateNeeded = 1, UpdateInProgress = 2, FlushNeeded = 3 };

/// One grid cell of the streaming terrain.
class Tile {
public:
    engine::Ref<engine::GameObject> gameObject;
    int uniqueID = 0;
    int gridX = 0, gridZ = 0;
    engine::Ref<engine::Terrain> terrain;
    std::shared_ptr<engine::TerrainData> terrainData;
    TileUpdateStatus updateStatus = TileUpdateStatus::Idle;
    engine::Ref<engine::Terrain> neighbourLeft, neighbourTop, neighbourRight, neighbourBottom;
    float distanceToPlayer = 0.0f;
    std::vector<TreeInfo> treeInfoList;
    /// Its last build was stopped part way: not shown, and built again by the next pass.
    bool interrupted = false;
};

}  // namespace Tarnwell
