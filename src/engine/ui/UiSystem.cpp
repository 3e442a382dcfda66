/*
 * Keeps the enabled widgets and routes pointers to them. BeginFrame feeds touches and the mouse
 * into PointerDown, which finds its widget through HitTest and DrawOrder and records the press by
 * pointer id. PointerUp looks up that record, so a release goes to the object that was pressed,
 * wherever the pointer is by then. Render runs the separate OnGUI pass.
 */
#include "engine/ui/UiSystem.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UIElement.h"

namespace engine {

UiSystem* UiSystem::Current() {
    Engine* e = Engine::TryGet();
    return e ? e->FindSubsystem<UiSystem>() : nullptr;
}

void UiSystem::Add(UIElement* e) {
    if (std::find(elements_.begin(), elements_.end(), e) == elements_.end()) elements_.push_back(e);
}
void UiSystem::Remove(UIElement* e) { std::erase(elements_, e); }

void UiSystem::SceneUnloaded() {
    // A pointer held across the unload loses its record, so its later release does nothing.
    presses_.clear();
    elements_.clear();
}

namespace {
// Canvas order first, then the hierarchy: roots by creation, children by sibling index.
std::vector<long long> OrderKey(const UIElement* e) {
    std::vector<long long> key;
    Canvas* c = e->canvas();
    key.push_back(c ? c->sortingOrder : 0);
    std::vector<long long> path;
    Transform* t = e->transform();
    for (; t->parent(); t = t->parent()) path.push_back(t->GetSiblingIndex());
    key.push_back(static_cast<long long>(t->gameObject()->InstanceId()));
    key.insert(key.end(), path.rbegin(), path.rend());
    return key;
}
}  // namespace

std::vector<UIElement*> UiSystem::DrawOrder() const {
    std::vector<std::pair<std::vector<long long>, UIElement*>> keyed;
    for (UIElement* e : elements_)
        if (e->IsDrawn()) keyed.push_back({OrderKey(e), e});
    // Stable, so elements with equal keys, such as two on one object, keep their registration
    // order.
    std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<UIElement*> out;
    for (auto& k : keyed) out.push_back(k.second);
    return out;
}

UIElement* UiSystem::HitTest(Vector2 p) const {
    auto order = DrawOrder();
    // Last drawn is topmost, so the search runs backwards and stops at the first hit; edges count
    // as inside.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        UIElement* e = *it;
        if (!e->raycastTarget) continue;
        Rect r = e->ScreenRect();
        if (p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height) return e;
    }
    return nullptr;
}

GameObject* UiSystem::PointerDown(Vector2 p, int pointerId) {
    UIElement* hit = HitTest(p);
    if (!hit) return nullptr;
    GameObject* obj = hit->gameObject();
    std::erase_if(presses_, [&](const Press& x) { return x.pointerId == pointerId; });
    // Recorded before the handlers run, so IsPointerOverWidget already answers true inside them.
    presses_.push_back({pointerId, Ref<GameObject>(obj)});
    PointerEventData e{p, pointerId};
    std::vector<Component*> comps;
    // Handlers may add or remove components or destroy the object, so the loop uses a copied list
    // and checks that each component is still alive.
    for (auto& c : obj->Components()) comps.push_back(c.get());
    for (Component* c : comps)
        if (c->IsAlive() && c->isActiveAndEnabled()) c->OnPointerDown(e);
    return obj;
}

void UiSystem::PointerUp(Vector2 p, int pointerId) {
    auto it = std::find_if(presses_.begin(), presses_.end(), [&](const Press& x) { return x.pointerId == pointerId; });
    if (it == presses_.end()) return;
    GameObject* obj = it->target.Get();
    // Removed before the handlers run, so a handler that presses or releases pointers meets no
    // stale record, and `it` is not used after the list may have changed.
    presses_.erase(it);
    if (!obj) return;
    PointerEventData e{p, pointerId};
    std::vector<Component*> comps;
    for (auto& c : obj->Components()) comps.push_back(c.get());
    for (Component* c : comps)
        if (c->IsAlive() && c->isActiveAndEnabled()) c->OnPointerUp(e);
}

bool UiSystem::IsPointerOverWidget(int pointerId) const {
    for (auto& p : presses_)
        if (p.pointerId == pointerId && p.target) return true;
    return false;
}

void UiSystem::BeginFrame() {
    for (const Touch& t : Input::touches()) {
        if (t.phase == TouchPhase::Began)
            PointerDown(t.position, t.fingerId);
        else if (t.phase == TouchPhase::Moved) {
            for (auto& p : presses_)
                if (p.pointerId == t.fingerId && p.target)
                    if (auto* s = p.target->GetComponent<Slider>(); s && s->isPressed()) s->DragTo(t.position);
        } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled)
            PointerUp(t.position, t.fingerId);
    }
    if (!Input::simulateMouseWithTouches()) {
        // The mouse uses pointer id -1 in presses_.
        if (Input::GetMouseButtonDown(0)) PointerDown(Input::mousePosition(), -1);
        if (Input::GetMouseButtonUp(0)) PointerUp(Input::mousePosition(), -1);
    }
}

void UiSystem::RunOnGui() {
    GUI::BeginPass();
    Engine* eng = Engine::TryGet();
    if (!eng) return;
    for (GameObject* o : eng->LiveObjects()) {
        if (!o->activeInHierarchy()) continue;
        for (auto& c : o->Components())
            if (auto* g = dynamic_cast<GuiDrawer*>(c.get()); g && c->isActiveAndEnabled()) g->OnGUI();
    }
}

void UiSystem::Render() { RunOnGui(); }

}  // namespace engine
