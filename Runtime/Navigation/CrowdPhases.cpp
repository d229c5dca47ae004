// The per-agent phases of the crowd update. Each runs over one slice of the
// active list with the slice's own query and writes only that slice's agents;
// what it reads of other agents' positions and velocities comes from the
// snapshots published on the calling thread before the phase.
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavGeometry.h"
#include "Runtime/Navigation/NavObstacleGeometry.h"

namespace
{
constexpr int kPathCheckLookAhead = 8;
// A blocked polygon is found at index 7 at the latest, so the look for a passable one behind it
// ends at index 27 or at the end of the path.
constexpr int kRepairLookAhead = 20;
constexpr int kRepairIterations = 128;
constexpr int kMaxRepairPath = 128;

float HorizontalDistanceSqr(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    return dx * dx + dz * dz;
}

float HorizontalLength(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// Either the update flag or an avoidance type of 0 turns avoidance off. Neighbour search,
// separation, velocity sampling and collision pushes all ask here, so they agree on who takes
// part.
bool UsesAvoidance(const AgentMotionParams& params)
{
    return (params.updateFlags & kCrowdUpdateAvoidance) != 0 && params.obstacleAvoidanceType != 0;
}

// 1 for equal importance, more when the other is more important, 0 when it is less.
float PriorityFactor(uint8_t own, uint8_t other, float equal, float higher)
{
    if (other == own)
        return equal;
    return other > own ? higher : 0.0f;
}

bool Passable(const NavTileStore& store, const NavQueryFilter& filter, NavRef ref)
{
    // Validity comes first, so that flags are looked up only for a reference the store accepts.
    return store.IsValidRef(ref) && filter.Passes(store.PolyFlags(ref));
}

void ObstacleCorners(Vector3f* corners, const CrowdObstacle& obstacle)
{
    float packed[24];
    BoxCorners(packed, obstacle.position.GetPtr(), obstacle.extents.GetPtr(), obstacle.axisX.GetPtr(),
               obstacle.axisY.GetPtr(), obstacle.axisZ.GetPtr());
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(packed[i * 3], packed[i * 3 + 1], packed[i * 3 + 2]);
}

// Steps by at most maxDelta and returns the target itself once it is within reach, so there is no
// overshoot. From speed 0 towards 3 with maxDelta 0.5 the factor is 1/6 and the result 0.5. Equal
// vectors return before the division.
Vector3f MoveTowards(const Vector3f& from, const Vector3f& to, float maxDelta)
{
    const Vector3f delta = to - from;
    const float length = Magnitude(delta);
    if (length <= maxDelta || length == 0.0f)
        return to;
    return from + delta * (maxDelta / length);
}
}  // namespace

// Repairs the paths of the slice first, then flags for replanning the agents whose corridor is
// still invalid, since CheckPath can make a corridor valid again. Agents on an off-mesh link are
// left out of both passes.
void CrowdManager::PathCheckPhase(const Slice& slice)
{
    CrowdManager& crowd = *slice.crowd;
    for (int i = slice.begin; i < slice.end; ++i)
    {
        const int slot = crowd.m_ActiveAgents[i];
        if (crowd.m_Agents[slot].state != kCrowdAgentOnOffMeshLink)
            crowd.CheckPath(slot, *slice.query);
    }
    for (int i = slice.begin; i < slice.end; ++i)
    {
        CrowdAgentRecord& agent = crowd.m_Agents[crowd.m_ActiveAgents[i]];
        if ((agent.flags & kCrowdAgentHasMoveTarget) == 0 || (agent.params.updateFlags & kCrowdUpdateAutoRepath) == 0 ||
            agent.state == kCrowdAgentOnOffMeshLink)
            continue;
        const AgentCorridor& corridor = agent.corridor;
        bool replan = !corridor.IsValid();
        // At the end of a partial path on a mesh that changed since: the
        // target may be reachable now.
        if (!replan && corridor.IsPartial() && corridor.IsStale() && agent.cornerCount > 0 &&
            (agent.cornerFlags[0] & kNavStraightPathEnd) != 0)
            replan = HorizontalDistanceSqr(agent.position.GetPtr(), agent.cornerPoints) <
                     agent.params.radius * agent.params.radius;
        if (replan)
            agent.flags |= kCrowdAgentNeedsReplan;
    }
}

// Gives up on a path that cannot be repaired. With a polygon under the agent the corridor shrinks
// to that polygon; with 0 it is emptied. Clearing the in-list flag cancels a pending request,
// because UpdatePathRequests drops such an entry when it reaches it. The list itself is shared
// between slices and must not be edited here.
void CrowdManager::FailPath(int slot, NavRef under)
{
    CrowdAgentRecord& agent = m_Agents[slot];
    if (under != 0)
        agent.corridor.Reset(under, agent.position.GetPtr());
    else
        agent.corridor.Clear();
    agent.flags |= kCrowdAgentNeedsReplan;
    agent.flags &= uint8_t(~kCrowdAgentInRequestList);
    agent.walls.Reset();
    agent.cornerCount = 0;
    agent.neighbourCount = 0;
    // With no target polygon remembered, the next SetMoveTarget cannot take its shortcut of moving
    // the target within the same polygon and has to queue a search.
    agent.targetRef = 0;
    agent.state = kCrowdAgentInvalid;
    agent.remainingDistance = -1.0f;
    agent.desiredVelocity.x = 0.0f;
    agent.desiredVelocity.z = 0.0f;
}

// Looks for an impassable polygon near the start of the path and bridges it with a short local
// search. If polygons 3 and 4 of a ten-polygon path are blocked, the first passable one behind
// them is 5, so the search runs from polygon 2 to polygon 5 and its result is spliced in from
// index 3. If no bridge is found, the path fails.
void CrowdManager::CheckPath(int slot, NavMeshQuery& query)
{
    CrowdAgentRecord& agent = m_Agents[slot];
    AgentCorridor& corridor = agent.corridor;
    const NavQueryFilter& filter = m_Filters[slot];
    const NavTileStore& store = *m_Store;

    NavRef under = corridor.FirstPoly();
    if (!Passable(store, filter, under))
    {
        float nearest[3];
        under = 0;
        query.FindNearestPoly(agent.position.GetPtr(), m_PlacementHalfExtents, filter, &under, nearest);
        if (under == 0)
        {
            FailPath(slot, 0);
            return;
        }
        // Agent and corridor start move to the same point, so they agree before the rest of the
        // path is examined.
        agent.position = Vector3f(nearest[0], nearest[1], nearest[2]);
        corridor.FixStart(under, nearest);
    }

    // Fetched after FixStart, which may have changed the path.
    const NavRef* path = corridor.GetPath();
    const int count = corridor.GetPathCount();
    const int checked = count < kPathCheckLookAhead ? count : kPathCheckLookAhead;
    int blocked = -1;
    for (int k = 0; k < checked && blocked < 0; ++k)
        if (!Passable(store, filter, path[k]))
            blocked = k;
    if (blocked < 0)
        return;

    // The next passable polygon within the look-ahead, or the target's own
    // polygon when the look-ahead reaches the end of the path.
    const int windowEnd = blocked + kRepairLookAhead < count - 1 ? blocked + kRepairLookAhead : count - 1;
    int resume = -1;
    for (int k = blocked + 1; k <= windowEnd && resume < 0; ++k)
        if (Passable(store, filter, path[k]))
            resume = k;
    NavRef endRef;
    float endPos[3];
    // Stays the corridor's own target even when the search ends at a polygon in the middle of the
    // path, because SetTargetOnLastPoly receives it after the splice.
    memcpy(endPos, corridor.GetTarget(), sizeof(endPos));
    if (resume >= 0)
    {
        endRef = path[resume];
    }
    else if (windowEnd == count - 1)
    {
        endRef = 0;
        float nearest[3];
        query.FindNearestPoly(corridor.GetTarget(), m_PlacementHalfExtents, filter, &endRef, nearest);
        if (endRef == 0)
        {
            FailPath(slot, under);
            return;
        }
        memcpy(endPos, nearest, sizeof(endPos));
        // Nothing passable is left up to the end of the path, so everything to the last entry is
        // replaced and the target moves to the nearest passable point.
        resume = count - 1;
    }
    else
    {
        FailPath(slot, under);
        return;
    }

    NavRef startRef = under;
    float startPos[3];
    memcpy(startPos, agent.position.GetPtr(), sizeof(startPos));
    if (blocked >= 2)
    {
        // The search starts on the last good polygon before the gap, at its point closest to the
        // agent. With the gap at index 1 that polygon is the agent's own, and its position serves
        // as it is.
        startRef = path[blocked - 1];
        query.ClosestPointOnPoly(startRef, agent.position.GetPtr(), startPos);
    }
    NavRef repaired[kMaxRepairPath];
    int repairedCount = 0;
    query.BeginPathSearch(startRef, endRef, startPos, endPos, &filter);
    query.StepPathSearch(kRepairIterations, nullptr);
    NavMeshStatus status = query.EndPathSearch(nullptr);
    if (NavMeshStatusSucceeded(status))
        status = query.CopyPathResult(repaired, &repairedCount, kMaxRepairPath);
    // A partial result does not reach endRef, so splicing it in would leave the corridor with a
    // break.
    if (!NavMeshStatusSucceeded(status) || (status & kNavMeshPartialResult) != 0 || repairedCount == 0)
    {
        FailPath(slot, under);
        return;
    }

    // Read before the splice, so that the check at the end can tell whether the path now ends on
    // another polygon.
    const NavRef oldLast = corridor.LastPoly();
    // Polygons 0 .. blocked - 1 stay; the search from the one before the
    // blocked polygon (or from the agent) replaces those up to the resume point.
    const int from = blocked >= 2 ? blocked : 1;
    // The first repaired polygon is the start of the search, which the corridor keeps, so it is
    // left out to avoid having it twice.
    corridor.ReplaceRange(from, resume, repaired + 1, repairedCount - 1);
    corridor.SetTargetOnLastPoly(endPos, query);
    corridor.SetValid(true);
    if (corridor.GetPathCount() <= 7 && (agent.params.updateFlags & kCrowdUpdateAutoRepath) != 0 &&
        corridor.LastPoly() != oldLast)
        agent.flags |= kCrowdAgentNeedsReplan;
}

void CrowdManager::NeighboursPhase(const Slice& slice)
{
    CrowdManager& crowd = *slice.crowd;
    for (int i = slice.begin; i < slice.end; ++i)
    {
        const int slot = crowd.m_ActiveAgents[i];
        CrowdAgentRecord& agent = crowd.m_Agents[slot];
        if (!UsesAvoidance(agent.params) || agent.state == kCrowdAgentOnOffMeshLink)
        {
            agent.neighbourCount = 0;
            continue;
        }
        const AgentCorridor& corridor = agent.corridor;
        const bool atEnd = corridor.GetPathCount() == 0 || corridor.FirstPoly() == 0 ||
                           corridor.FirstPoly() == corridor.LastPoly() ||
                           (agent.cornerCount > 0 &&
                            (agent.cornerFlags[0] & (kNavStraightPathEnd | kNavStraightPathOffMeshLink)) != 0);
        if (atEnd)
        {
            // On the last stretch, or right before an off-mesh link, no wall segments are kept, so
            // avoidance does not steer away from walls there.
            agent.walls.Reset();
        }
        else
        {
            const float range = agent.params.radius + crowd.m_PredictionTime * HorizontalLength(agent.velocity);
            const float* centre = agent.walls.GetCentre();
            const float dx = agent.position.x - centre[0], dz = agent.position.z - centre[2];
            const float moved = dx * dx + dz * dz;
            // The walls are collected again once the agent has moved a quarter of the range. With
            // radius 0.5, prediction time 2 and speed 1.5 the range is 3.5, so that is after
            // 0.875. The negated comparison also refreshes when the distance is not a number.
            if (!(moved < (range * 0.25f) * (range * 0.25f)))
                agent.walls.Update(corridor.FirstPoly(), agent.position.GetPtr(), range, *slice.query,
                                   crowd.m_Filters[slot]);
        }
        crowd.FindNeighbours(slot);
    }
}

// Fills the agent's neighbour list with the agents and obstacles it could touch within the
// prediction time, soonest first. Candidates come from a grid query over a square that reaches as
// far as the agent can travel in that time. Positions and velocities of other agents are taken
// from the snapshots, because steering may change the live ones in another slice meanwhile.
void CrowdManager::FindNeighbours(int slot)
{
    CrowdAgentRecord& agent = m_Agents[slot];
    const AgentMotionParams& params = agent.params;
    const float t = m_PredictionTime;
    const float half = params.radius + params.maxSpeed * t;
    uint16_t ids[kMaxGridIds];
    const int idCount = m_Grid.QueryItems(agent.position.x - half, agent.position.z - half, agent.position.x + half,
                                          agent.position.z + half, ids, kMaxGridIds);
    const float bottom = agent.position.y, top = agent.position.y + params.height;
    const float desiredLength = HorizontalLength(agent.desiredVelocity);
    int count = 0;
    for (int k = 0; k < idCount; ++k)
    {
        const int id = ids[k];
        Vector3f position, velocity;
        float radius, spanLow, spanHigh;
        // Ids below the active agent count are indices into the active agent list; the rest, less
        // that count, index the active obstacles. The stored neighbours keep this form, so both
        // lists must stay unchanged until the last phase that reads them.
        if (id < m_ActiveAgentCount)
        {
            const int other = m_ActiveAgents[id];
            if (other == slot)
                continue;
            const CrowdAgentRecord& neighbour = m_Agents[other];
            // An agent yields only to agents as important as itself or more.
            if (neighbour.params.priority < params.priority)
                continue;
            position = m_Snapshots[other].position;
            velocity = m_Snapshots[other].velocity;
            radius = neighbour.params.radius;
            spanLow = position.y;
            spanHigh = position.y + neighbour.params.height;
        }
        else
        {
            const int j = id - m_ActiveAgentCount;
            if (j >= m_ActiveObstacleCount)
                continue;
            const CrowdObstacle& obstacle = m_Obstacles[m_ActiveObstacles[j]];
            position = obstacle.position;
            velocity = obstacle.velocity;
            radius = std::sqrt(obstacle.worldHalfSize.x * obstacle.worldHalfSize.x +
                               obstacle.worldHalfSize.z * obstacle.worldHalfSize.z);
            spanLow = position.y - obstacle.worldHalfSize.y;
            spanHigh = position.y + obstacle.worldHalfSize.y;
        }
        if (spanLow > top || spanHigh < bottom)
            continue;
        const float dx = position.x - agent.position.x, dz = position.z - agent.position.z;
        // Skips what lies behind the agent, seen along its desired velocity, by more than both
        // radii. That velocity is still the one from the previous steering, and when it is close
        // to zero there is no direction to judge by.
        if (desiredLength > 0.01f &&
            (agent.desiredVelocity.x * dx + agent.desiredVelocity.z * dz) / desiredLength < -(params.radius + radius))
            continue;
        float closing = params.maxSpeed + HorizontalLength(velocity);
        if (closing < 0.000001f)
            closing = 0.000001f;
        // Assumes both head straight for each other. With a maximum speed of 3, a neighbour speed
        // of 1, a distance of 5 and radii of 0.5 this is (5 - 1) / 4 = 1. Overlapping pairs get a
        // negative time and so come first in the list.
        const float timeToContact = (std::sqrt(dx * dx + dz * dz) - radius - params.radius) / closing;
        if (timeToContact > t)
            continue;
        // Ascending time to contact; a full list drops the latest.
        if (count == CrowdAgentRecord::kMaxNeighbours && !(timeToContact < agent.neighbours[count - 1].timeToContact))
            continue;
        // A full list starts at its last place, which overwrites the latest contact; later ones
        // then shift back until the new entry fits.
        int at = count < CrowdAgentRecord::kMaxNeighbours ? count : count - 1;
        while (at > 0 && agent.neighbours[at - 1].timeToContact > timeToContact)
        {
            agent.neighbours[at] = agent.neighbours[at - 1];
            --at;
        }
        agent.neighbours[at] = CrowdNeighbour{id, timeToContact};
        if (count < CrowdAgentRecord::kMaxNeighbours)
            ++count;
    }
    agent.neighbourCount = count;
}

void CrowdManager::SteeringPhase(const Slice& slice)
{
    CrowdManager& crowd = *slice.crowd;
    for (int i = slice.begin; i < slice.end; ++i)
    {
        const int slot = crowd.m_ActiveAgents[i];
        // Corners are refreshed for walking agents only, but Steer runs for all, since it also
        // zeroes the desired velocity of those that must not move.
        if (crowd.m_Agents[slot].state == kCrowdAgentWalking)
            crowd.UpdateCorners(slot, *slice.query);
        crowd.Steer(slot, slice.dt);
    }
}

void CrowdManager::NeighboursAndSteeringPhase(const Slice& slice)
{
    // Must come first: separation in the steering phase goes through the neighbour list built
    // here.
    NeighboursPhase(slice);
    SteeringPhase(slice);
}

void CrowdManager::UpdateCorners(int slot, NavMeshQuery& query)
{
    CrowdAgentRecord& agent = m_Agents[slot];
    AgentCorridor& corridor = agent.corridor;
    const NavQueryFilter& filter = m_Filters[slot];
    const NavMeshStatus status = corridor.GetCorners(query, agent.cornerPoints, agent.cornerFlags, agent.cornerRefs,
                                                     &agent.cornerCount, CrowdAgentRecord::kMaxCorners);
    agent.remainingDistance = ComputeRemainingDistance(corridor, agent.position.GetPtr(), agent.cornerPoints,
                                                       agent.cornerFlags, agent.cornerCount);
    const float* position = agent.position.GetPtr();
    if (agent.cornerCount == 1)
    {
        // A partial result with a single corner marks the corridor invalid, which PathCheckPhase
        // turns into a replan for agents with auto repath.
        if ((status & kNavMeshPartialResult) != 0)
            corridor.SetValid(false);
        else if (HorizontalDistanceSqr(position, agent.cornerPoints) >= 0.0001f)
            corridor.ShortcutTowards(agent.cornerPoints, query, filter);
    }
    else if (agent.cornerCount >= 2 && HorizontalDistanceSqr(position, agent.cornerPoints + 3) >= 0.0001f)
    {
        // Cut the first corner when going straight to the second costs less.
        NavRaycastHit hit;
        // Three rays compare the direct way to the second corner with the way over the first.
        // Costs of 3 and 4 over the corner against 5 directly give 5 < 7, so the corner is cut.
        // The hit record is reused, so each cost is copied before the next cast.
        query.CastRay(corridor.FirstPoly(), corridor.GetPosition(), agent.cornerPoints + 3, filter, &hit, nullptr,
                      nullptr, 0);
        const float c1 = hit.cost;
        query.CastRay(agent.cornerRefs[0], agent.cornerPoints, agent.cornerPoints + 3, filter, &hit, nullptr, nullptr,
                      0);
        const float c01 = hit.cost;
        query.CastRay(corridor.FirstPoly(), corridor.GetPosition(), agent.cornerPoints, filter, &hit, nullptr, nullptr,
                      0);
        const float c0 = hit.cost;
        if (c1 >= 1.0f && c1 < c0 + c01)
            corridor.ShortcutTowards(agent.cornerPoints + 3, query, filter);
    }
}

// Sets the desired velocity from the first corner, the speed limit and the braking near the goal,
// then lets separation bend it. The follow flag is cleared first and raised again only while
// braking or on arrival; it tells Integrate to ignore the avoidance result.
void CrowdManager::Steer(int slot, float dt)
{
    CrowdAgentRecord& agent = m_Agents[slot];
    const AgentMotionParams& params = agent.params;
    AgentCorridor& corridor = agent.corridor;
    agent.flags &= uint8_t(~kCrowdAgentFollowDesired);
    if (agent.state == kCrowdAgentInvalid || agent.state == kCrowdAgentOnOffMeshLink)
    {
        agent.desiredSpeed = 0.0f;
        agent.desiredVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    Vector3f direction(0.0f, 0.0f, 0.0f);
    if (agent.state == kCrowdAgentWalking)
    {
        const float* towards = nullptr;
        if (agent.cornerCount > 0)
            towards = agent.cornerPoints;
        else if (corridor.GetPathCount() > 0 && corridor.FirstPoly() != 0)
            towards = corridor.GetTarget();
        if (towards != nullptr)
        {
            direction = Vector3f(towards[0] - agent.position.x, 0.0f, towards[2] - agent.position.z);
            const float length = HorizontalLength(direction);
            if (length > 0.0f)
                direction = direction * (1.0f / length);
        }
    }
    float desiredSpeed = agent.state == kCrowdAgentWaitingForOffMeshLink ? 0.0f : params.maxSpeed;
    if (agent.remainingDistance < params.stoppingDistance && (agent.cornerCount > 0 || corridor.GetPathCount() > 1))
        desiredSpeed = 0.0f;

    if ((params.updateFlags & kCrowdUpdateAutoBraking) != 0)
    {
        const float r2 = 2.0f * params.radius;
        const float* position = agent.position.GetPtr();
        const float d =
            DistanceToGoalWithin(corridor, position, agent.cornerPoints, agent.cornerFlags, agent.cornerCount, r2);
        const float s = HorizontalLength(agent.velocity);
        const float step = dt * s;
        // Arrived when the next step would reach the goal. The second part covers steps longer
        // than the agent's diameter: with radius 0.5, speed 10 and dt 0.2 the step is 2, so the
        // distance is measured again within 2 instead of 1.
        const bool arrived = (d < step + 0.0001f && d < r2) ||
                             (r2 < step && DistanceToGoalWithin(corridor, position, agent.cornerPoints,
                                                                agent.cornerFlags, agent.cornerCount, step) < step);
        if (arrived)
        {
            desiredSpeed = 0.0f;
            corridor.SnapToTarget();
            const float* p = corridor.GetPosition();
            agent.position = Vector3f(p[0], p[1], p[2]);
            agent.velocity = Vector3f(0.0f, 0.0f, 0.0f);
            agent.walls.Reset();
            agent.flags |= kCrowdAgentFollowDesired;
        }
        else if (d < r2 && d * params.maxSpeed < r2 * s)
        {
            // Slows down evenly so that the speed runs out at the goal. With s = 2, d = 0.5 and dt
            // = 0.02 the new speed is 2 - 0.02 * 4 / 1 = 1.92. Not having arrived means d exceeds
            // the step, so the division is defined and at most half the speed is lost at once.
            desiredSpeed = s - dt * s * s / (2.0f * d);
            agent.walls.Reset();
            agent.flags |= kCrowdAgentFollowDesired;
        }
    }
    agent.desiredSpeed = desiredSpeed;
    agent.desiredVelocity = direction * desiredSpeed;
    if (UsesAvoidance(params))
        Separate(slot);
}

// Adds the average push away from nearby agents to the desired velocity. Obstacles are skipped
// here. When the desired speed is zero the final scaling cancels the push, so separation does not
// set a standing agent in motion.
void CrowdManager::Separate(int slot)
{
    CrowdAgentRecord& agent = m_Agents[slot];
    const float reach = 2.5f * agent.params.radius;
    float sumX = 0.0f, sumZ = 0.0f, counted = 0.0f;
    for (int k = 0; k < agent.neighbourCount; ++k)
    {
        const int id = agent.neighbours[k].id;
        if (id >= m_ActiveAgentCount)
            continue;
        const int other = m_ActiveAgents[id];
        const Vector3f& position = m_Snapshots[other].position;
        const float ox = agent.position.x - position.x, oz = agent.position.z - position.z;
        const float distanceSqr = ox * ox + oz * oz;
        // Agents on one spot give no direction to push in; CollisionResolution deals with them.
        if (distanceSqr < 0.00001f)
            continue;
        const float distance = std::sqrt(distanceSqr);
        if (distance > reach)
            continue;
        const float f = PriorityFactor(agent.params.priority, m_Agents[other].params.priority, 1.0f, 2.0f);
        const float ratio = distance / reach;
        // Falls from 0.7 at contact of the centres to 0 at the edge of the reach. At half the
        // reach it is 0.7 * 0.75 = 0.525, and twice that for a more important neighbour.
        const float weight = 0.7f * (1.0f - ratio * ratio) * f;
        sumX += ox * weight / distance;
        sumZ += oz * weight / distance;
        counted += 1.0f;
    }
    if (!(counted > 0.0001f))
        return;
    Vector3f& desired = agent.desiredVelocity;
    desired.x += sumX / counted;
    desired.z += sumZ / counted;
    const float lengthSqr = desired.x * desired.x + desired.z * desired.z;
    const float speedSqr = agent.desiredSpeed * agent.desiredSpeed;
    if (lengthSqr > speedSqr)
        desired = desired * (speedSqr / lengthSqr);
}

// Takes an index into the active list, not a slot, because neighbour ids are stored that way.
bool CrowdManager::ListsAsNeighbour(int slot, int activeIndex) const
{
    const CrowdAgentRecord& agent = m_Agents[slot];
    for (int k = 0; k < agent.neighbourCount; ++k)
        if (agent.neighbours[k].id == activeIndex)
            return true;
    return false;
}

// Chooses a velocity for each agent by sampling against its neighbours and walls, then moves the
// slice. ListsAsNeighbour reads the lists of agents in other slices, so the neighbour phase must
// be finished for all of them before this one starts.
void CrowdManager::AvoidancePhase(const Slice& slice)
{
    CrowdManager& crowd = *slice.crowd;
    VelocitySampler sampler;
    for (int i = slice.begin; i < slice.end; ++i)
    {
        const int slot = crowd.m_ActiveAgents[i];
        CrowdAgentRecord& agent = crowd.m_Agents[slot];
        if (agent.state == kCrowdAgentOnOffMeshLink)
            continue;
        if (!UsesAvoidance(agent.params))
        {
            agent.avoidanceVelocity = agent.desiredVelocity;
            continue;
        }
        sampler.Reset(agent.position, agent.params.radius, agent.params.height);
        for (int k = 0; k < agent.neighbourCount; ++k)
        {
            const int id = agent.neighbours[k].id;
            if (id < crowd.m_ActiveAgentCount)
            {
                const int other = crowd.m_ActiveAgents[id];
                const CrowdAgentRecord& neighbour = crowd.m_Agents[other];
                // A neighbour that does not see this agent leaves the whole evasion to it.
                const float weight = crowd.ListsAsNeighbour(other, i)
                                         ? PriorityFactor(agent.params.priority, neighbour.params.priority, 0.5f, 1.0f)
                                         : 1.0f;
                // The snapshot is used because another slice may already be integrating the live
                // position and velocity.
                const AgentSnapshot& seen = crowd.m_Snapshots[other];
                sampler.AddCircle(seen.position.x, seen.position.z, seen.velocity.x, seen.velocity.z,
                                  agent.params.radius + neighbour.params.radius, weight);
                continue;
            }
            const int j = id - crowd.m_ActiveAgentCount;
            if (j >= crowd.m_ActiveObstacleCount)
                continue;
            const CrowdObstacle& obstacle = crowd.m_Obstacles[crowd.m_ActiveObstacles[j]];
            if (obstacle.shape == kCrowdObstacleCapsule)
            {
                sampler.AddCapsule(obstacle.position, obstacle.extents, obstacle.axisY, obstacle.velocity);
            }
            else
            {
                Vector3f corners[8];
                ObstacleCorners(corners, obstacle);
                sampler.AddBox(corners, obstacle.velocity);
            }
        }
        for (int w = 0; w < agent.walls.GetCount(); ++w)
            sampler.AddWall(agent.walls.GetSegment(w).start, agent.walls.GetSegment(w).end);
        sampler.SampleAdaptive(agent.velocity, agent.desiredVelocity, agent.avoidanceVelocity,
                               crowd.m_AvoidanceParams[agent.params.obstacleAvoidanceType % kAvoidanceTypeCount],
                               agent.desiredSpeed, crowd.m_PredictionTime);
    }
    // Runs after the sampling loop, because Integrate overwrites the velocities that sampling
    // starts from.
    for (int i = slice.begin; i < slice.end; ++i)
        crowd.Integrate(crowd.m_ActiveAgents[i], slice.dt);
}

// The velocity is updated first and the position then moves by the new
// velocity (semi-implicit): the step taken is the one avoidance just chose
// for this update, and an agent that stopped stops at once instead of
// drifting one more step on its old velocity.
void CrowdManager::Integrate(int slot, float dt)
{
    CrowdAgentRecord& agent = m_Agents[slot];
    // Holds the position at the start of the step until MeasuredVelocityPhase turns it into a
    // velocity. It is stored before the early return, so agents on an off-mesh link are measured
    // too.
    agent.measuredVelocity = agent.position;
    if (agent.state == kCrowdAgentOnOffMeshLink)
        return;
    const float maxDelta = dt * agent.params.maxAcceleration;
    if ((agent.flags & kCrowdAgentFollowDesired) != 0)
    {
        // While braking or arriving, speeding up is limited by the acceleration but slowing down
        // takes effect at once, so the agent does not run past its goal. Both desired and
        // avoidance velocity are then set to what was really taken.
        if (SqrMagnitude(agent.desiredVelocity) > SqrMagnitude(agent.velocity))
            agent.velocity = MoveTowards(agent.velocity, agent.desiredVelocity, maxDelta);
        else
            agent.velocity = agent.desiredVelocity;
        agent.desiredVelocity = agent.velocity;
        agent.avoidanceVelocity = agent.velocity;
    }
    else
    {
        agent.velocity = MoveTowards(agent.velocity, agent.avoidanceVelocity, maxDelta);
    }
    agent.position += agent.velocity * dt;
}

// Pushes overlapping agents apart, and out of obstacles, over several rounds. It covers the whole
// active list and reads live positions, so it cannot run alongside a phase that moves agents.
void CrowdManager::CollisionResolution()
{
    for (int iteration = 0; iteration < kCollisionIterations; ++iteration)
    {
        for (int i = 0; i < m_ActiveAgentCount; ++i)
        {
            const int slot = m_ActiveAgents[i];
            CrowdAgentRecord& agent = m_Agents[slot];
            agent.displacement = Vector3f(0.0f, 0.0f, 0.0f);
            if (agent.state == kCrowdAgentOnOffMeshLink || !UsesAvoidance(agent.params))
                continue;
            const float radius = agent.params.radius;
            float counted = 0.0f;
            for (int k = 0; k < agent.neighbourCount; ++k)
            {
                const int id = agent.neighbours[k].id;
                if (id < m_ActiveAgentCount)
                {
                    const int other = m_ActiveAgents[id];
                    const CrowdAgentRecord& neighbour = m_Agents[other];
                    const float ox = agent.position.x - neighbour.position.x;
                    const float oz = agent.position.z - neighbour.position.z;
                    const float reach = radius + neighbour.params.radius;
                    const float distanceSqr = ox * ox + oz * oz;
                    if (distanceSqr > reach * reach)
                        continue;
                    const float distance = std::sqrt(distanceSqr);
                    if (distance < 0.0001f)
                    {
                        // On one spot: sideways to the way each wants to go,
                        // the two of a pair to opposite sides by slot order.
                        const Vector3f& dv = agent.desiredVelocity;
                        const Vector3f push = other < slot ? Vector3f(-dv.z, 0.0f, dv.x) : Vector3f(dv.z, 0.0f, -dv.x);
                        agent.displacement += push * 0.01f;
                    }
                    else
                    {
                        // Equal agents share the correction. With a reach of 1 and a distance of
                        // 0.8 the factor is 0.2 * 0.5 * 0.7 / 0.8 = 0.0875, which moves each by
                        // 0.07 and closes 0.14 of the overlap of 0.2; the next rounds work on the
                        // rest.
                        const float w = PriorityFactor(agent.params.priority, neighbour.params.priority, 0.5f, 1.0f);
                        const float factor = (reach - distance) * w * 0.7f / distance;
                        agent.displacement += Vector3f(ox, 0.0f, oz) * factor;
                    }
                    counted += 1.0f;
                    continue;
                }
                const int j = id - m_ActiveAgentCount;
                if (j >= m_ActiveObstacleCount)
                    continue;
                const CrowdObstacle& obstacle = m_Obstacles[m_ActiveObstacles[j]];
                const float lo = agent.position.y, hi = agent.position.y + agent.params.height;
                float depth = 0.0f;
                int hit;
                if (obstacle.shape == kCrowdObstacleCapsule)
                {
                    hit = CapsuleFootprintPenetration(depth, obstacle.position, obstacle.extents, obstacle.axisY,
                                                      agent.position, radius, lo, hi);
                }
                else
                {
                    Vector3f corners[8];
                    ObstacleCorners(corners, obstacle);
                    hit = BoxFootprintPenetration(depth, corners, agent.position, radius, lo, hi);
                }
                if (hit == 0)
                    continue;
                float ox = agent.position.x - obstacle.position.x, oz = agent.position.z - obstacle.position.z;
                const float distance = std::sqrt(ox * ox + oz * oz);
                if (distance < 0.0001f)
                {
                    // Agent and obstacle share a centre, so there is no direction to normalise;
                    // any fixed one will do to get it out.
                    ox = 1.0f;
                    oz = 0.0f;
                }
                else
                {
                    ox /= distance;
                    oz /= distance;
                }
                agent.displacement += Vector3f(ox, 0.0f, oz) * (depth * 0.7f);
                counted += 1.0f;
            }
            // The average keeps an agent in a dense group from being thrown by the sum of all its
            // pushes.
            if (counted > 0.0001f)
                agent.displacement *= 1.0f / counted;
        }
        // Positions change only after all displacements are known, so the order of the agents in
        // the list does not affect a round.
        for (int i = 0; i < m_ActiveAgentCount; ++i)
        {
            CrowdAgentRecord& agent = m_Agents[m_ActiveAgents[i]];
            agent.position += agent.displacement;
        }
    }
}

void CrowdManager::MoveAlongSurfacePhase(const Slice& slice)
{
    CrowdManager& crowd = *slice.crowd;
    for (int i = slice.begin; i < slice.end; ++i)
        crowd.MoveAlongSurface(crowd.m_ActiveAgents[i], *slice.query);
}

// Brings the freely moved position back onto the mesh by walking the corridor start to it, then
// takes the position from the corridor. Corners and remaining distance are worked out again from
// there, as the next update's path check and neighbour phase read the corners before steering
// renews them.
void CrowdManager::MoveAlongSurface(int slot, NavMeshQuery& query)
{
    CrowdAgentRecord& agent = m_Agents[slot];
    if (agent.state == kCrowdAgentOnOffMeshLink)
    {
        agent.remainingDistance = INFINITY;
        return;
    }
    AgentCorridor& corridor = agent.corridor;
    corridor.MoveStart(agent.position.GetPtr(), query, m_Filters[slot]);
    const float* p = corridor.GetPosition();
    agent.position = Vector3f(p[0], p[1], p[2]);
    // An agent without a valid path keeps just the polygon it stands on, so its corridor does not
    // grow as it is pushed around.
    if (agent.state == kCrowdAgentInvalid)
        corridor.Reset(corridor.FirstPoly(), agent.position.GetPtr());
    corridor.GetCorners(query, agent.cornerPoints, agent.cornerFlags, agent.cornerRefs, &agent.cornerCount,
                        CrowdAgentRecord::kMaxCorners);
    agent.remainingDistance = ComputeRemainingDistance(corridor, agent.position.GetPtr(), agent.cornerPoints,
                                                       agent.cornerFlags, agent.cornerCount);
    // Comes last, so that the corners and the remaining distance are based on the corridor's
    // position and not on the height lookup.
    if (m_HeightQuery != nullptr && m_HeightQuery->HasData())
        m_HeightQuery->GetHeight(agent.position);
}

void CrowdManager::MeasuredVelocityPhase(const Slice& slice)
{
    CrowdManager& crowd = *slice.crowd;
    const float inverse = slice.dt > 0.0f ? 1.0f / slice.dt : 0.0f;
    for (int i = slice.begin; i < slice.end; ++i)
    {
        CrowdAgentRecord& agent = crowd.m_Agents[crowd.m_ActiveAgents[i]];
        // Until here the field holds the start position that Integrate stored, so this must run
        // once after each integration. The result includes collision pushes and the mesh
        // constraint; a dt of zero gives zero velocity.
        agent.measuredVelocity = (agent.position - agent.measuredVelocity) * inverse;
    }
}
