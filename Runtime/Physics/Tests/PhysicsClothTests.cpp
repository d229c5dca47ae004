/*
 * Runs the cloth component through whole frames and checks the vertices its renderer ends up with,
 * the kit cloth behind it and the text it logs. MakeCloth builds a square grid, normally hanging
 * from a pinned top row, Frame advances the time and steps the cloth, and Written reads a vertex
 * back from the renderer's output. The fixture takes over process-wide state, namely the job
 * scheduler, the playing flag and the time manager slot, and returns it in TearDown. Other tests
 * cover the stored bytes, the ranges of the setters and the building of particles from a mesh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKitCloth.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ClothScene.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Rest length of a horizontal or vertical grid edge. Positions and stretch are both worked out
// from it.
constexpr float kCell = 0.1f;
// The largest finite float. As a coefficient it leaves a particle unconstrained, while a
// maxDistance of 0 pins it.
constexpr float kFree = 3.4028235e38f;

// A vertical side x side grid in the x-y plane, top row at y = 0, facing +z.
Mesh* MakeClothMesh(int side)
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
        {
            positions.push_back(Vector3f(c * kCell, -r * kCell, 0.0f));
            normals.push_back(Vector3f(0.0f, 0.0f, 1.0f));
        }
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c)
        {
            // Corners a and b lie on the upper row, d and e below them. With side 10, the cell at
            // r = 1, c = 2 has 12, 13, 22 and 23. Both triangles run counter-clockwise seen from
            // +z, in agreement with the normals. Indices of 16 bits allow a side of up to 256.
            const uint16_t a = uint16_t(r * side + c), b = uint16_t(a + 1), d = uint16_t(a + side), e = uint16_t(d + 1);
            indices.insert(indices.end(), {a, d, b, b, d, e});
        }
    Mesh* mesh = MakeLiveObject<Mesh>();
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles,
                     kSetIndices16Bit | kSetIndicesMarkCollisionDirty);
    return mesh;
}

class PhysicsClothTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        // The renderers' cloth skinning runs on jobs.
        m_OwnScheduler = GetJobScheduler() == nullptr;
        // Only a scheduler made here is destroyed in TearDown; one that was already running is
        // left alone.
        if (m_OwnScheduler)
            CreateJobSchedulerForProcessorCount(2);
        m_WasPlaying = IsRuntimePlaying();
        SetIsRuntimePlaying(true);
        m_PreviousTime = GetManagerFromTable(kTimeManagerSlot);
        m_Time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, m_Time);
        LoadTimeSettings(*m_Time, 0.02f, 1.0f, 1.0f);
        // Makes each update advance the time by 1/60 s however long the test really takes. The
        // frame counts and blend weights below rely on that step.
        m_Time->SetCaptureFramerate(60);
        m_Time->Update();
        m_Time->Update();
    }
    void TearDown() override
    {
        SetIsRuntimePlaying(m_WasPlaying);
        // The world goes first, because its renderers still use the meshes destroyed below. The
        // scheduler goes last, so nothing torn down before it is left without one.
        PhysicsWorldTest::TearDown();
        ReleaseClothScene();
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        SetManagerSlot(kTimeManagerSlot, m_PreviousTime);
        DestroySingleObject(m_Time);
        if (m_OwnScheduler)
            DestroyJobScheduler();
    }

    // A renderer with a side x side cloth; pinned rows of particles have maxDistance 0.
    Vantu::Cloth& MakeCloth(int side, int pinnedRows = 1)
    {
        Vantu::GameObject& gameObject = Make("Cloth");
        renderer = &Add<SkinnedMeshRenderer>(gameObject);
        Vantu::Cloth& cloth = Add<Vantu::Cloth>(gameObject);
        Mesh* mesh = MakeClothMesh(side);
        m_Meshes.push_back(mesh);
        renderer->SetMesh(mesh);
        renderer->HandleBecameVisible();
        // Filled in after SetMesh, since a change of mesh makes a cloth forget its coefficients,
        // and before InitCloth, which needs to know which particles are pinned. There is one entry
        // for each particle, and in this grid no two vertices share a place.
        cloth.GetCoefficients().assign(size_t(side * side), ClothConstrainCoefficients{kFree, kFree});
        // Vertices are stored row by row from the top, so the first side * pinnedRows entries are
        // the upper rows. Passing side pins everything and 0 pins nothing.
        for (int i = 0; i < side * pinnedRows; ++i)
            cloth.GetCoefficients()[size_t(i)].maxDistance = 0.0f;
        cloth.InitCloth();
        return cloth;
    }
    // One frame: the late update, then the cloth update before rendering.
    void Frame(Vantu::Cloth& cloth, int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            GetTimeManager().Update();
            // No player loop runs here, so the late update is called by hand, and only for a cloth
            // the manager holds. A cloth that failed to initialise still passes through the two
            // manager calls.
            if (cloth.IsAddedToManager())
                cloth.LateUpdate();
            manager->UpdateCloth();
            manager->FinishClothUpdate();
        }
    }
    Vector3f Written(int vertex) const { return Read(vertex, 0); }
    // A float triple of the renderer's skinned vertices at a byte offset
    // (the position at 0, the grid's normal at 12).
    Vector3f Read(int vertex, int offset) const
    {
        const dynamic_array<uint8_t>& bytes = renderer->GetCPUOutput();
        Vector3f value(0.0f, 0.0f, 0.0f);
        const size_t stride = renderer->GetMesh()->GetVertexData().GetStream(0).stride;
        const size_t at = size_t(vertex) * stride + size_t(offset);
        // A triple that would end beyond the buffer is returned as zeros, for example when nothing
        // has been written yet. With a stride of 24, the normal of vertex 5 starts at byte 5 * 24
        // + 12 = 132.
        if (at + sizeof(Vector3f) <= bytes.size())
            std::memcpy(&value, bytes.data() + at, sizeof(Vector3f));
        return value;
    }
    float WorstStretch(int side) const
    {
        // Starting from 0 means that shortened edges count as no stretch. An edge of 0.105 over a
        // rest length of 0.1 gives 0.05.
        float worst = 0.0f;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
            {
                // Comparing each vertex with its right and lower neighbours visits every
                // horizontal and vertical edge once. Diagonals are left out.
                if (c + 1 < side)
                    worst = std::max(worst, Magnitude(Written(r * side + c + 1) - Written(r * side + c)) / kCell - 1);
                if (r + 1 < side)
                    worst = std::max(worst, Magnitude(Written((r + 1) * side + c) - Written(r * side + c)) / kCell - 1);
            }
        return worst;
    }

    // Set by MakeCloth or by the test itself. The read helpers dereference it, so they need a live
    // renderer.
    SkinnedMeshRenderer* renderer = nullptr;
    // The renderers hand their skinned vertices over through the module.
    PhysicsModule module;
    // Declared after the module so that it is destroyed before it; the published pointer never
    // outlasts the object it points to.
    ScopedModuleInterface<IPhysics> published{&module};

private:
    bool m_WasPlaying = false;
    bool m_OwnScheduler = false;
    Object* m_PreviousTime = nullptr;
    TimeManager* m_Time = nullptr;
    // Holds just the meshes made by MakeCloth. A test that creates its own mesh also destroys it.
    std::vector<Mesh*> m_Meshes;
};

TEST_F(PhysicsClothTest, PinnedClothHangsWithLittleStretch)
{
    Vantu::Cloth& cloth = MakeCloth(10);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(cloth.GetParticleCount(), 100u);
    EXPECT_EQ(renderer->GetCloth(), &cloth);
    // 120 frames of 1/60 s are two seconds, time for the cloth to drop and settle.
    Frame(cloth, 120);
    EXPECT_NEAR(GetTimeManager().GetDeltaTime(), 1.0f / 60.0f, 1e-4f);
    EXPECT_LE(WorstStretch(10), 0.05f);
    EXPECT_NEAR(Written(5).y, 0.0f, 1e-5f);
    // Pulled down from its start by gravity; the tethers hold the bottom.
    EXPECT_LT(Written(95).y, -0.85f);
    // Vertex 95 is in row 9, which starts at y = -0.9. Five percent of stretch allows it down to
    // -0.945, and the line above wants it below -0.85.
    EXPECT_GT(Written(95).y, -0.9f * 1.05f);
    // Normals are written from the simulated shape (unit length).
    EXPECT_NEAR(Magnitude(Read(0, 12)), 1.0f, 1e-4f);
}

TEST_F(PhysicsClothTest, NoVertexEndsInsideASphereOrCapsuleCollider)
{
    // The grid hangs at z = 0, only 0.1 from the ball's centre, so the ball starts out poking
    // through the cloth and has to push it away.
    SphereCollider& ball = Place<SphereCollider>("Ball", Vector3f(0.45f, -0.5f, 0.1f));
    ball.SetRadius(0.2f);
    CapsuleCollider& bar = Place<CapsuleCollider>("Bar", Vector3f(0.45f, -0.5f, -0.3f));
    bar.SetRadius(0.1f);
    // The height includes the caps, which leaves a straight part of 1.2 - 2 * 0.1 = 1. Laid along
    // x around 0.45, it runs from -0.05 to 0.95.
    bar.SetHeight(1.2f);
    // Its length (local y) along world x.
    bar.GetGameObject()->GetTransform()->SetRotation(Quaternionf(0.0f, 0.0f, 0.70710678f, 0.70710678f));
    Vantu::GameObject& gameObject = Make("Cloth");
    renderer = &Add<SkinnedMeshRenderer>(gameObject);
    Vantu::Cloth& cloth = Add<Vantu::Cloth>(gameObject);
    // The same collider twice is one sphere; a missing one is skipped.
    cloth.GetSphereColliders().push_back({PPtr<SphereCollider>(&ball), PPtr<SphereCollider>(&ball)});
    cloth.GetSphereColliders().push_back({PPtr<SphereCollider>(), PPtr<SphereCollider>(&ball)});
    cloth.GetCapsuleColliders().push_back(PPtr<CapsuleCollider>(&bar));
    Mesh* mesh = MakeClothMesh(10);
    renderer->SetMesh(mesh);
    renderer->HandleBecameVisible();
    cloth.GetCoefficients().assign(100, ClothConstrainCoefficients{kFree, kFree});
    for (int i = 0; i < 10; ++i)
        cloth.GetCoefficients()[size_t(i)].maxDistance = 0.0f;
    // Drives the cloth towards -z, where the bar waits with its surface at z = -0.2.
    cloth.SetExternalAcceleration(Vector3f(0.0f, 0.0f, -4.0f));
    cloth.InitCloth();
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    // The ball counts once although the pairs name it three times, and the bar adds the spheres at
    // its two ends. The single kit capsule joins those two.
    EXPECT_EQ(cloth.GetCollisionSpheres().size(), 3u);
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionCapsules(), 1u);
    Frame(cloth, 90);
    for (int i = 0; i < 100; ++i)
    {
        const Vector3f p = Written(i);
        // Two percent of the radius is allowed as penetration, as for the bar below.
        EXPECT_GE(Magnitude(p - Vector3f(0.45f, -0.5f, 0.1f)), 0.2f * 0.98f) << i;
        // Measured along the straight part only, where the distance to the bar's axis at y = -0.5,
        // z = -0.3 does not depend on x. The rounded ends would need another formula.
        if (p.x > -0.05f && p.x < 0.95f)
        {
            EXPECT_GE(Magnitude(Vector3f(0.0f, p.y + 0.5f, p.z + 0.3f)), 0.1f * 0.98f) << i;
        }
    }
    DestroySingleObject(mesh);
}

TEST_F(PhysicsClothTest, FailuresKeepTheirTextsAndLeaveNoKitCloth)
{
    {
        ConsoleCapture console;
        // Four pinned rows out of four leave no particle that could move.
        Vantu::Cloth& cloth = MakeCloth(4, 4);
        EXPECT_EQ(cloth.GetKitCloth(), nullptr);
        EXPECT_NE(console.Text().find("All cloth particles are fixed so the Cloth component is not initialized"),
                  std::string::npos);
        Frame(cloth, 2);
        EXPECT_EQ(cloth.GetKitCloth(), nullptr);
        // Reported once: the frames after it do not try again.
        const std::string text = console.Text();
        // The first and the last occurrence are at the same place, so the text appears exactly
        // once.
        EXPECT_EQ(text.find("All cloth particles are fixed"), text.rfind("All cloth particles are fixed"));
    }
    {
        ConsoleCapture console;
        // Made without a game object, so there is no renderer for it to find.
        Vantu::Cloth* loose = MakeLiveObject<Vantu::Cloth>();
        loose->InitCloth();
        EXPECT_NE(console.Text().find("Cannot initialize Cloth: Missing SkinnedMeshRenderer component"),
                  std::string::npos);
        DestroySingleObject(loose);
    }
}

TEST_F(PhysicsClothTest, EnablingBlendsFromTheSkinnedPoseIntoTheSimulation)
{
    Vantu::Cloth& cloth = MakeCloth(6);
    Frame(cloth, 30);
    cloth.SetEnabled(false);
    EXPECT_EQ(renderer->GetCloth(), nullptr);
    cloth.SetEnabled(true);
    // Enabling attaches the cloth to the renderer again at weight 0, so at first the skinned pose
    // shows unchanged.
    EXPECT_EQ(cloth.GetBlendWeight(), 0.0f);
    EXPECT_EQ(renderer->GetCloth(), &cloth);
    // A reset is pending: the first frame starts from the skinned pose.
    Frame(cloth);
    const float first = cloth.GetBlendWeight();
    // The weight grows by (1/60) / 0.1, about 0.167 a frame, and so takes a tenth of a second to
    // reach 1. That is six frames: this one and the five that follow.
    EXPECT_NEAR(first, (1.0f / 60.0f) / 0.1f, 1e-3f);
    // Vertex 35 is the last one of the 6 x 6 grid. Row 5 starts at y = -0.5, and with so little
    // blended in it should still be close to that.
    EXPECT_NEAR(Written(35).y, -0.5f, 0.02f);
    Frame(cloth, 5);
    EXPECT_FLOAT_EQ(cloth.GetBlendWeight(), 1.0f);
    Frame(cloth, 60);
    EXPECT_LT(Written(35).y, -0.5f + 1e-3f);
}

TEST_F(PhysicsClothTest, NoWriteReachesARendererThatIsGone)
{
    Vantu::Cloth& cloth = MakeCloth(6);
    Frame(cloth, 3);
    EXPECT_TRUE(cloth.HasOutputTarget());
    // Another mesh: the cloth rebuilds and forgets the coefficients.
    Mesh* other = MakeClothMesh(5);
    renderer->SetMesh(other);
    // The target is dropped as soon as the mesh changes, before any frame runs, because the output
    // belongs to the former vertices.
    EXPECT_FALSE(cloth.HasOutputTarget());
    Frame(cloth);
    EXPECT_EQ(cloth.GetParticleCount(), 25u);
    EXPECT_EQ(cloth.GetCoefficients().size(), 25u);
    // The new grid has 5 * 5 = 25 particles, and the first one is no longer pinned as it was
    // before the change.
    EXPECT_EQ(cloth.GetCoefficients()[0].maxDistance, kFree);
    EXPECT_TRUE(cloth.HasOutputTarget());
    // The renderer goes while the cloth simulates.
    DestroyObjectHighLevel(renderer, true);
    // Cleared because the object it pointed to is gone. From here on the test asks the cloth
    // alone.
    renderer = nullptr;
    EXPECT_FALSE(cloth.HasOutputTarget());
    Frame(cloth, 3);
    // Called directly as well, since the write has to cope with a missing target on its own and
    // not merely be skipped by the frame.
    cloth.UpdateSkinnedMeshFromSimulation();
    EXPECT_FALSE(cloth.HasOutputTarget());
    DestroySingleObject(other);
}

TEST_F(PhysicsClothTest, SleepsAtRestAndWakesWhenTheRootTeleports)
{
    Vantu::Cloth& cloth = MakeCloth(5);
    // Strong damping and a raised threshold bring the cloth to rest within a reasonable number of
    // frames.
    cloth.SetDamping(0.5f);
    cloth.SetSleepThreshold(0.2f);
    PhysicsKitCloth* kit = cloth.GetKitCloth();
    ASSERT_NE(kit, nullptr);
    int frames = 0;
    // The limit of 600 frames, ten seconds of simulated time, makes a cloth that stays awake fail
    // the check below and not loop forever.
    while (!kit->isSleeping() && frames < 600)
    {
        Frame(cloth);
        ++frames;
    }
    EXPECT_TRUE(kit->isSleeping());
    renderer->GetGameObject()->GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    Frame(cloth);
    EXPECT_FALSE(kit->isSleeping());
    // Disabling asks for sleep; enabling wakes it again.
    cloth.SetEnabled(false);
    EXPECT_TRUE(kit->isSleeping());
    cloth.SetEnabled(true);
    EXPECT_FALSE(kit->isSleeping());
}

TEST_F(PhysicsClothTest, SettersCheckTheirRangesAndReachTheKit)
{
    Vantu::Cloth& cloth = MakeCloth(4);
    PhysicsKitCloth* kit = cloth.GetKitCloth();
    ASSERT_NE(kit, nullptr);
    // One row for each setter call. The value has to arrive both in the component and in the kit,
    // so each row reads it from both sides and compares them with one expected number.
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to plain function pointers, which lets the whole table
        // be constant data. Switches are turned into floats so that they fit the same signature.
        void (*set)(Vantu::Cloth&);
        float (*stored)(Vantu::Cloth&);
        float (*applied)(PhysicsKitCloth&);
        // What remains after any correction: a damping of 3 ends as 1 and a bending stiffness of
        // -1 as 0. The numbers used are exact in binary, so they can be compared with ==. The 18
        // is one virtual particle for each triangle, 3 * 3 cells times 2.
        float expected;
        // Part of the expected complaint, or null when the value is in range and nothing may be
        // reported.
        const char* message;
    } cases[] = {
        {"stretch 0", [](Vantu::Cloth& c) { c.SetStretchingStiffness(0.0f); },
         [](Vantu::Cloth& c) { return c.GetStretchingStiffness(); },
         [](PhysicsKitCloth& k) { return k.getStretchConfig(PhysicsKitClothFabricPhaseType::eHORIZONTAL).stiffness; },
         0.0f, "value must be greater than 0"},
        {"stretch 2", [](Vantu::Cloth& c) { c.SetStretchingStiffness(2.0f); },
         [](Vantu::Cloth& c) { return c.GetStretchingStiffness(); },
         [](PhysicsKitCloth& k) { return k.getStretchConfig(PhysicsKitClothFabricPhaseType::eVERTICAL).stiffness; },
         1.0f, "value must be smaller than or equal to 1"},
        {"bend -1", [](Vantu::Cloth& c) { c.SetBendingStiffness(-1.0f); },
         [](Vantu::Cloth& c) { return c.GetBendingStiffness(); },
         [](PhysicsKitCloth& k) { return k.getStretchConfig(PhysicsKitClothFabricPhaseType::eBENDING).stiffness; },
         0.0f, "value must be greater than or equal to 0"},
        {"bend 0.5", [](Vantu::Cloth& c) { c.SetBendingStiffness(0.5f); },
         [](Vantu::Cloth& c) { return c.GetBendingStiffness(); },
         [](PhysicsKitCloth& k) { return k.getStretchConfig(PhysicsKitClothFabricPhaseType::eBENDING).stiffness; },
         0.5f, nullptr},
        {"damping 3", [](Vantu::Cloth& c) { c.SetDamping(3.0f); }, [](Vantu::Cloth& c) { return c.GetDamping(); },
         [](PhysicsKitCloth& k) { return k.getDampingCoefficient().y; }, 1.0f,
         "value must be smaller than or equal to 1"},
        {"friction 0.25", [](Vantu::Cloth& c) { c.SetFriction(0.25f); },
         [](Vantu::Cloth& c) { return c.GetFriction(); }, [](PhysicsKitCloth& k) { return k.getFrictionCoefficient(); },
         0.25f, nullptr},
        {"mass scale -2", [](Vantu::Cloth& c) { c.SetCollisionMassScale(-2.0f); },
         [](Vantu::Cloth& c) { return c.GetCollisionMassScale(); },
         [](PhysicsKitCloth& k) { return k.getCollisionMassScale(); }, 0.0f,
         "value must be greater than or equal to 0"},
        {"frequency 0", [](Vantu::Cloth& c) { c.SetSolverFrequency(0); },
         [](Vantu::Cloth& c) { return float(c.GetSolverFrequency()); },
         [](PhysicsKitCloth& k) { return k.getSolverFrequency(); }, 1.0f, "value must be greater than or equal to 1"},
        {"sleep -1", [](Vantu::Cloth& c) { c.SetSleepThreshold(-1.0f); },
         [](Vantu::Cloth& c) { return c.GetSleepThreshold(); },
         [](PhysicsKitCloth& k) { return k.getSleepLinearVelocity(); }, 0.0f,
         "value must be greater than or equal to 0"},
        {"inertia", [](Vantu::Cloth& c) { c.SetWorldAccelerationScale(0.25f); },
         [](Vantu::Cloth& c) { return c.GetWorldAccelerationScale(); },
         [](PhysicsKitCloth& k) { return k.getInertiaScale(); }, 0.25f, nullptr},
        {"tethers off", [](Vantu::Cloth& c) { c.SetUseTethers(false); },
         [](Vantu::Cloth& c) { return c.GetUseTethers() ? 1.0f : 0.0f; },
         [](PhysicsKitCloth& k) { return k.getTetherConfig().stiffness; }, 0.0f, nullptr},
        {"tethers on", [](Vantu::Cloth& c) { c.SetUseTethers(true); },
         [](Vantu::Cloth& c) { return c.GetUseTethers() ? 1.0f : 0.0f; },
         [](PhysicsKitCloth& k) { return k.getTetherConfig().stiffness; }, 1.0f, nullptr},
        {"gravity off", [](Vantu::Cloth& c) { c.SetUseGravity(false); },
         [](Vantu::Cloth& c) { return c.GetUseGravity() ? 1.0f : 0.0f; },
         [](PhysicsKitCloth& k) { return (k.getActorFlags() & eDISABLE_GRAVITY) ? 0.0f : 1.0f; }, 0.0f, nullptr},
        {"virtual particles off", [](Vantu::Cloth& c) { c.SetUseVirtualParticles(false); },
         [](Vantu::Cloth& c) { return c.GetUseVirtualParticles() ? 18.0f : 0.0f; },
         [](PhysicsKitCloth& k) { return float(k.getNbVirtualParticles()); }, 0.0f, nullptr},
        {"virtual particles on", [](Vantu::Cloth& c) { c.SetUseVirtualParticles(true); },
         [](Vantu::Cloth& c) { return c.GetUseVirtualParticles() ? 18.0f : 0.0f; },
         [](PhysicsKitCloth& k) { return float(k.getNbVirtualParticles()); }, 18.0f, nullptr},
    };
    // All rows act on one cloth in turn. The rows that switch something on follow the ones that
    // switch it off, so they have a change to show.
    for (const Case& c : cases)
    {
        // Created anew for each row, so that a complaint from an earlier row cannot satisfy this
        // one.
        ConsoleCapture console;
        c.set(cloth);
        EXPECT_EQ(c.stored(cloth), c.expected) << c.name;
        EXPECT_EQ(c.applied(*kit), c.expected) << c.name;
        const std::string text = console.Text();
        if (c.message != nullptr)
        {
            EXPECT_NE(text.find(c.message), std::string::npos) << c.name;
        }
        else
        {
            // The beginning shared by the range messages in the table, so any of them would be
            // noticed.
            EXPECT_EQ(text.find("value must"), std::string::npos) << c.name;
        }
    }
}

TEST_F(PhysicsClothTest, TethersStayOffWithoutFixedParticles)
{
    Vantu::Cloth& cloth = MakeCloth(4, 0);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    // The setting itself stays on. Only the stiffness given to the kit is 0, as a tether needs a
    // pinned particle to hang from.
    EXPECT_TRUE(cloth.GetUseTethers());
    EXPECT_EQ(cloth.GetKitCloth()->getTetherConfig().stiffness, 0.0f);
}

TEST_F(PhysicsClothTest, TheClothSceneGoesInTheFirstFrameWithoutCloth)
{
    Vantu::Cloth& cloth = MakeCloth(4);
    EXPECT_NE(GetClothScene(), nullptr);
    Frame(cloth);
    cloth.ReleaseCloth();
    EXPECT_EQ(renderer->GetCloth(), nullptr);
    // Releasing the cloth leaves the scene in place. It is this update, finding no cloth, that
    // removes it.
    manager->UpdateCloth();
    EXPECT_EQ(GetClothScene(), nullptr);
}
}  // namespace

namespace
{
template <class T>
T Peek(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    // Copied because the offsets need not be aligned for T. The caller has to keep offset +
    // sizeof(T) within the data.
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

TEST_F(PhysicsClothTest, StoredFormKeepsItsLayoutAndRefusesHostileCounts)
{
    Vantu::Cloth* cloth = MakeLiveObject<Vantu::Cloth>();
    // Exact in binary, so its four bytes can serve as a marker in the written data.
    cloth->SetStretchingStiffness(0.625f);
    cloth->SetSolverFrequency(77);
    cloth->SetUseGravity(false);
    cloth->SetRandomAcceleration(Vector3f(2.0f, 0.0f, 0.0f));
    cloth->GetCoefficients().assign(3, ClothConstrainCoefficients{0.5f, 0.25f});
    const std::vector<uint8_t> bytes = WriteObjectBytes(*cloth);
    // Finds where the cloth's own fields begin by moving forward one byte at a time to the marker.
    // The offsets below count from there and do not depend on how much the base classes write.
    size_t base = 0;
    while (base + 4 <= bytes.size() && Peek<float>(bytes, base) != 0.625f)
        ++base;
    ASSERT_LT(base + 4, bytes.size());
    // The bools are bytes, padded with zeros to the next 4-byte boundary.
    EXPECT_EQ(bytes[base + 8], 1);
    EXPECT_EQ(bytes[base + 9], 0);
    EXPECT_EQ(bytes[base + 10], 0);
    EXPECT_EQ(bytes[base + 11], 0);
    EXPECT_EQ(Peek<float>(bytes, base + 28), 2.0f);
    EXPECT_EQ(Peek<float>(bytes, base + 40), 0.5f);
    EXPECT_EQ(Peek<uint32_t>(bytes, base + 60), 77u);
    EXPECT_EQ(Peek<float>(bytes, base + 64), 0.1f);
    // The count is followed by three entries of 8 bytes. Entry 2 is thus at 72 + 16 with its
    // second float at 72 + 20, and the entries end at 72 + 24 = 96, where the counts of the two
    // empty collider lists follow.
    EXPECT_EQ(Peek<uint32_t>(bytes, base + 68), 3u);
    EXPECT_EQ(Peek<float>(bytes, base + 72 + 16), 0.5f);
    EXPECT_EQ(Peek<float>(bytes, base + 72 + 20), 0.25f);
    EXPECT_EQ(Peek<uint32_t>(bytes, base + 96), 0u);
    EXPECT_EQ(Peek<uint32_t>(bytes, base + 100), 0u);
    // Nothing may come after the last count at 100 and its 4 bytes.
    EXPECT_EQ(bytes.size(), base + 104);

    Vantu::Cloth* read = MakeLiveObject<Vantu::Cloth>();
    ReadObjectBytes(*read, bytes);
    EXPECT_EQ(read->GetStretchingStiffness(), 0.625f);
    EXPECT_EQ(read->GetSolverFrequency(), 77u);
    EXPECT_FALSE(read->GetUseGravity());
    ASSERT_EQ(read->GetCoefficients().size(), 3u);
    EXPECT_EQ(read->GetCoefficients()[2].collisionSphereDistance, 0.25f);

    // Stored values out of range are reported and corrected when applied.
    std::vector<uint8_t> wrong = bytes;
    const float damping = 3.0f;
    std::memcpy(wrong.data() + base + 12, &damping, 4);
    // Reading takes the stored damping as it is. The range is checked only when the settings are
    // applied.
    ReadObjectBytes(*read, wrong);
    {
        ConsoleCapture console;
        read->ApplySettings();
        EXPECT_EQ(read->GetDamping(), 1.0f);
        EXPECT_NE(console.Text().find("value must be smaller than or equal to 1"), std::string::npos);
    }

    // A count the remaining bytes cannot hold allocates nothing for it.
    for (size_t at : {base + 68, base + 96, base + 100})
    {
        // A fresh copy each time, so only one count is wrong in any read.
        std::vector<uint8_t> hostile = bytes;
        // At 8 bytes a coefficient, this many entries would take almost 2 GiB. The limit of 1000
        // below is deliberately loose and just separates a refused count from an accepted one.
        const uint32_t count = 0x0FFFFFFFu;
        std::memcpy(hostile.data() + at, &count, 4);
        ReadObjectBytes(*read, hostile);
        EXPECT_LT(read->GetCoefficients().size(), 1000u);
        EXPECT_LT(read->GetCapsuleColliders().size(), 1000u);
        EXPECT_LT(read->GetSphereColliders().size(), 1000u);
    }
    DestroySingleObject(read);
    DestroySingleObject(cloth);
}

TEST_F(PhysicsClothTest, RandomAccelerationSpreadsAroundTheExternalOne)
{
    Vantu::Cloth& cloth = MakeCloth(4);
    cloth.SetExternalAcceleration(Vector3f(0.0f, 0.0f, 1.0f));
    cloth.SetRandomAcceleration(Vector3f(2.0f, 0.0f, 0.0f));
    // Both start outside the possible range, so the first sample replaces them.
    float lowest = 10.0f, highest = -10.0f;
    for (int i = 0; i < 200; ++i)
    {
        // The late update alone draws a new acceleration, so no simulation step is needed between
        // samples.
        cloth.LateUpdate();
        const PhysicsKitVec3 a = cloth.GetKitCloth()->getExternalAcceleration();
        // The random part is 0 in y and z, so the external acceleration has to come through there
        // unchanged. In x it varies by up to 2 either way around 0.
        EXPECT_EQ(a.z, 1.0f);
        EXPECT_EQ(a.y, 0.0f);
        EXPECT_GT(a.x, -2.0f);
        EXPECT_LE(a.x, 2.0f);
        lowest = std::min(lowest, a.x);
        highest = std::max(highest, a.x);
    }
    // With an even spread over -2 to 2, an eighth of the draws fall below -1.5. The chance that
    // 200 draws all miss that part is about 0.875 to the power 200, practically nil.
    EXPECT_LT(lowest, -1.5f);
    EXPECT_GT(highest, 1.5f);
}

TEST_F(PhysicsClothTest, SeparationConstraintsOnlyWithNormals)
{
    Vantu::Cloth& cloth = MakeCloth(4);
    for (ClothConstrainCoefficients& c : cloth.GetCoefficients())
        c.collisionSphereDistance = 0.05f;
    // Six floats for each of the 16 vertices, position first and then normal, which makes the
    // stride of 24 bytes passed below.
    std::vector<float> packed(16 * 6, 0.0f);
    for (int i = 0; i < 16; ++i)
    {
        // Repeats the grid's own layout, with column i % 4 and row i / 4. Vertex 6 is therefore at
        // x = 0.2, y = -0.1.
        packed[size_t(i) * 6] = (i % 4) * kCell;
        packed[size_t(i) * 6 + 1] = -(i / 4) * kCell;
        packed[size_t(i) * 6 + 5] = 1.0f;
    }
    cloth.SetSkinnedMeshData(packed.data(), nullptr, nullptr, 24);
    EXPECT_EQ(cloth.GetKitCloth()->getNbSeparationConstraints(), 0u);
    // The normals begin three floats into the same buffer and share its stride. Having them is the
    // only difference from the call before, which made no separation constraints.
    cloth.SetSkinnedMeshData(packed.data(), packed.data() + 3, nullptr, 24);
    EXPECT_EQ(cloth.GetKitCloth()->getNbSeparationConstraints(), 16u);
    // Only the free particles' constraints reach the motion constraints with a finite radius.
    std::vector<PhysicsKitClothParticleMotionConstraint> motion(16);
    ASSERT_TRUE(cloth.GetKitCloth()->getMotionConstraints(motion.data()));
    // Particle 0 belongs to the pinned top row and particle 15 to the free bottom one.
    EXPECT_EQ(motion[0].radius, 0.0f);
    EXPECT_EQ(motion[15].radius, kFree);
}
}  // namespace

namespace
{
TEST_F(PhysicsClothTest, VerticesAtOnePlaceShareAParticleAndDegenerateTrianglesGo)
{
    // Two triangles that do not share vertex records, plus a degenerate one.
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0),    Vector3f(0, -0.1f, 0), Vector3f(0.1f, 0, 0),
                                             Vector3f(0.1f, 0, 0), Vector3f(0, -0.1f, 0), Vector3f(0.1f, -0.1f, 0)};
    // Records 2 and 3 lie at one place and so do 1 and 4, which leaves four distinct places for
    // six records. The last triangle names vertex 0 twice and has no area.
    const std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5, 0, 0, 1};
    Mesh* mesh = MakeLiveObject<Mesh>();
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles,
                     kSetIndices16Bit | kSetIndicesMarkCollisionDirty);
    Vantu::GameObject& gameObject = Make("Seam");
    renderer = &Add<SkinnedMeshRenderer>(gameObject);
    Vantu::Cloth& cloth = Add<Vantu::Cloth>(gameObject);
    renderer->SetMesh(mesh);
    renderer->HandleBecameVisible();
    // One entry for each particle, so four and not six. The first is the corner at the origin,
    // pinned below.
    cloth.GetCoefficients().assign(4, ClothConstrainCoefficients{kFree, kFree});
    cloth.GetCoefficients()[0].maxDistance = 0.0f;
    cloth.InitCloth();
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(cloth.GetParticleCount(), 4u);
    // One for each triangle that is kept; the one without area adds none.
    EXPECT_EQ(cloth.GetKitCloth()->getNbVirtualParticles(), 2u);
    Frame(cloth, 20);
    // Both records of a welded place get the same simulated position.
    EXPECT_EQ(Written(2).x, Written(3).x);
    EXPECT_EQ(Written(2).y, Written(3).y);
    EXPECT_EQ(Written(1).y, Written(4).y);
    // The corner farthest from the pinned one must not end above its starting height, apart from a
    // millimetre of tolerance.
    EXPECT_LT(Written(5).y, -0.1f + 1e-3f);
    DestroySingleObject(mesh);
}
}  // namespace
