/*
 * Two per-frame helpers: one turns a key press into a tree detach around its object, the other
 * keeps a running average of the frame time and prints it.
 */
#include "terrain/demo/TerrainExplorer.h"

#include <cstdio>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Text.h"
#include "terrain/Landweave.h"

namespace Tarnwell {

void DetachTrees::Update() {
    if (engine::Input::GetKeyDown(key)) Landweave::DetachTreesFromTerrain(transform()->position(), radius);
}

void FrameTimeDisplay::Update() {
    const float dt = engine::Time::unscaledDeltaTime();
    // The first frame seeds the average; later ones pull it by their weight: at 0.1, a 30 ms frame
    // moves 20 ms to 21 ms.
    smoothedSeconds = smoothedSeconds <= 0.0f ? dt : smoothedSeconds + (dt - smoothedSeconds) * smoothing;
    if (!label) label = GetComponent<engine::Text>();
    // A zero average would divide by zero in the frame rate below.
    if (!label || smoothedSeconds <= 0.0f) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f ms (%.0f fps)", static_cast<double>(smoothedSeconds * 1000.0f),
                  static_cast<double>(1.0f / smoothedSeconds));
    label->text = buf;
}

}  // namespace Tarnwell
