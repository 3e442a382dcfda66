/*
 * Holds a terrain's grids and bumps a change counter when their content is replaced, so readers
 * can compare versions instead of arrays. An empty height or weight array stands for the default
 * content: single-cell reads answer that default directly, while whole-array access and block
 * writes build the array first. Changing a resolution, the texture layers or the grass prototypes
 * discards the content laid out for the old shape, so set these before filling the grids.
 */
#include "engine/terrain/TerrainData.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Debug.h"

namespace engine {

namespace {
// Beyond these a single grid is gigabytes (and the byte counts of a few more doublings wrap):
// a value above is an authoring mistake, reported and replaced by the largest allowed.
int Bounded(const char* what, int resolution, int lowest, int highest) {
    // Only the upper bound is reported; a low value is raised silently. For the height grid 5000
    // logs an error and becomes 4097, while 1 just becomes 2.
    if (resolution > highest) {
        Debug::LogErrorFormat("TerrainData: {} resolution {} is above the largest allowed, {}; using {}", what,
                              resolution, highest, highest);
        return highest;
    }
    return std::max(resolution, lowest);
}
}  // namespace

void TerrainData::SetHeightmapResolution(int resolution) {
    // At least two samples per side are needed, because GetInterpolatedHeight reads a sample and
    // its neighbour in both directions.
    heightmapResolution_ = Bounded("heightmap", resolution, 2, kMaxHeightmapResolution);
    // The clear must come first: shrink_to_fit releases the block only when the size is 0.
    heights_.clear();
    heights_.shrink_to_fit();
    ++heightsVersion_;
}

void TerrainData::SetAlphamapResolution(int resolution) {
    alphamapResolution_ = Bounded("alphamap", resolution, 1, kMaxAlphamapResolution);
    ResetAlphamaps();
}

void TerrainData::ResetAlphamaps() {
    alphamaps_.clear();
    alphamaps_.shrink_to_fit();
    ++alphamapsVersion_;
}

void TerrainData::MaterializeHeights() const {
    // The version stays unchanged, since the stored zeros equal what GetHeight returned for the
    // empty grid.
    if (heights_.empty()) heights_.assign(static_cast<size_t>(heightmapResolution_) * heightmapResolution_, 0.0f);
}

void TerrainData::MaterializeAlphamaps() const {
    const size_t layers = terrainLayers_.size();
    // Without layers the map would have no elements, so it stays empty.
    if (!alphamaps_.empty() || layers == 0) return;
    alphamaps_.assign(static_cast<size_t>(alphamapResolution_) * alphamapResolution_ * layers, 0.0f);
    // The weights of one cell lie side by side, so stepping by the layer count hits layer 0 of
    // each cell: with 3 layers, indices 0, 3, 6.
    for (size_t i = 0; i < alphamaps_.size(); i += layers) alphamaps_[i] = 1.0f;
}

const LargeArray<float>& TerrainData::heights() const {
    MaterializeHeights();
    return heights_;
}

const LargeArray<float>& TerrainData::alphamaps() const {
    MaterializeAlphamaps();
    return alphamaps_;
}

bool TerrainData::SwapHeights(LargeArray<float>& grid) {
    const size_t n = static_cast<size_t>(heightmapResolution_) * heightmapResolution_;
    // The other methods index by the resolution alone, so a grid of another size would be read out
    // of bounds.
    if (grid.size() != n) {
        Debug::LogErrorFormat("TerrainData: SwapHeights got {} heights, the grid has {}", grid.size(), n);
        return false;
    }
    heights_.swap(grid);
    ++heightsVersion_;
    return true;
}

bool TerrainData::SwapAlphamaps(LargeArray<float>& map, int layers) {
    const size_t n = static_cast<size_t>(alphamapResolution_) * alphamapResolution_ * alphamapLayers();
    // The layer count is compared as well as the size, since an equal total could still be laid
    // out differently. The n == 0 test refuses an empty map on a terrain without layers, which
    // would otherwise match.
    if (layers != alphamapLayers() || map.size() != n || n == 0) {
        Debug::LogErrorFormat("TerrainData: SwapAlphamaps got {} weights in {} layers, the terrain has {} in {}",
                              map.size(), layers, n, alphamapLayers());
        return false;
    }
    alphamaps_.swap(map);
    ++alphamapsVersion_;
    return true;
}

void TerrainData::SetDetailResolution(int resolution, int resolutionPerPatch) {
    detailResolution_ = Bounded("detail", resolution, 0, kMaxDetailResolution);
    detailResolutionPerPatch_ = Bounded("detail patch", resolutionPerPatch, 1, kMaxDetailResolutionPerPatch);
    // Each layer is resized and zeroed together, which keeps it at resolution² cells as the index
    // in SetDetailLayer requires.
    for (auto& layer : detailLayers_) layer.assign(static_cast<size_t>(detailResolution_) * detailResolution_, 0);
    ++detailsVersion_;
}

float TerrainData::GetHeight(int x, int z) const {
    // Coordinates outside the grid read the nearest edge sample, unlike GetAlphamap, which returns
    // 0 there.
    x = std::clamp(x, 0, heightmapResolution_ - 1);
    z = std::clamp(z, 0, heightmapResolution_ - 1);
    if (heights_.empty()) return 0.0f;
    return heights_[static_cast<size_t>(z) * heightmapResolution_ + x];
}

void TerrainData::SetHeights(int xBase, int zBase, int width, int height, const float* values) {
    // This happens even if the block misses the grid entirely, so heightsUntouched is false after
    // any call.
    MaterializeHeights();
    for (int z = 0; z < height; z++) {
        const int gz = zBase + z;
        if (gz < 0 || gz >= heightmapResolution_) continue;
        for (int x = 0; x < width; x++) {
            // Clipping skips cells without shifting the source: with xBase -2 and width 5, x = 2
            // is the first column stored, and it lands in grid column 0.
            const int gx = xBase + x;
            if (gx < 0 || gx >= heightmapResolution_) continue;
            heights_[static_cast<size_t>(gz) * heightmapResolution_ + gx] =
                std::clamp(values[static_cast<size_t>(z) * width + x], 0.0f, 1.0f);
        }
    }
    ++heightsVersion_;
}

float TerrainData::GetInterpolatedHeight(float x, float z) const {
    const float last = static_cast<float>(heightmapResolution_ - 1);
    const float fx = std::clamp(x, 0.0f, 1.0f) * last, fz = std::clamp(z, 0.0f, 1.0f) * last;
    // Capping at resolution - 2 keeps the right-hand neighbour inside the grid. With 33 samples, x
    // = 1 gives fx 32, x0 31 and tx 1, which yields exactly the last sample.
    const int x0 = std::min(static_cast<int>(fx), heightmapResolution_ - 2);
    const int z0 = std::min(static_cast<int>(fz), heightmapResolution_ - 2);
    const float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
    const float h00 = GetHeight(x0, z0), h10 = GetHeight(x0 + 1, z0);
    const float h01 = GetHeight(x0, z0 + 1), h11 = GetHeight(x0 + 1, z0 + 1);
    // Blends along x on both rows first, then along z between the results. A blended 0.5 with a
    // size_.y of 600 returns 300.
    const float h0 = h00 + (h10 - h00) * tx, h1 = h01 + (h11 - h01) * tx;
    return (h0 + (h1 - h0) * tz) * size_.y;
}

float TerrainData::GetAlphamap(int x, int z, int layer) const {
    const int layers = alphamapLayers();
    if (layer < 0 || layer >= layers || x < 0 || z < 0 || x >= alphamapResolution_ || z >= alphamapResolution_)
        return 0.0f;
    if (alphamaps_.empty()) return layer == 0 ? 1.0f : 0.0f;
    // With resolution 16 and 3 layers, cell x 2, z 1, layer 1 is at (16 + 2) * 3 + 1 = 55.
    return alphamaps_[(static_cast<size_t>(z) * alphamapResolution_ + x) * layers + layer];
}

void TerrainData::SetAlphamaps(int xBase, int zBase, int width, int height, int layers, const float* values) {
    if (layers != alphamapLayers()) {
        Debug::LogErrorFormat("TerrainData: SetAlphamaps got {} layers, the terrain has {}", layers, alphamapLayers());
        return;
    }
    MaterializeAlphamaps();
    // Source and map rows have the same length and start only in this case, so a row is contiguous
    // in both.
    if (xBase == 0 && width == alphamapResolution_) {  // whole rows: one block copy each
        for (int z = 0; z < height; z++) {
            const int gz = zBase + z;
            if (gz < 0 || gz >= alphamapResolution_) continue;
            const size_t row = static_cast<size_t>(width) * layers;
            std::copy(values + static_cast<size_t>(z) * row, values + static_cast<size_t>(z + 1) * row,
                      alphamaps_.data() + static_cast<size_t>(gz) * row);
        }
        ++alphamapsVersion_;
        return;
    }
    for (int z = 0; z < height; z++) {
        const int gz = zBase + z;
        if (gz < 0 || gz >= alphamapResolution_) continue;
        for (int x = 0; x < width; x++) {
            const int gx = xBase + x;
            if (gx < 0 || gx >= alphamapResolution_) continue;
            const float* src = values + (static_cast<size_t>(z) * width + x) * layers;
            float* dst = alphamaps_.data() + (static_cast<size_t>(gz) * alphamapResolution_ + gx) * layers;
            std::copy(src, src + layers, dst);
        }
    }
    ++alphamapsVersion_;
}

const std::vector<int>& TerrainData::GetDetailLayer(int layer) const {
    // Static, so the returned reference stays valid after the call.
    static const std::vector<int> empty;
    if (layer < 0 || layer >= static_cast<int>(detailLayers_.size())) return empty;
    return detailLayers_[layer];
}

void TerrainData::SetDetailLayer(int xBase, int zBase, int layer, int width, int height, const int* values) {
    if (layer < 0 || layer >= static_cast<int>(detailLayers_.size())) {
        Debug::LogErrorFormat("TerrainData: no grass layer {} (the terrain has {})", layer, detailLayers_.size());
        return;
    }
    auto& dst = detailLayers_[layer];
    for (int z = 0; z < height; z++) {
        const int gz = zBase + z;
        if (gz < 0 || gz >= detailResolution_) continue;
        for (int x = 0; x < width; x++) {
            const int gx = xBase + x;
            if (gx < 0 || gx >= detailResolution_) continue;
            // Negative counts are stored as 0.
            dst[static_cast<size_t>(gz) * detailResolution_ + gx] =
                std::max(values[static_cast<size_t>(z) * width + x], 0);
        }
    }
    ++detailsVersion_;
}

void TerrainData::SetTreeInstances(std::vector<TreeInstance> trees) {
    treeInstances_ = std::move(trees);
    ++treesVersion_;
}

void TerrainData::SetBaseMapResolution(int resolution) {
    // No counter moves here, as none of the stored arrays is sized by this value.
    baseMapResolution_ = Bounded("base map", resolution, 16, kMaxBaseMapResolution);
}

void TerrainData::SetTerrainLayers(std::vector<TerrainLayer> layers) {
    terrainLayers_ = std::move(layers);
    // Only empties the map; the next materialisation reads the new layer count from
    // terrainLayers_, and the old weights would not fit its layout.
    ResetAlphamaps();
    ++prototypesVersion_;
}

void TerrainData::SetDetailPrototypes(std::vector<DetailPrototype> prototypes) {
    detailPrototypes_ = std::move(prototypes);
    // One zeroed layer per prototype keeps detailLayerCount, which counts prototypes, equal to the
    // number of stored layers. Existing grass is lost, hence the bump of both counters.
    detailLayers_.assign(detailPrototypes_.size(),
                         std::vector<int>(static_cast<size_t>(detailResolution_) * detailResolution_, 0));
    ++prototypesVersion_;
    ++detailsVersion_;
}

void TerrainData::SetTreePrototypes(std::vector<TreePrototype> prototypes) {
    // The tree instances are left alone, so their prototypeIndex values now refer to the new list.
    treePrototypes_ = std::move(prototypes);
    ++prototypesVersion_;
}

}  // namespace engine
