#pragma once
// The target-marker display: a box around each marked target seen on screen, an arrow at the
// screen edge pointing to one that is off screen (or behind the camera), with its distance, in
// the target's colour. Targets announce themselves through the one static notification.
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/ui/UIElement.h"

namespace engine {

struct MarkerIndicator;

/// What the display needs from a marked target (the game's Target component implements it).
class MarkerTarget {
public:
    virtual ~MarkerTarget() = default;
    virtual Color TargetColor() const = 0;
    virtual bool NeedBoxIndicator() const = 0;
    virtual bool NeedArrowIndicator() const = 0;
    virtual bool NeedDistanceText() const = 0;
    /// Straight-line distance from the target to `cameraPosition`, world units.
    virtual float GetDistanceFromCamera(Vector3 cameraPosition) const = 0;
    /// The component that carries the target (its object's position is marked).
    virtual const Component* MarkerComponent() const = 0;
    /// Slot in which the display keeps the marker it assigned (null while not shown).
    MarkerIndicator* indicator = nullptr;
};

enum class MarkerKind { Box, Arrow };

/// One drawn marker, readable by tests.
struct MarkerIndicator {
    MarkerTarget* target = nullptr;
    Ref<Component> owner;
    bool active = false;
    MarkerKind kind = MarkerKind::Box;
    Rect box;               ///< screen pixels (origin bottom-left), Box markers
    Vector2 arrowPosition;  ///< screen pixels, Arrow markers
    float arrowAngle = 0;   ///< degrees, counter-clockwise from +x (pointing right)
    float distance = 0;
    bool showDistance = false;
    std::string distanceText;  ///< e.g. "124 m"
    Color color;
};

class TargetMarkerDisplay final : public UIElement {
    KORVATH_COMPONENT(TargetMarkerDisplay)
public:
    TargetMarkerDisplay();
    TargetMarkerDisplay(const TargetMarkerDisplay& o) = default;
    /// Raised by targets: (target, true) to show, (target, false) to hide.
    static Event<MarkerTarget*, bool> TargetStateChanged;
    /// How a target shows (true) or hides (false) its marker: the displays listening now are told
    /// through TargetStateChanged, and a display enabled later starts with every target shown and
    /// not yet hidden (until its component is destroyed).
    static void SetTargetState(MarkerTarget* target, bool show);

    /// Box side in reference pixels (scaled with the canvas, so with the window height) at 20
    /// world units; boxes shrink with distance (clamped).
    float boxSize = 64.0f;
    float minBoxSize = 24.0f, maxBoxSize = 160.0f;
    /// Arrows keep this many reference pixels away from the edge.
    float screenBoundOffset = 40.0f;

    /// Screen pixels per reference pixel for markers: the window height over the canvas's
    /// reference height.
    float HeightScale() const;
    /// The markers computed in the last LateUpdate (active ones only).
    std::vector<const MarkerIndicator*> Markers() const;
    int registeredCount() const { return static_cast<int>(targets_->size()); }

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    bool ReceivesUpdates() const override { return true; }

private:
    void OnTargetState(MarkerTarget* t, bool show);
    RuntimeOnly<Event<MarkerTarget*, bool>::Id> listener_;
    struct Entry {
        MarkerTarget* target;
        Ref<Component> owner;  // the target pointer is used only while this lives
    };
    RuntimeOnly<std::vector<Entry>> targets_;
    RuntimeOnly<std::vector<std::unique_ptr<MarkerIndicator>>> pool_;
};

}  // namespace engine
