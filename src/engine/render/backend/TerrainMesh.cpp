#include "engine/render/backend/TerrainMesh.h"

#include <algorithm>
#include <vector>

#include "engine/terrain/TerrainData.h"

namespace engine {

std::shared_ptr<Mesh> BuildTerrainTileMesh(const TerrainData& d, int step, const TerrainEdgeSteps& edges) {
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
            if (zi == 0 && edges.bottom > step) h = coarseHeight(edges.bottom, gx, alongX(gz));
            else if (zi == n && edges.top > step) h = coarseHeight(edges.top, gx, alongX(gz));
            else if (xi == 0 && edges.left > step) h = coarseHeight(edges.left, gz, alongZ(gx));
            else if (xi == n && edges.right > step) h = coarseHeight(edges.right, gz, alongZ(gx));
            m->vertices.push_back({gx * cellX, h * size.y, gz * cellZ});
            // Normals from the full-resolution grid, so coarse tiles light like fine ones.
            float dx = (d.GetHeight(gx + 1, gz) - d.GetHeight(gx - 1, gz)) * size.y / (2 * cellX);
            float dz = (d.GetHeight(gx, gz + 1) - d.GetHeight(gx, gz - 1)) * size.y / (2 * cellZ);
            m->normals.push_back(Vector3{-dx, 1, -dz}.Normalized());
            // The surface colour comes from the layer textures, blended per pixel.
            m->colors.push_back(Color::White());
            m->uv.push_back({gx * cellX / 8.0f, gz * cellZ / 8.0f});
        }
    const uint32_t row = static_cast<uint32_t>(n + 1);
    m->triangles.reserve(static_cast<size_t>(n) * n * 6);
    for (int zi = 0; zi < n; ++zi)
        for (int xi = 0; xi < n; ++xi) {
            uint32_t a = zi * row + xi;
            m->triangles.insert(m->triangles.end(), {a, a + row, a + row + 1, a, a + row + 1, a + 1});
        }
    m->RecalculateBounds();
    m->MarkModified();
    return m;
}

}  // namespace engine
