#pragma once

// Pixel buffers in CPU memory and the caches that show them to a graphics
// device as textures: an OpenGL ES texture made through the engine's entry
// table, or a GPU-kit texture. The objects are reference counted (Retain,
// Release; a Create call hands its caller one reference) and used on the
// thread that owns the graphics context, except for a pixel buffer's lock,
// unlock and bytes, which a decoder thread may use.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Platform/Metal/MetalKit.h"

namespace VideoTexture
{
// Result codes: 0 is success.
enum : int32_t
{
    kResultSuccess = 0,
    kResultInvalidArgument = -1,
    kResultAllocationFailed = -2,
    kResultInvalidPixelBuffer = -3,
    kResultNotLocked = -4,
};

// The only pixel layout: blue, green, red, alpha bytes ('BGRA').
constexpr uint32_t kPixelFormatBGRA = 0x42475241u;

enum LockFlags : uint32_t
{
    kLockReadWrite = 0,
    kLockReadOnly = 1,
};

enum CacheAPI : int32_t
{
    kCacheOpenGLES = 0,
    kCacheMetal = 1,
};

class CacheTexture;

class RefCounted
{
public:
    void Retain() { m_Count.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t RefCount() const { return m_Count.load(std::memory_order_acquire); }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

private:
    std::atomic<int32_t> m_Count{1};
};

class PixelBuffer : public RefCounted
{
public:
    // Null for a zero side, a side above maxSide, or a byte size above the
    // engine's 32-bit sizes: never a partial buffer.
    static PixelBuffer* Create(uint32_t width, uint32_t height, uint32_t maxSide);

    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }
    uint32_t PixelFormat() const { return kPixelFormatBGRA; }
    size_t BytesPerRow() const { return m_BytesPerRow; }
    size_t DataSize() const { return m_BytesPerRow * m_Height; }

    // A read lock of a buffer behind a render target first reads the
    // rendered pixels back; a write lock marks the buffer for upload again
    // once it is unlocked.
    int32_t Lock(uint32_t flags);
    int32_t Unlock(uint32_t flags);
    // The bytes while locked, else null.
    uint8_t* BaseAddress() const { return m_LockCount > 0 ? m_Bytes : nullptr; }
    // Counts finished writes: a texture uploaded at an older count is stale.
    uint32_t WriteCount() const { return m_WriteCount.load(std::memory_order_acquire); }

private:
    friend class CacheTexture;
    PixelBuffer(uint32_t width, uint32_t height, size_t bytesPerRow, uint8_t* bytes);
    ~PixelBuffer() override;

    uint32_t m_Width;
    uint32_t m_Height;
    size_t m_BytesPerRow;
    uint8_t* m_Bytes;
    int32_t m_LockCount = 0;
    std::atomic<uint32_t> m_WriteCount{0};
    // The render target drawn into this buffer's texture, not owned.
    CacheTexture* m_RenderTarget = nullptr;
};

class TextureCache;

class CacheTexture : public RefCounted
{
public:
    CacheAPI API() const { return m_API; }
    // The GL name or the kit texture, uploaded again first when the buffer
    // was written since; 0 or null for a texture of the other API.
    uint32_t GLName();
    MetalKit::Texture* MetalTexture();
    // Rows run from the top of the picture: in OpenGL ES terms that is
    // upside down, for the GPU kit it is its own order.
    bool IsFlipped() const { return m_API == kCacheOpenGLES; }
    PixelBuffer* Buffer() const { return m_Buffer; }
    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }
    bool IsRenderTarget() const { return m_RenderTarget; }
    // Copies the texture's pixels into the buffer's bytes.
    void ReadBack();

private:
    friend class TextureCache;
    CacheTexture(TextureCache* cache, PixelBuffer* buffer, uint32_t width, uint32_t height, bool renderTarget);
    ~CacheTexture() override;
    bool Upload();

    TextureCache* m_Cache;
    PixelBuffer* m_Buffer;
    CacheAPI m_API;
    uint32_t m_Width;
    uint32_t m_Height;
    uint32_t m_GLName = 0;
    MetalKit::Ref<MetalKit::Texture> m_MetalTexture;
    uint32_t m_UploadedWrites = 0;
    bool m_Uploaded = false;
    bool m_RenderTarget = false;
};

class TextureCache : public RefCounted
{
public:
    // An OpenGL ES cache over a context (the engine's entry table must be
    // loaded for it), or a GPU-kit cache over a device; null arguments fail
    // with kResultInvalidArgument.
    static int32_t CreateGLES(void* context, TextureCache** cache);
    static int32_t CreateMetal(MetalKit::Device* device, TextureCache** cache);

    CacheAPI API() const { return m_API; }
    // The OpenGL ES context its textures belong to (null for the GPU kit).
    void* Context() const { return m_Context; }
    // The picture of the buffer's top left width x height pixels. A render
    // target's texture is one a framebuffer can draw into (OpenGL ES: RGBA
    // storage, filled by swizzling), and a read lock of its buffer reads
    // back what was drawn.
    int32_t CreateTextureFromImage(PixelBuffer* buffer, uint32_t width, uint32_t height, CacheTexture** texture,
                                   bool renderTarget = false);
    // Lets go of the storage kept for reuse that sat through the previous
    // flush; what was released since then is kept for one more.
    void Flush();
    // Whether uploads go straight from BGRA bytes (the context lists the
    // BGRA texture format) or are swizzled on the CPU first.
    bool UploadsBGRA() const { return m_BGRA; }
    // Swizzles on the CPU even where the context lists the BGRA format (to
    // measure and test that path on any context).
    void DisableBGRAUploads() { m_BGRA = false; }

private:
    friend class CacheTexture;
    TextureCache(CacheAPI api, void* context, MetalKit::Device* device);
    ~TextureCache() override;
    // GL names of released textures, by size, reused before new ones.
    uint32_t TakeFreeName(uint32_t width, uint32_t height);
    void GiveFreeName(uint32_t name, uint32_t width, uint32_t height);
    void DeleteFreeNames();
    uint8_t* Scratch(size_t size);

    CacheAPI m_API;
    void* m_Context;
    MetalKit::Ref<MetalKit::Device> m_Device;
    bool m_BGRA = false;
    struct FreeName
    {
        uint32_t name, width, height;
        // Kept through one flush already.
        bool aged;
    };
    static constexpr int kFreeNameCount = 4;
    FreeName m_FreeNames[kFreeNameCount] = {};
    int m_FreeNameCount = 0;
    // CPU scratch of the swizzled upload and of the read back.
    uint8_t* m_Scratch = nullptr;
    size_t m_ScratchSize = 0;
};

}  // namespace VideoTexture
