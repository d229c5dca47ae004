#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// An agent's membership of the crowd: it joins at its Transform's position
// with the area costs of the project's table, and leaves again when the nav
// mesh goes. Its steering settings and frame work belong with the
// component registry.
class NavMeshAgent : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshAgent, Behaviour, NavMeshAgent)

public:
    NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode);

    bool InCrowd() const { return m_AgentHandle != -1; }
    // Reports why the agent could not join; false then.
    bool AddToCrowd();
    void RemoveFromCrowd();
    int GetAgentHandle() const { return m_AgentHandle; }

private:
    int m_AgentHandle;
};
