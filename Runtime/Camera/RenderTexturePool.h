#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>

class RenderTexture;

// Bits of a temporary texture request's flags.
enum
{
    kTempBufferCube = 1 << 0,
    // The contents of a reused texture need not be kept.
    kTempBufferDiscardContents = 1 << 1,
    // Passed to the texture's depth surface when it is created.
    kTempBufferDepthOption = 1 << 2,
};

// Fixed-size blocks carved from 32 KiB pages, so that taking and releasing
// temporaries never reaches the general heap once the pages exist.
class PoolNodeBlocks
{
public:
    PoolNodeBlocks(size_t blockSize, const char* name);
    ~PoolNodeBlocks();
    PoolNodeBlocks(const PoolNodeBlocks&) = delete;
    PoolNodeBlocks& operator=(const PoolNodeBlocks&) = delete;

    void* Allocate();
    void Deallocate(void* block);
    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetPageCount() const { return m_PageCount; }
    const char* GetName() const { return m_Name; }

    static const size_t kPageSize = 32768;

private:
    struct Page
    {
        Page* next;
    };
    size_t m_BlockSize;
    const char* m_Name;
    void* m_FreeBlocks;
    Page* m_Pages;
    size_t m_PageCount;
};

// Single nodes of a node-based container from a PoolNodeBlocks made for the
// node's size on first use; anything else from the labelled heap.
template <class T>
class PoolNodeAllocator
{
public:
    typedef T value_type;
    explicit PoolNodeAllocator(PoolNodeBlocks** blocks) noexcept : m_Blocks(blocks) {}
    template <class U>
    PoolNodeAllocator(const PoolNodeAllocator<U>& other) noexcept : m_Blocks(other.m_Blocks)
    {
    }
    T* allocate(size_t count);
    void deallocate(T* p, size_t count) noexcept;
    template <class U>
    bool operator==(const PoolNodeAllocator<U>& other) const noexcept
    {
        return m_Blocks == other.m_Blocks;
    }
    template <class U>
    bool operator!=(const PoolNodeAllocator<U>& other) const noexcept
    {
        return m_Blocks != other.m_Blocks;
    }
    PoolNodeBlocks** m_Blocks;
};

namespace RenderTexturePoolDetail
{
PoolNodeBlocks* MakeNodeBlocks(size_t blockSize);
size_t RoundedBlockSize(size_t size);
void* AllocateFromHeap(size_t bytes);
void FreeToHeap(void* p);
}  // namespace RenderTexturePoolDetail

template <class T>
T* PoolNodeAllocator<T>::allocate(size_t count)
{
    using namespace RenderTexturePoolDetail;
    if (count == 1)
    {
        if (*m_Blocks == nullptr)
            *m_Blocks = MakeNodeBlocks(sizeof(T));
        if ((*m_Blocks)->GetBlockSize() == RoundedBlockSize(sizeof(T)))
            return static_cast<T*>((*m_Blocks)->Allocate());
    }
    return static_cast<T*>(AllocateFromHeap(count * sizeof(T)));
}

template <class T>
void PoolNodeAllocator<T>::deallocate(T* p, size_t count) noexcept
{
    using namespace RenderTexturePoolDetail;
    if (count == 1 && *m_Blocks != nullptr && (*m_Blocks)->GetBlockSize() == RoundedBlockSize(sizeof(T)))
        (*m_Blocks)->Deallocate(p);
    else
        FreeToHeap(p);
}

// Lends render textures for a pass or a frame. A released texture waits,
// free, for the next request with exactly its description; one nobody asks
// for is destroyed once it has been free for longer than the collection's
// age. Main thread only.
class RenderTexturePool
{
public:
    RenderTexturePool();
    ~RenderTexturePool();
    RenderTexturePool(const RenderTexturePool&) = delete;
    RenderTexturePool& operator=(const RenderTexturePool&) = delete;

    // A texture the caller now holds, or null when the request cannot be
    // met. A width or height below 1 takes the current camera's pixel size,
    // -n dividing it by n.
    RenderTexture* GetTemporaryTexture(int width, int height, int depthFormat, int colorFormat, uint32_t flags,
                                       int readWrite, int antiAliasing);
    void ReleaseTemporaryTexture(RenderTexture* texture);
    // Advances the clock, then destroys free textures older than maxAge.
    void GarbageCollect(int maxAge);
    void DestroyAllBuffers();

    size_t GetFreeCount() const { return m_FreeCount; }
    size_t GetTakenCount() const { return m_TakenBuffers.size(); }
    bool IsTaken(const RenderTexture* texture) const;
    int GetCreatedCount() const { return m_CreatedCount; }
    int GetFrameCounter() const { return m_FrameCounter; }

private:
    struct FreeEntry
    {
        FreeEntry* previous;
        FreeEntry* next;
        int32_t frameStamp;
        int32_t texture;
    };
    typedef std::set<int32_t, std::less<int32_t>, PoolNodeAllocator<int32_t>> TakenSet;

    void Unlink(FreeEntry* entry);
    void DestroyEntry(FreeEntry* entry);

    PoolNodeBlocks* m_TakenBlocks;
    PoolNodeBlocks m_EntryBlocks;
    FreeEntry* m_FreeFirst;
    FreeEntry* m_FreeLast;
    size_t m_FreeCount;
    TakenSet m_TakenBuffers;
    int32_t m_CreatedCount;
    int32_t m_FrameCounter;
};

// The process's pool; null before CreateRenderTexturePool and after
// DestroyRenderTexturePool.
RenderTexturePool* GetRenderTexturePool();
void CreateRenderTexturePool();
void DestroyRenderTexturePool();
// The player loop's once-a-frame collection: textures free for 15 frames go.
void CollectRenderTexturePoolEachFrame();
// After a level load every free texture goes; taken ones stay.
void CollectRenderTexturePoolAfterLevelLoad();
