// Tree and object placement on one tile, and the collider refresh around an agent in a forest.
// Placement: one 1000-unit tile with 3 tree layers at density 500 and 2 object layers, the
// overlap test by the grid search against the all-pairs test, both on the same fresh tile (a
// new place for every iteration), interleaved.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "engine/core/Core.h"
#include "engine/render/MeshRenderer.h"
#include "terrain/Landweave.h"

using Tarnwell::Landweave;

namespace {

using Clock = std::chrono::steady_clock;

// Builds a template whose only added part is a mesh filter holding a box of the given size. The
// size matters beyond looks: clearance radii are taken from the models' bounds, so a larger box
// makes the overlap tests keep more distance.
engine::GameObject* BoxModel(const char* name, engine::Vector3 size) {
    engine::GameObject* t = engine::GameObject::CreateTemplate(name);
    t->AddComponent<engine::MeshFilter>(
        [&](engine::MeshFilter& f) { f.sharedMesh = engine::PrimitiveMesh::Box(size); });
    return t;
}

// A forest's layers: three tree kinds on the two lower height textures, two object kinds.
void ForestLayers(Landweave& l, float treeDensity) {
    Tarnwell::PropertiesSplatTexture a, b, c;
    // Neighbouring height bands overlap so that weights blend: the first two share 0.4 to 0.5, the
    // last two 0.6 to 0.7. The outer ends keep the type's defaults.
    a.blendEnd = 0.5f;
    b.blendStart = 0.4f;
    b.blendEnd = 0.7f;
    c.blendStart = 0.6f;
    l.splatTexturesHeightness = {a, b, c};
    const char* names[] = {"Fir", "Oak", "Birch"};
    const float crowns[] = {4.0f, 5.0f, 3.0f};
    for (int i = 0; i < 3; i++) {
        Tarnwell::PropertiesTree t;
        t.prototype = BoxModel(names[i], {crowns[i], 8, crowns[i]});
        t.density = treeDensity;
        // Flags are indexed like splatTexturesHeightness, so trees may stand on textures 0 and 1
        // but not on 2, the highest band; the objects below accept all three.
        t.applyToSplatTexture[0] = t.applyToSplatTexture[1] = true;
        l.treesProperties.push_back(t);
    }
    for (int i = 0; i < 2; i++) {
        Tarnwell::PropertiesGameObject o;
        o.prototype = BoxModel(i ? "Rock" : "Stump", {3, 2, 3});
        o.density = 300.0f;
        o.maxSteepness = 30.0f;
        o.applyToSplatTexture[0] = o.applyToSplatTexture[1] = o.applyToSplatTexture[2] = true;
        l.gameObjectsProperties.push_back(o);
    }
}

// Both searches are timed by their own clocks inside the loop. The library's own figure covers the
// two together, so the comparison is read from the counters.
void PlacementTile(benchmark::State& state) {
    engine::Engine eng{engine::EngineOptions{}};
    eng.BeginSceneBuild();
    auto* go = engine::GameObject::Create("Terrain");
    Landweave* lw = go->AddComponent<Landweave>([](Landweave& l) {
        l.heightmapSize = 1000.0f;
        l.heightmapMaxHeight = 300.0f;
        l.heightmapResolution.setResolution(Tarnwell::Resolution::_129);
        l.alphamapResolution.setResolution(Tarnwell::Resolution::_129);
        l.heightmapNoiseSettings->frequency = 0.0015f;
        l.heightmapNoiseSettings->octaves = 5;
        ForestLayers(l, 500.0f);
    });
    eng.EndSceneBuild();
    eng.Step();  // generation: clearance radii from the models' bounds
    // This is a static setting shared by every Landweave, so it is put back to 0 after the loop;
    // otherwise later benchmarks would also run with one worker.
    Landweave::workerConcurrency = 1;
    // The fixed seed gives the same sequence of tiles on every run.
    std::mt19937 rng(2027);
    std::uniform_int_distribution<int> place(-200, 200);
    std::atomic<bool> abort{false};
    Clock::duration grid{}, all{};
    size_t trees = 0, objects = 0;
    bool gridFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        // Whole multiples of the tile size: a draw of 3 gives 3000, and corners span -200000 to
        // 200000 on each axis.
        const engine::Vector3 corner{static_cast<float>(place(rng)) * 1000.0f, 0,
                                     static_cast<float>(place(rng)) * 1000.0f};
        Landweave::PassBuffers b;
        // These sizes must agree with the component set up above: 129 for its two _129
        // resolutions, and 3 layers for its three height textures.
        b.h = 129;
        b.a = 129;
        b.n = 129;
        b.layers = 3;
        // Samples come first because the weights pass receives no corner, only the buffers this
        // call fills.
        Landweave::UpdateTiles_TerrainSamplesThread(b, corner, abort);
        lw->UpdateTiles_AlphamapThread(b, abort);
        state.ResumeTiming();
        // Each call starts with empty output lists but reads the same buffers and corner, so the
        // search method is the only input that differs.
        auto run = [&](Landweave::OverlapSearch search, Clock::duration& into) {
            const auto t0 = Clock::now();
            std::vector<Tarnwell::GameObjectToBePlaced> placed;
            std::vector<engine::TreeInstance> instances;
            std::vector<Tarnwell::TreeInfo> infos;
            // Objects go first because the tree pass takes their list as input.
            lw->UpdateTiles_gameObjectsPlacementThread(placed, b, corner, {}, abort, search);
            lw->UpdateTiles_treesPlacementThread(instances, b, placed, corner, {}, infos, abort, search);
            // The clock is read before the local lists are destroyed, so freeing them is not
            // counted.
            into += Clock::now() - t0;
            trees = instances.size();
            objects = placed.size();
            benchmark::DoNotOptimize(instances.data());
        };
        // The second search finds the tile's data already in cache; swapping the order each time
        // gives both that advantage in 100 of the 200 iterations.
        if (gridFirst) {
            run(Landweave::OverlapSearch::Grid, grid);
            run(Landweave::OverlapSearch::AllPairs, all);
        } else {
            run(Landweave::OverlapSearch::AllPairs, all);
            run(Landweave::OverlapSearch::Grid, grid);
        }
        gridFirst = !gridFirst;
    }
    Landweave::workerConcurrency = 0;
    const double n = static_cast<double>(state.iterations());
    // Mean per tile: 2 s summed over 200 iterations gives 10,000,000 ns.
    state.counters["ours_ns"] = std::chrono::duration<double, std::nano>(grid).count() / n;
    state.counters["baseline_ns"] = std::chrono::duration<double, std::nano>(all).count() / n;
    // Each search overwrites these counts. The 200th iteration runs the grid search second, so
    // they report its result for the last tile.
    state.counters["trees_last_tile"] = static_cast<double>(trees);
    state.counters["objects_last_tile"] = static_cast<double>(objects);
}
BENCHMARK(PlacementTile)->Name("Placement/tile")->Unit(benchmark::kMillisecond)->Iterations(200);

// One refresh with about 500 trees within the tree distance of the player (a fresh spot each
// iteration: the player jumps, so every tree near it changes). The baseline is the bare
// distance test over the same trees (what any refresh must at least do).
void ColliderRefresh(benchmark::State& state) {
    engine::Engine eng{engine::EngineOptions{}};
    eng.BeginSceneBuild();
    auto* player = engine::GameObject::Create("Player");
    auto* go = engine::GameObject::Create("Terrain");
    Landweave* lw = go->AddComponent<Landweave>([&](Landweave& l) {
        l.tileLayout.setLayout(Tarnwell::TilesLayout::_3x3);
        l.heightmapSize = 400.0f;
        l.heightmapMaxHeight = 60.0f;
        l.heightmapResolution.setResolution(Tarnwell::Resolution::_65);
        l.alphamapResolution.setResolution(Tarnwell::Resolution::_65);
        l.heightmapNoiseSettings->frequency = 0.002f;
        l.heightmapNoiseSettings->octaves = 3;
        // About 0.064 trees per square unit: some 500 within 50 units.
        ForestLayers(l, 0.0f);
        for (auto& t : l.treesProperties) {
            // Density is per square kilometre: 64000 / 1,000,000 = 0.064 per square unit, and a
            // circle of radius 50 covers about 7854 units, hence some 503 trees.
            t.density = 64000.0f;
            // With the overlap test off, neighbours do not reject trees and thin out the intended
            // density.
            t.preventMeshOverlap = false;
            t.applyToSplatTexture.assign(8, true);
        }
        // Keeps just the first tree kind; with all three the count near the player would be about
        // three times as high.
        l.treesProperties.resize(1);
        l.gameObjectsProperties.clear();
        l.player = player->transform();
    });
    eng.EndSceneBuild();
    // Steps until the update reports completion, giving up after 400 frames. The status is static,
    // so the frame minimum stops a 1.0 seen in the first frames from ending the wait early.
    for (int i = 0; i < 400 && !(Landweave::_updateStatus == 1.0f && engine::Time::frameCount() > 5); i++) eng.Step();
    for (int i = 0; i < 200; i++) eng.Step();
    std::mt19937 rng(7);
    // With a 50-unit radius the search circle reaches at most 200 from the origin on each axis,
    // half the width of a 400-unit tile.
    std::uniform_real_distribution<float> spot(-150.0f, 150.0f);
    Clock::duration ours{}, base{};
    size_t near = 0;
    for (auto _ : state) {
        const engine::Vector3 p{spot(rng), 30.0f, spot(rng)};
        // The move happens before the first clock reading, so only the refresh is timed.
        player->transform()->SetPosition(p);
        const auto t0 = Clock::now();
        lw->RefreshColliders();
        const auto t1 = Clock::now();
        size_t count = 0;
        // Compares squared distances, 2500 being 50 squared, which avoids a square root per tree.
        // Height counts too: a tree 40 units above or below the player is included only within 30
        // units horizontally.
        for (auto& tile : lw->tileList)
            for (auto& info : tile->treeInfoList) count += (info.worldPosition - p).SqrMagnitude() < 2500.0f;
        benchmark::DoNotOptimize(count);
        const auto t2 = Clock::now();
        ours += t1 - t0;
        base += t2 - t1;
        // Holds the last spot's count, not an average.
        near = count;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ns"] = std::chrono::duration<double, std::nano>(ours).count() / n;
    state.counters["baseline_ns"] = std::chrono::duration<double, std::nano>(base).count() / n;
    state.counters["trees_within_50"] = static_cast<double>(near);
}
BENCHMARK(ColliderRefresh)->Name("ColliderRefresh/500trees")->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
