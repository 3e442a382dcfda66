#pragma once
// The streaming procedural terrain: a square grid of terrain tiles centred on a player,
// rebuilt from noise on worker threads as the player moves.
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "terrain/NoiseGenerator.h"
#include "terrain/TerrainSampleBatch.h"
#include "terrain/TerrainTypes.h"
#include "terrain/WorkerThread.h"

namespace engine {
class Material;
}

namespace Tarnwell {

/// A settings object owned by one holder and handed to readers by reference; copying the
/// holder copies the object (a template copy must not share its noise with the original).
template <class T>
class Owned {
public:
    Owned() : p_(std::make_shared<T>()) {}
    Owned(const Owned& o) : p_(std::make_shared<T>(*o.p_)) {}
    Owned& operator=(const Owned& o) {
        *p_ = *o.p_;
        return *this;
    }
    T* operator->() const { return p_.get(); }
    T& operator*() const { return *p_; }
    const std::shared_ptr<T>& shared() const { return p_; }

private:
    std::shared_ptr<T> p_;
};

/// The fields set in the scene (the component's authored settings).
struct LandweaveSettings {
    TilesLayout tileLayout;
    float heightmapSize = 1000.0f;      ///< side of one tile, world units (> 0)
    float heightmapMaxHeight = 500.0f;  ///< world height of a normalised height of 1 (> 0)
    Resolution heightmapResolution;
    Resolution heightmapBaseMapResolution;
    float heightmapBasemapDistance = 750.0f;
    int heightmapPixelError = 0;
    Owned<NoiseSampleSettings> heightmapNoiseSettings;
    bool isIsland = false;
    float islandRadiusMin = 0.6f;
    float islandRadiusMax = 0.8f;
    /// Ground held at set heights (after the island falloff); areas with a negative or
    /// non-finite size or height are refused with a logged error.
    std::vector<FlatArea> flatAreas;
    float waterHeight = 1.0f;
    engine::Ref<engine::Transform> waterTransform;
    Resolution alphamapResolution;
    std::shared_ptr<engine::Material> materialTemplate;
    bool castShadows = false;
    std::vector<PropertiesSplatTexture> splatTexturesHeightness;
    std::vector<PropertiesSplatTexture> splatTexturesSteepness;
    bool drawTreesAndFoliage = true;
    Resolution detailResolution;
    int detailResolutionIntPerPatch = 8;
    float detailObjectDensity = 1.0f;
    float detailObjectDistance = 500.0f;
    std::vector<PropertiesGrass> detailsProperties;
    float treeDistance = 2000.0f;
    bool autoTreeDistance = false;
    float treeBillboardDistance = 100.0f;
    float treeCrossFadeLength = 20.0f;
    std::vector<PropertiesTree> treesProperties;
    int treeColliderLayer = 0;
    std::vector<PropertiesGameObject> gameObjectsProperties;
    engine::Ref<engine::Transform> player;
    float playerStartupFreeRadius = 10.0f;
    float playerStartupGroundDistance = 1.0f;
    bool generateAtStart = false;
    /// The main thread waits for each stage within the frame that started it, so a pass takes
    /// the same frames on any machine (the flush still spreads over 2 s): for a scene that needs
    /// its ground before it begins and must replay the same for a seed. Such frames are long.
    bool finishStagesWithinFrame = false;
    bool randomizeAtStart = false;
    std::vector<bool> allowedPlayerStartSplatTextures = std::vector<bool>(8, false);
    float allowedPlayerStartMaxSteepness = 10.0f;
    bool autoAdjustPlayerCameraMaxDistance = false;
    /// Tag of every tile object (its heightfield collider's object), so that a game can tell the
    /// ground from other contacts; empty: untagged.
    std::string tileTag;

    // Inspector panel state (editor tooling only).
    int inspMenuIndex = 0, inspGrassSelectorIndex = 0, inspTreeSelectorIndex = 0, inspGameObjectSelectorIndex = 0;
    bool inspTileListEnabled = false, inspDebugMode = false;
};

class Landweave final : public engine::Component, public LandweaveSettings {
    KORVATH_COMPONENT(Landweave)
public:
    using TilesLayout = Tarnwell::TilesLayout;
    using Resolution = Tarnwell::Resolution;
    using TerrainSample = Tarnwell::TerrainSample;
    using Tile = Tarnwell::Tile;
    using TileUpdateStatus = Tarnwell::TileUpdateStatus;
    using PropertiesSplatTexture = Tarnwell::PropertiesSplatTexture;
    using PropertiesGrass = Tarnwell::PropertiesGrass;
    using PropertiesTree = Tarnwell::PropertiesTree;
    using PropertiesGameObject = Tarnwell::PropertiesGameObject;
    using ColliderAgent = Tarnwell::ColliderAgent;

    Landweave() = default;
    /// Copies the settings; tiles, prototypes and the running pipeline stay with the original.
    Landweave(const Landweave& o) : Component(o), LandweaveSettings(o) {}
    ~Landweave() override;

    // ---- runtime members ----
    engine::Ref<engine::Transform> parentTransform;
    std::vector<engine::TerrainLayer> splatPrototypes;
    std::vector<engine::DetailPrototype> detailPrototypes;
    std::vector<engine::TreePrototype> treePrototypes;
    engine::Ref<engine::Transform> treeCollidersRoot;
    std::vector<std::shared_ptr<Tile>> tileList;
    std::vector<ColliderAgent> colliderAgents;
    /// Tiles rebuilt and real seconds taken by the last finished update pass (for displays and logs).
    int lastPassTileCount = 0;
    float lastPassSeconds = 0.0f;
    /// Where the time of the current (or last) pass goes, per stage (samples, heights, texture
    /// weights, grass, objects, trees), summed over its tiles, in seconds: the workers' own run
    /// time, from starting a worker to its first instruction, and from its end to the main
    /// thread seeing it done (the frame-by-frame polling).
    struct StageTimes {
        double run = 0, startLatency = 0, pollLatency = 0;
        int runs = 0;
    };
    enum Stage { SamplesStage, HeightmapStage, AlphamapStage, DetailmapStage, ObjectsStage, TreesStage, StageCount };
    std::array<StageTimes, StageCount> passStageTimes{};

    // ---- process-wide copies read by workers and by GetTerrainSample ----
    static inline float _heightmapMaxHeight = 1.0f;
    static inline float _heightmapSize = 1.0f;
    static inline std::shared_ptr<NoiseSampleSettings> _heightmapNoiseSettings;
    static inline bool _isIsland = false;
    static inline float _islandRadiusMin = 0.0f;
    static inline float _islandRadiusMax = 0.0f;
    static inline std::vector<FlatArea> _flatAreas;
    static inline float _nTilesHorizontal = 0.0f;
    static inline float _updateStatus = 1.0f;
    static inline float _updateStatusDelta = 0.0f;
    static inline Stopwatch _stopwatch;
    static inline WorkerThread _terrainSamplesThread, _heightmapThread, _alphamapThread, _detailmapThread,
        _treesPlacementThread, _gameObjectsPlacementThread;
    static inline std::vector<ColliderAgent> newColliderAgentsQueue;
    static inline std::vector<engine::Ref<engine::Transform>> removeColliderAgentsQueue;
    /// Threads a stage may split its cells across (0: the cores this process may use, less one for
    /// the main thread). Results do not depend on it.
    static inline int workerConcurrency = 0;

    /// The shared wait objects, so that no routine makes a new one per wait.
    static engine::WaitForEndOfFrame EndOfFrame() { return _endOfFrame; }
    static engine::WaitForFixedUpdate FixedUpdateWait() { return _fixedUpdate; }

    /// How the terrain reaches the main camera. Unset (the default), it is the scene's main
    /// camera (`engine::Camera::main()`); a caller may set either function to use another one.
    struct MainCameraAccess {
        std::function<bool(float& verticalFieldOfView, float& aspect)> read;
        std::function<void(float farClipPlane)> setFarClipPlane;
    };
    static inline MainCameraAccess mainCamera;
    /// The main camera's vertical field of view and aspect; false without a camera.
    static bool ReadMainCamera(float& verticalFieldOfView, float& aspect);
    /// Sets the main camera's far clip distance; false without a camera.
    static bool SetMainCameraFarClipPlane(float farClipPlane);

    // ---- sampling (any thread) ----
    /// The ground at world (x, z); y is ignored.
    static TerrainSample GetTerrainSample(engine::Vector3 coordinates);
    /// GetTerrainSample(coordinates).height, without the normal and slope.
    static float GetTerrainHeight(engine::Vector3 coordinates);
    /// Steps 3-8 of the sampling for a height noise sample `n` already taken at `coordinates`.
    static TerrainSample FinishTerrainSample(engine::Vector3 coordinates, NoiseSample n);
    /// How much of `area`'s height the ground at world (x, z) takes (1 inside, 0 beyond the
    /// falloff) and its derivative along x and z.
    static NoiseSample FlatAreaWeight(const FlatArea& area, engine::Vector3 coordinates);
    /// Progress of the current update pass, 0..1 / 0..100.
    static float GetUpdateStatusFactor();
    static float GetUpdateStatusPercentage();
    /// Elapsed seconds of the pass stopwatch, without its hours.
    static float GetStopwatchElapsedSeconds();
    /// minutes × 60 + seconds + milliseconds × 0.001 of `elapsed` (hours dropped).
    static float ElapsedSecondsWithoutHours(Stopwatch::Clock::duration elapsed);

    // ---- lifecycle ----
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

    /// Normalises the settings and refreshes the process-wide copies.
    void Initialize();
    void GenerateTerrainTilesAtStart();
    void RandomizeSettings();
    /// Deletes and rebuilds the whole grid (refuses with a logged error on invalid sizes).
    void GenerateTerrainTiles();
    Tile* GenerateTerrainTile(int uniqueID, int gridX, int gridZ);
    void DeleteTerrainTiles();
    void AdjustPlayerCameraMaxDistance();
    /// Halts all pipeline work: every tile Idle, workers aborted, progress at 100 %.
    void StopUpdate();
    /// Re-centres the grid on the player. A player position that is not finite, or so far out
    /// that a float can no longer place a tile within its bounds, leaves the grid where it is
    /// (logged once until the position is usable again).
    void UpdateTilesPositions();
    /// Whether the grid can follow a player at `p`: finite, and within the reach of a float.
    bool PlayerPositionUsable(engine::Vector3 p) const;
    /// How far from the origin (on x and z, world units) the grid can follow the player.
    double PlayerReach() const;
    float DistanceFromTileCenter(const Tile& tile, engine::Vector3 point) const;
    void UpdateTilesNeighbours();
    void ResetInspectorVariables();

    // ---- layers (Part of the generation) ----
    void CreateSplatTexturesBlendCurves();
    std::vector<engine::TerrainLayer> CreateSplatPrototypes();
    std::vector<engine::DetailPrototype> CreateDetailPrototypes();
    std::vector<engine::TreePrototype> CreateTreePrototypes();
    void CreateTreeCollidersRootTransform();
    /// Switch every capsule, sphere, box and mesh collider on `root` and below (inactive too).
    static void DisableAllColliders(engine::GameObject* root);
    static void EnableAllColliders(engine::GameObject* root);
    /// Player first, no duplicates, no agents whose transform is gone (position 0 is kept).
    void ColliderAgentsCheckPopulation();

    // ---- collider agents and proximity colliders ----
    /// Queues an agent; it takes part from the next refresh on.
    static void AddColliderAgent(engine::Transform* agentTransform, float treeColliderDistance = 50.0f,
                                 float gameobjectColliderDistance = 200.0f);
    /// Queues the removal of every agent of `agentTransform`.
    static void RemoveColliderAgent(engine::Transform* agentTransform);
    /// The refresh routine: a refresh about once per second of real time.
    engine::Routine UpdateColliders();
    /// One refresh pass; returns whether colliders were refreshed (an agent moved or the set changed).
    bool RefreshColliders();
    void UpdateTreeColliders(int tileIndex);
    void UpdateGameObjectColliders(int tileIndex);
    /// Copies every capsule, sphere, box and mesh collider of `source` (and below) under `destiny`.
    static void CopyColliders(engine::GameObject* source, engine::GameObject* destiny, bool disableCollidersOnSource);
    /// Largest horizontal extent (x or z) of the meshes of `source` and its active descendants.
    static float GetRadiusFromMeshBoundingBoxes(engine::GameObject* source);
    static bool PointsWithinSqrRange(engine::Vector3 a, engine::Vector3 b, float range);
    /// Fills each tree type's pool to the expected count around the agents.
    void PrefillColliderPools();

    // ---- tree detaching ----
    static inline std::vector<DetachTreesRequest> detachTreesRequestQueue;
    /// Enabled terrains. The static requests (agents, detaching) are only queued while one
    /// exists: in a scene without terrain nothing would ever drain them.
    static int EnabledCount() { return enabledCount_; }
    static void DetachTreesFromTerrain(engine::Vector3 point, float radius);
    static void DetachTreesFromTerrain(engine::Vector3 point, float radius, engine::Transform* parentTransform);
    static void DetachTreesFromTerrain(engine::Vector3 point, float radius, std::string message);
    static void DetachTreesFromTerrain(engine::Vector3 point, float radius, std::string message,
                                       engine::Transform* parentTransform);
    static void DetachTreesFromTerrain(engine::Vector3 point, float radius, std::string message,
                                       engine::MessageValue messageValue);
    static void DetachTreesFromTerrain(engine::Vector3 point, float radius, std::string message,
                                       engine::MessageValue messageValue, engine::Transform* parentTransform);
    /// Carries out and empties the queue (main thread, once per frame).
    void ProcessDetachedTreesQueue();

    // ---- placement helpers ----
    /// 0 up to the threshold, a zero-tangent rise to 1 over (1 - threshold) × falloff, then 1.
    static engine::AnimationCurve NoiseAcceptanceCurve(float threshold, float falloff);
    /// Clamped to 0..1, times 255, rounded to the nearest integer with ties to even.
    static uint8_t ColorChannelTo8Bit(float v);
    /// How placement finds placed trees and objects near a candidate: a grid over the tile, or
    /// every one of them (the reference; both give the same placements).
    enum class OverlapSearch { Grid, AllPairs };

    /// The tile name for grid coordinates: "Terrain [X=+2 & Y=-1]".
    static std::string TileName(int gridX, int gridZ);
    /// Whether the sizes and octave counts allow a generation; logs the reason when not.
    bool SettingsValid() const;
    /// The most octaves a noise layer may sum (the noise sums no more than this).
    static constexpr int kMaxNoiseOctaves = NoiseGenerator::maxOctaves;

    /// The update routine: one pass per loop, for the life of the component.
    engine::Routine UpdateTiles();

    // ---- stage bodies (worker threads; they touch only what they are handed) ----
    /// The keys of the texture layers' blend curves: by height (one each), by steepness (the
    /// first layer's curve, shared by all `slopes` of them).
    struct WeightCurves {
        std::vector<std::vector<engine::Keyframe>> heights;
        std::vector<engine::Keyframe> slope;
        int slopes = 0;
    };
    WeightCurves CurrentWeightCurves() const;
    /// What the grass of a cell is made of: per grass layer its strength and the texture layers
    /// it grows on; the grid's resolution and the plants per patch.
    struct GrassRecipe {
        struct Layer {
            float strength = 1.0f;
            std::vector<char> onTexture;
        };
        std::vector<Layer> layers;
        int resolution = 0;
        float perPatch = 0.0f;
    };
    GrassRecipe CurrentGrassRecipe() const;
    struct PassBuffers {
        int n = 0, h = 0, a = 0, layers = 0;
        /// The tile's ground samples as far as the later stages read them: a grid of heights
        /// and one of slopes ([z * n + x] in each). The stage finds the derivatives and normals
        /// on the way and keeps them no longer than a block of rows.
        struct SampleGrids {
            engine::LargeArray<float> height, steepness;
            template <class F>
            void ForEach(F&& f) {
                for (auto* g : {&height, &steepness}) f(*g);
            }
            void resize(size_t count) {
                ForEach([&](engine::LargeArray<float>& g) { g.resize(count); });
            }
            void resize_for_overwrite(size_t count) {
                ForEach([&](engine::LargeArray<float>& g) { g.resize_for_overwrite(count); });
            }
        } terrainSamples;
        /// A tile of the pass, made ahead by the pass's first samples stage in one parallel loop
        /// over the rows of all tiles (a loop per tile and stage would join its threads 25 times
        /// per stage for a 5 × 5 grid, each time waiting for the slowest): with `curves`, its
        /// height grid and texture weights, straight from each block of samples (no sample grid
        /// is kept); without, its sample grids. The tile's own stages take them by exchange.
        /// `corner`s are set when the pass starts; a tile found in none of them, or a loop that
        /// was stopped (it leaves none), computes its own as before.
        struct TileSamples {
            TileSamples() = default;
            TileSamples(engine::Vector3 c, SampleGrids g) : corner(c), grids(std::move(g)) {}
            engine::Vector3 corner;
            SampleGrids grids;
            engine::LargeArray<float> heightmap, splatmap;
            std::vector<std::vector<int>> grass;  ///< per grass layer, made with `grass`
            /// Placed by the loop over all tiles (the pass's first objects stage), if `placed`.
            std::vector<GameObjectToBePlaced> objects;
            std::vector<engine::TreeInstance> trees;
            std::vector<TreeInfo> treeInfos;
            bool objectsPlaced = false, treesPlaced = false;
        };
        std::vector<TileSamples> tilesAhead;
        bool tilesAheadMade = false;
        /// The entry of tilesAhead of the tile whose stages run (set by its samples stage), or -1.
        int current = -1;
        /// The texture layers' curves as the pass began (the pass sets them).
        std::optional<WeightCurves> curves;
        /// The grass layers as the pass began (set when the pass draws grass): the loop over all
        /// tiles then makes their grass too.
        std::optional<GrassRecipe> grass;
        bool placementAheadRun = false;       ///< the loop placing all tiles' objects and trees ran
        engine::LargeArray<float> heightmap;  ///< [z * h + x]
        engine::LargeArray<float> splatmap;   ///< [(z * a + x) * layers + layer]
        /// Tiles of the pass whose height grids and texture weights are still to be made: their
        /// memory is faulted in ahead, at once, by the loop over all tiles (or, without it, by the
        /// first heights stage).
        int freshHeightmaps = 0, freshSplatmaps = 0;
    };
    static void UpdateTiles_TerrainSamplesThread(PassBuffers& buffers, engine::Vector3 tilePosition,
                                                 const std::atomic<bool>& abort);
    static void UpdateTiles_HeightmapThread(PassBuffers& buffers, const std::atomic<bool>& abort);
    void UpdateTiles_AlphamapThread(PassBuffers& buffers, const std::atomic<bool>& abort) const;
    void UpdateTiles_detailmapThread(PassBuffers& buffers, const std::atomic<bool>& abort);
    void UpdateTiles_gameObjectsPlacementThread(std::vector<GameObjectToBePlaced>& gameObjectsToBePlacedOnTile,
                                                const PassBuffers& buffers, engine::Vector3 tilePosition,
                                                engine::Vector3 playerPosition, const std::atomic<bool>& abort,
                                                OverlapSearch search = OverlapSearch::Grid);
    void UpdateTiles_treesPlacementThread(std::vector<engine::TreeInstance>& treeInstances, const PassBuffers& buffers,
                                          const std::vector<GameObjectToBePlaced>& gameObjectsToBePlaced,
                                          engine::Vector3 tilePosition, engine::Vector3 playerPosition,
                                          std::vector<TreeInfo>& treeInfoList, const std::atomic<bool>& abort,
                                          OverlapSearch search = OverlapSearch::Grid);
    /// Which tree and object layers have a prototype, read on the main thread before the
    /// placement workers start (they must not read scene handles); the workers take it afresh
    /// when it does not match the layer lists (a direct call on the main thread).
    /// The objects stage of a tile: the pass's first one places the objects (and, with
    /// `withTrees`, the trees) of every tile made ahead, in one loop over the tiles; a tile then
    /// takes what was placed for it, else places its own.
    void UpdateTiles_PlaceObjects(std::vector<GameObjectToBePlaced>& objects, PassBuffers& buffers,
                                  engine::Vector3 tilePosition, engine::Vector3 playerPosition, bool withTrees,
                                  const std::atomic<bool>& abort);
    /// The trees stage of a tile: the trees placed for it ahead, else its own.
    void UpdateTiles_PlaceTrees(std::vector<engine::TreeInstance>& trees, std::vector<TreeInfo>& infos,
                                PassBuffers& buffers, const std::vector<GameObjectToBePlaced>& objects,
                                engine::Vector3 tilePosition, engine::Vector3 playerPosition,
                                const std::atomic<bool>& abort);
    void SnapshotPlacementLayers();
    std::vector<char> treeLayerHasPrototype, objectLayerHasPrototype;
    /// Texture weight of `layer` at a cell of the pass's splatmap (0 for a layer it lacks).
    static float SplatWeight(const PassBuffers& buffers, int cellZ, int cellX, int layer);

private:
    static NoiseSample QuadraticFallofCurve(engine::Vector3 point, float fallofStartRadius, float fallofEndRadius);
    engine::Routine UpdatePass();
    engine::Routine ProcessTile(std::shared_ptr<Tile> tile, std::shared_ptr<PassBuffers> buffers,
                                engine::Vector3 playerPosition);
    engine::Routine WaitForWorker(WorkerThread& worker, Stage stage);
    /// Waits for the next frame if this frame has already spent kTileFrameBudget on tiles: with
    /// their grids made ahead, a tile's stages end within their first poll, and the main-thread
    /// work of the whole pass (objects, trees, exchanges) would otherwise fall in one frame.
    engine::Routine TileFrameBudget();
    static constexpr std::chrono::microseconds kTileFrameBudget{250};
    uint64_t budgetFrame_ = ~uint64_t{0};
    std::chrono::steady_clock::time_point budgetStart_{};
    static void AbortWorkers();
    static void JoinWorkers();
    engine::Transform* FindChild(const char* name) const;

    // The workers are shared by every instance: the one whose pass last started them is the only
    // one that stops them on its way out (a copy or an earlier, destroyed instance must not abort
    // the stage another instance is running).
    static inline const Landweave* workersOwner_ = nullptr;
    void ReleaseWorkers();
    bool playerPositionRefused_ = false;  // the refusal is logged once per spell of bad positions
    engine::GameObject* NewPooledCollider(const PropertiesTree& type);
    bool AgentNearTile(const Tile& tile, engine::Vector3 position, float distance) const;
    bool invalidSizesLogged_ = false;
    std::vector<size_t> refusedFlatAreas_;  ///< as last logged: each refusal is said once
    bool counted_ = false;
    static inline int enabledCount_ = 0;
    /// Counts the aborts that stopped a running stage: a tile whose stages saw one is rebuilt.
    static inline uint64_t abortCount_ = 0;
    static inline engine::WaitForEndOfFrame _endOfFrame{};
    static inline engine::WaitForFixedUpdate _fixedUpdate{};
};

}  // namespace Tarnwell
