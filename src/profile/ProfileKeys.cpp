/*
 * Builds key text by plain concatenation; the index is appended before the prefix is added, so
 * launcher 2's level key is the identifier followed by GunLevel2.
 */
#include "profile/ProfileKeys.h"

#include <cassert>

#include "engine/app/Application.h"

namespace korvath {

std::string PrefixedKey(std::string_view name) {
    std::string key = engine::Application::identifier();
    key += name;
    return key;
}

std::string IndexedKey(std::string_view name, int index) {
    assert(index >= 0 && "profile indices are zero-based");
    std::string key(name);
    key += std::to_string(index);
    return key;
}

}  // namespace korvath
