// Image geometry rules without a GPU: what each image type puts where, and what bad values do.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/ImageMesh.h"

namespace {

using namespace Engine;
using namespace Engine::Render;

// Bounds of a mesh's positions.
Rect Bounds(const LocalMesh& m) {
    // Starting from opposite infinities lets the first point set all four edges. A mesh without
    // positions keeps them and yields an infinite origin and negative width, so callers must check
    // for content first.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Vector2 p : m.positions) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Area covered by the triangles.
float Area(const LocalMesh& m) {
    // Half the cross product of two edges gives each triangle's area, and the absolute value makes
    // winding irrelevant. Overlapping triangles are counted twice, so overlap shows up as extra
    // area.
    float area = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vector2 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                      c = m.positions[m.indices[i + 2]];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return area;
}

ImageGeometry Geometry(Rect rect, Vector2 sprite = {16, 16}, Vector4 border = {}) {
    ImageGeometry g;
    g.rect = rect;
    g.spriteSize = sprite;
    g.border = border;
    return g;
}

TEST(ImageMeshTest, SlicedKeepsBordersAtPixelSizeAndScalesThemDownWhenTooLarge) {
    LocalMesh m;
    BuildSliced(Geometry({0, 0, 100, 40}, {16, 16}, {4, 4, 4, 4}), true, m);
    // Nine cells of two triangles take 6 indices each, 54 in all; leaving out the centre below
    // gives 48.
    EXPECT_EQ(m.indices.size(), 9u * 6);
    EXPECT_TRUE(m.problem.empty());
    // The left column ends 4 units in, where the sprite's border ends (u = 4/16).
    EXPECT_FLOAT_EQ(m.positions[2].x, 4);
    EXPECT_FLOAT_EQ(m.uvs[2].x, 0.25f);

    LocalMesh hollow;
    BuildSliced(Geometry({0, 0, 100, 40}, {16, 16}, {4, 4, 4, 4}), false, hollow);
    EXPECT_EQ(hollow.indices.size(), 8u * 6);

    LocalMesh tight;
    BuildSliced(Geometry({0, 0, 6, 40}, {16, 16}, {6, 0, 6, 0}), true, tight);
    // Borders of 6 + 6 do not fit in a width of 6, so they are halved. The problem text is set
    // although the mesh is still drawn and covers the full 240 units.
    EXPECT_FALSE(tight.problem.empty());
    EXPECT_FLOAT_EQ(Bounds(tight).width, 6);  // borders shrank to 3 + 3
    EXPECT_NEAR(Area(tight), 6 * 40, 1e-3);
}

TEST(ImageMeshTest, FilledCoversTheFilledShareOfTheRectangle) {
    struct Case {
        FillMethod method;
        int origin;
        float amount;
        float expectedArea;
        Rect expectedBounds;
    };
    // The rectangle is 40 x 10, so a full fill covers 400 and a quarter 100. For the straight
    // fills, origin 1 starts from the far edge: half of the width begins at x = 20, half of the
    // height at y = 5.
    const Case cases[] = {
        {FillMethod::Horizontal, 0, 0.25f, 100, {0, 0, 10, 10}},
        {FillMethod::Horizontal, 1, 0.5f, 200, {20, 0, 20, 10}},
        {FillMethod::Vertical, 1, 0.5f, 200, {0, 5, 40, 5}},
        {FillMethod::Radial360, 0, 0.5f, 200, {0, 0, 20, 10}},  // bottom origin, clockwise: the left half
        {FillMethod::Radial360, 0, 1.0f, 400, {0, 0, 40, 10}},
        {FillMethod::Radial90, 0, 1.0f, 400, {0, 0, 40, 10}},
        {FillMethod::Radial180, 0, 1.0f, 400, {0, 0, 40, 10}},
        {FillMethod::Radial360, 0, 0.0f, 0, {}},
    };
    for (const Case& c : cases) {
        LocalMesh m;
        BuildFilled(Geometry({0, 0, 40, 10}), c.method, c.origin, true, c.amount, false, m);
        const std::string what =
            "method " + std::to_string(static_cast<int>(c.method)) + " amount " + std::to_string(c.amount);
        EXPECT_NEAR(Area(m), c.expectedArea, 0.5f) << what;
        // A zero fill may have no positions, for which Bounds gives infinities. Horizontal rows
        // are judged by area alone.
        if (c.expectedArea > 0 && c.method != FillMethod::Horizontal) {
            const Rect b = Bounds(m);
            EXPECT_NEAR(b.x, c.expectedBounds.x, 1e-3) << what;
            EXPECT_NEAR(b.width, c.expectedBounds.width, 1e-3) << what;
            EXPECT_NEAR(b.y, c.expectedBounds.y, 1e-3) << what;
        }
    }
}

TEST(ImageMeshTest, TiledRepeatsWholeTilesAndCutsTheLastOnes) {
    LocalMesh m;
    BuildTiled(Geometry({0, 0, 40, 20}, {16, 16}), m);
    EXPECT_EQ(m.indices.size(), 6u * 3 * 2);  // 3 columns (16, 16, 8) × 2 rows (16, 4)
    // The cut tiles must end at the rectangle's edge: 40 x 20 gives 800, whereas six whole tiles
    // would cover 1536.
    EXPECT_NEAR(Area(m), 800, 1e-3);
    EXPECT_FLOAT_EQ(m.uvs.back().x, 0.5f);  // the last column shows half a tile

    LocalMesh huge;
    BuildTiled(Geometry({0, 0, 1e6f, 1e6f}, {1, 1}), huge);
    // One-unit tiles would need 1e12 quads here, so the count stops at MAX_TILES and the problem
    // text reports it.
    EXPECT_EQ(huge.indices.size(), static_cast<size_t>(MAX_TILES) * 6);
    EXPECT_FALSE(huge.problem.empty());
}

TEST(ImageMeshTest, PreserveAspectFitsInsideAlignedByThePivot) {
    // A 2:1 sprite in 100 x 40 is limited by height and becomes 80 x 40. The spare 20 is
    // multiplied by the pivot: 0.5 moves it to x = 10, 0 leaves it at the left.
    EXPECT_EQ(FitPreservingAspect({0, 0, 100, 40}, {0.5f, 0.5f}, {16, 8}), (Rect{10, 0, 80, 40}));
    EXPECT_EQ(FitPreservingAspect({0, 0, 100, 40}, {0, 0}, {16, 8}), (Rect{0, 0, 80, 40}));
    // Here width is the limit, giving 40 x 20; pivot y = 1 puts all the spare 80 below the image.
    EXPECT_EQ(FitPreservingAspect({0, 0, 40, 100}, {0.5f, 1}, {16, 8}), (Rect{0, 80, 40, 20}));
}

TEST(ImageMeshTest, BadRectanglesDrawNothingAndSayWhy) {
    // Covers a negative size, a position that is not a number and an infinite size, each of which
    // must stop the build before any index is written.
    const Rect bad[] = {{0, 0, -5, 10}, {NAN, 0, 10, 10}, {0, 0, INFINITY, 10}};
    for (Rect r : bad) {
        LocalMesh m;
        BuildSimple(Geometry(r), false, m);
        EXPECT_TRUE(m.indices.empty());
        EXPECT_FALSE(m.problem.empty());
    }
    LocalMesh nanFill;
    // The rectangle is valid here, so the NaN amount alone has to be noticed. Comparisons with NaN
    // are false, so it is neither below 0 nor above 1.
    BuildFilled(Geometry({0, 0, 10, 10}), FillMethod::Radial360, 0, true, NAN, false, nanFill);
    EXPECT_TRUE(nanFill.indices.empty());
    EXPECT_FALSE(nanFill.problem.empty());
}

}  // namespace
