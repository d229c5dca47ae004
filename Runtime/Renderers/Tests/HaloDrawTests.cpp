#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Renderers/HaloManager.h"

namespace
{
HaloEntry Halo(float z, float size, uint32_t layerMask = 1, ColorRGBA32 color = ColorRGBA32(200, 100, 50, 255))
{
    HaloEntry entry;
    entry.position = Vector3f(1.0f, 2.0f, z);
    entry.size = size;
    entry.layerMask = layerMask;
    entry.color = color;
    return entry;
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Which halos are drawn and how near ones fade: camera-space depth against
// the halo's size, and its layer against the camera's mask.
TEST(RenderersHaloDraw, NearHalosFadeAndHiddenOnesAreSkipped)
{
    struct Case
    {
        float z;
        uint32_t layerMask;
        bool drawn;
        ColorRGBA32 color;
    } cases[] = {
        // Exactly its own size away: factor 1, every byte to 0.
        {-2.0f, 1, true, ColorRGBA32(0, 0, 0, 0)},
        // One and a half sizes: factor 129.
        {-3.0f, 1, true, ColorRGBA32(100, 50, 25, 128)},
        // Twice its size and beyond: unchanged.
        {-4.0f, 1, true, ColorRGBA32(200, 100, 50, 255)},
        {-4.001f, 1, true, ColorRGBA32(200, 100, 50, 255)},
        {-40.0f, 1, true, ColorRGBA32(200, 100, 50, 255)},
        // Closer than its size, behind the camera, or on a layer not seen.
        {-1.999f, 1, false, {}},
        {5.0f, 1, false, {}},
        {-10.0f, 4, false, {}},
    };
    for (const Case& c : cases)
    {
        const HaloEntry entry = Halo(c.z, 2.0f, c.layerMask);
        std::vector<HaloVertex> vertices(HaloManager::kVerticesPerHalo);
        const int drawn = WriteHaloVertices(&entry, 1, Identity(), 1 | 2, false, vertices.data());
        EXPECT_EQ(drawn, c.drawn ? 1 : 0) << c.z;
        if (!c.drawn || drawn == 0)
            continue;
        EXPECT_EQ(vertices[0].color.GetUInt32(), c.color.GetUInt32()) << c.z;
    }
}

TEST(RenderersHaloDraw, EachHaloIsAFanAroundARaisedCentre)
{
    Matrix4x4f worldToCamera = Identity();
    worldToCamera.Get(0, 3) = 10.0f;
    // The last colour's bits, read as a float, are a signalling NaN (any
    // float arithmetic would quieten it): it must come through unchanged in
    // every vertex.
    const HaloEntry entries[] = {Halo(-10.0f, 2.0f), Halo(-10.0f, 2.0f, 8),
                                 Halo(-20.0f, 1.0f, 1, ColorRGBA32(1, 2, 128, 255))};
    std::vector<HaloVertex> vertices(3 * HaloManager::kVerticesPerHalo);
    // Only the first count entries are read.
    EXPECT_EQ(WriteHaloVertices(entries, 2, worldToCamera, 1, false, vertices.data()), 1);
    ASSERT_EQ(WriteHaloVertices(entries, 3, worldToCamera, 1, false, vertices.data()), 2);
    // Z, Z, L, Z, LB, Z, B, Z, RB, Z, R, Z, RT, Z, T, Z, LT, Z, L, Z, Z, as
    // offsets from the centre in units of the size, with texture coordinates.
    struct Corner
    {
        float dx, dy, u, v;
    };
    const Corner z = {0, 0, 0.5f, 0.5f}, l = {-1, 0, 0, 0.5f}, lb = {-1, -1, 0, 0}, b = {0, -1, 0.5f, 0},
                 rb = {1, -1, 1, 0}, r = {1, 0, 1, 0.5f}, rt = {1, 1, 1, 1}, t = {0, 1, 0.5f, 1}, lt = {-1, 1, 0, 1};
    const Corner order[] = {z, z, l, z, lb, z, b, z, rb, z, r, z, rt, z, t, z, lt, z, l, z, z};
    for (int halo = 0; halo < 2; ++halo)
    {
        const float size = halo == 0 ? 2.0f : 1.0f, depth = halo == 0 ? -10.0f : -20.0f;
        for (int i = 0; i < HaloManager::kVerticesPerHalo; ++i)
        {
            const HaloVertex& vertex = vertices[size_t(halo * HaloManager::kVerticesPerHalo + i)];
            const bool centre = order[i].u == 0.5f && order[i].v == 0.5f;
            EXPECT_FLOAT_EQ(vertex.x, 11.0f + order[i].dx * size) << halo << " " << i;
            EXPECT_FLOAT_EQ(vertex.y, 2.0f + order[i].dy * size) << halo << " " << i;
            EXPECT_FLOAT_EQ(vertex.z, centre ? depth + 0.333f * size : depth) << halo << " " << i;
            EXPECT_EQ(vertex.u, order[i].u);
            EXPECT_EQ(vertex.v, order[i].v);
            EXPECT_EQ(vertex.color.GetUInt32(), entries[halo == 0 ? 0 : 2].color.GetUInt32()) << halo << " " << i;
        }
    }
}

TEST(RenderersHaloDraw, ALinearProjectConvertsTheColourButNotItsAlpha)
{
    const HaloEntry entry = Halo(-10.0f, 1.0f, 1, ColorRGBA32(128, 255, 10, 128));
    std::vector<HaloVertex> vertices(HaloManager::kVerticesPerHalo);
    ASSERT_EQ(WriteHaloVertices(&entry, 1, Identity(), 1, true, vertices.data()), 1);
    EXPECT_EQ(vertices[5].color.r, uint8_t(GammaToLinearSpace(128 / 255.0f) * 255.0f + 0.5f));
    EXPECT_EQ(vertices[5].color.g, 255);
    EXPECT_EQ(vertices[5].color.b, 1);
    EXPECT_EQ(vertices[5].color.a, 128);
}

// The manager joins the camera's custom render objects when loaded and
// leaves them before it is destroyed.
TEST(RenderersHaloDraw, TheManagerDrawsAtTheTransparentQueueWhileItLives)
{
    EnsureEngineClassesInitialized();
    RenderManager& manager = GetRenderManager();
    const size_t before = manager.GetCustomRenderObjectCount();
    HaloManager* halos = MakeLiveObject<HaloManager>();
    halos->OnAfterLoad(0);
    halos->OnAfterLoad(0);
    EXPECT_EQ(manager.GetCustomRenderObjectCount(), before + 1);
    halos->CleanupBeforeDestroy();
    EXPECT_EQ(manager.GetCustomRenderObjectCount(), before);
    halos->OnAfterLoad(0);
    DestroySingleObject(halos);
    EXPECT_EQ(manager.GetCustomRenderObjectCount(), before);
}
}  // namespace
