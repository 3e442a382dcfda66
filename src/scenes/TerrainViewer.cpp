// "TerrainViewer": free flight over an endless generated landscape: a 5 × 5 streaming grid with
// four texture layers, grass, two kinds of forest and boulders, a sun and distance fog that hides
// the grid's edge. The flyer steers with mouse and keys (Shift: faster), a gamepad or two
// fingers; Space fells the trees around the flyer. A panel shows the update pass's progress and
// the frame time. Each finished update pass is logged with its tile count and duration.
//
// With --autoplay the flyer cruises on by itself (north-north-east, a little above the trees),
// so that headless runs and screenshots stream new tiles.
#include <algorithm>
#include <memory>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Sky.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "scenes/TerrainModels.h"
#include "terrain/Landweave.h"
#include "terrain/demo/PlayerController.h"
#include "terrain/demo/ProgressBar.h"
#include "terrain/demo/TerrainExplorer.h"

namespace korvath {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector3;

/// Logs each update pass of the terrain once it has finished.
class TerrainPassLogger final : public engine::Component {
    KORVATH_COMPONENT(TerrainPassLogger)
public:
    engine::Ref<Tarnwell::Landweave> terrain;
    void LateUpdate() override {
        const bool running = Tarnwell::Landweave::_stopwatch.IsRunning();
        if (wasRunning_ && !running && terrain) {
            size_t trees = 0;
            for (const auto& t : terrain->tileList) trees += t->treeInfoList.size();
            engine::Debug::LogFormat("TerrainViewer: pass rebuilt {} tiles in {:.3f} s ({} trees on the grid)",
                                     terrain->lastPassTileCount, terrain->lastPassSeconds, trees);
        }
        wasRunning_ = running;
    }

private:
    bool wasRunning_ = false;
};

/// With --autoplay: holds the flyer's forward key and keeps it a little above the tree tops.
class CruiseBot final : public engine::Component {
    KORVATH_COMPONENT(CruiseBot)
public:
    void Start() override {
        if (auto* in = engine::InputSystem::Get()) in->KeyDown(engine::KeyCode::W);
    }
    float altitude = 45.0f;  ///< above the ground ahead
    void FixedUpdate() override {
        const Vector3 p = transform()->position();
        const Vector3 ahead = p + transform()->forward() * 60.0f;
        const float ground =
            std::max(Tarnwell::Landweave::GetTerrainHeight(p), Tarnwell::Landweave::GetTerrainHeight(ahead));
        // Climb (nose up, negative pitch) below the cruise height, sink gently above it.
        if (auto* f = GetComponent<Tarnwell::PlayerController>()) f->pitch = p.y < ground + altitude ? -10.0f : 7.0f;
    }
};

template <class W>
W* Widget(const char* name, engine::Transform* parent, engine::Vector2 anchor, engine::Vector2 pos,
          engine::Vector2 size) {
    GameObject* o = GameObject::Create(name, parent);
    return o->AddComponent<W>([&](W& w) {
        w.SetAnchor(anchor);
        w.anchoredPosition = pos;
        w.sizeDelta = size;
    });
}

void BuildTerrainViewer() {
    // Sun, sky and a haze that thickens towards the grid's edge.
    engine::RenderSettings::skybox = engine::SkyMaterial::Day();
    engine::RenderSettings::ambientLight = {0.36f, 0.39f, 0.46f, 1};
    engine::RenderSettings::fog = true;
    engine::RenderSettings::fogMode = engine::FogMode::Linear;
    engine::RenderSettings::fogColor = engine::RenderSettings::skybox->horizonColor;  // meets the sky
    // The grid's edge is at least 1.5 tiles (750 units) away: fully hazed by then.
    engine::RenderSettings::fogStartDistance = 120.0f;
    engine::RenderSettings::fogEndDistance = 740.0f;
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles({38, -50, 0});
    sun->AddComponent<engine::Light>([](engine::Light& l) {
        l.intensity = 1.0f;
        l.color = Color(1.0f, 0.96f, 0.88f);
    });

    GameObject* player = GameObject::Create("Player");
    player->AddComponent<engine::Rigidbody>();
    player->AddComponent<engine::SphereCollider>([](engine::SphereCollider& c) { c.SetRadius(0.8f); });
    player->AddComponent<Tarnwell::PlayerController>([](Tarnwell::PlayerController& f) {
        f.maxSpeed = 40.0f;
        f.acceleration = 25.0f;
        f.minHeightToGround = 2.5f;
        f.maxHeight = 400.0f;
        f.hideMouse = !engine::Application::autoplay();
        f.heading = 20.0f;
    });
    player->AddComponent<Tarnwell::DetachTrees>([](Tarnwell::DetachTrees& d) { d.radius = 25.0f; });
    if (engine::Application::autoplay()) player->AddComponent<CruiseBot>();
    GameObject* cam = GameObject::Create("Main Camera", player->transform());
    cam->tag = "MainCamera";
    cam->AddComponent<engine::Camera>([](engine::Camera& c) {
        c.farClipPlane = 800.0f;
        c.fieldOfView = 60.0f;
    });

    GameObject* terrainObject = GameObject::Create("Landweave");
    auto* lw = terrainObject->AddComponent<Tarnwell::Landweave>([&](Tarnwell::Landweave& l) {
        l.tileLayout.setLayout(Tarnwell::TilesLayout::_5x5);
        l.heightmapSize = 500.0f;
        l.heightmapMaxHeight = 180.0f;
        l.heightmapResolution.setResolution(Tarnwell::Resolution::_129);
        l.heightmapBaseMapResolution.setResolution(Tarnwell::Resolution::_129);
        l.alphamapResolution.setResolution(Tarnwell::Resolution::_129);
        l.detailResolution.setResolution(Tarnwell::Resolution::_129);
        l.heightmapPixelError = 5;
        l.heightmapNoiseSettings->frequency = 0.0015f;
        l.heightmapNoiseSettings->octaves = 5;
        // The generated ground lies at about 0.3-0.65 of the height range with gentle slopes:
        // sand in the hollows, grass on the middle slopes, snow on the crests, rock where steep.
        l.splatTexturesHeightness = {
            SplatLayer(engine::Texture::Noise(64, 6, Color(0.82f, 0.74f, 0.52f), Color(0.70f, 0.62f, 0.42f), 1), 0.0f,
                       0.44f, 8),
            SplatLayer(engine::Texture::Noise(64, 5, Color(0.30f, 0.50f, 0.20f), Color(0.20f, 0.38f, 0.13f), 2), 0.38f,
                       0.60f, 10),
            // Snow a little below white, so that the sun still shades it.
            SplatLayer(engine::Texture::Noise(64, 4, Color(0.80f, 0.82f, 0.86f), Color(0.66f, 0.70f, 0.78f), 3), 0.58f,
                       1.0f, 12)};
        l.splatTexturesSteepness = {SplatLayer(
            engine::Texture::Noise(64, 8, Color(0.48f, 0.45f, 0.42f), Color(0.30f, 0.29f, 0.28f), 4), 8.0f, 16.0f, 6)};
        // Grass tufts near the flyer: knee-high, in two greens, dense within 90 units.
        Tarnwell::PropertiesGrass grass;
        grass.applyToSplatTexture[1] = true;
        grass.strength = 0.25f;  // tufts where grass clearly lies, not in the snow's fringe
        grass.minScale = 1.1f;
        grass.maxScale = 1.9f;
        grass.color1 = Color(0.55f, 0.62f, 0.25f);
        grass.color2 = Color(0.34f, 0.58f, 0.22f);
        grass.prototypeTexture = engine::Texture::Noise(8, 2, Color(1, 1, 1), Color(0.9f, 0.9f, 0.9f), 5);
        l.detailsProperties = {grass};
        l.detailObjectDistance = 90.0f;

        // Forests on the grass: conifers in noise-shaped stands, broadleaf trees between them,
        // boulders on gentle grass and sand. The flags index the texture layers above.
        Tarnwell::PropertiesTree conifer = ConiferStands(4000.0f, 0.004f, 0.4f, 0.7f, 1.5f);
        conifer.applyToSplatTexture[1] = true;
        Tarnwell::PropertiesTree broadleaf = BroadleafTrees(1800.0f);
        broadleaf.applyToSplatTexture[1] = true;
        broadleaf.applyToSplatTexture[0] = true;
        l.treesProperties = {conifer, broadleaf};
        Tarnwell::PropertiesGameObject rocks;
        rocks.prototype = BoulderTemplate(7);
        rocks.density = 60.0f;
        rocks.maxSteepness = 20.0f;
        rocks.minScale = 0.6f;
        rocks.maxScale = 2.2f;
        rocks.applyToSplatTexture[0] = true;
        rocks.applyToSplatTexture[1] = true;
        l.gameObjectsProperties = {rocks};
        l.treeDistance = 760.0f;
        l.castShadows = true;
        l.treeBillboardDistance = 220.0f;

        // Start on a gentle grass slope at the edge of a wood (a fresh landscape per seed).
        l.randomizeAtStart = true;
        l.allowedPlayerStartSplatTextures[1] = true;
        l.allowedPlayerStartMaxSteepness = 8.0f;
        l.player = player->transform();
        l.playerStartupGroundDistance = 6.0f;
        l.playerStartupFreeRadius = 20.0f;
    });
    GameObject* logger = GameObject::Create("TerrainPassLogger");
    logger->AddComponent<TerrainPassLogger>([&](TerrainPassLogger& t) { t.terrain = lw; });

    // The progress panel (hides itself 5 s after a pass) and the frame time, top left.
    GameObject* panel = GameObject::Create("Progress");
    panel->AddComponent<engine::Canvas>();
    auto* bar = Widget<engine::Slider>("Bar", panel->transform(), {0, 1}, {20, -20}, {300, 18});
    bar->showHandle = false;
    auto* text = Widget<engine::Text>("Label", panel->transform(), {0, 1}, {20, -44}, {360, 28});
    text->fontSize = 22;
    text->alignment = engine::TextAnchor::MiddleLeft;
    panel->AddComponent<Tarnwell::ProgressBar>();

    GameObject* stats = GameObject::Create("FrameTime");
    stats->AddComponent<engine::Canvas>();
    auto* frame = Widget<engine::Text>("Label", stats->transform(), {1, 1}, {-20, -20}, {260, 28});
    frame->fontSize = 20;
    frame->alignment = engine::TextAnchor::MiddleRight;
    stats->AddComponent<Tarnwell::FrameTimeDisplay>([&](Tarnwell::FrameTimeDisplay& f) { f.label = frame; });
}

}  // namespace

void RegisterTerrainViewer() { engine::SceneManager::Register("TerrainViewer", &BuildTerrainViewer); }

}  // namespace korvath
