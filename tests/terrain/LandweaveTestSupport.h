#pragma once
// A small streaming terrain in a headless scene, and helpers to run its passes.
#include <functional>

#include "support/EngineFixture.h"
#include "terrain/Landweave.h"

namespace korvath::test {

class LandweaveTest : public EngineTest {
protected:
    LandweaveTest() = default;
    explicit LandweaveTest(const engine::EngineOptions& options) : EngineTest(options) {}

    void SetUp() override {
        Tarnwell::Landweave::_updateStatus = 1.0f;
        Tarnwell::Landweave::_updateStatusDelta = 0.0f;
        Tarnwell::Landweave::workerConcurrency = 0;
    }

    /// A Landweave with small tiles (65 heights, 33 weights) and a player, configured by `setup`
    /// before its first callbacks.
    Tarnwell::Landweave* Build(const std::function<void(Tarnwell::Landweave&)>& setup = {}, bool withPlayer = true) {
        engine.BeginSceneBuild();
        if (withPlayer) playerObject = engine::GameObject::Create("Player");
        auto* go = engine::GameObject::Create("Terrain");
        auto* lw = go->AddComponent<Tarnwell::Landweave>([&](Tarnwell::Landweave& l) {
            l.heightmapSize = 200.0f;
            l.heightmapMaxHeight = 50.0f;
            l.heightmapResolution.setResolution(Tarnwell::Resolution::_65);
            l.alphamapResolution.setResolution(Tarnwell::Resolution::_33);
            l.detailResolution.setResolution(Tarnwell::Resolution::_33);
            l.heightmapNoiseSettings->frequency = 0.01f;
            l.heightmapNoiseSettings->octaves = 3;
            if (withPlayer) l.player = playerObject->transform();
            if (setup) setup(l);
        });
        engine.EndSceneBuild();
        return lw;
    }

    static bool AllIdle(const Tarnwell::Landweave& lw) {
        for (auto& t : lw.tileList)
            if (t->updateStatus != Tarnwell::TileUpdateStatus::Idle) return false;
        return true;
    }
    /// Steps frames until a started pass has finished (progress back at 1 with every tile
    /// idle), or `maxFrames` have run. Returns the frames run.
    int RunPass(const Tarnwell::Landweave& lw, int maxFrames = 2000) {
        int frames = 0;
        bool started = false;
        while (frames < maxFrames) {
            engine.Step();
            frames++;
            started = started || Tarnwell::Landweave::_updateStatus < 1.0f;
            if (started && Tarnwell::Landweave::_updateStatus == 1.0f && AllIdle(lw)) break;
        }
        return frames;
    }

    engine::GameObject* playerObject = nullptr;
};

}  // namespace korvath::test
