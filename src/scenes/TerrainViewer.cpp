// "TerrainViewer": a 5 × 5 streaming terrain with four texture layers and a grass layer, and a
// player that walks east-north-east in a straight line so that tiles keep streaming in. Each
// finished update pass is logged with its tile count and duration.
#include <memory>

#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Sky.h"
#include "terrain/Landweave.h"

namespace korvath {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector3;

/// Moves its object at a constant velocity, world units per second of game time.
class StraightWalker final : public engine::Component {
    KORVATH_COMPONENT(StraightWalker)
public:
    Vector3 velocity{60.0f, 0.0f, 20.0f};
    void Update() override { transform()->Translate(velocity * engine::Time::deltaTime(), engine::Space::World); }
};

/// Logs each update pass of the terrain once it has finished.
class TerrainPassLogger final : public engine::Component {
    KORVATH_COMPONENT(TerrainPassLogger)
public:
    engine::Ref<Tarnwell::Landweave> terrain;
    void LateUpdate() override {
        const bool running = Tarnwell::Landweave::_stopwatch.IsRunning();
        if (wasRunning_ && !running && terrain)
            engine::Debug::LogFormat("TerrainViewer: pass rebuilt {} tiles in {:.3f} s", terrain->lastPassTileCount,
                                     terrain->lastPassSeconds);
        wasRunning_ = running;
    }

private:
    bool wasRunning_ = false;
};

Tarnwell::PropertiesSplatTexture Layer(std::shared_ptr<engine::Texture> tex, float start, float end, float tile) {
    Tarnwell::PropertiesSplatTexture t;
    t.diffuseTexture = std::move(tex);
    t.blendStart = start;
    t.blendEnd = end;
    t.tileSize = tile;
    return t;
}

void BuildTerrainViewer() {
    // The streamed tiles end about 1.2 km out: fog hides their edge against the horizon.
    engine::RenderSettings::skybox = engine::SkyMaterial::Day();
    engine::RenderSettings::fog = true;
    engine::RenderSettings::fogMode = engine::FogMode::ExponentialSquared;
    engine::RenderSettings::fogDensity = 0.0011f;
    engine::RenderSettings::fogColor = engine::RenderSettings::skybox->horizonColor;
    GameObject* player = GameObject::Create("Player");
    player->AddComponent<StraightWalker>();
    GameObject* cam = GameObject::Create("Main Camera", player->transform());
    cam->tag = "MainCamera";
    cam->transform()->SetLocalPosition({0, 40, -120});
    cam->transform()->SetLocalEulerAngles({15, 0, 0});
    cam->AddComponent<engine::Camera>([](engine::Camera& c) { c.farClipPlane = 3000.0f; });

    GameObject* terrainObject = GameObject::Create("Landweave");
    auto* lw = terrainObject->AddComponent<Tarnwell::Landweave>([&](Tarnwell::Landweave& l) {
        l.tileLayout.setLayout(Tarnwell::TilesLayout::_5x5);
        l.heightmapSize = 500.0f;
        l.heightmapMaxHeight = 180.0f;
        l.heightmapResolution.setResolution(Tarnwell::Resolution::_129);
        l.heightmapBaseMapResolution.setResolution(Tarnwell::Resolution::_129);
        l.alphamapResolution.setResolution(Tarnwell::Resolution::_65);
        l.detailResolution.setResolution(Tarnwell::Resolution::_65);
        l.heightmapPixelError = 5;
        l.heightmapNoiseSettings->frequency = 0.0015f;
        l.heightmapNoiseSettings->octaves = 5;
        // The generated ground lies at about 0.3-0.65 of the height range with gentle slopes:
        // sand in the hollows, grass on the middle slopes, snow on the crests, rock where steep.
        l.splatTexturesHeightness = {
            Layer(engine::Texture::Noise(64, 6, Color(0.82f, 0.74f, 0.52f), Color(0.70f, 0.62f, 0.42f), 1), 0.0f, 0.44f, 8),
            Layer(engine::Texture::Noise(64, 5, Color(0.30f, 0.50f, 0.20f), Color(0.20f, 0.38f, 0.13f), 2), 0.38f, 0.62f, 10),
            Layer(engine::Texture::Noise(64, 4, Color(0.95f, 0.96f, 0.98f), Color(0.82f, 0.85f, 0.91f), 3), 0.56f, 1.0f, 12)};
        l.splatTexturesSteepness = {
            Layer(engine::Texture::Noise(64, 8, Color(0.48f, 0.45f, 0.42f), Color(0.30f, 0.29f, 0.28f), 4), 8.0f, 16.0f, 6)};
        Tarnwell::PropertiesGrass grass;
        grass.applyToSplatTexture[1] = true;
        grass.strength = 0.5f;
        l.detailsProperties = {grass};
        l.player = player->transform();
        l.playerStartupGroundDistance = 2.0f;
    });
    GameObject* logger = GameObject::Create("TerrainPassLogger");
    logger->AddComponent<TerrainPassLogger>([&](TerrainPassLogger& t) { t.terrain = lw; });
}

}  // namespace

void RegisterTerrainViewer() { engine::SceneManager::Register("TerrainViewer", &BuildTerrainViewer); }

}  // namespace korvath
