/*
 * Maintains the derived data of a mesh (normals, bounds, version) and builds the primitive shapes.
 * A builder appends vertices with outward normals, joins them by index, and hands the mesh to
 * Finish, which corrects the winding from those normals, computes the bounds and marks the mesh
 * modified. Rows of vertices are laid out one after another, so index arithmetic with a row length
 * of segments + 1 finds the neighbour above. Vertices are duplicated wherever normals or texture
 * coordinates must differ at one position.
 */
#include "engine/render/Mesh.h"

#include <cmath>

namespace engine {

void Mesh::Clear() {
    vertices.clear();
    normals.clear();
    uv.clear();
    colors.clear();
    triangles.clear();
    bounds_ = {};
    MarkModified();
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3::Zero());
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        uint32_t a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        // A triangle with an index out of range is skipped, so a half-edited mesh does not read or
        // write past the arrays.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Left-handed: a clockwise triangle seen from the front has this cross product facing the viewer.
        Vector3 n = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        // The cross product is left unnormalised: its length is twice the triangle's area, which
        // is what makes large faces weigh more in the shared normal.
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (auto& n : normals) n = n.Normalized();
    MarkModified();
}

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        bounds_ = {};
        return;
    }
    // Starting from the first vertex rather than zero keeps the origin out of the box when the
    // mesh lies away from it.
    Vector3 mn = vertices[0], mx = vertices[0];
    for (auto& v : vertices) {
        mn = Vector3::Min(mn, v);
        mx = Vector3::Max(mx, v);
    }
    // The version is not raised here, so a caller that also edited the arrays still has to call
    // MarkModified.
    bounds_.SetMinMax(mn, mx);
}

namespace PrimitiveMesh {
namespace {

// Builders author vertices with outward normals and let this fix the winding, so every
// primitive is clockwise from outside whatever order its loops produce.
void FixWinding(Mesh& m) {
    // Compares each face's cross product with the sum of its corner normals and swaps two indices
    // when they point apart. This needs one normal per vertex and valid indices, both of which the
    // builders supply. Triangles without area give a dot product of 0 and stay as they are.
    for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
        uint32_t a = m.triangles[i], b = m.triangles[i + 1], c = m.triangles[i + 2];
        Vector3 face = Vector3::Cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
        Vector3 want = m.normals[a] + m.normals[b] + m.normals[c];
        if (Vector3::Dot(face, want) < 0) std::swap(m.triangles[i + 1], m.triangles[i + 2]);
    }
}

std::shared_ptr<Mesh> Finish(std::shared_ptr<Mesh> m, const char* name) {
    m->name = name;
    FixWinding(*m);
    m->RecalculateBounds();
    m->MarkModified();
    return m;
}

uint32_t AddVertex(Mesh& m, Vector3 p, Vector3 n, Vector2 t) {
    m.vertices.push_back(p);
    m.normals.push_back(n);
    m.uv.push_back(t);
    // The returned index is what the builders pass on to AddQuad.
    return static_cast<uint32_t>(m.vertices.size() - 1);
}

void AddQuad(Mesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Corners must go round the outline in order, since the quad is split along the diagonal from
    // a to c.
    m.triangles.insert(m.triangles.end(), {a, b, c, a, c, d});
}

// A ring of `segments` + 1 vertices (the seam is duplicated for the texture) at height y.
void Ring(Mesh& m, float radius, float y, int segments, float v, Vector3 (*normal)(float, float, float), float slope) {
    // Runs to `segments` inclusive: the last vertex repeats the first position but has texture u =
    // 1 instead of 0, otherwise the last side would squeeze the whole texture backwards.
    for (int i = 0; i <= segments; ++i) {
        float a = 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(segments);
        float c = std::cos(a), s = std::sin(a);
        AddVertex(m, {c * radius, y, s * radius}, normal(c, s, slope), {static_cast<float>(i) / segments, v});
    }
}

// `slope` tilts the normal upwards. For a cone of radius 1 and height 2 it is 0.5, and (1, 0.5) is
// perpendicular to the side's direction (-1, 2).
Vector3 SideNormal(float c, float s, float slope) { return Vector3(c, slope, s).Normalized(); }

void Cap(Mesh& m, float radius, float y, int segments, float ny) {
    // The cap has its own rim vertices instead of reusing the side's, so its flat normal gives a
    // hard edge.
    uint32_t centre = AddVertex(m, {0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
    uint32_t first = static_cast<uint32_t>(m.vertices.size());
    for (int i = 0; i <= segments; ++i) {
        float a = 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(segments);
        float c = std::cos(a), s = std::sin(a);
        AddVertex(m, {c * radius, y, s * radius}, {0, ny, 0}, {0.5f + c * 0.5f, 0.5f + s * 0.5f});
    }
    for (int i = 0; i < segments; ++i) m.triangles.insert(m.triangles.end(), {centre, first + i, first + i + 1});
}

}  // namespace

std::shared_ptr<Mesh> Box(Vector3 size) {
    auto m = std::make_shared<Mesh>();
    Vector3 h = size * 0.5f;
    // Each row holds a face's normal and the directions in which texture u and v grow.
    const Vector3 axes[6][3] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    for (auto& f : axes) {
        Vector3 n = f[0], u = f[1], v = f[2];
        // For size (2, 4, 6), h is (1, 2, 3); the +x face then has its centre at (1, 0, 0), and
        // its first corner is (1, -2, -3).
        Vector3 c = Vector3::Scale(n, h);
        Vector3 du = Vector3::Scale(u, h), dv = Vector3::Scale(v, h);
        uint32_t a = AddVertex(*m, c - du - dv, n, {0, 0});
        uint32_t b = AddVertex(*m, c - du + dv, n, {0, 1});
        uint32_t cc = AddVertex(*m, c + du + dv, n, {1, 1});
        uint32_t d = AddVertex(*m, c + du - dv, n, {1, 0});
        AddQuad(*m, a, b, cc, d);
    }
    m->closed = true;
    return Finish(m, "Box");
}

std::shared_ptr<Mesh> Sphere(float radius, int segments) {
    auto m = std::make_shared<Mesh>();
    segments = segments < 4 ? 4 : segments;
    int rings = segments / 2;
    for (int r = 0; r <= rings; ++r) {
        // phi runs from the bottom pole (y = -1) to the top. With 24 segments there are 12 rings,
        // hence 13 rows of 25 vertices.
        float phi = Mathf::PI * static_cast<float>(r) / static_cast<float>(rings);
        float y = -std::cos(phi), rr = std::sin(phi);
        for (int i = 0; i <= segments; ++i) {
            float a = 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(segments);
            Vector3 n{std::cos(a) * rr, y, std::sin(a) * rr};
            AddVertex(*m, n * radius, n, {static_cast<float>(i) / segments, static_cast<float>(r) / rings});
        }
    }
    uint32_t row = static_cast<uint32_t>(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < segments; ++i) {
            uint32_t a = r * row + i;
            AddQuad(*m, a, a + row, a + row + 1, a + 1);
        }
    m->closed = true;
    return Finish(m, "Sphere");
}

std::shared_ptr<Mesh> Cylinder(float radius, float height, int segments) {
    auto m = std::make_shared<Mesh>();
    segments = segments < 3 ? 3 : segments;
    float h = height * 0.5f;
    // The two rings must come before the caps, because the side indices below assume that they
    // start at vertex 0.
    Ring(*m, radius, -h, segments, 0, SideNormal, 0);
    Ring(*m, radius, h, segments, 1, SideNormal, 0);
    uint32_t row = static_cast<uint32_t>(segments + 1);
    for (int i = 0; i < segments; ++i) AddQuad(*m, i, i + row, i + row + 1, i + 1);
    Cap(*m, radius, h, segments, 1);
    Cap(*m, radius, -h, segments, -1);
    m->closed = true;
    return Finish(m, "Cylinder");
}

std::shared_ptr<Mesh> Cone(float radius, float height, int segments) {
    auto m = std::make_shared<Mesh>();
    segments = segments < 3 ? 3 : segments;
    float h = height * 0.5f;
    // Rise of the side normal per unit outwards; a height of 0 would otherwise divide by zero.
    float slope = height > 0 ? radius / height : 0;
    Ring(*m, radius, -h, segments, 0, SideNormal, slope);
    // The apex is a ring of coincident points so each side keeps its own normal.
    Ring(*m, 0.0f, h, segments, 1, SideNormal, slope);
    uint32_t row = static_cast<uint32_t>(segments + 1);
    for (int i = 0; i < segments; ++i)
        m->triangles.insert(m->triangles.end(), {static_cast<uint32_t>(i), i + row, static_cast<uint32_t>(i + 1)});
    Cap(*m, radius, -h, segments, -1);
    m->closed = true;
    return Finish(m, "Cone");
}

std::shared_ptr<Mesh> Capsule(float radius, float height, int segments) {
    auto m = std::make_shared<Mesh>();
    segments = segments < 4 ? 4 : segments;
    // The two hemispheres alone take up 2 × radius, so a smaller height would make `half` negative
    // and push them through each other.
    if (height < 2 * radius) height = 2 * radius;
    float half = height * 0.5f - radius;  // centre of each hemisphere
    int rings = segments / 2;             // even: the equator row is duplicated between halves
    // An even count puts a row exactly on the equator, where the sphere is cut in two; 6 segments
    // give 3 rings, raised to 4.
    if (rings % 2) ++rings;
    for (int r = 0; r <= rings + 1; ++r) {
        // With 12 rings, rows 6 and 7 both use rr = 6: the first is shifted down by `half`, the
        // second up. The quads between them form the straight wall.
        int rr = r <= rings / 2 ? r : r - 1;
        float phi = Mathf::PI * static_cast<float>(rr) / static_cast<float>(rings);
        float y = -std::cos(phi), ring = std::sin(phi);
        float offset = r <= rings / 2 ? -half : half;
        for (int i = 0; i <= segments; ++i) {
            float a = 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(segments);
            Vector3 n{std::cos(a) * ring, y, std::sin(a) * ring};
            Vector3 p = n * radius + Vector3{0, offset, 0};
            // v follows the height rather than the angle, so the texture runs evenly from 0 at the
            // bottom to 1 at the top.
            AddVertex(*m, p, n, {static_cast<float>(i) / segments, (p.y / height) + 0.5f});
        }
    }
    uint32_t row = static_cast<uint32_t>(segments + 1);
    for (int r = 0; r <= rings; ++r)
        for (int i = 0; i < segments; ++i) {
            uint32_t a = r * row + i;
            AddQuad(*m, a, a + row, a + row + 1, a + 1);
        }
    m->closed = true;
    return Finish(m, "Capsule");
}

std::shared_ptr<Mesh> Plane(float size, int subdivisions) {
    auto m = std::make_shared<Mesh>();
    int n = subdivisions < 1 ? 1 : subdivisions;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            float fx = static_cast<float>(x) / n, fz = static_cast<float>(z) / n;
            AddVertex(*m, {(fx - 0.5f) * size, 0, (fz - 0.5f) * size}, {0, 1, 0}, {fx, fz});
        }
    // With 2 subdivisions the grid is 3 × 3 vertices, so a row is 3 long and the 4 quads give 8
    // triangles.
    uint32_t row = static_cast<uint32_t>(n + 1);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            uint32_t a = z * row + x;
            AddQuad(*m, a, a + row, a + row + 1, a + 1);
        }
    // `closed` stays false, so the plane shows from below as well.
    return Finish(m, "Plane");
}

std::shared_ptr<Mesh> Quad(float size) {
    auto m = std::make_shared<Mesh>();
    float h = size * 0.5f;
    // The normal points to -z, towards a viewer looking along +z.
    Vector3 n{0, 0, -1};
    uint32_t a = AddVertex(*m, {-h, -h, 0}, n, {0, 0});
    uint32_t b = AddVertex(*m, {-h, h, 0}, n, {0, 1});
    uint32_t c = AddVertex(*m, {h, h, 0}, n, {1, 1});
    uint32_t d = AddVertex(*m, {h, -h, 0}, n, {1, 0});
    AddQuad(*m, a, b, c, d);
    return Finish(m, "Quad");
}

}  // namespace PrimitiveMesh
}  // namespace engine
