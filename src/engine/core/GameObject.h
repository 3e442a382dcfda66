#pragma once
// Scene objects: a name, tag, layer, flags, a transform and components.
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

class GameObject final : public Object {
public:
    std::string name;
    std::string tag = "Untagged";  ///< compared exactly, case-sensitive
    int layer = 0;                 ///< 0..31
    bool isStatic = false;

    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    /// A new live object in the running engine's scene, optionally under `parent`.
    static GameObject* Create(std::string name, Transform* parent = nullptr);
    /// A new template object: kept out of the live scene, never updated; a source for Instantiate.
    static GameObject* CreateTemplate(std::string name, Transform* parent = nullptr);
    /// The first active live object with this name (a slash path finds a descendant), or null.
    static GameObject* Find(std::string_view name);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    Transform* transform() const { return transform_; }
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Activating raises Awake (the first time) and OnEnable; deactivating raises OnDisable
    /// and stops the object's routines. Both reach every descendant.
    void SetActive(bool value);
    bool IsTemplate() const { return template_; }
    bool CompareTag(std::string_view t) const { return tag == t; }

    /// Adds a component. A single callable argument taking T& configures the component before
    /// its Awake; other arguments go to T's constructor.
    template <class T, class... A>
    T* AddComponent(A&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    /// All components in the order added; index 0 is the transform.
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    /// Calls the named method on every component that has one; an unknown name does nothing.
    void SendMessage(std::string_view method, const MessageValue& value = {});

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    GameObject(std::string n, bool isTemplate);
    Component* Attach(std::unique_ptr<Component> c, const std::function<void(Component&)>& configure);
    void HierarchyChanged();

    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool template_ = false;
    bool destroyQueued_ = false;
    bool dontDestroyOnLoad_ = false;
    int storeIndex_ = -1;
};

// ---- templates ------------------------------------------------------------------------------

template <class T, class... A>
T* GameObject::AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    if constexpr (sizeof...(A) == 1 && (std::is_invocable_v<A, T&> && ...)) {
        auto c = std::make_unique<T>();
        return static_cast<T*>(Attach(std::move(c), [&](Component& x) { (args(static_cast<T&>(x)), ...); }));
    } else {
        return static_cast<T*>(Attach(std::make_unique<T>(std::forward<A>(args)...), {}));
    }
}

template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyQueued_) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> r;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyQueued_) r.push_back(t);
    return r;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* c : transform_->children())
        if (T* t = c->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> r;
    if (!includeInactive && !activeInHierarchy_) return r;
    for (T* t : GetComponents<T>()) r.push_back(t);
    for (Transform* c : transform_->children())
        for (T* t : c->gameObject()->GetComponentsInChildren<T>(includeInactive)) r.push_back(t);
    return r;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (Transform* t = transform_; t; t = t->parent())
        if (T* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool inc) const {
    return owner_->GetComponentInChildren<T>(inc);
}
template <class T>
T* Component::GetComponentInParent() const {
    return owner_->GetComponentInParent<T>();
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool inc) const {
    return owner_->GetComponentsInChildren<T>(inc);
}

// ---- creation and destruction -----------------------------------------------------------------

/// Deep-copies `original` and its hierarchy into the live scene. Handles between parts of the
/// copied hierarchy are redirected to the copies; handles to anything else are kept.
GameObject* Instantiate(const GameObject* original);
GameObject* Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays = false);
GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
/// Destroys at the end of the frame, or `delay` seconds of game time later.
void Destroy(GameObject* obj, float delay = 0.0f);
void Destroy(Component* c, float delay = 0.0f);
/// Destroys now. Safe inside callbacks and iteration: the engine skips what is gone.
void DestroyImmediate(GameObject* obj);
void DestroyImmediate(Component* c);
/// Keeps the object (a root) alive across scene loads.
void DontDestroyOnLoad(GameObject* obj);

}  // namespace engine
