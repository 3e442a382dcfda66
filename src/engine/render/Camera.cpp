/*
 * Chooses among the cameras registered with RenderWorld and converts points between world and
 * screen. Both matrices are computed afresh on each call from the transform and the public fields,
 * so changes to those take effect at once. WorldToScreenPoint scales the result of
 * WorldToViewportPoint, and ScreenToWorldPoint follows the ray from ScreenPointToRay.
 */
#include "engine/render/Camera.h"

#include <cmath>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registration.h"
#include "engine/render/RenderWorld.h"

namespace engine {

namespace {
// Has static lifetime because allCameras returns a reference to it when there is no RenderWorld.
const std::vector<Camera*> kNoCameras;
}

float Camera::aspect() const {
    // Zero or less means follow the screen.
    if (aspect_ > 0) return aspect_;
    return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height() > 0 ? Screen::height() : 1);
}

int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }

void Camera::OnEnable() { RegisterWith<RenderWorld>(this); }
void Camera::OnDisable() { UnregisterFrom<RenderWorld>(this); }

const std::vector<Camera*>& Camera::allCameras() {
    auto* w = RenderWorld::Current();
    return w ? w->cameras() : kNoCameras;
}

Camera* Camera::active() {
    Camera* best = nullptr;
    // The strict comparison keeps the earlier camera on a tie: depths 0, 1, 1 pick the second.
    for (Camera* c : allCameras())
        if (c->isActiveAndEnabled() && (!best || c->depth > best->depth)) best = c;
    return best;
}

Camera* Camera::main() {
    // Depth plays no part among tagged cameras.
    for (Camera* c : allCameras())
        if (c->isActiveAndEnabled() && c->gameObject()->CompareTag("MainCamera")) return c;
    return active();
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    Transform* t = transform();
    // The camera looks along its +z; clip space wants the view along -z, hence the flip.
    Matrix4x4 view = Matrix4x4::TRS(t->position(), t->rotation(), Vector3::One()).Inverse();
    return Matrix4x4::Scale({1, 1, -1}) * view;
}

Matrix4x4 Camera::projectionMatrix() const {
    // The clamp keeps the tangent finite and above zero; 90 degrees gives f = 1.
    float fov = Mathf::Clamp(fieldOfView, 1.0f, 179.0f) * Mathf::Deg2Rad;
    float f = 1.0f / std::tan(fov * 0.5f);
    float n = nearClipPlane > 1e-4f ? nearClipPlane : 1e-4f;
    float fa = farClipPlane > n + 1e-3f ? farClipPlane : n + 1e-3f;
    Matrix4x4 p = Matrix4x4::Zero();
    p(0, 0) = f / aspect();
    p(1, 1) = f;
    // Maps view z = -n to -1 and z = -fa to 1 after the divide by w.
    p(2, 2) = (fa + n) / (n - fa);
    p(2, 3) = 2 * fa * n / (n - fa);
    // Makes clip w the distance in front of the camera.
    p(3, 2) = -1;
    return p;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Transform* t = transform();
    float depthAlong = Vector3::Dot(world - t->position(), t->forward());
    Vector4 clip = projectionMatrix() * (worldToCameraMatrix() * Vector4(world.x, world.y, world.z, 1));
    // Avoids dividing by zero for points in the camera's plane. Points behind keep a negative w,
    // so callers must check z.
    float w = std::fabs(clip.w) > 1e-6f ? clip.w : 1e-6f;
    return {(clip.x / w) * 0.5f + 0.5f, (clip.y / w) * 0.5f + 0.5f, depthAlong};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 v = WorldToViewportPoint(world);
    return {v.x * pixelWidth(), v.y * pixelHeight(), v.z};
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
    Matrix4x4 inv = (projectionMatrix() * worldToCameraMatrix()).Inverse();
    // Pixel 960 of 1920 becomes 0, the middle of clip space.
    float x = screen.x / pixelWidth() * 2 - 1, y = screen.y / pixelHeight() * 2 - 1;
    Vector3 nearP = inv.MultiplyPoint({x, y, -1});
    Vector3 farP = inv.MultiplyPoint({x, y, 1});
    return Ray(nearP, farP - nearP);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    Ray r = ScreenPointToRay({screen.x, screen.y});
    Transform* t = transform();
    float along = Vector3::Dot(r.direction, t->forward());
    // Depth is measured along forward, not along the ray: z = 10, an origin 0.3 ahead and along =
    // 0.97 give 9.7 / 0.97 = 10.
    float dist = along > 1e-6f ? (screen.z - Vector3::Dot(r.origin - t->position(), t->forward())) / along : screen.z;
    return r.GetPoint(dist);
}

}  // namespace engine
