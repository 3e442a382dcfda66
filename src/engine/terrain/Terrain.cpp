/*
 * Keeps one shared list of enabled terrains, records the height version at each flush, and answers
 * world-height queries by mapping a position onto the data's normalised grid. A flush also makes
 * the collider on the same object copy the current heights, so edits made to the data in between
 * do not reach the collision shape by themselves.
 */
#include "engine/terrain/Terrain.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/terrain/TerrainCollider.h"

namespace engine {

namespace {
std::vector<Terrain*>& Registry() {
    static std::vector<Terrain*> list;
    return list;
}
}  // namespace

void Terrain::SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom) {
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
}

void Terrain::Flush() {
    ++flushCount_;
    if (terrainData) flushedHeights_ = terrainData->heightsVersion();
    if (gameObject())
        if (auto* collider = GetComponent<TerrainCollider>()) collider->Sync();
}

float Terrain::SampleHeight(Vector3 worldPosition) const {
    const Vector3 origin = transform()->position();
    if (!terrainData) return origin.y;
    const Vector3 size = terrainData->size();
    if (size.x <= 0 || size.z <= 0) return origin.y;
    // Maps the position to 0..1 across the tile: with origin.x 100 and size.x 1000, world x 350
    // gives 0.25.
    const float nx = (worldPosition.x - origin.x) / size.x, nz = (worldPosition.z - origin.z) / size.z;
    if (nx < 0 || nx > 1 || nz < 0 || nz > 1) return origin.y;
    return origin.y + terrainData->GetInterpolatedHeight(nx, nz);
}

const std::vector<Terrain*>& Terrain::activeTerrains() { return Registry(); }

void Terrain::OnEnable() {
    auto& r = Registry();
    // The search keeps a repeated enable from listing the terrain twice.
    if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
}

void Terrain::OnDisable() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// Removing an unlisted terrain changes nothing, so this may follow OnDisable.
void Terrain::OnDestroy() { OnDisable(); }

GameObject* Terrain::CreateTerrainGameObject(std::shared_ptr<TerrainData> data) {
    GameObject* go = GameObject::Create("Terrain");
    go->AddComponent<Terrain>([&](Terrain& t) { t.terrainData = data; });
    go->AddComponent<TerrainCollider>([&](TerrainCollider& c) { c.terrainData = data; });
    return go;
}

}  // namespace engine
