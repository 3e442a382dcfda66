#pragma once
// Aiming: swipe or on-screen joystick turning of the launcher's yaw and pitch pivots (with the
// launcher's hit volume for enemy fire), device-orientation aiming with a mouse-look fallback,
// drag-to-spin with inertia, and a layer that follows a tracked object.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"

namespace engine {
class Transform;
class Slider;
class Toggle;
class FloatingJoystick;
}  // namespace engine

namespace korvath {

class RoatateWithSwipe final : public engine::Component {
    KORVATH_COMPONENT(RoatateWithSwipe)
public:
    engine::Ref<engine::Transform> gunCamera;  ///< the pitch pivot (this object is the yaw pivot)
    engine::Ref<engine::Slider> sensitivitySlider;
    std::vector<engine::Ref<engine::Toggle>> controlToggles;  ///< index = control type
    engine::Ref<engine::FloatingJoystick> joystick;
    float sensitivity = 5;  ///< 11 - the slider value
    float rotatespeed = 1;  ///< gain factor
    int control = 0;        ///< 0 swipe, any other value joystick input

    /// Turning gain in degrees per unit of input: rotatespeed × (11 - sensitivity).
    float Gain() const { return rotatespeed * (11.0f - sensitivity); }
    void SetControl(int controlN);
    /// The slider's change event.
    void SetSensitivity();

    void Start() override;
    void LateUpdate() override;
    void OnTriggerEnter(engine::Collider* other) override;
};

class MoveWithGyro final : public engine::Component {
    KORVATH_COMPONENT(MoveWithGyro)
public:
    enum class RotationAxes { MouseXAndY = 0, MouseX = 1, MouseY = 2 };
    bool isMobile = false;
    RotationAxes axes = RotationAxes::MouseXAndY;
    float sensitivityX = 15, sensitivityY = 15;  ///< degrees per unit of mouse axis
    float minimumX = -360, maximumX = 360;
    float minimumY = -60, maximumY = 60;
    float rotationX = 0, rotationY = 0;
    engine::Quaternion originalRotation;

    /// Wraps once by 360 beyond ±360, then clamps to [min, max].
    static float ClampAngle(float angle, float min, float max);
    void Start() override;
    void Update() override;
};

class Rotate final : public engine::Component {
    KORVATH_COMPONENT(Rotate)
public:
    float rotationSpeed = 10;
    float lerpSpeed = 1;
    engine::Vector3 theSpeed;
    engine::Vector3 avgSpeed;
    bool isDragging = false;

    void OnPointerDown(const engine::PointerEventData& e) override;
    void Update() override;
};

class canvasLayerMove final : public engine::Component {
    KORVATH_COMPONENT(canvasLayerMove)
public:
    engine::Ref<engine::Transform> _trackedObject;  ///< the main camera's when left empty
    bool _track = false;
    float _rotateSpeed = 0;

    void Start() override;
    void Update() override;
};

}  // namespace korvath
