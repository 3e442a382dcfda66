/*
 * Checks the setters, defaults and tile names that terrain generation is configured with. A layout
 * or resolution choice and the numbers derived from it must stay in step, so the tests read both
 * sides after a set. Unsupported input has to land on a usable fallback instead of failing. Each
 * test builds its own objects and depends on no other.
 */
#include <gtest/gtest.h>

#include "terrain/Landweave.h"

using namespace Tarnwell;

TEST(TilesLayout, CountsFollowTheLayout) {
    const struct {
        // For 0 to 5 the side is 2 * value + 1 and the total its square, so 3 gives 7 and 49.
        // Values outside that range, 9 and -1, fall back to a single tile.
        int value, side, total;
    } cases[] = {{0, 1, 1}, {1, 3, 9}, {2, 5, 25}, {3, 7, 49}, {4, 9, 81}, {5, 11, 121}, {9, 1, 1}, {-1, 1, 1}};
    for (const auto& c : cases) {
        TilesLayout l;
        l.setLayout(c.value);
        EXPECT_EQ(static_cast<int>(l.layout()), c.value);  // an unknown value is kept as it is
        EXPECT_EQ(l.horizontal(), c.side) << c.value;
        EXPECT_EQ(l.vertical(), c.side) << c.value;
        EXPECT_EQ(l._total, c.total) << c.value;
    }
}

TEST(Resolution, EnumerationNumbersAndMax) {
    Resolution r;
    r.setResolution(Resolution::_513);
    EXPECT_EQ(r.resolutionInt(), 513);
    r.setResolution(6);
    EXPECT_EQ(r.resolution(), Resolution::_33);
    EXPECT_EQ(r.resolutionInt(), 33);
    for (int n : {65, 129, 257, 513, 1025}) {
        r.setResolutionInt(n);
        EXPECT_EQ(r.resolutionInt(), n);
    }
    EXPECT_EQ(r.resolution(), Resolution::_1025);
    // The object still holds 1025 here, so getting 33 proves that an unsupported size resets it
    // instead of leaving the previous choice.
    r.setResolutionInt(100);
    EXPECT_EQ(r.resolutionInt(), 33);
    EXPECT_EQ(r.resolution(), Resolution::_33);

    Resolution a = Resolution::Of(Resolution::_513);
    a.Max(Resolution::Of(Resolution::_513));
    EXPECT_EQ(a.resolutionInt(), 513);
    a.Max(Resolution::Of(Resolution::_1025));  // a coarser limit never raises it
    EXPECT_EQ(a.resolutionInt(), 513);
    // A limit below the current 513 takes effect, and must change the enumeration value and the
    // number together.
    a.Max(Resolution::Of(Resolution::_129));
    EXPECT_EQ(a.resolution(), Resolution::_129);
    EXPECT_EQ(a.resolutionInt(), 129);
}

TEST(LayerRecords, Defaults) {
    PropertiesGrass g;
    // Asserted first because the loop below would pass on an empty list without checking anything.
    ASSERT_EQ(g.applyToSplatTexture.size(), 8u);
    for (bool b : g.applyToSplatTexture) EXPECT_FALSE(b);
    EXPECT_TRUE(g.billboard);
    // The colour defaults are bytes scaled to 0..1: 205 / 255 here and 249 / 255 below.
    EXPECT_FLOAT_EQ(g.color1.r, 0.8039216f);
    EXPECT_FLOAT_EQ(g.color2.g, 0.9764706f);
    PropertiesSplatTexture t;
    EXPECT_FLOAT_EQ(t.blendCurve.Evaluate(0.25f), 0.25f);  // the straight default line
    NoiseSampleSettings n;
    EXPECT_EQ(n.type, NoiseMethodType::Perlin3D);
    EXPECT_FLOAT_EQ(n.frequency, 0.001f);
    LandweaveSettings s;
    EXPECT_FLOAT_EQ(s.heightmapSize, 1000.0f);
    EXPECT_FLOAT_EQ(s.heightmapMaxHeight, 500.0f);
    EXPECT_EQ(s.allowedPlayerStartSplatTextures.size(), 8u);
}

TEST(LandweaveNames, TileNamesUseExplicitSigns) {
    // Zero takes a plus sign too.
    EXPECT_EQ(Landweave::TileName(0, 0), "Terrain [X=+0 & Y=+0]");
    EXPECT_EQ(Landweave::TileName(2, -1), "Terrain [X=+2 & Y=-1]");
    EXPECT_EQ(Landweave::TileName(-12, 7), "Terrain [X=-12 & Y=+7]");
}
