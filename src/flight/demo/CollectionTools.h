#pragma once
// A uniformly random element of a list.
#include <vector>

#include "engine/core/Random.h"

namespace Orvane {

class CollectionTools {
public:
    /// An element at a random index in [0, count - 1] (shared generator); the element type's
    /// empty value for an empty list.
    template <class T>
    static T GetRandomFromList(const std::vector<T>& list) {
        if (list.empty()) return T{};
        return list[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(list.size())))];
    }
};

}  // namespace Orvane
