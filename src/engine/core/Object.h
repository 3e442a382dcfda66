#pragma once
// Identity of scene objects and components, and the weak handles that refer to them.
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

/// Shared between an object and every handle to it; `alive` turns false when the object is destroyed.
struct LifeToken {
    bool alive = true;
};

/// Base of GameObject and Component: a unique id and a life token. Copies get a fresh identity.
class Object {
public:
    Object();
    Object(const Object&);
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();

    uint64_t InstanceId() const { return id_; }
    const std::shared_ptr<LifeToken>& Life() const { return life_; }
    bool IsAlive() const { return life_->alive; }

protected:
    void MarkDestroyed() { life_->alive = false; }

private:
    std::shared_ptr<LifeToken> life_;
    uint64_t id_;
};

class RefBase;

/// While an Instantiate copies components, every handle copy-constructed is recorded here so
/// that handles pointing into the copied hierarchy can be redirected to the copies.
class CloneRecorder {
public:
    CloneRecorder();
    ~CloneRecorder();
    CloneRecorder(const CloneRecorder&) = delete;
    CloneRecorder& operator=(const CloneRecorder&) = delete;
    static void Record(RefBase* r);
    static void Forget(RefBase* r);
    const std::vector<RefBase*>& Recorded() const { return recorded_; }

private:
    std::vector<RefBase*> recorded_;
    CloneRecorder* previous_;
};

class RefBase {
public:
    RefBase() = default;
    explicit RefBase(Object* o) : obj_(o), life_(o ? o->Life() : nullptr) {}
    RefBase(const RefBase& o) : obj_(o.obj_), life_(o.life_) { CloneRecorder::Record(this); }
    RefBase& operator=(const RefBase& o) {
        obj_ = o.obj_;
        life_ = o.life_;
        return *this;
    }
    ~RefBase() { CloneRecorder::Forget(this); }

    /// The referenced object while it lives, else null.
    Object* RawObject() const { return life_ && life_->alive ? obj_ : nullptr; }
    /// Points this handle at another object (used when remapping copies).
    void Rebind(Object* o) {
        obj_ = o;
        life_ = o ? o->Life() : nullptr;
    }
    /// The object last assigned, even if it has been destroyed (for identity checks only).
    const Object* Target() const { return obj_; }

protected:
    Object* obj_ = nullptr;
    std::shared_ptr<LifeToken> life_;
};

/// A weak handle: converts to false once its object or component is destroyed.
template <class T>
class Ref : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : RefBase(p) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o) : RefBase(o.Get()) {}

    T* Get() const { return static_cast<T*>(RawObject()); }
    T* operator->() const {
        T* p = Get();
        assert(p && "dereferencing a dead or empty handle");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return RawObject() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    void Reset() { Rebind(nullptr); }
};

}  // namespace engine
