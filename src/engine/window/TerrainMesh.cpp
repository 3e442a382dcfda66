#include "engine/window/TerrainMesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/terrain/TerrainData.h"

namespace engine {

std::shared_ptr<Mesh> BuildTerrainTileMesh(const TerrainData& d, int step, const TerrainEdgeSteps& edges,
                                           std::vector<TerrainMeshChunk>* chunks) {
    const int res = std::max(d.heightmapResolution(), 2);
    const Vector3 size = d.size();
    step = std::max(step, 1);
    // Rounded up, so a resolution that the step does not divide still reaches the far edge.
    const int n = std::max((res - 1 + step - 1) / step, 1);
    auto m = std::make_shared<Mesh>();
    m->name = "Terrain";
    auto sampleIndex = [&](int i) { return std::min(i * step, res - 1); };
    const float cellX = size.x / (res - 1), cellZ = size.z / (res - 1);
    // Height of sample g along an edge as a neighbour with step `coarse` draws it: the straight
    // segment between its samples either side (its last segment may be shorter, like ours).
    auto coarseHeight = [&](int coarse, int g, auto sampleAt) {
        int g0 = g / coarse * coarse, g1 = std::min(g0 + coarse, res - 1);
        if (g0 == g || g1 <= g0) return sampleAt(g);
        float t = static_cast<float>(g - g0) / static_cast<float>(g1 - g0);
        return sampleAt(g0) + (sampleAt(g1) - sampleAt(g0)) * t;
    };
    m->vertices.reserve(static_cast<size_t>(n + 1) * (n + 1));
    for (int zi = 0; zi <= n; ++zi)
        for (int xi = 0; xi <= n; ++xi) {
            int gx = sampleIndex(xi), gz = sampleIndex(zi);
            float h = d.GetHeight(gx, gz);
            // Corners are samples of every step, so each vertex is moved by one edge at most.
            auto alongX = [&](int z) { return [&d, z](int x) { return d.GetHeight(x, z); }; };
            auto alongZ = [&](int x) { return [&d, x](int z) { return d.GetHeight(x, z); }; };
            if (zi == 0 && edges.bottom > step)
                h = coarseHeight(edges.bottom, gx, alongX(gz));
            else if (zi == n && edges.top > step)
                h = coarseHeight(edges.top, gx, alongX(gz));
            else if (xi == 0 && edges.left > step)
                h = coarseHeight(edges.left, gz, alongZ(gx));
            else if (xi == n && edges.right > step)
                h = coarseHeight(edges.right, gz, alongZ(gx));
            m->vertices.push_back({gx * cellX, h * size.y, gz * cellZ});
            // Normals from the full-resolution grid, so coarse tiles light like fine ones. On the
            // tile's border the difference is one-sided, over one cell: taken over two cells as
            // inside, it halved the slope there, and the flattened normals drew a line along
            // every tile edge (dark or bright with the sun's side).
            const int x0 = std::max(gx - 1, 0), x1 = std::min(gx + 1, res - 1);
            const int z0 = std::max(gz - 1, 0), z1 = std::min(gz + 1, res - 1);
            float dx = (d.GetHeight(x1, gz) - d.GetHeight(x0, gz)) * size.y / (static_cast<float>(x1 - x0) * cellX);
            float dz = (d.GetHeight(gx, z1) - d.GetHeight(gx, z0)) * size.y / (static_cast<float>(z1 - z0) * cellZ);
            m->normals.push_back(Vector3{-dx, 1, -dz}.Normalized());
            // The surface colour comes from the layer textures, blended per pixel.
            m->colors.push_back(Color::White());
            m->uv.push_back({gx * cellX / 8.0f, gz * cellZ / 8.0f});
        }
    const uint32_t row = static_cast<uint32_t>(n + 1);
    m->triangles.reserve(static_cast<size_t>(n) * n * 6);
    if (chunks) chunks->clear();
    // Chunk by chunk: a chunk's cells are one index range, and its vertices are reused while
    // they are still in a vertex cache of a few dozen entries.
    for (int cz = 0; cz < n; cz += kTerrainChunkCells)
        for (int cx = 0; cx < n; cx += kTerrainChunkCells) {
            const int zEnd = std::min(cz + kTerrainChunkCells, n), xEnd = std::min(cx + kTerrainChunkCells, n);
            TerrainMeshChunk c;
            c.first = static_cast<uint32_t>(m->triangles.size());
            for (int zi = cz; zi < zEnd; ++zi)
                for (int xi = cx; xi < xEnd; ++xi) {
                    uint32_t a = zi * row + xi;
                    m->triangles.insert(m->triangles.end(), {a, a + row, a + row + 1, a, a + row + 1, a + 1});
                }
            c.count = static_cast<uint32_t>(m->triangles.size()) - c.first;
            if (!chunks) continue;
            c.lo = c.hi = m->vertices[cz * row + cx];
            for (int zi = cz; zi <= zEnd; ++zi)
                for (int xi = cx; xi <= xEnd; ++xi) {
                    const Vector3& v = m->vertices[zi * row + xi];
                    c.lo = Vector3::Min(c.lo, v);
                    c.hi = Vector3::Max(c.hi, v);
                }
            chunks->push_back(c);
        }
    m->RecalculateBounds();
    m->MarkModified();
    return m;
}

std::vector<float> TerrainStepErrors(const TerrainData& d) {
    const int res = std::max(d.heightmapResolution(), 2);
    const float scale = d.size().y;
    std::vector<float> errors{0.0f};
    for (int step = 2; step <= kTerrainMaxStep; step *= 2) {
        float worst = errors.back();
        // Every sample against the triangle of the coarse cell it falls in (cells split along
        // the diagonal from their low corner to their high corner, as the mesh is).
        for (int z0 = 0; z0 < res - 1; z0 += step)
            for (int x0 = 0; x0 < res - 1; x0 += step) {
                const int z1 = std::min(z0 + step, res - 1), x1 = std::min(x0 + step, res - 1);
                const float h00 = d.GetHeight(x0, z0), h10 = d.GetHeight(x1, z0), h01 = d.GetHeight(x0, z1),
                            h11 = d.GetHeight(x1, z1);
                for (int z = z0; z <= z1; ++z)
                    for (int x = x0; x <= x1; ++x) {
                        const float u = static_cast<float>(x - x0) / static_cast<float>(x1 - x0);
                        const float v = static_cast<float>(z - z0) / static_cast<float>(z1 - z0);
                        const float h =
                            v >= u ? h00 + (h11 - h01) * u + (h01 - h00) * v : h00 + (h10 - h00) * u + (h11 - h10) * v;
                        worst = std::max(worst, std::fabs(h - d.GetHeight(x, z)) * scale);
                    }
            }
        errors.push_back(worst);
    }
    return errors;
}

}  // namespace engine
