/*
 * Checks how particles become quads: sheet frames, corners by mode, sorting, the size limit,
 * bounds, loading of stored data and the final draw. Many tests set fields on a fresh renderer and
 * pass their own particles to WriteQuads, mostly with an identity view, so that expected corners
 * can be written as plain coordinates. The tests of bounds and of bad values go through the
 * emitter's Update and ProcessPendingRenderers instead, and the draw test records what reaches a
 * device.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/LegacyParticles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Testing/SanitizerTimeScale.h"

namespace
{
// Energy equals startEnergy, so the particle counts as newly born and shows the first sheet frame
// until a test lowers its energy. Velocity and rotation stay zero from the value initialisation,
// which puts the stretched modes at rest.
Particle At(const Vector3f& position, float size = 1.0f)
{
    Particle p{};
    p.position = position;
    p.size = size;
    p.energy = p.startEnergy = 1.0f;
    p.color = ColorRGBA32(255, 255, 255, 255);
    return p;
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// The helpers share m_Object, which follows the latest MakeRenderer call. A test that makes two
// renderers reaches only the second one's particles through GetParticles.
class LegacyParticlesRenderer : public LegacyParticlesTest
{
protected:
    ParticleRenderer& MakeRenderer()
    {
        m_Object = &Make("EllipsoidParticleEmitter", "ParticleRenderer");
        ParticleRenderer& renderer = Get<ParticleRenderer>(*m_Object);
        renderer.Reset();
        return renderer;
    }
    // Needs an earlier MakeRenderer, as m_Object is null until then.
    ParticleArray& GetParticles() { return Get<EllipsoidParticleEmitter>(*m_Object).GetParticles(); }
    // Bypasses the emitter and writes the caller's particles directly, four vertices each,
    // checking that the returned count matches. The vector is not const because the sorted mode
    // reorders it in place. With the default identity view, positions are already view space,
    // where the camera looks along -z; hence the depths of -5 in the tests.
    std::vector<LegacyParticleVertex> Quads(ParticleRenderer& renderer, std::vector<Particle>& particles,
                                            const Matrix4x4f& view = Identity(), const Camera* camera = nullptr)
    {
        std::vector<LegacyParticleVertex> out(particles.size() * 4);
        EXPECT_EQ(renderer.WriteQuads(particles.data(), particles.size(), view, camera, Vector3f(0, 0, 0), out.data()),
                  out.size());
        return out;
    }
    Vantu::GameObject* m_Object = nullptr;
};
}  // namespace

// A 4 x 2 sheet: frame 0 is the top left; the frame runs on as energy drops,
// through the sheet "cycles" times.
TEST_F(LegacyParticlesRenderer, SheetFramesFollowTheEnergy)
{
    ParticleRenderer& renderer = MakeRenderer();
    renderer.m_XTile = 4;
    renderer.m_YTile = 2;
    struct Case
    {
        float cycles, energy;
        float u, v;
    };
    // The frame is the spent share of the energy times cycles times 8, rounded down and wrapped at
    // 8. Energy 0.75 in one cycle gives 0.25 · 8 = 2, the third column of the top row: u 0.5, v
    // 0.5. Energy 0.5 in two cycles gives 8, which wraps to frame 0. Zero cycles stay on frame 0.
    // v counts up from the bottom, so the top row starts at 0.5.
    const Case cases[] = {
        {1, 1.0f, 0.0f, 0.5f}, {1, 0.5f, 0.0f, 0.0f},  {1, 0.75f, 0.5f, 0.5f}, {1, 0.01f, 0.75f, 0.0f},
        {2, 0.5f, 0.0f, 0.5f}, {2, 0.75f, 0.0f, 0.0f}, {2, 0.9f, 0.25f, 0.5f}, {0, 0.1f, 0.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        renderer.m_Cycles = c.cycles;
        renderer.BuildFrameTable();
        ASSERT_EQ(renderer.GetFrameCount(), 8);
        std::vector<Particle> particles{At(Vector3f(0, 0, -5))};
        particles[0].energy = c.energy;
        const std::vector<LegacyParticleVertex> v = Quads(renderer, particles);
        // Corner order is top left, top right, bottom right, bottom left; one frame is 1/4 wide
        // and 1/2 high.
        const float corners[4][2] = {{c.u, c.v + 0.5f}, {c.u + 0.25f, c.v + 0.5f}, {c.u + 0.25f, c.v}, {c.u, c.v}};
        for (int i = 0; i < 4; i++)
        {
            EXPECT_FLOAT_EQ(v[i].uv[0], corners[i][0]) << c.cycles << " " << c.energy << " corner " << i;
            EXPECT_FLOAT_EQ(v[i].uv[1], corners[i][1]) << c.cycles << " " << c.energy << " corner " << i;
        }
    }
    // One frame: the whole texture.
    renderer.m_XTile = renderer.m_YTile = 1;
    renderer.BuildFrameTable();
    // A single frame has no table; an empty one stands for the full 0 to 1 range in both
    // directions.
    EXPECT_TRUE(renderer.GetFrameTable().empty());
    std::vector<Particle> particles{At(Vector3f(0, 0, -5))};
    const std::vector<LegacyParticleVertex> v = Quads(renderer, particles);
    EXPECT_EQ(v[0].uv[1], 1.0f);
    EXPECT_EQ(v[2].uv[0], 1.0f);
    EXPECT_EQ(v[3].uv[1], 0.0f);
}

// Tile counts are outside data: a sheet past 65,536 frames is refused with an
// error, at once, and drawn as one frame.
TEST_F(LegacyParticlesRenderer, HugeSheetsAreRefused)
{
    ParticleRenderer& renderer = MakeRenderer();
    // The product is 4,900,000,000, more than 32 bits hold, so the case also covers a frame count
    // that would wrap in 32-bit arithmetic.
    renderer.m_XTile = 70000;
    renderer.m_YTile = 70000;
    LogEntryRecorder log;
    // CPU time of this thread, not wall time, so a busy machine does not fail the check; the scale
    // makes room for slower sanitizer builds.
    const double start = ThreadCPUSeconds();
    renderer.BuildFrameTable();
    EXPECT_LT(ThreadCPUSeconds() - start, 1.0 * kSanitizerTimeScale);
    EXPECT_EQ(renderer.GetFrameCount(), 1);
    EXPECT_TRUE(renderer.GetFrameTable().empty());
    ASSERT_EQ(log.Entries().size(), 1u) << log.Describe();
    EXPECT_EQ(log.Entries()[0].text,
              "Particle renderer sheet of 70000 x 70000 frames exceeds 65536 frames; it is drawn as one frame\n");
    // 256 · 256 is exactly 65,536: the limit itself is still accepted.
    renderer.m_XTile = 256;
    renderer.m_YTile = 256;
    renderer.BuildFrameTable();
    EXPECT_EQ(renderer.GetFrameCount(), 65536);
}

// Billboards face the view; rotation turns the corners; the stretched modes
// at rest: mode 1 a vertical segment of half length h, mode 3 a point; other
// modes degenerate at the view origin.
TEST_F(LegacyParticlesRenderer, CornersByMode)
{
    ParticleRenderer& renderer = MakeRenderer();
    struct Case
    {
        int mode;
        float rotation;
        Vector3f corners[4];
    };
    // Half the size times sine and cosine of the angle. A positive rotation turns clockwise: the
    // top left offset (-0.5, 0.5) becomes (s - k, s + k), about (-0.199, 0.679), so that corner
    // lands near (0.801, 2.679).
    const float s = 0.5f * std::sin(0.5f), k = 0.5f * std::cos(0.5f);
    const Case cases[] = {
        {0,
         0.0f,
         {Vector3f(0.5f, 2.5f, -5), Vector3f(1.5f, 2.5f, -5), Vector3f(1.5f, 1.5f, -5), Vector3f(0.5f, 1.5f, -5)}},
        {2,
         0.5f,
         {Vector3f(1 - k + s, 2 + s + k, -5), Vector3f(1 + k + s, 2 - s + k, -5), Vector3f(1 + k - s, 2 - s - k, -5),
          Vector3f(1 - k - s, 2 + s - k, -5)}},
        {1, 0.5f, {Vector3f(1, 2.5f, -5), Vector3f(1, 2.5f, -5), Vector3f(1, 1.5f, -5), Vector3f(1, 1.5f, -5)}},
        {3, 0.0f, {Vector3f(1, 2, -5), Vector3f(1, 2, -5), Vector3f(1, 2, -5), Vector3f(1, 2, -5)}},
        {4,
         0.0f,
         {Vector3f(0.5f, 2, -4.5f), Vector3f(1.5f, 2, -4.5f), Vector3f(1.5f, 2, -5.5f), Vector3f(0.5f, 2, -5.5f)}},
        {9, 0.0f, {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)}},
    };
    for (const Case& c : cases)
    {
        // Mode 1 is given a rotation of 0.5 and still expects an upright segment, so rotation has
        // no part in it. Mode 4 lies flat: y stays 2 while z runs from -4.5 to -5.5.
        renderer.m_StretchParticles = c.mode;
        std::vector<Particle> particles{At(Vector3f(1, 2, -5))};
        particles[0].rotation = c.rotation;
        const std::vector<LegacyParticleVertex> v = Quads(renderer, particles);
        for (int i = 0; i < 4; i++)
        {
            ExpectNear3(Vector3f(v[i].position[0], v[i].position[1], v[i].position[2]), c.corners[i], 1e-5f);
            EXPECT_EQ(v[i].normal[2], 1.0f);
        }
    }
}

// A moving particle in mode 1 stretches forward along its velocity by the
// length scale, in mode 3 backward from it.
TEST_F(LegacyParticlesRenderer, StretchedQuadsFollowTheVelocity)
{
    ParticleRenderer& renderer = MakeRenderer();
    renderer.m_LengthScale = 2.0f;
    renderer.m_VelocityScale = 0.5f;
    for (int mode : {1, 3})
    {
        renderer.m_StretchParticles = mode;
        std::vector<Particle> particles{At(Vector3f(0, 0, -5))};
        particles[0].velocity = Vector3f(2, 0, 0);
        // The reach is m_VelocityScale plus size times m_LengthScale over speed. Dividing by the
        // speed makes the length part independent of it: here it adds 2 units, and the velocity
        // part adds 0.5 · 2 = 1.
        const std::vector<LegacyParticleVertex> v = Quads(renderer, particles);
        // Reach: 0.5 + 1 · 2 / 2 = 1.5 of the velocity, 3 units.
        const float end = mode == 1 ? 3.0f : -3.0f;
        EXPECT_FLOAT_EQ(v[1].position[0], end) << mode;
        EXPECT_FLOAT_EQ(v[2].position[0], end) << mode;
        EXPECT_FLOAT_EQ(v[0].position[0], 0.0f) << mode;
        // Stretching changes only the length; across the velocity the quad keeps the particle's
        // size of 1.
        EXPECT_NEAR(std::fabs(v[0].position[1] - v[3].position[1]), 1.0f, 1e-5f) << mode;
    }
}

// The sorted mode orders the emitter's own particles far to near, keeping
// equal depths in their order; the quads follow that order.
TEST_F(LegacyParticlesRenderer, SortedModeReordersTheParticles)
{
    ParticleRenderer& renderer = MakeRenderer();
    renderer.m_StretchParticles = ParticleRenderer::kSortedBillboard;
    std::vector<Particle> particles;
    const float depths[5] = {-2, -9, -4, -9, -1};
    for (int i = 0; i < 5; i++)
    {
        // x holds the original index, so the order after sorting can be read back from the
        // positions.
        particles.push_back(At(Vector3f(float(i), 0, depths[i])));
    }
    const std::vector<LegacyParticleVertex> v = Quads(renderer, particles);
    // The most negative z is farthest. Particles 1 and 3 tie at -9 and keep their order, then come
    // 2 at -4, 0 at -2 and 4 at -1.
    const float order[5] = {1, 3, 2, 0, 4};
    for (int i = 0; i < 5; i++)
    {
        EXPECT_EQ(particles[size_t(i)].position.x, order[i]) << i;
        // The left edge of an unrotated quad of size 1 lies half a unit left of its centre.
        EXPECT_FLOAT_EQ(v[size_t(i) * 4].position[0], order[i] - 0.5f) << i;
    }
}

// m_MaxParticleSize 0.1 keeps a near particle's quad to a tenth of the view
// width at its depth; a far one keeps its own size.
TEST_F(LegacyParticlesRenderer, SizeLimitIsAFractionOfTheViewWidth)
{
    ParticleRenderer& renderer = MakeRenderer();
    renderer.m_MaxParticleSize = 0.1f;
    Vantu::GameObject& eye = Make("Camera");
    Camera& camera = Get<Camera>(eye);
    camera.SetNear(0.5f);
    camera.SetFieldOfView(60.0f);
    camera.SetAspect(2.0f);
    // The particles sit at positive world z, in front of the camera; this matrix takes them into
    // the view space that WriteQuads works in.
    const Matrix4x4f view = camera.GetWorldToCameraMatrix();
    for (float distance : {2.0f, 200.0f})
    {
        std::vector<Particle> particles{At(Vector3f(0, 0, distance), 3.0f)};
        const std::vector<LegacyParticleVertex> v = Quads(renderer, particles, view, &camera);
        const float width = v[1].position[0] - v[0].position[0];
        const float viewWidth = Magnitude(camera.ViewportToWorldPoint(Vector3f(1, 0.5f, distance)) -
                                          camera.ViewportToWorldPoint(Vector3f(0, 0.5f, distance)));
        // At distance 2 a tenth of the view width is below 0.5, so the limit cuts the size of 3.
        // At 200 the tenth is far above 3 and the size stands.
        EXPECT_NEAR(width, std::min(3.0f, 0.1f * viewWidth), 1e-3f) << distance;
    }
}

// Bounds: the emitter's box grown by the largest particle's half diagonal, in
// world space as it is; visible-capable exactly while there are particles.
TEST_F(LegacyParticlesRenderer, BoundsAndSceneMembershipFollowTheEmitter)
{
    ParticleRenderer& renderer = MakeRenderer();
    EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(*m_Object);
    // No emission, so the array holds just what the test puts there.
    emitter.m_MinEmission = emitter.m_MaxEmission = 0.0f;
    // The offset tells the two spaces apart: the world box must ignore it, while the local box
    // must be shifted back by it.
    m_Object->GetTransform()->SetPosition(Vector3f(10, 0, 0));
    emitter.Update(0.1f);
    Renderer::ProcessPendingRenderers();
    EXPECT_FALSE(renderer.GetVisibleCapable());
    EXPECT_FALSE(renderer.IsInScene());

    emitter.GetParticles().push_back(At(Vector3f(1, 2, 3)));
    emitter.GetParticles().push_back(At(Vector3f(3, 2, 3)));
    // Pushing into the array leaves the bounds alone, so they are set by hand to enclose both
    // centres.
    emitter.GetState().bounds.m_Min = Vector3f(1, 2, 3);
    emitter.GetState().bounds.m_Max = Vector3f(3, 2, 3);
    emitter.m_MaxSize = 2.0f;
    emitter.Update(0.1f);
    Renderer::ProcessPendingRenderers();
    EXPECT_TRUE(renderer.GetVisibleCapable());
    EXPECT_TRUE(renderer.IsInScene());
    AABB world;
    renderer.GetWorldAABB(world);
    // Half the diagonal of a square of side 2 is 2 · 0.7071 = 1.414, the farthest a corner gets
    // from its centre at any rotation. The x extent is therefore 1 + 1.414 = 2.414.
    const float grow = 2.0f * 0.70710677f;
    ExpectNear3(world.m_Center, Vector3f(2, 2, 3), 1e-5f);
    ExpectNear3(world.m_Extent, Vector3f(1 + grow, grow, grow), 1e-5f);
    // World centre x 2 less the emitter's 10 gives -8.
    ExpectNear3(renderer.GetTransformInfo().localAABB.m_Center, Vector3f(-8, 2, 3), 1e-5f);

    emitter.GetParticles().resize_uninitialized(0);
    emitter.Update(0.1f);
    Renderer::ProcessPendingRenderers();
    EXPECT_FALSE(renderer.IsInScene());
}

namespace
{
// Writes one object and loads the other through a type tree made from the first, so the values
// pass through the real loading path instead of plain assignment. The reader has to be initialised
// before the transfer and ended after it.
void ReadStored(Object& stored, Object& read)
{
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &stored, 0);
    stored.VirtualTransferTypeTree(generate);
    const std::vector<uint8_t> bytes =
        SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { stored.VirtualTransferStreamWrite(transfer); });
    SerializeTestBytes source(bytes, 16);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
}

// False for NaN as well as for both infinities, in any one component.
bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

TEST_F(LegacyParticlesRenderer, NonFiniteStoredValuesNeverReachParticlesOrBounds)
{
    // Every stored float of the emitter and the animator NaN or infinite, or
    // finite but large enough to overflow within a frame.
    for (float bad : {NAN, INFINITY, -INFINITY, 3e38f})
    {
        SCOPED_TRACE(bad);
        Vantu::GameObject& storedObject = Make("EllipsoidParticleEmitter", "ParticleAnimator");
        EllipsoidParticleEmitter& stored = Get<EllipsoidParticleEmitter>(storedObject);
        ParticleAnimator& storedAnimator = Get<ParticleAnimator>(storedObject);
        const Vector3f badVector(bad, bad, bad);
        // The bad values go only into an object that is stored and never updated; the one under
        // test receives them by loading.
        stored.m_MinSize = stored.m_MaxSize = stored.m_MinEnergy = stored.m_MaxEnergy = bad;
        stored.m_EmitterVelocityScale = stored.m_AngularVelocity = stored.m_RndAngularVelocity = bad;
        stored.m_WorldVelocity = stored.m_LocalVelocity = stored.m_RndVelocity = stored.m_TangentVelocity = badVector;
        stored.m_Ellipsoid = badVector;
        stored.m_MinEmitterRange = bad;
        storedAnimator.m_WorldRotationAxis = storedAnimator.m_LocalRotationAxis = badVector;
        storedAnimator.m_RndForce = storedAnimator.m_Force = badVector;
        storedAnimator.m_SizeGrow = bad;

        Vantu::GameObject& object = Make("EllipsoidParticleEmitter", "ParticleAnimator", "ParticleRenderer");
        ParticleRenderer& renderer = Get<ParticleRenderer>(object);
        renderer.Reset();
        EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(object);
        ParticleAnimator& animator = Get<ParticleAnimator>(object);
        ReadStored(stored, emitter);
        ReadStored(storedAnimator, animator);
        // NaN and the infinities load as 0. 3e38 is a valid float, just under the largest of about
        // 3.4e38, so loading is not expected to zero it; it has to be caught in the particles and
        // bounds further down.
        if (!std::isfinite(bad))
        {
            for (float value : {emitter.m_MinSize, emitter.m_MaxEnergy, emitter.m_MinEmitterRange, animator.m_SizeGrow})
                EXPECT_EQ(value, 0.0f);
            EXPECT_EQ(emitter.m_RndVelocity, Vector3f(0, 0, 0));
            EXPECT_EQ(animator.m_Force, Vector3f(0, 0, 0));
        }
        // Set after ReadStored, which would otherwise overwrite it. A normal rate of 100 over 0.1
        // seconds asks for about 10 new particles a frame, so that the bad values are really used.
        emitter.m_MinEmission = emitter.m_MaxEmission = 100.0f;
        for (int frame = 0; frame < 5; frame++)
        {
            emitter.Update(0.1f);
            for (const Particle& p : emitter.GetParticles())
                ASSERT_TRUE(IsFiniteParticle(p));
        }
        Renderer::ProcessPendingRenderers();
        AABB world;
        renderer.GetWorldAABB(world);
        EXPECT_TRUE(Finite(world.m_Center) && Finite(world.m_Extent));
        EXPECT_TRUE(Finite(renderer.GetTransformInfo().localAABB.m_Extent));
    }
}

namespace
{
// Remembers the view matrix and what was applied at each draw.
class ViewRecordingDevice : public TextureRecordingDevice
{
public:
    // Copies the matrix before passing the draw on, because Render puts the old view back and a
    // look afterwards would miss the identity. Each draw overwrites the copy, so it shows the last
    // one; the test expects a single draw.
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                     const ChannelAssigns& channels) override
    {
        std::memcpy(viewAtDraw, view, sizeof(viewAtDraw));
        TextureRecordingDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, vertexDecl,
                                            channels);
    }
    float viewAtDraw[16] = {};
};
}  // namespace

// One draw of 36-byte view-space vertices with the identity view, the
// property block applied, and the view matrix restored after.
TEST_F(LegacyParticlesRenderer, DrawsOneChunkInViewSpace)
{
    ParticleRenderer& renderer = MakeRenderer();
    Vantu::GameObject& eye = Make("Camera");
    eye.GetTransform()->SetPosition(Vector3f(0, 0, -10));
    Camera& camera = Get<Camera>(eye);
    // Render takes no camera argument, so the current one is set on the render manager. That is
    // shared state, cleared again right after the call.
    GetRenderManager().SetCurrentCamera(&camera);
    ViewRecordingDevice device;
    ScopedTextureDevice scope(device);
    Matrix4x4f view = camera.GetWorldToCameraMatrix();
    device.SetViewMatrix(view.GetPtr());
    // Called for its effect, not its result: it gives the renderer a property block, which the
    // SetMaterialProperties check below relies on.
    renderer.GetCustomProperties();
    GetParticles().push_back(At(Vector3f(1, 0, 0)));
    GetParticles().push_back(At(Vector3f(-1, 0, 0)));
    ChannelAssigns channels;
    channels.Reset();
    renderer.Render(0, channels);
    GetRenderManager().SetCurrentCamera(nullptr);
    ASSERT_EQ(device.draws.size(), 1u);
    // Two particles with four vertices each: 8 · 36 = 288 bytes.
    EXPECT_EQ(device.draws[0].vertices.size(), 8 * sizeof(LegacyParticleVertex));
    EXPECT_TRUE(Identity().IsIdentity(0.0f) &&
                CompareApproximately(*reinterpret_cast<Matrix4x4f*>(device.viewAtDraw), Identity(), 0.0f));
    // Compared byte for byte, so the saved matrix must come back unchanged, not merely recomputed
    // to something close.
    EXPECT_EQ(std::memcmp(device.GetViewMatrix(), view.GetPtr(), sizeof(float) * 16), 0);
    EXPECT_NE(std::find(device.calls.begin(), device.calls.end(), "SetMaterialProperties"), device.calls.end());
    LegacyParticleVertex first;
    // The recorded vertices are raw bytes, hence the copy into a typed vertex.
    std::memcpy(&first, device.draws[0].vertices.data(), sizeof(first));
    // The first particle 10 in front of the camera, its top left corner.
    ExpectNear3(Vector3f(first.position[0], first.position[1], first.position[2]),
                TransformByMatrix(view, Vector3f(0.5f, 0.5f, 0)), 1e-4f);
}

// Version-1 data: an int "m_AnimatedTextureCount" in place of the sheet gives
// a strip of that many frames.
TEST_F(LegacyParticlesRenderer, Version1AnimatedTextureCount)
{
    ParticleRenderer& stored = MakeRenderer();
    Vantu::GameObject* storedObject = m_Object;
    ParticleRenderer& read = MakeRenderer();
    // The two tile counts differ so that the result shows which one was read: 4 must arrive, while
    // a 3 in the read renderer would mean the vertical count leaked through.
    stored.m_XTile = 4;
    stored.m_YTile = 3;
    read.m_YTile = 1;
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &stored, 0);
    stored.VirtualTransferTypeTree(generate);
    // The last node is "UV Animation" with its three leaves: it becomes one int.
    const size_t count = tree.GetNodeCount();
    // Drops the three leaves at the end and keeps their parent, which the edits below turn into a
    // leaf.
    std::vector<TypeTreeNode> nodes(tree.GetNodes().begin(), tree.GetNodes().end() - 3);
    tree.AssignStored(nodes.data(), nodes.size(), tree.GetStringBuffer().data(), tree.GetStringBuffer().size());
    // The count is from before the trimming: with three leaves gone, the parent at count - 4 is
    // now the last node. The iterator is made after AssignStored because that call replaces the
    // nodes.
    TypeTreeIterator last(&tree, uint32_t(count - 4));
    // Stops the test if the sheet is no longer the last field, as the edits and the cut below
    // would then hit the wrong data.
    ASSERT_STREQ(last.GetFieldName(), "UV Animation");
    tree.SetFieldName(last, "m_AnimatedTextureCount");
    tree.SetTypeName(last, "int");
    tree.GetNode(last).m_ByteSize = 4;
    tree.GetNode(tree.Root()).m_Version = 1;
    std::vector<uint8_t> bytes = WriteStoredObject(stored);
    // The sheet was written as three 4-byte values. Cutting 8 bytes leaves the first, the
    // horizontal count of 4, where the altered tree now expects its single int.
    bytes.resize(bytes.size() - 8);
    SerializeTestBytes source(bytes, 16);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
    read.BuildFrameTable();
    EXPECT_EQ(read.m_XTile, 4);
    EXPECT_EQ(read.m_YTile, 1);
    // 4 tiles across and 1 down make 4 frames.
    EXPECT_EQ(read.GetFrameCount(), 4);
    (void)storedObject;
}
