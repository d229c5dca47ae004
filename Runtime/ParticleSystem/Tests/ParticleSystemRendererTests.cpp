/*
 * Draws particle systems into a recording device and checks the vertex and index bytes, the number
 * of draws and the logged errors. The fixtures build systems with known particles; Render or
 * RenderBatch gathers them, together with those of child systems that have no renderer, and leaves
 * each draw in m_Device.draws. That list grows until it is cleared, so tests empty it before a
 * draw they want to count. The log callback, buffer limit and job scheduler outlive a single draw,
 * and tests put them back before their closing checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestSupport.h"

namespace
{
// Messages with the instance ID of the object they were logged against. The list is shared by the
// tests, so each one that installs the callback clears it first.
std::vector<std::pair<std::string, int>> g_RendererLog;

void RecordRendererLog(const std::string& entry, int, const char*, int, int, int instanceID, int, void*)
{
    g_RendererLog.emplace_back(entry, instanceID);
}

// Particles in front of the camera, each coloured by its index.
void FillParticles(ParticleSystem& system, size_t count, Vector3f at = Vector3f(0.0f, 0.0f, -5.0f))
{
    ParticleArrays& p = system.GetParticles();
    // New particles are appended, so a second call on the same system continues the numbering of
    // colours and seeds instead of starting again at 0.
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
        // The index is cut to eight bits, so red identifies a particle only among the first 256;
        // particle 256 is red 0 again.
        p.color[i] = ColorRGBA32((uint8_t)i, 0, 0, 255);
        p.randomSeed[i] = (uint32_t)i;
    }
}

// Each billboard takes four vertices, so the byte count divided by the vertex size and by 4 is the
// number of particles drawn.
size_t DrawnQuads(const RecordingGfxDevice::DrawCall& draw)
{
    return draw.vertices.size() / sizeof(ParticleBillboardVertex) / 4;
}

ParticleBillboardVertex VertexOf(const RecordingGfxDevice::DrawCall& draw, size_t index)
{
    ParticleBillboardVertex vertex;
    // The recorded data is plain bytes, so the vertex is copied out rather than read through a
    // cast pointer. The index is not checked; callers first make sure enough quads were drawn.
    std::memcpy(&vertex, draw.vertices.data() + index * sizeof(vertex), sizeof(vertex));
    return vertex;
}

class ParticleSystemRendering : public ParticleSystemSceneTest
{
protected:
    ParticleSystemRendering() : m_DeviceScope(m_Device) { m_Pass.Bind(kShaderChannelVertex, 0); }

    // Puts the system and its renderer on one game object, which is how the renderer finds its
    // system. With moveWithTransform off, the filled positions are taken as world positions, so
    // the object's own transform does not shift them.
    ParticleSystemRenderer& MakeDrawn(const char* name, size_t particles)
    {
        ParticleSystem& system = MakeSystem(name);
        system.GetMainSettings().moveWithTransform = false;
        ParticleSystemRenderer& renderer = m_Scene.Add<ParticleSystemRenderer>(*system.GetGameObject());
        FillParticles(system, particles);
        return renderer;
    }

    // Must be declared before m_DeviceScope: members are built in declaration order and destroyed
    // in reverse, so the device exists for as long as the scope refers to it.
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
    // One draw holds at most 5333 quads. 3000 + 2000 fits, and adding 1000 would make 6000, so the
    // third renderer starts a new draw. A system over the limit closes the running batch and is
    // cut into its own chunks, 6000 = 5333 + 667, without sharing the last one with its
    // neighbours. Only a draw that joins several renderers counts as a batch, which is why the
    // chunked cases report 0.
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
        // The counter keeps running from case to case, so only the difference belongs to this
        // call.
        const int batchesBefore = m_Device.GetFrameStats().staticBatches;
        ParticleSystemRenderer::RenderBatch(renderers.data(), (int)renderers.size(), m_Pass);
        ASSERT_EQ(m_Device.draws.size(), c.draws.size());
        for (size_t i = 0; i < c.draws.size(); i++)
            EXPECT_EQ(DrawnQuads(m_Device.draws[i]), c.draws[i]) << "draw " << i;
        EXPECT_EQ(m_Device.GetFrameStats().staticBatches - batchesBefore, c.reportedBatches);
        // No test here sets a view, so the matrix left after drawing should hold just the zeros
        // and ones of an identity; a view changed for drawing and not restored could show other
        // values.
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
    // This renderer was given no mesh, so mesh mode leaves it nothing to draw. Mesh mode also
    // keeps it out of shared batches.
    EXPECT_FALSE(alone.IsBatchable());
    m_Device.draws.clear();
    alone.Render(0, m_Pass);
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(ParticleSystemRendering, BatchesWrittenOnWorkersHoldTheBytesWrittenWithoutThem)
{
    // Two batches: a sheet and a tint, one sorted by distance, one empty, a
    // moving child gathered under a turned parent, a renderer-less system.
    const size_t counts[] = {2000, 1500, 0, 1200, 900, 2500};
    // Added up in order, 2000 + 1500 + 0 + 1200 = 4700 quads fill the first batch. The fifth
    // renderer brings 900 of its own and 300 from its child, which would pass 5333, so it opens
    // the second batch: 1200 + 2500 = 3700.
    std::vector<ParticleSystemRenderer*> renderers;
    for (size_t k = 0; k < std::size(counts); k++)
    {
        ParticleSystemRenderer& renderer = MakeDrawn("Worked", counts[k]);
        ParticleArrays& p = renderer.GetSystem()->GetParticles();
        for (size_t i = 0; i < p.GetCount(); i++)
        {
            // Depth, rotation and age vary with the index and height with the system, so particles
            // written to the wrong place, or taken from the wrong system, change the bytes.
            // Lifetimes run from 0.1 to 1.9, inside the start lifetime of 2.
            p.position[i] = Vector3f((float)(i % 37) * 0.1f, (float)k, -5.0f - (float)i * 0.01f);
            p.rotation[i] = (float)i * 0.3f;
            p.lifetime[i] = 0.1f + (float)(i % 19) * 0.1f;
        }
        renderers.push_back(&renderer);
    }
    UVModule& sheet = renderers[0]->GetSystem()->GetUVModule();
    sheet.enabled = true;
    sheet.tilesX = 4;
    sheet.tilesY = 4;
    renderers[1]->GetSystem()->GetColorModule().enabled = true;
    renderers[1]->GetSystem()->GetColorModule().gradient.maxColor = ColorRGBA32(10, 200, 30, 128);
    renderers[3]->SetSortMode(1);
    Transform* parent = renderers[4]->GetGameObject()->GetTransform();
    // This quaternion is 45 degrees about y: its parts are the sine and cosine of 22.5 degrees.
    parent->SetRotation(Quaternionf(0.0f, 0.3826834f, 0.0f, 0.9238795f));
    // The child gets no renderer of its own, so renderer 4 draws its 300 particles. They are in
    // local space and must pass through the turned parent before they are written.
    ParticleSystem& child = MakeSystem("WorkedChild");
    child.GetMainSettings().moveWithTransform = true;
    child.GetGameObject()->GetTransform()->SetParent(parent);
    child.GetGameObject()->GetTransform()->SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    FillParticles(child, 300, Vector3f(1.0f, 0.5f, -4.0f));
    child.GetSizeModule().enabled = true;

    // The sorted one listed twice sorts its system in place twice.
    std::vector<ParticleSystemRenderer*> twice = {renderers[3], renderers[0], renderers[3]};
    // Copies the bytes of each draw out of the device, because the next call clears the recorded
    // draws.
    auto drawn = [&](const std::vector<ParticleSystemRenderer*>& list)
    {
        m_Device.draws.clear();
        ParticleSystemRenderer::RenderBatch(list.data(), (int)list.size(), m_Pass);
        std::vector<std::vector<uint8_t>> bytes;
        for (const RecordingGfxDevice::DrawCall& draw : m_Device.draws)
            bytes.emplace_back(draw.vertices.begin(), draw.vertices.end());
        return bytes;
    };
    const bool hadScheduler = GetJobScheduler() != nullptr;
    const int32_t previousWorkers = GetJobWorkerCount();
    // Without a scheduler there are no workers, so the next draws are written on the calling
    // thread and give the bytes that the later runs are compared with.
    DestroyJobScheduler();
    const std::vector<std::vector<uint8_t>> here = drawn(renderers);
    const std::vector<std::vector<uint8_t>> twiceHere = drawn(twice);
    // Each renderer drawn alone gives its part of its batch.
    std::vector<std::vector<uint8_t>> alone(2);
    // Renderers 0 to 3 make up the first batch and 4 and 5 the second. Joining their separate
    // draws in list order must give the bytes of the batches; the empty renderer 2 adds nothing.
    for (size_t k = 0; k < renderers.size(); k++)
    {
        m_Device.draws.clear();
        renderers[k]->Render(0, m_Pass);
        for (const RecordingGfxDevice::DrawCall& draw : m_Device.draws)
            alone[k < 4 ? 0 : 1].insert(alone[k < 4 ? 0 : 1].end(), draw.vertices.begin(), draw.vertices.end());
    }
    CreateJobSchedulerForProcessorCount(5);
    const std::vector<std::vector<uint8_t>> worked = drawn(renderers);
    // A second run on the same workers shows that the bytes do not depend on how the jobs happened
    // to be scheduled, nor on the first run having already sorted a system in place.
    const std::vector<std::vector<uint8_t>> again = drawn(renderers);
    const std::vector<std::vector<uint8_t>> twiceWorked = drawn(twice);
    // A refused chunk leaves its arrays made ahead to be waited for and freed.
    m_Device.maxBufferSize = 64;
    g_RendererLog.clear();
    SetLogEntryCallback(&RecordRendererLog);
    const std::vector<std::vector<uint8_t>> refused = drawn(renderers);
    SetLogEntryCallback(nullptr);
    m_Device.maxBufferSize = 0;
    // The earlier scheduler is restored before the checks, because a failing ASSERT leaves the
    // test at once. The creating call takes a processor count, one more than the number of
    // workers, hence the + 1.
    DestroyJobScheduler();
    if (hadScheduler)
        CreateJobSchedulerForProcessorCount(previousWorkers + 1);

    ASSERT_EQ(here.size(), 2u);
    EXPECT_EQ(here[0].size(), (size_t)4700 * 4 * sizeof(ParticleBillboardVertex));
    EXPECT_EQ(here[1].size(), (size_t)3700 * 4 * sizeof(ParticleBillboardVertex));
    EXPECT_TRUE(here == alone);
    EXPECT_TRUE(worked == here);
    EXPECT_TRUE(again == here);
    // 1200 + 2000 + 1200 = 4400 quads stay under the limit, so the list with a repeated renderer
    // is still one draw.
    ASSERT_EQ(twiceHere.size(), 1u);
    EXPECT_TRUE(twiceWorked == twiceHere);
    // The buffer refuses only to grow: each batch is drawn whole or reported.
    EXPECT_EQ(refused.size() + g_RendererLog.size(), 2u);
    // With the limit at 64 bytes at least one batch needs a larger buffer than it finds, so at
    // least one report must appear; otherwise the refusal would not have been exercised.
    EXPECT_GE(g_RendererLog.size(), 1u);
    for (const std::vector<uint8_t>& bytes : refused)
        EXPECT_TRUE(bytes == here[0] || bytes == here[1]);
}

TEST_F(ParticleSystemRendering, ARefusedChunkEndsTheDrawAndIsReportedOnce)
{
    ParticleSystemRenderer& renderer = MakeDrawn("Refused", 10);
    // Ten quads are forty vertices, far more than 64 bytes, so the first chunk is refused already.
    m_Device.maxBufferSize = 64;
    g_RendererLog.clear();
    SetLogEntryCallback(&RecordRendererLog);
    renderer.Render(0, m_Pass);
    renderer.Render(0, m_Pass);
    // Listing the renderer twice takes the batch path instead of the single one. It must not
    // report again either, so three failed draws leave one message.
    ParticleSystemRenderer* both[] = {&renderer, &renderer};
    ParticleSystemRenderer::RenderBatch(both, 2, m_Pass);
    SetLogEntryCallback(nullptr);
    EXPECT_TRUE(m_Device.draws.empty());
    ASSERT_EQ(g_RendererLog.size(), 1u);
    EXPECT_EQ(g_RendererLog[0].second, renderer.GetInstanceID());
    // No draw was recorded up to here, so the single draw counted below is the one made after the
    // limit is lifted.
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
    // Has a renderer of its own, so its three particles are left to that renderer even though it
    // sits below the gathered child.
    ParticleSystemRenderer& own = MakeDrawn("Own", 3);
    own.GetGameObject()->GetTransform()->SetParent(child.GetGameObject()->GetTransform());
    child.GetColorModule().enabled = true;
    // An all-zero tint on the child alone shows whose modules are used: its quad turns to zero
    // while the parent's quad keeps its colour.
    child.GetColorModule().gradient.maxColor = ColorRGBA32(0, 0, 0, 0);
    // A renderer-less grandchild below the child is drawn here too.
    ParticleSystem& grandchild = MakeSystem("Grandchild");
    grandchild.GetMainSettings().moveWithTransform = false;
    grandchild.GetGameObject()->GetTransform()->SetParent(child.GetGameObject()->GetTransform());
    FillParticles(grandchild, 1);

    // One particle each from the parent, the child and the grandchild; the three of "Own" are not
    // counted.
    EXPECT_EQ(parent.CountDrawnParticles(), 3u);
    m_Device.draws.clear();
    parent.Render(0, m_Pass);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    ASSERT_EQ(DrawnQuads(m_Device.draws[0]), 3u);
    // The camera-space centre of the child's particle is its world position.
    const ParticleBillboardVertex a = VertexOf(m_Device.draws[0], 4);
    // Vertices 4 to 7 are the second quad, the child's, since the parent's own particles come
    // first. Vertices 4 and 6 are opposite corners, so their mean is the centre: 10 from the
    // transform plus 1 local gives x = 11.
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
            // Age is in seconds here, not a fraction: an age of 0.5 leaves 1.5 of the 2 seconds.
            particles.lifetime[i] = 2.0f - age[i];
            particles.color[i] = ColorRGBA32((uint8_t)i, 0, 0, 255);
            // The index is stored in all three arrays, so after sorting each shows which particle
            // a slot came from. An array left behind would pair a particle with another one's
            // colour or size.
            colors[i] = ColorRGBA32((uint8_t)i, 0, 0, 0);
            sizes[i] = (float)i;
        }
        Matrix4x4f view;
        // With an identity view the camera sits at the origin, so the distance follows from z
        // alone.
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
    // The check pulls both values back to the nearest allowed one: 1.5 becomes 1 and -1 becomes 0.
    renderer.CheckConsistency();
    EXPECT_EQ(renderer.GetNormalDirection(), 1.0f);
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.0f);
    // Differs from the default of 0, so that the Reset below has something to undo.
    renderer.SetSortingFudge(3.5f);
    EXPECT_EQ(renderer.GetSortingFudge(), 3.5f);
    renderer.Reset();
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.5f);
    EXPECT_EQ(renderer.GetLengthScale(), 2.0f);
    EXPECT_EQ(renderer.GetSortingFudge(), 0.0f);

    ParticleSystem& system = *renderer.GetSystem();
    SetIsRuntimePlaying(true);
    system.Cull();
    // Confirms that Cull took effect; otherwise the final check would pass without BecameVisible
    // doing anything.
    ASSERT_TRUE(system.GetRunState().culled);
    renderer.BecameVisible();
    EXPECT_FALSE(system.GetRunState().culled);
}

namespace
{
// Bit c of the mask stands for shader channel c, and each set bit binds that channel. Mesh
// particles take their vertex layout from the channels bound here.
ChannelAssigns PassOf(uint32_t mask)
{
    ChannelAssigns pass;
    for (int c = 0; c < kShaderChannelCount; c++)
        if ((mask & (1u << c)) != 0)
            pass.Bind((uint32_t)c, c);
    return pass;
}

// A fan of vertexCount vertices on the unit circle in the x-y plane, as a
// triangle list.
void MakeFan(Mesh& mesh, uint32_t vertexCount)
{
    std::vector<Vector3f> positions;
    for (uint32_t i = 0; i < vertexCount; i++)
        positions.emplace_back(std::cos((float)i), std::sin((float)i), 0.0f);
    mesh.SetVertices(positions.data(), vertexCount);
    std::vector<uint16_t> indices;
    // Triangles are (0, i, i + 1), so n vertices give n - 2 of them: four vertices make 6 indices,
    // and fewer than three make none.
    for (uint16_t i = 1; (uint32_t)i + 1 < vertexCount; i++)
        indices.insert(indices.end(), {0, i, (uint16_t)(i + 1)});
    mesh.SetSubMeshCount(1, false);
    mesh.SetTrianglesUInt16(indices.data(), (uint32_t)indices.size(), 0, kPrimitiveTriangles);
}

// The layout changes with the pass, so the caller supplies the stride and the byte offset inside
// the vertex; neither is checked against the size of the draw.
float VertexFloat(const RecordingGfxDevice::DrawCall& draw, size_t stride, size_t vertex, size_t offset)
{
    float value;
    std::memcpy(&value, draw.vertices.data() + vertex * stride + offset, sizeof(value));
    return value;
}

class ParticleSystemMeshRendering : public ParticleSystemRendering
{
protected:
    ParticleSystemRenderer& MakeMeshDrawn(const char* name, size_t particles, std::initializer_list<Mesh*> meshes)
    {
        ParticleSystemRenderer& renderer = MakeDrawn(name, particles);
        renderer.SetRenderMode(kParticleRenderMesh);
        int slot = 0;
        for (Mesh* mesh : meshes)
            renderer.SetMesh(slot++, PPtr<Mesh>(mesh));
        // The cache is built from the slots, so it is rebuilt once after all of them are set.
        renderer.RebuildMeshCache();
        return renderer;
    }
    Mesh& MakeFanMesh(uint32_t vertexCount)
    {
        Mesh& mesh = m_Scene.MakeObject<Mesh>();
        MakeFan(mesh, vertexCount);
        return mesh;
    }
    // The mesh each particle chose, told apart by vertex count.
    std::vector<uint32_t> DrawnVertexCounts(ParticleSystemRenderer& renderer, size_t particles)
    {
        // Despite its name, the count is the number of draws: one particle is drawn again and
        // again with a new seed. Dividing by 16 assumes position and colour vertices, so m_Pass
        // must be set to that format before the call. A draw that produced nothing counts as 0.
        std::vector<uint32_t> counts;
        ParticleSystem& system = *renderer.GetSystem();
        for (size_t i = 0; i < particles; i++)
        {
            system.GetParticles().randomSeed[0] = (uint32_t)(i * 7919u + 13u);
            m_Device.draws.clear();
            renderer.Render(0, m_Pass);
            counts.push_back(m_Device.draws.empty() ? 0u : (uint32_t)(m_Device.draws[0].vertices.size() / 16));
        }
        return counts;
    }
};
}  // namespace

TEST_F(ParticleSystemMeshRendering, TheCacheTakesSingleSubMeshTriangleMeshesPackedToTheFront)
{
    Mesh& fan = MakeFanMesh(4);
    Mesh& twoParts = MakeFanMesh(4);
    twoParts.SetSubMeshCount(2, false);
    Mesh& strip = m_Scene.MakeObject<Mesh>();
    FillNumberedPositions(strip, 5);
    // Two degenerate triangles in the middle of the strip are dropped.
    const uint16_t stripIndices[6] = {0, 1, 2, 2, 3, 4};
    strip.SetSubMeshCount(1, false);
    strip.SetTrianglesUInt16(stripIndices, 6, 0, kPrimitiveTriangleStrip);
    Mesh& lines = m_Scene.MakeObject<Mesh>();
    FillNumberedPositions(lines, 2);
    const uint16_t lineIndices[2] = {0, 1};
    lines.SetSubMeshCount(1, false);
    lines.SetTrianglesUInt16(lineIndices, 2, 0, kPrimitiveLines);
    Mesh& tooManyVertices = m_Scene.MakeObject<Mesh>();
    MakeFan(tooManyVertices, 3);
    // The small fan gives the mesh valid triangles first, so that the vertex count, one over the
    // limit, is what rules it out.
    FillNumberedPositions(tooManyVertices, ParticleSystemRenderer::kMaxCachedMeshVertices + 1);
    Mesh& tooManyIndices = m_Scene.MakeObject<Mesh>();
    FillNumberedPositions(tooManyIndices, 3);
    std::vector<uint16_t> many(ParticleSystemRenderer::kMaxCachedMeshIndices + 1, 0);
    tooManyIndices.SetSubMeshCount(1, false);
    tooManyIndices.SetTrianglesUInt16(many.data(), (uint32_t)many.size(), 0, kPrimitiveTriangles);

    struct Case
    {
        const char* name;
        std::vector<Mesh*> slots;
        std::vector<Mesh*> cached;
        std::vector<size_t> indexCounts;
    };
    const Case cases[] = {
        {"m_Mesh1 alone comes first", {nullptr, &fan}, {&fan}, {6}},
        {"two sub-meshes are left out", {&twoParts, &fan}, {&fan}, {6}},
        {"a strip becomes its triangles", {&strip}, {&strip}, {6}},
        {"lines are cached without indices", {&lines, &fan}, {&lines, &fan}, {0, 6}},
        {"no batch could take these", {&tooManyVertices, &tooManyIndices, &fan}, {&fan}, {6}},
    };
    ParticleSystemRenderer& renderer = MakeDrawn("Cache", 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The renderer is reused, so each slot is written in each case, with null where the case
        // names no mesh; a mesh from the case before would otherwise remain.
        for (int slot = 0; slot < ParticleSystemRenderer::kMaxMeshes; slot++)
            renderer.SetMesh(slot, PPtr<Mesh>(slot < (int)c.slots.size() ? c.slots[(size_t)slot] : nullptr));
        renderer.RebuildMeshCache();
        // Rejected and empty slots leave no gap after a rebuild: accepted meshes move to the front
        // in slot order and the remaining entries are null.
        for (int slot = 0; slot < ParticleSystemRenderer::kMaxMeshes; slot++)
        {
            const bool filled = slot < (int)c.cached.size();
            EXPECT_EQ(renderer.GetCachedMesh(slot), filled ? c.cached[(size_t)slot] : nullptr) << slot;
            EXPECT_EQ(renderer.GetCachedMeshIndices(slot).size(), filled ? c.indexCounts[(size_t)slot] : 0u);
        }
    }
    // The comma operator runs the set and the rebuild before the last call, so the reference is
    // bound to the index list that belongs to the strip.
    const dynamic_array<uint16_t>& stripped =
        (renderer.SetMesh(0, PPtr<Mesh>(&strip)), renderer.RebuildMeshCache(), renderer.GetCachedMeshIndices(0));
    ASSERT_EQ(stripped.size(), 6u);
    // The strip's triangles are (0,1,2), (1,2,2), (2,2,3) and (2,3,4). The middle two repeat a
    // vertex and are dropped. The last is an odd one in the strip, so its first two indices are
    // swapped to (3,2,4) to keep the winding.
    EXPECT_EQ(std::vector<uint16_t>(stripped.begin(), stripped.end()), (std::vector<uint16_t>{0, 1, 2, 3, 2, 4}));
}

TEST_F(ParticleSystemMeshRendering, ADeletedMeshLeavesAHoleAndTheChoiceRunsOverTheRest)
{
    Mesh& three = MakeFanMesh(3);
    Mesh& four = MakeFanMesh(4);
    Mesh& five = MakeFanMesh(5);
    ParticleSystemRenderer& renderer = MakeMeshDrawn("Choice", 1, {&three, &four, &five, &three});
    // The same mesh twice links the renderer once.
    EXPECT_EQ(three.GetObjectUsers().GetLinkCount(), 1u);
    m_Pass = PassOf(kPos | kColor);

    // The vertex format holds position and colour: 16 bytes. The choice is
    // the quarter of the random value's range the particle falls in.
    const std::vector<uint32_t> four_way = DrawnVertexCounts(renderer, 40);
    const uint32_t byQuarter[4] = {3, 4, 5, 3};
    for (size_t i = 0; i < four_way.size(); i++)
    {
        // Repeats the seed formula of DrawnVertexCounts, so the two must be changed together. A
        // value of 0.3 gives 0.3 * 4 = 1.2, slot 1, the four-vertex mesh; the min keeps a value of
        // 1 in the last slot.
        const float v = ParticleRandomValue((uint32_t)(i * 7919u + 13u), kRandomOffsetMeshChoice, 1);
        EXPECT_EQ(four_way[i], byQuarter[std::min(3, (int)(v * 4.0f))]) << "v " << v;
    }

    // Deleting the four-vertex mesh empties its slot only; now thirds of the
    // range pick among three, five and three.
    DestroySingleObject(&four);
    EXPECT_EQ(renderer.GetCachedMesh(1), nullptr);
    // Deleting does not repack the cache as a rebuild does: the five-vertex mesh stays in slot 2,
    // and the choice has to step over the hole.
    EXPECT_EQ(renderer.GetCachedMesh(2), &five);
    const std::vector<uint32_t> three_way = DrawnVertexCounts(renderer, 40);
    // The meshes that remain, in slot order. A value of 0.3 now gives 0.9 and picks the first,
    // where it picked the deleted mesh before.
    const uint32_t byThird[3] = {3, 5, 3};
    bool sawFive = false;
    for (size_t i = 0; i < three_way.size(); i++)
    {
        const float v = ParticleRandomValue((uint32_t)(i * 7919u + 13u), kRandomOffsetMeshChoice, 1);
        EXPECT_EQ(three_way[i], byThird[std::min(2, (int)(v * 3.0f))]) << "v " << v;
        sawFive = sawFive || three_way[i] == 5;
    }
    // Without a draw from the middle third, the loop could pass on three-vertex meshes alone.
    EXPECT_TRUE(sawFive);

    // Deleting the mesh of two slots leaves only the five-vertex one.
    DestroySingleObject(&three);
    EXPECT_EQ(renderer.GetCachedMesh(0), nullptr);
    EXPECT_EQ(renderer.GetCachedMesh(3), nullptr);
    for (uint32_t count : DrawnVertexCounts(renderer, 5))
        EXPECT_EQ(count, 5u);
    DestroySingleObject(&five);
    m_Device.draws.clear();
    renderer.Render(0, m_Pass);
    EXPECT_TRUE(m_Device.draws.empty()) << "no usable mesh draws nothing";
}

// One vertex at (1, 0, 0) with normal (0, 1, 0), tangent (1, 0, 0, -1),
// colour (255, 128, 0, 255) and texture set 0 (0.25, 0.75), on a particle at
// (10, 0, 0) of size 2 turned a quarter about z, coloured (200, 100, 50, 255).
TEST_F(ParticleSystemMeshRendering, VerticesArePlacedTurnedScaledAndTintedInThePassFormat)
{
    Mesh& mesh = m_Scene.MakeObject<Mesh>();
    ASSERT_TRUE(mesh.ResizeVertices(3, kPos | kNormal | kColor | kUv0 | kTangent));
    const Vector3f positions[3] = {Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
    const Vector3f normals[3] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    const Vector2f uvs[3] = {Vector2f(0.25f, 0.75f), Vector2f(0, 0), Vector2f(0, 0)};
    const ColorRGBA32 meshColors[3] = {ColorRGBA32(255, 128, 0, 255), ColorRGBA32(), ColorRGBA32()};
    mesh.SetVertices(positions, 3);
    mesh.SetNormals(normals, 3);
    mesh.SetUv(0, uvs, 3);
    mesh.SetColors(meshColors, 3);
    StrideIterator<Vector4f> tangents = mesh.GetChannelIteratorVector4f(kShaderChannelTangent);
    // The tangent channel was allocated by ResizeVertices above. The pointer is checked first
    // because the loop writes straight through it.
    ASSERT_NE(tangents.pointer, nullptr);
    for (int i = 0; i < 3; i++)
        tangents[(size_t)i] = Vector4f(1, 0, 0, -1);
    const uint16_t triangle[3] = {0, 1, 2};
    mesh.SetSubMeshCount(1, false);
    mesh.SetTrianglesUInt16(triangle, 3, 0, kPrimitiveTriangles);

    ParticleSystemRenderer& renderer = MakeMeshDrawn("Placed", 2, {&mesh});
    ParticleArrays& p = renderer.GetSystem()->GetParticles();
    p.SetUsesAxisOfRotation(true);
    for (size_t i = 0; i < 2; i++)
    {
        p.position[i] = Vector3f(10.0f, 0.0f, 0.0f);
        p.size[i] = 2.0f;
        p.rotation[i] = 1.5707964f;
        // The length of 3 shows that the axis is normalised, and the zero axis of particle 1
        // exercises the fallback to y.
        p.axisOfRotation[i] = Vector3f(0.0f, 0.0f, i == 0 ? 3.0f : 0.0f);
        p.color[i] = ColorRGBA32(200, 100, 50, 255);
    }

    struct Case
    {
        const char* name;
        uint32_t pass;
        size_t stride;
        int normalAt, colorAt, uvAt, tangentAt;
    };
    // Offsets add up in the order position 12, normal 12, colour 4, texture set 8, tangent 16. The
    // third case thus has its normal at 12, colour at 24, texture set at 28 and tangent at 36, 52
    // bytes in all. Colour is present even when the pass does not ask for it, and -1 marks a
    // channel that is not checked.
    const Case cases[] = {
        {"position and colour", kPos | kColor, 16, -1, 12, -1, -1},
        {"the normal", kPos | kNormal, 28, 12, 24, -1, -1},
        {"a tangent brings the normal", kPos | kTangent | kUv0, 52, 12, 24, 28, 36},
        {"a texture set no mesh has is left out", kPos | kUv1, 16, -1, 12, -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Device.draws.clear();
        renderer.Render(0, PassOf(c.pass));
        ASSERT_EQ(m_Device.draws.size(), 1u);
        const RecordingGfxDevice::DrawCall& draw = m_Device.draws[0];
        ASSERT_EQ(draw.vertices.size(), 6 * c.stride);
        // The second particle's indices follow its mesh's vertices.
        EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
        // Particle 0 turns about z (its axis, normalised); particle 1 has no
        // axis and turns about y.
        EXPECT_NEAR(VertexFloat(draw, c.stride, 0, 0), 10.0f, 1e-5f);
        // The vertex (1, 0, 0) is scaled to (2, 0, 0), turned about z to (0, 2, 0) and moved to
        // (10, 2, 0).
        EXPECT_NEAR(VertexFloat(draw, c.stride, 0, 4), 2.0f, 1e-5f);
        EXPECT_NEAR(VertexFloat(draw, c.stride, 0, 8), 0.0f, 1e-5f);
        EXPECT_NEAR(VertexFloat(draw, c.stride, 3, 0), 10.0f, 1e-5f);
        // Vertex 3 is the first one of particle 1. A quarter turn about y takes (2, 0, 0) to (0,
        // 0, -2), so it ends at (10, 0, -2).
        EXPECT_NEAR(VertexFloat(draw, c.stride, 3, 8), -2.0f, 1e-5f);
        ColorRGBA32 color;
        std::memcpy(&color, draw.vertices.data() + (size_t)c.colorAt, sizeof(color));
        // The mesh colour times the particle's: 200 * 255 / 255 = 200, 100 * 128 / 255 = 50.2,
        // stored as 50, and 50 * 0 = 0.
        EXPECT_EQ(color, ColorRGBA32(200, 50, 0, 255));
        if (c.normalAt >= 0)
        {
            // The normal (0, 1, 0) turns to (-1, 0, 0) and keeps length 1, so the particle size of
            // 2 is not applied to it.
            EXPECT_NEAR(VertexFloat(draw, c.stride, 0, (size_t)c.normalAt), -1.0f, 1e-5f);
            EXPECT_NEAR(VertexFloat(draw, c.stride, 0, (size_t)c.normalAt + 4), 0.0f, 1e-5f);
        }
        if (c.uvAt >= 0)
        {
            EXPECT_EQ(VertexFloat(draw, c.stride, 0, (size_t)c.uvAt), 0.25f);
            EXPECT_EQ(VertexFloat(draw, c.stride, 0, (size_t)c.uvAt + 4), 0.75f);
        }
        if (c.tangentAt >= 0)
        {
            // The tangent's direction turns with the particle to (0, 1, 0), while its w, the
            // handedness sign, is carried over as -1.
            EXPECT_NEAR(VertexFloat(draw, c.stride, 0, (size_t)c.tangentAt), 0.0f, 1e-5f);
            EXPECT_NEAR(VertexFloat(draw, c.stride, 0, (size_t)c.tangentAt + 4), 1.0f, 1e-5f);
            EXPECT_EQ(VertexFloat(draw, c.stride, 0, (size_t)c.tangentAt + 12), -1.0f);
        }
    }
    EXPECT_EQ(p.color[0], ColorRGBA32(200, 100, 50, 255)) << "stored colours never change";
}

TEST_F(ParticleSystemMeshRendering, BatchesEndAtTheVertexAndIndexLimitsAndARefusedChunkStopsTheDraw)
{
    Mesh& wide = m_Scene.MakeObject<Mesh>();
    MakeFan(wide, 3);
    FillNumberedPositions(wide, 40000);
    Mesh& deep = m_Scene.MakeObject<Mesh>();
    MakeFan(deep, 3);
    std::vector<uint16_t> indices;
    for (int i = 0; i < 6666; i++)
        indices.insert(indices.end(), {0, 1, 2});
    // Replaces the fan's three indices with 6666 * 3 = 19998 over the same three vertices, so this
    // mesh meets the index limit long before the vertex limit.
    deep.SetTrianglesUInt16(indices.data(), (uint32_t)indices.size(), 0, kPrimitiveTriangles);
    m_Pass = PassOf(kPos | kColor);

    struct Case
    {
        const char* name;
        Mesh* mesh;
        size_t particles;
        std::vector<size_t> indexCounts;
    };
    // Two wide meshes would need 80000 vertices, more than 16-bit indices can address, so each is
    // drawn alone. For the deep mesh the second particle finds 19998 indices before it and joins,
    // making 39996; the third finds 39996 and starts a new draw.
    const Case cases[] = {
        {"65,536 vertices at most", &wide, 3, {3, 3, 3}},
        {"a particle joins while at most 31,999 indices come before it", &deep, 3, {39996, 19998}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystemRenderer& renderer = MakeMeshDrawn("Limits", c.particles, {c.mesh});
        m_Device.draws.clear();
        renderer.Render(0, m_Pass);
        ASSERT_EQ(m_Device.draws.size(), c.indexCounts.size());
        for (size_t i = 0; i < c.indexCounts.size(); i++)
            EXPECT_EQ(m_Device.draws[i].indices.size(), c.indexCounts[i]) << i;
    }

    // Four deep particles need two draws of 39996 indices. The refusal of the first must end the
    // call, and the second Render must not log again.
    ParticleSystemRenderer& refused = MakeMeshDrawn("Refused", 4, {&deep});
    m_Device.maxBufferSize = 1024;
    g_RendererLog.clear();
    SetLogEntryCallback(&RecordRendererLog);
    m_Device.draws.clear();
    refused.Render(0, m_Pass);
    refused.Render(0, m_Pass);
    SetLogEntryCallback(nullptr);
    m_Device.maxBufferSize = 0;
    EXPECT_TRUE(m_Device.draws.empty());
    ASSERT_EQ(g_RendererLog.size(), 1u);
    EXPECT_EQ(g_RendererLog[0].second, refused.GetInstanceID());
}

TEST_F(ParticleSystemMeshRendering, ARendererlessChildIsDrawnWithItsAxesTurnedIntoTheWorld)
{
    Mesh& mesh = m_Scene.MakeObject<Mesh>();
    const Vector3f positions[3] = {Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    mesh.SetVertices(positions, 3);
    const uint16_t triangle[3] = {0, 1, 2};
    mesh.SetSubMeshCount(1, false);
    mesh.SetTrianglesUInt16(triangle, 3, 0, kPrimitiveTriangles);
    // The parent has no particles of its own, so whatever is drawn comes from the child.
    ParticleSystemRenderer& parent = MakeMeshDrawn("MeshParent", 0, {&mesh});
    m_Pass = PassOf(kPos | kColor);

    // A local-space child 10 along x, turned a quarter about z, with one
    // particle at local (1, 0, 0) turned a quarter about its local x axis,
    // which the child's turn makes world y.
    ParticleSystem& child = MakeSystem("MeshChild");
    child.GetMainSettings().moveWithTransform = true;
    Transform& transform = *child.GetGameObject()->GetTransform();
    transform.SetParent(parent.GetGameObject()->GetTransform());
    transform.SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    transform.SetRotation(Quaternionf(0.0f, 0.0f, 0.7071068f, 0.7071068f));
    FillParticles(child, 1, Vector3f(1.0f, 0.0f, 0.0f));
    child.GetParticles().SetUsesAxisOfRotation(true);
    child.GetParticles().axisOfRotation[0] = Vector3f(1.0f, 0.0f, 0.0f);
    child.GetParticles().rotation[0] = 1.5707964f;

    m_Device.draws.clear();
    parent.Render(0, m_Pass);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    const RecordingGfxDevice::DrawCall& draw = m_Device.draws[0];
    ASSERT_EQ(draw.vertices.size(), 3u * 16u);
    // The child's turn takes local (1, 0, 0) to (0, 1, 0), which puts the particle at (10, 1, 0).
    // The quarter turn about world y takes the mesh vertex to (0, 0, -1), giving (10, 1, -1). The
    // child's rotation turns the particle's position and axis but not the mesh itself; otherwise
    // the vertex would end at (10, 2, 0).
    EXPECT_NEAR(VertexFloat(draw, 16, 0, 0), 10.0f, 1e-4f);
    EXPECT_NEAR(VertexFloat(draw, 16, 0, 4), 1.0f, 1e-4f);
    EXPECT_NEAR(VertexFloat(draw, 16, 0, 8), -1.0f, 1e-4f);
    // In a 4x4 matrix stored as 16 floats the diagonal lies at 0, 5, 10 and 15, so this expects
    // the identity.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m_Device.world[i], (i % 5 == 0) ? 1.0f : 0.0f) << "gathered particles are in world space";
}

TEST_F(ParticleSystemRendering, OnlyARendererWithASystemJoinsTheSceneAndABatchTakesItsFirstBlock)
{
    Vantu::GameObject& bare = m_Scene.MakeGameObject("Bare");
    ParticleSystemRenderer& alone = m_Scene.Add<ParticleSystemRenderer>(bare);
    bare.SetActive(true);
    // Queueing only asks for the change; ProcessPendingRenderers carries it out. It is therefore
    // queued again after the system has been added.
    alone.QueueSceneUpdate();
    Renderer::ProcessPendingRenderers();
    EXPECT_FALSE(alone.IsInScene()) << "no system, no scene";
    m_Scene.Add<ParticleSystem>(bare);
    alone.QueueSceneUpdate();
    Renderer::ProcessPendingRenderers();
    EXPECT_TRUE(alone.IsInScene());

    ParticleSystemRenderer& first = MakeDrawn("WithBlock", 10);
    ParticleSystemRenderer& second = MakeDrawn("WithoutBlock", 10);
    // The result is not used: the call is what gives the first renderer a property block, while
    // the second is left without one.
    first.GetCustomProperties();
    struct Case
    {
        ParticleSystemRenderer* order[2];
        size_t applied;
    };
    // Both renderers fit in one draw, which can carry one set of properties. It takes those of the
    // renderer listed first, so with the blockless one in front nothing is applied.
    const Case cases[] = {{{&first, &second}, 1}, {{&second, &first}, 0}};
    for (const Case& c : cases)
    {
        m_Device.calls.clear();
        m_Device.draws.clear();
        ParticleSystemRenderer::RenderBatch(c.order, 2, m_Pass);
        EXPECT_EQ(m_Device.draws.size(), 1u);
        EXPECT_EQ((size_t)std::count(m_Device.calls.begin(), m_Device.calls.end(), "SetMaterialProperties"), c.applied);
    }
    // This renderer was put into the scene above, so its object is switched off before the test
    // ends.
    alone.GetGameObject()->SetActive(false);
}
