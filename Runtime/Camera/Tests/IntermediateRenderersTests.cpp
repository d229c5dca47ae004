#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
std::vector<int> g_Released;

// A one-frame draw request that notes its release.
class NotedRequest final : public BaseRenderer
{
public:
    explicit NotedRequest(int id) : BaseRenderer(kRendererIntermediate), m_ID(id) {}
    ~NotedRequest() override { g_Released.push_back(m_ID); }
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return PPtr<Vantu::Material>(); }
    void UpdateTransformInfo() override {}

private:
    int m_ID;
};

AABB BoxAt(float x)
{
    return AABB{Vector3f(x, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
}

TEST(CameraIntermediateRenderers, ClearingFromAnIndexReleasesTheRestAndKeepsTheArraysParallel)
{
    g_Released.clear();
    {
        IntermediateRenderers block;
        for (int i = 0; i < 4; ++i)
            block.Add(VANTU_NEW(NotedRequest, kMemRenderer, i), uint32_t(i), BoxAt(float(i)));
        block.Add(nullptr, 0, BoxAt(9.0f));
        ASSERT_EQ(block.GetCount(), 4u);
        EXPECT_EQ(block.GetNodes()[2].layer, 2u);
        EXPECT_EQ(block.GetBounds()[3].m_Center.x, 3.0f);
        block.Clear(2);
        EXPECT_EQ(block.GetCount(), 2u);
        EXPECT_EQ(g_Released, (std::vector<int>{2, 3}));
        block.Clear(5);
        EXPECT_EQ(block.GetCount(), 2u);
        block.Add(VANTU_NEW(NotedRequest, kMemRenderer, 7), 1, BoxAt(7.0f));
        EXPECT_EQ(block.GetBounds()[2].m_Center.x, 7.0f);
    }
    // The block's end releases what remains.
    EXPECT_EQ(g_Released, (std::vector<int>{2, 3, 0, 1, 7}));
}

TEST(CameraIntermediateRenderers, TheScenesRequestsAreAListUntilTheFrameEnds)
{
    g_Released.clear();
    RendererScene& scene = GetRendererScene();
    scene.GetIntermediateRenderers().Add(VANTU_NEW(NotedRequest, kMemRenderer, 1), 0, BoxAt(0.0f));
    scene.GetIntermediateRenderers().Add(VANTU_NEW(NotedRequest, kMemRenderer, 2), 0, BoxAt(1.0f));
    RendererList list;
    scene.GetIntermediateRendererList(list);
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.bounds[1].m_Center.x, 1.0f);
    scene.ClearIntermediateRenderers();
    scene.GetIntermediateRendererList(list);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(g_Released, (std::vector<int>{1, 2}));
}
}  // namespace
