/*
 * Creates the objects that scenes and templates are made of, with the creators handing back the
 * new object or component so that the caller can add to it. Parts go through Child, which takes
 * the choice between template and live object from the parent; Solid then adds pose, mesh and
 * material. The text helpers first place a widget, then fill in its face. The last two functions
 * fill an advertising component from deployment constants and a post-processing profile from the
 * given strengths.
 */
#include "scenes/Authoring.h"

#include "engine/render/MeshRenderer.h"
#include "korvath/DeploymentConfig.h"
#include "services/AdsController.h"

namespace korvath::authoring {

using namespace engine;

GameObject* Child(const char* name, Transform* parent) {
    // Being a template is inherited from the parent, so a part added to a template stays out of
    // the live scene. A null parent gives a live root.
    if (parent && parent->gameObject()->IsTemplate()) return GameObject::CreateTemplate(name, parent);
    return GameObject::Create(name, parent);
}

GameObject* Template(const char* name) { return GameObject::CreateTemplate(name); }

void AddMesh(GameObject* o, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material) {
    o->AddComponent<MeshFilter>([&](MeshFilter& f) { f.sharedMesh = std::move(mesh); });
    o->AddComponent<MeshRenderer>([&](MeshRenderer& r) { r.sharedMaterial = std::move(material); });
}

GameObject* Solid(const char* name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material, Vector3 position,
                  Vector3 euler, Vector3 scale, Transform* parent) {
    GameObject* o = Child(name, parent);
    // A root's pose is taken as world values, a part's as offsets from its parent; the scale is
    // local in both cases.
    if (parent) {
        o->transform()->SetLocalPosition(position);
        o->transform()->SetLocalEulerAngles(euler);
    } else {
        o->transform()->SetPosition(position);
        o->transform()->SetEulerAngles(euler);
    }
    o->transform()->SetLocalScale(scale);
    AddMesh(o, std::move(mesh), std::move(material));
    return o;
}

engine::Text* Label(const char* name, engine::Transform* parent, engine::Vector2 anchor, engine::Vector2 position,
                    engine::Vector2 size, std::string text, int fontSize, engine::Color color,
                    engine::TextAnchor align) {
    auto* t = Widget<engine::Text>(name, parent, anchor, position, size);
    t->text = std::move(text);
    t->fontSize = fontSize;
    t->color = color;
    t->alignment = align;
    return t;
}

engine::Button* TextButton(const char* name, engine::Transform* parent, engine::Vector2 anchor,
                           engine::Vector2 position, engine::Vector2 size, const char* label, int fontSize) {
    auto* b = Widget<engine::Button>(name, parent, anchor, position, size);
    b->label = label;
    b->fontSize = fontSize;
    return b;
}

AdsController* DeployedAdsController() {
    engine::GameObject* o = engine::GameObject::Create("Ads Controller");
    return o->AddComponent<AdsController>([](AdsController& a) {
        a.rewardedIdAndroid = deployment::kAdUnitRewarded;
        a.interIdAndroid = deployment::kAdUnitInterstitial;
        a.bannerIdAndroid = deployment::kAdUnitBanner;
        a.showBanner = deployment::kShowBanner;
        a.showAppOpen = deployment::kShowAppOpen;
    });
}

void NightVision(PostProcessProfile& profile, const NightVisionStrengths& strengths) {
    profile.bloom.active = true;
    profile.bloom.intensity = strengths.bloom;
    profile.bloom.threshold = 0.85f;
    profile.vignette.intensity = strengths.vignette;
    profile.grain.intensity = strengths.grain;
    // Saturation -100 takes the colour out, which leaves the filter's green as the only hue.
    profile.colorGrading.saturation = -100;
    profile.colorGrading.colorFilter = {0.45f, 1.0f, 0.45f, 1};
    profile.colorGrading.postExposure = strengths.exposure;
    profile.colorGrading.contrast = strengths.contrast;
    // Weighed like an image intensifier: foliage bright, the sky dark.
    profile.colorGrading.greyWeights = {0.30f, 1.00f, -0.90f};
}

}  // namespace korvath::authoring
