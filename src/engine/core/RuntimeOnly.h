#pragma once
// A member that belongs to one live instance and is never part of its authored state.
//
// Components are copied by Instantiate with their class's copy constructor. Wrapping the members
// a copy must not carry (a physics body, a cached pointer, a slot in a subsystem's list, the
// particles alive right now) in RuntimeOnly lets that constructor be `= default`: every authored
// field is copied because the compiler lists them, and the runtime ones start over.
//
//   class Thruster final : public Component {
//       float force = 10;                              // authored: copied
//       RuntimeOnly<btRigidBody*> body_;               // runtime: null in every copy
//       RuntimeOnly<int, -1> slot_;                    // runtime: -1 in every copy
//   public:
//       Thruster(const Thruster&) = default;
//   };
//
// Read the value through get(), * or a conversion, never with `auto v = member_;`: that copies
// the wrapper, and a copy is the fresh value.
#include <iterator>
#include <type_traits>
#include <utility>

namespace engine {

/// Holds a T that copies do not share: copy construction and copy assignment give the fresh
/// value `T{Initial...}` (value-initialised when no Initial is given); moves carry the value.
template <class T, auto... Initial>
class RuntimeOnly {
public:
    RuntimeOnly() : value_{Initial...} {}
    RuntimeOnly(const RuntimeOnly&) : value_{Initial...} {}
    RuntimeOnly(RuntimeOnly&&) noexcept(std::is_nothrow_move_constructible_v<T>) = default;
    /// Copy assignment resets this instance's value; it never takes the other's.
    RuntimeOnly& operator=(const RuntimeOnly&) {
        Reset();
        return *this;
    }
    RuntimeOnly& operator=(RuntimeOnly&&) noexcept(std::is_nothrow_move_assignable_v<T>) = default;
    ~RuntimeOnly() = default;

    /// Sets the value (for the instance's own runtime use). Returns the value, not the wrapper,
    /// so that `a = b = x` sets both instead of resetting `a` by copy assignment.
    T& operator=(const T& v) {
        value_ = v;
        return value_;
    }
    T& operator=(T&& v) {
        value_ = std::move(v);
        return value_;
    }

    /// Back to the value a fresh copy has.
    void Reset() {
        if constexpr (std::is_array_v<T>) {
            static_assert(sizeof...(Initial) == 0, "an array member resets to value-initialised elements");
            for (auto& e : value_) e = std::remove_extent_t<T>{};
        } else {
            value_ = T{Initial...};
        }
    }

    T& get() { return value_; }
    const T& get() const { return value_; }
    operator T&() { return value_; }
    operator const T&() const { return value_; }
    T& operator*() { return value_; }
    const T& operator*() const { return value_; }
    // Containers iterate and index as themselves.
    auto begin() requires requires(T& t) { std::begin(t); }
    { return std::begin(value_); }
    auto end() requires requires(T& t) { std::end(t); }
    { return std::end(value_); }
    auto begin() const requires requires(const T& t) { std::begin(t); }
    { return std::begin(value_); }
    auto end() const requires requires(const T& t) { std::end(t); }
    { return std::end(value_); }
    template <class I>
    decltype(auto) operator[](I&& i) {
        return value_[std::forward<I>(i)];
    }
    template <class I>
    decltype(auto) operator[](I&& i) const {
        return value_[std::forward<I>(i)];
    }
    /// Reaches the members of T, or of what T points to when T is a pointer or has an operator->
    /// (smart pointers, Ref, std::optional: use get() for the members of those themselves).
    decltype(auto) operator->() {
        if constexpr (kPointerLike) {
            return (value_);
        } else {
            return &value_;
        }
    }
    decltype(auto) operator->() const {
        if constexpr (kPointerLike) {
            return (value_);
        } else {
            return &value_;
        }
    }
    explicit operator bool() const requires std::is_constructible_v<bool, const T&> {
        return static_cast<bool>(value_);
    }

private:
    static constexpr bool kPointerLike = std::is_pointer_v<T> || requires(const T& t) { t.operator->(); };
    T value_;
};

}  // namespace engine
