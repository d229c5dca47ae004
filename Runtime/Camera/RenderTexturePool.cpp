/*
 * Lends out render textures that match a requested description and keeps returned ones for reuse
 * until they have lain idle too long. A pooled texture is known by its instance id, held either in
 * the taken set or in the free list: GetTemporaryTexture moves it to the first,
 * ReleaseTemporaryTexture to the second. Ids are resolved again at each use, so a texture
 * destroyed elsewhere is not dereferenced. GarbageCollect advances the clock that dates the free
 * entries and destroys the old ones. Free entries live in small fixed-size blocks cut from pages,
 * and a single global pool serves the free functions at the end.
 */
#include "Runtime/Camera/RenderTexturePool.h"

#include <new>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const char* const kNodeBlocksName = "RenderTexturePoolNodes";
// Hidden, not saved and not unloaded with the scene's assets.
const int kPoolTextureHideFlags = 61;
const int kOnAfterLoadFromCode = 4;

RenderTexturePool* g_RenderTexturePool = nullptr;

// Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Null when the id no longer resolves or now names an object of another class.
RenderTexture* TextureOf(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFromClassID(ClassID(RenderTexture))
               ? static_cast<RenderTexture*>(object)
               : nullptr;
}

// Both dimensions come from the camera once either is below 1: -n divides
// its size by n, anything else takes it whole.
bool SizeFromCurrentCamera(int& width, int& height)
{
    // With a camera rectangle 1920 wide, a width of -2 gives 960, while 0 and -1 give 1920. A
    // positive width is replaced as well when only the height was below 1.
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return false;
    int rect[4];
    RoundToPixelRect(camera->GetPixelRect(true), rect);
    // Divided in 64 bits: the most negative int has no int negation.
    width = width < 0 ? int(rect[2] / -int64_t(width)) : rect[2];
    height = height < 0 ? int(rect[3] / -int64_t(height)) : rect[3];
    return true;
}
}  // namespace

namespace RenderTexturePoolDetail
{
// Rounds up to a multiple of 16: 40 becomes 55 & ~15 = 48, and 48 stays 48.
size_t RoundedBlockSize(size_t size)
{
    return (size + 15) & ~size_t(15);
}
PoolNodeBlocks* MakeNodeBlocks(size_t blockSize)
{
    return VANTU_NEW(PoolNodeBlocks, kMemPoolAlloc, blockSize, kNodeBlocksName);
}
void* AllocateFromHeap(size_t bytes)
{
    void* p = VANTU_MALLOC(kMemPoolAlloc, bytes);
    // Throws because standard containers expect an allocator to return memory or throw, never
    // null.
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void FreeToHeap(void* p)
{
    VANTU_FREE(kMemPoolAlloc, p);
}
}  // namespace RenderTexturePoolDetail

// A free block stores the pointer to the next free block in its own first bytes, so a block is
// never smaller than a pointer. A request for 4 bytes on a 64-bit platform becomes 8 and then 16.
PoolNodeBlocks::PoolNodeBlocks(size_t blockSize, const char* name)
    : m_BlockSize(RenderTexturePoolDetail::RoundedBlockSize(blockSize < sizeof(void*) ? sizeof(void*) : blockSize)),
      m_Name(name),
      m_FreeBlocks(nullptr),
      m_Pages(nullptr),
      m_PageCount(0)
{
}

// Frees whole pages, including blocks still handed out, and runs no destructors for what they
// hold. Users of the blocks must be finished with them first.
PoolNodeBlocks::~PoolNodeBlocks()
{
    while (m_Pages != nullptr)
    {
        Page* next = m_Pages->next;
        VANTU_FREE(kMemPoolAlloc, m_Pages);
        m_Pages = next;
    }
}

void* PoolNodeBlocks::Allocate()
{
    if (m_FreeBlocks == nullptr)
    {
        // The page's first 16 bytes link the pages; the rest is cut into
        // blocks that keep the 16-byte alignment.
        char* page = static_cast<char*>(RenderTexturePoolDetail::AllocateFromHeap(kPageSize));
        reinterpret_cast<Page*>(page)->next = m_Pages;
        m_Pages = reinterpret_cast<Page*>(page);
        ++m_PageCount;
        // Blocks that would run past the page end are left out. Each new block becomes the head of
        // the free chain, so a fresh page is handed out from its end backwards.
        for (size_t at = 16; at + m_BlockSize <= kPageSize; at += m_BlockSize)
        {
            *reinterpret_cast<void**>(page + at) = m_FreeBlocks;
            m_FreeBlocks = page + at;
        }
    }
    void* block = m_FreeBlocks;
    m_FreeBlocks = *static_cast<void**>(block);
    return block;
}

// The block must come from this object and must not be used afterwards, since its first bytes are
// overwritten with the chain link. It is the next one Allocate returns; pages themselves stay
// until destruction.
void PoolNodeBlocks::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    *static_cast<void**>(block) = m_FreeBlocks;
    m_FreeBlocks = block;
}

// The set's allocator receives the address of m_TakenBlocks rather than its value, because the
// blocks do not exist yet at this point.
RenderTexturePool::RenderTexturePool()
    : m_TakenBlocks(nullptr),
      m_EntryBlocks(sizeof(FreeEntry), kNodeBlocksName),
      m_FreeFirst(nullptr),
      m_FreeLast(nullptr),
      m_FreeCount(0),
      m_TakenBuffers(std::less<int32_t>(), PoolNodeAllocator<int32_t>(&m_TakenBlocks)),
      m_CreatedCount(0),
      m_FrameCounter(0)
{
}

RenderTexturePool::~RenderTexturePool()
{
    // Textures still alive belong to the object table by now; only the
    // records go.
    m_TakenBuffers.clear();
    while (m_FreeFirst != nullptr)
    {
        FreeEntry* entry = m_FreeFirst;
        Unlink(entry);
        m_EntryBlocks.Deallocate(entry);
    }
    // Deleted only after the set has been cleared, as the set's nodes live in these blocks. The
    // pointer can still be null here.
    if (m_TakenBlocks != nullptr)
    {
        VANTU_DELETE(m_TakenBlocks, kMemPoolAlloc);
    }
}

// An entry at either end moves the list's head or tail instead of a neighbour's link. The entry's
// memory stays with the caller, which still has to deallocate it.
void RenderTexturePool::Unlink(FreeEntry* entry)
{
    (entry->previous != nullptr ? entry->previous->next : m_FreeFirst) = entry->next;
    (entry->next != nullptr ? entry->next->previous : m_FreeLast) = entry->previous;
    --m_FreeCount;
}

// The block goes back last, because Unlink still reads the links stored in it.
void RenderTexturePool::DestroyEntry(FreeEntry* entry)
{
    DestroySingleObject(TextureOf(entry->texture));
    Unlink(entry);
    m_EntryBlocks.Deallocate(entry);
}

bool RenderTexturePool::IsTaken(const RenderTexture* texture) const
{
    return texture != nullptr && m_TakenBuffers.count(texture->GetInstanceID()) != 0;
}

// Settles formats, colour space and size first, so that the search compares final values, then
// reuses a free texture or creates one. Returns null for a size that cannot be worked out, a cube
// that is not square with a power-of-two side, an unsupported sample count or a failed creation.
// The caller gives the result back through ReleaseTemporaryTexture.
RenderTexture* RenderTexturePool::GetTemporaryTexture(int width, int height, int depthFormat, int colorFormat,
                                                      uint32_t flags, int readWrite, int antiAliasing)
{
    GfxDevice* device = GetGfxDevice();
    const int defaultHDRFormat = device != nullptr ? device->GetDefaultHDRRenderTextureFormat() : kRTFormatDefaultHDR;
    if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = defaultHDRFormat;
    else if (colorFormat == kRTFormatDefault && device != nullptr)
        colorFormat = device->GetDefaultRenderTextureFormat();

    const bool linear = GetShaderColorSpace() == 1;
    // 2 asks for sRGB outright, 0 follows the project's colour space, and other values mean no
    // conversion.
    const bool sRGBRequested = readWrite == 2 || (readWrite == 0 && linear);
    // The device's default HDR format never gets the sRGB flag, even when it was asked for
    // explicitly.
    const bool sRGB = sRGBRequested && colorFormat != defaultHDRFormat;
    // A render texture stores the flag only in a linear project (gamma
    // rendering never converts), so matching compares what it stores.
    const bool storedSRGB = sRGB && linear;
    const bool cube = (flags & kTempBufferCube) != 0;
    const int dimension = cube ? Shadrel::kTexDimCube : Shadrel::kTexDim2D;
    const bool depthOption = (flags & kTempBufferDepthOption) != 0;

    if (width < 1 || height < 1)
    {
        // Cubes cannot take their size from the camera.
        if (cube || !SizeFromCurrentCamera(width, height))
            return nullptr;
    }
    if (cube && (width != height || !IsPowerOfTwo(width)))
        return nullptr;
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;

    // The first match wins, and released entries join at the end, so the longest idle matching
    // texture is reused. Entries whose texture is gone are passed over here and left for
    // GarbageCollect.
    for (FreeEntry* entry = m_FreeFirst; entry != nullptr; entry = entry->next)
    {
        RenderTexture* texture = TextureOf(entry->texture);
        if (texture == nullptr || texture->GetDepthFormat() != depthFormat ||
            texture->GetColorFormat() != colorFormat || texture->GetDimension() != dimension ||
            texture->GetSRGBReadWrite() != storedSRGB || texture->GetAntiAliasing() != antiAliasing ||
            texture->GetDepthOption() != depthOption || texture->GetWidth() != width || texture->GetHeight() != height)
            continue;
        // The id is copied into the set while the entry is still intact; the block holding it is
        // given back two steps later.
        m_TakenBuffers.insert(entry->texture);
        Unlink(entry);
        m_EntryBlocks.Deallocate(entry);

        // Settings the last user left as they were made are on the device
        // already: only a change costs the device calls.
        GLTextureSettings& settings = texture->GetSettings();
        if (settings.m_FilterMode != 1 || settings.m_Aniso != 0 || settings.m_MipBias != 0.0f ||
            settings.m_WrapMode != 1)
        {
            settings.m_FilterMode = 1;
            settings.m_Aniso = 0;
            settings.m_MipBias = 0.0f;
            settings.m_WrapMode = 1;
            texture->ApplySettings();
        }

        // Without the discard flag a reused texture keeps whatever its last user drew.
        const bool discard = (flags & kTempBufferDiscardContents) != 0;
        texture->SetSurfaceHint(discard);
        if (discard && texture->IsCreated())
            RenderTexture::DiscardContents(texture);
        return texture;
    }

    // Counted before creation, so a failed attempt uses up a number too.
    ++m_CreatedCount;
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(ClassID(RenderTexture), 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kPoolTextureHideFlags);
    texture->SetName(Format("PoolTexture %d %ix%i", m_CreatedCount, width, height).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(dimension);
    // Takes the requested flag, while the search above compares the stored one; in a gamma project
    // the two can differ.
    texture->SetSRGBReadWrite(sRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetDepthOption(depthOption);
    texture->OnAfterLoad(kOnAfterLoadFromCode);
    // A format the texture refused (it said why) would hand out a texture
    // other than the one asked for, and never be matched again.
    if (texture->GetColorFormat() != colorFormat || texture->GetDepthFormat() != depthFormat)
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    m_TakenBuffers.insert(texture->GetInstanceID());
    return texture;
}

void RenderTexturePool::ReleaseTemporaryTexture(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    TakenSet::iterator taken = m_TakenBuffers.find(texture->GetInstanceID());
    // A second release of the same texture also ends here, since the first one took its id out of
    // the set. This keeps a texture from being listed as free twice.
    if (taken == m_TakenBuffers.end())
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer",
                          texture->GetInstanceID());
        return;
    }
    m_TakenBuffers.erase(taken);
    FreeEntry* entry = static_cast<FreeEntry*>(m_EntryBlocks.Allocate());
    entry->previous = m_FreeLast;
    entry->next = nullptr;
    // The idle age counts from this stamp. Appending at the tail keeps the list in release order.
    entry->frameStamp = m_FrameCounter;
    entry->texture = texture->GetInstanceID();
    (m_FreeLast != nullptr ? m_FreeLast->next : m_FreeFirst) = entry;
    m_FreeLast = entry;
    ++m_FreeCount;
}

// Each call moves the clock on by one before checking ages. With maxAge 15, an entry stamped 100
// survives at clock 115 (age 15) and goes at 116. With maxAge 0 every free texture goes, as even
// one just released has age 1. Textures on loan are not touched.
void RenderTexturePool::GarbageCollect(int maxAge)
{
    // The clock wraps rather than overflowing; a wrapped age reads negative
    // and its texture goes.
    m_FrameCounter = int32_t(uint32_t(m_FrameCounter) + 1u);
    for (FreeEntry* entry = m_FreeFirst; entry != nullptr;)
    {
        // Read beforehand, because DestroyEntry gives the entry's block back.
        FreeEntry* next = entry->next;
        // Unsigned subtraction stays correct across the clock's wrap: a stamp of 2147483647 and a
        // clock of -2147483648 give age 1.
        const int32_t age = int32_t(uint32_t(m_FrameCounter) - uint32_t(entry->frameStamp));
        if (age > maxAge || age < 0)
            DestroyEntry(entry);
        entry = next;
    }
}

// Destroys textures still on loan as well as the free ones, so pointers held by borrowers are
// invalid afterwards.
void RenderTexturePool::DestroyAllBuffers()
{
    // Each id leaves the set before its texture goes, so a destruction that
    // reached back into the pool would find a consistent set.
    while (!m_TakenBuffers.empty())
    {
        const int32_t id = *m_TakenBuffers.begin();
        m_TakenBuffers.erase(m_TakenBuffers.begin());
        DestroySingleObject(TextureOf(id));
    }
    // The head is read afresh each round, since DestroyEntry unlinks it.
    while (m_FreeFirst != nullptr)
        DestroyEntry(m_FreeFirst);
}

RenderTexturePool* GetRenderTexturePool()
{
    return g_RenderTexturePool;
}

void CreateRenderTexturePool()
{
    if (g_RenderTexturePool != nullptr)
        return;
    g_RenderTexturePool = VANTU_NEW(RenderTexturePool, kMemTexture);
}

// The global is cleared before the delete, so GetRenderTexturePool already returns null while the
// pool is being destroyed. Deleting the pool drops only its records; DestroyAllBuffers is what
// destroys the textures.
void DestroyRenderTexturePool()
{
    if (g_RenderTexturePool == nullptr)
        return;
    RenderTexturePool* pool = g_RenderTexturePool;
    g_RenderTexturePool = nullptr;
    VANTU_DELETE(pool, kMemTexture);
}

void CollectRenderTexturePoolEachFrame()
{
    if (g_RenderTexturePool != nullptr)
        g_RenderTexturePool->GarbageCollect(15);
}

// This call moves the clock on as well, so it ages entries like one more frame.
void CollectRenderTexturePoolAfterLevelLoad()
{
    if (g_RenderTexturePool != nullptr)
        g_RenderTexturePool->GarbageCollect(0);
}
