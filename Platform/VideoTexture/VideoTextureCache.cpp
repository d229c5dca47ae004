/*
 * Allocates BGRA pixel buffers and mirrors them in OpenGL ES or Metal textures. Each writing
 * unlock raises the buffer's write count; a texture remembers the count it last uploaded and
 * uploads again, when asked for its name, if the two differ. Render targets also go the other way:
 * the first lock of the buffer reads the drawn pixels back. A texture retains its cache and
 * buffer, while the buffer points back at its render target without a reference. GL names of
 * released plain textures wait in a short list in the cache for the next upload of the same size.
 */
#include "Platform/VideoTexture/VideoTextureCache.h"

#include <GLES3/gl3.h>
// After the core header, which defines the types it uses.
#include <GLES2/gl2ext.h>

#include <climits>
#include <cstring>
#include <new>

#include "Runtime/Memory/MemoryManager.h"

namespace VideoTexture
{
namespace
{
// The BGRA texture format's GL enumerant, under either extension's name.
constexpr GLenum kGLBGRA = 0x80E1;

// Blue and red trade places: BGRA and RGBA are each other's swizzle.
void SwapRedBlue(uint8_t* destination, const uint8_t* source, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, destination += 4, source += 4)
    {
        // All four bytes are read before any is written, so a pixel may be swapped in place: 10 20
        // 30 FF becomes 30 20 10 FF.
        const uint8_t b = source[0], g = source[1], r = source[2], a = source[3];
        destination[0] = r;
        destination[1] = g;
        destination[2] = b;
        destination[3] = a;
    }
}

bool ContextListsBGRA()
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions == nullptr)
        return false;
    for (const char* name : {"GL_EXT_texture_format_BGRA8888", "GL_APPLE_texture_format_BGRA8888"})
    {
        // Only a whole entry of the space-separated list counts. A hit inside a longer name fails
        // the test of its neighbours, and the search goes on one character further.
        const size_t length = std::strlen(name);
        for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name))
            if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
                return true;
    }
    return false;
}
}  // namespace

void RefCounted::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes to the object visible before
    // it is destroyed.
    if (m_Count.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Objects are built by placement new in VANTU_MALLOC memory, so they are destroyed and
        // freed in two steps. The virtual destructor runs the derived class's cleanup; RefCounted
        // must stay the first base, or this would not be the address that was allocated.
        this->~RefCounted();
        VANTU_FREE(kMemTextureCache, this);
    }
}

// Pixel buffers.
PixelBuffer* PixelBuffer::Create(uint32_t width, uint32_t height, uint32_t maxSide)
{
    if (width == 0 || height == 0 || width > maxSide || height > maxSide)
        return nullptr;
    // The engine's uploads take 32-bit byte sizes: a buffer they cannot name
    // whole is refused.
    size_t bytesPerRow = 0, size = 0;
    // A 1920x1080 buffer has rows of 7680 bytes and 8294400 bytes in all. At 32768x16384 the size
    // is 2^31, one more than INT32_MAX, and is refused even if maxSide allows the sides.
    if (__builtin_mul_overflow(size_t(width), size_t(4), &bytesPerRow) ||
        __builtin_mul_overflow(bytesPerRow, size_t(height), &size) || size > size_t(INT32_MAX))
        return nullptr;
    uint8_t* bytes = static_cast<uint8_t*>(VANTU_MALLOC(kMemTextureCache, size));
    void* memory = VANTU_MALLOC(kMemTextureCache, sizeof(PixelBuffer));
    // Either allocation may be the one that failed, so both pointers are handed back, null or not.
    if (bytes == nullptr || memory == nullptr)
    {
        VANTU_FREE(kMemTextureCache, bytes);
        VANTU_FREE(kMemTextureCache, memory);
        return nullptr;
    }
    // A texture can be made before anything is written; it then shows transparent black instead of
    // leftover memory.
    std::memset(bytes, 0, size);
    return new (memory) PixelBuffer(width, height, bytesPerRow, bytes);
}

PixelBuffer::PixelBuffer(uint32_t width, uint32_t height, size_t bytesPerRow, uint8_t* bytes)
    : m_Width(width), m_Height(height), m_BytesPerRow(bytesPerRow), m_Bytes(bytes)
{
}

PixelBuffer::~PixelBuffer()
{
    VANTU_FREE(kMemTextureCache, m_Bytes);
}

// Only the outermost lock reads back. A nested one would otherwise overwrite bytes the holder has
// already changed.
int32_t PixelBuffer::Lock(uint32_t flags)
{
    (void)flags;
    // Both kinds of lock let the caller read: what was rendered comes first.
    if (m_LockCount == 0 && m_RenderTarget != nullptr)
        m_RenderTarget->ReadBack();
    ++m_LockCount;
    return kResultSuccess;
}

int32_t PixelBuffer::Unlock(uint32_t flags)
{
    if (m_LockCount == 0)
        return kResultNotLocked;
    --m_LockCount;
    // The flags given here, not those given to Lock, decide whether this was a write. Unlocking
    // with kLockReadOnly after changing bytes leaves the textures at their old contents.
    if ((flags & kLockReadOnly) == 0)
        m_WriteCount.fetch_add(1, std::memory_order_acq_rel);
    return kResultSuccess;
}

// Cache textures.
CacheTexture::CacheTexture(TextureCache* cache, PixelBuffer* buffer, uint32_t width, uint32_t height, bool renderTarget)
    : m_Cache(cache),
      m_Buffer(buffer),
      m_API(cache->API()),
      m_Width(width),
      m_Height(height),
      m_RenderTarget(renderTarget)
{
    // These references let the destructor and Upload use both objects without checking them, even
    // after the caller has released its own.
    m_Cache->Retain();
    m_Buffer->Retain();
    if (renderTarget)
        m_Buffer->m_RenderTarget = this;
}

CacheTexture::~CacheTexture()
{
    // A later render target over the same buffer replaces this one in the pointer, and its
    // registration must survive this destructor.
    if (m_Buffer->m_RenderTarget == this)
        m_Buffer->m_RenderTarget = nullptr;
    // A render target's storage is RGBA: only plain textures are reused.
    if (m_GLName != 0 && !m_RenderTarget)
        m_Cache->GiveFreeName(m_GLName, m_Width, m_Height);
    else if (m_GLName != 0)
        glDeleteTextures(1, &m_GLName);
    m_MetalTexture.Reset();
    // The cache goes last: this may be its final reference, and the free list above belongs to it.
    m_Buffer->Release();
    m_Cache->Release();
}

uint32_t CacheTexture::GLName()
{
    if (m_API != kCacheOpenGLES)
        return 0;
    // While the buffer is locked its bytes may be half written, so the texture keeps its previous
    // picture until a call after the last unlock. If the upload fails, the old name is returned
    // and the next call tries again.
    if (m_Buffer->WriteCount() != m_UploadedWrites && m_Buffer->m_LockCount == 0)
        Upload();
    return m_GLName;
}

MetalKit::Texture* CacheTexture::MetalTexture()
{
    if (m_API != kCacheMetal)
        return nullptr;
    // The same staleness rule as in GLName, with null when no texture was ever made.
    if (m_Buffer->WriteCount() != m_UploadedWrites && m_Buffer->m_LockCount == 0)
        Upload();
    return m_MetalTexture.Get();
}

bool CacheTexture::Upload()
{
    // The count is read before the bytes. If a write finishes during the copy, say from 5 to 6, 5
    // is recorded and the next request uploads again.
    const uint32_t writes = m_Buffer->WriteCount();
    const size_t rowBytes = size_t(m_Width) * 4;
    if (m_API == kCacheMetal)
    {
        if (!m_MetalTexture)
        {
            MetalKit::TextureDescriptor descriptor;
            descriptor.pixelFormat = MetalKit::kPixelFormatBGRA8Unorm;
            descriptor.width = m_Width;
            descriptor.height = m_Height;
            m_MetalTexture = m_Cache->m_Device->NewTextureWithDescriptor(descriptor);
            if (!m_MetalTexture)
                return false;
        }
        // The buffer's own row stride is passed along, so a picture narrower than the buffer needs
        // no packed copy.
        m_MetalTexture->ReplaceRegion(MetalKit::Region{{0, 0, 0}, {m_Width, m_Height, 1}}, 0, m_Buffer->m_Bytes,
                                      m_Buffer->BytesPerRow());
        m_UploadedWrites = writes;
        m_Uploaded = true;
        return true;
    }

    // The texture binding and the unpack alignment are the engine's state:
    // they are put back as found.
    GLint boundTexture = 0, unpackAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    const bool bgra = m_Cache->m_BGRA && !m_RenderTarget;
    const uint8_t* pixels = m_Buffer->m_Bytes;
    // Scratch is needed to swizzle, or to pack rows when the picture is narrower than its buffer:
    // 100 pixels out of 128 means 400 bytes taken from every 512. Otherwise the buffer's bytes are
    // uploaded directly.
    if (!bgra || rowBytes != m_Buffer->BytesPerRow())
    {
        uint8_t* scratch = m_Cache->Scratch(rowBytes * m_Height);
        if (scratch == nullptr)
            return false;
        for (uint32_t y = 0; y < m_Height; ++y)
        {
            const uint8_t* row = m_Buffer->m_Bytes + y * m_Buffer->BytesPerRow();
            if (bgra)
                std::memcpy(scratch + y * rowBytes, row, rowBytes);
            else
                SwapRedBlue(scratch + y * rowBytes, row, m_Width);
        }
        pixels = scratch;
    }
    const GLenum format = bgra ? kGLBGRA : GL_RGBA;
    // Rows of 4-byte pixels are multiples of 4, so no padding is assumed. With an alignment of 8
    // left in place, a 3-pixel row of 12 bytes would be read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (m_GLName == 0)
    {
        m_GLName = m_RenderTarget ? 0 : m_Cache->TakeFreeName(m_Width, m_Height);
        if (m_GLName != 0)
        {
            glBindTexture(GL_TEXTURE_2D, m_GLName);
            // The reused name already has storage of exactly this size, so the pixels are replaced
            // without allocating.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(m_Width), GLsizei(m_Height), format, GL_UNSIGNED_BYTE,
                            pixels);
        }
        else
        {
            glGenTextures(1, &m_GLName);
            glBindTexture(GL_TEXTURE_2D, m_GLName);
            // The default minifying filter expects mipmaps; with only level 0 filled, the texture
            // would be incomplete and could not be sampled.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), GLsizei(m_Width), GLsizei(m_Height), 0, format,
                         GL_UNSIGNED_BYTE, pixels);
        }
    }
    else
    {
        glBindTexture(GL_TEXTURE_2D, m_GLName);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(m_Width), GLsizei(m_Height), format, GL_UNSIGNED_BYTE, pixels);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
    m_UploadedWrites = writes;
    m_Uploaded = true;
    return true;
}

void CacheTexture::ReadBack()
{
    // Bytes written on the CPU since the upload are newer than the texture.
    if (!m_Uploaded || m_UploadedWrites != m_Buffer->WriteCount())
        return;
    if (m_API == kCacheMetal)
    {
        if (m_MetalTexture)
            m_MetalTexture->GetBytes(m_Buffer->m_Bytes, m_Buffer->BytesPerRow(),
                                     MetalKit::Region{{0, 0, 0}, {m_Width, m_Height, 1}}, 0);
        return;
    }
    const size_t rowBytes = size_t(m_Width) * 4;
    uint8_t* scratch = m_Cache->Scratch(rowBytes * m_Height);
    // On failure the buffer keeps the bytes it had, and the lock that asked for them still
    // succeeds.
    if (scratch == nullptr || m_GLName == 0)
        return;
    GLint boundFramebuffer = 0, packAlignment = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &boundFramebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    GLuint framebuffer = 0;
    // OpenGL ES has no call that reads a texture directly, so it is attached to a temporary
    // framebuffer and read from there.
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_GLName, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, GLsizei(m_Width), GLsizei(m_Height), GL_RGBA, GL_UNSIGNED_BYTE, scratch);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(boundFramebuffer));
    glDeleteFramebuffers(1, &framebuffer);
    // Rows keep their order, since row 0 read is row 0 uploaded. The write count is left alone:
    // bytes and texture now agree, and raising it would cause a needless upload.
    for (uint32_t y = 0; y < m_Height; ++y)
        SwapRedBlue(m_Buffer->m_Bytes + y * m_Buffer->BytesPerRow(), scratch + y * rowBytes, m_Width);
}

// Caches.
TextureCache::TextureCache(CacheAPI api, void* context, MetalKit::Device* device)
    : m_API(api), m_Context(context), m_Device(MetalKit::Ref<MetalKit::Device>::Share(device))
{
    // Asks whichever context is current on this thread, so the cache's context must be current at
    // creation; the pointer itself is only stored.
    if (api == kCacheOpenGLES)
        m_BGRA = ContextListsBGRA();
}

TextureCache::~TextureCache()
{
    // No texture of this cache is left by now, since each holds a reference to it. For Metal the
    // list is empty and no GL call is made.
    DeleteFreeNames();
    VANTU_FREE(kMemTextureCache, m_Scratch);
}

int32_t TextureCache::CreateGLES(void* context, TextureCache** cache)
{
    if (cache == nullptr)
        return kResultInvalidArgument;
    *cache = nullptr;
    // The output is already null here, so a caller that ignores the result code does not see an
    // old pointer.
    if (context == nullptr)
        return kResultInvalidArgument;
    void* memory = VANTU_MALLOC(kMemTextureCache, sizeof(TextureCache));
    if (memory == nullptr)
        return kResultAllocationFailed;
    *cache = new (memory) TextureCache(kCacheOpenGLES, context, nullptr);
    return kResultSuccess;
}

int32_t TextureCache::CreateMetal(MetalKit::Device* device, TextureCache** cache)
{
    if (cache == nullptr)
        return kResultInvalidArgument;
    *cache = nullptr;
    if (device == nullptr)
        return kResultInvalidArgument;
    void* memory = VANTU_MALLOC(kMemTextureCache, sizeof(TextureCache));
    if (memory == nullptr)
        return kResultAllocationFailed;
    *cache = new (memory) TextureCache(kCacheMetal, nullptr, device);
    return kResultSuccess;
}

int32_t TextureCache::CreateTextureFromImage(PixelBuffer* buffer, uint32_t width, uint32_t height,
                                             CacheTexture** texture, bool renderTarget)
{
    if (texture == nullptr)
        return kResultInvalidArgument;
    *texture = nullptr;
    if (buffer == nullptr)
        return kResultInvalidPixelBuffer;
    if (width == 0 || height == 0 || width > buffer->Width() || height > buffer->Height())
        return kResultInvalidArgument;
    void* memory = VANTU_MALLOC(kMemTextureCache, sizeof(CacheTexture));
    if (memory == nullptr)
        return kResultAllocationFailed;
    CacheTexture* made = new (memory) CacheTexture(this, buffer, width, height, renderTarget);
    // Uploading at once means a returned texture has its storage. On failure, Release runs the
    // destructor, which gives back the references to the buffer and this cache.
    if (!made->Upload())
    {
        made->Release();
        return kResultAllocationFailed;
    }
    *texture = made;
    return kResultSuccess;
}

void TextureCache::Flush()
{
    // Storage released since the last flush is kept for one more: a stream
    // that releases each frame's texture and flushes before making the next
    // reuses the same storage instead of allocating a texture every frame.
    int kept = 0;
    for (int i = 0; i < m_FreeNameCount; ++i)
    {
        // Survivors are packed to the front in place; kept never passes i, so no unread entry is
        // overwritten. With A aged and B new, A is deleted and B moves to slot 0 as aged, to be
        // deleted by the next flush unless taken first.
        if (m_FreeNames[i].aged)
            glDeleteTextures(1, &m_FreeNames[i].name);
        else
        {
            m_FreeNames[kept] = m_FreeNames[i];
            m_FreeNames[kept++].aged = true;
        }
    }
    m_FreeNameCount = kept;
}

void TextureCache::DeleteFreeNames()
{
    for (int i = 0; i < m_FreeNameCount; ++i)
        glDeleteTextures(1, &m_FreeNames[i].name);
    m_FreeNameCount = 0;
}

uint32_t TextureCache::TakeFreeName(uint32_t width, uint32_t height)
{
    for (int i = 0; i < m_FreeNameCount; ++i)
    {
        // The size must match exactly, because the caller replaces the whole image without
        // allocating storage again.
        if (m_FreeNames[i].width != width || m_FreeNames[i].height != height)
            continue;
        const uint32_t name = m_FreeNames[i].name;
        // The last entry fills the gap, so the list has no holes but keeps no order. The name now
        // belongs to the caller.
        m_FreeNames[i] = m_FreeNames[--m_FreeNameCount];
        return name;
    }
    return 0;
}

void TextureCache::GiveFreeName(uint32_t name, uint32_t width, uint32_t height)
{
    // A full list gives up slot 0, which need not be the oldest. Giving E to A, B, C, D deletes A,
    // moves D to the front and leaves D, B, C, E.
    if (m_FreeNameCount == kFreeNameCount)
    {
        glDeleteTextures(1, &m_FreeNames[0].name);
        m_FreeNames[0] = m_FreeNames[--m_FreeNameCount];
    }
    // Starts out not aged, so the name outlives the next flush unless it is taken or pushed out.
    m_FreeNames[m_FreeNameCount++] = FreeName{name, width, height, false};
}

uint8_t* TextureCache::Scratch(size_t size)
{
    // The block only grows, and its old contents are not carried over. Upload and ReadBack share
    // it, so a returned pointer holds good only until the next call that needs more.
    if (size > m_ScratchSize)
    {
        uint8_t* grown = static_cast<uint8_t*>(VANTU_MALLOC(kMemTextureCache, size));
        // The old block and its size stay valid when growing fails, so smaller requests still
        // work.
        if (grown == nullptr)
            return nullptr;
        VANTU_FREE(kMemTextureCache, m_Scratch);
        m_Scratch = grown;
        m_ScratchSize = size;
    }
    return m_Scratch;
}

}  // namespace VideoTexture
