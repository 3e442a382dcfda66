// The maps, in map order: a static heightfield ("ground") with hills that keep to the sides of
// the approach, invisible "Border" walls, the navigation mesh, and "EnemyDestination" just in
// front of the launcher, which stands at the origin facing +z.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Core.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "scenes/Authoring.h"
#include "scenes/Templates.h"

namespace korvath::templates {

using namespace engine;
using authoring::Child;
using authoring::Solid;

namespace {

constexpr float kSize = 1400;     // metres on each side
constexpr float kHeight = 60;     // metres of height 1
constexpr int kResolution = 129;  // samples per side

struct Relief {
    float hills;      // height of the side hills, metres
    float ripple;     // small undulation everywhere, metres
    float frequency;  // of the ripple, per metre
    float corridor;   // half-width of the flat approach, metres
};

float HeightAt(const Relief& r, float x, float z) {
    // Flat where the enemies drive (|x| < corridor, in front of the launcher), rising beyond.
    const float side = std::max(0.0f, std::fabs(x) - r.corridor) / 250.0f;
    const float behind = std::max(0.0f, -z - 60.0f) / 300.0f;
    const float hill =
        r.hills * std::min(1.0f, side * side + behind * behind) * (0.7f + 0.3f * std::sin(z * 0.011f + x * 0.004f));
    const float flat = std::min(1.0f, side * 4.0f + behind * 4.0f);
    const float ripple = r.ripple * flat * std::sin(x * r.frequency) * std::cos(z * r.frequency * 1.3f);
    return std::max(0.0f, hill + ripple);
}

GameObject* Terrain(Transform* map, const Relief& r, Color low, Color high, uint32_t seed) {
    const Vector3 corner{-kSize / 2, 0, -kSize / 2 + 200};
    std::vector<float> heights(kResolution * kResolution);
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Terrain";
    const float step = kSize / (kResolution - 1);
    for (int j = 0; j < kResolution; ++j)
        for (int i = 0; i < kResolution; ++i) {
            const float x = corner.x + i * step, z = corner.z + j * step;
            const float h = HeightAt(r, x, z);
            heights[j * kResolution + i] = h / kHeight;
            mesh->vertices.push_back({i * step, h, j * step});
            mesh->uv.push_back({i / 8.0f, j / 8.0f});
            const float t = std::min(1.0f, h / (r.hills * 0.8f + 1e-3f));
            mesh->colors.push_back(
                {low.r + (high.r - low.r) * t, low.g + (high.g - low.g) * t, low.b + (high.b - low.b) * t, 1});
        }
    for (int j = 0; j + 1 < kResolution; ++j)
        for (int i = 0; i + 1 < kResolution; ++i) {
            const uint32_t a = j * kResolution + i, b = a + 1, c = a + kResolution, d = c + 1;
            mesh->triangles.insert(mesh->triangles.end(), {a, c, b, b, c, d});
        }
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    auto mat = Material::Create({1, 1, 1});
    mat->mainTexture = Texture::Noise(256, 8, {0.85f, 0.85f, 0.85f}, {1, 1, 1}, seed);
    mat->smoothness = 0.05f;
    GameObject* ground = Solid("Ground", mesh, mat, corner, {}, {1, 1, 1}, map);
    ground->tag = "ground";
    ground->isStatic = true;
    ground->GetComponent<MeshRenderer>()->castShadows = false;
    ground->AddComponent<HeightfieldCollider>([&](HeightfieldCollider& c) {
        c.SetHeights(heights, kResolution, {kSize, kHeight, kSize});
    });
    return ground;
}

void Borders(Transform* map) {
    struct Wall {
        Vector3 pos, size;
    };
    const float h = kSize / 2, zc = 200;
    for (Wall w : {Wall{{-h, 50, zc}, {4, 200, kSize}}, Wall{{h, 50, zc}, {4, 200, kSize}},
                   Wall{{0, 50, zc - h}, {kSize, 200, 4}}, Wall{{0, 50, zc + h}, {kSize, 200, 4}}}) {
        GameObject* b = Child("Border", map);
        b->tag = "Border";
        b->isStatic = true;
        b->transform()->SetLocalPosition(w.pos);
        b->AddComponent<BoxCollider>([&](BoxCollider& c) { c.SetSize(w.size); });
    }
}

GameObject* Map(Transform* maps, const char* name, const Relief& relief, Color low, Color high, Color rockColour,
                uint32_t seed, const std::vector<Vector3>& rocks) {
    GameObject* map = Child(name, maps);
    Terrain(map->transform(), relief, low, high, seed);
    Borders(map->transform());
    auto rock = Material::Create(rockColour);
    for (Vector3 p : rocks)
        Solid("Rock", PrimitiveMesh::Sphere(p.y * 1.4f, 12), rock, p, {0, p.x * 3, 0}, {1.3f, 0.8f, 1.1f},
              map->transform());
    map->AddComponent<NavMeshSurface>([](NavMeshSurface& s) {
        s.center = {0, 20, 150};
        s.size = {500, 80, 620};
        s.settings.cellSize = 1.0f;
        s.settings.tileSize = 64;
        s.settings.agentRadius = 1.5f;
        // Built while the scene starts: a headless run is then the same for the same seed.
        s.buildInBackground = false;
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

}  // namespace

std::vector<GameObject*> Maps(Transform* maps) {
    return {
        Map(maps, "Map 0 Valley", {70, 1.2f, 0.03f, 110}, {0.26f, 0.36f, 0.16f}, {0.42f, 0.44f, 0.30f},
            {0.45f, 0.43f, 0.40f}, 11, {{-40, 1.5f, 90}, {55, 2, 140}, {-80, 2.5f, 210}, {30, 1.2f, 60}, {95, 3, 260}}),
        Map(maps, "Map 1 Dunes", {45, 2.5f, 0.018f, 140}, {0.70f, 0.60f, 0.40f}, {0.82f, 0.72f, 0.52f},
            {0.55f, 0.45f, 0.35f}, 23, {{-60, 2, 120}, {70, 2.5f, 190}, {-25, 1.3f, 250}, {110, 3, 80}}),
    };
}

}  // namespace korvath::templates
