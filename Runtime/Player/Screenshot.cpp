#include "Runtime/Player/Screenshot.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/ImageConversion.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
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
    // PNG rows run top down; the read-back gives the bottom row first.
    ImageBuffer rgb(image.GetWidth(), image.GetHeight(), kTexFormatRGB24);
    bool stored = rgb.IsValid();
    if (stored)
    {
        rgb.BlitImage(image);
        rgb.FlipImageY();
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
}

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
    for (int m = 0; m < factor; ++m)
    {
        for (int i = 0; i < factor; ++i)
        {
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
    ScreenManager* screen = GetScreenManagerPtr();
    const int x = 0, y = 0;
    const int width = screen != nullptr ? screen->GetWidth() : 0;
    const int height = screen != nullptr ? screen->GetHeight() : 0;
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
