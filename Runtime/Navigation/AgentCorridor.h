#pragma once

#include <cstdint>

#include "Runtime/Navigation/NavMeshQuery.h"

// The polygons an agent follows from the one it stands on to the one of its
// target. The start is kept short as the agent moves, and every search that
// changes the path works on the owned array, grown only in whole growth steps.
class AgentCorridor
{
public:
    enum : uint8_t
    {
        kValid = 1,
        kPartial = 2,
    };
    static constexpr int kMaxCorners = 4;

    // A plain record: the crowd keeps corridors in pools it moves as bytes, so
    // the owner releases the path explicitly.
    bool Init(const NavTileStore* store, int growthStep);
    void Release();

    void Reset(NavRef ref, const float* point);
    // The polygon under the agent replaces the first one, at the given point.
    void FixStart(NavRef ref, const float* point);
    // path[from .. to] (inclusive; to may be the count to replace the rest)
    // becomes refs; a path that cannot grow keeps what fits.
    void ReplaceRange(int from, int to, const NavRef* refs, int count);
    void SetTargetOnLastPoly(const float* target, const NavMeshQuery& query);
    void Clear();
    // False when the path could not grow to hold count polygons; the corridor is then unchanged.
    bool SetPath(const float* target, const NavMeshQuery& query, const NavRef* path, int count, bool partial);
    void SnapToTarget();
    void MoveStart(const float* point, NavMeshQuery& query, const NavQueryFilter& filter);
    void ShortcutTowards(const float* point, const NavMeshQuery& query, const NavQueryFilter& filter);
    void ReplanStart(NavMeshQuery& query, const NavQueryFilter& filter);
    bool EnterOffMeshLink(NavRef ref, float* linkStart, float* linkEnd);
    bool MoveTargetWithin(NavRef ref, const float* point);
    NavMeshStatus GetCorners(const NavMeshQuery& query, float* points, uint8_t* flags, NavRef* refs, int* count,
                             int maxCorners) const;

    void SetValid(bool valid) { m_Flags = valid ? uint8_t(m_Flags | kValid) : uint8_t(m_Flags & ~kValid); }
    bool IsValid() const { return (m_Flags & kValid) != 0; }
    bool IsPartial() const { return (m_Flags & kPartial) != 0; }
    bool IsStale() const;
    void SetStale(bool stale);
    void SetChangeStamp(int stamp) { m_ChangeStamp = stamp; }
    int GetChangeStamp() const { return m_ChangeStamp; }

    const float* GetPosition() const { return m_Position; }
    const float* GetTarget() const { return m_Target; }
    void SetPosition(const float* p);
    void SetTarget(const float* p);
    const NavRef* GetPath() const { return m_Path; }
    int GetPathCount() const { return m_Count; }
    int GetCapacity() const { return m_Capacity; }
    NavRef FirstPoly() const { return m_Count > 0 ? m_Path[0] : 0; }
    NavRef LastPoly() const { return m_Count > 0 ? m_Path[m_Count - 1] : 0; }

private:
    bool Reserve(int count);

    float m_Position[3] = {0, 0, 0};
    float m_Target[3] = {0, 0, 0};
    const NavTileStore* m_Store = nullptr;
    NavRef* m_Path = nullptr;
    int m_Count = 0;
    int m_Capacity = 0;
    int m_GrowthStep = 32;
    uint8_t m_Flags = 0;
    int m_ChangeStamp = 0;
};

// Joins polygons a walk or a search visited to the start of a path through
// the last polygon both share; the new count.
int JoinVisitedAtStart(NavRef* path, int count, int capacity, const NavRef* visited, int visitedCount);
int JoinShortcutAtStart(NavRef* path, int count, int capacity, const NavRef* visited, int visitedCount);

// The nearest walls around an agent, closest first.
struct AgentWallSegment
{
    float start[3];
    float end[3];
    float distanceSqr;
};

class AgentWalls
{
public:
    static constexpr int kMaxSegments = 8;

    void Reset();
    void Update(NavRef ref, const float* point, float range, NavMeshQuery& query, const NavQueryFilter& filter);
    // Keeps the list sorted; a full list keeps its eight closest.
    void Insert(const float* start, const float* end, float distanceSqr);

    const float* GetCentre() const { return m_Centre; }
    int GetCount() const { return m_Count; }
    const AgentWallSegment& GetSegment(int i) const { return m_Segments[i]; }

private:
    float m_Centre[3];
    AgentWallSegment m_Segments[kMaxSegments];
    int m_Count;
};

float ComputeRemainingDistance(const AgentCorridor& corridor, const float* position, const float* cornerPoints,
                               const uint8_t* cornerFlags, int cornerCount);
float DistanceToGoalWithin(const AgentCorridor& corridor, const float* position, const float* cornerPoints,
                           const uint8_t* cornerFlags, int cornerCount, float range);
