/*
 * Each frame turns the two movement axes into a torque on the object's Rigidbody, and does nothing
 * when there is none.
 */
#include "level/PlayerController.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody.h"

using namespace engine;

void PlayerController::Update() {
    auto* body = GetComponent<Rigidbody>();
    if (!body) return;
    float h = Input::GetAxis("Horizontal"), v = Input::GetAxis("Vertical");
    // Horizontal input turns about x, vertical about z.
    body->AddTorque(Vector3{h * Speed * Time::deltaTime(), 0, v * Speed * Time::deltaTime()});
}
