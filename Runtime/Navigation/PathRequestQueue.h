#pragma once

#include <cstdint>

#include "Runtime/Navigation/NavMeshQuery.h"

// One sliced path search at a time for the crowd, run a budget of iterations
// per update. A finished result waits in the slot for two further updates.
class PathRequestQueue
{
public:
    static constexpr int kKeepAliveUpdates = 2;

    PathRequestQueue() = default;
    PathRequestQueue(const PathRequestQueue&) = delete;
    PathRequestQueue& operator=(const PathRequestQueue&) = delete;
    ~PathRequestQueue() { Release(); }

    bool Init(const NavTileStore* store, int growthStep, int maxNodes);
    void Release();

    // 0 while the slot is busy.
    int Request(NavRef startRef, NavRef endRef, const float* startPos, const float* endPos,
                const NavQueryFilter& filter);
    int Update(int budget);
    NavMeshStatus Status(int handle) const;
    NavMeshStatus Result(int handle, NavRef* buffer, int capacity, int* count, float* endPos, int* changeStamp);
    void Invalidate(int handle);
    void Clear();

    int CurrentHandle() const { return m_Slot.handle; }
    int ResultCount() const { return m_Slot.pathCount; }
    NavMeshQuery* GetQuery() const { return m_Query; }
    void SetNextHandle(int handle) { m_NextHandle = handle; }

private:
    struct Slot
    {
        int handle;
        float startPos[3];
        float endPos[3];
        NavRef startRef;
        NavRef endRef;
        NavRef* path;
        int pathCount;
        int pathCapacity;
        NavMeshStatus status;
        int keepAlive;
        int changeStamp;
        bool invalidated;
        NavQueryFilter filter;
    };

    Slot m_Slot{};
    int m_NextHandle = 1;
    int m_GrowthStep = 32;
    const NavTileStore* m_Store = nullptr;
    NavMeshQuery* m_Query = nullptr;
};
