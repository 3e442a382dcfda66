/*
 * Builds the side wall of a tube as a ring of bottom and top vertex pairs and hands it to the
 * object's mesh. Awake finds or creates that mesh and has to run first, because Generate returns
 * at once without it. Start then builds the tube unless a build has already happened, and
 * OnValidate rebuilds it after edits. Tangents stay in the component, in the same order as the
 * mesh vertices.
 */
#include "flight/demo/CreateTube.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace Orvane {

void CreateTube::Awake() {
    engine::MeshFilter* mf = GetComponent<engine::MeshFilter>();
    if (!mf) mf = gameObject()->AddComponent<engine::MeshFilter>();
    if (!mf->sharedMesh) mf->sharedMesh = std::make_shared<engine::Mesh>();
    m_mesh = mf->mesh();
}

void CreateTube::Start() {
    if (!generated) Generate();
}

void CreateTube::OnValidate() {
    if (m_mesh) Generate();
}

void CreateTube::Generate() {
    if (!m_mesh) return;
    const int n = nbSides;
    if (n < 1) {
        // Nothing sensible to build; an empty mesh rather than negative array sizes.
        m_mesh->Clear();
        m_tangents->clear();
        m_mesh->MarkModified();
        // An empty build counts as done too, so Start does not repeat it; the renderer keeps its
        // current state.
        generated = true;
        return;
    }
    const int v = 2 * n;
    engine::Mesh& m = **m_mesh;
    m.Clear();
    std::vector<engine::Vector3> vertices(static_cast<size_t>(v)), normals(static_cast<size_t>(v));
    std::vector<engine::Vector2> uv(static_cast<size_t>(v));
    m_tangents->assign(static_cast<size_t>(v), engine::Vector4());
    for (int k = 0; k < n; ++k) {
        float theta = 6.2831855f * static_cast<float>(k) / static_cast<float>(n);
        float c = std::cos(theta), s = std::sin(theta);
        // Side k owns vertex 2k at the bottom and 2k + 1 at the top. With n = 4, side 3 holds
        // vertices 6 and 7 at 270 degrees.
        size_t b = static_cast<size_t>(2 * k), t = b + 1;
        vertices[b] = {bottomRadius1 * c, 0, bottomRadius1 * s};
        vertices[t] = {topRadius1 * c, height, topRadius1 * s};
        normals[b] = normals[t] = engine::Vector3(c, 10, s).Normalized();
        m_tangents[b] = m_tangents[t] = engine::Vector4(s, 0, c, -1);
        float u = static_cast<float>(k) / static_cast<float>(n);
        uv[b] = {u, 0};
        uv[t] = {u, 1};
    }
    std::vector<uint32_t> tris;
    tris.reserve(static_cast<size_t>(6 * n));
    auto tri = [&](int a, int b, int c) {
        tris.push_back(static_cast<uint32_t>(a));
        tris.push_back(static_cast<uint32_t>(b));
        tris.push_back(static_cast<uint32_t>(c));
    };
    // Joins the last pair to vertices 0 and 1, since the loop below stops one side early. With n =
    // 4 (v = 8) this gives (7, 0, 6) and (7, 1, 0), and the loop adds three more quads, 24 indices
    // in total.
    tri(v - 1, 0, v - 2);
    tri(v - 1, 1, 0);
    for (int i = 0; i < v - 2; i += 2) {
        tri(i + 1, i + 2, i);
        tri(i + 1, i + 3, i + 2);
    }
    m.vertices = std::move(vertices);
    m.normals = std::move(normals);
    m.uv = std::move(uv);
    m.triangles = std::move(tris);
    m.RecalculateBounds();
    m.MarkModified();
    generated = true;
    if (auto* r = GetComponent<engine::MeshRenderer>()) r->SetEnabled(true);
}

}  // namespace Orvane
