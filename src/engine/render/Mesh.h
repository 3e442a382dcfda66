#pragma once
// Triangle meshes: vertex arrays kept on the CPU, uploaded by the renderer when `version` changes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Geometry.h"
#include "engine/math/Vector.h"

namespace engine {

class Mesh {
public:
    std::string name;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;  ///< empty: flat normals are computed on upload
    std::vector<Vector2> uv;
    std::vector<Color> colors;        ///< optional per-vertex tint
    std::vector<uint32_t> triangles;  ///< three indices per triangle, clockwise seen from the front
    /// A closed surface whose inside is never seen: the renderer skips its back faces (set by
    /// the solid primitives; leave false for open or single-sided shapes, which show both sides).
    bool closed = false;

    /// Removes every vertex and triangle.
    void Clear();
    /// Smooth normals from the triangles (area weighted).
    void RecalculateNormals();
    void RecalculateBounds();
    const Bounds& bounds() const { return bounds_; }
    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int triangleCount() const { return static_cast<int>(triangles.size() / 3); }
    /// Call after editing the arrays so that the renderer re-uploads them.
    void MarkModified() { ++version_; }
    uint64_t version() const { return version_; }

private:
    Bounds bounds_;
    uint64_t version_ = 1;
};

/// Procedural shapes, centred on the origin, unit-sized unless stated.
namespace PrimitiveMesh {
/// Box of the given size.
std::shared_ptr<Mesh> Box(Vector3 size = {1, 1, 1});
/// UV sphere of `radius` with `segments` around and segments/2 rings.
std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24);
/// Capped cylinder along y, from -height/2 to +height/2.
std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
/// Cone along y: base at -height/2, apex at +height/2.
std::shared_ptr<Mesh> Cone(float radius = 0.5f, float height = 1.0f, int segments = 24);
/// Capsule along y of total `height` (at least 2 × radius).
std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 24);
/// Flat plane in x-z facing +y, `size` × `size`, `subdivisions` quads per side.
std::shared_ptr<Mesh> Plane(float size = 10.0f, int subdivisions = 1);
/// Camera-facing unit quad in x-y (used for billboards).
std::shared_ptr<Mesh> Quad(float size = 1.0f);
}  // namespace PrimitiveMesh

}  // namespace engine
