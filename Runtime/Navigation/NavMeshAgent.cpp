#include "Runtime/Navigation/NavMeshAgent.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshManager.h"

NavMeshAgent::NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_AgentHandle(-1) {}

bool NavMeshAgent::AddToCrowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    CrowdManager* crowd = manager != nullptr ? manager->GetCrowd() : nullptr;
    if (crowd == nullptr || manager->GetStore() == nullptr)
    {
        ErrorStringObject("Failed to create agent because there is no valid NavMesh", GetInstanceID());
        return false;
    }
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (Vantu::GameObject* gameObject = GetGameObject())
    {
        if (Transform* transform = gameObject->GetTransform())
            position = transform->GetPosition();
    }
    const AgentMotionParams params = {0.5f, 2.0f, 8.0f, 3.5f, 0.0f, 0xFFFFFFFFu, 50, 0xF, 4};
    int handle = -1;
    if (!crowd->AddAgent(position.GetPtr(), params, handle))
    {
        ErrorStringObject("Failed to create agent because it is not close enough to the NavMesh", GetInstanceID());
        return false;
    }
    m_AgentHandle = handle;
    if (const NavMeshAreas* areas = GetNavMeshAreas())
    {
        float costs[NavMeshAreas::kAreaCount];
        for (int i = 0; i < NavMeshAreas::kAreaCount; ++i)
            costs[i] = areas->GetAreaCost((unsigned)i);
        crowd->SetAgentAreaCosts(handle, costs, NavMeshAreas::kAreaCount);
    }
    return true;
}

void NavMeshAgent::RemoveFromCrowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager != nullptr && manager->GetCrowd() != nullptr && m_AgentHandle != -1)
        manager->GetCrowd()->RemoveAgent(m_AgentHandle);
    m_AgentHandle = -1;
}

VANTU_IMPLEMENT_OBJECT_CLASS(NavMeshAgent, "NavMeshAgent")
