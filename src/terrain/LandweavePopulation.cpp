// Trees and objects on the tiles: the two placement workers (seeded, sequential), the collider
// utilities, collider agents with their refresh routine and pools, and tree detaching.
#include <algorithm>
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "terrain/Landweave.h"

namespace Tarnwell {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

// ---------------------------------------------------------------------------------------------
// Placement helpers

engine::AnimationCurve Landweave::NoiseAcceptanceCurve(float threshold, float falloff) {
    // Noise at or below the threshold is refused, and acceptance then climbs to 1 over a share `f`
    // of what remains above it. With threshold 0.4 and falloff 0.5 the ramp ends at 0.4 + 0.6 *
    // 0.5 = 0.7, and noise from there up to 1 is fully accepted. Callers map noise to 0..1 before
    // evaluating.
    const float f = std::clamp(falloff, 0.0f, 1.0f);
    return engine::AnimationCurve({{0.0f, 0.0f, 0.0f, 0.0f},
                                   {threshold, 0.0f, 0.0f, 0.0f},
                                   {threshold + (1.0f - threshold) * f, 1.0f, 0.0f, 0.0f},
                                   {1.0f, 1.0f, 0.0f, 0.0f}});
}

// Values outside 0..1 are clamped before scaling, so the cast cannot wrap. 0.5 gives 127.5, which
// rounds to the even neighbour 128.
uint8_t Landweave::ColorChannelTo8Bit(float v) {
    const float c = std::clamp(v, 0.0f, 1.0f) * 255.0f;
    return static_cast<uint8_t>(std::nearbyint(c));  // the default rounding mode: ties to even
}

namespace {

// Circles placed so far on a tile, found by a grid over their (x, z) so that a candidate is
// compared only with those that can reach it. `AllPairs` compares with every one, as written;
// both give the same answer for every candidate: the grid's search window is wider than any
// reach by a margin, and the distance test itself is the same expression. The grid covers the
// tile (entries and candidates lie on it; one outside is kept in the nearest edge cell, which
// every window reaching past that edge includes).
class PlacedIndex {
public:
    // `cell` is a wish: a cell is at least 1 unit wide and at least 1/64 of the tile. For a tile
    // of 2048 and a wish of 10 the cells become 32 wide, which makes 64 + 1 = 65 per side.
    // AllPairs mode returns before a grid is allocated.
    PlacedIndex(Landweave::OverlapSearch search, float originX, float originZ, float size, float cell)
        : allPairs_(search == Landweave::OverlapSearch::AllPairs),
          ox_(originX),
          oz_(originZ),
          inv_(1.0f / std::max({cell, 1.0f, size / kMaxSide})) {
        if (allPairs_) return;
        side_ = std::clamp(static_cast<int>(std::ceil(size * inv_)) + 1, 1, 4096);
        head_.assign(static_cast<size_t>(side_) * side_, -1);
    }
    // `index` must be the entry's position in the caller's own list, because Any hands it back to
    // the caller's test. Add an index once only: linking it a second time could make its cell's
    // chain loop.
    void Add(size_t index, float x, float z, float reach) {
        maxReach_ = std::max(maxReach_, reach);
        count_ = std::max(count_, index + 1);
        if (allPairs_) return;
        // Both vectors grow together, so an index that is valid in one is valid in the other.
        if (next_.size() <= index) next_.resize(index + 1, -1), entries_.resize(index + 1);
        entries_[index] = {x, z, reach};
        // The new entry goes to the front of its cell's chain, and the former front becomes its
        // successor.
        int& h = head_[static_cast<size_t>(Cell(z - oz_)) * side_ + Cell(x - ox_)];
        next_[index] = h;
        h = static_cast<int32_t>(index);
    }
    /// Calls test(i) for every entry that may lie within `reach` + the largest entry reach of
    /// (x, z); returns true as soon as one test does.
    template <class F>
    bool Any(float x, float z, float reach, F&& test) const {
        // The two modes visit entries in different orders. That is harmless as long as `test` has
        // no side effects, since only a yes or no comes out.
        if (allPairs_) {
            for (size_t i = 0; i < count_; i++)
                if (test(i)) return true;
            return false;
        }
        if (count_ == 0) return false;
        // The largest reach added so far has to be part of the window: a small candidate may touch
        // a big entry whose centre lies far off. With a reach of 3, a largest reach of 5 and the
        // margin of 1, the window extends 9 units each way.
        const float r = reach + maxReach_ + 1.0f;
        // Cell clamps to the grid, so a window hanging over the tile's edge is cut there and needs
        // no bounds check in the loops.
        const int x0 = Cell(x - r - ox_), x1 = Cell(x + r - ox_), z0 = Cell(z - r - oz_), z1 = Cell(z + r - oz_);
        for (int cz = z0; cz <= z1; cz++)
            for (int cx = x0; cx <= x1; cx++)
                for (int32_t i = head_[static_cast<size_t>(cz) * side_ + cx]; i >= 0; i = next_[i]) {
                    // Farther apart across the ground than both clearances (with a margin far
                    // above rounding): the full test, which adds the height, cannot find it close.
                    const Entry& e = entries_[static_cast<size_t>(i)];
                    const float dx = e.x - x, dz = e.z - z, rr = reach + e.reach + 0.01f;
                    if (dx * dx + dz * dz >= rr * rr) continue;
                    if (test(static_cast<size_t>(i))) return true;
                }
        return false;
    }

private:
    // Cells per side at most: the window of a search spans whatever cells it needs, so wider
    // cells give the same answers, and a grid of small clearances over a large tile would
    // otherwise be cleared and faulted in (megabytes) for every tile.
    static constexpr float kMaxSide = 64.0f;
    // The limits are tested on the float before the cast, so a coordinate far off the tile ends in
    // an edge cell instead of overflowing the int.
    int Cell(float v) const {
        const float c = std::floor(v * inv_);
        return c <= 0.0f ? 0 : c >= static_cast<float>(side_ - 1) ? side_ - 1 : static_cast<int>(c);
    }
    bool allPairs_;
    float ox_, oz_, inv_;
    int side_ = 1;
    // Grows with Add and never shrinks, so a window built from it covers the entries already in
    // the grid.
    float maxReach_ = 0.0f;
    size_t count_ = 0;
    // `head_` holds the newest entry of each cell, `next_` the one added to the same cell before
    // it, and -1 ends a chain.
    std::vector<int32_t> head_, next_;
    struct Entry {
        float x, z, reach;
    };
    // Indexed like `next_`, by the caller's index and not by cell.
    std::vector<Entry> entries_;
};

// Octaves, lacunarity and persistence are parameters because the two workers differ: objects pass
// a single octave with factors of 1, trees pass their layer's own settings. `offsetY` picks the
// height at which the noise is cut, so layers with different offsets read different slices.
float LayerNoise(const NoiseSampleSettings& s, float x, float z, int octaves, float lacunarity, float persistence) {
    return NoiseGenerator::SumValue(static_cast<int>(s.type), {x, s.offsetY, z}, s.frequency, octaves, lacunarity,
                                    persistence);
}

}  // namespace

// Reduces the prototype handles to one flag per layer, which the workers read in their place. The
// workers rebuild the flags themselves only when a list's length differs from its snapshot, so
// setting or clearing a prototype in a list of unchanged length calls for a new snapshot.
void Landweave::SnapshotPlacementLayers() {
    treeLayerHasPrototype.clear();
    objectLayerHasPrototype.clear();
    for (const auto& t : treesProperties) treeLayerHasPrototype.push_back(static_cast<bool>(t.prototype));
    for (const auto& o : gameObjectsProperties) objectLayerHasPrototype.push_back(static_cast<bool>(o.prototype));
}

// ---------------------------------------------------------------------------------------------
// Object placement (worker)

void Landweave::UpdateTiles_gameObjectsPlacementThread(std::vector<GameObjectToBePlaced>& out, const PassBuffers& b,
                                                       Vector3 tilePosition, Vector3 playerPosition,
                                                       const std::atomic<bool>& abort, OverlapSearch search) {
    // The list is refilled from scratch. `placed` further down refers to objects by their index in
    // it, so both have to start empty.
    out.clear();
    if (objectLayerHasPrototype.size() != gameObjectsProperties.size() ||
        treeLayerHasPrototype.size() != treesProperties.size())
        SnapshotPlacementLayers();
    // A fixed seed makes the result repeatable for the same tile, settings and splat map. The
    // layers share this one sequence, so adding, removing or reordering a draw anywhere below
    // moves the objects that come after it.
    engine::SeededRandom rng(100000);
    const float size = _heightmapSize;
    const float tx = tilePosition.x, tz = tilePosition.z;
    const int res = b.a;
    // The comparisons are strict: a player standing exactly on a tile border is in neither
    // neighbour.
    const bool playerInTile =
        tx < playerPosition.x && playerPosition.x < tx + size && tz < playerPosition.z && playerPosition.z < tz + size;
    const float free2 = playerStartupFreeRadius * playerStartupFreeRadius;
    // Cell width for the grid: twice the largest clearance a layer can ask for. A largest scale of
    // 1.5 with a minimum distance of 4 gives 12. It affects the speed of the search, not its
    // answers.
    float widest = 1.0f;
    for (const auto& o : gameObjectsProperties) widest = std::max(widest, 2.0f * o.maxScale * o.minDistance);
    PlacedIndex placed(search, tx, tz, size, widest);

    for (int j = 0; j < static_cast<int>(gameObjectsProperties.size()); j++) {
        const PropertiesGameObject& type = gameObjectsProperties[j];
        // A skipped layer takes no random numbers, so the layers after it start at a different
        // point of the sequence than they would if it took part.
        if (!objectLayerHasPrototype[j]) continue;
        if (type.useNoiseLayer && !IsKnownNoiseType(type.noiseSettings.type)) continue;  // logged at generation
        // Density counts attempts per million square units. A tile of 2000 at density 100 gets
        // 2000 * 2000 * 100 / 1000000 = 400 attempts. The fraction is dropped, so a tile of 100 at
        // density 50 (0.5) gets none. Attempts may fail, so this is an upper bound on the objects
        // of the layer.
        const int attempts = static_cast<int>(size * (type.density * size) * 0.000001f);
        engine::AnimationCurve curve;
        if (type.useNoiseLayer) curve = NoiseAcceptanceCurve(type.noiseSettings.threshold, type.noiseSettings.falloff);
        const int flags = static_cast<int>(type.applyToSplatTexture.size());
        for (int attempt = 0; attempt < attempts; attempt++) {
            // An abort leaves the objects placed so far in `out`; the list is then incomplete but
            // each entry in it is whole.
            if (abort.load(std::memory_order_relaxed)) return;
            const int x = rng.Next(static_cast<int>(tx), static_cast<int>(size + tx));
            const int z = rng.Next(static_cast<int>(tz), static_cast<int>(size + tz));
            const float fx = static_cast<float>(x), fz = static_cast<float>(z);
            // World position to splat cell, with `res` cells along each side: 250 units into a
            // tile of 1000 at resolution 512 is cell 128.
            const int cellZ = static_cast<int>((fz - tz) / size * static_cast<float>(res));
            const int cellX = static_cast<int>((fx - tx) / size * static_cast<float>(res));
            bool sampled = false;
            TerrainSample ground;
            // Each enabled texture gives the same position another chance. `continue` moves on to
            // the next texture, while `break` ends the attempt, either because an object was
            // placed or because the position is given up.
            for (int k = 0; k < flags; k++) {
                if (!type.applyToSplatTexture[k]) continue;
                // One draw is compared with both the texture weight and the noise acceptance, so
                // the chance is the smaller of the two and not their product. With weight 0.8 and
                // acceptance 0.5 about half of the draws pass, not 40 percent.
                const float r = static_cast<float>(rng.Next(0, 1000)) * 0.001f;
                const float w = SplatWeight(b, cellZ, cellX, k);
                if (r >= w) continue;
                float n = 1.0f;
                if (type.useNoiseLayer) {
                    const float v = LayerNoise(type.noiseSettings, fx, fz, 1, 1.0f, 1.0f);
                    n = curve.Evaluate((v + 1.0f) * 0.5f);
                }
                if (r >= n) continue;
                if (!sampled) {
                    ground = GetTerrainSample({fx, 0.0f, fz});  // once per position
                    sampled = true;
                }
                // The ground is the same for the remaining textures, so they will be refused too,
                // but they still take their draws. Leaving the loop here would shift the random
                // sequence and with it the later objects.
                if (ground.steepness >= type.maxSteepness) continue;
                // Scale is spread evenly between the limits: 0.8 to 1.2 with u = 0.25 gives 0.9.
                const float u = static_cast<float>(rng.Next(0, 1000)) * 0.001f;
                const float s = type.minScale + u * (type.maxScale - type.minScale);
                float y = ground.height;
                Quaternion rotation;
                const float a = static_cast<float>(rng.Next(0, 359));
                if (type.forceHorizontalPlacement) {
                    // An upright object on a slope would hang in the air on its downhill side. It
                    // is lowered by the drop of an even slope over the minimum distance: at 45
                    // degrees and a distance of 2 it goes down by 2. The factor turns degrees into
                    // radians.
                    y = ground.height - std::tan(ground.steepness * 0.017453292f) * type.minDistance;
                    rotation = Quaternion::AngleAxis(a, Vector3::Up());
                } else {
                    // The random spin about the up axis is applied first and the tilt onto the
                    // ground normal second. In the other order the object would spin about the
                    // world's up axis and no longer stand square to the slope.
                    rotation = Quaternion::FromToRotation(Vector3::Up(), ground.normal) *
                               Quaternion::AngleAxis(a, Vector3::Up());
                }
                const float d = s * type.minDistance;
                // The clearance circle must fit inside the tile; touching the border is allowed.
                // This is what keeps circles of neighbouring tiles from overlapping, since the
                // worker compares objects of its own tile only. A failure gives up the position
                // for the remaining textures as well.
                if (fx + d > tx + size || fx - d < tx || fz + d > tz + size || fz - d < tz ||
                    (playerInTile && fx * fx + fz * fz < free2))
                    break;
                if (type.preventMeshOverlap) {
                    const Vector3 c{fx, y, fz};
                    // The distance includes height, so two objects on a steep face may stand
                    // closer on the map than their clearances add up to. Circles that just touch
                    // are accepted.
                    const bool close = placed.Any(fx, fz, d, [&](size_t i) {
                        const GameObjectToBePlaced& q = out[i];
                        const float reach = d + q.scale * q.minDistance;
                        return (q.position - c).SqrMagnitude() < reach * reach;
                    });
                    // The next texture may still succeed here, because it draws a new scale and so
                    // a new clearance.
                    if (close) continue;
                }
                out.push_back({j, {fx, y, fz}, rotation, s, type.minDistance});
                // Entered even if this layer does not test for overlap, so that later layers which
                // do test keep clear of it. The index must be that of the object just pushed, as
                // the test above looks it up in `out`.
                placed.Add(out.size() - 1, fx, fz, s * type.minDistance);
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Tree placement (worker)

void Landweave::UpdateTiles_treesPlacementThread(std::vector<engine::TreeInstance>& treeInstances, const PassBuffers& b,
                                                 const std::vector<GameObjectToBePlaced>& objects, Vector3 tilePosition,
                                                 Vector3 playerPosition, std::vector<TreeInfo>& treeInfoList,
                                                 const std::atomic<bool>& abort, OverlapSearch search) {
    // Trees are gathered here and handed over in one move at the end. `treeInfoList` is appended
    // to directly and not cleared, so it has to arrive empty for the two lists to match index by
    // index, which ProcessDetachedTreesQueue depends on.
    std::vector<engine::TreeInstance> trees;
    // Separate from the object worker's generator, so a change to the object layers does not alter
    // the draws made here, though it can change which candidates are refused for overlap.
    engine::SeededRandom rng(0);
    const float size = _heightmapSize;
    const float tx = tilePosition.x, tz = tilePosition.z;
    const int res = b.a;
    const bool playerInTile =
        tx < playerPosition.x && playerPosition.x < tx + size && tz < playerPosition.z && playerPosition.z < tz + size;
    // The free radius in tile units, because the test below works on positions scaled to 0..1: a
    // radius of 50 on a tile of 1000 becomes 0.05, measured from the tile's centre.
    const float f = playerStartupFreeRadius / size;
    if (treeLayerHasPrototype.size() != treesProperties.size() ||
        objectLayerHasPrototype.size() != gameObjectsProperties.size())
        SnapshotPlacementLayers();
    // Without a prototype in the first layer the worker places nothing and leaves both output
    // lists as they came. Later layers are not checked this way.
    if (!treesProperties.empty() && !treeLayerHasPrototype[0]) return;

    float widest = 1.0f;
    for (const auto& t : treesProperties) widest = std::max(widest, 2.0f * t.maxScale * t.minDistance);
    PlacedIndex placedTrees(search, tx, tz, size, widest);
    // Objects are indexed once: the same answers as walking the list for every candidate.
    float objectWidest = 1.0f;
    // The objects are already placed, so their real scales set the cell width and not the layers'
    // maximum.
    for (const auto& o : objects) objectWidest = std::max(objectWidest, 2.0f * o.scale * o.minDistance);
    PlacedIndex placedObjects(search, tx, tz, size, objectWidest);
    for (size_t i = 0; i < objects.size(); i++)
        placedObjects.Add(i, objects[i].position.x, objects[i].position.z, objects[i].scale * objects[i].minDistance);
    const float maxHeight = _heightmapMaxHeight;
    // At most one tree per attempt: room for all of them up front (no copies while growing).
    size_t mostTrees = 0;
    // The same product as `attempts` below, so a change to one belongs in the other. A negative
    // count adds nothing, as it runs no attempts.
    for (const auto& t : treesProperties)
        mostTrees += static_cast<size_t>(std::max(0, static_cast<int>(size * (t.density * size) * 0.000001f)));
    mostTrees = std::min(mostTrees, size_t{1} << 20);  // a reservation, not a limit
    trees.reserve(mostTrees);
    treeInfoList.reserve(treeInfoList.size() + mostTrees);

    for (int i = 0; i < static_cast<int>(treesProperties.size()); i++) {
        const PropertiesTree& type = treesProperties[i];
        if (type.useNoiseLayer && !IsKnownNoiseType(type.noiseSettings.type)) continue;  // logged at generation
        const int attempts = static_cast<int>(size * (type.density * size) * 0.000001f);
        engine::AnimationCurve curve;
        if (type.useNoiseLayer) curve = NoiseAcceptanceCurve(type.noiseSettings.threshold, type.noiseSettings.falloff);
        const int flags = static_cast<int>(type.applyToSplatTexture.size());
        const engine::Color c1 = type.color1, c2 = type.color2;
        for (int attempt = 0; attempt < attempts; attempt++) {
            // Ends this layer only; while the flag is set, a later layer stops at its first
            // attempt. The trees found up to then are still handed over, in step with
            // `treeInfoList`.
            if (abort.load(std::memory_order_relaxed)) break;
            const int x = rng.Next(static_cast<int>(tx), static_cast<int>(size + tx));
            const int z = rng.Next(static_cast<int>(tz), static_cast<int>(size + tz));
            const float fx = static_cast<float>(x), fz = static_cast<float>(z);
            // Position as a fraction of the tile, the form in which a TreeInstance stores it.
            const float xn = (fx - tx) / size, zn = (fz - tz) / size;
            const int cellZ = static_cast<int>(zn * static_cast<float>(res));
            const int cellX = static_cast<int>(xn * static_cast<float>(res));
            const bool inFreeZone = (xn - 0.5f) * (xn - 0.5f) + (zn - 0.5f) * (zn - 0.5f) < f * f && playerInTile;
            bool sampled = false;
            float h = 0.0f;
            for (int k = 0; k < flags; k++) {
                if (!type.applyToSplatTexture[k]) continue;
                // One draw for weight and noise, as in the object worker: the smaller of the two
                // is the chance.
                const float r = static_cast<float>(rng.Next(0, 1000)) * 0.001f;
                const float w = SplatWeight(b, cellZ, cellX, k);
                if (r >= w) continue;
                float n = 1.0f;
                if (type.useNoiseLayer) {
                    const NoiseSampleSettings& ns = type.noiseSettings;
                    const float v = LayerNoise(ns, fx, fz, ns.octaves, ns.lacunarity, ns.persistence);
                    n = curve.Evaluate((v + 1.0f) * 0.5f);
                }
                if (r >= n) continue;
                // Trees stay smaller where the texture or the noise is weak. With limits 0.5 and
                // 1.5, strength 0.5 and u = 0.6 the scale is 0.5 + 0.5 * 0.6 * 1 = 0.8; the upper
                // half of the range is out of reach at that strength.
                const float strength = std::min(w, n);
                const float u = static_cast<float>(rng.Next(0, 1000)) * 0.001f;
                const float s = type.minScale + strength * u * (type.maxScale - type.minScale);
                // One draw blends the four channels together, so a tint lies on the straight line
                // between the two colours and cannot mix into a third hue.
                const float t = static_cast<float>(rng.Next(0, 1000)) * 0.001f;
                const engine::Color tint{c1.r + (c2.r - c1.r) * t, c1.g + (c2.g - c1.g) * t, c1.b + (c2.b - c1.b) * t,
                                         c1.a + (c2.a - c1.a) * t};
                const float d = s * type.minDistance;
                // As with objects, the whole circle has to lie on the tile, so trees of
                // neighbouring tiles need no test against each other. Leaving here gives up the
                // position.
                if (fx + d > tx + size || fx - d < tx || fz + d > tz + size || fz - d < tz || inFreeZone) break;
                // The ground is sampled once per position (the next texture tries the same one),
                // and only for a candidate inside the tile: the draws above do not depend on it.
                if (!sampled) {
                    h = GetTerrainHeight({fx, 0.0f, fz});
                    sampled = true;
                }
                // Height as a fraction of the terrain's maximum: 120 of 600 is stored as 0.2.
                const float yn = h / maxHeight;
                if (type.preventMeshOverlap) {
                    // Compared in tile units, hence the division of the reach by `size`. The
                    // height term can only add to the distance, so the grid's ground-only
                    // rejection never drops a tree that this test would find close.
                    const bool nearTree = placedTrees.Any(fx, fz, d, [&](size_t j) {
                        const engine::TreeInstance& p = trees[j];
                        const float m = treesProperties[p.prototypeIndex].minDistance;
                        const float reach = (d + p.widthScale * m) / size;
                        const float dx = p.position.x - xn, dy = p.position.y - yn, dz = p.position.z - zn;
                        return dx * dx + dy * dy + dz * dz < reach * reach;
                    });
                    const Vector3 c{fx, h, fz};
                    // Objects keep world coordinates, so this test runs in world units with the
                    // sampled height, unlike the tree test above.
                    const bool nearObject = placedObjects.Any(fx, fz, d, [&](size_t j) {
                        const GameObjectToBePlaced& q = objects[j];
                        const float reach = d + q.scale * q.minDistance;
                        return (c - q.position).SqrMagnitude() < reach * reach;
                    });
                    if (nearTree || nearObject) continue;
                }
                engine::TreeInstance ti;
                ti.position = {xn, yn, zn};
                ti.widthScale = ti.heightScale = s;
                ti.rotation = 0.0f;
                // The tint is rounded to the steps an 8-bit channel can hold and kept as a float:
                // 0.5 becomes 128 / 255, about 0.502.
                const engine::Color quantised{ColorChannelTo8Bit(tint.r) / 255.0f, ColorChannelTo8Bit(tint.g) / 255.0f,
                                              ColorChannelTo8Bit(tint.b) / 255.0f, ColorChannelTo8Bit(tint.a) / 255.0f};
                ti.color = ti.lightmapColor = quantised;
                ti.prototypeIndex = i;
                trees.push_back(ti);
                // Done for layers without an overlap test as well, so later layers that test see
                // this tree. The index equals its place in `trees`.
                placedTrees.Add(trees.size() - 1, fx, fz, d);
                // Pushed together with the tree instance, so entry i of one list describes entry i
                // of the other. Code that removes a tree must erase the same index from both.
                TreeInfo info;
                info.worldPosition = {fx, h, fz};
                info.localPosition = {xn, yn, zn};
                info.scale = {s, s, s};
                info.prototypeIndex = i;
                info.hasActiveCollider = false;
                treeInfoList.push_back(info);
                break;
            }
        }
    }
    treeInstances = std::move(trees);
}

float Landweave::SplatWeight(const PassBuffers& b, int cellZ, int cellX, int layer) {
    // An enabled flag without a texture layer of its own grows nothing there.
    if (layer >= b.layers || cellZ < 0 || cellX < 0 || cellZ >= b.a || cellX >= b.a) return 0.0f;
    // Rows run along z, columns along x, and the layers of a cell lie side by side. With a = 512
    // and 4 layers, cell z 2, x 3, layer 1 is at (2 * 512 + 3) * 4 + 1 = 4109.
    return b.splatmap[(static_cast<size_t>(cellZ) * b.a + cellX) * b.layers + layer];
}

// ---------------------------------------------------------------------------------------------
// Collider utilities

bool Landweave::PointsWithinSqrRange(Vector3 a, Vector3 b, float range) {
    // Compares squares and so needs no root. The comparison is strict: a range of 0 gives false
    // even for two equal points.
    return (a - b).SqrMagnitude() < range * range;
}

namespace {
// The source collider's pose relative to the source root (for a direct child, its local pose).
void PoseBelow(const Transform* root, const Transform* t, Vector3& position, Quaternion& rotation, Vector3& scale) {
    // Collects the transforms from `t` up to, but not including, `root`, then applies them from
    // the outermost inward. A collider on the root itself leaves the chain empty and yields the
    // identity pose. Under a parent scaled by 2, a child at local x = 3 ends up 6 from that
    // parent.
    position = Vector3{};
    rotation = Quaternion::Identity();
    scale = Vector3::One();
    std::vector<const Transform*> chain;
    for (const Transform* c = t; c && c != root; c = c->parent()) chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Transform* c = *it;
        position = position + rotation * Vector3::Scale(scale, c->localPosition());
        rotation = rotation * c->localRotation();
        scale = Vector3::Scale(scale, c->localScale());
    }
}

// Each source collider gets a child object of its own under `destiny`, because its pose is carried
// by that child's transform. `shape` copies what is particular to the collider type, and the rest
// is common to the four kinds.
template <class C>
void CopyKind(GameObject* source, GameObject* destiny, bool disableOnSource, const char* name,
              void (*shape)(const C&, C&)) {
    for (C* src : source->GetComponentsInChildren<C>(true)) {
        GameObject* holder = GameObject::Create(name, destiny->transform());
        holder->layer = destiny->layer;
        holder->tag = src->gameObject()->tag;  // the copy stands for the tree's collider in contacts
        Vector3 p, s;
        Quaternion q;
        PoseBelow(source->transform(), src->transform(), p, q, s);
        holder->transform()->SetLocalPosition(p);
        holder->transform()->SetLocalRotation(q);
        holder->transform()->SetLocalScale(s);
        // `shape` runs before the trigger flag is set, so for a mesh collider the convex flag and
        // the mesh are in place by then.
        auto* copy = holder->AddComponent<C>([&](C& c) {
            c.SetContactOffset(src->contactOffset());
            shape(*src, c);
            c.SetSharedMaterial(src->sharedMaterial());
            c.SetIsTrigger(src->isTrigger());
        });
        // The copy is switched on whatever the state of the source, so colliders that are disabled
        // on the source come out enabled here.
        copy->SetEnabled(true);
        if (disableOnSource) src->SetEnabled(false);
    }
}
}  // namespace

// Does nothing if either object is null. Capsule, sphere, box and mesh colliders are handled;
// another kind on the source is neither copied nor disabled.
void Landweave::CopyColliders(GameObject* source, GameObject* destiny, bool disableCollidersOnSource) {
    if (!source || !destiny) return;
    CopyKind<engine::CapsuleCollider>(source, destiny, disableCollidersOnSource, "Capsule",
                                      [](const engine::CapsuleCollider& a, engine::CapsuleCollider& b) {
                                          b.SetCenter(a.center());
                                          b.SetDirection(a.direction());
                                          b.SetRadius(a.radius());
                                          b.SetHeight(a.height());
                                      });
    CopyKind<engine::SphereCollider>(source, destiny, disableCollidersOnSource, "Sphere",
                                     [](const engine::SphereCollider& a, engine::SphereCollider& b) {
                                         b.SetCenter(a.center());
                                         b.SetRadius(a.radius());
                                     });
    CopyKind<engine::BoxCollider>(source, destiny, disableCollidersOnSource, "Box",
                                  [](const engine::BoxCollider& a, engine::BoxCollider& b) {
                                      b.SetCenter(a.center());
                                      b.SetSize(a.size());
                                  });
    CopyKind<engine::MeshCollider>(source, destiny, disableCollidersOnSource, "Mesh",
                                   [](const engine::MeshCollider& a, engine::MeshCollider& b) {
                                       b.SetConvex(a.convex());
                                       b.SetSharedMesh(a.sharedMesh());
                                   });
}

// Takes the largest half-width along x or z over the meshes found; height is ignored. Extents of
// (1.5, 6, 2) give 2. These are the meshes' own bounds, so neither the scale nor the offset of a
// child enters the result. Without a source or a mesh it is 0.
float Landweave::GetRadiusFromMeshBoundingBoxes(GameObject* source) {
    if (!source) return 0.0f;
    // The source and its descendants that are active below it (a template is outside the scene,
    // so "active in the hierarchy" is taken relative to the source itself).
    float r = 0.0f;
    std::vector<GameObject*> stack{source};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        for (engine::MeshFilter* f : g->GetComponents<engine::MeshFilter>()) {
            if (!f->sharedMesh) continue;
            const engine::Vector3 e = f->sharedMesh->bounds().extents;
            r = std::max({r, e.x, e.z});
        }
        // An inactive child is not pushed, which leaves out everything below it too. The source's
        // own active flag is not looked at.
        for (Transform* c : g->transform()->children())
            if (c->gameObject()->activeSelf()) stack.push_back(c->gameObject());
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Collider agents

void Landweave::AddColliderAgent(Transform* agentTransform, float treeColliderDistance,
                                 float gameobjectColliderDistance) {
    // Dropped without notice when there is no transform or no enabled Landweave. Otherwise the
    // agent waits in the queue and takes effect in the next RefreshColliders.
    if (!agentTransform || enabledCount_ == 0) return;
    ColliderAgent a;
    a.agentTransform = agentTransform;
    a.treeColliderDistance = treeColliderDistance;
    a.gameObjectColliderDistance = gameobjectColliderDistance;
    // The cached position starts 10000 units above the real one, so that the agent counts as moved
    // when it is first compared.
    a.positionCache = agentTransform->position() + Vector3{0, 10000, 0};
    newColliderAgentsQueue.push_back(a);
}

void Landweave::RemoveColliderAgent(Transform* agentTransform) {
    if (enabledCount_ > 0) removeColliderAgentsQueue.emplace_back(agentTransform);
}

// Brings the agent list into order: the player's agent at index 0, one entry per transform, and no
// dead transforms after the first slot.
void Landweave::ColliderAgentsCheckPopulation() {
    auto& agents = colliderAgents;
    if (player) {
        int k = -1;
        for (int i = 0; i < static_cast<int>(agents.size()); i++)
            if (agents[i].agentTransform.Get() == player.Get()) {
                k = i;
                break;
            }
        // The agent that stood first changes places with the player's and is not lost.
        if (k > 0) std::swap(agents[0], agents[k]);
        if (k < 0) {
            ColliderAgent a;
            a.agentTransform = player;
            agents.insert(agents.begin(), a);
        }
    }
    // The inner loop runs from the back, so an erase does not disturb the indices still to be
    // visited, and the first entry of a transform is the one that survives with its distances.
    for (size_t i = 0; i < agents.size(); i++)
        for (size_t j = agents.size() - 1; j > i; j--)
            if (agents[j].agentTransform.Get() == agents[i].agentTransform.Get()) agents.erase(agents.begin() + j);
    // Index 0 is left out, so a dead transform can remain there. This is why the loops over the
    // agents check the transform before using it.
    for (size_t j = agents.size(); j-- > 1;)
        if (!agents[j].agentTransform) agents.erase(agents.begin() + j);
}

void Landweave::PrefillColliderPools() {
    for (auto& type : treesProperties) {
        if (!type.colliderPrefab) continue;
        int n = 0;
        // Estimates the trees in a square of side 2 * d around the agent: 4 * d * d * density per
        // million square units. A distance of 100 at density 1000 gives 40. It is only a starting
        // stock, as UpdateTreeColliders adds instances when the pool runs short.
        for (const auto& a : colliderAgents)
            n += static_cast<int>(a.treeColliderDistance * a.treeColliderDistance * type.density * 0.000004f);
        for (int i = 0; i < n; i++) type.colliders.emplace_back(NewPooledCollider(type));
    }
}

// Returns an inactive instance, and inactive is how the pool marks an instance as free. The caller
// has to add it to `type.colliders`, otherwise it is not found again for reuse.
GameObject* Landweave::NewPooledCollider(const PropertiesTree& type) {
    GameObject* c = engine::Instantiate(type.colliderPrefab.Get(), treeCollidersRoot.Get(), false);
    c->transform()->SetLocalPosition({0, 0, 0});
    c->transform()->SetLocalScale({1, 1, 1});
    c->layer = treeColliderLayer;
    c->SetActive(false);
    return c;
}

namespace {
// The trees of such a tile are about to be replaced, or are being replaced, so the collider
// refresh leaves it alone.
bool Busy(const Tile& t) {
    return t.updateStatus == TileUpdateStatus::UpdateNeeded || t.updateStatus == TileUpdateStatus::UpdateInProgress;
}
}  // namespace

// Waits until the first tile is neither due for an update nor in one, then runs a refresh pass
// about once a second. RefreshColliders decides whether there is anything to do.
engine::Routine Landweave::UpdateColliders() {
    co_await EndOfFrame();
    while (!tileList.empty() && Busy(*tileList[0])) co_await EndOfFrame();
    for (;;) {
        RefreshColliders();
        co_await engine::WaitForSecondsRealtime{1.0f};
    }
}

// Returns true if the colliders were brought up to date, false if no agent was added, removed or
// moved far enough to matter.
bool Landweave::RefreshColliders() {
    bool changed = false;
    for (auto& a : newColliderAgentsQueue) {
        colliderAgents.push_back(a);
        changed = true;
    }
    newColliderAgentsQueue.clear();
    // Removals come after additions, so an agent both added and removed since the last pass ends
    // up removed, whichever call came first. The backward loop keeps the indices valid while
    // erasing.
    for (auto& t : removeColliderAgentsQueue) {
        for (size_t j = colliderAgents.size(); j-- > 0;)
            if (colliderAgents[j].agentTransform.Get() == t.Get()) {
                colliderAgents.erase(colliderAgents.begin() + j);
                changed = true;
            }
    }
    removeColliderAgentsQueue.clear();
    ColliderAgentsCheckPopulation();
    bool moved = false;
    for (const auto& a : colliderAgents) {
        if (!a.agentTransform) continue;
        // An agent may drift a tenth of its smaller distance before the colliders are worked out
        // again: distances of 50 and 30 allow 3 units. The active set can lag behind by that much.
        // If either distance is 0 the agent counts as moved in each pass.
        const float range = 0.1f * std::min(a.treeColliderDistance, a.gameObjectColliderDistance);
        if (!PointsWithinSqrRange(a.agentTransform->position(), a.positionCache, range)) {
            moved = true;
            break;
        }
    }
    if (!changed && !moved) return false;
    // The refresh below takes in all agents, not just the one that moved, so their cached
    // positions are renewed together.
    for (auto& a : colliderAgents)
        if (a.agentTransform) a.positionCache = a.agentTransform->position();
    for (int i = 0; i < static_cast<int>(tileList.size()); i++) {
        if (Busy(*tileList[i])) continue;
        UpdateTreeColliders(i);
        UpdateGameObjectColliders(i);
    }
    return true;
}

// Coarse test before walking a tile's trees or objects: does the square of half-width `d` around
// `p` meet the tile's square, whose lowest corner is the tile position? For p.x = 100, d = 20 and
// s = 500, t.x may lie from -420 to 120. Height plays no part.
bool Landweave::AgentNearTile(const Tile& tile, Vector3 p, float d) const {
    if (!tile.gameObject) return false;
    const Vector3 t = tile.gameObject->transform()->position();
    const float s = heightmapSize;
    return t.x <= p.x + d && p.x - d - s <= t.x && t.z <= p.z + d && p.z - d - s <= t.z;
}

// Works in two passes: the first marks the trees within range of an agent, the second gives pool
// instances to marked trees and takes them back from the others.
void Landweave::UpdateTreeColliders(int tileIndex) {
    if (tileIndex < 0 || tileIndex >= static_cast<int>(tileList.size())) return;
    Tile& tile = *tileList[tileIndex];
    // The marks are built anew, so a tree that is near any one agent stays marked however many
    // others are far away.
    for (auto& info : tile.treeInfoList) info.hasActiveCollider = false;
    for (const auto& a : colliderAgents) {
        if (!a.agentTransform) continue;
        const Vector3 p = a.agentTransform->position();
        const float d = a.treeColliderDistance;
        if (!AgentNearTile(tile, p, d)) continue;
        for (auto& info : tile.treeInfoList) {
            if (info.prototypeIndex < 0 || info.prototypeIndex >= static_cast<int>(treesProperties.size())) continue;
            const PropertiesTree& type = treesProperties[info.prototypeIndex];
            // Trees of a layer without a prototype or collider prefab stay unmarked, so the second
            // pass never needs an instance for them.
            if (!type.prototype || !type.colliderPrefab) continue;
            if ((p - info.worldPosition).SqrMagnitude() < d * d) info.hasActiveCollider = true;
        }
    }
    // One search position per layer, kept for the whole call, so a pool is walked once and not
    // again for each tree. An instance freed behind its cursor is picked up in a later call.
    std::vector<size_t> cursor(treesProperties.size(), 0);
    for (auto& info : tile.treeInfoList) {
        if (!info.hasActiveCollider) {
            if (info.colliderInstance) {
                // Deactivating is what returns the instance to the pool; the handle is dropped so
                // that this tree does not hold on to an instance another tree may take.
                info.colliderInstance->SetActive(false);
                info.colliderInstance.Reset();
            }
            continue;
        }
        if (info.colliderInstance) continue;
        // Safe to index without a check: a tree is marked only after its layer index was found in
        // range.
        PropertiesTree& type = treesProperties[info.prototypeIndex];
        // Moves past dead handles and instances in use. The one handed out below is active by
        // then, so the next search steps over it.
        size_t& c = cursor[info.prototypeIndex];
        while (c < type.colliders.size() && (!type.colliders[c] || type.colliders[c]->activeInHierarchy())) c++;
        GameObject* taken = nullptr;
        if (c < type.colliders.size()) {
            taken = type.colliders[c].Get();
        } else {
            taken = NewPooledCollider(type);
            type.colliders.emplace_back(taken);
            c = type.colliders.size() - 1;
        }
        // Position and scale are set before activation, so the collider does not appear for a
        // moment where its last tree stood.
        taken->transform()->SetPosition(info.worldPosition);
        taken->transform()->SetLocalScale(info.scale);
        taken->SetActive(true);
        info.colliderInstance = taken;
    }
}

void Landweave::UpdateGameObjectColliders(int tileIndex) {
    if (tileIndex < 0 || tileIndex >= static_cast<int>(tileList.size())) return;
    Tile& tile = *tileList[tileIndex];
    if (!tile.gameObject) return;
    std::vector<GameObject*> below;
    // Starts from the children, so the tile object itself is not in `below` and its own colliders
    // are left as they are.
    std::vector<Transform*> stack(tile.gameObject->transform()->children().begin(),
                                  tile.gameObject->transform()->children().end());
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        below.push_back(t->gameObject());
        for (Transform* c : t->children()) stack.push_back(c);
    }
    // Everything goes off first and is then switched on per agent. Disabling inside the agent loop
    // would let a distant agent undo what a near one enabled.
    for (GameObject* g : below) DisableAllColliders(g);
    for (const auto& a : colliderAgents) {
        if (!a.agentTransform) continue;
        const Vector3 p = a.agentTransform->position();
        const float d = a.gameObjectColliderDistance;
        if (!AgentNearTile(tile, p, d)) continue;
        for (GameObject* g : below)
            if ((g->transform()->position() - p).SqrMagnitude() < d * d) EnableAllColliders(g);
    }
}

// ---------------------------------------------------------------------------------------------
// Tree detaching

namespace {
// Requests are dropped while no Landweave is enabled, since there is no tile to serve them.
// Otherwise the request is only stored; ProcessDetachedTreesQueue does the work later.
void Queue(Vector3 point, float radius, std::string message, engine::MessageValue value, Transform* parent) {
    if (Landweave::EnabledCount() == 0) return;
    DetachTreesRequest r;
    r.point = point;
    r.radius = radius;
    r.message = std::move(message);
    r.objectMessageValue = std::move(value);
    r.parentTransform = parent;
    Landweave::detachTreesRequestQueue.push_back(std::move(r));
}
}  // namespace

// The overloads differ only in what they leave out: an empty message means none is sent, and a
// null parent leaves the new objects without one. The trees are still standing when the call
// returns.
void Landweave::DetachTreesFromTerrain(Vector3 point, float radius) { Queue(point, radius, {}, {}, nullptr); }
void Landweave::DetachTreesFromTerrain(Vector3 point, float radius, Transform* parentTransform) {
    Queue(point, radius, {}, {}, parentTransform);
}
void Landweave::DetachTreesFromTerrain(Vector3 point, float radius, std::string message) {
    Queue(point, radius, std::move(message), {}, nullptr);
}
void Landweave::DetachTreesFromTerrain(Vector3 point, float radius, std::string message, Transform* parentTransform) {
    Queue(point, radius, std::move(message), {}, parentTransform);
}
void Landweave::DetachTreesFromTerrain(Vector3 point, float radius, std::string message,
                                       engine::MessageValue messageValue) {
    Queue(point, radius, std::move(message), std::move(messageValue), nullptr);
}
void Landweave::DetachTreesFromTerrain(Vector3 point, float radius, std::string message,
                                       engine::MessageValue messageValue, Transform* parentTransform) {
    Queue(point, radius, std::move(message), std::move(messageValue), parentTransform);
}

void Landweave::ProcessDetachedTreesQueue() {
    if (detachTreesRequestQueue.empty()) return;
    // Requests made by the new objects' message receivers wait for the next frame.
    const std::vector<DetachTreesRequest> requests = std::move(detachTreesRequestQueue);
    detachTreesRequestQueue.clear();
    for (const DetachTreesRequest& req : requests) {
        const float r2 = req.radius * req.radius;
        for (auto& tile : tileList) {
            // A tile being rebuilt has its tree list emptied while its terrain still holds the
            // old trees: it is left alone (its new trees arrive with the rebuild).
            if (tile->updateStatus == TileUpdateStatus::UpdateInProgress || !tile->terrain || !tile->terrainData)
                continue;
            // A copy to edit: the terrain keeps its old trees until SetTreeInstances below writes
            // the result back, once per request and tile.
            std::vector<engine::TreeInstance> work = tile->terrainData->treeInstances();
            if (work.size() != tile->treeInfoList.size()) continue;  // not the pair this tile was given
            const Vector3 size = tile->terrainData->size();
            const Vector3 origin = tile->terrain->transform()->position();
            bool any = false;
            // Backwards, so erasing entry i does not move the entries still to be visited.
            for (size_t i = work.size(); i-- > 0;) {
                const engine::TreeInstance& ti = work[i];
                // From tile fractions to world units: 0.25 on a terrain 1000 wide with its origin
                // at 2000 is 2250. `ti` refers into `work` and must not be used after the erase
                // below.
                const Vector3 w{ti.position.x * size.x + origin.x, ti.position.y * size.y + origin.y,
                                ti.position.z * size.z + origin.z};
                if ((w - req.point).SqrMagnitude() >= r2) continue;
                // A tree without a usable prototype gets no standalone object, but it is still
                // removed from the terrain.
                if (ti.prototypeIndex >= 0 && ti.prototypeIndex < static_cast<int>(treesProperties.size()) &&
                    treesProperties[ti.prototypeIndex].prototype) {
                    GameObject* copy = engine::Instantiate(treesProperties[ti.prototypeIndex].prototype.Get(), w,
                                                           Quaternion::Identity());
                    if (req.parentTransform) copy->transform()->SetParent(req.parentTransform.Get(), true);
                    copy->layer = 0;
                    // Set after the parent, so it is a local scale and a scaled parent adds its
                    // own factor. Placement gives trees equal width and height scales, so one
                    // value serves the three axes.
                    copy->transform()->SetLocalScale({ti.widthScale, ti.widthScale, ti.widthScale});
                    // Colliders are switched on before the density is set, because a body's mass
                    // follows from the volume of its colliders.
                    EnableAllColliders(copy);
                    auto bodies = copy->GetComponents<engine::Rigidbody>();
                    if (bodies.empty()) {
                        auto* rb = copy->AddComponent<engine::Rigidbody>();
                        rb->SetDensity(750.0f);
                        // Keeps a twentieth of the mass worked out from the density: 1500 becomes
                        // 75.
                        rb->SetMass(rb->mass() * 0.05f);
                        rb->SetIsKinematic(false);
                        rb->SetUseGravity(true);
                    } else {
                        // Bodies that come with the prototype keep their own mass and are just
                        // released to the simulation.
                        for (auto* rb : bodies) {
                            rb->SetIsKinematic(false);
                            rb->SetUseGravity(true);
                        }
                    }
                    // Sent last, so a receiver finds the object placed, scaled and already under
                    // physics.
                    if (!req.message.empty()) copy->SendMessage(req.message, req.objectMessageValue);
                }
                // Both lists lose the same index, which keeps them paired for the next request and
                // for the length check above.
                work.erase(work.begin() + static_cast<std::ptrdiff_t>(i));
                tile->treeInfoList.erase(tile->treeInfoList.begin() + static_cast<std::ptrdiff_t>(i));
                any = true;
            }
            if (!any) continue;
            // The erased entries took their collider handles with them, so the pool instances are
            // found by position: they stand where their trees stood, inside the same sphere.
            // Deactivating them removes the leftover collision and frees them for reuse.
            if (treeCollidersRoot)
                for (Transform* c : treeCollidersRoot->children())
                    if ((c->position() - req.point).SqrMagnitude() < r2) c->gameObject()->SetActive(false);
            tile->terrainData->SetTreeInstances(std::move(work));
        }
    }
}

}  // namespace Tarnwell
