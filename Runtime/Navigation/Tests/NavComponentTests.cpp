/*
 * Checks agents, obstacles and off-mesh links against a real manager with its crowd and link
 * store. A test builds its objects through the fixture, then either calls one component step by
 * hand or runs a manager update, and reads the outcome from the component, its transform or the
 * stored record. Several tests write straight into a crowd record, so that the expected write-back
 * is exact and does not depend on the crowd's steering. The suite names are aliases of one fixture
 * class, so agents, obstacles and links share the same set-up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Navigation/Tests/NavComponentFixture.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
constexpr float kPi = 3.14159265358979323846f;
const char* const kBothWarning =
    "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to erroneous behavior.";

float Distance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Turns about the vertical axis. A yaw of r faces along (sin r, 0, cos r), which is how the
// turning test below derives a velocity from an angle.
Quaternionf Yaw(float radians)
{
    return EulerToQuaternion(Vector3f(0.0f, radians, 0.0f));
}

using NavigationAgent = NavigationComponents;

TEST_F(NavigationAgent, EnabledBeforeAnyNavMeshWarnsAndJoinsWhenTheMeshArrives)
{
    NavMeshAgent* agent = nullptr;
    {
        NavLogCapture log;
        agent = MakeAgent(Vector3f(3.0f, 0.0f, 3.0f));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Failed to create agent because there is no valid NavMesh");
        EXPECT_EQ(log.Entries()[0].mode, kLogModeWarning);
        EXPECT_EQ(log.Entries()[0].instanceID, agent->GetInstanceID());
    }
    // Being registered and being in the crowd are separate: without a mesh the agent already holds
    // the manager's index 0, but has no crowd entry until the load below.
    EXPECT_EQ(agent->GetManagerIndex(), 0);
    EXPECT_FALSE(agent->InCrowd());
    LoadGrid();
    ASSERT_TRUE(agent->InCrowd());
    const CrowdAgentRecord* record = m_Manager->GetCrowd()->GetAgent(agent->GetAgentHandle());
    ASSERT_NE(record, nullptr);
    EXPECT_NEAR(record->position.x, 3.0f, 1e-4f);
    EXPECT_NEAR(record->position.z, 3.0f, 1e-4f);
}

TEST_F(NavigationAgent, PlacedTooFarFromTheMeshStaysOutOfTheCrowd)
{
    LoadGrid();
    NavLogCapture log;
    // The default grid is 2 x 8 = 16 units a side and holds the points at 3 and 12 that other
    // tests use, so 40 lies far outside it.
    NavMeshAgent* agent = MakeAgent(Vector3f(40.0f, 0.0f, 40.0f));
    EXPECT_EQ(log.Warnings(),
              (std::vector<std::string>{"Failed to create agent because it is not close enough to the NavMesh"}));
    EXPECT_FALSE(agent->InCrowd());
    // Without a crowd entry there is nothing to write back, and the mask of changes is empty.
    EXPECT_EQ(agent->ApplyCrowdResult(0.1f), 0u);
}

TEST_F(NavigationAgent, BaseOffsetPlacesTheFeetBelowTheOrigin)
{
    LoadGrid();
    Vantu::GameObject* owner = nullptr;
    NavMeshAgent* agent = MakeAgent(Vector3f(3.0f, 1.0f, 3.0f), &owner);
    // The agent joined the crowd when the component was added, before the offset was set. Leaving
    // and joining again makes the placement use it: origin height 1 minus offset 1 puts the crowd
    // position at 0.
    agent->ReleaseCrowdAgent();
    agent->SetBaseOffset(1.0f);
    agent->CreateCrowdAgent();
    ASSERT_TRUE(agent->InCrowd());
    EXPECT_NEAR(m_Manager->GetCrowd()->GetAgent(agent->GetAgentHandle())->position.y, 0.0f, 1e-4f);
    // The write-back keeps the origin one unit above the crowd position.
    agent->ApplyCrowdResult(0.1f);
    EXPECT_NEAR(owner->GetTransform()->GetPosition().y, 1.0f, 1e-4f);
}

TEST_F(NavigationAgent, ScaleGivesTheCrowdRadiusAndHeight)
{
    LoadGrid();
    Vantu::GameObject* owner = nullptr;
    NavMeshAgent* agent = MakeAgent(Vector3f(3.0f, 0.0f, 3.0f), &owner);
    // The scale changes after the agent has joined, so the new size must reach a crowd entry that
    // already exists. Of the horizontal scales 2 and -4 the radius follows the larger size with
    // its sign dropped, 4 x 0.5 = 2; the height uses the vertical scale, 3 x 2 = 6.
    owner->GetTransform()->SetLocalScale(Vector3f(2.0f, 3.0f, -4.0f));
    // A reference into the crowd's own record, so the effect of the setters further down shows
    // without fetching it again.
    const AgentMotionParams& params = m_Manager->GetCrowd()->GetAgent(agent->GetAgentHandle())->params;
    EXPECT_FLOAT_EQ(params.radius, 4.0f * 0.5f);
    EXPECT_FLOAT_EQ(params.height, 3.0f * 2.0f);
    // The crowd counts priority the other way round from the agent: 99 minus the agent's value of
    // 50 gives 49.
    EXPECT_EQ(params.priority, 99 - 50);
    EXPECT_EQ(params.updateFlags, 0xF);
    agent->SetObstacleAvoidanceType(0);
    agent->SetAutoBraking(false);
    // Avoidance type 0 and no auto braking take their flags out of the full set and leave the
    // other two untouched.
    EXPECT_EQ(params.updateFlags, kCrowdUpdateOffMeshTraversal | kCrowdUpdateAutoRepath);
}

TEST_F(NavigationAgent, StoredValuesAreClamped)
{
    // No grid is loaded, so the setters are exercised on an agent outside the crowd.
    NavMeshAgent* agent = MakeAgent(Vector3f(3.0f, 0.0f, 3.0f));
    struct Case
    {
        const char* name;
        void (NavMeshAgent::*set)(float);
        float (NavMeshAgent::*get)() const;
        float stored;
        float expected;
    };
    // Radius and height are held just above zero, while speed, acceleration, angular speed and
    // stopping distance may be zero but not negative. Speed also has a ceiling of 1e15. The last
    // row shows that a value within range is kept as given.
    const Case cases[] = {
        {"radius", &NavMeshAgent::SetRadius, &NavMeshAgent::GetRadius, -1.0f, 0.00001f},
        {"height", &NavMeshAgent::SetHeight, &NavMeshAgent::GetHeight, 0.0f, 0.00001f},
        {"speed low", &NavMeshAgent::SetSpeed, &NavMeshAgent::GetSpeed, -2.0f, 0.0f},
        {"speed high", &NavMeshAgent::SetSpeed, &NavMeshAgent::GetSpeed, 1e20f, 1e15f},
        {"acceleration", &NavMeshAgent::SetAcceleration, &NavMeshAgent::GetAcceleration, -1.0f, 0.0f},
        {"angular speed", &NavMeshAgent::SetAngularSpeed, &NavMeshAgent::GetAngularSpeed, -5.0f, 0.0f},
        {"stopping", &NavMeshAgent::SetStoppingDistance, &NavMeshAgent::GetStoppingDistance, -0.5f, 0.0f},
        {"radius kept", &NavMeshAgent::SetRadius, &NavMeshAgent::GetRadius, 0.75f, 0.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        (agent->*c.set)(c.stored);
        EXPECT_FLOAT_EQ((agent->*c.get)(), c.expected);
    }
    // Priority is an int and so does not fit the table of float setters. Its range is 0 to 99: 150
    // becomes 99, -3 becomes 0 and 42 stays.
    for (const auto& [stored, expected] : {std::pair{150, 99}, std::pair{-3, 0}, std::pair{42, 42}})
    {
        agent->SetAvoidancePriority(stored);
        EXPECT_EQ(agent->GetAvoidancePriority(), expected);
    }
}

TEST_F(NavigationAgent, StandingStillKeepsTheYawAndTurnsAreRateLimited)
{
    LoadGrid();
    Vantu::GameObject* owner = nullptr;
    NavMeshAgent* agent = MakeAgent(Vector3f(3.0f, 0.0f, 3.0f), &owner);
    Transform* transform = owner->GetTransform();
    transform->SetRotation(Yaw(0.3f));
    CrowdAgentRecord* record = m_Manager->GetCrowd()->GetAgent(agent->GetAgentHandle());
    // Idle: the yaw is read from the transform and nothing is written.
    record->velocity = Vector3f(0.02f, 0.0f, 0.02f);
    // 0.02 on both axes is a speed of about 0.028, with a heading of 45 degrees. That is slow
    // enough for the agent to keep its yaw of 0.3 instead of turning towards the heading.
    EXPECT_EQ(agent->ApplyCrowdResult(0.1f), 0u);
    EXPECT_NEAR(agent->GetCurrentYaw(), 0.3f, 1e-5f);

    // A turn of 170 degrees at 120 degrees per second.
    transform->SetRotation(Yaw(0.0f));
    agent->OnTransformChanged(2);
    // About 2.967 radians, just short of half a turn, so the yaw climbs from 0 to the target
    // without wrapping and the plain differences below are valid.
    const float target = 170.0f / 180.0f * kPi;
    record->velocity = Vector3f(std::sin(target) * 3.0f, 0.0f, std::cos(target) * 3.0f);
    const float dt = 0.05f;
    float elapsed = 0.0f;
    float previous = 0.0f;
    // The limit of 10 seconds ends the loop should the yaw never arrive; the checks on elapsed
    // then fail instead of the test hanging.
    while (std::fabs(agent->GetCurrentYaw() - target) > 1e-4f && elapsed < 10.0f)
    {
        const uint32_t mask = agent->ApplyCrowdResult(dt);
        EXPECT_EQ(mask & NavMeshAgent::kWroteRotation, NavMeshAgent::kWroteRotation);
        elapsed += dt;
        // At 120 degrees per second a step of 0.05 seconds may turn at most 6 degrees, about 0.105
        // radians. The small extra allows for rounding.
        EXPECT_LE(agent->GetCurrentYaw() - previous, 120.0f / 180.0f * kPi * dt + 1e-5f);
        previous = agent->GetCurrentYaw();
    }
    // 170 / 120 is about 1.417 seconds, the least a turn at full rate can take. The upper bound is
    // loose, so the turn may slow down near its end.
    EXPECT_GE(elapsed + 1e-4f, 170.0f / 120.0f);
    EXPECT_LT(elapsed, 5.0f);
    EXPECT_NEAR(QuaternionToEuler(transform->GetRotation()).y, target, 1e-3f);
}

TEST_F(NavigationAgent, MovingTheTransformByHandMovesTheCrowdAgentAndRotatingRereadsTheYaw)
{
    LoadGrid();
    Vantu::GameObject* owner = nullptr;
    NavMeshAgent* agent = MakeAgent(Vector3f(3.0f, 0.0f, 3.0f), &owner);
    // No update follows, so the checks below show that the crowd position changes within this
    // call.
    owner->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 6.0f));
    const CrowdAgentRecord* record = m_Manager->GetCrowd()->GetAgent(agent->GetAgentHandle());
    EXPECT_NEAR(record->position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(record->position.z, 6.0f, 1e-4f);
    agent->ApplyCrowdResult(0.1f);
    EXPECT_NEAR(agent->GetCurrentYaw(), 0.0f, 1e-6f);
    owner->GetTransform()->SetRotation(Yaw(1.0f));
    // Infinity marks the yaw as not read. Rotating the transform only sets this mark; the next
    // write-back takes the yaw from the transform again.
    EXPECT_EQ(agent->GetCurrentYaw(), std::numeric_limits<float>::infinity());
    // A rotation alone must leave the position in the crowd as it was.
    EXPECT_NEAR(record->position.x, 5.0f, 1e-4f);
}

TEST_F(NavigationAgent, ChangeMasksReportWhatTheWriteBackChanged)
{
    LoadGrid();
    Vantu::GameObject* owners[3] = {};
    NavMeshAgent* idle = MakeAgent(Vector3f(3.0f, 0.0f, 3.0f), &owners[0]);
    NavMeshAgent* mover = MakeAgent(Vector3f(3.0f, 0.0f, 9.0f), &owners[1]);
    NavMeshAgent* turner = MakeAgent(Vector3f(12.0f, 0.0f, 12.0f), &owners[2]);
    CrowdManager* crowd = m_Manager->GetCrowd();
    m_Manager->UpdateCrowd(0.1f);  // every yaw read once
    // The mover gets a new position and no velocity, the turner a velocity and no new position.
    // The write-back does not advance positions by velocity, so each of the two masks holds
    // exactly one bit.
    crowd->GetAgent(mover->GetAgentHandle())->position = Vector3f(3.5f, 0.0f, 9.0f);
    crowd->GetAgent(turner->GetAgentHandle())->velocity = Vector3f(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(idle->ApplyCrowdResult(0.1f), 0u);
    EXPECT_EQ(mover->ApplyCrowdResult(0.1f), NavMeshAgent::kWrotePosition);
    // The velocity along x asks for a yaw of 90 degrees while the agent faces 0, so a rotation is
    // written.
    EXPECT_EQ(turner->ApplyCrowdResult(0.1f), NavMeshAgent::kWroteRotation);
    EXPECT_NEAR(owners[1]->GetTransform()->GetPosition().x, 3.5f, 1e-5f);
}

TEST_F(NavigationAgent, AFrameWithoutTimeMovesNothing)
{
    LoadGrid();
    Vantu::GameObject* owner = nullptr;
    NavMeshAgent* agent = MakeAgent(Vector3f(3.0f, 0.0f, 3.0f), &owner);
    // The target is requested before the frame without time, so the agent stands still there for
    // lack of time and not for lack of somewhere to go.
    ASSERT_TRUE(
        m_Manager->GetCrowd()->RequestMoveTarget(agent->GetAgentHandle(), Vector3f(12.0f, 0.0f, 3.0f).GetPtr()));
    m_Manager->Update(0.0f);
    EXPECT_NEAR(owner->GetTransform()->GetPosition().x, 3.0f, 1e-6f);
    // Twenty frames of 0.1 seconds give the agent two seconds, in which it must cover more than
    // one unit.
    for (int i = 0; i < 20; ++i)
        m_Manager->Update(0.1f);
    EXPECT_GT(owner->GetTransform()->GetPosition().x, 4.0f);
    const CrowdAgentRecord* record = m_Manager->GetCrowd()->GetAgent(agent->GetAgentHandle());
    EXPECT_NEAR(Distance(owner->GetTransform()->GetPosition(), record->position), 0.0f, 1e-4f);
}

// Every agent carries a rider agent on its transform: the riders' writes
// must see their carriers' new poses, whichever worker wrote those.
TEST_F(NavigationAgent, NestedAgentsAreWrittenAfterTheirCarriersUnderManyWorkers)
{
    LoadGrid(3, 3);
    std::vector<std::pair<Vantu::GameObject*, NavMeshAgent*>> carriers, riders;
    // Riders come first in the list, so that a write in list order would
    // place them before their carriers moved.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < 40; ++i)
        {
            // Places 40 pairs in rows of eight, with the rider 0.6 to the side of its carrier. The
            // last pair, i = 39, has column 7 and row 4: the carrier stands at x 18.5 and z 17,
            // the rider at x 19.1, all within the 24 units of a 3 x 3 grid.
            const Vector3f at(1.0f + float(i % 8) * 2.5f + (pass == 0 ? 0.6f : 0.0f), 0.0f, 1.0f + float(i / 8) * 4.0f);
            Vantu::GameObject* owner = nullptr;
            NavMeshAgent* agent = MakeAgent(at, &owner);
            ASSERT_TRUE(agent->InCrowd());
            (pass == 0 ? riders : carriers).push_back({owner, agent});
        }
    }
    // Parenting comes after all agents are registered, so the riders keep their places ahead of
    // the carriers in the manager's list.
    for (size_t i = 0; i < riders.size(); ++i)
        riders[i].first->GetTransform()->SetParent(carriers[i].first->GetTransform());
    CrowdManager* crowd = m_Manager->GetCrowd();
    for (int frame = 0; frame < 30; ++frame)
    {
        for (size_t i = 0; i < carriers.size(); ++i)
        {
            // Each frame the crowd puts both somewhere new.
            const float dx = 0.01f * float(frame + 1), dz = 0.003f * float(i % 5);
            // Carrier and rider move opposite ways in x. A rider written before its carrier would
            // then be dragged along by the carrier's step, which is at least 0.01 and so ten times
            // the tolerance of the check below.
            CrowdAgentRecord* a = crowd->GetAgent(carriers[i].second->GetAgentHandle());
            CrowdAgentRecord* b = crowd->GetAgent(riders[i].second->GetAgentHandle());
            a->position += Vector3f(dx, 0.0f, dz);
            b->position += Vector3f(-dx, 0.0f, dz);
        }
        // Runs the write step alone. The crowd is not simulated, so the records still hold exactly
        // the positions set above.
        m_Manager->WriteAgentTransforms(0.1f);
        for (size_t i = 0; i < carriers.size(); ++i)
        {
            const CrowdAgentRecord* b = crowd->GetAgent(riders[i].second->GetAgentHandle());
            ASSERT_NEAR(Distance(riders[i].first->GetTransform()->GetPosition(), b->position), 0.0f, 1e-3f)
                << "frame " << frame << " rider " << i;
        }
    }
}

TEST_F(NavigationAgent, AnAgentAndAnObstacleOnOneObjectWarnEitherWay)
{
    for (bool agentFirst : {true, false})
    {
        SCOPED_TRACE(agentFirst ? "agent first" : "obstacle first");
        Vantu::GameObject* both = CreateGameObjectWithHideFlags(
            "Both", true, 0, "Transform", agentFirst ? "NavMeshAgent" : "NavMeshObstacle", nullptr);
        // This object is not built through Make, so its id is recorded by hand for TearDown to
        // find.
        m_GameObjects.push_back(both->GetInstanceID());
        // Capture starts after the first component is in place, so only what adding the second one
        // logs is looked at.
        NavLogCapture log;
        AddComponentByName(*both, agentFirst ? "NavMeshObstacle" : "NavMeshAgent", nullptr);
        int warned = 0;
        // Entries are matched by text and not by their number, because with no grid loaded an
        // agent that is added also warns about the missing mesh.
        for (const NavLoggedEntry& entry : log.Entries())
        {
            if (entry.text == kBothWarning)
            {
                ++warned;
                EXPECT_EQ(entry.mode, kLogModeWarning);
                // The warning names the game object, unlike the agent's own warnings about the
                // mesh, which name the component.
                EXPECT_EQ(entry.instanceID, both->GetInstanceID());
            }
        }
        EXPECT_EQ(warned, 1);
    }
    // The objects of both rounds are still alive, which makes two of each kind. The warning does
    // not keep either component from registering.
    EXPECT_EQ(m_Manager->GetAgentCount(), 2u);
    EXPECT_EQ(m_Manager->GetObstacleCount(), 2u);
}

TEST_F(NavigationAgent, UnregisteringSwapsTheLastEntryIntoTheGap)
{
    std::vector<Vantu::GameObject*> owners(3);
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 3; ++i)
        agents.push_back(MakeAgent(Vector3f(1.0f + float(i), 0.0f, 1.0f), &owners[size_t(i)]));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(agents[size_t(i)]->GetManagerIndex(), i);
    // Takes agent 0 out of the list 0, 1, 2. The last entry fills its place, giving 2, 1, and the
    // removed agent's index becomes -1.
    owners[0]->Deactivate(0);
    EXPECT_EQ(agents[0]->GetManagerIndex(), -1);
    EXPECT_EQ(agents[2]->GetManagerIndex(), 0);
    EXPECT_EQ(m_Manager->GetAgent(0), agents[2]);
    EXPECT_EQ(agents[1]->GetManagerIndex(), 1);
    // Activating appends at the end instead of going back to the old place: 2, 1, 0.
    owners[0]->Activate();
    EXPECT_EQ(agents[0]->GetManagerIndex(), 2);
    // Agent 1 leaves slot 1 and the last entry, agent 0, moves there, giving 2, 0. The pointer
    // agents[1] must not be used after this.
    Destroy(owners[1]);
    EXPECT_EQ(m_Manager->GetAgentCount(), 2u);
    EXPECT_EQ(agents[0]->GetManagerIndex(), 1);
    EXPECT_EQ(m_Manager->GetAgent(1), agents[0]);
}
}  // namespace

namespace
{
// Loads a record into a live component as if it came from an older file. The record writes both
// the type tree and the bytes, and the component reads them through the safe-read path, which
// works from the stored layout. className should be the component's own class name, as it names
// the root of the tree.
template <class Record, class Target>
void SafeReadInto(Record& record, const char* className, Target& target)
{
    TypeTree tree;
    GenerateRecordTree(record, className, tree);
    const std::vector<uint8_t> bytes = SerializeWrite(record);
    // Owns the data the transfer's reader works on, so it has to live until End below.
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    target.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
}

// The obstacle as versions 1 and 2 stored it, and version 3 as it stands.
struct ObstacleVersion1
{
    float radius = 0.3f;
    float height = 2.0f;
    float threshold = 0.2f;
    bool carve = true;
    template <class T>
    void Transfer(T& transfer)
    {
        // The version becomes part of the generated tree, where the component's reading code can
        // tell it from the current one. The quoted field names matter too, as they stand for the
        // names in stored data.
        transfer.SetVersion(1);
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(threshold, "m_MoveThreshold");
        transfer.Transfer(carve, "m_Carve");
    }
};

struct ObstacleVersion2
{
    int shape = 1;
    // Whole sizes, not half extents. The three values differ so that a mix-up of axes would show.
    Vector3f size{1.0f, 3.0f, 2.0f};
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(shape, "m_Shape");
        StoredVectorField<Vector3f> stored{size};
        transfer.Transfer(stored, "m_Size");
    }
};

struct ObstacleVersion3
{
    int shape = 1;
    // Zero and a negative value are out of range and 2 is not, so the test can see that clamping
    // changes only the axes that need it.
    Vector3f extents{0.0f, -1.0f, 2.0f};
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(shape, "m_Shape");
        StoredVectorField<Vector3f> stored{extents};
        transfer.Transfer(stored, "m_Extents");
    }
};

struct LinkVersion2
{
    // A value that can be recognised after loading under the newer name for the same setting.
    uint32_t layer = 3;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(layer, "m_LinkLayer");
    }
};

using NavigationObstacle = NavigationComponents;

TEST_F(NavigationObstacle, OlderVersionsAreUpgradedAndExtentsClamped)
{
    NavMeshObstacle* obstacle = MakeObstacle(Vector3f(3.0f, 0.0f, 3.0f));
    ObstacleVersion1 v1;
    SafeReadInto(v1, "NavMeshObstacle", *obstacle);
    // Version 1 has no shape field, and its radius and height turn into a capsule.
    EXPECT_EQ(obstacle->GetShape(), NavMeshObstacle::kCapsule);
    EXPECT_FLOAT_EQ(obstacle->GetExtents().x, 0.3f);
    // Extents are half sizes: the height of 2 gives 1, while the radius of 0.3 goes unchanged into
    // x and z.
    EXPECT_FLOAT_EQ(obstacle->GetExtents().y, 1.0f);
    EXPECT_FLOAT_EQ(obstacle->GetExtents().z, 0.3f);
    // The centre is raised by half the height, so the obstacle reaches from its origin upwards.
    EXPECT_FLOAT_EQ(obstacle->GetCenter().y, 1.0f);
    EXPECT_FLOAT_EQ(obstacle->GetMoveThreshold(), 0.2f);
    EXPECT_TRUE(obstacle->GetCarving());
    EXPECT_FALSE(obstacle->GetCarveOnlyStationary());

    for (int shape : {1, 0})
    {
        SCOPED_TRACE(shape);
        // Goes back to the defaults, so that nothing left by the load before, such as the raised
        // centre, can pass for a result of this one.
        obstacle->Reset();
        ObstacleVersion2 v2;
        v2.shape = shape;
        SafeReadInto(v2, "NavMeshObstacle", *obstacle);
        // From the stored size (1, 3, 2), shape 1 halves all three axes to (0.5, 1.5, 1). Shape 0
        // halves only the height and takes x and z as they are, giving (1, 1.5, 2); its centre is
        // also raised by 1.5.
        const Vector3f expected = shape == 1 ? Vector3f(0.5f, 1.5f, 1.0f) : Vector3f(1.0f, 1.5f, 2.0f);
        EXPECT_FLOAT_EQ(obstacle->GetExtents().x, expected.x);
        EXPECT_FLOAT_EQ(obstacle->GetExtents().y, expected.y);
        EXPECT_FLOAT_EQ(obstacle->GetExtents().z, expected.z);
        EXPECT_FLOAT_EQ(obstacle->GetCenter().y, shape == 1 ? 0.0f : 1.5f);
        EXPECT_FALSE(obstacle->GetCarveOnlyStationary());
    }

    obstacle->Reset();
    ObstacleVersion3 v3;
    SafeReadInto(v3, "NavMeshObstacle", *obstacle);
    // The record carries no value for this setting, so the default from Reset stays. The two older
    // versions switch it off instead.
    EXPECT_TRUE(obstacle->GetCarveOnlyStationary());
    // Called by hand because SafeReadInto only runs the transfer; the lower limit of 0.00001 is
    // applied here.
    obstacle->CheckConsistency();
    EXPECT_FLOAT_EQ(obstacle->GetExtents().x, 0.00001f);
    EXPECT_FLOAT_EQ(obstacle->GetExtents().y, 0.00001f);
    EXPECT_FLOAT_EQ(obstacle->GetExtents().z, 2.0f);
}

TEST_F(NavigationObstacle, AnUnknownShapeIsReportedWhenFittedAndBecomesACapsule)
{
    NavMeshObstacle* obstacle = MakeObstacle(Vector3f(3.0f, 0.0f, 3.0f));
    ObstacleVersion3 v3;
    // A number outside the known shapes. Loading keeps it, and CheckConsistency is what turns it
    // into a capsule.
    v3.shape = 7;
    v3.extents = Vector3f(2.0f, 2.0f, 2.0f);
    SafeReadInto(v3, "NavMeshObstacle", *obstacle);
    {
        NavLogCapture log;
        obstacle->FitToBounds(nullptr, nullptr);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Unknown NavMeshObstacle shape"});
    }
    // Fitting an unknown shape reports the error and leaves the extents as they were loaded.
    EXPECT_FLOAT_EQ(obstacle->GetExtents().x, 2.0f);
    obstacle->CheckConsistency();
    EXPECT_EQ(obstacle->GetShape(), NavMeshObstacle::kCapsule);
    // With a valid shape and no bounds to fit to, default extents are used, and the half height of
    // 2 becomes 1.
    obstacle->FitToBounds(nullptr, nullptr);
    EXPECT_FLOAT_EQ(obstacle->GetExtents().y, 1.0f);
    // The centre is rounded to three decimals, so 1.23449 becomes 1.234. A capsule has one radius
    // for both horizontal axes and takes the larger of 0.4 and 0.7.
    const Vector3f centre(1.23449f, 0.5f, -2.0f), extents(0.4f, 1.0f, 0.7f);
    obstacle->FitToBounds(&centre, &extents);
    EXPECT_NEAR(obstacle->GetCenter().x, 1.234f, 1e-6f);
    EXPECT_FLOAT_EQ(obstacle->GetExtents().x, 0.7f);
    EXPECT_FLOAT_EQ(obstacle->GetExtents().z, 0.7f);
}

TEST_F(NavigationObstacle, MovesTurnsAndThresholdsRaiseTheCarveVersion)
{
    Vantu::GameObject* owner = nullptr;
    NavMeshObstacle* obstacle = MakeObstacle(Vector3f(3.0f, 0.0f, 3.0f), &owner);
    // With this off, a move raises the carve version at once and the obstacle does not enter the
    // moving state, as the IsMoving check in the loop confirms.
    obstacle->SetCarveOnlyStationary(false);
    obstacle->SetExtents(Vector3f(1.0f, 1.0f, 1.0f));
    // A changed shape counts as a move whatever the threshold, once.
    EXPECT_TRUE(obstacle->HasMoved(1e6f));
    const int forcedFrom = obstacle->GetCarveVersion();
    obstacle->UpdateState(0.1f);
    EXPECT_EQ(obstacle->GetCarveVersion(), forcedFrom + 1);
    // The update above used up the forced change and took the current pose as the new reference,
    // so even a threshold of zero sees no move.
    EXPECT_FALSE(obstacle->HasMoved(0.0f));
    Transform* transform = owner->GetTransform();
    struct Case
    {
        const char* name;
        float threshold;
        Vector3f move;
        float turn;
        bool counts;
    };
    // A move counts when it goes beyond the threshold, but a threshold of zero still ignores
    // 0.000009 units. Turns have a limit of their own, which lies between 0.03 and 0.1 radians.
    const Case cases[] = {
        {"small move", 0.1f, Vector3f(0.05f, 0.0f, 0.0f), 0.0f, false},
        {"move", 0.1f, Vector3f(0.15f, 0.0f, 0.0f), 0.0f, true},
        {"zero threshold, tiny move", 0.0f, Vector3f(0.000009f, 0.0f, 0.0f), 0.0f, false},
        {"zero threshold, small move", 0.0f, Vector3f(0.0001f, 0.0f, 0.0f), 0.0f, true},
        {"turn 0.1 rad", 0.1f, Vector3f(0.0f, 0.0f, 0.0f), 0.1f, true},
        {"turn 0.03 rad", 0.1f, Vector3f(0.0f, 0.0f, 0.0f), 0.03f, false},
    };
    // Adds up the turns, since the rotation is set as an absolute yaw. The last case goes from 0.1
    // to 0.13 and so turns by just 0.03.
    float turned = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        obstacle->SetMoveThreshold(c.threshold);
        // Lets the new threshold take effect before the version is read, so that the comparison
        // below sees only the case's own move.
        obstacle->UpdateState(0.1f);
        const int before = obstacle->GetCarveVersion();
        transform->SetPosition(transform->GetPosition() + c.move);
        turned += c.turn;
        if (c.turn != 0.0f)
            transform->SetRotation(Yaw(turned));
        obstacle->UpdateState(0.1f);
        EXPECT_EQ(obstacle->GetCarveVersion(), before + (c.counts ? 1 : 0));
        EXPECT_FALSE(obstacle->IsMoving());
        // Small moves add up until they count; start each case afresh.
        obstacle->SetMoveThreshold(c.threshold);
        obstacle->UpdateState(0.1f);
    }
}

TEST_F(NavigationObstacle, AMovingStationaryOnlyCarverIsACrowdObstacleUntilItStandsStill)
{
    LoadGrid();
    Vantu::GameObject* owner = nullptr;
    NavMeshObstacle* obstacle = MakeObstacle(Vector3f(3.0f, 0.0f, 3.0f), &owner);
    obstacle->SetCarving(true);
    obstacle->SetShape(NavMeshObstacle::kCapsule);
    // An obstacle that carves and stands still is represented by the hole in the mesh, so it has
    // no crowd slot and its handle is -1.
    m_Manager->UpdateObstacles(0.1f);
    EXPECT_EQ(m_Manager->GetObstacleCrowdHandle(0), -1);
    CrowdManager* crowd = m_Manager->GetCrowd();
    for (int frame = 0; frame < 10; ++frame)
    {
        // Steps of 0.2 units in each frame keep the obstacle moving, and the crowd slot must
        // follow it in the same update.
        owner->GetTransform()->SetPosition(Vector3f(3.0f + 0.2f * float(frame + 1), 0.0f, 3.0f));
        m_Manager->UpdateObstacles(0.1f);
        ASSERT_TRUE(obstacle->IsMoving());
        // Fetched anew in each frame, so the test does not rely on the slot staying the same.
        const int handle = m_Manager->GetObstacleCrowdHandle(0);
        ASSERT_NE(handle, -1);
        const CrowdObstacle* slot = crowd->GetObstacle(handle);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->shape, kCrowdObstacleCapsule);
        EXPECT_NEAR(slot->position.x, 3.0f + 0.2f * float(frame + 1), 1e-5f);
    }
    // Still for 0.5 seconds: carved, and out of the crowd.
    for (int frame = 0; frame < 5; ++frame)
    {
        // Five updates of 0.1 seconds bring the still time to the limit, yet the obstacle counts
        // as moving throughout them.
        m_Manager->UpdateObstacles(0.1f);
        EXPECT_TRUE(obstacle->IsMoving());
    }
    // The sixth still update is the one that ends the moving state and gives up the crowd slot.
    m_Manager->UpdateObstacles(0.1f);
    EXPECT_FALSE(obstacle->IsMoving());
    EXPECT_EQ(m_Manager->GetObstacleCrowdHandle(0), -1);

    // Without carving it stays a crowd obstacle; leaving frees the slot.
    obstacle->SetCarving(false);
    obstacle->SetShape(NavMeshObstacle::kBox);
    m_Manager->UpdateObstacles(0.1f);
    const int handle = m_Manager->GetObstacleCrowdHandle(0);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(crowd->GetObstacle(handle)->shape, kCrowdObstacleBox);
    // Deactivating both unregisters the obstacle and frees its slot, so the handle kept from
    // before now resolves to null.
    owner->Deactivate(0);
    EXPECT_EQ(m_Manager->GetObstacleCount(), 0u);
    EXPECT_EQ(crowd->GetObstacle(handle), nullptr);
}

using NavigationLink = NavigationComponents;

TEST_F(NavigationLink, AreasOneAndFromThirtyTwoGetNoLink)
{
    LoadGrid();
    // Area 3 is the control: it shows that the same ends do get a link when the area is allowed.
    // Links from earlier rounds stay in the scene, so each round checks its own link only.
    for (uint32_t area : {1u, 32u, 33u, 0xFFFFFFFFu, 3u})
    {
        SCOPED_TRACE(area);
        Vantu::GameObject *start = nullptr, *end = nullptr;
        OffMeshLink* link = MakeLink(start, end, Vector3f(1.0f, 0.0f, 1.0f), Vector3f(6.0f, 0.0f, 6.0f));
        link->SetAreaIndex(area);
        m_Manager->Update(0.1f);
        EXPECT_EQ(link->GetLinkReference() != 0, area == 3u);
    }
}

TEST_F(NavigationLink, EndsMovedBeyondTheRadiusRebuildOnlyWithAutomaticUpdates)
{
    LoadGrid();
    for (bool automatic : {true, false})
    {
        SCOPED_TRACE(automatic ? "automatic" : "manual");
        Vantu::GameObject *start = nullptr, *end = nullptr;
        OffMeshLink* link = MakeLink(start, end, Vector3f(1.0f, 0.0f, 1.0f), Vector3f(6.0f, 0.0f, 6.0f));
        link->SetAutoUpdatePositions(automatic);
        m_Manager->Update(0.1f);
        const uint64_t built = link->GetLinkReference();
        ASSERT_NE(built, 0u);
        EXPECT_FLOAT_EQ(link->GetMoveThreshold(), 0.5f);
        // 0.4 units from where the end was built, within the threshold of 0.5, so the link stays
        // in either mode.
        end->GetTransform()->SetPosition(Vector3f(6.4f, 0.0f, 6.0f));
        m_Manager->Update(0.1f);
        EXPECT_EQ(link->GetLinkReference(), built);
        // Now 3 units from the built position, which calls for a rebuild when updates are
        // automatic.
        end->GetTransform()->SetPosition(Vector3f(9.0f, 0.0f, 6.0f));
        m_Manager->Update(0.1f);
        Vector3f from, to;
        float radius = 0.0f;
        // Reads the ends from the stored link and not from the transforms, which is why the manual
        // link still reports 6 although its end stands at 9.
        ASSERT_TRUE(m_Manager->GetOffMeshLinkEndpoints(link->GetLinkReference(), from, to, radius));
        EXPECT_EQ(link->GetLinkReference() != built, automatic);
        EXPECT_FLOAT_EQ(to.x, automatic ? 9.0f : 6.0f);
        // Re-enabling flags a rebuild.
        link->SetEnabled(false);
        // Disabling removes the link at once, while the new one appears only with the next update.
        EXPECT_EQ(link->GetLinkReference(), 0u);
        link->SetEnabled(true);
        m_Manager->Update(0.1f);
        ASSERT_TRUE(m_Manager->GetOffMeshLinkEndpoints(link->GetLinkReference(), from, to, radius));
        EXPECT_FLOAT_EQ(to.x, 9.0f);
    }
}

TEST_F(NavigationLink, WhileNotPlayingLinksAreRebuiltEveryFrame)
{
    LoadGrid();
    Vantu::GameObject *start = nullptr, *end = nullptr;
    OffMeshLink* link = MakeLink(start, end, Vector3f(1.0f, 0.0f, 1.0f), Vector3f(6.0f, 0.0f, 6.0f));
    // TearDown puts the playing state back to what it was before the test, so it need not be reset
    // here.
    SetIsRuntimePlaying(false);
    m_Manager->Update(0.1f);
    const uint64_t first = link->GetLinkReference();
    m_Manager->Update(0.1f);
    EXPECT_NE(first, 0u);
    // Nothing moved between the two updates, so the different reference can only come from a
    // rebuild.
    EXPECT_NE(link->GetLinkReference(), first);
}

TEST_F(NavigationLink, ADeactivatedLinkStaysWithEmptyFlags)
{
    LoadGrid();
    Vantu::GameObject *start = nullptr, *end = nullptr;
    OffMeshLink* link = MakeLink(start, end, Vector3f(1.0f, 0.0f, 1.0f), Vector3f(6.0f, 0.0f, 6.0f));
    link->SetAreaIndex(4);
    link->SetActivated(false);
    m_Manager->Update(0.1f);
    const uint64_t ref = link->GetLinkReference();
    // The link is built although it is deactivated. Its empty flags are what marks it as closed,
    // so its reference stays valid and it can be opened again.
    const NavOffMeshLink* stored = m_Manager->GetStore()->OffMeshLinkByRef(ref);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->polyFlags, 0u);
    // Asking for the state the link already has must change nothing; the same is tried below for
    // the activated state.
    m_Manager->SetOffMeshLinkActivated(ref, false);
    EXPECT_EQ(stored->polyFlags, 0u);
    // Reaches the stored link without an update in between. The flags become the single bit of the
    // area: area 4 gives 1 << 4 = 16.
    link->SetActivated(true);
    EXPECT_EQ(stored->polyFlags, 1u << 4);
    m_Manager->SetOffMeshLinkActivated(ref, true);
    EXPECT_EQ(stored->polyFlags, 1u << 4);
    EXPECT_EQ(stored->userId, link->GetInstanceID());
    // A reference that names nothing changes nothing and reads nothing.
    Vector3f from, to;
    float radius = 0.0f;
    // One past the valid reference names no link. The call must leave things as they are, and the
    // lookup after it must return false.
    m_Manager->SetOffMeshLinkActivated(ref + 1, false);
    EXPECT_FALSE(m_Manager->GetOffMeshLinkEndpoints(ref + 1, from, to, radius));
}

TEST_F(NavigationLink, VersionTwoAreaIsReadUnderItsOldName)
{
    Vantu::GameObject *start = nullptr, *end = nullptr;
    OffMeshLink* link = MakeLink(start, end, Vector3f(1.0f, 0.0f, 1.0f), Vector3f(6.0f, 0.0f, 6.0f));
    LinkVersion2 old;
    // No grid is loaded, as reading the stored area needs no built link. The 3 stored as
    // m_LinkLayer has to arrive as the area index.
    SafeReadInto(old, "OffMeshLink", *link);
    EXPECT_EQ(link->GetAreaIndex(), 3u);
}

TEST_F(NavigationLink, AnAgentOnARebuiltLinkKeepsTraversingIt)
{
    LoadGrid();
    Vantu::GameObject *start = nullptr, *end = nullptr;
    OffMeshLink* link = MakeLink(start, end, Vector3f(1.0f, 0.0f, 1.0f), Vector3f(6.0f, 0.0f, 6.0f));
    // Needed for the rebuild: without automatic updates the moved end would leave the old link in
    // place.
    link->SetAutoUpdatePositions(true);
    NavMeshAgent* agent = MakeAgent(Vector3f(1.0f, 0.0f, 1.0f));
    m_Manager->Update(0.1f);
    const uint64_t built = link->GetLinkReference();
    ASSERT_NE(built, 0u);
    // Puts the agent on the link by hand, so the test does not depend on the crowd steering it
    // there.
    agent->SetCurrentOffMeshLink(built);
    ASSERT_EQ(agent->GetCurrentOffMeshLink(), built);
    end->GetTransform()->SetPosition(Vector3f(9.0f, 0.0f, 6.0f));
    // A frame without time: the link step runs, the crowd does not move the agent on.
    m_Manager->Update(0.0f);
    // Makes sure a rebuild took place. Otherwise the comparison below would hold simply because
    // nothing had changed.
    ASSERT_NE(link->GetLinkReference(), built);
    EXPECT_EQ(agent->GetCurrentOffMeshLink(), link->GetLinkReference());
}
}  // namespace
