/*
 * Builds tree and boulder templates from primitive meshes and wraps them in the layer settings a
 * Landweave terrain takes. Each builder call creates new template objects, but the tree meshes and
 * the materials sit in function-local statics, so repeated calls share them. ConiferStands and
 * BroadleafTrees call their tree builder twice, once for the near form and once for the far one.
 * Boulders get a mesh of their own per call, because its vertices are reshaped by the seed.
 */
#include "scenes/TerrainModels.h"

#include <cmath>
#include <string>
#include <utility>

#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

namespace korvath {

using engine::Color;
using engine::GameObject;
using engine::Vector3;

namespace {

std::shared_ptr<engine::Material> Lit(Color c, std::shared_ptr<engine::Texture> tex = nullptr, float scale = 1.0f) {
    auto m = engine::Material::Create(c);
    m->mainTexture = std::move(tex);
    m->textureScale = {scale, scale};
    return m;
}

// One shared material per part kind, so every tree of a kind is one instanced batch.
const std::shared_ptr<engine::Material>& BarkMaterial() {
    // Built on the first call and kept until the program ends. The reference returned is to the
    // shared pointer itself, so a change made to this material shows on every tree that uses it.
    static const auto m =
        Lit(Color(0.36f, 0.26f, 0.18f), engine::Texture::Noise(32, 6, Color(1, 1, 1), Color(0.7f, 0.7f, 0.7f), 31), 2);
    return m;
}
const std::shared_ptr<engine::Material>& NeedleMaterial() {
    static const auto m = Lit(Color(0.16f, 0.34f, 0.17f),
                              engine::Texture::Noise(32, 8, Color(1, 1, 1), Color(0.72f, 0.8f, 0.72f), 32), 2);
    return m;
}
const std::shared_ptr<engine::Material>& LeafMaterial() {
    static const auto m =
        Lit(Color(0.30f, 0.48f, 0.20f), engine::Texture::Noise(32, 8, Color(1, 1, 1), Color(0.7f, 0.78f, 0.6f), 33), 2);
    return m;
}
const std::shared_ptr<engine::Material>& StoneMaterial() {
    static const auto m = Lit(Color(0.52f, 0.50f, 0.47f),
                              engine::Texture::Noise(32, 5, Color(1, 1, 1), Color(0.66f, 0.64f, 0.62f), 34), 1);
    return m;
}

// A mesh part under `root`, placed by its local position (the mesh itself is built at its full
// size: the placement clearance is measured from the meshes' own bounds).
// Far forms cast no shadow: they stand beyond the sun's shadow box anyway, and a software
// rasteriser would draw thousands of them a second time for nothing.
void Part(GameObject* root, const char* name, std::shared_ptr<engine::Mesh> mesh, Vector3 at,
          const std::shared_ptr<engine::Material>& material, bool castShadows = true) {
    GameObject* g = GameObject::CreateTemplate(name, root->transform());
    g->transform()->SetLocalPosition(at);
    // The lambda moves from the by-value parameter, which takes only this call's reference: the
    // callers' static meshes keep theirs.
    g->AddComponent<engine::MeshFilter>([&](engine::MeshFilter& f) { f.sharedMesh = std::move(mesh); });
    g->AddComponent<engine::MeshRenderer>([&](engine::MeshRenderer& r) {
        r.sharedMaterial = material;
        r.castShadows = castShadows;
    });
}

// The capsule sits on the root, not on the trunk part, and is centred at half its height so that
// it rises from the root's origin: a height of 6 gives a centre at y = 3.
void TrunkCollider(GameObject* root, float radius, float height) {
    root->AddComponent<engine::CapsuleCollider>([&](engine::CapsuleCollider& c) {
        c.SetRadius(radius);
        c.SetHeight(height);
        c.SetCenter({0, height * 0.5f, 0});
    });
}

}  // namespace

GameObject* ConiferTemplate(bool lowDetail) {
    using namespace engine::PrimitiveMesh;
    GameObject* t = GameObject::CreateTemplate(lowDetail ? "ConiferFar" : "Conifer");
    if (lowDetail) {
        static const auto stub = Cylinder(0.3f, 1.6f, 4), crown = Cone(2.2f, 8.5f, 5);
        Part(t, "Trunk", stub, {0, 0.8f, 0}, BarkMaterial(), false);
        Part(t, "Crown", crown, {0, 5.6f, 0}, NeedleMaterial(), false);
        // The far form returns before TrunkCollider is reached, so it is for drawing only and
        // nothing can hit it.
        return t;
    }
    static const auto trunk = Cylinder(0.28f, 3.2f, 6), low = Cone(2.4f, 4.2f, 8), mid = Cone(1.8f, 3.6f, 8),
                      top = Cone(1.1f, 3.0f, 7);
    // The trunk is raised by half its height (3.2 / 2 = 1.6) to stand on the root's origin. A new
    // trunk height needs a new offset.
    Part(t, "Trunk", trunk, {0, 1.6f, 0}, BarkMaterial());
    Part(t, "CrownLow", low, {0, 3.4f, 0}, NeedleMaterial());
    Part(t, "CrownMid", mid, {0, 5.4f, 0}, NeedleMaterial());
    Part(t, "CrownTop", top, {0, 7.6f, 0}, NeedleMaterial());
    // A little wider than the trunk (0.35 against 0.28) and taller (6.0 against 3.2), so it
    // reaches into the crown. The outer crown has no collision.
    TrunkCollider(t, 0.35f, 6.0f);
    return t;
}

GameObject* BroadleafTemplate(bool lowDetail) {
    using namespace engine::PrimitiveMesh;
    GameObject* t = GameObject::CreateTemplate(lowDetail ? "BroadleafFar" : "Broadleaf");
    if (lowDetail) {
        static const auto stub = Cylinder(0.3f, 2.6f, 4), crown = Sphere(2.4f, 6);
        Part(t, "Trunk", stub, {0, 1.3f, 0}, BarkMaterial(), false);
        Part(t, "Crown", crown, {0, 4.4f, 0}, LeafMaterial(), false);
        return t;
    }
    static const auto trunk = Cylinder(0.3f, 3.4f, 7), crown = Sphere(2.5f, 10), crown2 = Sphere(1.6f, 8);
    Part(t, "Trunk", trunk, {0, 1.7f, 0}, BarkMaterial());
    Part(t, "Crown", crown, {0, 4.6f, 0}, LeafMaterial());
    // The smaller sphere sits off the trunk's axis, which makes the crown lopsided instead of a
    // plain ball.
    Part(t, "CrownTop", crown2, {0.6f, 6.2f, -0.3f}, LeafMaterial());
    TrunkCollider(t, 0.4f, 5.0f);
    return t;
}

GameObject* BoulderTemplate(uint32_t seed) {
    // A sphere pushed in and out by a few smooth bumps, flattened and sunk a little.
    auto mesh = engine::PrimitiveMesh::Sphere(1.0f, 10);
    // The radius factor stays within 1 ± 0.28, so the surface never folds through the centre. It
    // depends on direction alone, so vertices that share a position move together and open no
    // cracks. The phase uses seed % 97: seeds 7 and 104 both give 7 * 0.37 = 2.59 and thus the
    // same shape.
    auto bump = [seed](Vector3 d) {
        const float s = static_cast<float>(seed % 97) * 0.37f;
        return 1.0f + 0.18f * std::sin(d.x * 3.1f + s) * std::cos(d.z * 2.7f - s) + 0.1f * std::sin(d.y * 4.3f + 2 * s);
    };
    for (Vector3& v : mesh->vertices) {
        const Vector3 d = v.Normalized();
        const float r = bump(d);
        // With r = 1 the top lands at 0.8 + 0.35 = 1.15 and the bottom at -0.8 + 0.35 = -0.45, so
        // the base reaches below the origin and into the ground it is placed on.
        v = {d.x * r * 1.3f, d.y * r * 0.8f + 0.35f, d.z * r * 1.1f};
    }
    // The sphere's normals and bounds no longer fit the moved vertices. Both are rebuilt before
    // the mesh is handed to the filter and the collider.
    mesh->normals.clear();
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    mesh->MarkModified();
    GameObject* t = GameObject::CreateTemplate("Boulder" + std::to_string(seed));
    t->AddComponent<engine::MeshFilter>([&](engine::MeshFilter& f) { f.sharedMesh = mesh; });
    t->AddComponent<engine::MeshRenderer>([&](engine::MeshRenderer& r) { r.sharedMaterial = StoneMaterial(); });
    t->AddComponent<engine::MeshCollider>([&](engine::MeshCollider& c) {
        c.SetConvex(true);
        // Takes the displaced vertices, so collision follows the visible lumps, though a convex
        // shape bridges the hollows between them.
        c.SetMesh(mesh->vertices, mesh->triangles);
    });
    return t;
}

// The range is stored unchecked, and its unit depends on the list the layer joins: the terrain
// viewer passes 0 to 1 for height layers and 8 to 16 for its steepness layer.
Tarnwell::PropertiesSplatTexture SplatLayer(std::shared_ptr<engine::Texture> texture, float start, float end,
                                            float tile) {
    Tarnwell::PropertiesSplatTexture t;
    t.diffuseTexture = std::move(texture);
    t.blendStart = start;
    t.blendEnd = end;
    t.tileSize = tile;
    return t;
}

// The texture layers the trees grow on are not chosen here: the caller sets applyToSplatTexture on
// the result.
Tarnwell::PropertiesTree ConiferStands(float density, float frequency, float falloff, float minScale, float maxScale) {
    Tarnwell::PropertiesTree conifer;
    conifer.prototype = ConiferTemplate();
    conifer.lowDetailPrototype = ConiferTemplate(true);
    conifer.density = density;
    conifer.useNoiseLayer = true;
    conifer.noiseSettings.frequency = frequency;
    // Fixed for all callers, who shape the stands through frequency and falloff only.
    conifer.noiseSettings.threshold = 0.45f;
    conifer.noiseSettings.falloff = falloff;
    conifer.color1 = engine::Color(0.85f, 0.92f, 0.85f);
    conifer.color2 = engine::Color(1.0f, 1.0f, 1.0f);
    conifer.minScale = minScale;
    conifer.maxScale = maxScale;
    return conifer;
}

// Sets no noise, scale range or second tint, so those keep the defaults of PropertiesTree. As with
// the conifers, the caller picks the texture layers.
Tarnwell::PropertiesTree BroadleafTrees(float density) {
    Tarnwell::PropertiesTree broadleaf;
    broadleaf.prototype = BroadleafTemplate();
    broadleaf.lowDetailPrototype = BroadleafTemplate(true);
    broadleaf.density = density;
    broadleaf.color1 = engine::Color(0.9f, 0.85f, 0.7f);
    return broadleaf;
}

}  // namespace korvath
