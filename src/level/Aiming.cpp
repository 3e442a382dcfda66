/*
 * Turns touch, joystick, gyro and mouse input into rotations, in components that work
 * independently of one another. The swipe control loads its settings from Prefs in Start, stores
 * them again when the UI changes them, and applies them in LateUpdate. The gyro component picks
 * device or mouse aiming once in Start, and the spinner carries a drag on as a decaying turn after
 * release. The layer component copies a tracked transform's pose or attaches itself to it.
 */
#include "level/Aiming.h"

#include "engine/app/Application.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "level/CombatLinks.h"
#include "level/Hits.h"
#include "profile/ProfileKeys.h"

namespace korvath {

using namespace engine;

// ---- RoatateWithSwipe ----------------------------------------------------------------------

void RoatateWithSwipe::Start() {
    control = Prefs::GetInt(ProfileKeys::Control());
    const float a = Prefs::GetFloat(ProfileKeys::Sensitivity(), ProfileKeys::kDefaultSensitivity);
    // Gain undoes this subtraction, so the turning gain is rotatespeed times the slider value: a
    // slider at 6 gives sensitivity 5 and, with rotatespeed 1, a gain of 6.
    sensitivity = 11.0f - a;
    // Set without notification, so loading the value does not fire the slider's change event.
    if (sensitivitySlider) sensitivitySlider->SetValueWithoutNotify(a);
    if (control == 1 && joystick) joystick->gameObject()->SetActive(true);
    // SetControl has the last word on the control type, joystick and toggles. It also writes the
    // value back, so a first run stores the default.
    SetControl(Prefs::GetInt(ProfileKeys::Control(), ProfileKeys::kDefaultControl));
}

void RoatateWithSwipe::SetControl(int controlN) {
    control = controlN;
    if (joystick) joystick->gameObject()->SetActive(controlN == 1);
    for (auto& t : controlToggles)
        if (t) t->SetIsOnWithoutNotify(false);
    // A type with no matching toggle leaves them all off but is still stored, and LateUpdate
    // treats any non-zero type as joystick input.
    if (controlN >= 0 && controlN < static_cast<int>(controlToggles.size()) && controlToggles[controlN])
        controlToggles[controlN]->SetIsOnWithoutNotify(true);
    Prefs::SetInt(ProfileKeys::Control(), controlN);
}

void RoatateWithSwipe::SetSensitivity() {
    if (!sensitivitySlider) return;
    const float v = sensitivitySlider->value();
    sensitivity = 11.0f - v;
    Prefs::SetFloat(ProfileKeys::Sensitivity(), v);
}

void RoatateWithSwipe::LateUpdate() {
    const float g = Gain();
    Transform* pitch = gunCamera.Get();
    if (control != 0) {
        // Any type other than swipe reads the joystick; a hidden joystick reads nothing.
        if (!joystick || !joystick->isActiveAndEnabled()) return;
        const float h = joystick->Horizontal(), v = joystick->Vertical();
        transform()->Rotate(Vector3::Up(), h * g, Space::Self);
        if (pitch) pitch->Rotate(Vector3::Right(), -(v * g), Space::Self);
        return;
    }
    if (Input::touchCount() < 1) return;
    const Touch t = Input::GetTouch(0);
    if (t.phase == TouchPhase::Moved) {
        // Movement is divided by ten to suit touch distances: 50 units of swipe at a gain of 6
        // turn the object by 30 degrees. The first touch alone steers.
        transform()->Rotate(Vector3::Up(), t.deltaPosition.x * g / 10.0f, Space::Self);
        if (pitch) pitch->Rotate(Vector3::Right(), t.deltaPosition.y * g / -10.0f, Space::Self);
    } else if (t.phase == TouchPhase::Ended) {
        Debug::Log("Touch Phase Ended.");
    }
}

void RoatateWithSwipe::OnTriggerEnter(Collider* other) {
    if (other && other->gameObject()->CompareTag(tags::EnemyBullet)) combat::ReportDamage();
}

// ---- MoveWithGyro ---------------------------------------------------------------------------

float MoveWithGyro::ClampAngle(float angle, float min, float max) {
    // One wrap is enough for small steps: 370 becomes 10 and turning goes on. A sum of 800 wraps
    // to 440 and is then held at a maximum of 360.
    if (angle < -360.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    return Mathf::Clamp(angle, min, max);
}

void MoveWithGyro::Start() {
    if (Application::isMobilePlatform()) {
        isMobile = true;
        // The gyro has to be enabled before Update reads its attitude.
        Input::gyro().enabled = true;
        Application::SetTargetFrameRate(60);
        return;
    }
    isMobile = false;
    // Keeps physics from turning the body against the mouse look.
    if (auto* rb = GetComponent<Rigidbody>()) rb->SetFreezeRotation(true);
    // Mouse angles are measured from this pose. The mobile path returns earlier, as its Update
    // does not use it.
    originalRotation = transform()->localRotation();
}

void MoveWithGyro::Update() {
    Transform* t = transform();
    if (isMobile) {
        // Overwriting the rotation with the attitude each frame keeps the two fixed turns below
        // from adding up. One is about the object's own axes and the other about the world's, so
        // neither their order nor their spaces can be swapped freely.
        t->SetRotation(Input::gyro().attitude);
        t->Rotate(Vector3{0, 0, 180}, Space::Self);
        t->Rotate(Vector3{90, 180, 0}, Space::World);
        return;
    }
    const bool yaw = axes == RotationAxes::MouseXAndY || axes == RotationAxes::MouseX;
    const bool pitch = axes == RotationAxes::MouseXAndY || axes == RotationAxes::MouseY;
    // The angles are accumulated and the rotation is rebuilt from originalRotation, so the limits
    // hold for the total turn and no roll creeps in.
    if (yaw) rotationX = ClampAngle(rotationX + Input::GetAxis("Mouse X") * sensitivityX, minimumX, maximumX);
    if (pitch) rotationY = ClampAngle(rotationY + Input::GetAxis("Mouse Y") * sensitivityY, minimumY, maximumY);
    const Quaternion qx = Quaternion::AngleAxis(rotationX, Vector3::Up());
    switch (axes) {
        case RotationAxes::MouseXAndY:
            t->SetLocalRotation(originalRotation * qx * Quaternion::AngleAxis(rotationY, Vector3::Left()));
            break;
        case RotationAxes::MouseX:
            t->SetLocalRotation(originalRotation * qx);
            break;
        case RotationAxes::MouseY:
            // A negative angle about the right axis is the same turn as a positive one about the
            // left axis, so pitch behaves as in the combined mode.
            t->SetLocalRotation(originalRotation * Quaternion::AngleAxis(-rotationY, Vector3::Right()));
            break;
    }
}

// ---- Rotate ---------------------------------------------------------------------------------

void Rotate::OnPointerDown(const PointerEventData&) { isDragging = true; }

void Rotate::Update() {
    const bool held = Input::touchCount() > 0 || Input::GetMouseButton(0);
    // On release the averaged speed replaces the last sample, so a single jerky frame does not
    // decide the spin. The decay branch below then runs in this same frame.
    if (!held && isDragging) {
        isDragging = false;
        theSpeed = avgSpeed;
    }
    // A press that did not begin on this object never sets isDragging, so it does not steer, and a
    // running spin goes on slowing down.
    if (held && isDragging) {
        const float dx = Input::touchCount() > 0 ? Input::GetTouch(0).deltaPosition.x : 0.0f;
        theSpeed = Vector3{dx / -100.0f, 0, 0};
        const float t = Mathf::Clamp01(Time::deltaTime() * 5.0f);
        avgSpeed = avgSpeed + (theSpeed - avgSpeed) * t;
    } else {
        // With lerpSpeed 1, a 0.02 s frame takes 2% off the speed. The clamp makes a very long
        // frame stop the spin instead of reversing it.
        const float t = Mathf::Clamp01(Time::deltaTime() * lerpSpeed);
        theSpeed = theSpeed * (1.0f - t);
    }
    transform()->Rotate(transform()->up() * theSpeed.x * rotationSpeed, Space::World);
}

// ---- canvasLayerMove ------------------------------------------------------------------------

void canvasLayerMove::Start() {
    if (!_trackedObject)
        if (Camera* cam = Camera::main()) _trackedObject = cam->transform();
}

void canvasLayerMove::Update() {
    if (!_track || !_trackedObject) return;
    Transform* tracked = _trackedObject.Get();
    if (_rotateSpeed > 0) {
        const float k = Mathf::Clamp01(_rotateSpeed);
        // Smoothstep easing of the speed setting: 0.1 gives a blend of 0.028 per frame, 0.5 stays
        // 0.5, and 1 or more snaps straight to the target. Position is copied without smoothing.
        const float s = 3 * k * k - 2 * k * k * k;
        transform()->SetRotation(Quaternion::Slerp(transform()->rotation(), tracked->rotation(), s));
        transform()->SetPosition(tracked->position());
    } else if (transform()->parent() != tracked) {
        // The parent test above keeps this from repeating every frame. Raising _rotateSpeed later
        // does not detach the layer again.
        transform()->SetParent(tracked, true);
    }
}

}  // namespace korvath
