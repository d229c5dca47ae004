/*
 * Checks the pass that bounces particles off world colliders, using a flat floor in place of the
 * physics raycast. A test adds particles to the emitter's array, runs one step and looks at the
 * surviving particles and at what the raycast was asked. Collision messages travel through a
 * handler registered at startup into g_OnCollision, which a test sets to listen and the teardown
 * clears. The last fixture adds the managers needed to carry out a delayed destruction.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/DelayedDestroy.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/LegacyParticles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Startup/IRaycast.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Called with (receiving game object, argument) for each collision message a
// world collider's game object hears while a test listens.
std::function<void(Vantu::GameObject&, Vantu::GameObject&)> g_OnCollision;

const int kLegacyParticlesTestCallbackClassID = 296;

void RegisterLegacyParticlesTestHandlers()
{
    // The handler belongs to the WorldParticleCollider class, so a game object hears the message
    // through its own component of that class. That also makes the cast of the receiver to
    // Component valid.
    RegisterMessageHandler(
        ClassID(WorldParticleCollider), kOnParticleCollision,
        [](Object* receiver, int, MessageData& data)
        {
            Vantu::GameObject* own = static_cast<Vantu::Component*>(receiver)->GetGameObject();
            Vantu::GameObject* other = data.GetData<Vantu::GameObject*>();
            if (g_OnCollision && own != nullptr && other != nullptr)
                g_OnCollision(*own, *other);
        },
        ClassID(GameObject));
}

void InitializeLegacyParticlesTestSupport()
{
    RegisterClassCallbacks(kLegacyParticlesTestCallbackClassID, nullptr, RegisterLegacyParticlesTestHandlers, nullptr,
                           nullptr);
}

// A static object, so the hook is in place before any test runs and the handler is registered
// along with the runtime's own classes.
RegisterRuntimeInitializeAndCleanup s_LegacyParticlesTestRegistration(InitializeLegacyParticlesTestSupport, nullptr);

// The world as the plane y = 0 seen from above, hit as the collider given.
class FloorRaycast : public IRaycast
{
public:
    size_t BatchIntersect(const CollisionSegment*, size_t, SegmentHit*, uint32_t, bool) override { return 0; }
    bool Raycast(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask, RaycastHit& hit,
                 float distance) override
    {
        // Counted and recorded before any test for a hit, so misses show up in calls as well.
        calls++;
        lastMask = layerMask;
        lastDistance = distance;
        // Rays that start on or below the floor, or do not point down, miss. This also keeps the
        // division below away from a zero direction.y.
        if (!(origin.y > 0.0f && direction.y < 0.0f))
            return false;
        // This is a distance only for a direction of length 1. From y = 0.05 straight down it
        // gives 0.05, and the hit point lies at y = 0.
        const float t = origin.y / -direction.y;
        if (t > distance)
            return false;
        hit.point = origin + direction * t;
        hit.normal = Vector3f(0, 1, 0);
        hit.distance = t;
        hit.collider = collider;
        return true;
    }
    void RaycastAll(const Vector3f&, const Vector3f&, uint32_t, std::vector<RaycastHit>&, float) override {}
    Vantu::GameObject* GetHitTarget(Collider*) override { return nullptr; }

    Collider* collider = nullptr;
    int calls = 0;
    uint32_t lastMask = 0;
    float lastDistance = 0.0f;
};

class LegacyParticlesCollider : public LegacyParticlesTest
{
protected:
    void SetUp() override
    {
        LegacyParticlesTest::SetUp();
        // The floor carries a WorldParticleCollider too, because without one its side of a
        // collision message would reach no handler.
        m_Floor = &Make("BoxCollider", "WorldParticleCollider");
        m_Raycast.collider = static_cast<Collider*>(m_Floor->GetComponentDerivedFrom(ClassID(Collider)));
        m_Object = &Make("EllipsoidParticleEmitter", "WorldParticleCollider");
        // After the colliders: a physics module starting for them publishes its own.
        m_RaycastScope = std::make_unique<ScopedModuleInterface<IRaycast>>(&m_Raycast);
    }
    void TearDown() override
    {
        // The listener captures locals of the test by reference and the function object is global,
        // so it must not outlive the test.
        g_OnCollision = nullptr;
        m_RaycastScope.reset();
        LegacyParticlesTest::TearDown();
    }
    WorldParticleCollider& GetCollider() { return Get<WorldParticleCollider>(*m_Object); }
    ParticleArray& GetParticles() { return Get<EllipsoidParticleEmitter>(*m_Object).GetParticles(); }
    void Add(const Vector3f& position, const Vector3f& velocity, float energy = 1.0f)
    {
        Particle p{};
        p.position = position;
        p.velocity = velocity;
        p.size = 0.2f;
        p.energy = p.startEnergy = energy;
        GetParticles().push_back(p);
    }
    // Runs the collider pass alone, without the emitter's update, so particles neither age nor
    // spawn and any change comes from a collision. The emitter state is new for each step.
    void Step(float dt, bool world = true)
    {
        LegacyEmitterState state;
        state.useWorldSpace = world;
        GetCollider().Update(GetParticles(), state, dt);
    }

    FloorRaycast m_Raycast;
    std::unique_ptr<ScopedModuleInterface<IRaycast>> m_RaycastScope;
    Vantu::GameObject* m_Floor = nullptr;
    Vantu::GameObject* m_Object = nullptr;
};
}  // namespace

// A particle 0.05 above the floor falling 0.1 this frame: put 0.51 sizes above
// the contact, its velocity reflected and scaled; it dies when too slow or
// spent.
TEST_F(LegacyParticlesCollider, BouncesAndKills)
{
    struct Case
    {
        const char* what;
        float bounce, killSpeed, energyLoss;
        bool world;
        bool survives;
        float speed;
    };
    // Every row falls at speed 1, so the speed after the bounce equals the bounce factor. A speed
    // of 0 survives a kill speed of 0, so a particle must be strictly slower to die. A loss of 1.5
    // exceeds the energy of 1 and kills even a particle that bounced well.
    const Case cases[] = {
        {"half bounce", 0.5f, 0.0f, 0.0f, true, true, 0.5f},
        {"half bounce in local space", 0.5f, 0.0f, 0.0f, false, true, 0.5f},
        {"stopped, no kill speed", 0.0f, 0.0f, 0.0f, true, true, 0.0f},
        {"stopped below the kill speed", 0.0f, 0.1f, 0.0f, true, false, 0.0f},
        {"faster than the kill speed", 0.5f, 0.4f, 0.0f, true, true, 0.5f},
        {"energy loss beyond the energy", 0.5f, 0.0f, 1.5f, true, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        WorldParticleCollider& collider = GetCollider();
        collider.m_BounceFactor = c.bounce;
        collider.m_MinKillVelocity = c.killSpeed;
        collider.m_CollisionEnergyLoss = c.energyLoss;
        collider.m_CollidesWith = 0x5u;
        // In local space the emitter sits 1 above the world origin.
        m_Object->GetTransform()->SetPosition(Vector3f(0, c.world ? 0.0f : 1.0f, 0));
        // The rows share one emitter, so the previous row's survivor has to go first.
        GetParticles().resize_uninitialized(0);
        // Both spaces describe the same world position: -0.95 plus the emitter's height of 1 is
        // 0.05.
        Add(Vector3f(0, c.world ? 0.05f : -0.95f, 0), Vector3f(0, -1, 0));
        Step(0.1f, c.world);
        EXPECT_EQ(m_Raycast.lastMask, 0x5u) << c.what;
        // The cast reaches past the 0.1 travelled this frame by another 0.1, which equals half the
        // particle's size of 0.2.
        EXPECT_FLOAT_EQ(m_Raycast.lastDistance, 0.1f + 0.1f) << c.what;
        ASSERT_EQ(GetParticles().size(), c.survives ? 1u : 0u) << c.what;
        if (!c.survives)
            continue;
        const Particle& p = GetParticles()[0];
        ExpectNear3(p.velocity, Vector3f(0, c.speed, 0), 1e-6f, c.what);
        // 0.51 of the size 0.2 is 0.102 above the floor. In local space the emitter's height is
        // taken off again, leaving -0.898.
        ExpectNear3(p.position, Vector3f(0, 0.2f * 0.51f - (c.world ? 0.0f : 1.0f), 0), 1e-6f, c.what);
    }
}

// A particle moving less than 0.00001 this frame is never cast; one missing
// everything is left as it was.
TEST_F(LegacyParticlesCollider, SlowParticlesAreNotCastAndMissesChangeNothing)
{
    // Moves 0.000009 in the step, just under the limit. It sits so close to the floor that a cast
    // would hit and reverse its velocity, so a missing speed check cannot go unnoticed.
    Add(Vector3f(0, 0.00001f, 0), Vector3f(0, -0.00009f, 0));
    // Fast enough to be cast, but it moves level and therefore misses. This is the one call
    // counted below.
    Add(Vector3f(0, 5, 0), Vector3f(1, 0, 0));
    Step(0.1f);
    EXPECT_EQ(m_Raycast.calls, 1);
    ASSERT_EQ(GetParticles().size(), 2u);
    EXPECT_EQ(GetParticles()[0].velocity, Vector3f(0, -0.00009f, 0));
    EXPECT_EQ(GetParticles()[1].position, Vector3f(0, 5, 0));
}

// Removal after a collision shifts the later particles down: order stays.
TEST_F(LegacyParticlesCollider, RemovalKeepsTheOrder)
{
    GetCollider().m_CollisionEnergyLoss = 0.5f;
    Add(Vector3f(1, 5, 0), Vector3f(0, 1, 0));
    // Its energy of 0.25 is below the loss of 0.5, so this is the one that dies. The x coordinates
    // serve as labels.
    Add(Vector3f(2, 0.05f, 0), Vector3f(0, -1, 0), 0.25f);
    Add(Vector3f(3, 5, 0), Vector3f(0, 1, 0));
    Add(Vector3f(4, 5, 0), Vector3f(0, 1, 0));
    Step(0.1f);
    ASSERT_EQ(GetParticles().size(), 3u);
    // Filling the gap with the last particle would give 1, 4, 3 here instead of 1, 3, 4.
    EXPECT_EQ(GetParticles()[0].position.x, 1.0f);
    EXPECT_EQ(GetParticles()[1].position.x, 3.0f);
    EXPECT_EQ(GetParticles()[2].position.x, 4.0f);
}

// Two hits in a frame: both game objects hear each hit, in hit order, once
// the pass is over (both particles have bounced by then).
TEST_F(LegacyParticlesCollider, MessagesGoOutAfterThePass)
{
    GetCollider().m_SendCollisionMessage = true;
    Add(Vector3f(0, 0.05f, 0), Vector3f(0, -1, 0));
    Add(Vector3f(1, 0.05f, 0), Vector3f(0, -1, 0));
    std::vector<std::string> heard;
    g_OnCollision = [&](Vantu::GameObject& receiver, Vantu::GameObject& argument)
    {
        heard.push_back(std::string(&receiver == m_Object ? "emitter" : "floor") + " hears " +
                        (&argument == m_Object ? "emitter" : "floor"));
        // Checked at every message, the first included: if messages went out during the pass, the
        // second particle would still be falling when the first hit is reported.
        for (const Particle& p : GetParticles())
            EXPECT_GT(p.velocity.y, 0.0f);
        EXPECT_TRUE(IsImmediateDestroyForbidden());
    };
    Step(0.1f);
    EXPECT_EQ(heard, (std::vector<std::string>{"emitter hears floor", "floor hears emitter", "emitter hears floor",
                                               "floor hears emitter"}));
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    // Without the flag nobody is told.
    heard.clear();
    GetCollider().m_SendCollisionMessage = false;
    // A new falling particle is needed, as the two earlier ones now move upward and can no longer
    // hit. Silence is then due to the flag alone.
    Add(Vector3f(0, 0.05f, 0), Vector3f(0, -1, 0));
    Step(0.1f);
    EXPECT_TRUE(heard.empty());
}

namespace
{
class LegacyParticlesColliderDestroy : public LegacyParticlesCollider
{
protected:
    void SetUp() override
    {
        // The managers go in before the base fixture creates its objects, and the teardown runs
        // the other way round, so they are present for the objects' whole life.
        m_Scope = std::make_unique<ManagerTableScope>();
        m_Clock = std::make_unique<ManualRealClock>();
        TimeManager* time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, time);
        LoadTimeSettings(*time, 0.02f, 10.0f, 1.0f);
        time->Update();
        m_Calls = MakeLiveObject<DelayedCallManager>();
        SetManagerSlot(kDelayedCallManagerSlot, m_Calls);
        LegacyParticlesCollider::SetUp();
    }
    void TearDown() override
    {
        LegacyParticlesCollider::TearDown();
        m_Clock.reset();
        m_Scope.reset();
    }
    std::unique_ptr<ManagerTableScope> m_Scope;
    std::unique_ptr<ManualRealClock> m_Clock;
    DelayedCallManager* m_Calls = nullptr;
};
}  // namespace

// A handler that destroys the emitter's object at once is refused while the
// messages go out; a queued destruction goes through afterwards.
TEST_F(LegacyParticlesColliderDestroy, HandlersMayDestroyOnlyLater)
{
    EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(*m_Object);
    // Without emission the array holds just the two particles added below, which makes the later
    // count of 2 exact.
    emitter.m_Emit = false;
    GetCollider().m_SendCollisionMessage = true;
    Add(Vector3f(0, 0.05f, 0), Vector3f(0, -1, 0));
    Add(Vector3f(1, 0.05f, 0), Vector3f(0, -1, 0));
    const int id = m_Object->GetInstanceID();
    int calls = 0;
    g_OnCollision = [&](Vantu::GameObject& receiver, Vantu::GameObject&)
    {
        // The floor hears both hits as well; skipping it leaves one call per hit.
        if (&receiver != m_Object)
            return;
        calls++;
        // Were this carried out, the second message and the rest of the emitter's update would
        // work on a destroyed object.
        DestroyObjectHighLevel(m_Object);
        // The negative delay makes the request due at once, so the next run of the delayed calls
        // handles it without the clock being advanced. It is made twice, once per hit.
        QueueDelayedDestroy(m_Object, -100.0f);
    };
    // The full emitter update is used here instead of Step, so that code following the messages
    // also runs on the object.
    emitter.Update(0.1f);
    EXPECT_EQ(calls, 2);
    // Looked up by id, because a successful immediate destruction would have left m_Object
    // dangling.
    ASSERT_EQ(Object::IDToPointer(id), m_Object);
    EXPECT_EQ(emitter.GetParticles().size(), 2u);
    m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}
