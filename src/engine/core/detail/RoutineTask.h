#pragma once
// A running routine as the engine keeps it: its owner, its root frame and the frame it waits in.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace engine {

struct RoutineTask {
    uint64_t id = 0;
    Ref<Component> owner;
    Routine root;
    Routine::Handle current;
    bool finished = false;
};

}  // namespace engine
