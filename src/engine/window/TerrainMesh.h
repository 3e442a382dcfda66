#pragma once
// The mesh of one terrain tile at a level of detail, its edges stitched to coarser neighbours.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/Mesh.h"

namespace engine {

class TerrainData;

/// Sample step of the tile on each side (0: no neighbour there). Left is -x, right +x,
/// bottom -z, top +z, as the terrain's neighbour links are named.
struct TerrainEdgeSteps {
    int left = 0, bottom = 0, right = 0, top = 0;
    bool operator==(const TerrainEdgeSteps&) const = default;
};

/// A square block of a tile mesh's cells: its triangles are the index range [first, first + count)
/// and its vertices lie in the local box [lo, hi], so a renderer can leave out blocks out of view.
struct TerrainMeshChunk {
    uint32_t first = 0, count = 0;
    Vector3 lo, hi;
};

/// Cells per side of a chunk (the last chunk of a row or column may be smaller).
inline constexpr int kTerrainChunkCells = 32;

/// A grid over every `step`-th height sample (the last row and column always included). Where a
/// neighbour is drawn with a larger step, this tile's vertices along the shared edge are moved
/// onto the straight segments between the neighbour's samples, so the two surfaces meet without
/// a crack. Vertices are in the tile's local space. Triangles are ordered chunk by chunk (row-major
/// chunks of kTerrainChunkCells cells), their ranges written to `chunks` when given.
std::shared_ptr<Mesh> BuildTerrainTileMesh(const TerrainData& d, int step, const TerrainEdgeSteps& edges = {},
                                           std::vector<TerrainMeshChunk>* chunks = nullptr);

/// Steps a tile mesh can be drawn with: 1, 2, 4, ... up to kTerrainMaxStep.
inline constexpr int kTerrainMaxStep = 16;

/// The worst vertical distance (world units) between the full-resolution surface and the grid
/// of every step-th sample, for steps 1, 2, 4 ... kTerrainMaxStep (index log2(step)); never
/// smaller than that of a finer step, so a tolerance picks the coarsest step that meets it.
std::vector<float> TerrainStepErrors(const TerrainData& d);

}  // namespace engine
