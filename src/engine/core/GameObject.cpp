/*
 * Backs the object and component calls by passing them to the running Engine, which supplies the
 * list of live objects and takes the requests for activation, cloning, destruction, timed calls
 * and routines. What is settled here is path and tag lookup, the pose given to a clone, early
 * exits when a flag would not change, and calling a method by name. State flags are written before
 * the engine is told, so callbacks it raises see the new values.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Debug.h"
#include "engine/core/Engine.h"

namespace engine {

GameObject::GameObject(std::string n, bool isTemplate) : name(std::move(n)), template_(isTemplate) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string n, Transform* parent) {
    return Engine::Get().NewObject(std::move(n), false, parent);
}
GameObject* GameObject::CreateTemplate(std::string n, Transform* parent) {
    return Engine::Get().NewObject(std::move(n), true, parent);
}

// Without a slash the name matches at any depth. "A/B/C" splits into "A", which must be a root,
// and "B/C", which is looked up below it.
GameObject* GameObject::Find(std::string_view path) {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (GameObject* o : Engine::Get().LiveObjects()) {
        if (!o->activeInHierarchy_ || o->name != first) continue;
        if (slash == std::string_view::npos) return o;
        if (o->transform_->parent()) continue;  // a path starts at a root
        Transform* t = o->transform_->Find(path.substr(slash + 1));
        // An inactive or missing descendant does not end the search: another root of the same name
        // may still hold an active one.
        if (t && t->gameObject()->activeInHierarchy_) return t->gameObject();
    }
    return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view t) {
    for (GameObject* o : Engine::Get().LiveObjects())
        if (o->activeInHierarchy_ && o->tag == t) return o;
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view t) {
    std::vector<GameObject*> r;
    for (GameObject* o : Engine::Get().LiveObjects())
        if (o->activeInHierarchy_ && o->tag == t) r.push_back(o);
    return r;
}

void GameObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    activeSelf_ = value;
    Engine::Get().RefreshActive(this);
}

void GameObject::HierarchyChanged() { Engine::Get().RefreshActive(this); }

// The order matters: with the owner set and the component in the list, `configure` can already
// reach the transform and sibling components, and it finishes before the engine hears of the
// component. `raw` stays valid if the vector grows, since only the owning pointers move.
Component* GameObject::Attach(std::unique_ptr<Component> c, const std::function<void(Component&)>& configure) {
    Component* raw = c.get();
    raw->owner_ = this;
    components_.push_back(std::move(c));
    if (configure) configure(*raw);
    Engine::Get().OnComponentAttached(raw, false);
    return raw;
}

void GameObject::SendMessage(std::string_view method, const MessageValue& value) {
    // Weak handles are collected first because a called method may add or destroy components,
    // which would invalidate iteration over `components_`. Destroyed ones are skipped, and ones
    // added meanwhile do not get this message.
    std::vector<Ref<Component>> comps;
    for (auto& c : components_) comps.emplace_back(c.get());
    for (auto& r : comps)
        if (Component* c = r.Get()) c->CallMethod(method, value);
}

GameObject* Instantiate(const GameObject* original) { return Engine::Get().Clone(original, nullptr); }

GameObject* Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays) {
    if (!worldPositionStays || !parent) return Engine::Get().Clone(original, parent);
    // Keep the original's local pose as a world pose under the new parent.
    Vector3 p = original->transform()->localPosition();
    Quaternion q = original->transform()->localRotation();
    // An original at local (1, 0, 0) ends at world (1, 0, 0) even if the parent stands at (5, 0,
    // 0). The lambda captures locals by reference, so it must run before Clone returns.
    return Engine::Get().Clone(original, parent, [&](GameObject* g) { g->transform()->SetPositionAndRotation(p, q); });
}

GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation, Transform* parent) {
    return Engine::Get().Clone(original, parent,
                               [&](GameObject* g) { g->transform()->SetPositionAndRotation(position, rotation); });
}

void Destroy(GameObject* obj, float delay) {
    if (obj) Engine::Get().QueueDestroy(obj, delay);
}
void Destroy(Component* c, float delay) {
    if (c) Engine::Get().QueueDestroy(c, delay);
}
void DestroyImmediate(GameObject* obj) { Engine::Get().DestroyNow(obj); }
void DestroyImmediate(Component* c) { Engine::Get().DestroyNow(c); }
void DontDestroyOnLoad(GameObject* obj) { Engine::Get().SetDontDestroyOnLoad(obj); }

// ---------------------------------------------------------------- Component

Component::~Component() = default;

// Needs an owner, which Attach sets, so a component's constructor must not call this.
Transform* Component::transform() const { return owner_->transform(); }

bool Component::isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy_; }
bool Component::CompareTag(std::string_view t) const { return owner_->tag == t; }

void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    // In these states just the flag changes and no callback is raised; a `configure` function can
    // thus turn a component off before its Awake.
    if (!owner_ || owner_->template_ || !owner_->activeInHierarchy_ || !awoken_) return;
    Engine& e = Engine::Get();
    if (value)
        e.RaiseAwakeEnable(this);
    else
        e.RaiseDisable(this);
}

// A negative period marks a call that does not repeat.
void Component::Invoke(std::string_view method, float delay) { Engine::Get().AddInvoke(this, method, delay, -1.0f); }
void Component::InvokeRepeating(std::string_view method, float delay, float period) {
    // A period of 0 is logged and turned into -1, so the method still runs once after `delay`.
    if (period <= 0.0f) {
        Debug::LogError(fmt::format("InvokeRepeating of '{}' needs a period above 0; it is called once", method));
        period = -1.0f;
    }
    Engine::Get().AddInvoke(this, method, delay, period);
}
// The flag, not the empty name, selects cancelling by component alone.
void Component::CancelInvoke() { Engine::Get().CancelInvokes(this, {}, true); }
void Component::CancelInvoke(std::string_view method) { Engine::Get().CancelInvokes(this, method, false); }
bool Component::IsInvoking(std::string_view method) const { return Engine::Get().IsInvoking(this, method); }

Coroutine Component::StartCoroutine(Routine routine) { return Engine::Get().StartRoutine(this, std::move(routine)); }
void Component::StopCoroutine(Coroutine c) { Engine::Get().StopRoutine(c); }
void Component::StopAllCoroutines() { Engine::Get().StopRoutinesOf(this); }

// False means either no such method, which is silent, or a value of the wrong type, which is
// logged. Sending int 3 to a float parameter works; sending 2.5f to an int parameter warns.
bool Component::CallMethod(std::string_view name, const MessageValue& value) {
    const MethodTable* t = Methods();
    const MethodTable::Entry* e = t ? t->Find(name) : nullptr;
    if (!e) return false;
    if (!e->call(*this, value)) {
        Debug::LogWarning(fmt::format("Method '{}' of {} does not take the value it was sent", name, TypeName()));
        return false;
    }
    return true;
}

}  // namespace engine
