/*
 * Links mesh components to the render world: renderers are registered while enabled, and a mesh
 * renderer looks up its filter's mesh on each request.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Registration.h"
#include "engine/render/RenderWorld.h"

namespace engine {

// Any other owner of the pointer counts as sharing, so the copy leaves their mesh untouched.
Mesh* MeshFilter::mesh() {
    if (!sharedMesh)
        sharedMesh = std::make_shared<Mesh>();
    else if (sharedMesh.use_count() > 1)
        sharedMesh = std::make_shared<Mesh>(*sharedMesh);
    return sharedMesh.get();
}

bool Renderer::isVisible() const { return isActiveAndEnabled(); }

void Renderer::OnEnable() { RegisterWith<RenderWorld>(this); }
void Renderer::OnDisable() { UnregisterFrom<RenderWorld>(this); }

const Mesh* MeshRenderer::DrawnMesh() const {
    auto* f = GetComponent<MeshFilter>();
    return f && f->sharedMesh ? f->sharedMesh.get() : nullptr;
}

Bounds MeshRenderer::bounds() const {
    const Mesh* m = DrawnMesh();
    Transform* t = transform();
    if (!m || m->vertices.empty()) return Bounds(t->position(), Vector3::Zero());
    Matrix4x4 w = t->localToWorldMatrix();
    // These are the stored bounds; after vertex edits they are stale until RecalculateBounds runs.
    const Bounds& b = m->bounds();
    Bounds out(w.MultiplyPoint3x4(b.center), Vector3::Zero());
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose max or min on x, y and z: i = 5 is (max, min, max). All
        // eight corners are needed because rotation can make any of them the extreme.
        Vector3 c{i & 1 ? b.Max().x : b.Min().x, i & 2 ? b.Max().y : b.Min().y, i & 4 ? b.Max().z : b.Min().z};
        out.Encapsulate(w.MultiplyPoint3x4(c));
    }
    return out;
}

}  // namespace engine
