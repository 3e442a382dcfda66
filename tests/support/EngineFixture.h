#pragma once
// A headless engine with the virtual clock (1/60 s frames, 0.02 s fixed steps) and a log capture.
#include <gtest/gtest.h>

#include "engine/core/Core.h"

namespace korvath::test {

class EngineTest : public ::testing::Test {
protected:
    EngineTest() = default;
    explicit EngineTest(const engine::EngineOptions& options) : engine{options} {}

    engine::Engine engine{engine::EngineOptions{}};
    engine::LogCapture log;
};

}  // namespace korvath::test
