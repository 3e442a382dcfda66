#pragma once
// The mesh of one terrain tile at a level of detail, its edges stitched to coarser neighbours.
#include <memory>

#include "engine/render/Mesh.h"

namespace engine {

class TerrainData;

/// Sample step of the tile on each side (0: no neighbour there). Left is -x, right +x,
/// bottom -z, top +z, as the terrain's neighbour links are named.
struct TerrainEdgeSteps {
    int left = 0, bottom = 0, right = 0, top = 0;
    bool operator==(const TerrainEdgeSteps&) const = default;
};

/// A grid over every `step`-th height sample (the last row and column always included). Where a
/// neighbour is drawn with a larger step, this tile's vertices along the shared edge are moved
/// onto the straight segments between the neighbour's samples, so the two surfaces meet without
/// a crack. Vertices are in the tile's local space.
std::shared_ptr<Mesh> BuildTerrainTileMesh(const TerrainData& d, int step, const TerrainEdgeSteps& edges = {});

}  // namespace engine
