#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/LegacyParticles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// Writes the object with the stream writer and reads it back through its
// type tree, stored with the given version.
void ReadThroughTree(Object& stored, Object& read, int version)
{
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &stored, 0);
    stored.VirtualTransferTypeTree(generate);
    tree.GetNode(tree.Root()).m_Version = uint16_t(version);
    const std::vector<uint8_t> bytes =
        SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { stored.VirtualTransferStreamWrite(transfer); });
    SerializeTestBytes source(bytes, 16);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
}

std::vector<size_t> Counts(ParticleEmitter& emitter, int frames, float dt)
{
    std::vector<size_t> counts;
    for (int i = 0; i < frames; i++)
    {
        emitter.Update(dt);
        counts.push_back(emitter.GetParticles().size());
    }
    return counts;
}

class LegacyParticlesEmitter : public LegacyParticlesTest
{
};
}  // namespace

TEST_F(LegacyParticlesEmitter, OneShotReservesTheLimitAndEmitsOnlyIntoAnEmptyArray)
{
    EllipsoidParticleEmitter& emitter = Steady(Make("EllipsoidParticleEmitter"), 20000.0f, 3.0f);
    emitter.m_OneShot = true;
    emitter.Update(0.1f);
    EXPECT_EQ(emitter.GetParticles().size(), kMaxLegacyParticles);
    EXPECT_GE(emitter.GetParticles().capacity(), kMaxLegacyParticles);
    emitter.GetParticles().resize_uninitialized(100);
    emitter.Update(0.1f);
    EXPECT_EQ(emitter.GetParticles().size(), 100u);
}

// Rate times frame delta 0.25: the fractions carry, one particle a fourth frame.
TEST_F(LegacyParticlesEmitter, ContinuousEmissionCarriesTheFractions)
{
    EllipsoidParticleEmitter& emitter = Steady(Make("EllipsoidParticleEmitter"), 4.0f, 3.0f);
    EXPECT_EQ(Counts(emitter, 8, 0.0625f), (std::vector<size_t>{0, 0, 0, 1, 1, 1, 1, 2}));
    EXPECT_FLOAT_EQ(emitter.GetEmissionAccumulator(), 0.0f);
    // The capacity of a continuous emitter is the rate times the longest life.
    EllipsoidParticleEmitter& capped = Steady(Make("EllipsoidParticleEmitter"), 10.0f, 0.25f);
    capped.Update(1.0f);
    EXPECT_EQ(capped.GetParticles().size(), 3u);
}

TEST_F(LegacyParticlesEmitter, LoadingEmptiesOnlyAOneShot)
{
    for (bool oneShot : {false, true})
    {
        EllipsoidParticleEmitter& emitter = Steady(Make("EllipsoidParticleEmitter"), 10.0f, 3.0f);
        emitter.Update(1.0f);
        ASSERT_EQ(emitter.GetParticles().size(), 10u);
        emitter.m_OneShot = oneShot;
        emitter.OnAfterLoad(kAfterLoadDefault);
        EXPECT_EQ(emitter.GetParticles().size(), oneShot ? 0u : 10u) << oneShot;
        EXPECT_TRUE(emitter.IsInUpdateList());
    }
}

// One rate stream for all emitters: a second emitter changes the first one's
// sequence, and the level-load list starts it over.
TEST_F(LegacyParticlesEmitter, EmittersShareTheRateStreamAndALevelLoadRestartsIt)
{
    auto sequence = [&](bool withSecond)
    {
        RunGlobalCallbacks(kAfterSingleLevelLoadCallbacks);
        Vantu::GameObject& first = Make("EllipsoidParticleEmitter");
        EllipsoidParticleEmitter& emitter = Steady(first, 0.0f, 1000.0f);
        emitter.m_MaxEmission = 100.0f;
        Vantu::GameObject* second = nullptr;
        if (withSecond)
            Steady(*(second = &Make("EllipsoidParticleEmitter")), 0.0f, 1000.0f).m_MaxEmission = 100.0f;
        std::vector<size_t> counts;
        for (int i = 0; i < 4; i++)
        {
            LegacyParticles::UpdateAllFor(1.0f);
            counts.push_back(emitter.GetParticles().size());
        }
        DestroyObjectHighLevel(&first);
        if (second != nullptr)
            DestroyObjectHighLevel(second);
        return counts;
    };
    const std::vector<size_t> alone = sequence(false);
    EXPECT_EQ(sequence(false), alone);
    EXPECT_NE(sequence(true), alone);
    EXPECT_EQ(ParticleEmitter::GetFirstInUpdateList(), nullptr);
}

TEST_F(LegacyParticlesEmitter, DriverSkipsShortFramesAndDisabledOrInactiveEmitters)
{
    Vantu::GameObject& object = Make("EllipsoidParticleEmitter");
    EllipsoidParticleEmitter& emitter = Steady(object, 1000.0f, 3.0f);
    LegacyParticles::UpdateAllFor(0.00009f);
    EXPECT_EQ(emitter.GetParticles().size(), 0u);
    emitter.m_Enabled = false;
    LegacyParticles::UpdateAllFor(0.01f);
    EXPECT_EQ(emitter.GetParticles().size(), 0u);
    emitter.m_Enabled = true;
    object.SetActive(false);
    EXPECT_FALSE(emitter.IsInUpdateList());
    emitter.Update(0.01f);
    EXPECT_EQ(emitter.GetParticles().size(), 0u);
    object.SetActive(true);
    LegacyParticles::UpdateAllFor(0.01f);
    EXPECT_EQ(emitter.GetParticles().size(), 10u);
}

TEST_F(LegacyParticlesEmitter, Version1DataDividesTheEmitterVelocityScale)
{
    for (int version : {1, 2})
    {
        EllipsoidParticleEmitter& stored = Get<EllipsoidParticleEmitter>(Make("EllipsoidParticleEmitter"));
        EllipsoidParticleEmitter& read = Get<EllipsoidParticleEmitter>(Make("EllipsoidParticleEmitter"));
        stored.m_EmitterVelocityScale = 2.0f;
        stored.m_Ellipsoid = Vector3f(3, 4, 5);
        stored.m_OneShot = true;
        ReadThroughTree(stored, read, version);
        EXPECT_FLOAT_EQ(read.m_EmitterVelocityScale, version == 1 ? 0.05f : 2.0f);
        EXPECT_EQ(read.m_Ellipsoid, Vector3f(3, 4, 5));
        EXPECT_TRUE(read.m_OneShot);
    }
}

// The stream form: the base's 73 bytes, the alignment, then the ellipsoid.
TEST_F(LegacyParticlesEmitter, StoredFormLayout)
{
    EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(Make("EllipsoidParticleEmitter"));
    emitter.m_MinEmitterRange = 0.5f;
    emitter.m_Emit = false;
    const std::vector<uint8_t> bytes =
        SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { emitter.VirtualTransferStreamWrite(transfer); });
    // Component reference (12), two bools and their alignment (4), 6 floats,
    // 3 vectors, a float, a vector, 2 floats, 3 bools: 12 + 4 + 24 + 36 + 4 +
    // 12 + 8 + 3 = 103, aligned to 104, then 12 + 4.
    ASSERT_EQ(bytes.size(), 120u);
    EXPECT_EQ(bytes[13], 0);
    float range;
    std::memcpy(&range, &bytes[116], 4);
    EXPECT_EQ(range, 0.5f);
}

// New particles: the energy drawn plus this frame's ageing and 0.001, the
// emitter's velocity in its space.
TEST_F(LegacyParticlesEmitter, NewParticlesCarryTheEmitterVelocityAndTheFramesEnergy)
{
    for (bool world : {true, false})
    {
        Vantu::GameObject& object = Make("EllipsoidParticleEmitter");
        EllipsoidParticleEmitter& emitter = Steady(object, 10.0f, 2.0f);
        emitter.m_UseWorldSpace = world;
        emitter.m_Ellipsoid = Vector3f(0, 0, 0);
        emitter.m_LocalVelocity = Vector3f(0, 1, 0);
        emitter.m_WorldVelocity = Vector3f(0, 0, 3);
        // A quarter turn about z: local y is world -x.
        object.GetTransform()->SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
        emitter.Update(0.5f);
        ASSERT_EQ(emitter.GetParticles().size(), 5u);
        const Particle& p = emitter.GetParticles()[0];
        EXPECT_FLOAT_EQ(p.startEnergy, 2.0f);
        EXPECT_FLOAT_EQ(p.energy, 2.0f + 0.5f + 0.001f);
        EXPECT_EQ(p.color, ColorRGBA32(255, 255, 255, 255));
        // World: R·local + world. Local: local + the world velocity turned back.
        ExpectNear3(p.velocity, world ? Vector3f(-1, 0, 3) : Vector3f(0, 1, 3), 1e-5f, world ? "world" : "local");
    }
}

// Flat radii spawn in a disc; a minimum range of 1 keeps to the surface.
TEST_F(LegacyParticlesEmitter, EllipsoidShapes)
{
    struct Case
    {
        Vector3f radii;
        float minimumRange;
    };
    for (const Case& c : {Case{Vector3f(1, 0, 1), 0.0f}, Case{Vector3f(2, 2, 2), 1.0f}})
    {
        EllipsoidParticleEmitter& emitter = Steady(Make("EllipsoidParticleEmitter"), 300.0f, 3.0f);
        emitter.m_OneShot = true;
        emitter.m_Ellipsoid = c.radii;
        emitter.m_MinEmitterRange = c.minimumRange;
        emitter.Update(0.02f);
        ASSERT_EQ(emitter.GetParticles().size(), 300u);
        float largest = 0.0f;
        for (const Particle& p : emitter.GetParticles())
        {
            const float length = Magnitude(p.position);
            largest = std::max(largest, length);
            if (c.minimumRange == 1.0f)
                EXPECT_NEAR(length, 2.0f, 1e-4f);
            else
                EXPECT_EQ(p.position.y, 0.0f);
            EXPECT_LE(length, Magnitude(c.radii) + 1e-4f);
        }
        // The volume fills out to the rim.
        EXPECT_GT(largest, 0.9f);
        const MinMaxAABB& bounds = emitter.GetState().bounds;
        EXPECT_LE(bounds.m_Max.x, c.radii.x + 1e-4f);
        EXPECT_GT(bounds.m_Max.x, 0.5f);
    }
}

namespace
{
class LegacyParticlesMeshEmitter : public LegacyParticlesTest
{
protected:
    MeshParticleEmitter& MakeMeshEmitter(float rate)
    {
        MeshParticleEmitter& emitter = Get<MeshParticleEmitter>(Make("MeshParticleEmitter"));
        emitter.m_MinEmission = emitter.m_MaxEmission = rate;
        emitter.m_MinEnergy = emitter.m_MaxEnergy = 100.0f;
        return emitter;
    }
    void Fill(const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices, int topology)
    {
        m_Mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        std::vector<Vector3f> normals(positions.size(), Vector3f(1, 0, 0));
        m_Mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        m_Mesh->SetSubMeshCount(1, false);
        ASSERT_TRUE(m_Mesh->SetTrianglesUInt16(indices.data(), uint32_t(indices.size()), 0, topology));
    }
    ScopedMesh m_Mesh;
};
}  // namespace

// Systematic emission walks the vertices in order and goes on next frame
// where it stopped.
TEST_F(LegacyParticlesMeshEmitter, SystematicEmissionCyclesAcrossFrames)
{
    Fill({Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)}, {0, 1, 2}, kPrimitiveTriangles);
    MeshParticleEmitter& emitter = MakeMeshEmitter(2.0f);
    emitter.m_Mesh = m_Mesh->GetInstanceID();
    emitter.m_Systematic = true;
    emitter.m_InterpolateTriangles = true;
    std::vector<float> xs;
    for (int frame = 0; frame < 3; frame++)
        emitter.Update(1.0f);
    for (const Particle& p : emitter.GetParticles())
        xs.push_back(p.position.x);
    EXPECT_EQ(xs, (std::vector<float>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(emitter.GetVertexCounter(), 0);
}

// A scaled, turned emitter scales the mesh positions first, then turns them;
// normal speed follows the transformed normal.
TEST_F(LegacyParticlesMeshEmitter, ScaledEmitterScalesBeforeRotating)
{
    Fill({Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)}, {0, 1, 2}, kPrimitiveTriangles);
    MeshParticleEmitter& emitter = MakeMeshEmitter(1.0f);
    emitter.m_Mesh = m_Mesh->GetInstanceID();
    emitter.m_Systematic = true;
    emitter.m_MinNormalVelocity = emitter.m_MaxNormalVelocity = 1.0f;
    Transform& transform = *emitter.GetGameObject()->GetTransform();
    transform.SetLocalScale(Vector3f(2, 3, 4));
    // A quarter turn about y: x goes to -z.
    transform.SetRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    emitter.Update(1.0f);
    ASSERT_EQ(emitter.GetParticles().size(), 1u);
    ExpectNear3(emitter.GetParticles()[0].position, Vector3f(0, 0, -2), 1e-5f);
    ExpectNear3(emitter.GetParticles()[0].velocity, Vector3f(0, 0, -1), 1e-5f);
}

// Without a mesh or a triangle to pick, particles start at the emitter with
// only the emitter's velocity: nothing divides by zero or scans for ever.
TEST_F(LegacyParticlesMeshEmitter, WithoutAUsableMeshParticlesStartAtTheEmitter)
{
    struct Case
    {
        const char* what;
        std::vector<uint16_t> indices;
        int topology;
        bool onTriangle;
    };
    const Case cases[] = {
        {"no mesh", {}, -1, false},
        {"strip of 2", {0, 1}, kPrimitiveTriangleStrip, false},
        {"degenerate strip", {0, 0, 1, 1, 2, 2}, kPrimitiveTriangleStrip, false},
        {"whole strip", {0, 0, 1, 2, 2}, kPrimitiveTriangleStrip, true},
        // Only the first triangle is whole: a scan from a later one runs off
        // the end and draws again, never past the strip to the far vertex.
        {"strip ending degenerate", {0, 1, 2, 2, 2, 3}, kPrimitiveTriangleStrip, true},
        {"triangle list", {0, 1, 2}, kPrimitiveTriangles, true},
    };
    for (const Case& c : cases)
    {
        if (c.topology >= 0)
            Fill({Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, -10, 0)}, c.indices, c.topology);
        MeshParticleEmitter& emitter = MakeMeshEmitter(20.0f);
        emitter.m_Mesh = c.topology >= 0 ? m_Mesh->GetInstanceID() : 0;
        emitter.m_InterpolateTriangles = true;
        emitter.m_WorldVelocity = Vector3f(0, 0, 7);
        emitter.GetGameObject()->GetTransform()->SetPosition(Vector3f(5, 0, 0));
        emitter.Update(1.0f);
        ASSERT_EQ(emitter.GetParticles().size(), 20u) << c.what;
        const bool onTriangle = c.onTriangle;
        for (const Particle& p : emitter.GetParticles())
        {
            EXPECT_EQ(p.velocity, Vector3f(0, 0, 7)) << c.what;
            EXPECT_FLOAT_EQ(p.energy, 100.0f + 1.0f + 0.001f) << c.what;
            EXPECT_GE(p.position.y, -1e-5f) << c.what;
            // The frame's moment along the velocity moves only z.
            EXPECT_GE(p.position.z, 0.0f) << c.what;
            if (onTriangle)
            {
                EXPECT_GE(p.position.x, 5.0f) << c.what;
                EXPECT_LE(p.position.x - 5.0f + p.position.y, 1.0f + 1e-5f) << c.what;
            }
            else
            {
                EXPECT_EQ(p.position.x, 5.0f) << c.what;
                EXPECT_EQ(p.position.y, 0.0f) << c.what;
            }
        }
    }
}
