// Frame cost of many components, against a plain loop of virtual calls; template instantiation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/Core.h"

using namespace engine;

namespace {

class Empty : public Component {
    KORVATH_COMPONENT(Empty)
public:
    void Update() override { benchmark::ClobberMemory(); }
};

constexpr int kComponents = 10000;

// One frame of the engine over 10,000 components with an empty Update, against a bare loop of
// virtual Update calls over the very same components. The two alternate in rounds inside one
// benchmark and the medians are reported, so machine load falls on both alike.
void Frame10000(benchmark::State& state) {
    Engine eng;
    std::vector<Component*> objects;
    for (int i = 0; i < kComponents; ++i) objects.push_back(GameObject::Create("o")->AddComponent<Empty>());
    eng.Step();
    using Clock = std::chrono::steady_clock;
    std::vector<double> ours, base;
    constexpr int kRound = 20;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kRound; ++i) eng.Step();
        auto t1 = Clock::now();
        for (int i = 0; i < kRound; ++i)
            for (Component* c : objects) c->Update();
        auto t2 = Clock::now();
        ours.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kRound);
        base.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kRound);
    }
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.counters["ours_ns"] = median(ours);
    state.counters["baseline_ns"] = median(base);
    state.counters["ours_ns_per_component"] = median(ours) / kComponents;
}

class Link : public Component {
    KORVATH_COMPONENT(Link)
public:
    Ref<GameObject> other;
    float value = 1;
};

void Instantiate20Objects40Components(benchmark::State& state) {
    Engine eng;
    GameObject* root = GameObject::CreateTemplate("Tank");
    std::vector<GameObject*> parts{root};
    for (int i = 1; i < 20; ++i)
        parts.push_back(GameObject::CreateTemplate("part", parts[static_cast<size_t>(i / 3)]->transform()));
    for (int i = 0; i < 20; ++i) {
        parts[static_cast<size_t>(i)]->AddComponent<Empty>();
        parts[static_cast<size_t>(i)]->AddComponent<Link>()->other = parts[static_cast<size_t>((i + 7) % 20)];
    }
    std::vector<GameObject*> made;
    made.reserve(256);
    for (auto _ : state) {
        made.push_back(Instantiate(root, Vector3{1, 2, 3}, Quaternion::Identity()));
        if (made.size() == 256) {
            state.PauseTiming();
            for (GameObject* g : made) DestroyImmediate(g);
            made.clear();
            eng.Step();
            state.ResumeTiming();
        }
    }
}

}  // namespace

BENCHMARK(Frame10000);
BENCHMARK(Instantiate20Objects40Components)->Name("Instantiate/20objects_40components");
BENCHMARK_MAIN();
