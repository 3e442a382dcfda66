#pragma once
// Mesh filters hold the shape of an object; mesh renderers draw it with a material.
#include <memory>

#include "engine/core/Component.h"
#include "engine/math/Geometry.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class MeshFilter final : public Component {
    KORVATH_COMPONENT(MeshFilter)
public:
    /// Shared between copies made by Instantiate (like an asset); replace it to give a copy its own.
    std::shared_ptr<Mesh> sharedMesh;
    /// The mesh, made unique to this filter on first call (copied if shared), for editing in code.
    Mesh* mesh();
    bool ReceivesUpdates() const override { return false; }
};

class Renderer : public Component {
public:
    std::shared_ptr<Material> sharedMaterial;
    bool castShadows = true;
    bool receiveShadows = true;
    /// World-space box around the drawn geometry (the object's position when there is none).
    virtual Bounds bounds() const = 0;
    bool ReceivesUpdates() const override { return false; }
    /// Whether the object would be drawn: enabled, active, with something to draw.
    bool isVisible() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

class MeshRenderer final : public Renderer {
    KORVATH_COMPONENT(MeshRenderer)
public:
    Bounds bounds() const override;
    /// The mesh of the sibling MeshFilter, or null.
    const Mesh* DrawnMesh() const;
};

}  // namespace engine
