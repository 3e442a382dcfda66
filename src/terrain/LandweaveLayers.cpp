// Texture blend curves (with the band repair) and the prototype arrays every tile receives.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/GameObject.h"
#include "terrain/Landweave.h"

namespace Tarnwell {

using engine::AnimationCurve;
using engine::Keyframe;

namespace {
// Keys are passed on in the order given, with no sorting or merging here, so two keys may share a
// time, as when a band starts at 0.
AnimationCurve Flat(std::initializer_list<std::pair<float, float>> keys) {
    std::vector<Keyframe> k;
    for (auto [t, v] : keys) k.push_back({t, v, 0.0f, 0.0f});
    return AnimationCurve(std::move(k));
}
}  // namespace

void Landweave::CreateSplatTexturesBlendCurves() {
    auto& tex = splatTexturesHeightness;
    const int N = static_cast<int>(tex.size());
    if (N == 1) {
        tex[0].blendStart = 0.0f;
        tex[0].blendEnd = 1.0f;
        tex[0].blendCurve = Flat({{0.0f, 1.0f}, {1.0f, 1.0f}});
    } else if (N >= 2) {
        tex[0].blendStart = 0.0f;
        tex[N - 1].blendEnd = 1.0f;
        for (int i = 1; i < N; i++) {
            // Neighbouring bands must overlap, and a band may not begin before the one two
            // places down has ended.
            if (tex[i].blendStart > tex[i - 1].blendEnd) std::swap(tex[i - 1].blendEnd, tex[i].blendStart);
            if (i >= 2 && tex[i].blendStart < tex[i - 2].blendEnd) std::swap(tex[i - 2].blendEnd, tex[i].blendStart);
        }
        // The swaps alone can leave a fade-out ending before its fade-in starts (bands [0, 0.6],
        // [0.4, 0.7], [0.3, 1] become s1 = 0.4 > e0 = 0.3): the curves' keys would then be out of
        // time order and the weights of a height would no longer sum to 1. The inner boundaries,
        // clamped to 0..1, are put in the order s1 <= e0 <= s2 <= e1 <= ... that the curves need;
        // bands the swaps left in that order are not changed.
        std::vector<float> inner;
        for (int i = 1; i < N; i++) {
            inner.push_back(std::clamp(tex[i].blendStart, 0.0f, 1.0f));
            inner.push_back(std::clamp(tex[i - 1].blendEnd, 0.0f, 1.0f));
        }
        std::sort(inner.begin(), inner.end());
        for (int i = 1; i < N; i++) {
            tex[i].blendStart = inner[2 * (i - 1)];
            tex[i - 1].blendEnd = inner[2 * (i - 1) + 1];
        }
        for (int i = 0; i < N; i++) {
            const float s = tex[i].blendStart, e = tex[i].blendEnd;
            if (i == 0)
                tex[i].blendCurve = Flat({{s, 1.0f}, {tex[1].blendStart, 1.0f}, {e, 0.0f}, {1.0f, 0.0f}});
            else if (i < N - 1)
                tex[i].blendCurve = Flat({{0.0f, 0.0f},
                                          {s, 0.0f},
                                          {tex[i - 1].blendEnd, 1.0f},
                                          {tex[i + 1].blendStart, 1.0f},
                                          {e, 0.0f},
                                          {1.0f, 0.0f}});
            else
                tex[i].blendCurve = Flat({{0.0f, 0.0f}, {s, 0.0f}, {tex[i - 1].blendEnd, 1.0f}, {1.0f, 1.0f}});
        }
    }
    if (!splatTexturesSteepness.empty()) {
        auto& first = splatTexturesSteepness[0];
        first.blendCurve = Flat({{0.0f, 0.0f}, {first.blendStart, 0.0f}, {first.blendEnd, 1.0f}, {90.0f, 1.0f}});
    }
}

// Height layers come first, then steepness layers, so with three height textures the first
// steepness texture has index 3. Reordering the loops would shift these indices.
std::vector<engine::TerrainLayer> Landweave::CreateSplatPrototypes() {
    std::vector<engine::TerrainLayer> out;
    auto make = [&](const PropertiesSplatTexture& t, bool height) {
        engine::TerrainLayer l;
        l.diffuseTexture = t.diffuseTexture;
        l.normalMapTexture = t.normalTexture;
        l.smoothness = 0.0f;
        l.specular = {1, 1, 1, 1};
        l.tileOffset = {0, 0};
        l.tileSize = {t.tileSize, t.tileSize};
        if (height) l.metallic = 0.0f;
        out.push_back(std::move(l));
    };
    for (const auto& t : splatTexturesHeightness) make(t, true);
    for (const auto& t : splatTexturesSteepness) make(t, false);
    return out;
}

std::vector<engine::DetailPrototype> Landweave::CreateDetailPrototypes() {
    std::vector<engine::DetailPrototype> out;
    for (const auto& g : detailsProperties) {
        engine::DetailPrototype d;
        d.bendFactor = g.bendFactor;
        d.dryColor = g.color1;
        d.healthyColor = g.color2;
        d.minHeight = g.minScale;
        d.maxHeight = g.maxScale;
        d.minWidth = g.minScale;
        d.maxWidth = g.maxScale;
        d.noiseSpread = 1.0f;
        d.renderMode = g.billboard ? engine::DetailRenderMode::GrassBillboard : engine::DetailRenderMode::Grass;
        // An entry with neither texture nor mesh still yields a prototype, drawn with a generated
        // grey texture, so output indices keep matching detailsProperties.
        if (!g.prototypeTexture && !g.prototype) {
            d.prototype.Reset();
            d.useGeneratedTexture = true;
            d.generatedTextureColor = {0.5f, 0.5f, 0.5f, 1.0f};
            d.usePrototypeMesh = false;
        } else {
            d.prototype = g.prototype;
            d.prototypeTexture = g.prototypeTexture;
            // When both a mesh and a texture are set, the mesh flag wins.
            d.usePrototypeMesh = static_cast<bool>(g.prototype);
        }
        out.push_back(std::move(d));
    }
    return out;
}

// Can be called repeatedly: it keeps a root it already holds, then adopts a child with the
// expected name, and creates one only if both fail.
void Landweave::CreateTreeCollidersRootTransform() {
    if (treeCollidersRoot) return;
    for (engine::Transform* c : transform()->children())
        if (c->gameObject()->name == "_TreeColliders_") {
            treeCollidersRoot = c;
            return;
        }
    engine::GameObject* root = engine::GameObject::Create("_TreeColliders_", transform());
    root->isStatic = true;
    treeCollidersRoot = root->transform();
}

std::vector<engine::TreePrototype> Landweave::CreateTreePrototypes() {
    CreateTreeCollidersRootTransform();
    std::vector<engine::TreePrototype> out;
    if (!treesProperties.empty() && !treesProperties[0].prototype) return out;
    for (size_t i = 0; i < treesProperties.size(); i++) {
        auto& layer = treesProperties[i];
        if (i > 0 && !layer.prototype) layer.prototype = treesProperties[i - 1].prototype;
        engine::TreePrototype p;
        p.prefab = layer.prototype;
        p.bendFactor = layer.bendFactor;
        p.farPrefab = layer.lowDetailPrototype;
        out.push_back(p);
        // Collider template: an inactive holder under the root with copies of the tree's
        // colliders; the tree itself keeps none, so the drawn trees have none.
        engine::GameObject* holder = engine::GameObject::Create(
            "TreeColliderPrefab_" + std::to_string(i) + "_(" + layer.prototype->name + ")", treeCollidersRoot.Get());
        holder->layer = treeColliderLayer;
        holder->SetActive(false);
        layer.colliderPrefab = holder;
        CopyColliders(layer.prototype.Get(), holder, true);
        layer.minDistance = layer.preventMeshOverlap ? GetRadiusFromMeshBoundingBoxes(layer.prototype.Get())
                                                     : 1.0f / (std::sqrt(layer.density) * 0.01f);
    }
    return out;
}

}  // namespace Tarnwell
