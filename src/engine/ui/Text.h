#pragma once
// Text labels.
#include <string>

#include "engine/ui/UIElement.h"

namespace engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text final : public UIElement {
    KORVATH_COMPONENT(Text)
public:
    std::string text;
    /// Height of a line in reference pixels.
    int fontSize = 24;
    Color color = Color::White();
    TextAnchor alignment = TextAnchor::MiddleCenter;
    Text() { raycastTarget = false; }
};

}  // namespace engine
