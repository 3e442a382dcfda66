#pragma once
// Methods callable by name: timed calls (Invoke) and messages (SendMessage).
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/math/Vector.h"

namespace engine {

class Component;
class GameObject;

/// The value a message may carry.
using MessageValue = std::variant<std::monostate, int, float, bool, std::string, Vector3, GameObject*>;

/// A per-class table from method name to member function. Methods take no argument or one of
/// the MessageValue types; an int value is accepted by a float parameter.
class MethodTable {
public:
    using Invoker = std::function<bool(Component&, const MessageValue&)>;
    struct Entry {
        std::string name;
        Invoker call;
    };

    template <class T>
    struct Binding {
        std::string name;
        Invoker call;
        Binding(const char* n, void (T::*fn)()) : name(n) {
            call = [fn](Component& c, const MessageValue&) {
                (static_cast<T&>(c).*fn)();
                return true;
            };
        }
        template <class A>
        Binding(const char* n, void (T::*fn)(A)) : name(n) {
            using V = std::remove_cvref_t<A>;
            call = [fn](Component& c, const MessageValue& v) {
                if (const V* p = std::get_if<V>(&v)) {
                    (static_cast<T&>(c).*fn)(*p);
                    return true;
                }
                if constexpr (std::is_same_v<V, float>) {
                    if (const int* i = std::get_if<int>(&v)) {
                        (static_cast<T&>(c).*fn)(static_cast<float>(*i));
                        return true;
                    }
                }
                return false;
            };
        }
    };

    template <class T>
    static MethodTable Of(std::initializer_list<Binding<T>> bindings) {
        MethodTable t;
        for (auto& b : bindings) t.entries_.push_back({b.name, b.call});
        return t;
    }
    const Entry* Find(std::string_view name) const {
        for (auto& e : entries_)
            if (e.name == name) return &e;
        return nullptr;
    }

private:
    std::vector<Entry> entries_;
};

}  // namespace engine

/// Declares the methods of a component class that can be called by name.
/// Example: KORVATH_METHODS(Spawner, {"SpawnTanks", &Spawner::SpawnTanks})
#define KORVATH_METHODS(Type, ...)                                                                 \
    const ::engine::MethodTable* Methods() const override {                                        \
        static const ::engine::MethodTable table = ::engine::MethodTable::Of<Type>({__VA_ARGS__}); \
        return &table;                                                                             \
    }
