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
    auto* shape = dynamic_cast<HeightfieldCollider*>(shape_.get().Get());
    if (!shape) return;
    auto data = std::make_shared<HeightfieldData>();
    data->size = terrainData->size();
    if (terrainData->heightsUntouched()) {
        // A grid never written is flat at 0: two samples per side describe the same surface,
        // and spare the physics step a full-size shape build for every freshly created tile.
        data->resolution = 2;
        data->heights.assign(4, 0.0f);
    } else {
        data->resolution = terrainData->heightmapResolution();
        const auto& heights = terrainData->heights();
        data->heights.assign(heights.begin(), heights.end());
    }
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
    if (Component* shape = shape_.get().Get()) shape->SetEnabled(false);
}

void TerrainCollider::OnDestroy() {
    if (Component* shape = shape_.get().Get()) DestroyImmediate(shape);
    shape_.get().Reset();
}

}  // namespace engine
