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
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Navigation/Tests/NavComponentTestSupport.h"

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
    NavMeshAgent* agent = MakeAgent(Vector3f(40.0f, 0.0f, 40.0f));
    EXPECT_EQ(log.Warnings(),
              (std::vector<std::string>{"Failed to create agent because it is not close enough to the NavMesh"}));
    EXPECT_FALSE(agent->InCrowd());
    EXPECT_EQ(agent->ApplyCrowdResult(0.1f), 0u);
}

TEST_F(NavigationAgent, BaseOffsetPlacesTheFeetBelowTheOrigin)
{
    LoadGrid();
    Vantu::GameObject* owner = nullptr;
    NavMeshAgent* agent = MakeAgent(Vector3f(3.0f, 1.0f, 3.0f), &owner);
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
    owner->GetTransform()->SetLocalScale(Vector3f(2.0f, 3.0f, -4.0f));
    const AgentMotionParams& params = m_Manager->GetCrowd()->GetAgent(agent->GetAgentHandle())->params;
    EXPECT_FLOAT_EQ(params.radius, 4.0f * 0.5f);
    EXPECT_FLOAT_EQ(params.height, 3.0f * 2.0f);
    EXPECT_EQ(params.priority, 99 - 50);
    EXPECT_EQ(params.updateFlags, 0xF);
    agent->SetObstacleAvoidanceType(0);
    agent->SetAutoBraking(false);
    EXPECT_EQ(params.updateFlags, kCrowdUpdateOffMeshTraversal | kCrowdUpdateAutoRepath);
}

TEST_F(NavigationAgent, StoredValuesAreClamped)
{
    NavMeshAgent* agent = MakeAgent(Vector3f(3.0f, 0.0f, 3.0f));
    struct Case
    {
        const char* name;
        void (NavMeshAgent::*set)(float);
        float (NavMeshAgent::*get)() const;
        float stored;
        float expected;
    };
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
    EXPECT_EQ(agent->ApplyCrowdResult(0.1f), 0u);
    EXPECT_NEAR(agent->GetCurrentYaw(), 0.3f, 1e-5f);

    // A turn of 170 degrees at 120 degrees per second.
    transform->SetRotation(Yaw(0.0f));
    agent->OnTransformChanged(2);
    const float target = 170.0f / 180.0f * kPi;
    record->velocity = Vector3f(std::sin(target) * 3.0f, 0.0f, std::cos(target) * 3.0f);
    const float dt = 0.05f;
    float elapsed = 0.0f;
    float previous = 0.0f;
    while (std::fabs(agent->GetCurrentYaw() - target) > 1e-4f && elapsed < 10.0f)
    {
        const uint32_t mask = agent->ApplyCrowdResult(dt);
        EXPECT_EQ(mask & NavMeshAgent::kWroteRotation, NavMeshAgent::kWroteRotation);
        elapsed += dt;
        EXPECT_LE(agent->GetCurrentYaw() - previous, 120.0f / 180.0f * kPi * dt + 1e-5f);
        previous = agent->GetCurrentYaw();
    }
    EXPECT_GE(elapsed + 1e-4f, 170.0f / 120.0f);
    EXPECT_LT(elapsed, 5.0f);
    EXPECT_NEAR(QuaternionToEuler(transform->GetRotation()).y, target, 1e-3f);
}

TEST_F(NavigationAgent, MovingTheTransformByHandMovesTheCrowdAgentAndRotatingRereadsTheYaw)
{
    LoadGrid();
    Vantu::GameObject* owner = nullptr;
    NavMeshAgent* agent = MakeAgent(Vector3f(3.0f, 0.0f, 3.0f), &owner);
    owner->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 6.0f));
    const CrowdAgentRecord* record = m_Manager->GetCrowd()->GetAgent(agent->GetAgentHandle());
    EXPECT_NEAR(record->position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(record->position.z, 6.0f, 1e-4f);
    agent->ApplyCrowdResult(0.1f);
    EXPECT_NEAR(agent->GetCurrentYaw(), 0.0f, 1e-6f);
    owner->GetTransform()->SetRotation(Yaw(1.0f));
    EXPECT_EQ(agent->GetCurrentYaw(), std::numeric_limits<float>::infinity());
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
    crowd->GetAgent(mover->GetAgentHandle())->position = Vector3f(3.5f, 0.0f, 9.0f);
    crowd->GetAgent(turner->GetAgentHandle())->velocity = Vector3f(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(idle->ApplyCrowdResult(0.1f), 0u);
    EXPECT_EQ(mover->ApplyCrowdResult(0.1f), NavMeshAgent::kWrotePosition);
    EXPECT_EQ(turner->ApplyCrowdResult(0.1f), NavMeshAgent::kWroteRotation);
    EXPECT_NEAR(owners[1]->GetTransform()->GetPosition().x, 3.5f, 1e-5f);
}

TEST_F(NavigationAgent, AFrameWithoutTimeMovesNothing)
{
    LoadGrid();
    Vantu::GameObject* owner = nullptr;
    NavMeshAgent* agent = MakeAgent(Vector3f(3.0f, 0.0f, 3.0f), &owner);
    ASSERT_TRUE(
        m_Manager->GetCrowd()->RequestMoveTarget(agent->GetAgentHandle(), Vector3f(12.0f, 0.0f, 3.0f).GetPtr()));
    m_Manager->Update(0.0f);
    EXPECT_NEAR(owner->GetTransform()->GetPosition().x, 3.0f, 1e-6f);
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
    for (int i = 0; i < 40; ++i)
    {
        const Vector3f at(1.0f + float(i % 8) * 2.5f, 0.0f, 1.0f + float(i / 8) * 4.0f);
        Vantu::GameObject* carrier = nullptr;
        NavMeshAgent* carried = MakeAgent(at, &carrier);
        Vantu::GameObject* rider = nullptr;
        NavMeshAgent* riding = MakeAgent(at + Vector3f(0.6f, 0.0f, 0.0f), &rider);
        rider->GetTransform()->SetParent(carrier->GetTransform());
        carriers.push_back({carrier, carried});
        riders.push_back({rider, riding});
        ASSERT_TRUE(carried->InCrowd());
        ASSERT_TRUE(riding->InCrowd());
    }
    CrowdManager* crowd = m_Manager->GetCrowd();
    for (int frame = 0; frame < 30; ++frame)
    {
        for (size_t i = 0; i < carriers.size(); ++i)
        {
            // Each frame the crowd puts both somewhere new.
            const float dx = 0.01f * float(frame + 1), dz = 0.003f * float(i % 5);
            CrowdAgentRecord* a = crowd->GetAgent(carriers[i].second->GetAgentHandle());
            CrowdAgentRecord* b = crowd->GetAgent(riders[i].second->GetAgentHandle());
            a->position += Vector3f(dx, 0.0f, dz);
            b->position += Vector3f(-dx, 0.0f, dz);
        }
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
        m_GameObjects.push_back(both);
        NavLogCapture log;
        AddComponentByName(*both, agentFirst ? "NavMeshObstacle" : "NavMeshAgent", nullptr);
        int warned = 0;
        for (const NavLoggedEntry& entry : log.Entries())
        {
            if (entry.text == kBothWarning)
            {
                ++warned;
                EXPECT_EQ(entry.mode, kLogModeWarning);
                EXPECT_EQ(entry.instanceID, both->GetInstanceID());
            }
        }
        EXPECT_EQ(warned, 1);
    }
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
    owners[0]->Deactivate(0);
    EXPECT_EQ(agents[0]->GetManagerIndex(), -1);
    EXPECT_EQ(agents[2]->GetManagerIndex(), 0);
    EXPECT_EQ(m_Manager->GetAgent(0), agents[2]);
    EXPECT_EQ(agents[1]->GetManagerIndex(), 1);
    owners[0]->Activate();
    EXPECT_EQ(agents[0]->GetManagerIndex(), 2);
    Destroy(owners[1]);
    EXPECT_EQ(m_Manager->GetAgentCount(), 2u);
    EXPECT_EQ(agents[0]->GetManagerIndex(), 1);
    EXPECT_EQ(m_Manager->GetAgent(1), agents[0]);
}
}  // namespace
