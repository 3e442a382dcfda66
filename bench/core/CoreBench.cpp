// Frame cost of many components, against a plain loop of virtual calls; template instantiation.
#include <benchmark/benchmark.h>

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

void Frame_ours(benchmark::State& state) {
    Engine eng;
    for (int i = 0; i < kComponents; ++i) GameObject::Create("o")->AddComponent<Empty>();
    eng.Step();
    for (auto _ : state) eng.Step();
    state.SetItemsProcessed(state.iterations() * kComponents);
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kComponents,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same components, called by a bare loop of virtual calls: what the frame loop adds on top.
void Frame_baseline(benchmark::State& state) {
    Engine eng;
    std::vector<Component*> objects;
    for (int i = 0; i < kComponents; ++i) objects.push_back(GameObject::Create("o")->AddComponent<Empty>());
    for (auto _ : state)
        for (Component* c : objects) c->Update();
    state.SetItemsProcessed(state.iterations() * kComponents);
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
    for (int i = 1; i < 20; ++i) parts.push_back(GameObject::CreateTemplate("part", parts[static_cast<size_t>(i / 3)]->transform()));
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

BENCHMARK(Frame_ours)->Name("Frame10000/ours");
BENCHMARK(Frame_baseline)->Name("Frame10000/baseline");
BENCHMARK(Instantiate20Objects40Components)->Name("Instantiate/20objects_40components");
BENCHMARK_MAIN();
