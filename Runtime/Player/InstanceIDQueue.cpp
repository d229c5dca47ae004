/*
 * Passes ids from one thread to another without a lock by giving each side a position of its own.
 * Push copies an id into the write block and advances writePosition; Pop copies from the read
 * block, advances readPosition and retires a drained block that has a successor. A block works as
 * a ring while the consumer keeps up, so the chain grows just when a block is completely full of
 * unread ids. Both sides update the byte and capacity totals atomically.
 */
#include "Runtime/Player/InstanceIDQueue.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
const uint32_t kIDSize = sizeof(int32_t);

// Rounds 12288 up to 16384 and turns 0 into 1. The value must not exceed 2^31, the largest power a
// uint32_t holds.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
}  // namespace

InstanceIDQueue::InstanceIDQueue(MemLabelIdentifier label, int32_t sizeLimit)
    : m_SizeLimit(sizeLimit),
      m_FirstBlockSize(kFirstBlockSize),
      m_Label(label),
      m_TotalCapacity(0),
      m_QueuedBytes(0),
      m_ReadBlock(nullptr),
      m_WriteBlock(nullptr)
{
    m_ReadBlock = m_WriteBlock = NewBlock(m_FirstBlockSize);
    m_TotalCapacity = (int32_t)m_FirstBlockSize;
}

InstanceIDQueue::~InstanceIDQueue()
{
    Block* block = m_ReadBlock;
    while (block != nullptr)
    {
        Block* next = block->next;
        DeleteBlock(block);
        block = next;
    }
}

InstanceIDQueue::Block* InstanceIDQueue::NewBlock(uint32_t capacity)
{
    Block* block = VANTU_NEW(Block, m_Label);
    block->data =
        static_cast<uint8_t*>(AllocateWithLabel(capacity, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
    block->ownsData = 1;
    block->label = m_Label;
    block->capacity = capacity;
    block->readPosition = 0;
    block->writePosition = 0;
    block->next = nullptr;
    return block;
}

void InstanceIDQueue::DeleteBlock(Block* block)
{
    if (block->ownsData)
        FreeWithLabel(block->data, block->label);
    VANTU_DELETE(block, m_Label);
}

bool InstanceIDQueue::Push(int32_t instanceID)
{
    Block* block = m_WriteBlock;
    const uint32_t write = block->writePosition;
    const uint32_t read = AtomicLoad(&block->readPosition);
    const uint32_t mask = block->capacity - 1;
    // The smaller of the room before the buffer's end and the free room overall. Positions are
    // masked into offsets: at capacity 4096, write 4100 and read 4096 give offset 4 and 4092
    // bytes. Unsigned subtraction stays right when the counters wrap.
    const uint32_t contiguous = std::min(block->capacity - (write & mask), block->capacity - (write - read));
    const int32_t queued = AtomicLoad(&m_QueuedBytes);
    // With a limit of 10 and 8 bytes queued, 2 are allowed; that is less than an id, so nothing is
    // stored.
    const uint32_t allowed =
        m_SizeLimit < 0 ? kIDSize : (uint32_t)std::clamp(m_SizeLimit - queued, 0, (int32_t)kIDSize);
    bool stored = false;
    if (std::min(contiguous, allowed) == kIDSize)
    {
        std::memcpy(block->data + (write & mask), &instanceID, kIDSize);
        AtomicAdd(&block->writePosition, kIDSize);
        AtomicAdd(&m_QueuedBytes, (int32_t)kIDSize);
        stored = true;
    }
    const bool atLimit = m_SizeLimit >= 0 && AtomicLoad(&m_QueuedBytes) >= m_SizeLimit;
    if (block->writePosition == AtomicLoad(&block->readPosition) + block->capacity && !atLimit)
    {
        // Blocks go 4096, 4096, 8192, 16384 ...: each as large as all before it.
        Block* next = NewBlock(NextPowerOfTwo((uint32_t)AtomicLoad(&m_TotalCapacity)));
        // Counted before the link is visible, since the consumer may subtract the full block as
        // soon as it sees the link.
        AtomicAdd(&m_TotalCapacity, (int32_t)next->capacity);
        AtomicStore(&block->next, next);
        // Once linked, the old block may be freed at any moment, so Push does not touch it again.
        m_WriteBlock = next;
    }
    return stored;
}

bool InstanceIDQueue::Pop(int32_t& instanceID)
{
    for (;;)
    {
        Block* block = m_ReadBlock;
        const uint32_t read = block->readPosition;
        const uint32_t mask = block->capacity - 1;
        // The producer links the next block only after its last write here:
        // a link seen first means the write position read after it is final.
        Block* next = AtomicLoad(&block->next);
        const uint32_t readable = std::min(block->capacity - (read & mask), AtomicLoad(&block->writePosition) - read);
        if (readable >= kIDSize)
        {
            std::memcpy(&instanceID, block->data + (read & mask), kIDSize);
            AtomicAdd(&block->readPosition, kIDSize);
            AtomicAdd(&m_QueuedBytes, -(int32_t)kIDSize);
            // Read again because the producer may have linked a block since; the drained one is
            // then retired at once, not by the next call.
            next = AtomicLoad(&block->next);
            if (next != nullptr && block->readPosition == AtomicLoad(&block->writePosition))
            {
                AtomicAdd(&m_TotalCapacity, -(int32_t)block->capacity);
                m_ReadBlock = next;
                DeleteBlock(block);
            }
            return true;
        }
        // Empty. The last id here may have been read before the producer
        // moved on: the block is done once a later one exists.
        if (next == nullptr)
            return false;
        AtomicAdd(&m_TotalCapacity, -(int32_t)block->capacity);
        m_ReadBlock = next;
        DeleteBlock(block);
    }
}

// Replaces the write block as well, so no Push may run meanwhile. Unread ids are dropped.
void InstanceIDQueue::FreeBlocks()
{
    Block* block = m_ReadBlock;
    while (block != nullptr)
    {
        Block* next = block->next;
        DeleteBlock(block);
        block = next;
    }
    m_ReadBlock = m_WriteBlock = NewBlock(m_FirstBlockSize);
    m_TotalCapacity = (int32_t)m_FirstBlockSize;
    m_QueuedBytes = 0;
}

int32_t InstanceIDQueue::GetQueuedBytes() const
{
    return AtomicLoad(&m_QueuedBytes);
}

int32_t InstanceIDQueue::GetTotalCapacity() const
{
    return AtomicLoad(&m_TotalCapacity);
}

// Walks from the read block, which Pop can free, so it belongs on the consumer's thread.
int InstanceIDQueue::GetBlockCount() const
{
    int count = 0;
    for (Block* block = m_ReadBlock; block != nullptr; block = AtomicLoad(&block->next))
        ++count;
    return count;
}
