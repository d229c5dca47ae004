#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestSupport.h"

namespace
{
std::vector<std::pair<std::string, int>> g_RendererLog;

void RecordRendererLog(const std::string& entry, int, const char*, int, int, int instanceID, int, void*)
{
    g_RendererLog.emplace_back(entry, instanceID);
}

// Particles in front of the camera, each coloured by its index.
void FillParticles(ParticleSystem& system, size_t count, Vector3f at = Vector3f(0.0f, 0.0f, -5.0f))
{
    ParticleArrays& p = system.GetParticles();
    const size_t first = p.GetCount();
    p.Resize(first + count);
    for (size_t i = first; i < first + count; i++)
    {
        p.position[i] = at;
        p.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        p.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        p.rotation[i] = 0.0f;
        p.size[i] = 1.0f;
        p.lifetime[i] = 1.0f;
        p.startLifetime[i] = 2.0f;
        p.color[i] = ColorRGBA32((uint8_t)i, 0, 0, 255);
        p.randomSeed[i] = (uint32_t)i;
    }
}

size_t DrawnQuads(const RecordingGfxDevice::DrawCall& draw)
{
    return draw.vertices.size() / sizeof(ParticleBillboardVertex) / 4;
}

ParticleBillboardVertex VertexOf(const RecordingGfxDevice::DrawCall& draw, size_t index)
{
    ParticleBillboardVertex vertex;
    std::memcpy(&vertex, draw.vertices.data() + index * sizeof(vertex), sizeof(vertex));
    return vertex;
}

class ParticleSystemRendering : public ParticleSystemSceneTest
{
protected:
    ParticleSystemRendering() : m_DeviceScope(m_Device) { m_Pass.Bind(kShaderChannelVertex, 0); }

    ParticleSystemRenderer& MakeDrawn(const char* name, size_t particles)
    {
        ParticleSystem& system = MakeSystem(name);
        system.GetMainSettings().moveWithTransform = false;
        ParticleSystemRenderer& renderer = m_Scene.Add<ParticleSystemRenderer>(*system.GetGameObject());
        FillParticles(system, particles);
        return renderer;
    }

    RecordingGfxDevice m_Device;
    ScopedMeshTestDevice m_DeviceScope;
    ChannelAssigns m_Pass;
};
}  // namespace

TEST_F(ParticleSystemRendering, RunsOfRenderersBatchBelowTheLimitAndLargeSystemsDrawInChunks)
{
    struct Case
    {
        const char* name;
        std::vector<size_t> counts;
        std::vector<size_t> draws;
        int reportedBatches;
    };
    const Case cases[] = {
        {"the first two form one batch", {3000, 2000, 1000}, {5000, 1000}, 1},
        {"a large system alone in its own chunks", {6000}, {5333, 667}, 0},
        {"a large system between small ones", {100, 6000, 200}, {100, 5333, 667, 200}, 0},
        {"exactly the limit is drawn alone", {5334, 1}, {5333, 1, 1}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<ParticleSystemRenderer*> renderers;
        for (size_t count : c.counts)
            renderers.push_back(&MakeDrawn("Batched", count));
        m_Device.draws.clear();
        const int batchesBefore = m_Device.GetFrameStats().staticBatches;
        ParticleSystemRenderer::RenderBatch(renderers.data(), (int)renderers.size(), m_Pass);
        ASSERT_EQ(m_Device.draws.size(), c.draws.size());
        for (size_t i = 0; i < c.draws.size(); i++)
            EXPECT_EQ(DrawnQuads(m_Device.draws[i]), c.draws[i]) << "draw " << i;
        EXPECT_EQ(m_Device.GetFrameStats().staticBatches - batchesBefore, c.reportedBatches);
        for (float v : m_Device.view)
            EXPECT_TRUE(v == 0.0f || v == 1.0f) << "the view comes back";
    }

    // Alone, the same renderer draws the same chunks.
    ParticleSystemRenderer& alone = MakeDrawn("Alone", 6000);
    m_Device.draws.clear();
    alone.Render(0, m_Pass);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_EQ(DrawnQuads(m_Device.draws[1]), 667u);
    // Mesh mode draws nothing yet, and a renderer without a system nothing.
    alone.SetRenderMode(kParticleRenderMesh);
    EXPECT_FALSE(alone.IsBatchable());
    m_Device.draws.clear();
    alone.Render(0, m_Pass);
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(ParticleSystemRendering, ARefusedChunkEndsTheDrawAndIsReportedOnce)
{
    ParticleSystemRenderer& renderer = MakeDrawn("Refused", 10);
    m_Device.maxBufferSize = 64;
    g_RendererLog.clear();
    SetLogEntryCallback(&RecordRendererLog);
    renderer.Render(0, m_Pass);
    renderer.Render(0, m_Pass);
    ParticleSystemRenderer* both[] = {&renderer, &renderer};
    ParticleSystemRenderer::RenderBatch(both, 2, m_Pass);
    SetLogEntryCallback(nullptr);
    EXPECT_TRUE(m_Device.draws.empty());
    ASSERT_EQ(g_RendererLog.size(), 1u);
    EXPECT_EQ(g_RendererLog[0].second, renderer.GetInstanceID());
    m_Device.maxBufferSize = 0;
    renderer.Render(0, m_Pass);
    EXPECT_EQ(m_Device.draws.size(), 1u) << "drawn again once there is room";
}

TEST_F(ParticleSystemRendering, ChildrenWithoutRenderersAreGatheredInWorldSpace)
{
    ParticleSystemRenderer& parent = MakeDrawn("Parent", 1);
    // A local-space child 10 along x with a particle 1 further along; below
    // it a grandchild of its own renderer, which is not drawn here.
    ParticleSystem& child = MakeSystem("Child");
    child.GetMainSettings().moveWithTransform = true;
    child.GetGameObject()->GetTransform()->SetParent(parent.GetGameObject()->GetTransform());
    child.GetGameObject()->GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    FillParticles(child, 1, Vector3f(1.0f, 0.0f, -5.0f));
    ParticleSystemRenderer& own = MakeDrawn("Own", 3);
    own.GetGameObject()->GetTransform()->SetParent(child.GetGameObject()->GetTransform());
    child.GetColorModule().enabled = true;
    child.GetColorModule().gradient.maxColor = ColorRGBA32(0, 0, 0, 0);

    EXPECT_EQ(parent.CountDrawnParticles(), 2u);
    m_Device.draws.clear();
    parent.Render(0, m_Pass);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    ASSERT_EQ(DrawnQuads(m_Device.draws[0]), 2u);
    // The camera-space centre of the child's particle is its world position.
    const ParticleBillboardVertex a = VertexOf(m_Device.draws[0], 4);
    const ParticleBillboardVertex b = VertexOf(m_Device.draws[0], 6);
    EXPECT_NEAR((a.position[0] + b.position[0]) * 0.5f, 11.0f, 1e-4f);
    EXPECT_NEAR((a.position[2] + b.position[2]) * 0.5f, -5.0f, 1e-4f);
    EXPECT_EQ(a.color, ColorRGBA32(0, 0, 0, 0)) << "tinted by the child's own modules";
    EXPECT_EQ(VertexOf(m_Device.draws[0], 0).color, ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(child.GetParticles().color[0], ColorRGBA32(0, 0, 0, 255)) << "stored colours never change";
}

TEST_F(ParticleSystemRendering, SortModesOrderByDistanceAndAge)
{
    struct Case
    {
        int mode;
        uint8_t order[3];
    };
    // Particle 0: z -1, age 0.5; 1: z -5, age 0.1; 2: z -3, age 0.9.
    const Case cases[] = {{0, {0, 1, 2}}, {1, {1, 2, 0}}, {2, {1, 0, 2}}, {3, {2, 0, 1}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ParticleArrays particles;
        particles.Resize(3);
        const float z[3] = {-1.0f, -5.0f, -3.0f};
        const float age[3] = {0.5f, 0.1f, 0.9f};
        ColorRGBA32 colors[3];
        float sizes[3];
        for (int i = 0; i < 3; i++)
        {
            particles.position[i] = Vector3f(0.0f, 0.0f, z[i]);
            particles.startLifetime[i] = 2.0f;
            particles.lifetime[i] = 2.0f - age[i];
            particles.color[i] = ColorRGBA32((uint8_t)i, 0, 0, 255);
            colors[i] = ColorRGBA32((uint8_t)i, 0, 0, 0);
            sizes[i] = (float)i;
        }
        Matrix4x4f view;
        view.SetIdentity();
        SortParticles(c.mode, view, particles, colors, sizes, nullptr);
        for (int k = 0; k < 3; k++)
        {
            EXPECT_EQ(particles.color[k].r, c.order[k]) << k;
            EXPECT_EQ(colors[k].r, c.order[k]) << "per-draw arrays move along";
            EXPECT_EQ(sizes[k], (float)c.order[k]);
        }
    }
}

TEST_F(ParticleSystemRendering, StoredSettingsAreCheckedAndVisibilityThawsTheSystem)
{
    ParticleSystemRenderer& renderer = MakeDrawn("Checked", 1);
    renderer.SetNormalDirection(1.5f);
    renderer.SetMaxParticleSize(-1.0f);
    renderer.CheckConsistency();
    EXPECT_EQ(renderer.GetNormalDirection(), 1.0f);
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.0f);
    renderer.SetSortingFudge(3.5f);
    EXPECT_EQ(renderer.GetSortingFudge(), 3.5f);
    renderer.Reset();
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.5f);
    EXPECT_EQ(renderer.GetLengthScale(), 2.0f);
    EXPECT_EQ(renderer.GetSortingFudge(), 0.0f);

    ParticleSystem& system = *renderer.GetSystem();
    SetIsRuntimePlaying(true);
    system.Cull();
    ASSERT_TRUE(system.GetRunState().culled);
    renderer.BecameVisible();
    EXPECT_FALSE(system.GetRunState().culled);
}
