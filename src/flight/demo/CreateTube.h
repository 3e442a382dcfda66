#pragma once
// An open tube (truncated cone) mesh along local y, with no caps and no duplicated seam vertices.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/RuntimeOnly.h"
#include "engine/math/Vector.h"

namespace engine {
class Mesh;
}

namespace Orvane {

class CreateTube final : public engine::Component {
    KORVATH_COMPONENT(CreateTube)
public:
    float height = 1.0f;
    int nbSides = 24;
    float bottomRadius1 = 0.5f;  ///< radius at y = 0
    float topRadius1 = 0.5f;     ///< radius at y = height
    /// The mesh has been built; a copy builds its own.
    engine::RuntimeOnly<bool> generated;

    void Awake() override;
    void Start() override;
    /// Regenerates after an edit of the fields, once the mesh is known.
    void OnValidate();
    /// Rebuilds the mesh: 2 * nbSides vertices, 6 * nbSides indices; switches the renderer on.
    void Generate();

    /// Per-vertex tangents (x, y, z, w) of the last build; the engine mesh keeps no tangents.
    const std::vector<engine::Vector4>& tangents() const { return m_tangents; }
    engine::Mesh* mesh() const { return m_mesh; }

private:
    engine::RuntimeOnly<engine::Mesh*> m_mesh;
    engine::RuntimeOnly<std::vector<engine::Vector4>> m_tangents;
};

}  // namespace Orvane
