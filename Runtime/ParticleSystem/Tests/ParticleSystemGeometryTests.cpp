#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleGeometry.h"

namespace
{
// One particle at (0, 0, -5) in front of a camera at the origin looking
// down -z, with its per-draw arrays.
struct OneBillboard
{
    OneBillboard()
    {
        constants.view.SetIdentity();
        constants.modelView.SetIdentity();
        constants.maxParticleSize = 1000.0f;
        particles.Resize(1);
        particles.position[0] = Vector3f(0.0f, 0.0f, -5.0f);
        particles.velocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.animatedVelocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.rotation[0] = 0.0f;
        std::memset(quad, 0xCD, sizeof(quad));
    }
    bool Write(const float* sheet = nullptr)
    {
        return WriteBillboards(constants, particles, &color, &size, sheet, quad, 0, 1);
    }
    Vector3f Corner(int c) const
    {
        return Vector3f(quad[c].position[0], quad[c].position[1], quad[c].position[2]) - Vector3f(0.0f, 0.0f, -5.0f);
    }
    Vector3f Normal(int c) const { return Vector3f(quad[c].normal[0], quad[c].normal[1], quad[c].normal[2]); }

    BillboardConstants constants;
    ParticleArrays particles;
    ColorRGBA32 color{10, 20, 30, 40};
    float size = 1.0f;
    ParticleBillboardVertex quad[4];
};

void ExpectCorner(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}
}  // namespace

TEST(ParticleSystemGeometry, QuadsTakeTheirModesShape)
{
    struct Case
    {
        const char* name;
        int mode;
        Vector3f corners[4];
    };
    const float h = 0.35355338f;  // 0.5 / sqrt(2)
    const Case cases[] = {
        {"facing the camera, side 1",
         kParticleRenderBillboard,
         {{-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}}},
        {"horizontal: corners 0.5 from the centre in the ground plane",
         kParticleRenderHorizontal,
         {{-h, 0.0f, h}, {h, 0.0f, h}, {h, 0.0f, -h}, {-h, 0.0f, -h}}},
        {"vertical: corners 0.5 from the centre, upright",
         kParticleRenderVertical,
         {{h, h, 0.0f}, {-h, h, 0.0f}, {-h, -h, 0.0f}, {h, -h, 0.0f}}},
        {"stretched at rest: width 1, no length, along x",
         kParticleRenderStretched,
         {{0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OneBillboard b;
        b.constants.renderMode = c.mode;
        ASSERT_TRUE(b.Write());
        for (int k = 0; k < 4; k++)
            ExpectCorner(b.Corner(k), c.corners[k]);
        EXPECT_EQ(b.quad[2].color, ColorRGBA32(10, 20, 30, 40));
    }

    // Turned a quarter, the facing quad's first corner moves to the right top.
    OneBillboard turned;
    turned.particles.rotation[0] = 1.5707964f;
    ASSERT_TRUE(turned.Write());
    ExpectCorner(turned.Corner(0), Vector3f(0.5f, 0.5f, 0.0f));

    // A moving stretched particle trails behind by speed and size.
    OneBillboard moving;
    moving.constants.renderMode = kParticleRenderStretched;
    moving.constants.velocityScale = 0.5f;
    moving.constants.lengthScale = 1.0f;
    moving.particles.velocity[0] = Vector3f(0.0f, 2.0f, 0.0f);
    ASSERT_TRUE(moving.Write());
    // tail = head - w * (0.5 + 1 * 1 / 2) = head - (0, 2, 0).
    EXPECT_NEAR(moving.Corner(1).y, -2.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(moving.Corner(0).x - moving.Corner(3).x), 1.0f, 1e-5f);

    // Render modes past the billboards write nothing.
    OneBillboard other;
    other.constants.renderMode = 7;
    EXPECT_FALSE(other.Write());
    EXPECT_EQ(other.quad[0].position[0], other.quad[3].position[2]) << "untouched";
}

TEST(ParticleSystemGeometry, ScreenLimitGrowsWithDepthUnderPerspectiveOnly)
{
    struct Case
    {
        bool orthographic;
        float size;
        float expectedSide;
    };
    // Viewport 2 wide on a near plane at 1, limit 0.5: orthographic caps at 1;
    // perspective at 5 deep at 5 * 2 * 0.5 / 1 = 5.
    const Case cases[] = {{true, 10.0f, 1.0f}, {true, 0.5f, 0.5f}, {false, 10.0f, 5.0f}, {false, 3.0f, 3.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.orthographic ? "orthographic " : "perspective ") << c.size);
        OneBillboard b;
        b.constants.orthographic = c.orthographic;
        b.constants.nearPlane = 1.0f;
        b.constants.viewportWorldWidth = 2.0f;
        b.constants.maxParticleSize = 0.5f;
        b.size = c.size;
        ASSERT_TRUE(b.Write());
        EXPECT_NEAR(b.Corner(1).x - b.Corner(0).x, c.expectedSide, 1e-4f);
    }
    // Behind the camera the perspective limit is negative and does nothing.
    OneBillboard behind;
    behind.particles.position[0] = Vector3f(0.0f, 0.0f, 5.0f);
    behind.constants.maxParticleSize = 0.5f;
    behind.size = 10.0f;
    ASSERT_TRUE(behind.Write());
    EXPECT_NEAR(behind.quad[1].position[0] - behind.quad[0].position[0], 10.0f, 1e-4f);
}

TEST(ParticleSystemGeometry, SheetFramesAndNormalsFollowTheirSettings)
{
    // Tiles 4 x 2 at 0.3: frame 2 blended 0.4 towards frame 3.
    OneBillboard sheet;
    sheet.constants.tilesX = 4;
    sheet.constants.tilesY = 2;
    const float position = 0.3f;
    ASSERT_TRUE(sheet.Write(&position));
    const float expected[4][4] = {
        {0.5f, 1.0f, 0.75f, 1.0f}, {0.75f, 1.0f, 1.0f, 1.0f}, {0.75f, 0.5f, 1.0f, 0.5f}, {0.5f, 0.5f, 0.75f, 0.5f}};
    for (int c = 0; c < 4; c++)
    {
        SCOPED_TRACE(c);
        EXPECT_NEAR(sheet.quad[c].uv[0], expected[c][0], 1e-6f);
        EXPECT_NEAR(sheet.quad[c].uv[1], expected[c][1], 1e-6f);
        EXPECT_NEAR(sheet.quad[c].tangent[0], expected[c][2], 1e-6f);
        EXPECT_NEAR(sheet.quad[c].tangent[1], expected[c][3], 1e-6f);
        EXPECT_NEAR(sheet.quad[c].tangent[2], 0.4f, 1e-5f);
        EXPECT_EQ(sheet.quad[c].tangent[3], 0.0f);
    }
    // The last frame blending into the one after it, sheet positions outside
    // [0, 1) and a sheet of more tiles than the per-draw frame table holds:
    // corners 0 (left top) and 2 (right bottom) of this frame and the next.
    struct Row
    {
        int tilesX, tilesY;
        float position;
        float corner0[4], corner2[4];
        float blend;
    } rows[] = {
        {4, 2, 0.99f, {0.75f, 0.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.25f, -0.5f}, 0.92f},
        {4, 2, 1.0f, {0.0f, 0.0f, 0.25f, 0.0f}, {0.25f, -0.5f, 0.5f, -0.5f}, 0.0f},
        {4, 2, 1.2f, {0.25f, 0.0f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.75f, -0.5f}, 0.6f},
        {4, 2, -0.3f, {-0.5f, 1.0f, -0.25f, 1.0f}, {-0.25f, 0.5f, 0.0f, 0.5f}, -0.4f},
        {20, 20, 0.5f, {0.0f, 0.5f, 0.05f, 0.5f}, {0.05f, 0.45f, 0.1f, 0.45f}, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.position);
        OneBillboard edge;
        edge.constants.tilesX = row.tilesX;
        edge.constants.tilesY = row.tilesY;
        ASSERT_TRUE(edge.Write(&row.position));
        const ParticleBillboardVertex* corners[2] = {&edge.quad[0], &edge.quad[2]};
        const float* expected[2] = {row.corner0, row.corner2};
        for (int c = 0; c < 2; c++)
        {
            EXPECT_NEAR(corners[c]->uv[0], expected[c][0], 1e-5f);
            EXPECT_NEAR(corners[c]->uv[1], expected[c][1], 1e-5f);
            EXPECT_NEAR(corners[c]->tangent[0], expected[c][2], 1e-5f);
            EXPECT_NEAR(corners[c]->tangent[1], expected[c][3], 1e-5f);
            EXPECT_NEAR(corners[c]->tangent[2], row.blend, 1e-5f);
        }
    }
    // Tiles whose product passes the int range (a sheet set past the stored
    // bounds): a frame inside the sheet, from a 64-bit product.
    OneBillboard vast;
    vast.constants.tilesX = 46341;
    vast.constants.tilesY = 46341;
    const float middle = 0.5f;
    ASSERT_TRUE(vast.Write(&middle));
    for (int c = 0; c < 4; c++)
    {
        SCOPED_TRACE(c);
        EXPECT_TRUE(vast.quad[c].uv[0] >= 0.0f && vast.quad[c].uv[0] <= 1.0f) << vast.quad[c].uv[0];
        EXPECT_TRUE(vast.quad[c].uv[1] >= 0.0f && vast.quad[c].uv[1] <= 1.0f) << vast.quad[c].uv[1];
        EXPECT_NEAR(vast.quad[c].uv[1], 0.5f, 1e-3f);
    }
    // Without a sheet: the whole texture, no blend.
    OneBillboard plain;
    ASSERT_TRUE(plain.Write());
    EXPECT_EQ(plain.quad[0].uv[0], 0.0f);
    EXPECT_EQ(plain.quad[0].uv[1], 1.0f);
    EXPECT_EQ(plain.quad[2].uv[0], 1.0f);
    EXPECT_EQ(plain.quad[2].tangent[1], 0.0f);
    EXPECT_EQ(plain.quad[2].tangent[2], 0.0f);

    // Normal direction 1 faces the viewer; 0 points along the corners.
    OneBillboard facing;
    facing.constants.normalDirection = 1.0f;
    ASSERT_TRUE(facing.Write());
    for (int c = 0; c < 4; c++)
        ExpectCorner(facing.Normal(c), Vector3f(0.0f, 0.0f, 1.0f));
    OneBillboard spread;
    spread.constants.normalDirection = 0.0f;
    ASSERT_TRUE(spread.Write());
    ExpectCorner(spread.Normal(0), Vector3f(-0.7071068f, 0.7071068f, 0.0f));
    ExpectCorner(spread.Normal(2), Vector3f(0.7071068f, -0.7071068f, 0.0f));
    // Under a camera turned half round, the corners turn back into world space.
    OneBillboard turned;
    turned.constants.normalDirection = 0.0f;
    turned.constants.view.SetIdentity();
    turned.constants.view.Get(0, 0) = -1.0f;
    turned.constants.view.Get(2, 2) = -1.0f;
    turned.constants.modelView = turned.constants.view;
    turned.particles.position[0] = Vector3f(0.0f, 0.0f, 5.0f);
    ASSERT_TRUE(turned.Write());
    ExpectCorner(turned.Normal(0), Vector3f(0.7071068f, 0.7071068f, 0.0f));
}
