#pragma once
// Three quality levels: 0 low (no shadows, no MSAA, fewer particles), 1 medium (hard shadows),
// 2 high (soft shadows, 4× MSAA, full particle budget).
#include <string>
#include <vector>

namespace engine {

struct QualityLevel {
    std::string name;
    int shadowMapSize = 0;  ///< 0: no shadows
    bool softShadows = false;
    int antiAliasing = 0;           ///< MSAA samples; 0 off
    float shadowDistance = 0;       ///< world units around the camera that cast shadows
    float particleBudget = 1.0f;    ///< fraction of each system's maxParticles actually emitted
    float lodBias = 1.0f;           ///< terrain and detail distances are multiplied by this
    bool postAntiAliasing = false;  ///< smooth edges after drawing (cheap), for levels without MSAA
};

class QualitySettings {
public:
    static int GetQualityLevel();
    /// Clamps to 0..count-1. `applyExpensiveChanges` re-creates render targets at once (else at
    /// the next resize); headless it makes no difference.
    static void SetQualityLevel(int level, bool applyExpensiveChanges = true);
    static int count();
    static const QualityLevel& current();
    static const QualityLevel& Level(int index);
    static const std::vector<std::string>& names();
    /// Raised once per change (not when set to the level already in use).
    static uint64_t changeCount();
};

}  // namespace engine
