#include "level/LandscapeNavigation.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/nav/NavMesh.h"
#include "engine/terrain/Terrain.h"
#include "terrain/Landweave.h"

namespace korvath {

using engine::Vector3;

namespace {
LandscapeNavigation* active = nullptr;
}

LandscapeNavigation* LandscapeNavigation::Active() { return active; }
void LandscapeNavigation::OnEnable() { active = this; }
void LandscapeNavigation::OnDisable() {
    if (active == this) active = nullptr;
}

bool LandscapeNavigation::Ready() const {
    if (!terrain || terrain->tileList.empty() || !engine::NavMesh::HasMesh()) return false;
    for (const auto& tile : terrain->tileList) {
        const engine::Terrain* t = tile->terrain.Get();
        if (!t || tile->updateStatus != Tarnwell::TileUpdateStatus::Idle || tile->interrupted || t->flushCount() == 0)
            return false;
        const auto seen = seen_->find(t);
        if (seen == seen_->end() || seen->second != t->flushCount()) return false;
    }
    return true;
}

void LandscapeNavigation::LateUpdate() {
    if (!terrain) return;
    auto& seen = *seen_;
    for (const auto& tile : terrain->tileList) {
        engine::Terrain* t = tile->terrain.Get();
        if (!t || !tile->terrainData || tile->updateStatus != Tarnwell::TileUpdateStatus::Idle) continue;
        int& flushed = seen[t];
        if (flushed == t->flushCount()) continue;
        flushed = t->flushCount();
        const Vector3 lo = t->transform()->position(), hi = lo + tile->terrainData->size();
        const Vector3 a = area.Min(), b = area.Max();
        const Vector3 mn{std::max(lo.x, a.x), a.y, std::max(lo.z, a.z)},
            mx{std::min(hi.x, b.x), b.y, std::min(hi.z, b.z)};
        if (mn.x >= mx.x || mn.z >= mx.z) continue;
        engine::Bounds part;
        part.SetMinMax(mn, mx);
        if (engine::NavMesh::HasMesh() && engine::NavMesh::Rebuild(part)) rebuilds++;
    }
}

}  // namespace korvath
