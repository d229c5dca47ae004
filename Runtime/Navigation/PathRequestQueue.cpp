/*
 * Runs one path search at a time in slices. Request fills the single slot and returns a handle,
 * Update begins and steps the search and then copies the path into the slot, and Result hands the
 * path out and empties the slot. A status of 0 means requested but not begun, the in-progress bit
 * means searching, and other values mean finished, failures included. Requests are refused until
 * Init has succeeded.
 */
#include "Runtime/Navigation/PathRequestQueue.h"

#include <cstring>

#include "Runtime/Navigation/NavMeshAllocatorHooks.h"

bool PathRequestQueue::Init(const NavTileStore* store, int growthStep, int maxNodes)
{
    // The capacity below is maxNodes rounded up to whole steps: 1000 nodes with a step of 32 give
    // 1024.
    growthStep = growthStep > 0 ? growthStep : 32;
    // A search never returns more polygons than it has nodes: the buffer is
    // sized once here, so updates never allocate.
    const int capacity = (maxNodes + growthStep - 1) / growthStep * growthStep;
    NavMeshQuery* query = NavMeshQuery::Create(store, maxNodes);
    NavRef* path = static_cast<NavRef*>(NavMeshTileAlloc(sizeof(NavRef) * size_t(capacity > 0 ? capacity : 1)));
    if (query == nullptr || path == nullptr)
    {
        NavMeshQuery::Destroy(query);
        NavMeshTileFree(path);
        return false;
    }
    // The old state goes only once both new objects exist, so a failed Init leaves a working queue
    // as it was.
    Release();
    m_Store = store;
    m_Query = query;
    m_GrowthStep = growthStep;
    m_Slot.path = path;
    m_Slot.pathCapacity = capacity;
    return true;
}

void PathRequestQueue::Release()
{
    NavMeshTileFree(m_Slot.path);
    // This also clears the path pointer, so a later Release does not free the same buffer twice.
    m_Slot = Slot{};
    m_NextHandle = 1;
    NavMeshQuery::Destroy(m_Query);
    m_Query = nullptr;
    m_Store = nullptr;
}

int PathRequestQueue::Request(NavRef startRef, NavRef endRef, const float* startPos, const float* endPos,
                              const NavQueryFilter& filter)
{
    if (m_Slot.handle != 0 || m_Query == nullptr)
        return 0;
    const int handle = m_NextHandle;
    // Skips 0, which stands for no request.
    m_NextHandle = m_NextHandle == -1 ? 1 : m_NextHandle + 1;
    m_Slot.handle = handle;
    m_Slot.startRef = startRef;
    m_Slot.endRef = endRef;
    memcpy(m_Slot.startPos, startPos, sizeof(m_Slot.startPos));
    memcpy(m_Slot.endPos, endPos, sizeof(m_Slot.endPos));
    m_Slot.filter = filter;
    m_Slot.status = 0;
    m_Slot.pathCount = 0;
    m_Slot.keepAlive = 0;
    m_Slot.changeStamp = 0;
    m_Slot.invalidated = false;
    return handle;
}

int PathRequestQueue::Update(int budget)
{
    if (m_Slot.handle == 0)
        return 0;
    if (m_Slot.status != 0 && (m_Slot.status & kNavMeshInProgress) == 0)
    {
        // Finished: kept for two updates, emptied by the third.
        if (++m_Slot.keepAlive > kKeepAliveUpdates)
            Clear();
        return 0;
    }
    if (m_Slot.status == 0)
    {
        m_Slot.status =
            m_Query->BeginPathSearch(m_Slot.startRef, m_Slot.endRef, m_Slot.startPos, m_Slot.endPos, &m_Slot.filter);
        // An Invalidate that came before the search began keeps the stamp at 0.
        m_Slot.changeStamp = m_Slot.invalidated ? 0 : m_Store->ChangeStamp();
    }
    int used = 0;
    if ((m_Slot.status & kNavMeshInProgress) != 0)
        m_Slot.status = m_Query->StepPathSearch(budget, &used);
    if (NavMeshStatusSucceeded(m_Slot.status))
    {
        m_Slot.status = m_Query->EndPathSearch(nullptr);
        if (NavMeshStatusSucceeded(m_Slot.status))
        {
            const NavMeshStatus copied = m_Query->CopyPathResult(m_Slot.path, &m_Slot.pathCount, m_Slot.pathCapacity);
            // A failed copy replaces the whole status; a successful one only adds its detail bits.
            m_Slot.status = NavMeshStatusSucceeded(copied) ? (m_Slot.status | (copied & kNavMeshStatusDetailMask))
                                                           : kNavMeshFailure;
        }
    }
    return used;
}

NavMeshStatus PathRequestQueue::Status(int handle) const
{
    // An empty slot holds handle 0, so 0 must not count as a match.
    return handle != 0 && handle == m_Slot.handle ? m_Slot.status : kNavMeshFailure;
}

NavMeshStatus PathRequestQueue::Result(int handle, NavRef* buffer, int capacity, int* count, float* endPos,
                                       int* changeStamp)
{
    *count = 0;
    if (handle == 0 || handle != m_Slot.handle)
        return kNavMeshFailure;
    const NavMeshStatus status = m_Slot.status;
    const int n = m_Slot.pathCount < capacity ? m_Slot.pathCount : capacity;
    if (n > 0)
        memcpy(buffer, m_Slot.path, sizeof(NavRef) * size_t(n));
    *count = n;
    // This is the requested end position, even if the path stops short of it.
    memcpy(endPos, m_Slot.endPos, sizeof(m_Slot.endPos));
    *changeStamp = m_Slot.changeStamp;
    // A result can be taken once; taking it during a search abandons that search.
    Clear();
    return status;
}

// The search goes on, but its result carries stamp 0. Finished results keep their stamp.
void PathRequestQueue::Invalidate(int handle)
{
    if (handle != 0 && handle == m_Slot.handle && (m_Slot.status == 0 || (m_Slot.status & kNavMeshInProgress) != 0))
    {
        m_Slot.changeStamp = 0;
        m_Slot.invalidated = true;
    }
}

// The path buffer stays for the next request, which resets the remaining fields.
void PathRequestQueue::Clear()
{
    m_Slot.handle = 0;
    m_Slot.status = 0;
    m_Slot.pathCount = 0;
    m_Slot.keepAlive = 0;
}
