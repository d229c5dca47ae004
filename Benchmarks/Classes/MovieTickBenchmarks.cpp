#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/Classes/ShellBenchmarkDisplay.h"
#include "Classes/DisplayManager.h"
#include "Classes/FullScreenMovie.h"
#include "Classes/ShellState.h"
#include "Classes/VantuDisplaySurface.h"
#include "Classes/VantuVideoTextureCaches.h"
#include "Platform/Host/HostDisplay.h"
#include "Platform/VideoTexture/VideoSampling.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

namespace
{
// One full-screen movie turn at 1280x720 once the frame is decoded: the
// frame to a texture through the sampling record, drawn into the main
// display and presented; against a bare loop that uploads the same bytes
// with glTexSubImage2D, blits them to the window's framebuffer and swaps.
const int kWidth = 1280;
const int kHeight = 720;

struct MovieRig
{
    Host::HostDisplay host;
    GfxDevice* device = nullptr;
    DisplayWindow window;
    DisplayView view;
    std::unique_ptr<FullScreenMovieContext> movie;
    VideoSampling sampling = {};
    VideoTexture::PixelBuffer* frame = nullptr;
    std::vector<uint8_t> bytes;
    GLuint peerTexture = 0;
    GLuint peerFramebuffer = 0;
    bool ready = false;
};
MovieRig s_Movie;

void NoPause(int) {}

void AttachMovieDisplay()
{
    if (!MakeDisplayManagerFor(&s_Movie, {ScreenInfo{0, double(kWidth), double(kHeight), 1.0}}))
        return;
    DisplayConnection& main = *DisplayManager::Instance().MainDisplay();
    main.CreateWithWindowAndView(&s_Movie.window, &s_Movie.view);
    main.SetHost(&s_Movie.host);
    main.InitRendering();
    main.RecreateSurface({0, -1, -1, 0, 0, 0});
}

// Another rig of the program may have made its own context current, its
// shell the video sampling's, its device the engine's: this rig takes back
// its own before each run, and its device, the call filter and the texture
// units forget what they held as bound.
bool UseMovieRig()
{
    if (!s_Movie.host.MakeCurrent(true))
        return false;
    SetGfxDevice(s_Movie.device);
    GetShellState().selectedRenderingAPI = apiOpenGLES3;
    VantuInstallVideoSampling();
    ResetGlesCallFilter();
    GetDeviceTextureUnitsGLES().ResetAll();
    s_Movie.device->InvalidateState();
    AttachMovieDisplay();
    return true;
}

bool MakeMovieRig()
{
    if (s_Movie.ready)
        return UseMovieRig();
    Host::DisplayOptions options;
    options.headless = true;
    options.width = kWidth;
    options.height = kHeight;
    if (!s_Movie.host.Open(options))
        return false;
    CreateFileSystem();
    s_Movie.device = CreateGfxDeviceGLES30();
    if (s_Movie.device == nullptr)
        return false;
    SetGfxDevice(s_Movie.device);
    GetShellState().selectedRenderingAPI = apiOpenGLES3;
    s_Movie.view.boundsWidth = kWidth;
    s_Movie.view.boundsHeight = kHeight;
    InitRenderingGLES();
    AttachMovieDisplay();
    VantuInstallVideoSampling();
    VideoSamplingInit(&s_Movie.sampling);

    VantuSetMoviePauseFunction(NoPause);
    const float black[4] = {0, 0, 0, 1};
    // Never made current: its deferred start does nothing.
    s_Movie.movie =
        std::make_unique<FullScreenMovieContext>("", black, kMovieControlStyleNone, kMovieScalingModeAspectFit, false);

    s_Movie.frame = VantuCreateVideoPixelBuffer(kWidth, kHeight);
    if (s_Movie.frame == nullptr)
        return false;
    s_Movie.frame->Lock(VideoTexture::kLockReadWrite);
    uint8_t* pixels = s_Movie.frame->BaseAddress();
    for (size_t i = 0; i < s_Movie.frame->DataSize(); ++i)
        pixels[i] = uint8_t(i * 13);
    s_Movie.bytes.assign(pixels, pixels + s_Movie.frame->DataSize());
    s_Movie.frame->Unlock(VideoTexture::kLockReadWrite);

    gGles.glGenTextures(1, &s_Movie.peerTexture);
    gGles.glBindTexture(GL_TEXTURE_2D, s_Movie.peerTexture);
    gGles.glTexImage2D(GL_TEXTURE_2D, 0, 0x80E1, kWidth, kHeight, 0, 0x80E1, GL_UNSIGNED_BYTE, nullptr);
    gGles.glGenFramebuffers(1, &s_Movie.peerFramebuffer);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, s_Movie.peerFramebuffer);
    gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_Movie.peerTexture, 0);
    s_Movie.ready =
        gGles.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && gGles.blitFramebuffer != nullptr;
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return s_Movie.ready;
}

void MovieTick720p_Ours(benchmark::State& state)
{
    if (!MakeMovieRig())
    {
        state.SkipWithError("no OpenGL ES 3 host");
        return;
    }
    for (auto _ : state)
    {
        int width = 0, height = 0;
        const intptr_t texture = VideoSamplingSample(&s_Movie.sampling, s_Movie.frame, &width, &height);
        VantuDrawMovieFrame(*s_Movie.movie, texture, width, height);
        gGles.glFinish();
    }
}

void MovieTick720p_Peer(benchmark::State& state)
{
    if (!MakeMovieRig())
    {
        state.SkipWithError("no OpenGL ES 3 host");
        return;
    }
    for (auto _ : state)
    {
        gGles.glBindTexture(GL_TEXTURE_2D, s_Movie.peerTexture);
        gGles.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, 0x80E1, GL_UNSIGNED_BYTE, s_Movie.bytes.data());
        gGles.glBindFramebuffer(GL_READ_FRAMEBUFFER, s_Movie.peerFramebuffer);
        gGles.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Rows from the top of the picture: flipped onto the window.
        gGles.blitFramebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        s_Movie.host.Present();
        gGles.glFinish();
    }
}
}  // namespace

BENCHMARK(MovieTick720p_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(MovieTick720p_Peer)->Unit(benchmark::kMicrosecond);
