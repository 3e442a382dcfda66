// Grid lifecycle: initialisation, start-up, generation and deletion of tiles, re-centring on
// the player, neighbours, stopping and quitting. Everything here runs on the main thread.
#include "terrain/Landweave.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/render/Camera.h"
#include "engine/terrain/TerrainCollider.h"

namespace Tarnwell {

using engine::GameObject;
using engine::Transform;
using engine::Vector3;

namespace {
const char* kTilesContainer = "_TerrainTiles_";
const char* kTreeCollidersContainer = "_TreeColliders_";

// Zero gets a plus sign too, so the numbers in tile names always carry a sign: 2 gives "+2", -1
// gives "-1" and 0 gives "+0".
std::string Signed(int v) { return v > 0 ? "+" + std::to_string(v) : v < 0 ? std::to_string(v) : "+0"; }
}  // namespace

Landweave::~Landweave() {
    // Workers of this component read its settings; none may outlive it (also when the engine
    // goes away without destroy callbacks).
    ReleaseWorkers();
}

// Does nothing unless this component owns the workers, so one instance cannot stop the threads of
// another. The abort comes before the join to keep the wait short, and ownership is given up only
// after the threads have ended.
void Landweave::ReleaseWorkers() {
    if (workersOwner_ != this) return;
    AbortWorkers();
    JoinWorkers();
    workersOwner_ = nullptr;
}

// The z index is labelled Y: grid cell (1, -2) gives "Terrain [X=+1 & Y=-2]". UpdateTilesPositions
// uses this again to rename a tile that has moved to another cell.
std::string Landweave::TileName(int gridX, int gridZ) {
    return "Terrain [X=" + Signed(gridX) + " & Y=" + Signed(gridZ) + "]";
}

// Logs the problems it finds instead of stopping at the first, so one run shows them together. The
// callers generate no tiles when it returns false.
bool Landweave::SettingsValid() const {
    bool ok = true;
    if (!(std::isfinite(heightmapSize) && heightmapSize > 0.0f)) {
        engine::Debug::LogErrorFormat(
            "Landweave: heightmapSize must be a positive finite number (is {}); no terrain is generated",
            heightmapSize);
        ok = false;
    }
    if (heightmapNoiseSettings.shared() && !IsKnownNoiseType(heightmapNoiseSettings->type)) {
        engine::Debug::LogErrorFormat(
            "Landweave: the height noise has an unknown noise type ({}); no terrain is generated",
            static_cast<int>(heightmapNoiseSettings->type));
        ok = false;
    }
    if (!(std::isfinite(heightmapMaxHeight) && heightmapMaxHeight > 0.0f)) {
        engine::Debug::LogErrorFormat(
            "Landweave: heightmapMaxHeight must be a positive finite number (is {}); no terrain is generated",
            heightmapMaxHeight);
        ok = false;
    }
    // Every octave is one more noise evaluation per sample: an absurd count stalls the frame.
    auto octavesOk = [&](const NoiseSampleSettings& n, const char* what) {
        if (n.octaves <= kMaxNoiseOctaves) return true;
        engine::Debug::LogErrorFormat("Landweave: {} octaves must be at most {} (is {}); no terrain is generated", what,
                                      kMaxNoiseOctaves, n.octaves);
        return false;
    };
    // The call stands to the left of && so that it runs, and logs, even when ok is already false.
    ok = octavesOk(*heightmapNoiseSettings, "the height noise's") && ok;
    for (const auto& t : treesProperties)
        if (t.useNoiseLayer) ok = octavesOk(t.noiseSettings, "a tree layer's noise") && ok;
    return ok;
}

// Looks at direct children only and returns the first one with that name, or null. Until
// Initialize has set parentTransform, the component's own transform is searched.
Transform* Landweave::FindChild(const char* name) const {
    Transform* parent = parentTransform ? parentTransform.Get() : transform();
    for (Transform* c : parent->children())
        if (c->gameObject()->name == name) return c;
    return nullptr;
}

void Landweave::OnEnable() {
    // counted_ lets a component add itself to enabledCount_ only once, however often OnEnable
    // runs, so that OnDisable takes away exactly what was added.
    if (!counted_) enabledCount_++;
    counted_ = true;
    Initialize();
}

void Landweave::OnDisable() {
    if (counted_) enabledCount_--;
    counted_ = false;
    // The queues are emptied only when no counted component is left, as another enabled one may
    // still have requests in them.
    if (enabledCount_ == 0) {
        newColliderAgentsQueue.clear();
        removeColliderAgentsQueue.clear();
        detachTreesRequestQueue.clear();
    }
}

// Brings derived values in line with the settings. It runs from OnEnable, Start and
// GenerateTerrainTiles, so it has to bear repetition. The underscore fields are copies taken here:
// a later change to heightmapSize, for example, reaches _heightmapSize only through another call.
void Landweave::Initialize() {
    parentTransform = transform();
    gameObject()->isStatic = true;

    tileLayout.setLayout(tileLayout.layout());
    heightmapResolution.setResolution(heightmapResolution.resolution());
    detailResolution.setResolution(detailResolution.resolution());
    heightmapBaseMapResolution.setResolution(heightmapBaseMapResolution.resolution());
    alphamapResolution.setResolution(alphamapResolution.resolution());
    heightmapBaseMapResolution.Max(heightmapResolution);
    detailResolution.Max(alphamapResolution);

    if (autoTreeDistance) {
        float k = 1.0f;
        float fov = 0, aspect = 0;
        // Shortens the distance by the cosine of half the horizontal view angle, taken as vertical
        // angle times aspect. With 60 degrees and aspect 1.5 that is cos 45° = 0.707, so size 100
        // and 3 rows give 150 × 0.707, about 106. Without a camera k stays 1.
        if (autoAdjustPlayerCameraMaxDistance && ReadMainCamera(fov, aspect))
            k = std::cos(fov * aspect * 0.5f * 0.017453292f);
        treeDistance = heightmapSize * static_cast<float>(std::max(tileLayout.vertical(), 1)) * 0.5f * k;
    }

    _heightmapMaxHeight = heightmapMaxHeight;
    _heightmapSize = heightmapSize;
    _heightmapNoiseSettings = heightmapNoiseSettings.shared();
    _isIsland = isIsland;
    _islandRadiusMin = islandRadiusMin;
    _islandRadiusMax = islandRadiusMax;
    _flatAreas.clear();
    std::vector<size_t> refused;
    for (size_t i = 0; i < flatAreas.size(); i++) {
        const FlatArea& a = flatAreas[i];
        // An infinite radius or falloff would pass the >= 0 test, hence the separate finite tests.
        // Zero is accepted for both.
        const bool usable = std::isfinite(a.start.x) && std::isfinite(a.start.z) && std::isfinite(a.end.x) &&
                            std::isfinite(a.end.z) && std::isfinite(a.radius) && a.radius >= 0.0f &&
                            std::isfinite(a.falloff) && a.falloff >= 0.0f && std::isfinite(a.heightFraction);
        if (usable)
            _flatAreas.push_back(a);
        else
            refused.push_back(i);
    }
    // Because Initialize runs several times, refusals are logged only when the list of refused
    // indices differs from the previous one.
    if (refused != refusedFlatAreas_)
        for (size_t i : refused)
            engine::Debug::LogErrorFormat(
                "Landweave: flat area {} has a negative or non-finite size or height; it is left out", i);
    refusedFlatAreas_ = std::move(refused);
    _nTilesHorizontal = static_cast<float>(tileLayout.horizontal());

    if (isIsland && waterTransform) {
        const Vector3 p = waterTransform->position();
        waterTransform->SetPosition({p.x, waterHeight, p.z});
    }
    CreateTreeCollidersRootTransform();
    CreateSplatTexturesBlendCurves();
}

void Landweave::Start() {
    Initialize();
    ColliderAgentsCheckPopulation();
    // Existing tiles are kept when generateAtStart is off. In that case only the player is placed,
    // playerStartupGroundDistance above the ground at x = z = 0.
    if (tileList.empty() || generateAtStart) {
        GenerateTerrainTilesAtStart();
    } else if (player) {
        player->SetPosition({0, GetTerrainSample({0, 0, 0}).height + playerStartupGroundDistance, 0});
    }
    PrefillColliderPools();
    // The coroutines start last, after tile generation and the filling of the collider pools have
    // had their turn.
    StartCoroutine(UpdateTiles());
    StartCoroutine(UpdateColliders());
}

// For a 3 × 3 grid of size 100 the limit is 0.001 × 3 × 100 × 8388608, about 2.5 million. The
// shorter side of the layout decides, as it leaves the least slack.
double Landweave::PlayerReach() const {
    // A tile's bounds leave it 0.01 × H × s of slack; beyond this distance from the origin a
    // float's spacing (2^-23 of the value) exceeds a tenth of that, and tiles could no longer be
    // placed.
    return 0.001 * static_cast<double>(std::min(tileLayout.horizontal(), tileLayout.vertical())) * heightmapSize *
           8388608.0;
}

// Height is left out because tiles are shifted on x and z alone. Update and UpdateTilesPositions
// both ask this before they use the player position.
bool Landweave::PlayerPositionUsable(Vector3 p) const {
    const double reach = PlayerReach();
    return std::isfinite(p.x) && std::isfinite(p.z) && std::abs(p.x) <= reach && std::abs(p.z) <= reach;
}

void Landweave::Update() {
    // The ground under a position the grid refuses is not sampled either (the noise lattice
    // cannot index it).
    if (player && PlayerPositionUsable(player->position())) {
        const Vector3 p = player->position();
        const float ground = GetTerrainSample(p).height;
        // Lifts a player who is below the ground and keeps x and z. A player above the ground is
        // not pulled down.
        if (p.y < ground) player->SetPosition({p.x, ground, p.z});
    }
    ProcessDetachedTreesQueue();
}

// With randomizeAtStart on, this draws new noise offsets until the ground at the origin suits the
// start, at most 1001 times, and then builds the tiles. If no draw fits, the last one is used
// after a warning.
void Landweave::GenerateTerrainTilesAtStart() {
    if (!randomizeAtStart) {
        GenerateTerrainTiles();
        return;
    }
    if (!SettingsValid()) return;
    const int heightCount = static_cast<int>(splatTexturesHeightness.size());
    // One list covers both texture groups, height textures first and steepness textures after
    // them. With 3 height textures, steepness texture 1 is at index 4. An index past the end of
    // the list counts as not allowed.
    auto allowed = [&](int i) {
        return i >= 0 && i < static_cast<int>(allowedPlayerStartSplatTextures.size()) &&
               allowedPlayerStartSplatTextures[i];
    };
    for (int attempt = 0; attempt <= 1000; attempt++) {
        RandomizeSettings();
        const TerrainSample s = GetTerrainSample({0, 0, 0});
        if (player) player->SetPosition({0, s.height + playerStartupGroundDistance, 0});
        // Too steep a start is refused whatever its texture, so the blend curves are not consulted
        // for it.
        if (s.steepness >= allowedPlayerStartMaxSteepness) continue;
        // One allowed texture that clearly dominates is enough. Height curves are read at the
        // height as a fraction of heightmapMaxHeight and must exceed 0.8; steepness curves are
        // read at the steepness itself and must exceed 0.5.
        bool accepted = false;
        for (int i = 0; i < heightCount && !accepted; i++)
            accepted =
                splatTexturesHeightness[i].blendCurve.Evaluate(s.height / heightmapMaxHeight) > 0.8f && allowed(i);
        for (int k = 0; k < static_cast<int>(splatTexturesSteepness.size()) && !accepted; k++)
            accepted = splatTexturesSteepness[k].blendCurve.Evaluate(s.steepness) > 0.5f && allowed(heightCount + k);
        if (accepted) {
            GenerateTerrainTiles();
            return;
        }
    }
    engine::Debug::Log(
        "Warning (Landweave): Failed to generate terrain with requested player start settings --> please check the "
        "settings in the inspector \"Runtime\"-menu");
    GenerateTerrainTiles();
}

// Tree layers share one random y shift and object layers share another, so layers within a group
// move together and keep their relative offsets, apart from clamping and the wrap.
void Landweave::RandomizeSettings() {
    heightmapNoiseSettings->offsetX = static_cast<float>(engine::Random::Range(-5000, 5000));
    heightmapNoiseSettings->offsetY = static_cast<float>(engine::Random::Range(-5000, 5000));
    heightmapNoiseSettings->offsetZ = static_cast<float>(engine::Random::Range(-5000, 5000));
    auto shift = [](float& offset, int a) {
        // The wrap below steps by 5000: it would never end for an infinite offset, nor for one so
        // large that a step of 5000 does not change it.
        if (!std::isfinite(offset) || std::fabs(offset) > 1.0e6f) {
            const float was = offset;
            offset = std::isnan(offset) ? 0.0f : std::clamp(offset, -5000.0f, 5000.0f);
            engine::Debug::LogErrorFormat("Landweave: noise offset {} is out of range; it is clamped to {}", was,
                                          offset);
        }
        // An offset of 3000 shifted by 4000 gives 7000 and wraps to 2000; -4000 shifted by -3000
        // gives -7000 and wraps to -2000. Exactly 5000 or -5000 is left as it is.
        offset += static_cast<float>(a);
        while (offset > 5000.0f) offset -= 5000.0f;
        while (offset < -5000.0f) offset += 5000.0f;
    };
    const int a = engine::Random::Range(-5000, 5000);
    for (auto& t : treesProperties) shift(t.noiseSettings.offsetY, a);
    const int b = engine::Random::Range(-5000, 5000);
    for (auto& o : gameObjectsProperties) shift(o.noiseSettings.offsetY, b);
}

void Landweave::GenerateTerrainTiles() {
    // Called from code while a pass runs, the rewrite of the process-wide copies below would race
    // with the running worker: stop it first (the pass then finds its tiles gone).
    AbortWorkers();
    JoinWorkers();
    // The grid is laid out around the world origin and the player is put at x = z = 0 below, so
    // the component returns there first.
    transform()->SetPosition({0, 0, 0});
    Initialize();
    ColliderAgentsCheckPopulation();
    // The old tiles go before the settings check, so invalid settings leave an empty grid rather
    // than tiles built from earlier settings.
    DeleteTerrainTiles();
    if (!SettingsValid()) return;

    if (player) {
        player->SetPosition({0, GetTerrainSample({0, 0, 0}).height + playerStartupGroundDistance, 0});
        if (autoAdjustPlayerCameraMaxDistance) AdjustPlayerCameraMaxDistance();
    }
    heightmapBaseMapResolution.Max(heightmapResolution);
    detailResolution.Max(alphamapResolution);
    CreateSplatTexturesBlendCurves();
    // GenerateTerrainTile hands these lists to the terrain data of each new tile, so they must be
    // built before the tile loop.
    splatPrototypes = CreateSplatPrototypes();
    detailPrototypes = CreateDetailPrototypes();
    treePrototypes = CreateTreePrototypes();
    for (auto& o : gameObjectsProperties) {
        if (!o.prototype) continue;
        DisableAllColliders(o.prototype.Get());  // they come on only near collider agents
        // With preventMeshOverlap the spacing follows from the size of the prototype's meshes;
        // otherwise it is a fixed 1.
        o.minDistance = o.preventMeshOverlap ? GetRadiusFromMeshBoundingBoxes(o.prototype.Get()) : 1.0f;
    }
    // A layer whose noise names no method places nothing (the workers skip it).
    for (size_t i = 0; i < treesProperties.size(); i++)
        if (treesProperties[i].useNoiseLayer && !IsKnownNoiseType(treesProperties[i].noiseSettings.type))
            engine::Debug::LogErrorFormat("Landweave: tree layer {} has an unknown noise type ({}); it places no trees",
                                          i, static_cast<int>(treesProperties[i].noiseSettings.type));
    for (size_t i = 0; i < gameObjectsProperties.size(); i++)
        if (gameObjectsProperties[i].useNoiseLayer && !IsKnownNoiseType(gameObjectsProperties[i].noiseSettings.type))
            engine::Debug::LogErrorFormat(
                "Landweave: object layer {} has an unknown noise type ({}); it places no objects", i,
                static_cast<int>(gameObjectsProperties[i].noiseSettings.type));

    const int H = tileLayout.horizontal(), V = tileLayout.vertical();
    // Ids run row by row from the highest z and the lowest x. In a 3 × 3 layout id 0 is cell (-1,
    // 1) and id 4 is the centre cell (0, 0), which the sort then moves to the front with distance
    // 0. An id is therefore not an index into tileList.
    int id = 0;
    for (int gz = (V - 1) / 2; gz >= -(V - 1) / 2; gz--)
        for (int gx = -(H - 1) / 2; gx <= (H - 1) / 2; gx++) GenerateTerrainTile(id++, gx, gz);
    std::sort(tileList.begin(), tileList.end(),
              [](const auto& a, const auto& b) { return a->distanceToPlayer < b->distanceToPlayer; });
}

// Builds a tile with terrain data of its own and appends it to tileList. The returned raw pointer
// does not keep the tile alive, so it must not be used after DeleteTerrainTiles.
Landweave::Tile* Landweave::GenerateTerrainTile(int uniqueID, int gridX, int gridZ) {
    auto tile = std::make_shared<Tile>();
    tile->uniqueID = uniqueID;
    tile->gridX = gridX;
    tile->gridZ = gridZ;

    auto data = std::make_shared<engine::TerrainData>();
    data->SetHeightmapResolution(heightmapResolution.resolutionInt());
    data->SetBaseMapResolution(heightmapBaseMapResolution.resolutionInt());
    data->SetAlphamapResolution(alphamapResolution.resolutionInt());
    data->SetSize({heightmapSize, heightmapMaxHeight, heightmapSize});
    data->thickness = 10.0f;
    data->SetDetailResolution(detailResolution.resolutionInt(), detailResolutionIntPerPatch);

    CreateSplatTexturesBlendCurves();
    std::vector<engine::TerrainLayer> layers;
    for (const auto& p : splatPrototypes) {
        // The changes are made on a copy, so splatPrototypes stays as built for the next tile. The
        // diffuse texture also serves as the mask map.
        engine::TerrainLayer l = p;
        l.maskMapTexture = p.diffuseTexture;
        l.normalScale = 1.0f;
        l.diffuseRemapMin = {0, 0, 0, 0};
        l.diffuseRemapMax = {1, 0, 0, 0};
        l.maskMapRemapMin = {0, 0, 0, 0};
        l.maskMapRemapMax = {1, 1, 1, 1};
        layers.push_back(std::move(l));
    }
    data->SetTerrainLayers(std::move(layers));
    data->SetDetailPrototypes(detailPrototypes);
    data->SetTreePrototypes(treePrototypes);
    data->RefreshPrototypes();

    // The container is created with the first tile and found by name for the later ones.
    // DeleteTerrainTiles destroys it, so a new generation starts with a new one.
    Transform* container = FindChild(kTilesContainer);
    if (!container) {
        GameObject* c = GameObject::Create(kTilesContainer, parentTransform ? parentTransform.Get() : transform());
        c->isStatic = true;
        container = c->transform();
    }
    GameObject* go = GameObject::Create(TileName(gridX, gridZ), container);
    if (!tileTag.empty()) go->tag = tileTag;
    // The position is the tile's corner, half a size below the cell centre on both axes. With size
    // 100, cell (1, 0) has its corner at (50, -50) and its centre at (100, 0), so cell (0, 0) is
    // centred on the origin.
    go->transform()->SetPosition(
        {(static_cast<float>(gridX) - 0.5f) * heightmapSize, 0.0f, (static_cast<float>(gridZ) - 0.5f) * heightmapSize});
    auto* terrain = go->AddComponent<engine::Terrain>([&](engine::Terrain& t) { t.terrainData = data; });
    terrain->drawInstanced = false;
    terrain->allowAutoConnect = true;
    terrain->heightmapPixelError = static_cast<float>(heightmapPixelError);
    if (materialTemplate) {
        terrain->materialType = engine::TerrainMaterialType::Custom;
        terrain->materialTemplate = materialTemplate;
        const Vector3 size = data->size();
        terrain->materialVectors["_TerrainTileSize"] = {size.x, size.y, size.z, 0.0f};
        terrain->materialFloats["_MainTexDistance"] = heightmapBasemapDistance;
    } else {
        terrain->materialType = engine::TerrainMaterialType::BuiltInStandard;
    }
    terrain->reflectionProbeUsage = engine::ReflectionProbeUsage::Off;
    terrain->basemapDistance = heightmapBasemapDistance;
    terrain->castShadows = castShadows;
    terrain->drawTreesAndFoliage = drawTreesAndFoliage;
    terrain->editorRenderFlags = 0x7;
    terrain->detailObjectDensity = detailObjectDensity;
    terrain->detailObjectDistance = detailObjectDistance;
    terrain->treeDistance = treeDistance;
    terrain->treeBillboardDistance = treeBillboardDistance;
    terrain->treeCrossFadeLength = treeCrossFadeLength;
    terrain->SetEnabled(true);

    // A collider already present is removed first, so that the one added next, which holds the
    // same terrain data as the terrain, is not a second one.
    if (auto* old = go->GetComponent<engine::TerrainCollider>()) engine::DestroyImmediate(old);
    auto* collider =
        go->AddComponent<engine::TerrainCollider>([&](engine::TerrainCollider& c) { c.terrainData = data; });
    collider->SetEnabled(true);
    terrain->Flush();

    tile->gameObject = go;
    tile->terrain = terrain;
    tile->terrainData = data;
    // With this status the next UpdateTilesPositions hides the tile even if it does not have to
    // move.
    tile->updateStatus = TileUpdateStatus::UpdateNeeded;
    tile->treeInfoList.clear();
    // Measured from the origin because GenerateTerrainTiles puts the player at x = z = 0; the sort
    // there needs the value.
    tile->distanceToPlayer = DistanceFromTileCenter(*tile, {0, 0, 0});
    tileList.push_back(tile);
    return tile.get();
}

// Objects are destroyed at once rather than at the end of the frame. GenerateTerrainTile looks up
// the container by name soon afterwards and would otherwise find the old one.
void Landweave::DeleteTerrainTiles() {
    for (auto& t : tileList)
        if (t->gameObject) engine::DestroyImmediate(t->gameObject.Get());
    tileList.clear();
    if (Transform* c = FindChild(kTilesContainer)) engine::DestroyImmediate(c->gameObject());
    for (auto& tree : treesProperties) {
        if (tree.colliderPrefab) engine::DestroyImmediate(tree.colliderPrefab.Get());
        tree.colliderPrefab.Reset();
        for (auto& c : tree.colliders)
            if (c) engine::DestroyImmediate(c.Get());
        tree.colliders.clear();
    }
    for (Transform* c : transform()->children())
        if (c->gameObject()->name == kTreeCollidersContainer) {
            // Destroying the child changes the list this loop walks, so the loop must end right
            // after it.
            engine::DestroyImmediate(c->gameObject());
            break;
        }
    treeCollidersRoot.Reset();
}

// A read hook in mainCamera takes the place of the engine's camera when it is set. Without a hook
// or a main camera it returns false and leaves both outputs untouched, so callers need their own
// defaults.
bool Landweave::ReadMainCamera(float& verticalFieldOfView, float& aspect) {
    if (mainCamera.read) return mainCamera.read(verticalFieldOfView, aspect);
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return false;
    verticalFieldOfView = cam->fieldOfView;
    aspect = cam->aspect();
    return true;
}

bool Landweave::SetMainCameraFarClipPlane(float farClipPlane) {
    if (mainCamera.setFarClipPlane) {
        mainCamera.setFarClipPlane(farClipPlane);
        return true;
    }
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return false;
    cam->farClipPlane = farClipPlane;
    return true;
}

void Landweave::AdjustPlayerCameraMaxDistance() {
    if (!player) return;
    // Half the grid depth less one tile: 5 rows of size 100 give a far plane of 200. With a single
    // row the lower bound of 1 gives 50 instead of 0.
    SetMainCameraFarClipPlane(heightmapSize * static_cast<float>(std::max(tileLayout.vertical() - 1, 1)) * 0.5f);
}

// Whether a worker is alive is asked before its abort, since the answer may change afterwards.
// abortCount_ rises by one for a call that found a live worker, however many there were, and stays
// the same if none was running.
void Landweave::AbortWorkers() {
    bool running = false;
    for (WorkerThread* w : {&_terrainSamplesThread, &_heightmapThread, &_alphamapThread, &_detailmapThread,
                            &_treesPlacementThread, &_gameObjectsPlacementThread})
        if (w->Exists()) {
            running = running || w->IsAlive();
            w->Abort();
        }
    if (running) abortCount_++;
}

void Landweave::JoinWorkers() {
    for (WorkerThread* w : {&_terrainSamplesThread, &_heightmapThread, &_alphamapThread, &_detailmapThread,
                            &_treesPlacementThread, &_gameObjectsPlacementThread})
        w->Join();
}

// Clears pending work from the tiles and then takes the same path as quitting. The tiles
// themselves stay in place.
void Landweave::StopUpdate() {
    for (auto& t : tileList) t->updateStatus = TileUpdateStatus::Idle;
    OnApplicationQuit();
}

void Landweave::OnApplicationQuit() {
    // Workers of another owner are left alone. The threads are not joined here; ReleaseWorkers
    // does that when the component is destroyed.
    if (workersOwner_ == this) AbortWorkers();
    _stopwatch.Stop();
    _updateStatus = 1.0f;
}

void Landweave::OnDestroy() {
    // A component destroyed while still counted has to give back its share of enabledCount_, or
    // the queues would never be emptied.
    if (counted_) OnDisable();
    ReleaseWorkers();
}

// The terrain's position is its corner, so half a tile is added on x and z to reach the centre.
// The height of the point is ignored and only the tile's own y counts. A tile without a terrain is
// measured as if its corner were at the origin.
float Landweave::DistanceFromTileCenter(const Tile& tile, Vector3 point) const {
    Vector3 t{};
    if (tile.terrain) t = tile.terrain->transform()->position();
    const float c = heightmapSize * 0.5f;
    const float dx = t.x + c - point.x, dz = t.z + c - point.z;
    return std::sqrt(dx * dx + t.y * t.y + dz * dz);
}

namespace {
// How many grid widths `width` the offset `d` (tile corner minus player) must move to lie within
// [back, front]: positive to move forward (d below back), negative to move back. Computed at
// once rather than stepped: stepping a float that no longer changes would never end.
int64_t WidthsToMove(double d, double back, double front, double width) {
    // With back -202 and width 300, an offset of -650 is 448 short, which rounds up to 2 widths
    // and ends at -50. Rounding up lands less than one width inside the edge, so the window must
    // be at least as wide as the grid for the result not to overshoot.
    if (d < back) return static_cast<int64_t>(std::ceil((back - d) / width));
    if (d > front) return -static_cast<int64_t>(std::ceil((d - front) / width));
    return 0;
}
}  // namespace

// Keeps the grid around the player by moving tiles from one edge to the opposite one instead of
// creating new ones. A refused player position leaves the tiles unchanged and is logged once,
// until a usable position resets the flag.
void Landweave::UpdateTilesPositions() {
    const Vector3 p = player ? player->position() : Vector3{};
    const float s = heightmapSize;
    const int H = tileLayout.horizontal(), V = tileLayout.vertical();
    if (!PlayerPositionUsable(p)) {
        if (!playerPositionRefused_)
            engine::Debug::LogErrorFormat(
                "Landweave: the player position ({}, {}, {}) is not finite or beyond {:.0f} on x or z; the terrain "
                "grid stays where it is",
                p.x, p.y, p.z, PlayerReach());
        playerPositionRefused_ = true;
        return;
    }
    playerPositionRefused_ = false;
    // For 3 columns of size 100 the window for a tile's corner is -202 to 101 relative to the
    // player, 303 wide against a grid of 300. The extra 3 keeps a tile from flipping back and
    // forth at the edge. With the player at x = 60, the corner at -150 is at offset -210, so it
    // moves by 300 to 150.
    const float backX = -(static_cast<float>(H) + 1.0f) * 0.505f * s,
                frontX = (static_cast<float>(H) - 1.0f) * 0.505f * s;
    const float backZ = -(static_cast<float>(V) + 1.0f) * 0.505f * s,
                frontZ = (static_cast<float>(V) - 1.0f) * 0.505f * s;
    const double widthX = static_cast<double>(H) * s, widthZ = static_cast<double>(V) * s;
    for (auto& tile : tileList) {
        if (!tile->terrain) continue;
        Transform* tt = tile->terrain->transform();
        Vector3 t = tt->position();
        const int64_t kx = WidthsToMove(static_cast<double>(t.x) - p.x, backX, frontX, widthX);
        const int64_t kz = WidthsToMove(static_cast<double>(t.z) - p.z, backZ, frontZ, widthZ);
        if (kx != 0) {
            // The sum is done in double and rounded to float once. The grid index moves by H per
            // grid width, so it stays in step with the position: column -1 of 3 becomes column 2.
            t.x = static_cast<float>(static_cast<double>(t.x) + static_cast<double>(kx) * widthX);
            tile->gridX = static_cast<int>(tile->gridX + kx * H);
            tile->updateStatus = TileUpdateStatus::UpdateNeeded;
        }
        if (kz != 0) {
            t.z = static_cast<float>(static_cast<double>(t.z) + static_cast<double>(kz) * widthZ);
            tile->gridZ = static_cast<int>(tile->gridZ + kz * V);
            tile->updateStatus = TileUpdateStatus::UpdateNeeded;
        }
        // This also catches tiles that were already waiting for an update and did not move now.
        // Their terrain is switched off so that ground belonging to the old cell is not shown at
        // the new place.
        if (tile->updateStatus == TileUpdateStatus::UpdateNeeded) {
            tt->SetPosition(t);
            if (tile->gameObject) tile->gameObject->name = TileName(tile->gridX, tile->gridZ);
            tile->terrain->SetEnabled(false);
        }
        tile->distanceToPlayer = DistanceFromTileCenter(*tile, p);
    }
}

// Links each tile to the terrains in the four adjacent cells, where top is the higher z. Edge
// tiles get null on their open sides. It goes by the grid indices, so it has to run after
// UpdateTilesPositions has changed them.
void Landweave::UpdateTilesNeighbours() {
    auto find = [&](int gx, int gz) -> engine::Terrain* {
        for (auto& t : tileList)
            if (t->gridX == gx && t->gridZ == gz) return t->terrain.Get();
        return nullptr;
    };
    for (auto& tile : tileList) {
        engine::Terrain* left = find(tile->gridX - 1, tile->gridZ);
        engine::Terrain* right = find(tile->gridX + 1, tile->gridZ);
        engine::Terrain* top = find(tile->gridX, tile->gridZ + 1);
        engine::Terrain* bottom = find(tile->gridX, tile->gridZ - 1);
        // Tiles whose four links are unchanged are skipped, which spares them a flush.
        if (tile->neighbourLeft.Get() == left && tile->neighbourTop.Get() == top &&
            tile->neighbourRight.Get() == right && tile->neighbourBottom.Get() == bottom)
            continue;
        if (tile->terrain) tile->terrain->SetNeighbors(left, top, right, bottom);
        // This replaces whatever status the tile had, so a pending UpdateNeeded does not survive a
        // change of neighbours.
        tile->updateStatus = TileUpdateStatus::FlushNeeded;
        tile->neighbourLeft = left;
        tile->neighbourTop = top;
        tile->neighbourRight = right;
        tile->neighbourBottom = bottom;
    }
}

namespace {
// Matched by type name, so that the terrain does not need the physics library to switch them.
void SetCollidersEnabled(GameObject* root, bool enabled) {
    if (!root) return;
    for (auto* c : root->GetComponentsInChildren<engine::Component>(true)) {
        // Components of types other than the four named here, a TerrainCollider for example, keep
        // their state.
        const std::string_view type = c->TypeName();
        if (type == "CapsuleCollider" || type == "SphereCollider" || type == "BoxCollider" || type == "MeshCollider")
            c->SetEnabled(enabled);
    }
}
}  // namespace

void Landweave::DisableAllColliders(GameObject* root) { SetCollidersEnabled(root, false); }
void Landweave::EnableAllColliders(GameObject* root) { SetCollidersEnabled(root, true); }

void Landweave::ResetInspectorVariables() {
    inspMenuIndex = inspGrassSelectorIndex = inspTreeSelectorIndex = inspGameObjectSelectorIndex = 0;
    inspTileListEnabled = inspDebugMode = false;
}

}  // namespace Tarnwell
