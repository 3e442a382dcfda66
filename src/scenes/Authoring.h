#pragma once
// Helpers every scene and template file uses to author objects: they read like the lines of a
// scene file (an object, its mesh and material, its pose; a widget, its anchor, offset and size).
// Children of a template are template objects themselves, so one helper serves both.
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/PostProcess.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIElement.h"

namespace korvath {
class AdsController;
}

namespace korvath::authoring {

/// A new object under `parent` (a root when null): a template object when `parent` is part of a
/// template, a live one otherwise.
engine::GameObject* Child(const char* name, engine::Transform* parent);
/// A new root template object (kept out of the live scene).
engine::GameObject* Template(const char* name);

/// Gives `o` a mesh and a material.
void AddMesh(engine::GameObject* o, std::shared_ptr<engine::Mesh> mesh, std::shared_ptr<engine::Material> material);

/// A visible object: mesh and material at a pose (world pose for roots, local under a parent).
engine::GameObject* Solid(const char* name, std::shared_ptr<engine::Mesh> mesh,
                          std::shared_ptr<engine::Material> material, engine::Vector3 position,
                          engine::Vector3 euler = {}, engine::Vector3 scale = {1, 1, 1},
                          engine::Transform* parent = nullptr);

/// A widget of type W under `parent`, pinned at `anchor` (0,0 bottom-left .. 1,1 top-right) of
/// its parent's rectangle, offset by `position` and sized `size` (reference pixels: the canvas
/// scales them with the window height).
template <class W>
W* Widget(const char* name, engine::Transform* parent, engine::Vector2 anchor, engine::Vector2 position,
          engine::Vector2 size) {
    engine::GameObject* o = Child(name, parent);
    return o->AddComponent<W>([&](W& w) {
        w.SetAnchor(anchor);
        w.anchoredPosition = position;
        w.sizeDelta = size;
    });
}

/// A text label laid out like `Widget` (font size in reference pixels).
engine::Text* Label(const char* name, engine::Transform* parent, engine::Vector2 anchor, engine::Vector2 position,
                    engine::Vector2 size, std::string text, int fontSize, engine::Color color = engine::Color::White(),
                    engine::TextAnchor align = engine::TextAnchor::MiddleCenter);
/// A button with a text face, laid out like `Widget`.
engine::Button* TextButton(const char* name, engine::Transform* parent, engine::Vector2 anchor,
                           engine::Vector2 position, engine::Vector2 size, const char* label, int fontSize);

/// The scene's "Ads Controller" object with the deployment's advertising units and switches;
/// the scene binds its two events to its own handlers.
AdsController* DeployedAdsController();

/// The night-vision look on `profile`: a green, image-intensifier grey (foliage bright, the sky
/// dark) with bloom, vignette and grain at the given strengths; the effects start as the volume's
/// authored state (bloom on; vignette, grain and grading as the scene switches them).
struct NightVisionStrengths {
    float bloom, vignette, grain, exposure, contrast;
};
void NightVision(engine::PostProcessProfile& profile, const NightVisionStrengths& strengths);

}  // namespace korvath::authoring
