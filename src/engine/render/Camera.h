#pragma once
// Cameras: perspective projection, clear mode, post-processing switch. Several cameras may
// exist; the one drawn is the enabled camera with the highest depth (ties: the first enabled).
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Geometry.h"
#include "engine/math/Matrix4x4.h"

namespace engine {

enum class CameraClearFlags { Skybox, SolidColor, Depth };

class Camera final : public Component {
    KORVATH_COMPONENT(Camera)
public:
    /// Vertical field of view in degrees (clamped to 1..179 when used).
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    /// Drawing order among cameras; the highest enabled one is the active camera.
    float depth = 0.0f;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    /// Whether post-processing volumes affect this camera's picture.
    bool usePostProcessing = false;

    /// Width / height; follows the screen unless set with SetAspect.
    float aspect() const;
    void SetAspect(float a) { aspect_ = a; }
    void ResetAspect() { aspect_ = 0; }

    /// The enabled camera tagged "MainCamera" (first found), else the active camera; null if none.
    static Camera* main();
    /// The camera that is drawn: enabled, highest depth.
    static Camera* active();
    /// Every enabled camera, in enabling order.
    static const std::vector<Camera*>& allCameras();

    Matrix4x4 worldToCameraMatrix() const;
    /// OpenGL-style clip space: x, y, z in -1..1.
    Matrix4x4 projectionMatrix() const;
    /// Screen pixels (origin bottom-left) in x, y; z = distance in front of the camera
    /// (negative when behind it).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    /// 0..1 across the view in x, y; z as above.
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Ray ScreenPointToRay(Vector2 screen) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    int pixelWidth() const;
    int pixelHeight() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    bool ReceivesUpdates() const override { return false; }

private:
    float aspect_ = 0;
};

}  // namespace engine
