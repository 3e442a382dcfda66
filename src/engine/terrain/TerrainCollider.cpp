#include "engine/terrain/TerrainCollider.h"

#include "engine/core/GameObject.h"

#ifdef KORVATH_TERRAIN_PHYSICS
#include "engine/physics/Collider.h"
#endif

namespace engine {

bool TerrainCollider::HasPhysics() {
#ifdef KORVATH_TERRAIN_PHYSICS
    return true;
#else
    return false;
#endif
}

void TerrainCollider::Sync() {
    if (!terrainData) return;
    synced_ = terrainData->heightsVersion();
#ifdef KORVATH_TERRAIN_PHYSICS
    auto* shape = dynamic_cast<HeightfieldCollider*>(shape_.Get());
    if (!shape) return;
    auto data = std::make_shared<HeightfieldData>();
    data->resolution = terrainData->heightmapResolution();
    data->heights = terrainData->heights();
    data->size = terrainData->size();
    shape->SetData(std::move(data));
#endif
}

void TerrainCollider::OnEnable() {
#ifdef KORVATH_TERRAIN_PHYSICS
    if (!shape_) {
        shape_ = gameObject()->GetComponent<HeightfieldCollider>();
        if (!shape_) shape_ = gameObject()->AddComponent<HeightfieldCollider>();
    }
    shape_->SetEnabled(true);
#endif
    Sync();
}

void TerrainCollider::OnDisable() {
    if (Component* shape = shape_.Get()) shape->SetEnabled(false);
}

void TerrainCollider::OnDestroy() {
    if (Component* shape = shape_.Get()) DestroyImmediate(shape);
    shape_.Reset();
}

}  // namespace engine
