#pragma once
// Checks that every authored field of a component survives Instantiate: each row of a table
// sets one field to a value other than its default on a template, and reads it back from the copy.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Core.h"

namespace korvath::test {

template <class C>
struct AuthoredField {
    std::string name;
    std::function<void(C&)> set;          // gives the field a value other than its default
    std::function<bool(const C&)> holds;  // whether a component holds that value
};

/// A public field set to `value`; name the component (Field<C>) when the field is a base class's.
template <class C = void, class B, class V, class W, class T = std::conditional_t<std::is_void_v<C>, B, C>>
AuthoredField<T> Field(std::string name, V B::*member, W value) {
    const V v = static_cast<V>(value);
    return {std::move(name), [member, v](T& c) { c.*member = v; }, [member, v](const T& c) { return c.*member == v; }};
}

/// A field behind a setter and a getter, set to `value`.
template <class C, class V, class Set, class Get>
AuthoredField<C> Accessor(std::string name, Set set, Get get, V value) {
    return {std::move(name), [set, value](C& c) { (c.*set)(value); },
            [get, value](const C& c) { return (c.*get)() == value; }};
}

/// Builds a template holding C with every row applied, instantiates it, and checks each row on
/// the copy. Rows whose value a fresh C already holds are reported: they would prove nothing.
template <class C>
void ExpectAuthoredFieldsSurviveInstantiate(const std::vector<AuthoredField<C>>& fields,
                                            const std::function<void(engine::GameObject*)>& prepare = {}) {
    auto* fresh = engine::GameObject::CreateTemplate("fresh");
    if (prepare) prepare(fresh);
    const C* untouched = fresh->AddComponent<C>();
    auto* tpl = engine::GameObject::CreateTemplate("authored");
    if (prepare) prepare(tpl);
    C* authored = tpl->AddComponent<C>();
    for (const auto& f : fields) {
        EXPECT_FALSE(f.holds(*untouched)) << f.name << ": the test value is the default";
        f.set(*authored);
        EXPECT_TRUE(f.holds(*authored)) << f.name << ": the setter did not take the test value";
    }
    engine::GameObject* copy = engine::Instantiate(tpl);
    const C* copied = copy->GetComponent<C>();
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied, authored);
    for (const auto& f : fields) EXPECT_TRUE(f.holds(*copied)) << f.name << " was lost by Instantiate";
}

}  // namespace korvath::test
