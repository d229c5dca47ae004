/*
 * Queues the move requests of crowd agents and turns them, one at a time, into corridor paths. A
 * new target either shifts the end of the current corridor or puts the agent's slot at the back of
 * the request list. The update starts a search for the head of that list, spends an iteration
 * budget on it, joins the result to the corridor and drops the entry. One search runs at a time
 * under m_PathRequest, so dropping an entry also clears the path queue. A listed agent must carry
 * the in-list flag, since an entry without it is discarded.
 */
#include <cstring>

#include "Runtime/Navigation/CrowdManager.h"

// Takes out each entry of the slot and keeps the rest in order. Unlike DropRequestAt, this leaves
// the path queue alone.
void CrowdManager::RemoveFromRequests(int slot)
{
    for (int i = 0; i < m_RequestCount; ++i)
    {
        if (m_Requests[i] != slot)
            continue;
        memmove(&m_Requests[i], &m_Requests[i + 1], sizeof(int) * size_t(m_RequestCount - i - 1));
        --m_RequestCount;
        // The next entry has just slid into this index, so look at it again.
        --i;
    }
    m_Agents[slot].flags &= uint8_t(~kCrowdAgentInRequestList);
}

void CrowdManager::AppendRequest(int slot)
{
    // An agent waits in the list once, whatever was left of an earlier request.
    RemoveFromRequests(slot);
    if (m_RequestCount < m_AgentCapacity)
        m_Requests[m_RequestCount++] = slot;
    m_Agents[slot].flags |= kCrowdAgentInRequestList;
}

void CrowdManager::DropRequestAt(int index)
{
    const int slot = m_Requests[index];
    m_Agents[slot].flags &= uint8_t(~kCrowdAgentInRequestList);
    m_PathQueue.Clear();
    m_PathRequest = 0;
    memmove(&m_Requests[index], &m_Requests[index + 1], sizeof(int) * size_t(m_RequestCount - index - 1));
    --m_RequestCount;
}

bool CrowdManager::RequestMoveTarget(int handle, const float* point)
{
    if (!ValidHandle(handle) || m_CrowdQuery == nullptr)
        return false;
    CrowdAgentRecord& agent = m_Agents[handle];
    // The raw point is kept because UpdatePathRequests looks up its polygon again when the search
    // starts. It stays set even if the lookup below finds nothing.
    agent.requestedTarget = Vector3f(point[0], point[1], point[2]);
    agent.flags |= kCrowdAgentHasMoveTarget;
    NavRef ref = 0;
    float nearest[3];
    m_CrowdQuery->FindNearestPoly(point, m_PlacementHalfExtents, m_Filters[handle], &ref, nearest);
    if (ref == 0)
    {
        agent.targetRef = 0;
        return false;
    }
    SetMoveTarget(handle, ref, nearest);
    if (agent.state != kCrowdAgentOnOffMeshLink)
        agent.state = kCrowdAgentWalking;
    return true;
}

void CrowdManager::SetMoveTarget(int handle, NavRef ref, const float* point)
{
    if (!ValidHandle(handle))
        return;
    CrowdAgentRecord& agent = m_Agents[handle];
    const bool listed = (agent.flags & kCrowdAgentInRequestList) != 0;
    if (agent.requestState == kCrowdRequestRequesting && listed)
    {
        // The search has not begun, so the entry keeps its place in the list and reads
        // requestedTarget when its turn comes.
        agent.targetRef = ref;
        return;
    }
    if (agent.requestState == kCrowdRequestWaitingForQueue && listed)
    {
        if (ref == agent.targetRef)
            return;
        // The running search aims at another polygon. It is given up, and the agent joins the back
        // of the list again.
        m_PathQueue.Clear();
        m_PathRequest = 0;
        if (m_RequestCount > 0 && m_Requests[0] == handle)
            DropRequestAt(0);
    }
    else if (agent.requestState == kCrowdRequestNone && ref == agent.targetRef && !agent.corridor.IsStale())
    {
        agent.corridor.MoveTargetWithin(ref, point);
        return;
    }
    AppendRequest(handle);
    agent.targetRef = ref;
    agent.requestState = kCrowdRequestRequesting;
    agent.snappedTarget = Vector3f(point[0], point[1], point[2]);
}

void CrowdManager::UpdatePathRequests()
{
    int budget = m_PathIterationBudget;
    int i = 0;
    // The index stays 0: a pass either drops its entry, which brings the next one forward, or
    // breaks. The budget is shared, so if the first search takes 30 of 100 iterations, 70 are
    // left.
    while (i < m_RequestCount && budget > 0)
    {
        const int slot = m_Requests[i];
        CrowdAgentRecord& agent = m_Agents[slot];
        const NavQueryFilter& filter = m_Filters[slot];
        if (!agent.IsActive() || (agent.flags & kCrowdAgentInRequestList) == 0)
        {
            // FailPath clears the flag but leaves the entry in the list; it is removed here.
            agent.requestState = kCrowdRequestNone;
            DropRequestAt(i);
            continue;
        }
        AgentCorridor& corridor = agent.corridor;
        if (agent.requestState == kCrowdRequestRequesting)
        {
            float nearest[3];
            NavRef target = 0;
            m_CrowdQuery->FindNearestPoly(agent.requestedTarget.GetPtr(), m_PlacementHalfExtents, filter, &target,
                                          nearest);
            agent.targetRef = target;
            const NavRef first = corridor.FirstPoly();
            const int handle = target != 0 && first != 0
                                   ? m_PathQueue.Request(first, target, corridor.GetPosition(), nearest, filter)
                                   : 0;
            if (handle == 0)
            {
                agent.requestState = kCrowdRequestNone;
                DropRequestAt(i);
                continue;
            }
            agent.requestState = kCrowdRequestWaitingForQueue;
            m_PathRequest = handle;
            // The agent halts on its first polygon while its path is searched.
            const float* position = corridor.GetPosition();
            const float halt[3] = {position[0], position[1], position[2]};
            corridor.SetPath(halt, *m_CrowdQuery, &first, 1, false);
        }
        budget -= m_PathQueue.Update(budget);
        const NavMeshStatus status = m_PathQueue.Status(m_PathRequest);
        if (NavMeshStatusFailed(status))
        {
            corridor.SetValid(false);
            agent.requestState = kCrowdRequestNone;
            DropRequestAt(i);
            continue;
        }
        if (!NavMeshStatusSucceeded(status))
            break;  // still searching: the rest waits for the next update
        int count = 0, changeStamp = 0;
        float end[3];
        const NavMeshStatus result =
            m_PathQueue.Result(m_PathRequest, m_PathResult, m_PathResultCapacity, &count, end, &changeStamp);
        corridor.SetChangeStamp(changeStamp);
        const bool partial = (result & kNavMeshPartialResult) != 0;
        // A result that does not begin where the corridor ends cannot be joined to it. The
        // corridor then stays as it is, and the request still ends.
        if (count > 0 && corridor.LastPoly() == m_PathResult[0])
        {
            // The corridor may have walked onto polygons before the one the
            // search started from: they stay in front.
            const int head = corridor.GetPathCount() - 1;
            if (head > 0)
            {
                // Corridor A B C and result C D E give head 2 and A B C D E. With a capacity of 4
                // only C D are kept, the path ends at D, and the target becomes the closest point
                // on D.
                const int kept = count + head <= m_PathResultCapacity ? count : m_PathResultCapacity - head;
                if (kept > 0)
                {
                    memmove(m_PathResult + head, m_PathResult, sizeof(NavRef) * size_t(kept));
                    memcpy(m_PathResult, corridor.GetPath(), sizeof(NavRef) * size_t(head));
                    count = head + kept;
                }
            }
            if (m_PathResult[count - 1] == agent.targetRef)
            {
                corridor.SetPath(end, *m_CrowdQuery, m_PathResult, count, partial);
            }
            else
            {
                float closest[3];
                if (NavMeshStatusSucceeded(m_CrowdQuery->ClosestPointOnPoly(m_PathResult[count - 1], end, closest)))
                    corridor.SetPath(closest, *m_CrowdQuery, m_PathResult, count, partial);
            }
        }
        agent.requestState = kCrowdRequestNone;
        DropRequestAt(i);
    }
}

void CrowdManager::UpdateTopologyOptimization(float dt)
{
    int best = -1;
    // Replans at most one agent per call: the one that has waited longest, and more than 0.5. The
    // timers of the others keep growing, so their turn comes in later calls.
    float bestTimer = 0.5f;
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int slot = m_ActiveAgents[i];
        CrowdAgentRecord& agent = m_Agents[slot];
        if (agent.state != kCrowdAgentWalking || agent.corridor.GetPathCount() <= 2)
            continue;
        agent.topologyTimer += dt;
        if (agent.topologyTimer > bestTimer)
        {
            bestTimer = agent.topologyTimer;
            best = slot;
        }
    }
    if (best < 0)
        return;
    m_Agents[best].corridor.ReplanStart(*m_CrowdQuery, m_Filters[best]);
    m_Agents[best].topologyTimer = 0.0f;
}
