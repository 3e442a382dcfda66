// The maps, in map order. Each is a generated island landscape around the launcher, which
// stands at the origin facing +z: the ground is held low and level along the enemies' approach
// (a road from up to 900 m ahead), around the firing position and in a shallow basin under the
// helicopters' circuit; beyond, the noise makes hills. Forests grow on the grass layer only, so
// the road (its own texture band at the held height) and the firing position (the start free
// zone) stay clear. Invisible "Border" walls, the navigation mesh (rebuilt over each tile once
// its ground is there) and "EnemyDestination" just in front of the launcher.
#include <memory>
#include <vector>

#include "engine/core/Core.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "level/LandscapeNavigation.h"
#include "scenes/Authoring.h"
#include "scenes/Templates.h"
#include "scenes/TerrainModels.h"
#include "terrain/Landweave.h"

namespace korvath::templates {

using namespace engine;
using authoring::Child;

namespace {

constexpr float kTile = 640;  // metres; 3 × 3 tiles
constexpr float kBorder = 1400;
constexpr float kRoadRadius = 25;    // level ground each side of the road's centre line
constexpr float kFiringRadius = 35;  // level ground around the launcher

// The two maps' differences; everything else is shared.
struct Look {
    float maxHeight;  // metres of a relative height of 1
    float frequency, persistence;
    int octaves;
    float offset;       // of the height noise: each map its own landscape
    float basinHeight;  // relative height of the basin under the air circuits (< 0: none)
    std::vector<Tarnwell::PropertiesSplatTexture> heights, slopes;
    int grassLayer;  // texture layer of grass tufts and forests (-1: no grass)
    float conifers, broadleafs;
    std::vector<int> treeLayers, rockLayers;
    float rocks;
};

void Borders(Transform* map) {
    struct Wall {
        Vector3 pos, size;
    };
    const float h = kBorder / 2, zc = 200;
    for (Wall w : {Wall{{-h, 50, zc}, {4, 200, kBorder}}, Wall{{h, 50, zc}, {4, 200, kBorder}},
                   Wall{{0, 50, zc - h}, {kBorder, 200, 4}}, Wall{{0, 50, zc + h}, {kBorder, 200, 4}}}) {
        GameObject* b = Child("Border", map);
        b->tag = "Border";
        b->isStatic = true;
        b->transform()->SetLocalPosition(w.pos);
        b->AddComponent<BoxCollider>([&](BoxCollider& c) { c.SetSize(w.size); });
    }
}

Tarnwell::Landweave* Landscape(Transform* map, const Look& look, uint32_t seed) {
    GameObject* firing = Child("Firing Position", map);  // the grid's player: the start free zone
    GameObject* land = Child("Landscape", map);
    return land->AddComponent<Tarnwell::Landweave>([&](Tarnwell::Landweave& l) {
        l.tileLayout.setLayout(Tarnwell::TilesLayout::_3x3);
        l.heightmapSize = kTile;
        l.heightmapMaxHeight = look.maxHeight;
        l.heightmapResolution.setResolution(Tarnwell::Resolution::_257);
        l.heightmapBaseMapResolution.setResolution(Tarnwell::Resolution::_257);
        l.alphamapResolution.setResolution(Tarnwell::Resolution::_257);
        l.detailResolution.setResolution(Tarnwell::Resolution::_257);
        l.heightmapPixelError = 4;
        l.heightmapNoiseSettings->frequency = look.frequency;
        l.heightmapNoiseSettings->octaves = look.octaves;
        l.heightmapNoiseSettings->persistence = look.persistence;
        l.heightmapNoiseSettings->offsetX = look.offset;
        l.heightmapNoiseSettings->offsetZ = -look.offset * 0.7f;
        l.isIsland = true;
        l.islandRadiusMin = 0.6f;
        l.islandRadiusMax = 0.85f;
        l.flatAreas.clear();
        // A shallow basin under the helicopters' circuit where the hills would reach it,
        if (look.basinHeight >= 0)
            l.flatAreas.push_back(Tarnwell::FlatArea{{0, 0, 120}, {0, 0, 160}, 190, 170, look.basinHeight});
        // the road of the ground units, from far ahead to the launcher, and the firing position.
        l.flatAreas.push_back(Tarnwell::FlatArea{{0, 0, -30}, {0, 0, 900}, kRoadRadius, 90, 0.0f});
        l.flatAreas.push_back(Tarnwell::FlatArea{{0, 0, 0}, {0, 0, 0}, kFiringRadius, 60, 0.0f});
        l.splatTexturesHeightness = look.heights;
        l.splatTexturesSteepness = look.slopes;
        l.tileTag = "ground";
        l.castShadows = true;

        if (look.grassLayer >= 0) {
            Tarnwell::PropertiesGrass grass;
            grass.applyToSplatTexture[look.grassLayer] = true;
            grass.strength = 0.25f;
            grass.minScale = 1.0f;
            grass.maxScale = 1.7f;
            grass.color1 = Color(0.55f, 0.62f, 0.25f);
            grass.color2 = Color(0.34f, 0.58f, 0.22f);
            grass.prototypeTexture = Texture::Noise(8, 2, Color(1, 1, 1), Color(0.9f, 0.9f, 0.9f), seed + 5);
            l.detailsProperties = {grass};
            l.detailObjectDistance = 80.0f;
        }
        // Conifers in stands with glades between them, broadleaf trees spread among them.
        Tarnwell::PropertiesTree conifer = ConiferStands(look.conifers, 0.005f, 0.35f, 0.8f, 1.5f);
        Tarnwell::PropertiesTree broadleaf = BroadleafTrees(look.broadleafs);
        for (int t : look.treeLayers) conifer.applyToSplatTexture[t] = broadleaf.applyToSplatTexture[t] = true;
        l.treesProperties = {};
        if (look.conifers > 0) l.treesProperties.push_back(conifer);
        if (look.broadleafs > 0) l.treesProperties.push_back(broadleaf);
        Tarnwell::PropertiesGameObject rocks;
        rocks.prototype = BoulderTemplate(seed);
        rocks.density = look.rocks;
        rocks.maxSteepness = 35.0f;
        rocks.minScale = 0.7f;
        rocks.maxScale = 2.6f;
        for (int t : look.rockLayers) rocks.applyToSplatTexture[t] = true;
        l.gameObjectsProperties = {rocks};
        l.treeDistance = 1000.0f;
        l.treeBillboardDistance = 170.0f;

        l.player = firing->transform();
        l.playerStartupGroundDistance = 0.0f;
        l.playerStartupFreeRadius = kFiringRadius + 10.0f;
        // Built whole in the level's first frames, the same frames on any machine: a headless
        // run replays the same for a seed, and the enemies wait for the ground.
        l.finishStagesWithinFrame = true;
    });
}

GameObject* Map(Transform* maps, const char* name, const Look& look, uint32_t seed) {
    GameObject* map = Child(name, maps);
    Tarnwell::Landweave* land = Landscape(map->transform(), look, seed);
    Borders(map->transform());
    // Built after the landscape has made its (still flat) tiles, then again over each tile as
    // its ground arrives.
    GameObject* navigation = Child("Navigation", map->transform());
    auto* surface = navigation->AddComponent<NavMeshSurface>([](NavMeshSurface& s) {
        s.center = {0, 20, 150};
        s.size = {500, 80, 620};
        s.settings.cellSize = 1.0f;
        s.settings.tileSize = 64;
        s.settings.agentRadius = 1.5f;
        // Built while the scene starts: a headless run is then the same for the same seed.
        s.buildInBackground = false;
    });
    navigation->AddComponent<LandscapeNavigation>([&](LandscapeNavigation& n) {
        n.terrain = land;
        n.area = surface->WorldArea();
    });
    GameObject* dest = Child("EnemyDestination", map->transform());
    dest->tag = "EnemyDestination";
    dest->transform()->SetLocalPosition({0, 1, 22});
    dest->AddComponent<BoxCollider>([](BoxCollider& b) {
        b.SetSize({40, 6, 8});
        b.SetIsTrigger(true);
    });
    map->SetActive(false);
    return map;
}

std::shared_ptr<Texture> Ground(Color a, Color b, float frequency, uint32_t seed) {
    return Texture::Noise(64, frequency, a, b, seed);
}

}  // namespace

std::vector<GameObject*> Maps(Transform* maps) {
    // Green hills: a dirt road, meadows with forests, rocky crests and rock where steep.
    Look valley;
    valley.maxHeight = 90.0f;
    valley.frequency = 0.0024f;
    valley.octaves = 5;
    valley.persistence = 0.5f;
    valley.offset = 1234.0f;
    valley.basinHeight = 0.1f;
    valley.heights = {SplatLayer(Ground({0.46f, 0.38f, 0.27f}, {0.36f, 0.30f, 0.22f}, 7, 11), 0.0f, 0.016f, 6),
                      SplatLayer(Ground({0.30f, 0.48f, 0.19f}, {0.20f, 0.37f, 0.13f}, 5, 12), 0.008f, 0.6f, 10),
                      SplatLayer(Ground({0.50f, 0.48f, 0.45f}, {0.36f, 0.35f, 0.33f}, 6, 13), 0.56f, 1.0f, 8)};
    valley.slopes = {SplatLayer(Ground({0.48f, 0.45f, 0.42f}, {0.30f, 0.29f, 0.28f}, 8, 14), 16.0f, 26.0f, 6)};
    valley.grassLayer = 1;
    valley.conifers = 6500;
    valley.broadleafs = 1800;
    valley.treeLayers = {1};
    valley.rockLayers = {2, 3};
    valley.rocks = 140;
    // Sand: a packed track, rolling dunes, a few trees and scattered boulders.
    Look dunes;
    dunes.maxHeight = 55.0f;
    dunes.frequency = 0.0035f;
    dunes.octaves = 3;
    dunes.persistence = 0.4f;
    dunes.offset = -2750.0f;
    dunes.basinHeight = 0.3f;  // dunes kept low under the helicopters
    dunes.heights = {SplatLayer(Ground({0.62f, 0.52f, 0.36f}, {0.54f, 0.45f, 0.31f}, 7, 21), 0.0f, 0.02f, 6),
                     SplatLayer(Ground({0.84f, 0.74f, 0.52f}, {0.74f, 0.63f, 0.43f}, 5, 22), 0.01f, 1.0f, 10)};
    dunes.slopes = {SplatLayer(Ground({0.66f, 0.55f, 0.40f}, {0.55f, 0.45f, 0.33f}, 8, 23), 14.0f, 24.0f, 6)};
    dunes.grassLayer = -1;
    dunes.conifers = 0;
    dunes.broadleafs = 120;
    dunes.treeLayers = {1};
    dunes.rockLayers = {1, 2};
    dunes.rocks = 60;
    return {Map(maps, "Map 0 Valley", valley, 7), Map(maps, "Map 1 Dunes", dunes, 9)};
}

}  // namespace korvath::templates
