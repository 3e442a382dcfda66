/*
 * Exercises the tile grid of a Landweave from its first frame to its deletion: how tiles are
 * numbered, placed and sorted, how they follow the player, and how neighbours are joined. A
 * typical test builds a configured grid, steps the engine or calls one update stage directly, and
 * then reads tile positions, status values and the log. The rest feed it unusable settings or
 * player positions and expect one message and an unchanged or empty grid. Some state, such as the
 * flat areas and the camera hook, is static in Landweave, so tests that change it put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "LandweaveTestSupport.h"
#include "engine/render/Camera.h"
#include "engine/terrain/TerrainCollider.h"

using namespace Tarnwell;
using engine::Vector3;

namespace {
using GridTest = korvath::test::LandweaveTest;

// Lists grid cells by tile ID, because tileList is sorted by distance and its order changes as the
// player moves. The IDs must run from 0 to the number of tiles less one, since they index the
// result directly.
std::vector<std::pair<int, int>> ById(const Landweave& lw) {
    std::vector<std::pair<int, int>> out(lw.tileList.size());
    for (auto& t : lw.tileList) out[t->uniqueID] = {t->gridX, t->gridZ};
    return out;
}
}  // namespace

TEST_F(GridTest, OneByOneGridIsOneTileOnTheOrigin) {
    Landweave* lw = Build();
    engine.Step();
    ASSERT_EQ(lw->tileList.size(), 1u);
    const auto& t = *lw->tileList[0];
    EXPECT_EQ(t.gameObject->name, "Terrain [X=+0 & Y=+0]");
    const Vector3 p = t.gameObject->transform()->position();
    // A tile's position is its corner, not its centre: with tiles 200 wide, cell 0 starts at (0 -
    // 0.5) * 200 = -100.
    EXPECT_FLOAT_EQ(p.x, -100.0f);
    EXPECT_FLOAT_EQ(p.z, -100.0f);
    EXPECT_EQ(t.gameObject->transform()->parent()->gameObject()->name, "_TerrainTiles_");
    EXPECT_TRUE(t.gameObject->transform()->parent()->gameObject()->isStatic);
    ASSERT_TRUE(t.terrainData);
    EXPECT_EQ(t.terrainData->heightmapResolution(), 65);
    EXPECT_FLOAT_EQ(t.terrainData->size().y, 50.0f);
    EXPECT_TRUE(t.gameObject->GetComponent<engine::TerrainCollider>());
    // The player starts on the ground at the origin.
    EXPECT_FLOAT_EQ(playerObject->transform()->position().y, Landweave::GetTerrainSample({0, 0, 0}).height + 1.0f);
}

TEST_F(GridTest, ThreeByThreeOrderIdsAndSort) {
    Landweave* lw = Build([](Landweave& l) { l.tileLayout.setLayout(TilesLayout::_3x3); });
    engine.Step();
    ASSERT_EQ(lw->tileList.size(), 9u);
    // IDs are given row by row from the highest z to the lowest, with x rising within a row: ID 0
    // is (-1, 1), ID 3 is (-1, 0) and ID 8 is (1, -1).
    const std::vector<std::pair<int, int>> expected = {{-1, 1}, {0, 1},   {1, 1},  {-1, 0}, {0, 0},
                                                       {1, 0},  {-1, -1}, {0, -1}, {1, -1}};
    EXPECT_EQ(ById(*lw), expected);
    EXPECT_EQ(lw->tileList[0]->gridX, 0);  // nearest first after the sort
    EXPECT_EQ(lw->tileList[0]->gridZ, 0);
    // Equal distances are allowed, as the tiles around the centre come in groups that are equally
    // far away.
    for (size_t i = 1; i < lw->tileList.size(); i++)
        EXPECT_LE(lw->tileList[i - 1]->distanceToPlayer, lw->tileList[i]->distanceToPlayer);
    EXPECT_TRUE(engine::GameObject::Find("Terrain/_TerrainTiles_/Terrain [X=+1 & Y=-1]"));
}

TEST_F(GridTest, RecentringUsesTheWidenedBounds) {
    // H = 3, s = 1000: the tile with corner -1500 moves once the player is past x = 520.
    Landweave* lw = Build([](Landweave& l) {
        l.tileLayout.setLayout(TilesLayout::_3x3);
        l.heightmapSize = 1000.0f;
        l.heightmapResolution.setResolution(Resolution::_33);
    });
    engine.Step();
    // Finds the tile by its ID, as its place in the list changes with every sort. The handle is
    // returned by value, so it keeps naming the same tile after the list is sorted again.
    auto westTile = [&] {
        for (auto& t : lw->tileList)
            if (t->uniqueID == 3) return t;  // (-1, 0)
        return lw->tileList[0];
    };
    auto tile = westTile();
    // With all tiles idle, any status found later was set by the re-centring.
    for (auto& t : lw->tileList) t->updateStatus = TileUpdateStatus::Idle;
    // A tile stays while its corner lies between -2020 and 1010 of the player, which is -4 and 2
    // times 0.505 * 1000. At x = 519 the corner is at -2019 and stays. At 521 it is at -2021 and
    // moves. The range is 3030 wide for a grid of 3000, and that slack keeps a tile from hopping
    // to and fro at the border.
    playerObject->transform()->SetPosition({519.0f, 0, 0});
    lw->UpdateTilesPositions();
    EXPECT_EQ(tile->gridX, -1);
    EXPECT_EQ(tile->updateStatus, TileUpdateStatus::Idle);
    playerObject->transform()->SetPosition({521.0f, 0, 0});
    lw->UpdateTilesPositions();
    // The move is one whole grid width, three cells, so column -1 becomes 2 and the corner (2 -
    // 0.5) * 1000 = 1500.
    EXPECT_EQ(tile->gridX, 2);
    EXPECT_FLOAT_EQ(tile->terrain->transform()->position().x, 1500.0f);
    EXPECT_EQ(tile->updateStatus, TileUpdateStatus::UpdateNeeded);
    EXPECT_EQ(tile->gameObject->name, "Terrain [X=+2 & Y=+0]");
    // The terrain is switched off along with the move, since its ground still belongs to the old
    // cell.
    EXPECT_FALSE(tile->terrain->enabled());
    // The distance is measured from the tile's centre, which for column 2 is x = 2000.
    EXPECT_NEAR(tile->distanceToPlayer, std::hypot(2000.0f - 521.0f, 0.0f), 1e-2f);

    // A jump of several grid widths moves a tile several steps at once.
    playerObject->transform()->SetPosition({-9000.0f, 0, 4000.0f});
    lw->UpdateTilesPositions();
    for (auto& t : lw->tileList) {
        const Vector3 c = t->terrain->transform()->position();
        EXPECT_GE(c.x + 9000.0f, -2.0f * 0.505f * 3000.0f - 1.0f);
        EXPECT_LE(c.x + 9000.0f, 2.0f * 0.505f * 1000.0f + 1.0f);
        // Whatever the number of steps, position and grid cell must still agree: the corner is the
        // cell less one half, times the tile size.
        EXPECT_FLOAT_EQ(c.x, (t->gridX - 0.5f) * 1000.0f);
        EXPECT_FLOAT_EQ(c.z, (t->gridZ - 0.5f) * 1000.0f);
    }
}

TEST_F(GridTest, UnusablePlayerPositionsLeaveTheGridAndAreLoggedOnce) {
    // Non-finite positions, and positions so far out that a float cannot place a tile there
    // (H = 3, s = 1000 reach about 2.5e7), must neither hang the re-centring nor move the grid.
    Landweave* lw = Build([](Landweave& l) {
        l.tileLayout.setLayout(TilesLayout::_3x3);
        l.heightmapSize = 1000.0f;
        l.heightmapResolution.setResolution(Resolution::_33);
    });
    RunPass(*lw);  // the first pass has finished: the frames below start no other
    for (auto& t : lw->tileList) t->updateStatus = TileUpdateStatus::Idle;
    const auto before = ById(*lw);
    const float inf = std::numeric_limits<float>::infinity();
    const float low = -1e4f;  // far below the ground: a frame that sampled the ground would lift the player
    // Covers each way a position can be unusable: not a number, infinite, and finite but too far
    // out, on either axis and on both together.
    const Vector3 bad[] = {{std::nanf(""), low, 0},
                           {0, low, std::nanf("")},
                           {inf, low, 0},
                           {0, low, -inf},
                           {5e10f, low, 0},
                           {-1e12f, low, 3e7f},
                           {std::numeric_limits<float>::max(), low, 0}};
    for (const Vector3& p : bad) {
        playerObject->transform()->SetPosition(p);
        lw->UpdateTilesPositions();
        engine.Step();  // the update routine and the per-frame ground check see it too
        EXPECT_EQ(playerObject->transform()->position().y, low) << p.x << ", " << p.z;
        EXPECT_EQ(ById(*lw), before) << p.x << ", " << p.z;
        for (auto& t : lw->tileList) {
            EXPECT_EQ(t->updateStatus, TileUpdateStatus::Idle);
            // The distances are the sort key for the tiles, so a NaN or infinity must not get into
            // them.
            EXPECT_TRUE(std::isfinite(t->distanceToPlayer));
        }
    }
    // Seven bad positions, each seen by the direct call and by a whole frame, still make a single
    // message.
    EXPECT_EQ(log.Count("Landweave: the player position"), 1);

    // Back within reach, a far jump is one direct move that lands every tile on its grid cell.
    playerObject->transform()->SetPosition({2.0e7f, 0, -1.5e7f});
    lw->UpdateTilesPositions();
    for (auto& t : lw->tileList) {
        const Vector3 c = t->terrain->transform()->position();
        EXPECT_EQ(t->updateStatus, TileUpdateStatus::UpdateNeeded);
        // Compared without tolerance: floats near 2e7 are 2 apart, and corners are multiples of
        // 500, so each can be held exactly.
        EXPECT_EQ(static_cast<double>(c.x), (t->gridX - 0.5) * 1000.0);
        EXPECT_EQ(static_cast<double>(c.z), (t->gridZ - 0.5) * 1000.0);
        EXPECT_GE(c.x - 2.0e7f, -4.0f * 0.505f * 1000.0f);
        EXPECT_LE(c.x - 2.0e7f, 2.0f * 0.505f * 1000.0f);
        EXPECT_EQ(t->gameObject->name, Landweave::TileName(t->gridX, t->gridZ));
    }
    // A new spell of bad positions is reported again.
    playerObject->transform()->SetPosition({inf, 0, 0});
    // The valid position in between ended the first spell, which is why this one is logged again.
    lw->UpdateTilesPositions();
    EXPECT_EQ(log.Count("Landweave: the player position"), 2);
}

TEST_F(GridTest, NeighboursAreWiredOnceAndOnlyWhenChanged) {
    Landweave* lw = Build([](Landweave& l) { l.tileLayout.setLayout(TilesLayout::_3x3); });
    engine.Step();
    for (auto& t : lw->tileList) {  // forget what the first pass wired
        t->updateStatus = TileUpdateStatus::Idle;
        t->neighbourLeft.Reset();
        t->neighbourTop.Reset();
        t->neighbourRight.Reset();
        t->neighbourBottom.Reset();
    }
    // Every tile of a 3x3 grid gains at least two neighbours here, so all nine have to be flushed.
    lw->UpdateTilesNeighbours();
    const Tile* centre = nullptr;
    for (auto& t : lw->tileList) {
        EXPECT_EQ(t->updateStatus, TileUpdateStatus::FlushNeeded);
        if (t->gridX == 0 && t->gridZ == 0) centre = t.get();
    }
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->terrain->leftNeighbor()->gameObject()->name, "Terrain [X=-1 & Y=+0]");
    EXPECT_EQ(centre->terrain->topNeighbor()->gameObject()->name, "Terrain [X=+0 & Y=+1]");
    EXPECT_EQ(centre->terrain->bottomNeighbor()->gameObject()->name, "Terrain [X=+0 & Y=-1]");
    for (auto& t : lw->tileList) {
        // The corner tile has nothing to its right or above it. Those links stay null and do not
        // wrap round to the other side of the grid.
        if (t->gridX == 1 && t->gridZ == 1) {
            EXPECT_EQ(t->terrain->rightNeighbor(), nullptr);
            EXPECT_EQ(t->terrain->topNeighbor(), nullptr);
        }
        // Set back to idle so that the second call below shows whether unchanged neighbours cause
        // another flush. They must not.
        t->updateStatus = TileUpdateStatus::Idle;
    }
    lw->UpdateTilesNeighbours();
    for (auto& t : lw->tileList) EXPECT_EQ(t->updateStatus, TileUpdateStatus::Idle);
}

TEST_F(GridTest, ImpossibleStartConditionsWarnOnceAndStillGenerate) {
    Landweave* lw = Build([](Landweave& l) {
        l.randomizeAtStart = true;
        l.splatTexturesHeightness.resize(2);  // no texture is allowed under the player
    });
    engine.Step();
    EXPECT_EQ(log.Count("Warning (Landweave): Failed to generate terrain with requested player start settings --> "
                        "please check the settings in the inspector \"Runtime\"-menu"),
              1);
    EXPECT_TRUE(
        log.Contains("Warning (Landweave): Failed to generate terrain with requested player start settings --> "
                     "please check the settings in the inspector \"Runtime\"-menu",
                     engine::LogLevel::Info));
    // The failed search for a start position does not stop the generation: the grid is built all
    // the same.
    EXPECT_EQ(lw->tileList.size(), 1u);
    const float ox = lw->heightmapNoiseSettings->offsetX;
    // The random offset is a whole number from -5000 up to, but not including, 5000.
    EXPECT_EQ(ox, std::floor(ox));
    EXPECT_GE(ox, -5000.0f);
    EXPECT_LT(ox, 5000.0f);
}

TEST_F(GridTest, AllowedStartTextureAcceptsTheFirstAttempt) {
    Landweave* lw = Build([](Landweave& l) {
        l.randomizeAtStart = true;
        // A limit of 90 degrees admits any slope, which leaves the texture as the deciding
        // condition.
        l.allowedPlayerStartMaxSteepness = 90.0f;
        l.splatTexturesHeightness.resize(1);  // one texture: weight 1 everywhere
        l.allowedPlayerStartSplatTextures[0] = true;
    });
    engine.Step();
    EXPECT_EQ(log.Count("Failed to generate terrain"), 0);
    EXPECT_EQ(lw->tileList.size(), 1u);
}

TEST_F(GridTest, MoreThanEightTexturesDoNotReadPastTheFlags) {
    Landweave* lw = Build([](Landweave& l) {
        l.randomizeAtStart = true;
        l.allowedPlayerStartMaxSteepness = 90.0f;
        l.splatTexturesHeightness.resize(2);
        l.splatTexturesSteepness.resize(9);  // layer indices up to 10, flags only to 7
        // Each steepness layer weighs 1 at every slope, so layers 8 to 10, which have no flag,
        // also carry weight where the player starts. That takes the check past the end of the
        // flags unless it is bounded.
        for (auto& t : l.splatTexturesSteepness) t.blendCurve = engine::AnimationCurve::Constant(0, 90, 1);
        l.allowedPlayerStartSplatTextures.assign(8, false);
    });
    engine.Step();
    // With all eight flags off no start position is accepted, so the one warning is expected here
    // as well.
    EXPECT_EQ(log.Count("Failed to generate terrain"), 1);
    EXPECT_EQ(lw->tileList.size(), 1u);
}

TEST_F(GridTest, InvalidSizesAreRefusedWithAnError) {
    const float bad[] = {0.0f, -5.0f, std::nanf(""), INFINITY};
    for (float v : bad) {
        Landweave* lw = Build([&](Landweave& l) { l.heightmapSize = v; });
        engine.Step();
        EXPECT_TRUE(lw->tileList.empty()) << v;
        // Removes the refused grid before the next one is built. The log is not cleared between
        // rounds, hence the total of 4 below.
        engine::DestroyImmediate(lw->gameObject());
    }
    EXPECT_EQ(log.Count("Landweave: heightmapSize must be a positive finite number"), 4);
    Landweave* lw = Build([](Landweave& l) { l.heightmapMaxHeight = 0.0f; });
    engine.Step();
    EXPECT_TRUE(lw->tileList.empty());
    EXPECT_EQ(log.Count("Landweave: heightmapMaxHeight must be a positive finite number"), 1);
}

// Flat areas reach the sampling when the grid starts; one with an unusable size or height is
// left out with an error naming it, and the others still shape the ground.
TEST_F(GridTest, UnusableFlatAreasAreLeftOutWithAnError) {
    // A strip 40 long in the z direction at the given x. The parameters are the values the
    // validation looks at.
    auto area = [](float radius, float falloff, float height, float x) {
        FlatArea a;
        a.start = {x, 0, 0};
        a.end = {x, 0, 40};
        a.radius = radius;
        a.falloff = falloff;
        a.heightFraction = height;
        return a;
    };
    Build([&](Landweave& l) {
        // Areas 0 and 6 are usable. Areas 1 to 5 each have one bad value: a negative radius, a
        // negative falloff, a NaN height, an infinite falloff and an infinite height.
        l.flatAreas = {area(10, 5, 0.5f, 0),          area(-1, 5, 0.5f, 0),        area(10, -2, 0.5f, 0),
                       area(10, 5, std::nanf(""), 0), area(10, INFINITY, 0.5f, 0), area(10, 5, 0.5f, INFINITY),
                       area(8, 0, 0.25f, 60)};
    });
    engine.Step();
    ASSERT_EQ(Landweave::_flatAreas.size(), 2u);
    // The number in the message is the area's place in the authored list, not its place among
    // those that were kept.
    for (int i = 1; i <= 5; i++)
        EXPECT_EQ(log.Count("Landweave: flat area " + std::to_string(i) + " has a negative or non-finite"), 1) << i;
    EXPECT_EQ(log.Count("Landweave: flat area 0 "), 0);
    EXPECT_EQ(log.Count("Landweave: flat area 6 "), 0);
    // The point is 3 from the first strip, inside its radius of 10, so the ground has exactly the
    // strip's height. The next point is 2 from the strip at x = 60, inside its radius of 8.
    EXPECT_EQ(Landweave::GetTerrainHeight({3, 0, 20}), 0.5f * Landweave::_heightmapMaxHeight);
    EXPECT_EQ(Landweave::GetTerrainHeight({62, 0, 20}), 0.25f * Landweave::_heightmapMaxHeight);
    // The list is static and would flatten the ground of later tests.
    Landweave::_flatAreas.clear();
}

TEST_F(GridTest, AbsurdOctaveCountsAreRefusedWithAnError) {
    // Each octave is a noise evaluation per sample: the largest int would stall the start frame.
    struct Case {
        int heightOctaves, treeOctaves;
        bool treeNoise, generates;
    };
    // The limit itself, 32, is accepted and 33 is refused. Tree octaves count when the layer uses
    // its noise, so the same huge value is refused in the fifth row and ignored in the sixth.
    const Case cases[] = {{Landweave::kMaxNoiseOctaves, 1, true, true},
                          {std::numeric_limits<int>::max(), 1, false, false},
                          {Landweave::kMaxNoiseOctaves + 1, 1, false, false},
                          {-4, 1, false, true},  // fewer than two evaluate once
                          {3, std::numeric_limits<int>::max(), true, false},
                          {3, std::numeric_limits<int>::max(), false, true}};  // an unused noise layer
    // A running total, because the log keeps the messages of earlier rounds. It ends at 3.
    int refusals = 0;
    for (const Case& c : cases) {
        Landweave* lw = Build([&](Landweave& l) {
            l.heightmapNoiseSettings->octaves = c.heightOctaves;
            l.treesProperties.resize(1);
            l.treesProperties[0].useNoiseLayer = c.treeNoise;
            l.treesProperties[0].noiseSettings.octaves = c.treeOctaves;
        });
        engine.Step();
        EXPECT_EQ(lw->tileList.empty(), !c.generates) << c.heightOctaves << " " << c.treeOctaves;
        refusals += !c.generates;
        EXPECT_EQ(log.Count("octaves must be at most 32"), refusals);
        engine::DestroyImmediate(lw->gameObject());
    }

    // Raised after the generation: the next pass keeps the old content instead of stalling.
    Landweave* lw = Build();
    RunPass(*lw);
    ASSERT_EQ(lw->tileList.size(), 1u);
    lw->heightmapNoiseSettings->octaves = std::numeric_limits<int>::max();
    // An idle grid has nothing to do, so one tile is marked to make a pass start and meet the new
    // setting.
    lw->tileList[0]->updateStatus = TileUpdateStatus::UpdateNeeded;
    engine.Step();
    engine.Step();
    // The tile returns to idle instead of waiting for an update that cannot be made, which would
    // be tried again with each pass.
    EXPECT_EQ(lw->tileList[0]->updateStatus, TileUpdateStatus::Idle);
    // This text belongs to the height noise alone. Two of the three refusals above were about
    // height and one was about trees, so the message from this pass brings the count to 3.
    EXPECT_EQ(log.Count("the height noise's octaves must be at most 32"), refusals);
}

// Sizes made unusable while the grid streams: the re-centring (whose steps are one tile width)
// must not run; the pass logs the reason once and changes nothing.
TEST_F(GridTest, SizeSetToZeroWhileRunningLogsAndLeavesTheGrid) {
    const float bad[] = {0.0f, -200.0f};
    for (float v : bad) {
        Landweave* lw = Build([](Landweave& l) { l.tileLayout.setLayout(TilesLayout::_3x3); });
        RunPass(*lw);
        const Vector3 corner = lw->tileList[0]->terrain->transform()->position();
        // The log runs on over both rounds, so the messages of this round are counted as a
        // difference.
        const int before = log.Count("Landweave: heightmapSize must be a positive finite number");
        lw->heightmapSize = v;
        // With tiles 200 wide the western column would move once the player is past x = 104, so
        // 900 would shift the grid if the re-centring ran.
        playerObject->transform()->SetPosition({900.0f, 0.0f, 0.0f});  // far enough to re-centre
        // Twenty frames give the routine many chances to repeat the message, which must still
        // appear once.
        for (int i = 0; i < 20; i++) engine.Step();
        EXPECT_EQ(log.Count("Landweave: heightmapSize must be a positive finite number") - before, 1) << v;
        EXPECT_EQ(lw->tileList[0]->terrain->transform()->position(), corner) << v;
        EXPECT_TRUE(AllIdle(*lw));
        engine::DestroyImmediate(lw->gameObject());
        // The player was left at x = 900, so it goes too and the next round starts without it.
        engine::DestroyImmediate(playerObject);
    }
}

// With a main camera in the scene, the automatic tree distance and the far clip come from it.
TEST_F(GridTest, MainCameraGivesTreeDistanceAndFarClip) {
    // The camera has to be in the scene, with its tag, before the grid starts and looks for it.
    engine.BeginSceneBuild();
    auto* camObject = engine::GameObject::Create("Main Camera");
    camObject->tag = "MainCamera";
    auto* cam = camObject->AddComponent<engine::Camera>([](engine::Camera& c) {
        c.fieldOfView = 60.0f;
        c.SetAspect(1.5f);
        c.farClipPlane = 123.0f;
    });
    engine.EndSceneBuild();
    Landweave* lw = Build([](Landweave& l) {
        l.tileLayout.setLayout(TilesLayout::_5x5);
        l.autoTreeDistance = true;
        l.autoAdjustPlayerCameraMaxDistance = true;
        l.generateAtStart = true;
    });
    engine.Step();
    // The initial 123 is replaced by two tile widths, the distance from the centre of a 5x5 grid
    // to the centre of its outermost tiles.
    EXPECT_FLOAT_EQ(cam->farClipPlane, 200.0f * 2.0f);
    // Half the grid width, 500, times the cosine of half the horizontal angle: 60 * 1.5 / 2 = 45
    // degrees gives about 353.6. The last factor turns degrees into radians.
    EXPECT_NEAR(lw->treeDistance, 200.0f * 5 * 0.5f * std::cos(60.0f * 1.5f * 0.5f * 0.017453292f), 1e-3f);
    EXPECT_FLOAT_EQ(lw->tileList[0]->terrain->treeDistance, lw->treeDistance);
}

// The offsets' wrap steps by 5000: for an infinite or huge offset it never ended.
TEST_F(GridTest, RandomizingHugeOrInfiniteOffsetsEndsWithinTheRange) {
    Landweave* lw = Build();
    lw->treesProperties.resize(3);
    lw->treesProperties[0].noiseSettings.offsetY = INFINITY;
    lw->treesProperties[1].noiseSettings.offsetY = -1e30f;
    lw->treesProperties[2].noiseSettings.offsetY = std::nanf("");
    lw->gameObjectsProperties.resize(1);
    // Floats near 3e12 are 262144 apart, so taking 5000 away rounds back to the same number and a
    // loop of such steps makes no progress.
    lw->gameObjectsProperties[0].noiseSettings.offsetY = 3e12f;
    lw->RandomizeSettings();
    for (const auto& t : lw->treesProperties) {
        // Comparisons with NaN are false, so these two checks also show that the NaN offset was
        // replaced.
        EXPECT_GE(t.noiseSettings.offsetY, -5000.0f);
        EXPECT_LE(t.noiseSettings.offsetY, 5000.0f);
    }
    EXPECT_LE(std::fabs(lw->gameObjectsProperties[0].noiseSettings.offsetY), 5000.0f);
    // One message for each of the four offsets set above.
    EXPECT_EQ(log.Count("Landweave: noise offset"), 4);
}

// A noise type that names no method is an error, not silently another method.
TEST_F(GridTest, UnknownNoiseTypesAreReportedAndGenerateNothing) {
    Landweave* lw = Build([](Landweave& l) { l.heightmapNoiseSettings->type = static_cast<NoiseMethodType>(11); });
    engine.Step();
    EXPECT_TRUE(lw->tileList.empty());
    EXPECT_EQ(log.Count("Landweave: the height noise has an unknown noise type (11); no terrain is generated"), 1);
    // Sampling without a valid noise method gives flat ground at height 0 instead of failing.
    EXPECT_EQ(Landweave::GetTerrainSample({10, 0, 10}).height, 0.0f);
    engine::DestroyImmediate(lw->gameObject());

    Landweave* trees = Build([](Landweave& l) {
        l.treesProperties.resize(1);
        l.treesProperties[0].prototype = engine::GameObject::CreateTemplate("Tree");
        // The layer is allowed on the one texture there is, so the unknown noise type is what
        // keeps the trees away.
        l.treesProperties[0].applyToSplatTexture[0] = true;
        l.treesProperties[0].useNoiseLayer = true;
        l.treesProperties[0].noiseSettings.type = static_cast<NoiseMethodType>(-1);
        l.splatTexturesHeightness.resize(1);
    });
    RunPass(*trees);
    EXPECT_EQ(log.Count("Landweave: tree layer 0 has an unknown noise type (-1); it places no trees"), 1);
    // Unlike the height noise, a bad tree layer costs only its own trees: the terrain itself is
    // still generated.
    ASSERT_FALSE(trees->tileList.empty());
    EXPECT_TRUE(trees->tileList[0]->terrainData->treeInstances().empty());
}

TEST_F(GridTest, DeleteRemovesTilesAndContainers) {
    Landweave* lw = Build([](Landweave& l) { l.tileLayout.setLayout(TilesLayout::_3x3); });
    engine.Step();
    lw->DeleteTerrainTiles();
    EXPECT_TRUE(lw->tileList.empty());
    // The containers have to go as well as the tiles, or a second generation would find the old
    // ones in the scene.
    EXPECT_EQ(engine::GameObject::Find("Terrain/_TerrainTiles_"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("Terrain/_TreeColliders_"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("Terrain [X=+0 & Y=+0]"), nullptr);
    lw->GenerateTerrainTiles();  // and a fresh grid can be built again
    EXPECT_EQ(lw->tileList.size(), 9u);
}

TEST_F(GridTest, CameraFarClipFromTheGrid) {
    float far = 0;
    // The hook stands in for a camera and records the value it is given. It refers to a local
    // variable, so it is removed at the end of the test.
    Landweave::mainCamera.setFarClipPlane = [&](float f) { far = f; };
    Landweave* one = Build([](Landweave& l) { l.heightmapSize = 300; });
    one->AdjustPlayerCameraMaxDistance();
    // A single tile gives half its width, 300 / 2. The 5x5 layout gives two tile widths, 2 * 300.
    EXPECT_FLOAT_EQ(far, 150.0f);
    one->tileLayout.setLayout(TilesLayout::_5x5);
    one->AdjustPlayerCameraMaxDistance();
    EXPECT_FLOAT_EQ(far, 600.0f);
    Landweave::mainCamera = {};
}

TEST_F(GridTest, StopUpdateReportsFullProgressAndIdlesTiles) {
    Landweave* lw = Build([](Landweave& l) { l.tileLayout.setLayout(TilesLayout::_3x3); });
    // Three frames are enough to be inside the first pass, so there is work to stop.
    for (int i = 0; i < 3; i++) engine.Step();
    lw->StopUpdate();
    // A stopped update counts as complete, so anything waiting for 100 percent is released.
    EXPECT_FLOAT_EQ(Landweave::GetUpdateStatusPercentage(), 100.0f);
    EXPECT_FALSE(Landweave::_stopwatch.IsRunning());
    for (auto& t : lw->tileList) EXPECT_EQ(t->updateStatus, TileUpdateStatus::Idle);
    RunPass(*lw, 400);  // the routine finishes the tile in hand and settles
    EXPECT_TRUE(AllIdle(*lw));
}
