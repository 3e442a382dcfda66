// The lobby's templates: the launcher catalogue and the carousel's models, the unlock burst, and
// the rank badges.
#include <algorithm>
#include <cmath>

#include "engine/core/Core.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "scenes/Authoring.h"
#include "scenes/Templates.h"

namespace korvath::templates {

using namespace engine;
using authoring::Child;
using authoring::Solid;
using authoring::Template;

// Builds the lobby's data and models in code, each function standing alone and making its result
// afresh on every call. What ties them together is order: a launcher index picks the same row in
// the catalogue and in the model table, and a rank index picks both a badge and a name. An entry
// added to one list therefore has to be added at the same place in its partner. The models and the
// burst are assembled under a template root, while the badges are painted pixel by pixel.
std::vector<GunScriptable> LauncherCatalogue() {
    // The level's launchers, in its order. name, reload, price, scope, accuracy, upgradePrice;
    // the lobby's bars end at 100, 100 and 20.
    return {
        {"Hornet", 40, 0, 4, 40, 300},
        {"Viper", 50, 2500, 6, 55, 600},
        {"Rattler", 70, 6000, 8, 45, 900},
    };
}

GameObject* LobbyLauncherModel(int index) {
    // The level's launchers as they look, without their aiming, cameras and colliders.
    struct Look {
        Color body, accent;
        int tubes;
        float tubeRadius;
    };
    static const Look looks[] = {
        {{0.33f, 0.37f, 0.22f}, {0.45f, 0.48f, 0.50f}, 2, 0.2f},
        {{0.28f, 0.26f, 0.22f}, {0.62f, 0.55f, 0.36f}, 4, 0.26f},
        {{0.20f, 0.22f, 0.24f}, {0.70f, 0.70f, 0.72f}, 1, 0.12f},
    };
    // The bounds are written by hand, so -1 gives the first look and 7 the third; a fourth row is
    // unreachable until the 2 is raised.
    const Look& k = looks[std::clamp(index, 0, 2)];
    auto body = Material::Create(k.body);
    body->smoothness = 0.35f;
    auto accent = Material::Create(k.accent);
    accent->smoothness = 0.6f;
    auto lens = Material::Create({0.2f, 0.6f, 0.9f});
    lens->emissionColor = {0.1f, 0.4f, 0.8f};

    GameObject* root = Template("Launcher");
    // Child 0: where the muzzle is (the unlock burst starts there).
    GameObject* muzzle = Child("Muzzle", root->transform());
    muzzle->transform()->SetLocalPosition({0, 2.2f, 2.0f});
    // Half its height above the root, so it stands on y = 0. Parts of the root are added after the
    // muzzle, which has to stay child 0.
    Solid("Base", PrimitiveMesh::Cylinder(1.0f, 0.5f), body, {0, 0.25f, 0}, {}, {1, 1, 1}, root->transform());
    Solid("Column", PrimitiveMesh::Cylinder(0.3f, 1.8f), accent, {0, 1.2f, 0}, {}, {1, 1, 1}, root->transform());
    GameObject* pitch = Child("Pitch", root->transform());
    pitch->transform()->SetLocalPosition({0, 2.2f, 0});
    pitch->transform()->SetLocalEulerAngles({-8, 0, 0});
    // Centre to centre distance of the tubes. At 2.3 radii neighbours clear each other by 0.3 of a
    // radius: radius 0.2 gives 0.46, a gap of 0.06.
    const float spread = k.tubeRadius * 2.3f;
    for (int t = 0; t < k.tubes; ++t) {
        // Centres the row on the pitch pivot: four tubes sit at -1.5, -0.5, 0.5 and 1.5 spreads, a
        // single one at 0.
        const float x = (t - (k.tubes - 1) * 0.5f) * spread;
        Solid("Tube", PrimitiveMesh::Cylinder(k.tubeRadius, 2.6f), accent, {x, 0, 0.6f}, {90, 0, 0}, {1, 1, 1},
              pitch->transform());
    }
    // The height follows the tube radius, so the top face stays 0.025 below the tubes whatever
    // their size.
    Solid("Housing", PrimitiveMesh::Box({spread * k.tubes + 0.2f, 0.35f, 1.2f}), body, {0, -k.tubeRadius - 0.2f, 0.2f},
          {}, {1, 1, 1}, pitch->transform());
    Solid("Sight", PrimitiveMesh::Box({0.25f, 0.25f, 0.6f}), accent, {-spread * k.tubes * 0.5f - 0.3f, 0.3f, 0.1f}, {},
          {1, 1, 1}, pitch->transform());
    Solid("Lens", PrimitiveMesh::Sphere(0.09f, 12), lens, {-spread * k.tubes * 0.5f - 0.3f, 0.3f, 0.42f}, {}, {1, 1, 1},
          pitch->transform());
    return root;
}

GameObject* GunUnlockEffect() {
    GameObject* fx = Template("Unlock Burst");
    fx->transform()->SetEulerAngles({-90, 0, 0});  // the cone opens upwards
    fx->AddComponent<ParticleSystem>([](ParticleSystem& p) {
        p.looping = false;
        p.duration = 0.35f;
        // Over the 0.35 s duration this makes about 84 particles, the last of them gone by roughly
        // 1.45 s.
        p.rateOverTime = 240;
        p.startLifetimeMin = 0.5f;
        p.startLifetimeMax = 1.1f;
        p.startSpeedMin = 2.5f;
        p.startSpeedMax = 6.0f;
        p.startSizeMin = 0.12f;
        p.startSizeMax = 0.3f;
        p.shapeAngle = 40;
        p.shapeRadius = 0.2f;
        p.startColor = {1.0f, 0.85f, 0.3f, 1};
        p.colorOverLifetime = true;
        p.colorEnd = {1, 0.4f, 0.1f, 0};
        p.gravityModifier = 0.5f;
        p.simulationSpace = ParticleSimulationSpace::World;
    });
    return fx;
}

namespace {
// A shield with `chevrons` stripes (and a star from rank 5 on), drawn into a small texture.
std::shared_ptr<Texture> Badge(int rank) {
    const int n = 64;
    auto t = std::make_shared<Texture>(n, n, Color{0, 0, 0, 0});
    t->name = "Rank " + std::to_string(rank);
    Color shield = rank < 4 ? Color{0.32f, 0.38f, 0.22f, 1} : Color{0.22f, 0.26f, 0.36f, 1};
    Color gold{0.95f, 0.78f, 0.25f, 1};
    // Starts over at each shield colour: ranks 0 to 3 get one to four stripes, and so do ranks 4
    // to 7.
    int chevrons = rank % 4 + 1;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Samples pixel centres, so the picture is symmetric: x = 0 gives -0.984 and x = 63
            // gives 0.984.
            float u = (x + 0.5f) / n * 2 - 1, v = (y + 0.5f) / n * 2 - 1;  // -1..1, v up
            // Shield: a rectangle top, a point at the bottom.
            bool inside = std::abs(u) < 0.8f && v < 0.85f && v > -0.95f + std::abs(u) * 0.9f;
            if (!inside) continue;
            bool rim = std::abs(u) > 0.7f || v > 0.75f || v < -0.85f + std::abs(u) * 0.9f;
            Color c = rim ? gold : shield;
            for (int k = 0; k < chevrons; ++k) {
                float base = 0.35f - k * 0.3f;  // chevron k's apex height
                // Height above the stripe's lower edge, which drops by 0.6 per unit away from the
                // middle. Stripe 0 is gold from 0.35 to 0.48 at u = 0.
                float d = v - (base - std::abs(u) * 0.6f);
                if (d > 0 && d < 0.13f && std::abs(u) < 0.6f) c = gold;
            }
            if (rank >= 4) {
                float r = std::sqrt(u * u + (v - 0.55f) * (v - 0.55f));
                if (r < 0.14f) c = gold;
            }
            t->SetPixel(x, y, c);
        }
    t->Apply();
    return t;
}
}  // namespace

std::vector<std::shared_ptr<Texture>> RankBadges() {
    std::vector<std::shared_ptr<Texture>> r;
    for (int i = 0; i < 8; ++i) r.push_back(Badge(i));
    return r;
}

std::vector<std::string> RankNames() {
    return {"Private", "Corporal", "Sergeant", "Staff Sergeant", "Lieutenant", "Captain", "Major", "Colonel"};
}

// Has to equal the length of MapNames and the number of maps that Maps builds.
int MapCount() { return 2; }

std::vector<std::string> MapNames() { return {"Valley", "Dunes"}; }

}  // namespace korvath::templates
