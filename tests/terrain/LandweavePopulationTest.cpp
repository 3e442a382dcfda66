/*
 * Exercises the population side of Landweave: placing trees and objects on a tile, switching
 * colliders near agents, and detaching trees. The fixture builds a small world from two box
 * models. Tests then either run a full pass and inspect the tile, or fill a PassBuffers themselves
 * and call one placement stage directly. A tile's treeInfoList and its terrain data's
 * treeInstances run in parallel by index, and several tests rely on that or set both by hand. The
 * agent and detach queues are static, so they are shared between tests and emptied before each
 * one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LandweaveTestSupport.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"

using namespace Tarnwell;
using engine::GameObject;
using engine::Vector3;

namespace {

// A template with a mesh of the given size (its bounds give the clearance radius) and a collider.
GameObject* Model(const std::string& name, Vector3 size, bool capsule) {
    // The box's x size sets both the clearance and the capsule. A {2, 6, 2} model gives a capsule
    // of radius 0.5 and height 6 with its centre at y = 3, so the capsule's foot sits at the
    // model's origin. The collider template test relies on the last two numbers.
    GameObject* t = GameObject::CreateTemplate(name);
    t->AddComponent<engine::MeshFilter>(
        [&](engine::MeshFilter& f) { f.sharedMesh = engine::PrimitiveMesh::Box(size); });
    t->AddComponent<engine::MeshRenderer>();
    if (capsule) {
        t->AddComponent<engine::CapsuleCollider>([&](engine::CapsuleCollider& c) {
            c.SetRadius(size.x * 0.25f);
            c.SetHeight(size.y);
            c.SetCenter({0, size.y * 0.5f, 0});
        });
    } else {
        t->AddComponent<engine::BoxCollider>([&](engine::BoxCollider& c) { c.SetSize(size); });
    }
    return t;
}

class PopulationTest : public korvath::test::LandweaveTest {
protected:
    void SetUp() override {
        LandweaveTest::SetUp();
        // These queues belong to the class, not to the Landweave a test builds, so a request left
        // over from an earlier test would otherwise be carried into this one.
        Landweave::newColliderAgentsQueue.clear();
        Landweave::removeColliderAgentsQueue.clear();
        Landweave::detachTreesRequestQueue.clear();
    }

    /// One texture layer (weight 1 everywhere), a tree layer of `treeDensity` and an object
    /// layer of `objectDensity` on it, both allowed on any slope.
    Landweave* Forest(float treeDensity = 3000, float objectDensity = 300,
                      const std::function<void(Landweave&)>& more = {}) {
        // Kept in members so that a test can still reach the models after the build, to read their
        // colliders or add a component before the first pass.
        tree = Model("Pine", {2, 6, 2}, true);      // clearance radius 1
        rock = Model("Boulder", {3, 2, 3}, false);  // clearance radius 1.5
        return Build([&](Landweave& l) {
            PropertiesSplatTexture ground;
            l.splatTexturesHeightness = {ground};
            PropertiesTree t;
            t.prototype = tree;
            t.density = treeDensity;
            t.applyToSplatTexture[0] = true;
            t.color1 = engine::Color(0.2f, 0.5f, 0.1f, 1);
            t.color2 = engine::Color(0.4f, 0.7f, 0.3f, 1);
            l.treesProperties = {t};
            PropertiesGameObject o;
            o.prototype = rock;
            o.density = objectDensity;
            o.maxSteepness = 90.0f;
            o.applyToSplatTexture[0] = true;
            l.gameObjectsProperties = {o};
            l.playerStartupFreeRadius = 30.0f;
            // Runs last so that a test can override any value above, or copy a finished entry such
            // as treesProperties[0] to make a second type.
            if (more) more(l);
        });
    }

    /// The stage inputs of one tile at `corner`, computed as the pipeline does.
    std::shared_ptr<Landweave::PassBuffers> Buffers(Landweave& lw, Vector3 corner) {
        auto b = std::make_shared<Landweave::PassBuffers>();
        // The height and alpha maps may differ in resolution; n takes the larger so that it covers
        // both.
        b->h = lw.heightmapResolution.resolutionInt();
        b->a = lw.alphamapResolution.resolutionInt();
        b->n = std::max(b->h, b->a);
        b->layers = static_cast<int>(lw.splatTexturesHeightness.size() + lw.splatTexturesSteepness.size());
        // Stays false, so both stages run to their end. The terrain samples have to come first,
        // since the alphamap stage works on the same buffers after them.
        std::atomic<bool> abort{false};
        Landweave::UpdateTiles_TerrainSamplesThread(*b, corner, abort);
        lw.UpdateTiles_AlphamapThread(*b, abort);
        return b;
    }

    GameObject* tree = nullptr;
    GameObject* rock = nullptr;
};

// Distance on the ground plane. Height is left out because the start zones are measured as circles
// seen from above.
float Dist2D(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

TEST_F(PopulationTest, TreesAndObjectsKeepTheirClearancesAndAreTheSameOnEveryRebuild) {
    Landweave* lw = Forest();
    RunPass(*lw);
    ASSERT_EQ(lw->tileList.size(), 1u);
    Tile& tile = *lw->tileList[0];
    const Vector3 corner = tile.terrain->transform()->position();
    const float size = lw->heightmapSize;
    ASSERT_GT(tile.treeInfoList.size(), 20u);
    // The loop below reads infos[i] and inst[i] as the same tree, which needs equal lengths.
    ASSERT_EQ(tile.treeInfoList.size(), tile.terrainData->treeInstances().size());
    EXPECT_FLOAT_EQ(lw->treesProperties[0].minDistance, 1.0f);  // from the mesh bounds
    EXPECT_FLOAT_EQ(lw->gameObjectsProperties[0].minDistance, 1.5f);

    std::vector<GameObject*> rocks;
    // The terrain can also hold inactive children, so only active ones with the template's name
    // count as placed rocks.
    for (engine::Transform* c : tile.terrain->transform()->children())
        if (c->gameObject()->activeSelf() && c->gameObject()->name == "Boulder") rocks.push_back(c->gameObject());
    ASSERT_GT(rocks.size(), 3u);

    const auto& infos = tile.treeInfoList;
    const auto& inst = tile.terrainData->treeInstances();
    for (size_t i = 0; i < infos.size(); i++) {
        const TreeInfo& a = infos[i];
        // Clearance is the tree's scale times the type's minDistance, which was checked above to
        // be 1.
        const float d = a.scale.x * 1.0f;
        // Inside the tile by its clearance, on the ground, at the instance's normalised place.
        EXPECT_GE(a.worldPosition.x - d, corner.x);
        EXPECT_LE(a.worldPosition.x + d, corner.x + size);
        EXPECT_GE(a.worldPosition.z - d, corner.z);
        EXPECT_LE(a.worldPosition.z + d, corner.z + size);
        // Exact equality holds only if the placement takes its height from the same sampling
        // function at the very same point.
        EXPECT_EQ(a.worldPosition.y, Landweave::GetTerrainSample(a.worldPosition).height);
        EXPECT_FLOAT_EQ(inst[i].position.x, (a.worldPosition.x - corner.x) / size);
        EXPECT_FLOAT_EQ(inst[i].widthScale, a.scale.x);
        EXPECT_GE(a.scale.x, 0.8f);
        EXPECT_LE(a.scale.x, 1.2f);
        // Tints lie between the two colours, in whole 8-bit steps.
        EXPECT_GE(inst[i].color.g, 0.5f - 1e-6f);
        EXPECT_LE(inst[i].color.g, 0.7f + 1e-6f);
        // A tint channel times 255 must land on a whole number; the tolerance covers the division
        // back to a float.
        EXPECT_NEAR(inst[i].color.g * 255.0f, std::round(inst[i].color.g * 255.0f), 1e-3f);
        for (size_t j = 0; j < i; j++) {
            const TreeInfo& b = infos[j];
            // Clearances of two trees add up: scales of 0.8 and 1.2 need at least 2.0 between
            // them. The distance includes height, and 1e-3 allows for rounding.
            EXPECT_GE((a.worldPosition - b.worldPosition).Magnitude(), (a.scale.x + b.scale.x) * 1.0f - 1e-3f)
                << i << "," << j;
        }
        for (GameObject* r : rocks) {
            // A rock's radius is 1.5 times its scale, so a tree of scale 1.2 beside a rock of
            // scale 1 needs 1.2 + 1.5 = 2.7.
            const float g = r->transform()->localScale().x;
            EXPECT_GE((a.worldPosition - r->transform()->position()).Magnitude(), a.scale.x + g * 1.5f - 1e-3f);
        }
    }
    for (size_t i = 0; i < rocks.size(); i++)
        for (size_t j = 0; j < i; j++) {
            const float gi = rocks[i]->transform()->localScale().x, gj = rocks[j]->transform()->localScale().x;
            EXPECT_GE((rocks[i]->transform()->position() - rocks[j]->transform()->position()).Magnitude(),
                      (gi + gj) * 1.5f - 1e-3f);
        }

    // A rebuild of the same tile plants the same trees and reuses the same rock objects.
    const std::vector<TreeInfo> before = infos;
    // Saved by value, like the trees, because `infos` refers to the live list and the rebuild
    // works on the same rock objects.
    std::vector<Vector3> rockPlaces;
    for (GameObject* r : rocks) rockPlaces.push_back(r->transform()->position());
    // Marks the tile as out of date so that the next pass populates it again.
    tile.updateStatus = TileUpdateStatus::UpdateNeeded;
    RunPass(*lw);
    ASSERT_EQ(tile.treeInfoList.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) {
        EXPECT_EQ(tile.treeInfoList[i].worldPosition, before[i].worldPosition);
        EXPECT_EQ(tile.treeInfoList[i].scale, before[i].scale);
    }
    int children = 0;
    // Counts inactive children as well, unlike the collection of rocks above, so a spare object
    // left behind by the rebuild would show up here.
    for (engine::Transform* c : tile.terrain->transform()->children()) children += c->gameObject()->name == "Boulder";
    EXPECT_EQ(children, static_cast<int>(rocks.size()));  // none created anew
    for (size_t i = 0; i < rocks.size(); i++) {
        EXPECT_TRUE(rocks[i]->activeSelf());
        EXPECT_EQ(rocks[i]->transform()->position(), rockPlaces[i]);
    }
}

// The grid search finds exactly what comparing with every placed tree and object finds.
TEST_F(PopulationTest, GridSearchPlacesExactlyWhatTheAllPairsTestPlaces) {
    // The second type shares the mesh but scales from 0.3 to 3, so clearance radii differ by up to
    // ten times. A grid search that looked only at cells sized for small trees would miss the
    // large ones.
    Landweave* lw = Forest(6000, 800, [](Landweave& l) {
        PropertiesTree second = l.treesProperties[0];
        second.minScale = 0.3f;
        second.maxScale = 3.0f;
        l.treesProperties.push_back(second);
    });
    // The placement stages are called directly below, so one engine step is enough here and no
    // full pass is run.
    engine.Step();
    // One tile lies around the origin, the other far off at a corner that is no multiple of the
    // tile size, with a negative z, so cell indexing is tried away from round positions.
    for (Vector3 corner : {Vector3{-100, 0, -100}, Vector3{1234, 0, -777}}) {
        auto b = Buffers(*lw, corner);
        std::atomic<bool> abort{false};
        std::vector<GameObjectToBePlaced> objGrid, objAll;
        // Objects go first because the tree stage takes their list and keeps trees clear of them.
        lw->UpdateTiles_gameObjectsPlacementThread(objGrid, *b, corner, {}, abort, Landweave::OverlapSearch::Grid);
        lw->UpdateTiles_gameObjectsPlacementThread(objAll, *b, corner, {}, abort, Landweave::OverlapSearch::AllPairs);
        ASSERT_EQ(objGrid.size(), objAll.size());
        // Compared by index and without tolerance: both searches must accept the same candidates
        // in the same order.
        for (size_t i = 0; i < objAll.size(); i++) EXPECT_EQ(objGrid[i].position, objAll[i].position);
        std::vector<engine::TreeInstance> tGrid, tAll;
        std::vector<TreeInfo> iGrid, iAll;
        // Both tree runs get objAll, so a difference between them can come only from the tree
        // search itself.
        lw->UpdateTiles_treesPlacementThread(tGrid, *b, objAll, corner, {}, iGrid, abort,
                                             Landweave::OverlapSearch::Grid);
        lw->UpdateTiles_treesPlacementThread(tAll, *b, objAll, corner, {}, iAll, abort,
                                             Landweave::OverlapSearch::AllPairs);
        // Guards against a pass on nearly empty lists, where the two searches would agree
        // trivially.
        ASSERT_GT(tAll.size(), 50u);
        ASSERT_EQ(tGrid.size(), tAll.size());
        for (size_t i = 0; i < tAll.size(); i++) {
            EXPECT_EQ(tGrid[i].position, tAll[i].position);
            EXPECT_EQ(tGrid[i].prototypeIndex, tAll[i].prototypeIndex);
        }
    }
}

TEST_F(PopulationTest, AttemptCountsAndSplatFlags) {
    // With overlap prevention off, trees do not reject each other, so the number placed can be
    // compared with the number of attempts.
    Landweave* lw = Forest(500, 0, [](Landweave& l) { l.treesProperties[0].preventMeshOverlap = false; });
    engine.Step();
    // The tile tested below starts at the origin, where the player position is given too; a radius
    // of 0 keeps the start zone from rejecting attempts there.
    lw->playerStartupFreeRadius = 0.0f;
    // Every attempt is accepted on weight 1 but one that draws a border row or column (x or z
    // on the tile's corner, where any clearance reaches outside): about 2 in 1000 on a tile of
    // 1000, and none of 5 here on a tile of 100.
    struct Case {
        // Attempts scale with area: density 500 on a tile of 100 gives 500 × 0.1 × 0.1 = 5. A tile
        // of 200 would give 20, all refused when the flag is off.
        float size;
        bool flag;
        size_t most, least;
    } cases[] = {
        {1000.0f, true, 500, 495},  // 500 attempts per 1000 × 1000
        {100.0f, true, 5, 5},
        {200.0f, false, 0, 0},  // a type allowed on no texture places nothing
    };
    for (const Case& c : cases) {
        // The size is held twice, in the instance and in a static copy. Both must change together
        // and before Buffers, whose sampling stage is static and is handed no instance.
        lw->heightmapSize = c.size;
        Landweave::_heightmapSize = c.size;
        lw->treesProperties[0].applyToSplatTexture[0] = c.flag;
        lw->treesProperties[0].minScale = lw->treesProperties[0].maxScale = 0.01f;  // no border losses
        auto b = Buffers(*lw, {0, 0, 0});
        std::atomic<bool> abort{false};
        std::vector<engine::TreeInstance> trees;
        std::vector<TreeInfo> infos;
        lw->UpdateTiles_treesPlacementThread(trees, *b, {}, {0, 0, 0}, {}, infos, abort);
        EXPECT_LE(trees.size(), c.most) << c.size;
        EXPECT_GE(trees.size(), c.least) << c.size;
    }
}

TEST_F(PopulationTest, NoiseAcceptanceCurveAndNoiseLayers) {
    // The curve is 0 up to the threshold, then climbs over falloff × (1 − threshold). Here that is
    // 0.5 × 0.5 = 0.25, so it reaches 1 at 0.75 and is halfway at 0.625.
    const engine::AnimationCurve c = Landweave::NoiseAcceptanceCurve(0.5f, 0.5f);
    struct Case {
        float at, value;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.625f, 0.5f}, {0.75f, 1.0f}, {1.0f, 1.0f}};
    for (const Case& k : cases) EXPECT_FLOAT_EQ(c.Evaluate(k.at), k.value) << k.at;
    // With the falloff limited to 1 the climb ends exactly at 1.0. A falloff of 7 taken as it is
    // would end at 0.5 + 7 × 0.5 = 4 and leave the curve well below 1 here.
    EXPECT_FLOAT_EQ(Landweave::NoiseAcceptanceCurve(0.5f, 7.0f).Evaluate(1.0f), 1.0f);  // falloff clamped to 1
    EXPECT_LT(Landweave::NoiseAcceptanceCurve(0.5f, 7.0f).Evaluate(0.99f), 1.0f);

    // A threshold of 1 rejects every draw; a threshold of 0 accepts as without the noise.
    Landweave* lw = Forest(2000, 0);
    engine.Step();
    auto b = Buffers(*lw, {0, 0, 0});
    std::atomic<bool> abort{false};
    // Changes the noise settings of the one tree type and plants the same tile again into fresh
    // lists. Since placement repeats for the same tile, the counts differ only through the noise.
    // A falloff of 0 makes the threshold a sharp cut.
    auto count = [&](bool use, float threshold) {
        lw->treesProperties[0].useNoiseLayer = use;
        lw->treesProperties[0].noiseSettings.threshold = threshold;
        lw->treesProperties[0].noiseSettings.falloff = 0.0f;
        lw->treesProperties[0].noiseSettings.frequency = 0.05f;  // several cells across the tile
        std::vector<engine::TreeInstance> trees;
        std::vector<TreeInfo> infos;
        lw->UpdateTiles_treesPlacementThread(trees, *b, {}, {0, 0, 0}, {}, infos, abort);
        return trees.size();
    };
    // Baseline with the noise layer off; the threshold passed here plays no part.
    const size_t without = count(false, 0.5f);
    EXPECT_GT(without, 10u);
    EXPECT_EQ(count(true, 1.0f), 0u);
    EXPECT_EQ(count(true, 0.0f), without);
    const size_t half = count(true, 0.5f);
    EXPECT_GT(half, 0u);
    EXPECT_LT(half, without);
}

TEST_F(PopulationTest, StartFreeZonesOfTreesAndObjects) {
    // Player at the tile centre (the tile spans -100..100, the origin in its middle).
    Landweave* lw = Forest(6000, 3000);
    RunPass(*lw);
    Tile& tile = *lw->tileList[0];
    // Half of the default tile size of 200 is added to the corner.
    const Vector3 centre = tile.terrain->transform()->position() + Vector3{100, 0, 100};
    ASSERT_GT(tile.treeInfoList.size(), 50u);
    float nearest = 1e9f;
    for (const auto& t : tile.treeInfoList) nearest = std::min(nearest, Dist2D(t.worldPosition, centre));
    EXPECT_GE(nearest, 30.0f);
    EXPECT_LT(nearest, 40.0f);  // dense enough that the zone, not chance, keeps it clear
    // Rocks are measured from the world origin, which is the same point as the tile's centre here.
    // Inactive children are skipped because they are not placed.
    for (engine::Transform* c : tile.terrain->transform()->children()) {
        if (!c->gameObject()->activeSelf()) continue;
        EXPECT_GE(Dist2D(c->position(), {0, 0, 0}), 30.0f);
    }

    // A tile that the player is not in keeps trees up to its centre.
    auto b = Buffers(*lw, {500, 0, 500});
    std::atomic<bool> abort{false};
    std::vector<engine::TreeInstance> trees;
    std::vector<TreeInfo> infos;
    // The tile spans 500 to 700, so its centre is (600, 600) and the player at the origin is
    // outside it. A tree within 20 of the centre shows that no zone of 30 was cleared there.
    lw->UpdateTiles_treesPlacementThread(trees, *b, {}, {500, 0, 500}, {0, 0, 0}, infos, abort);
    nearest = 1e9f;
    for (const auto& t : infos) nearest = std::min(nearest, Dist2D(t.worldPosition, {600, 0, 600}));
    EXPECT_LT(nearest, 20.0f);
}

TEST_F(PopulationTest, TintChannelsRoundHalvesToEven) {
    // Values whose product with 255 is exactly n + 0.5 in single precision.
    int ties = 0;
    for (int n = 0; n < 255; n++) {
        // The division rounds, so v may miss the tie by a few units in the last place. The inner
        // loop nudges it one float at a time, up when the product is too small and down when it is
        // too large.
        float v = (static_cast<float>(n) + 0.5f) / 255.0f;
        for (int step = 0; step < 8 && v * 255.0f != static_cast<float>(n) + 0.5f; step++)
            v = std::nextafter(v, v * 255.0f < static_cast<float>(n) + 0.5f ? 1.0f : 0.0f);
        // For some n no nearby float multiplies to an exact half; these are skipped.
        if (v * 255.0f != static_cast<float>(n) + 0.5f) continue;
        ties++;
        // A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Plain rounding up would
        // fail for even n.
        EXPECT_EQ(Landweave::ColorChannelTo8Bit(v), n % 2 == 0 ? n : n + 1) << n;
    }
    // Makes sure the loop met real ties and did not skip its way to a pass.
    EXPECT_GT(ties, 20);
    // Input outside 0 to 1 is clamped to the ends of the byte range and does not wrap.
    EXPECT_EQ(Landweave::ColorChannelTo8Bit(-3.0f), 0);
    EXPECT_EQ(Landweave::ColorChannelTo8Bit(7.0f), 255);
    EXPECT_EQ(Landweave::ColorChannelTo8Bit(0.25f), 64);  // 63.75
}

TEST_F(PopulationTest, ColliderTemplatesCarryTheTreeColliders) {
    Landweave* lw = Forest();
    engine.Step();
    const auto& type = lw->treesProperties[0];
    ASSERT_TRUE(type.colliderPrefab);
    GameObject* tpl = type.colliderPrefab.Get();
    // The name is made of the type's index and the model's name.
    EXPECT_EQ(tpl->name, "TreeColliderPrefab_0_(Pine)");
    EXPECT_EQ(tpl->transform()->parent(), lw->treeCollidersRoot.Get());
    EXPECT_FALSE(tpl->activeSelf());
    // The template is inactive, so the search has to include inactive objects to find its
    // colliders.
    auto copies = tpl->GetComponentsInChildren<engine::CapsuleCollider>(true);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->gameObject()->name, "Capsule");
    EXPECT_FLOAT_EQ(copies[0]->height(), 6.0f);
    EXPECT_FLOAT_EQ(copies[0]->center().y, 3.0f);
    // The copy's collider is on although the model's own is off, so activating a copy is enough to
    // make it collide.
    EXPECT_TRUE(copies[0]->enabled());
    EXPECT_FALSE(tree->GetComponent<engine::CapsuleCollider>()->enabled());  // the drawn trees have none
    EXPECT_FALSE(rock->GetComponent<engine::BoxCollider>()->enabled());
}

// Collider agents: a refresh needs a move of a tenth of the smaller radius or a changed set.
TEST_F(PopulationTest, RefreshNeedsAMoveOfATenthOfTheSmallerRadius) {
    Landweave* lw = Forest();
    RunPass(*lw);
    lw->RefreshColliders();  // the first pass caches the positions
    struct Case {
        float move;
        bool refreshed;
    } cases[] = {{4.9f, false}, {5.0f, true}, {0.0f, false}};
    // The default distances are 50 for trees and 200 for objects, so the limit is a tenth of 50: a
    // move of 5 refreshes and 4.9 does not.
    for (const Case& c : cases) {
        const Vector3 cached = lw->colliderAgents[0].positionCache;
        playerObject->transform()->SetPosition(cached + Vector3{c.move, 0, 0});
        EXPECT_EQ(lw->RefreshColliders(), c.refreshed) << c.move;
        playerObject->transform()->SetPosition(cached);
        // After a refresh the cache holds the moved position, so going back is itself a move of 5.
        // Refreshing here settles the cache at the old place before the next case; without it the
        // last case, a move of 0, would start from a stale cache.
        if (c.refreshed) lw->RefreshColliders();
    }
    // A new agent refreshes even without moving; adding it twice leaves one.
    GameObject* other = GameObject::Create("Other");
    // Adding and removing take effect at the next RefreshColliders, which reports the changed set
    // as a reason to refresh.
    Landweave::AddColliderAgent(other->transform(), 20, 40);
    Landweave::AddColliderAgent(other->transform(), 20, 40);
    EXPECT_TRUE(lw->RefreshColliders());
    ASSERT_EQ(lw->colliderAgents.size(), 2u);
    // The player keeps position 0 and the new agent is appended behind it.
    EXPECT_EQ(lw->colliderAgents[0].agentTransform.Get(), playerObject->transform());
    EXPECT_FLOAT_EQ(lw->colliderAgents[1].treeColliderDistance, 20.0f);
    Landweave::RemoveColliderAgent(other->transform());
    EXPECT_TRUE(lw->RefreshColliders());
    EXPECT_EQ(lw->colliderAgents.size(), 1u);
}

TEST_F(PopulationTest, PopulationCheckKeepsThePlayerFirstAndPositionZero) {
    Landweave* lw = Forest();
    engine.Step();
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    GameObject* gone = GameObject::Create("Gone");
    // The tree distance doubles as a tag that tells the entries apart after they have been
    // reordered.
    auto agent = [](GameObject* g, float d) {
        ColliderAgent x;
        x.agentTransform = g->transform();
        x.treeColliderDistance = d;
        return x;
    };
    // Player found at 2: swapped with 0 (A goes to 2, B stays at 1); duplicates and dead agents go.
    lw->colliderAgents = {agent(a, 1), agent(b, 2), agent(playerObject, 3), agent(a, 4), agent(gone, 5)};
    // Destroyed only after the list is built, so the last entry refers to a transform that no
    // longer exists.
    engine::DestroyImmediate(gone);
    lw->ColliderAgentsCheckPopulation();
    // By tags the list goes from 1, 2, 3, 4, 5 to 3, 2, 1, 4, 5 after the swap. Then 4 drops as a
    // second entry for A and 5 as a dead one, leaving 3, 2, 1.
    ASSERT_EQ(lw->colliderAgents.size(), 3u);
    EXPECT_FLOAT_EQ(lw->colliderAgents[0].treeColliderDistance, 3);
    EXPECT_FLOAT_EQ(lw->colliderAgents[1].treeColliderDistance, 2);
    EXPECT_FLOAT_EQ(lw->colliderAgents[2].treeColliderDistance, 1);
    // Without a player, position 0 stays even when its transform is gone.
    lw->player.Reset();
    lw->colliderAgents = {agent(b, 7), agent(a, 8)};
    // The destroyed agent is the one at position 0, which the check leaves in place; only later
    // positions are cleared of dead entries.
    engine::DestroyImmediate(b);
    lw->ColliderAgentsCheckPopulation();
    ASSERT_EQ(lw->colliderAgents.size(), 2u);
    EXPECT_FLOAT_EQ(lw->colliderAgents[0].treeColliderDistance, 7);
    // With a player not among them, it is put first with the default distances.
    lw->player = playerObject->transform();
    lw->colliderAgents = {agent(a, 9)};
    lw->ColliderAgentsCheckPopulation();
    ASSERT_EQ(lw->colliderAgents.size(), 2u);
    EXPECT_FLOAT_EQ(lw->colliderAgents[0].treeColliderDistance, 50);
    EXPECT_FLOAT_EQ(lw->colliderAgents[0].gameObjectColliderDistance, 200);
}

// A tree at 49.9 units gets a collider copy, one at 50 does not; more trees than the pool holds
// grow the pool, and the copies stay pooled afterwards.
TEST_F(PopulationTest, TreeCollidersAtTheRadiusEdgeAndPoolGrowth) {
    // With both densities at 0 the tile plants nothing itself, so the tree list below is entirely
    // the test's own.
    Landweave* lw = Forest(0, 0);
    RunPass(*lw);
    Tile& tile = *lw->tileList[0];
    auto& pool = lw->treesProperties[0].colliders;
    const size_t prefilled = pool.size();
    EXPECT_EQ(prefilled, static_cast<size_t>(50.0f * 50.0f * 0.0f * 0.000004f));  // density 0: none expected
    const Vector3 p = playerObject->transform()->position();
    auto info = [&](float dx) {
        // Puts a tree dx units from the player along x at the same height, so its distance is
        // exactly the size of dx.
        TreeInfo t;
        t.worldPosition = p + Vector3{dx, 0, 0};
        t.scale = {1.1f, 1.1f, 1.1f};
        return t;
    };
    tile.treeInfoList = {info(49.9f), info(50.0f), info(-10.0f), info(20.0f), info(-49.0f)};
    // The limit is exclusive: 49.9, 10, 20 and 49 lie inside 50, while 50.0 does not. That makes
    // four copies.
    lw->UpdateTreeColliders(0);
    const auto& l = tile.treeInfoList;
    EXPECT_TRUE(l[0].colliderInstance);
    EXPECT_FALSE(l[1].colliderInstance);
    EXPECT_FALSE(l[1].hasActiveCollider);
    for (int i : {2, 3, 4}) EXPECT_TRUE(l[i].colliderInstance) << i;
    // The pool started empty, so each of the four copies had to be added to it.
    EXPECT_EQ(pool.size(), prefilled + 4);
    GameObject* first = l[0].colliderInstance.Get();
    EXPECT_TRUE(first->activeSelf());
    // A copy takes over its tree's position and scale, so its shape matches the drawn tree.
    EXPECT_EQ(first->transform()->position(), l[0].worldPosition);
    EXPECT_EQ(first->transform()->localScale(), l[0].scale);
    EXPECT_EQ(first->layer, lw->treeColliderLayer);
    // Still needed: the same copy stays; moved away: released to the pool, which keeps it.
    lw->UpdateTreeColliders(0);
    EXPECT_EQ(l[0].colliderInstance.Get(), first);
    // Moving 300 away leaves even the nearest tree, the one at -49, 251 units off, so no copy is
    // needed any more.
    playerObject->transform()->SetPosition(p + Vector3{-300, 0, 0});
    lw->UpdateTreeColliders(0);
    for (const auto& t : l) EXPECT_FALSE(t.colliderInstance);
    // Releasing a copy only deactivates it and clears the tree's reference; the pool size stays
    // the same, so it can be reused.
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(pool.size(), prefilled + 4);
}

TEST_F(PopulationTest, ObjectCollidersOnlyNearAnAgent) {
    // The tile is made 600 wide so that it reaches beyond the object distance of 200 and holds
    // rocks on both sides of the limit.
    Landweave* lw = Forest(0, 3000, [](Landweave& l) { l.heightmapSize = 600; });
    RunPass(*lw);
    lw->RefreshColliders();
    const Vector3 p = playerObject->transform()->position();
    int on = 0, off = 0;
    for (engine::Transform* c : lw->tileList[0]->terrain->transform()->children()) {
        if (!c->gameObject()->activeSelf()) continue;
        const bool enabled = c->gameObject()->GetComponent<engine::BoxCollider>()->enabled();
        // Compared as squares, with the limit itself counting as far.
        const bool near = (c->position() - p).SqrMagnitude() < 200.0f * 200.0f;
        EXPECT_EQ(enabled, near);
        (enabled ? on : off)++;
    }
    // Both groups must occur, or the comparison above would have tested only one state.
    EXPECT_GT(on, 0);
    EXPECT_GT(off, 0);
}

// A message receiver for detached trees.
class FellReceiver final : public engine::Component {
    KORVATH_COMPONENT(FellReceiver)
public:
    // Registers the method under its name, since the detach request names its message by string.
    KORVATH_METHODS(FellReceiver, {"Fell", &FellReceiver::Fell})
    int value = 0;
    void Fell(int v) { value = v; }
    // Each instance records itself on waking, so the test can find detached trees without knowing
    // where they were put. Held as Ref, an instance destroyed later reads as null.
    void Awake() override { made.emplace_back(this); }
    static inline std::vector<engine::Ref<FellReceiver>> made;
};

TEST_F(PopulationTest, ThreeDetachRequestsInOneFrame) {
    Landweave* lw = Forest(4000, 0);
    // Added to the model before the pass, so that trees made from it when they are detached carry
    // the receiver too.
    tree->AddComponent<FellReceiver>();
    // The list is static and may already hold receivers, including the model's own, so it is
    // emptied before any tree is detached.
    FellReceiver::made.clear();
    RunPass(*lw);
    Tile& tile = *lw->tileList[0];
    const size_t before = tile.treeInfoList.size();
    ASSERT_GT(before, 30u);
    // The first tree of the tile, and two more, each inside its own small sphere.
    const Vector3 a = tile.treeInfoList[0].worldPosition, b = tile.treeInfoList[5].worldPosition,
                  c = tile.treeInfoList[9].worldPosition;
    GameObject* parent = GameObject::Create("Fallen");
    // Trees have a scale of at least 0.8 and a clearance of 1 per unit of scale, so two of them
    // stand at least 1.6 apart. A sphere of 0.5 around one therefore holds no other.
    Landweave::DetachTreesFromTerrain(a, 0.5f);
    Landweave::DetachTreesFromTerrain(b, 0.5f, "Fell", engine::MessageValue{42});
    Landweave::DetachTreesFromTerrain(c, 0.5f, parent->transform());
    // The three requests wait in the queue and are handled in this one step, so each must cope
    // with lists already shortened by the one before.
    engine.Step();
    EXPECT_TRUE(Landweave::detachTreesRequestQueue.empty());
    // Info list and terrain instances have to shrink together, or their indices would no longer
    // match.
    EXPECT_EQ(tile.treeInfoList.size(), before - 3);
    EXPECT_EQ(tile.terrainData->treeInstances().size(), before - 3);
    for (const auto& t : tile.treeInfoList) {
        EXPECT_NE(t.worldPosition, a);
        EXPECT_NE(t.worldPosition, b);
        EXPECT_NE(t.worldPosition, c);
    }
    int pines = 0, told = 0;
    for (auto& ref : FellReceiver::made) {
        FellReceiver* r = ref.Get();
        // Receivers that have been destroyed are not counted as fallen trees.
        if (!r) continue;
        pines++;
        // Only the second request carried a message, so exactly one receiver should hold 42.
        told += r->value == 42;
        auto* rb = r->GetComponent<engine::Rigidbody>();
        ASSERT_NE(rb, nullptr);
        EXPECT_TRUE(rb->useGravity());
        EXPECT_FALSE(rb->isKinematic());
        // The model's collider is switched off for drawing, so a detached tree needs its own
        // switched on again to land on the ground.
        EXPECT_TRUE(r->GetComponent<engine::CapsuleCollider>()->enabled());
    }
    EXPECT_EQ(pines, 3);
    EXPECT_EQ(told, 1);
    ASSERT_EQ(parent->transform()->childCount(), 1);
    EXPECT_EQ(parent->transform()->GetChild(0)->position(), c);
}

TEST_F(PopulationTest, DetachAtTheRadiusEdgeAndItsColliderCopy) {
    Landweave* lw = Forest(0, 0);
    RunPass(*lw);
    Tile& tile = *lw->tileList[0];
    const Vector3 o = tile.terrain->transform()->position();
    const float size = lw->heightmapSize;
    // Two trees on flat normalised height 0, 10 units apart in x.
    engine::TreeInstance t1, t2;
    // On a tile of 200 the step from 0.5 to 0.55 is 10 units.
    t1.position = {0.5f, 0.0f, 0.5f};
    t2.position = {0.55f, 0.0f, 0.5f};
    tile.terrainData->SetTreeInstances({t1, t2});
    TreeInfo i1, i2;
    // World position is the corner plus the normalised position times the tile size; it has to
    // agree with t1 and t2 in the same order, as both lists are matched by index.
    i1.worldPosition = o + Vector3{0.5f * size, 0, 0.5f * size};
    i2.worldPosition = o + Vector3{0.55f * size, 0, 0.5f * size};
    tile.treeInfoList = {i1, i2};
    // Gives the trees their collider copies, so the test can see what becomes of one when its tree
    // is detached.
    lw->UpdateTreeColliders(0);
    ASSERT_TRUE(tile.treeInfoList[0].colliderInstance);
    GameObject* copy = tile.treeInfoList[0].colliderInstance.Get();
    // Measured from the stored positions and not written as 10, so that the radius equals the
    // distance after rounding as well.
    const float gap = (i2.worldPosition - i1.worldPosition).Magnitude();
    Landweave::DetachTreesFromTerrain(i1.worldPosition, gap);  // the second one exactly at r stays
    engine.Step();
    ASSERT_EQ(tile.treeInfoList.size(), 1u);
    EXPECT_EQ(tile.treeInfoList[0].worldPosition, i2.worldPosition);
    // Detaching also releases the tree's pooled copy; left active, it would remain as an invisible
    // obstacle where the tree stood.
    EXPECT_FALSE(copy->activeSelf());
    // About 10.01, just enough to take in the second tree. The sphere is still centred on the
    // first one's old place.
    Landweave::DetachTreesFromTerrain(i1.worldPosition, gap * 1.001f);
    engine.Step();
    EXPECT_TRUE(tile.treeInfoList.empty());
}
