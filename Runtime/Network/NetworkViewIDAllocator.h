#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Network/NetworkViewID.h"

// Deals out allocated view ids in batches: the server owns the id space and
// hands batches to players; every peer takes ids from the batches it holds.
class NetworkViewIDAllocator
{
public:
    NetworkViewIDAllocator() { Reset(50, 100, 0, -1); }

    void Reset(int batchSize, int minimumAvailable, NetworkPlayer serverIndex, NetworkPlayer ownIndex);
    // Server: the batch number, the owner table's length before the append.
    int AddBatchOwner(NetworkPlayer player);
    void AddFreeBatch(int batch);
    void AddOwnBatch(int batch);
    int BatchesNeeded() const;
    NetworkViewID AllocateID();
    NetworkPlayer FindOwner(const NetworkViewID& id) const;

    // Client: batch requests sent and not answered yet.
    void AddRequestedBatches(int count) { m_RequestedBatches += count; }
    void ReceivedRequestedBatch()
    {
        if (m_RequestedBatches > 0)
            --m_RequestedBatches;
    }
    int GetRequestedBatches() const { return m_RequestedBatches; }
    // Server: batches dealt out in all, and to one player.
    int GetBatchCount() const { return static_cast<int>(m_BatchOwners.size()); }
    int CountBatchesOf(NetworkPlayer player) const;

    int GetBatchSize() const { return m_BatchSize; }
    int GetMinimumAvailable() const { return m_MinimumAvailable; }

private:
    struct Range
    {
        int32_t first;
        int32_t count;
    };
    std::vector<int32_t> m_BatchOwners;
    std::vector<int32_t> m_OwnBatches;
    std::vector<Range> m_FreeRanges;
    int m_BatchSize = 50;
    int m_MinimumAvailable = 100;
    int m_RequestedBatches = 0;
    NetworkPlayer m_OwnIndex = -1;
    NetworkPlayer m_ServerIndex = 0;
};
