/*
 * Hands out view ids from free ranges and maps an id back to its player by dividing its index by
 * the batch size. A batch number is a position in the owner table, so entries are only appended
 * until Reset clears them all.
 */
#include "Runtime/Network/NetworkViewIDAllocator.h"

#include <algorithm>

void NetworkViewIDAllocator::Reset(int batchSize, int minimumAvailable, NetworkPlayer serverIndex,
                                   NetworkPlayer ownIndex)
{
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_ServerIndex = serverIndex;
    m_OwnIndex = ownIndex;
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_FreeRanges.clear();
    m_RequestedBatches = 0;
}

int NetworkViewIDAllocator::AddBatchOwner(NetworkPlayer player)
{
    m_BatchOwners.push_back(player);
    return static_cast<int>(m_BatchOwners.size()) - 1;
}

void NetworkViewIDAllocator::AddFreeBatch(int batch)
{
    // Id 0 is the unassigned id: batch 0 starts at 1.
    if (batch == 0)
        m_FreeRanges.push_back(Range{1, m_BatchSize - 1});
    else
        m_FreeRanges.push_back(Range{batch * m_BatchSize, m_BatchSize});
}

void NetworkViewIDAllocator::AddOwnBatch(int batch)
{
    m_OwnBatches.push_back(batch);
    m_FreeRanges.push_back(Range{batch * m_BatchSize, m_BatchSize});
}

int NetworkViewIDAllocator::BatchesNeeded() const
{
    // Batches requested but not yet received count as free, so repeated calls do not ask twice.
    int free = m_BatchSize * m_RequestedBatches;
    for (const Range& range : m_FreeRanges)
        free += range.count;
    // Rounds the shortfall up to whole batches: with minimum 100 and size 50, 0 free gives 99 / 50
    // + 1 = 2, and 60 free gives 39 / 50 + 1 = 1.
    if (m_MinimumAvailable > free && m_BatchSize > 0)
        return (m_MinimumAvailable - 1 - free) / m_BatchSize + 1;
    return 0;
}

NetworkViewID NetworkViewIDAllocator::AllocateID()
{
    if (m_FreeRanges.empty())
        return NetworkViewID::GetUnassigned();
    Range& range = m_FreeRanges.front();
    NetworkViewID id = NetworkViewID::AllocatedID(static_cast<uint32_t>(range.first));
    ++range.first;
    // A used-up range goes at once, so the front range has an id left whenever the list is not
    // empty. The reference must not be used after the erase.
    if (--range.count <= 0)
        m_FreeRanges.erase(m_FreeRanges.begin());
    return id;
}

NetworkPlayer NetworkViewIDAllocator::FindOwner(const NetworkViewID& id) const
{
    if (id.IsSceneID())
        return m_ServerIndex;
    if (m_BatchSize <= 0)
        return -1;
    const int batch = static_cast<int>(id.GetIndex() / static_cast<uint32_t>(m_BatchSize));
    // A peer with own batches can tell only its own from the rest: at size 50 with own batch 2, id
    // 120 is its own, while id 160 is put down to the server.
    if (!m_OwnBatches.empty())
        return std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end() ? m_OwnIndex
                                                                                                : m_ServerIndex;
    if (batch < 0 || static_cast<size_t>(batch) >= m_BatchOwners.size())
        return -1;
    return m_BatchOwners[static_cast<size_t>(batch)];
}

int NetworkViewIDAllocator::CountBatchesOf(NetworkPlayer player) const
{
    int count = 0;
    for (int32_t owner : m_BatchOwners)
        count += owner == player ? 1 : 0;
    return count;
}
