#pragma once
// Components: behaviour attached to a scene object, called by the engine.
#include <array>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Message.h"
#include "engine/core/Object.h"
#include "engine/core/RuntimeOnly.h"
#include "engine/math/Vector.h"

namespace engine {

class GameObject;
class Transform;
class Collider;
class Routine;
class Engine;

struct PointerEventData {
    Vector2 position;  ///< screen pixels, origin bottom-left
    int pointerId = 0;
};

/// Identifies a running routine for StopCoroutine.
struct Coroutine {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class Component : public Object {
public:
    Component() = default;
    /// Copies the authored state (the enabled flag and the subclass's fields), not the identity.
    Component(const Component& o) = default;
    Component& operator=(const Component&) = delete;
    ~Component() override;

    GameObject* gameObject() const { return owner_; }
    Transform* transform() const;

    bool enabled() const { return enabled_; }
    /// Enabling or disabling raises OnEnable / OnDisable when the object is active.
    void SetEnabled(bool value);
    /// Enabled, and its object active in the hierarchy.
    bool isActiveAndEnabled() const;
    bool CompareTag(std::string_view tag) const;

    // Lifecycle, in the order the engine calls them.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    // Contacts and pointers.
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    virtual void OnPointerDown(const PointerEventData& /*e*/) {}
    virtual void OnPointerUp(const PointerEventData& /*e*/) {}

    /// Deep copy for Instantiate; KORVATH_COMPONENT defines it.
    virtual std::unique_ptr<Component> Clone() const = 0;
    virtual const char* TypeName() const = 0;
    /// Methods callable by name; KORVATH_METHODS defines it.
    virtual const MethodTable* Methods() const { return nullptr; }
    /// Whether the engine calls Start/Update/FixedUpdate/LateUpdate (Transform and pure data opt out).
    virtual bool ReceivesUpdates() const { return true; }
    /// Which of FixedUpdate/Update/LateUpdate the class overrides (bits 0, 1, 2); the engine
    /// calls only those. KORVATH_COMPONENT computes it from the class at compile time.
    virtual unsigned CallbackMask() const { return 7u; }

    // Lookups on the owning object.
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    // Timed calls by method name (game time). An unknown name does nothing.
    void Invoke(std::string_view method, float delay);
    void InvokeRepeating(std::string_view method, float delay, float period);
    void CancelInvoke();
    void CancelInvoke(std::string_view method);
    bool IsInvoking(std::string_view method) const;

    // Resumable routines; they stop when the object is destroyed or deactivated.
    Coroutine StartCoroutine(Routine routine);
    void StopCoroutine(Coroutine c);
    void StopAllCoroutines();

    /// Calls a named method on this component; returns false if it has none by that name.
    bool CallMethod(std::string_view name, const MessageValue& value = {});

    bool IsAwake() const { return awoken_; }
    bool IsStarted() const { return started_; }

private:
    friend class GameObject;
    friend class Engine;
    bool enabled_ = true;
    RuntimeOnly<GameObject*> owner_;
    RuntimeOnly<bool> awoken_;
    RuntimeOnly<bool> started_;
    RuntimeOnly<bool> enableRaised_;  // OnEnable raised and not yet matched by OnDisable
    RuntimeOnly<bool> destroyQueued_;
    RuntimeOnly<std::array<int, 3>, -1, -1, -1> listIndex_;  // slots in the engine's fixed, update and late lists
    RuntimeOnly<int, -1> startIndex_;                        // slot in the engine's pending-start list
};

}  // namespace engine

namespace engine {
/// The copy Instantiate makes: T's copy constructor (defaulted, with runtime state in
/// RuntimeOnly), then T::CopiedFrom(source) where T derives runtime state from the source's.
template <class T>
std::unique_ptr<Component> CloneComponent(const T& source) {
    auto copy = std::make_unique<T>(source);
    if constexpr (requires { copy->CopiedFrom(source); }) copy->CopiedFrom(source);
    return copy;
}

/// Bit set of the per-frame callbacks that T (or a base between T and Component) overrides:
/// &T::Update names Component::Update exactly when nobody overrides it.
template <class T>
constexpr unsigned CallbackMaskOf() {
    using Plain = void (Component::*)();
    return (std::is_same_v<decltype(&T::FixedUpdate), Plain> ? 0u : 1u) |
           (std::is_same_v<decltype(&T::Update), Plain> ? 0u : 2u) |
           (std::is_same_v<decltype(&T::LateUpdate), Plain> ? 0u : 4u);
}
}  // namespace engine

/// Boilerplate for every concrete component class.
#define KORVATH_COMPONENT(Type)                                                                             \
public:                                                                                                     \
    std::unique_ptr<::engine::Component> Clone() const override { return ::engine::CloneComponent(*this); } \
    const char* TypeName() const override { return #Type; }                                                 \
    unsigned CallbackMask() const override { return ::engine::CallbackMaskOf<Type>(); }                     \
                                                                                                            \
private:
