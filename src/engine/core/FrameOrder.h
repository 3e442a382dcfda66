#pragma once
// The order of one frame, and where each engine service takes part in it.
//
// One frame, in order:
//   1. input (Subsystem::BeginFrame)
//   2. 0..n fixed steps, each: FixedUpdate of all, routines waiting for the fixed step, the physics
//      step (Subsystem::PhysicsStep), trigger events (Subsystem::AfterPhysicsStep)
//   3. Update of all
//   4. routines waiting for the next frame or for (real) seconds, and timed calls
//   5. tweens and other per-frame services (Subsystem::PostUpdate)
//   6. LateUpdate of all
//   7. render and UI (Subsystem::Render)
//   8. routines waiting for the end of the frame
//   9. deferred destruction
//  10. services' end of frame (Subsystem::EndFrame), then a pending scene load
//
// Within each of those hooks the services run in the order of FrameOrder below.

namespace engine {

/// A service's place among the others, earliest first, in every hook of the frame.
enum class FrameOrder : int {
    /// Reads the devices before anybody looks at them in BeginFrame.
    Input,
    /// Steps the bodies and delivers contacts; in PostUpdate, places interpolated poses before
    /// navigation and tweens read transforms.
    Physics,
    /// Agents: BeginFrame after input, PostUpdate after the physics poses.
    Navigation,
    /// A service that names no place of its own.
    Services,
    /// Tweens move, scale and turn after Update and the frame's routines, before LateUpdate.
    Tweens,
    /// Widgets: pointer presses in BeginFrame after input; their state is settled in Render
    /// before the scene is drawn.
    Ui,
    /// Draws the scene (and hands the UI to the window).
    Render,
    /// Mixes the frame's sounds at its end.
    Audio,
};

}  // namespace engine
