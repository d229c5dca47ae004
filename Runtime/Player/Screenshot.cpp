#include "Runtime/Player/Screenshot.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Image/ImageConversion.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
struct PendingScreenshot
{
    int superSize = 0;
    char* path = nullptr;  // a request is pending while this is set
};
PendingScreenshot s_Pending;

// What the store thread owns once it starts: the target and the pixels.
struct ScreenshotStoreRecord
{
    std::string path;
    ImageBuffer image;
};

void FreePendingPath()
{
    if (s_Pending.path != nullptr)
        VANTU_FREE(kMemString, s_Pending.path);
    s_Pending.path = nullptr;
}

void StoreScreenshot(ScreenshotStoreRecord* record)
{
    const ImageBuffer& image = record->image;
    // The read-back gives the bottom row first, as the encoder takes it.
    ImageBuffer rgb(image.GetWidth(), image.GetHeight(), kTexFormatRGB24);
    bool stored = rgb.IsValid();
    if (stored)
    {
        rgb.BlitImage(image);
        stored = EncodeImageToPNGFile(rgb, record->path.c_str());
    }
    if (!stored)
        ErrorString("Failed to store screen shot");
}

// The store thread starts with the first capture and then waits for work:
// starting a thread for every shot would cost the frame about a millisecond.
// The idle semaphore holds one signal while no store runs; a capture takes
// it before handing over its record, so stores run one at a time.
struct ScreenshotStore
{
    Thread thread;
    Semaphore work;
    Semaphore idle;
    bool started = false;
    ScreenshotStoreRecord* record = nullptr;
    // The last stored record, kept for the next capture: reading a frame into
    // a block whose pages are mapped already spares the main thread the page
    // faults of a fresh one, a fifth of the read-back's time at 1080p.
    Mutex spareMutex;
    ScreenshotStoreRecord* spare = nullptr;
};

ScreenshotStore& GetScreenshotStore()
{
    static ScreenshotStore s_Store;
    return s_Store;
}

void* ScreenshotStoreLoop(void* userData)
{
    ScreenshotStore& store = *static_cast<ScreenshotStore*>(userData);
    for (;;)
    {
        store.work.WaitForSignal();
        ScreenshotStoreRecord* record = store.record;
        store.record = nullptr;
        if (record == nullptr)
            break;
        StoreScreenshot(record);
        record->path.clear();
        {
            ScopedMutexLock lock(store.spareMutex);
            std::swap(record, store.spare);
        }
        if (record != nullptr)
            VANTU_DELETE(record, kMemString);
        store.idle.Signal();
    }
    return nullptr;
}

// Waits until no store runs and takes the idle signal, starting the thread
// on first use.
ScreenshotStore& AcquireIdleStore()
{
    static Mutex s_StartMutex;
    ScreenshotStore& store = GetScreenshotStore();
    {
        ScopedMutexLock lock(s_StartMutex);
        if (!store.started)
        {
            store.started = true;
            store.thread.Run(&ScreenshotStoreLoop, &store);
            store.idle.Signal();
        }
    }
    store.idle.WaitForSignal();
    return store;
}

void RenderFrameForScreenshot()
{
    PlayerLoopServices& services = GetPlayerLoopServices();
    if (services.renderCameras != nullptr)
        services.renderCameras();
    if (services.guiRepaint != nullptr)
        services.guiRepaint();
    if (PlayerLoopHook overlay = GetPlayerLoopHooks().canvasRenderOverlay)
        overlay();
}

template <class T>
T* ResolveObject(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFromClassID(T::kClassID) ? static_cast<T*>(object) : nullptr;
}

// What a super-sized capture changes on cameras and textures, put back when
// it ends; objects destroyed in between are skipped.
class SuperSizeState
{
public:
    explicit SuperSizeState(int factor)
    {
        for (int32_t id : GetRenderManager().GetOnscreenCameras())
            if (Camera* camera = ResolveObject<Camera>(id))
                m_Cameras.push_back({id, camera->GetNormalizedViewportRect()});

        // Sharper sampling, as the smaller pixels of the larger image need.
        GetAnisoLimits(m_AnisoMinimum, m_AnisoMaximum);
        SetAnisoLimits(16, 16);
        std::vector<Object*> textures;
        Object::FindAllDerivedObjects(ClassID(Texture), &textures, false);
        const float biasChange = -1.0f - std::log2((float)factor);
        for (Object* object : textures)
        {
            Texture* texture = static_cast<Texture*>(object);
            m_Textures.push_back({texture->GetInstanceID(), texture->GetMipMapBias()});
            if (texture->HasMipMap() && texture->GetDimension() == kTextureDimension2D)
                texture->GetSettings().m_MipBias += biasChange;
        }
        for (Object* object : textures)
            static_cast<Texture*>(object)->ApplySettings();
    }

    ~SuperSizeState()
    {
        SetAnisoLimits(m_AnisoMinimum, m_AnisoMaximum);
        for (const SavedTexture& saved : m_Textures)
        {
            if (Texture* texture = ResolveObject<Texture>(saved.id))
            {
                texture->GetSettings().m_MipBias = saved.mipBias;
                texture->ApplySettings();
            }
        }
        for (const SavedCamera& saved : m_Cameras)
        {
            if (Camera* camera = ResolveObject<Camera>(saved.id))
            {
                camera->SetNormalizedViewportRect(saved.viewport);
                camera->ResetProjectionMatrix();
            }
        }
    }

    // Moves every camera's projection by a sub-pixel step: column offset i
    // and row offset m of factor.
    void OffsetCameras(int i, int m, int factor) const
    {
        for (const SavedCamera& saved : m_Cameras)
        {
            Camera* camera = ResolveObject<Camera>(saved.id);
            if (camera == nullptr)
                continue;
            camera->ResetProjectionMatrix();
            const Rectf pixels = camera->GetPixelRect(true);
            Matrix4x4f projection = camera->GetProjectionMatrix();
            const float dx = ((float)i / factor - 0.5f) / (pixels.width * 0.5f);
            const float dy = ((float)m / factor - 0.5f) / (pixels.height * 0.5f);
            if (camera->GetOrthographic())
            {
                projection[12] -= dx;
                projection[13] -= dy;
            }
            else
            {
                projection[8] += dx;
                projection[9] += dy;
            }
            camera->SetProjectionMatrix(projection);
        }
    }

private:
    struct SavedCamera
    {
        int32_t id;
        Rectf viewport;
    };
    struct SavedTexture
    {
        int32_t id;
        float mipBias;
    };
    std::vector<SavedCamera> m_Cameras;
    std::vector<SavedTexture> m_Textures;
    int m_AnisoMinimum = 1;
    int m_AnisoMaximum = 16;
};

// False, leaving the image empty, when its size cannot be served. A block
// of the same size is kept.
bool CreateRGBA(ImageBuffer& image, int width, int height)
{
    image.Reformat(width, height, kTexFormatRGBA32, true);
    return image.IsValid();
}

ScreenshotStoreRecord* TakeStoreRecord()
{
    ScreenshotStore& store = GetScreenshotStore();
    ScreenshotStoreRecord* record = nullptr;
    {
        ScopedMutexLock lock(store.spareMutex);
        std::swap(record, store.spare);
    }
    return record != nullptr ? record : VANTU_NEW(ScreenshotStoreRecord, kMemString);
}

// Renders the frame factor x factor times and interleaves the tiles; false
// when either image cannot be allocated.
bool CaptureSuperSized(GfxDevice& device, int x, int y, int width, int height, int factor, ImageBuffer& result)
{
    const int64_t resultWidth = (int64_t)width * factor;
    const int64_t resultHeight = (int64_t)height * factor;
    if (resultWidth > INT_MAX || resultHeight > INT_MAX)
        return false;
    ImageBuffer tile;
    if (!CreateRGBA(result, (int)resultWidth, (int)resultHeight) || !CreateRGBA(tile, width, height))
        return false;
    SuperSizeState state(factor);
    for (int m = 0; m < factor; ++m)
    {
        for (int i = 0; i < factor; ++i)
        {
            state.OffsetCameras(i, m, factor);
            RenderFrameForScreenshot();
            device.ReadbackImage(x, y, width, height, tile);
            for (int j = 0; j < height; ++j)
            {
                const uint32_t* source = reinterpret_cast<const uint32_t*>(tile.GetRowPtr(j));
                uint32_t* destination = reinterpret_cast<uint32_t*>(result.GetRowPtr(j * factor + m)) + i;
                for (int k = 0; k < width; ++k)
                    destination[(size_t)k * factor] = source[k];
            }
        }
    }
    return true;
}
}  // namespace

void QueueScreenshot(const char* path, int superSize)
{
    FreePendingPath();
    if (path == nullptr)
        return;
    const size_t length = std::strlen(path);
    s_Pending.path = static_cast<char*>(VANTU_MALLOC(kMemString, length + 1));
    std::memcpy(s_Pending.path, path, length + 1);
    s_Pending.superSize = superSize;
}

bool HasPendingScreenshot()
{
    return s_Pending.path != nullptr;
}

void CaptureScreenshot()
{
    if (s_Pending.path == nullptr)
        return;
    const int factor = s_Pending.superSize;
    const Rectf& window = GetRenderManager().GetWindowRect();
    const int x = (int)window.x, y = (int)window.y;
    const int width = (int)window.width, height = (int)window.height;
    GfxDevice* device = GetGfxDevice();

    ScreenshotStoreRecord* record = TakeStoreRecord();
    bool captured = false;
    if (device != nullptr && width > 0 && height > 0)
    {
        if (factor < 2)
            captured =
                CreateRGBA(record->image, width, height) && device->ReadbackImage(x, y, width, height, record->image);
        else
            captured = CaptureSuperSized(*device, x, y, width, height, factor, record->image);
    }

    if (captured)
    {
        record->path = s_Pending.path;
        // One store at a time: the previous file is finished first.
        ScreenshotStore& store = AcquireIdleStore();
        store.record = record;
        store.work.Signal();
    }
    else
    {
        VANTU_DELETE(record, kMemString);
        ErrorString("Failed to capture screen shot");
    }
    FreePendingPath();
}

void WaitForScreenshotStore()
{
    ScreenshotStore& store = AcquireIdleStore();
    store.idle.Signal();
}

bool PlayerHasPendingScreenshot()
{
    return HasPendingScreenshot();
}

void PlayerCaptureScreenshot()
{
    CaptureScreenshot();
}
