/*
 * Times texture uploads, 720p camera frames and empty two-display Metal frames, each beside a
 * hand-written loop that makes the bare API calls. The set-up lives in static rigs that are built
 * on first use and kept for later runs. The camera rig stands on the upload rig, whose OpenGL ES
 * context and frame size it shares. A GL benchmark has to call its rig's make function first each
 * time, since that call also makes the context current again. The Metal shell benchmark instead
 * swaps in its own device and puts the earlier one back when it ends.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/Classes/ShellBenchmarkDisplay.h"
#include "Classes/DisplayManager.h"
#include "Classes/MetalShellServices.h"
#include "Classes/ShellState.h"
#include "Classes/VantuDisplaySurface.h"
#include "Classes/VantuVideoTextureCaches.h"
#include "Platform/Camera/CameraCapture.h"
#include "Platform/Camera/CameraCaptureTesting.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Host/HostDisplay.h"
#include "Platform/Metal/MetalKit.h"
#include "Platform/Metal/MetalLayer.h"
#include "Platform/VideoTexture/VideoSampling.h"
#include "Runtime/Audio/WebCamTexture.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// A 1280x720 frame into a GL texture through the cache, against one
// glTexSubImage2D of the same bytes into a texture that already exists; and
// the same with the swizzle a context without the BGRA format needs, whose
// peer swizzles by hand and uploads RGBA.
const int kFrameWidth = 1280;
const int kFrameHeight = 720;

// Both caches work on the one headless context. The vector bytes is a copy of the frame's pixels,
// so the peers upload the same content as the caches, and scratch takes the hand-swizzled version.
struct UploadRig
{
    Host::HostDisplay host;
    GfxDevice* device = nullptr;
    VideoTexture::TextureCache* bgraCache = nullptr;
    VideoTexture::TextureCache* swizzleCache = nullptr;
    VideoTexture::PixelBuffer* frame = nullptr;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> scratch;
    GLuint peerTexture = 0;
    bool ready = false;
};
UploadRig s_Upload;

// Each GL rig of the program has a context of its own, and whichever was
// opened last stays current: a rig makes its own current before it runs.
// Otherwise a cache uploads into names another context made (the movie's
// free names have no storage here: glTexSubImage2D fails with
// GL_INVALID_OPERATION).
bool MakeUploadRig()
{
    if (s_Upload.ready)
        return s_Upload.host.MakeCurrent(true);
    Host::DisplayOptions options;
    options.headless = true;
    if (!s_Upload.host.Open(options))
        return false;
    CreateFileSystem();
    s_Upload.device = CreateGfxDeviceGLES30();
    if (s_Upload.device == nullptr)
        return false;
    VideoTexture::TextureCache::CreateGLES(s_Upload.host.GetContext(), &s_Upload.bgraCache);
    VideoTexture::TextureCache::CreateGLES(s_Upload.host.GetContext(), &s_Upload.swizzleCache);
    if (s_Upload.bgraCache == nullptr || s_Upload.swizzleCache == nullptr || !s_Upload.bgraCache->UploadsBGRA())
        return false;
    // Puts this cache on the conversion path although the context supports BGRA, so both paths are
    // timed on one driver.
    s_Upload.swizzleCache->DisableBGRAUploads();
    s_Upload.frame = VideoTexture::PixelBuffer::Create(kFrameWidth, kFrameHeight, 16384);
    s_Upload.frame->Lock(VideoTexture::kLockReadWrite);
    uint8_t* pixels = s_Upload.frame->BaseAddress();
    // Values wrap at 256, so byte 20 gets 260 - 256 = 4. The pattern keeps the channels of a pixel
    // different, the first pixel being 0, 13, 26, 39.
    for (size_t i = 0; i < s_Upload.frame->DataSize(); ++i)
        pixels[i] = uint8_t(i * 13);
    s_Upload.bytes.assign(pixels, pixels + s_Upload.frame->DataSize());
    s_Upload.frame->Unlock(VideoTexture::kLockReadWrite);
    s_Upload.scratch.resize(s_Upload.bytes.size());
    gGles.glGenTextures(1, &s_Upload.peerTexture);
    gGles.glBindTexture(GL_TEXTURE_2D, s_Upload.peerTexture);
    // Passing no data only reserves the storage, so the peer's loop can use glTexSubImage2D and
    // pays for no allocation.
    gGles.glTexImage2D(GL_TEXTURE_2D, 0, 0x80E1, kFrameWidth, kFrameHeight, 0, 0x80E1, GL_UNSIGNED_BYTE, nullptr);
    // Set only after every step has worked, so a failed attempt is tried again from the start by
    // the next caller.
    s_Upload.ready = true;
    return true;
}

void UploadThroughCache(benchmark::State& state, VideoTexture::TextureCache* cache)
{
    for (auto _ : state)
    {
        VideoTexture::CacheTexture* texture =
            VantuVideoTextureFromImage(cache, s_Upload.frame, kFrameWidth, kFrameHeight);
        benchmark::DoNotOptimize(texture);
        texture->Release();
    }
    // Waits for queued GL work after the timed loop has ended, so uploads still under way do not
    // slow the next benchmark.
    gGles.glFinish();
}

void VideoTextureUpload_Ours(benchmark::State& state)
{
    if (!MakeUploadRig())
        return state.SkipWithError("no OpenGL ES context with the BGRA format");
    UploadThroughCache(state, s_Upload.bgraCache);
}

void VideoTextureUpload_Peer(benchmark::State& state)
{
    if (!MakeUploadRig())
        return state.SkipWithError("no OpenGL ES context with the BGRA format");
    for (auto _ : state)
    {
        gGles.glBindTexture(GL_TEXTURE_2D, s_Upload.peerTexture);
        gGles.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFrameWidth, kFrameHeight, 0x80E1, GL_UNSIGNED_BYTE,
                              s_Upload.bytes.data());
    }
    gGles.glFinish();
}

void VideoTextureUploadSwizzled_Ours(benchmark::State& state)
{
    if (!MakeUploadRig())
        return state.SkipWithError("no OpenGL ES context with the BGRA format");
    UploadThroughCache(state, s_Upload.swizzleCache);
}

void VideoTextureUploadSwizzled_Peer(benchmark::State& state)
{
    if (!MakeUploadRig())
        return state.SkipWithError("no OpenGL ES context with the BGRA format");
    // Has its own texture because the storage here is RGBA. The library may call the function
    // several times to settle the iteration count, so the name is deleted at the end of each call.
    GLuint texture = 0;
    gGles.glGenTextures(1, &texture);
    gGles.glBindTexture(GL_TEXTURE_2D, texture);
    gGles.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kFrameWidth, kFrameHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    for (auto _ : state)
    {
        const uint8_t* source = s_Upload.bytes.data();
        uint8_t* destination = s_Upload.scratch.data();
        for (size_t i = 0; i < s_Upload.bytes.size(); i += 4)
        {
            // Swaps the first and third byte of each pixel and keeps green and alpha: 0, 13, 26,
            // 39 becomes 26, 13, 0, 39.
            destination[i] = source[i + 2];
            destination[i + 1] = source[i + 1];
            destination[i + 2] = source[i];
            destination[i + 3] = source[i + 3];
        }
        gGles.glBindTexture(GL_TEXTURE_2D, texture);
        gGles.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                              s_Upload.scratch.data());
    }
    gGles.glFinish();
    gGles.glDeleteTextures(1, &texture);
}

BENCHMARK(VideoTextureUpload_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoTextureUpload_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoTextureUploadSwizzled_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoTextureUploadSwizzled_Peer)->Unit(benchmark::kMicrosecond);

// A 1280x720 scripted camera frame through the capture controller to the
// engine's texture (the main queue, the sampling record's cache texture, the
// engine's entry) and copied to memory bottom row first, against one
// glTexSubImage2D of the same bytes and a row-reversing memcpy. Making the
// scripted frame is the camera's work, outside the timing.
struct CameraRig
{
    // The movie rig installs the shell's own; the capture's record needs this one.
    VideoSamplingShell shell = {};
    void* capture = nullptr;
    // Its address is handed to the capture's init, so it has to live as long as the capture; being
    // part of a static rig sees to that.
    WebCamCapture record;
    std::vector<uint8_t> copy;
    GLuint peerTexture = 0;
    bool ready = false;
};
CameraRig s_Camera;

bool MakeCameraRig()
{
    // The shell table is shared by the whole program, so a rig that is already built installs its
    // own again before the context is made current.
    if (s_Camera.ready)
    {
        VideoSamplingSetShell(s_Camera.shell);
        return MakeUploadRig();
    }
    if (!MakeUploadRig())
        return false;
    VideoSamplingShell& shell = s_Camera.shell;
    // The lambdas capture nothing and reach the context through the static rig. A null result
    // tells the caller that no cache was made.
    shell.createCache = []() -> VideoTexture::TextureCache*
    {
        VideoTexture::TextureCache* cache = nullptr;
        VideoTexture::TextureCache::CreateGLES(s_Upload.host.GetContext(), &cache);
        return cache;
    };
    shell.flushCache = [](VideoTexture::TextureCache* cache) { cache->Flush(); };
    shell.textureFromImage = [](VideoTexture::TextureCache* cache, VideoTexture::PixelBuffer* image, int width,
                                int height) -> VideoTexture::CacheTexture*
    {
        VideoTexture::CacheTexture* texture = nullptr;
        cache->CreateTextureFromImage(image, uint32_t(width), uint32_t(height), &texture);
        return texture;
    };
    shell.textureHandle = [](VideoTexture::CacheTexture* texture) { return intptr_t(texture->GLName()); };
    shell.usesGLES = []() { return true; };
    VideoSamplingSetShell(shell);
    const VantuSyntheticCamera camera = {"Bench Camera", false, kFrameWidth, kFrameHeight};
    VantuCameraTesting_SetSyntheticCameras(&camera, 1);
    VantuCameraCaptureSetFrameCallback(&WebCamTextureOnCaptureFrame);
    s_Camera.record.textureID = TextureID(0x7ffffff0);
    s_Camera.capture = VantuCameraCaptureInit(0, kFrameWidth, kFrameHeight, 30, &s_Camera.record);
    if (s_Camera.capture == nullptr)
        return false;
    VantuCameraCaptureStart(s_Camera.capture);
    s_Camera.copy.resize(size_t(kFrameWidth) * kFrameHeight * 4);
    gGles.glGenTextures(1, &s_Camera.peerTexture);
    gGles.glBindTexture(GL_TEXTURE_2D, s_Camera.peerTexture);
    gGles.glTexImage2D(GL_TEXTURE_2D, 0, 0x80E1, kFrameWidth, kFrameHeight, 0, 0x80E1, GL_UNSIGNED_BYTE, nullptr);
    s_Camera.ready = true;
    return true;
}

void CameraFrame720p_Ours(benchmark::State& state)
{
    if (!MakeCameraRig())
        return state.SkipWithError("no OpenGL ES context with the BGRA format");
    for (auto _ : state)
    {
        state.PauseTiming();
        VantuCameraTesting_MakeFrames();
        state.ResumeTiming();
        // The new frame was made with the clock stopped. Draining the queue delivers it, and only
        // after that does the read copy it; in the other order the copy would lag one frame
        // behind.
        Foundation::RunMainQueue();
        VantuCameraCaptureReadToMemory(s_Camera.capture, s_Camera.copy.data(), kFrameWidth, kFrameHeight);
        benchmark::DoNotOptimize(s_Camera.copy.data());
    }
    gGles.glFinish();
}

void CameraFrame720p_Peer(benchmark::State& state)
{
    if (!MakeCameraRig())
        return state.SkipWithError("no OpenGL ES context with the BGRA format");
    const size_t rowBytes = size_t(kFrameWidth) * 4;
    std::vector<uint8_t> frame(rowBytes * kFrameHeight);
    uint8_t number = 0;
    for (auto _ : state)
    {
        // The same picture the scripted camera makes, as freshly written.
        state.PauseTiming();
        ++number;
        for (int y = 0; y < kFrameHeight; ++y)
            for (int x = 0; x < kFrameWidth; ++x)
            {
                uint8_t* p = frame.data() + size_t(y) * rowBytes + size_t(x) * 4;
                // The values x and y are cut to their low 8 bits: on the first frame pixel (300,
                // 5) is 44, 5, 1, 255.
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = number;
                p[3] = 255;
            }
        state.ResumeTiming();
        gGles.glBindTexture(GL_TEXTURE_2D, s_Camera.peerTexture);
        gGles.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFrameWidth, kFrameHeight, 0x80E1, GL_UNSIGNED_BYTE,
                              frame.data());
        // Copy row 0 takes frame row 719 and copy row 719 takes frame row 0. Whole rows can be
        // moved by memcpy because both buffers hold 5,120 bytes per row without padding.
        for (int row = 0; row < kFrameHeight; ++row)
            memcpy(s_Camera.copy.data() + size_t(row) * rowBytes,
                   frame.data() + size_t(kFrameHeight - 1 - row) * rowBytes, rowBytes);
        benchmark::DoNotOptimize(s_Camera.copy.data());
    }
    gGles.glFinish();
}

BENCHMARK(CameraFrame720p_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(CameraFrame720p_Peer)->Unit(benchmark::kMicrosecond);

// The shell's Metal frame for two displays without draws, against the kit
// calls such a frame needs made directly: a drawable of each layer, one
// command buffer, both presented, committed with a completion handler.
struct MetalRig
{
    GfxDeviceMetal* device = nullptr;
    // The display manager is given the addresses of this view and window, so they must outlive its
    // use of them; as part of a static rig they stay in place.
    DisplayView mainView;
    DisplayWindow mainWindow;
    DisplayManager* manager = nullptr;
    MetalKit::Ref<MetalKit::Layer> peerLayers[2];
    MetalKit::Ref<MetalKit::CommandQueue> peerQueue;
    bool ready = false;
};
MetalRig s_Metal;

// With the rig's device current.
void AttachMetalDisplay()
{
    // Asks for two screens of 320 by 180. A false result ends the function before the window and
    // view are attached; on true the main display gets these first, and its surface is recreated
    // last.
    if (!MakeDisplayManagerFor(&s_Metal, {ScreenInfo{0, 320, 180, 1.0}, ScreenInfo{1, 320, 180, 1.0}}))
        return;
    DisplayManager::Instance().MainDisplay()->CreateWithWindowAndView(&s_Metal.mainWindow, &s_Metal.mainView);
    int width = 0, height = 0;
    VantuDisplaySurfaceSize(1, &width, &height);
    DisplayManager::Instance().MainDisplay()->RecreateSurface({0, -1, -1, 0, 0, 0});
}

bool MakeMetalRig()
{
    if (s_Metal.ready)
        return true;
    GetShellState().selectedRenderingAPI = apiMetal;
    GetShellState().msaaSupported = true;
    VantuSetUpMetal();
    // Console output goes to the null device only while the graphics device is created. It is
    // reset before the null check, so a failed creation does not leave the program silent.
    SetConsoleOutputStream(fopen("/dev/null", "w"));
    s_Metal.device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
    SetConsoleOutputStream(nullptr);
    if (s_Metal.device == nullptr)
        return false;
    // The attach below needs the Metal device current. The device found here returns afterwards,
    // so building the rig does not leave other benchmarks on Metal.
    GfxDevice* previous = GetRealGfxDevice();
    SetRealGfxDevice(s_Metal.device);
    s_Metal.mainView.boundsWidth = 320;
    s_Metal.mainView.boundsHeight = 180;
    AttachMetalDisplay();
    for (MetalKit::Ref<MetalKit::Layer>& layer : s_Metal.peerLayers)
    {
        layer = MetalKit::NewLayer();
        layer->SetDevice(VantuGetMetalDevice());
        layer->SetPixelFormat(MetalKit::kPixelFormatBGRA8Unorm);
        layer->SetDrawableSize(320, 180);
    }
    s_Metal.peerQueue = VantuGetMetalDevice()->NewCommandQueue();
    SetRealGfxDevice(previous);
    s_Metal.ready = true;
    return true;
}

void MetalShellFrame_Ours(benchmark::State& state)
{
    if (!MakeMetalRig())
        return state.SkipWithError("no Metal device");
    GfxDevice* previous = GetRealGfxDevice();
    SetRealGfxDevice(s_Metal.device);
    const int api = GetShellState().selectedRenderingAPI;
    GetShellState().selectedRenderingAPI = apiMetal;
    // Repeated on each run, because the display manager is shared and the ready flag says nothing
    // about whom it was last set up for.
    AttachMetalDisplay();
    for (auto _ : state)
    {
        DisplayManager::Instance().PrepareFrameRendering();
        s_Metal.device->BeginFrame();
        s_Metal.device->EndFrame();
        s_Metal.device->PresentFrame();
        DisplayManager::Instance().TeardownRendering();
    }
    // Lets the submitted frames finish before the trace is cleared and the device and API found at
    // the start are put back.
    VantuGetMainDisplaySurface()->WaitIdle();
    MetalKit::ClearTrace();
    GetShellState().selectedRenderingAPI = api;
    SetRealGfxDevice(previous);
}

void MetalShellFrame_Peer(benchmark::State& state)
{
    if (!MakeMetalRig())
        return state.SkipWithError("no Metal device");
    int frame = 0;
    for (auto _ : state)
    {
        MetalKit::Ref<MetalKit::Drawable> drawables[2] = {s_Metal.peerLayers[0]->NextDrawable(),
                                                          s_Metal.peerLayers[1]->NextDrawable()};
        MetalKit::Ref<MetalKit::CommandBuffer> buffer = s_Metal.peerQueue->CommandBufferNew();
        for (MetalKit::Ref<MetalKit::Drawable>& drawable : drawables)
            buffer->PresentDrawable(drawable.Get());
        ++frame;
        // Captures frame by value, because the handler may run after the loop has moved on. It is
        // added before Commit, as Metal takes no completion handlers for a committed buffer.
        buffer->AddCompletedHandler([frame](MetalKit::CommandBuffer&) { benchmark::DoNotOptimize(frame); });
        buffer->Commit();
    }
    // Drains the committed buffers outside the timing; the trace is then dropped so that it does
    // not build up from run to run.
    s_Metal.peerQueue->WaitIdle();
    MetalKit::ClearTrace();
}

BENCHMARK(MetalShellFrame_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(MetalShellFrame_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
