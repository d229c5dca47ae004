#pragma once

#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

// A lock-free queue of instance ids for exactly one producer (the loading
// thread) and one consumer (the main thread). Ids live in a chain of blocks
// whose capacities are powers of two; the producer links a new block when
// the one it writes is full, the consumer frees a block once it has read it
// out and a later one exists. Block positions are byte counters that only
// grow; the producer writes an id before it publishes the new position, the
// consumer reads one before it publishes its own.
class InstanceIDQueue
{
public:
    enum
    {
        kFirstBlockSize = 4096,
    };

    // A size limit of -1 bytes means none.
    explicit InstanceIDQueue(MemLabelIdentifier label, int32_t sizeLimit = -1);
    ~InstanceIDQueue();
    InstanceIDQueue(const InstanceIDQueue&) = delete;
    InstanceIDQueue& operator=(const InstanceIDQueue&) = delete;

    // Producer. False when the id was not stored (the size limit is reached).
    bool Push(int32_t instanceID);
    // Consumer. False when nothing is readable.
    bool Pop(int32_t& instanceID);
    // Consumer: every block is freed but an empty first one of the first size.
    void FreeBlocks();

    int32_t GetQueuedBytes() const;
    int32_t GetTotalCapacity() const;
    int GetBlockCount() const;

private:
    struct Block
    {
        uint8_t* data;
        uint8_t ownsData;
        MemLabelIdentifier label;
        uint32_t capacity;
        volatile uint32_t readPosition;
        volatile uint32_t writePosition;
        Block* volatile next;
    };

    Block* NewBlock(uint32_t capacity);
    void DeleteBlock(Block* block);

    int32_t m_SizeLimit;
    uint32_t m_FirstBlockSize;
    MemLabelIdentifier m_Label;
    volatile int32_t m_TotalCapacity;
    volatile int32_t m_QueuedBytes;
    Block* m_ReadBlock;
    Block* m_WriteBlock;
};
