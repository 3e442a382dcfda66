/*
 * Turns shown targets into box or arrow markers, recomputed in LateUpdate from the main camera.
 * SetTargetState records a target in a list shared by the whole program and raises the static
 * event; an enabled display listens to that event and, on enabling, replays the list to catch up.
 * Each display keeps its own entries plus a pool of marker slots, and a target's `indicator`
 * points into that pool. Raw target pointers are paired with a Ref to the owning component, which
 * has to be checked before the target is used.
 */
#include "engine/ui/TargetMarker.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

namespace engine {

Event<MarkerTarget*, bool> TargetMarkerDisplay::TargetStateChanged;

namespace {
// Targets shown through SetTargetState and not hidden since, for displays that start later.
struct Shown {
    MarkerTarget* target;
    Ref<Component> owner;  // the target pointer is used only while this lives
};
// A function-local static is built on first use, so callers running during static initialisation
// find it ready.
std::vector<Shown>& ShownTargets() {
    static std::vector<Shown> shown;
    return shown;
}
void ForgetDeadTargets() {
    std::erase_if(ShownTargets(), [](const Shown& s) { return !s.owner; });
}
// A target kept through a scene load stays shown; the scene's own are gone with it.
[[maybe_unused]] const bool kForgetsWithEveryScene = (Engine::ResetWithEveryScene(&ForgetDeadTargets), true);
}  // namespace

void TargetMarkerDisplay::SetTargetState(MarkerTarget* target, bool show) {
    if (!target) return;
    // Entries are matched by address. Without this step a new target placed where a dead one stood
    // would count as already shown and not be added with its own owner.
    ForgetDeadTargets();
    auto& shown = ShownTargets();
    auto it = std::find_if(shown.begin(), shown.end(), [target](const Shown& s) { return s.target == target; });
    if (show && it == shown.end())
        shown.push_back({target, Ref<Component>(const_cast<Component*>(target->MarkerComponent()))});
    if (!show && it != shown.end()) shown.erase(it);
    TargetStateChanged.Invoke(target, show);
}

TargetMarkerDisplay::TargetMarkerDisplay() {
    // The display covers its whole parent, so as a raycast target it would catch presses meant for
    // widgets beneath it.
    raycastTarget = false;
    Stretch();
}

// Registered targets and markers belong to the live display, not to copies of it.
void TargetMarkerDisplay::OnEnable() {
    UIElement::OnEnable();
    listener_ = TargetStateChanged.AddListener([this](MarkerTarget* t, bool show) { OnTargetState(t, show); });
    ForgetDeadTargets();
    // Walks a copy, so a change to the shared list during the loop cannot invalidate the
    // iteration. A target that is already registered is ignored by OnTargetState.
    for (const Shown& s : std::vector<Shown>(ShownTargets())) OnTargetState(s.target, true);
}

void TargetMarkerDisplay::OnDisable() {
    UIElement::OnDisable();
    TargetStateChanged.RemoveListener(listener_);
    listener_ = 0;
    for (auto& e : targets_)
        if (e.owner) e.target->indicator = nullptr;
    targets_->clear();
    for (auto& m : pool_) *m = MarkerIndicator{};
}

void TargetMarkerDisplay::OnTargetState(MarkerTarget* t, bool show) {
    if (!t) return;
    auto it = std::find_if(targets_->begin(), targets_->end(), [t](const Entry& e) { return e.target == t; });
    if (show) {
        if (it != targets_->end()) return;
        targets_->push_back({t, Ref<Component>(const_cast<Component*>(t->MarkerComponent()))});
        MarkerIndicator* slot = nullptr;
        // A slot without a target is free for reuse. Slots are held by unique_ptr, so growing the
        // pool does not move the markers that `indicator` points to.
        for (auto& m : pool_)
            if (!m->target) slot = m.get();
        if (!slot) {
            pool_->push_back(std::make_unique<MarkerIndicator>());
            slot = pool_->back().get();
        }
        *slot = MarkerIndicator{};
        slot->target = t;
        slot->owner = targets_->back().owner;
        t->indicator = slot;
    } else {
        if (it == targets_->end()) return;
        if (t->indicator) *t->indicator = MarkerIndicator{};
        t->indicator = nullptr;
        targets_->erase(it);
    }
}

float TargetMarkerDisplay::HeightScale() const {
    const Canvas* cv = canvas();
    // Without a canvas or a positive reference height, 720 is used: a window 1080 pixels high then
    // gives a scale of 1.5.
    const float ref = cv && cv->referenceResolution.y > 0 ? cv->referenceResolution.y : 720.0f;
    return static_cast<float>(Screen::height()) / ref;
}

std::vector<const MarkerIndicator*> TargetMarkerDisplay::Markers() const {
    std::vector<const MarkerIndicator*> r;
    for (auto& m : pool_)
        if (m->target && m->active && m->owner) r.push_back(m.get());
    return r;
}

void TargetMarkerDisplay::LateUpdate() {
    // Forget targets whose component died without telling us.
    std::erase_if(*targets_, [](const Entry& e) { return !e.owner; });
    for (auto& m : pool_)
        if (m->target && !m->owner) *m = MarkerIndicator{};
    Camera* cam = Camera::main();
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    Vector2 centre{w * 0.5f, h * 0.5f};
    // Sizes are reference pixels of the canvas's height: markers keep their size relative to
    // the screen's height whatever the canvas's width rule.
    const float scale = HeightScale(), bound = screenBoundOffset * scale;
    for (auto& e : targets_) {
        MarkerTarget* t = e.target;
        MarkerIndicator* m = t->indicator;
        if (!m) continue;
        // Cleared first, so a target with no camera, or one that wants neither marker, drops out
        // of Markers().
        m->active = false;
        if (!cam) continue;
        Vector3 world = e.owner->transform()->position();
        Vector3 sp = cam->WorldToScreenPoint(world);
        bool onScreen = sp.z > 0 && sp.x >= 0 && sp.x <= w && sp.y >= 0 && sp.y <= h;
        m->color = t->TargetColor();
        m->distance = t->GetDistanceFromCamera(cam->transform()->position());
        m->showDistance = t->NeedDistanceText();
        m->distanceText = fmt::format("{} m", static_cast<int>(std::lround(m->distance)));
        if (onScreen && t->NeedBoxIndicator()) {
            // With the default sizes, depth 40 gives 64 * 20 / 40 = 32 reference pixels, or 48
            // screen pixels at scale 1.5. Depth 4 gives 320, clamped to 160. Depths under 1 count
            // as 1, which keeps the divisor away from zero.
            float side = std::clamp(boxSize * 20.0f / std::max(sp.z, 1.0f), minBoxSize, maxBoxSize) * scale;
            m->kind = MarkerKind::Box;
            m->box = {sp.x - side * 0.5f, sp.y - side * 0.5f, side, side};
            m->active = true;
        } else if (!onScreen && t->NeedArrowIndicator()) {
            Vector2 p{sp.x, sp.y};
            // Behind the camera the projection is mirrored through the centre.
            if (sp.z <= 0) p = centre * 2.0f - p;
            Vector2 d = p - centre;
            // A target projected onto the centre has no direction, so the arrow points straight
            // down.
            if (d.SqrMagnitude() < 1e-6f) d = {0, -1};
            float hx = std::max(centre.x - bound, 1.0f), hy = std::max(centre.y - bound, 1.0f);
            // Stretches or shrinks `d` until it meets the inset rectangle; an axis with almost no
            // offset gets a huge factor so the other decides. At 1280x720 and scale 1, hx is 600
            // and hy 320: d = (1200, 320) gives s = min(0.5, 1) and an arrow at (1240, 520).
            float s = std::min(std::fabs(d.x) > 1e-6f ? hx / std::fabs(d.x) : 1e30f,
                               std::fabs(d.y) > 1e-6f ? hy / std::fabs(d.y) : 1e30f);
            m->kind = MarkerKind::Arrow;
            m->arrowPosition = centre + d * s;
            m->arrowAngle = std::atan2(d.y, d.x) * Mathf::Rad2Deg;
            m->active = true;
        }
    }
}

}  // namespace engine
