#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/DisplayManager.h"
#include "Classes/FullScreenMovie.h"
#include "Classes/MetalShellServices.h"
#include "Classes/ShellState.h"
#include "Classes/VantuDisplaySurface.h"
#include "Classes/VantuVideoTextureCaches.h"
#include "Classes/VideoPlayer.h"
#include "Platform/Camera/CameraCapture.h"
#include "Platform/Camera/CameraCaptureTesting.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Host/HostDisplay.h"
#include "Platform/Media/Tests/MediaTestClips.h"
#include "Platform/Metal/MetalKit.h"
#include "Platform/VideoTexture/VideoSampling.h"
#include "Runtime/Audio/WebCamTexture.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
using VideoTexture::CacheTexture;
using VideoTexture::PixelBuffer;
using VideoTexture::TextureCache;

// Writes a pattern of BGRA pixels (seeded) through a write lock.
void WriteFrame(PixelBuffer& buffer, uint8_t seed)
{
    ASSERT_EQ(buffer.Lock(VideoTexture::kLockReadWrite), VideoTexture::kResultSuccess);
    uint8_t* bytes = buffer.BaseAddress();
    for (uint32_t y = 0; y < buffer.Height(); ++y)
        for (size_t x = 0; x < size_t(buffer.Width()) * 4; ++x)
            bytes[y * buffer.BytesPerRow() + x] = uint8_t(seed + y * 31 + x * 7);
    ASSERT_EQ(buffer.Unlock(VideoTexture::kLockReadWrite), VideoTexture::kResultSuccess);
}

std::vector<uint8_t> BufferBytes(PixelBuffer& buffer)
{
    buffer.Lock(VideoTexture::kLockReadOnly);
    const uint8_t* bytes = buffer.BaseAddress();
    std::vector<uint8_t> copy;
    for (uint32_t y = 0; y < buffer.Height(); ++y)
        copy.insert(copy.end(), bytes + y * buffer.BytesPerRow(),
                    bytes + y * buffer.BytesPerRow() + buffer.Width() * 4);
    buffer.Unlock(VideoTexture::kLockReadOnly);
    return copy;
}

// A GL texture's pixels as BGRA rows.
std::vector<uint8_t> ReadGLTexture(uint32_t name, int width, int height)
{
    GLuint framebuffer = 0;
    gGles.glGenFramebuffers(1, &framebuffer);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    gGles.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gGles.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gGles.glDeleteFramebuffers(1, &framebuffer);
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    return rgba;
}

// The OpenGL ES shell: a headless device and a main display whose record
// holds the host's context.
class ClassesVideoTextureCache : public testing::Test
{
protected:
    void SetUp() override
    {
        Host::DisplayOptions options;
        options.headless = true;
        ASSERT_TRUE(m_Host.Open(options)) << m_Host.GetError();
        CreateFileSystem();
        ConsoleCapture quiet;
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(m_Device, nullptr);
        m_PreviousDevice = GetGfxDeviceInstance();
        SetGfxDevice(m_Device);
        GetShellState() = ShellState();
        GetShellState().selectedRenderingAPI = apiOpenGLES3;
        m_View.boundsWidth = 8;
        m_View.boundsHeight = 4;
        DisplayManager::Initialize({ScreenInfo{0, 8, 4, 1.0}});
        DisplayConnection& main = *DisplayManager::Instance().MainDisplay();
        main.CreateWithWindowAndView(&m_Window, &m_View);
        main.SetHost(&m_Host);
        main.InitRendering();
    }
    void TearDown() override
    {
        DisplayManager::Destroy();
        SetGfxDevice(m_PreviousDevice);
        if (m_Device != nullptr)
            VANTU_DELETE(m_Device, kMemGfxDevice);
        GetShellState() = ShellState();
    }

    Host::HostDisplay m_Host;
    GfxDevice* m_Device = nullptr;
    GfxDevice* m_PreviousDevice = nullptr;
    DisplayWindow m_Window;
    DisplayView m_View;
};

TEST_F(ClassesVideoTextureCache, FramesBecomeGLTexturesAndAreUploadedAgainAfterAWrite)
{
    for (const bool swizzled : {false, true})
    {
        TextureCache* cache = VantuCreateVideoTextureCache();
        ASSERT_NE(cache, nullptr);
        if (swizzled)
            cache->DisableBGRAUploads();
        else
            EXPECT_TRUE(cache->UploadsBGRA()) << "Mesa's contexts list the BGRA format";
        // An odd width: rows of 20 bytes whatever the unpack alignment.
        PixelBuffer* frame = VantuCreateVideoPixelBuffer(5, 3);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->BytesPerRow(), 20u);
        EXPECT_EQ(frame->PixelFormat(), 1111970369u);
        WriteFrame(*frame, 1);

        GLuint engineTexture = 0;
        gGles.glGenTextures(1, &engineTexture);
        gGles.glBindTexture(GL_TEXTURE_2D, engineTexture);
        CacheTexture* texture = VantuVideoTextureFromImage(cache, frame, 5, 3);
        ASSERT_NE(texture, nullptr);
        GLint bound = 0;
        gGles.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), engineTexture) << "the engine's binding is put back";
        const uint32_t name = GetGLTextureFromCVTextureCache(texture);
        EXPECT_NE(name, 0u);
        EXPECT_EQ(VantuVideoTextureHandle(texture), intptr_t(name));
        EXPECT_TRUE(VantuIsVideoTextureFlipped(texture));
        EXPECT_EQ(VantuGetMainDisplaySurface(), nullptr) << "no command queue with OpenGL ES";
        EXPECT_EQ(ReadGLTexture(name, 5, 3), BufferBytes(*frame)) << "swizzled " << swizzled;

        WriteFrame(*frame, 100);
        EXPECT_EQ(GetGLTextureFromCVTextureCache(texture), name);
        EXPECT_EQ(ReadGLTexture(name, 5, 3), BufferBytes(*frame)) << "uploaded again, swizzled " << swizzled;

        // A released texture's name serves the next frame of its size only.
        texture->Release();
        CacheTexture* again = VantuVideoTextureFromImage(cache, frame, 5, 3);
        EXPECT_EQ(GetGLTextureFromCVTextureCache(again), name);
        PixelBuffer* smaller = VantuCreateVideoPixelBuffer(5, 2);
        CacheTexture* other = VantuVideoTextureFromImage(cache, smaller, 5, 2);
        again->Release();
        CacheTexture* third = VantuVideoTextureFromImage(cache, smaller, 5, 2);
        EXPECT_NE(GetGLTextureFromCVTextureCache(third), name) << "no 5x2 frame in a 5x3 texture";
        EXPECT_NE(GetGLTextureFromCVTextureCache(third), GetGLTextureFromCVTextureCache(other));
        other->Release();
        // The textures keep their cache: it may go first.
        VantuFlushVideoTextureCache(cache);
        cache->Release();
        EXPECT_EQ(ReadGLTexture(GetGLTextureFromCVTextureCache(third), 5, 2), BufferBytes(*smaller));
        third->Release();
        smaller->Release();
        frame->Release();
        gGles.glDeleteTextures(1, &engineTexture);
    }
}

TEST_F(ClassesVideoTextureCache, VideoSamplingTurnsEachFrameIntoAFilteredClampedTexture)
{
    VantuInstallVideoSampling();
    VideoSampling sampling;
    VideoSamplingInit(&sampling);
    ASSERT_NE(sampling.cvTextureCache, nullptr);
    EXPECT_EQ(VideoSamplingLastTexture(&sampling), 0);

    PixelBuffer* frames[2] = {VantuCreateVideoPixelBuffer(5, 3), VantuCreateVideoPixelBuffer(4, 2)};
    for (int i = 0; i < 2; ++i)
    {
        PixelBuffer& frame = *frames[i];
        WriteFrame(frame, uint8_t(10 * i));
        int width = 0, height = 0;
        const intptr_t handle = VideoSamplingSample(&sampling, &frame, &width, &height);
        ASSERT_NE(handle, 0);
        EXPECT_EQ(width, int(frame.Width()));
        EXPECT_EQ(height, int(frame.Height()));
        EXPECT_EQ(VideoSamplingLastTexture(&sampling), handle);
        EXPECT_EQ(sampling.cvImageBuffer, &frame);
        EXPECT_EQ(frame.RefCount(), 3) << "the record and its texture hold the frame";
        if (i == 1)
        {
            EXPECT_EQ(frames[0]->RefCount(), 1) << "the earlier frame is let go";
        }
        EXPECT_EQ(ReadGLTexture(uint32_t(handle), width, height), BufferBytes(frame));
        gGles.glBindTexture(GL_TEXTURE_2D, GLuint(handle));
        const GLenum parameters[][2] = {{GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                                        {GL_TEXTURE_MIN_FILTER, GL_LINEAR},
                                        {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                                        {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}};
        for (const auto& parameter : parameters)
        {
            GLint value = 0;
            gGles.glGetTexParameteriv(GL_TEXTURE_2D, parameter[0], &value);
            EXPECT_EQ(GLenum(value), parameter[1]) << parameter[0];
        }
        gGles.glBindTexture(GL_TEXTURE_2D, 0);
    }

    VideoSamplingRelease(&sampling);
    EXPECT_EQ(sampling.cvTextureCache, nullptr);
    EXPECT_EQ(sampling.cvTextureCacheTexture, nullptr);
    EXPECT_EQ(sampling.cvImageBuffer, nullptr);
    EXPECT_EQ(frames[1]->RefCount(), 1);
    EXPECT_EQ(VideoSamplingLastTexture(&sampling), 0);
    frames[0]->Release();
    frames[1]->Release();
}

TEST_F(ClassesVideoTextureCache, CameraFramesBecomeTheEngineTexturesGLTexture)
{
    VantuInstallVideoSampling();
    VantuCameraCaptureSetLargestFrameSide(GetGraphicsCaps().maxTextureSize);
    const VantuSyntheticCamera camera = {"Desk", false, 6, 4};
    VantuCameraTesting_SetSyntheticCameras(&camera, 1);
    WebCamCapture record;
    record.textureID = m_Device->CreateTextureID();
    VantuCameraCaptureSetFrameCallback(&WebCamTextureOnCaptureFrame);
    void* capture = VantuCameraCaptureInit(0, 640, 480, 30, &record);
    ASSERT_NE(capture, nullptr);
    VantuCameraCaptureStart(capture);
    uint32_t firstName = 0;
    for (int frame = 1; frame <= 3; ++frame)
    {
        VantuCameraTesting_MakeFrames();
        EXPECT_EQ(record.newFrame, 0) << "not before the main queue turns";
        Foundation::RunMainQueue();
        ASSERT_EQ(record.newFrame, 1);
        record.newFrame = 0;
        // The engine's id names the cache's GL texture, which holds the
        // frame top row first: upside down for OpenGL ES.
        const uint32_t name = m_Device->GetNativeTextureID(record.textureID);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(intptr_t(name), record.nativeTexture);
        // Each frame's texture takes the storage the last one let go of.
        if (frame == 1)
            firstName = name;
        EXPECT_EQ(name, firstName) << frame;
        std::vector<uint8_t> expected;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                expected.insert(expected.end(), {uint8_t(x), uint8_t(y), uint8_t(frame), 255});
        EXPECT_EQ(ReadGLTexture(name, 6, 4), expected) << frame;
        EXPECT_TRUE(VantuCameraCaptureIsVerticallyMirrored(capture));
        std::vector<uint8_t> copy(6 * 4 * 4);
        VantuCameraCaptureReadToMemory(capture, copy.data(), 6, 4);
        EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + 24),
                  std::vector<uint8_t>(expected.end() - 24, expected.end()))
            << "the first row copied is the image's last";
    }
    m_Device->UnregisterNativeTexture(record.textureID);
    VantuCameraCaptureStop(capture);
    VantuCameraCaptureSetFrameCallback(nullptr);
    VantuCameraTesting_SetSyntheticCameras(nullptr, -1);
    VantuCameraCaptureSetLargestFrameSide(16384);
}

TEST_F(ClassesVideoTextureCache, ATargetsBufferHoldsWhatWasRenderedIntoIt)
{
    // A display surface whose target is backed by a pixel buffer.
    DisplayConnection& main = *DisplayManager::Instance().MainDisplay();
    main.RecreateSurface({0, -1, -1, 0, 0, 1});
    const VantuDisplaySurfaceGLES& surface = *main.SurfaceGLES();
    ASSERT_NE(surface.textureCache, nullptr);
    ASSERT_NE(surface.pixelBuffer, nullptr);
    EXPECT_EQ(surface.targetColorTexture,
              GetGLTextureFromCVTextureCache(static_cast<CacheTexture*>(surface.textureCacheTexture)));
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, surface.targetFramebuffer);
    EXPECT_EQ(gGles.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gGles.glClearColor(1.0f, 0.0f, 0.5f, 1.0f);
    gGles.glClear(GL_COLOR_BUFFER_BIT);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, 0);

    PixelBuffer& buffer = *static_cast<PixelBuffer*>(surface.pixelBuffer);
    gGles.glPixelStorei(GL_PACK_ALIGNMENT, 8);
    const std::vector<uint8_t> bytes = BufferBytes(buffer);
    GLint packAlignment = 0;
    gGles.glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    EXPECT_EQ(packAlignment, 8) << "the engine's pack alignment is put back";
    gGles.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    ASSERT_EQ(bytes.size(), 8u * 4u * 4u);
    for (size_t i = 0; i < bytes.size(); i += 4)
    {
        EXPECT_NEAR(bytes[i], 128, 1) << "blue of pixel " << i / 4;
        EXPECT_EQ(bytes[i + 1], 0);
        EXPECT_EQ(bytes[i + 2], 255) << "red";
        EXPECT_EQ(bytes[i + 3], 255);
    }
    // Rebuilt without the cache: the cache objects are let go.
    main.RecreateSurface({0, -1, -1, 0, 0, 0});
    EXPECT_EQ(main.Surface()->textureCache, nullptr);
    EXPECT_EQ(main.Surface()->pixelBuffer, nullptr);
}

TEST_F(ClassesVideoTextureCache, BadSizesGiveNoBufferAndTheTargetNoImage)
{
    const int largest = GetGraphicsCaps().maxTextureSize;
    struct Case
    {
        int width, height;
    } cases[] = {{0, 0}, {0, 4}, {4, -1}, {largest + 1, 1}, {65500, 65500}, {INT_MAX, INT_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(VantuCreateVideoPixelBuffer(c.width, c.height), nullptr) << c.width << "x" << c.height;
    PixelBuffer* biggest = VantuCreateVideoPixelBuffer(largest, 1);
    ASSERT_NE(biggest, nullptr);
    biggest->Release();

    // Byte sizes past what the engine's 32-bit sizes hold, up to a product
    // that wraps around 64 bits.
    for (const uint32_t side : {46341u, 0x40000000u, 0xFFFFFFFFu})
        EXPECT_EQ(PixelBuffer::Create(side, side, 0xFFFFFFFFu), nullptr) << side;

    TextureCache* cache = VantuCreateVideoTextureCache();
    ASSERT_NE(cache, nullptr);
    ConsoleCapture console;
    PixelBuffer* buffer = reinterpret_cast<PixelBuffer*>(1);
    EXPECT_EQ(VantuCreateVideoTarget(cache, 0, 0, &buffer), nullptr);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(console.Text(), "Error at CVOpenGLESTextureCacheCreateTextureFromImage: -3");
    cache->Release();

    // A buffer is unlocked only as often as it was locked.
    PixelBuffer* frame = VantuCreateVideoPixelBuffer(2, 2);
    EXPECT_EQ(frame->BaseAddress(), nullptr);
    EXPECT_EQ(frame->Unlock(VideoTexture::kLockReadOnly), VideoTexture::kResultNotLocked);
    EXPECT_EQ(frame->WriteCount(), 0u);
    frame->Release();
}

TEST_F(ClassesVideoTextureCache, CreationFailurePrintsTheOneTextForBothAPIs)
{
    for (const int api : {apiOpenGLES3, apiMetal})
    {
        GetShellState().selectedRenderingAPI = api;
        // OpenGL ES: no main display context; Metal: no device set up.
        DisplayManager::Destroy();
        ConsoleCapture console;
        EXPECT_EQ(VantuCreateVideoTextureCache(), nullptr) << api;
        EXPECT_EQ(console.Text(), "Error at CVOpenGLESTextureCacheCreate: -1") << api;
    }
    DisplayManager::Initialize({ScreenInfo{0, 8, 4, 1.0}});
}

TEST_F(ClassesVideoTextureCache, MetalCachesMakeKitTextures)
{
    GetShellState().selectedRenderingAPI = apiMetal;
    VantuSetUpMetal();
    TextureCache* cache = VantuCreateVideoTextureCache();
    ASSERT_NE(cache, nullptr);
    PixelBuffer* frame = VantuCreateVideoPixelBuffer(3, 2);
    WriteFrame(*frame, 7);
    CacheTexture* texture = VantuVideoTextureFromImage(cache, frame, 3, 2);
    ASSERT_NE(texture, nullptr);
    MetalKit::Texture* kit = GetMetalTextureFromCVTextureCache(texture);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(VantuVideoTextureHandle(texture), reinterpret_cast<intptr_t>(kit));
    EXPECT_EQ(kit->GetPixelFormat(), MetalKit::kPixelFormatBGRA8Unorm);
    EXPECT_FALSE(VantuIsVideoTextureFlipped(texture));
    const auto kitBytes = [kit]()
    {
        std::vector<uint8_t> bytes(3 * 2 * 4);
        kit->GetBytes(bytes.data(), 12, MetalKit::Region{{0, 0, 0}, {3, 2, 1}}, 0);
        return bytes;
    };
    EXPECT_EQ(kitBytes(), BufferBytes(*frame));
    WriteFrame(*frame, 70);
    GetMetalTextureFromCVTextureCache(texture);
    EXPECT_EQ(kitBytes(), BufferBytes(*frame)) << "uploaded again after the write";

    // A render target's buffer reads back what a pass cleared it to.
    PixelBuffer* targetBuffer = nullptr;
    CacheTexture* target = VantuCreateVideoTarget(cache, 2, 2, &targetBuffer);
    ASSERT_NE(target, nullptr);
    MetalKit::Ref<MetalKit::RenderPassDescriptor> pass =
        MetalKit::NewRenderPassDescriptor(VantuGetMetalBundle()->ClassNamed("MTLRenderPassDescriptor"));
    pass->colorAttachments[0].texture = MetalKit::Ref<MetalKit::Texture>::Share(target->MetalTexture());
    pass->colorAttachments[0].loadAction = MetalKit::kLoadActionClear;
    pass->colorAttachments[0].clearColor = {0.0, 0.0, 1.0, 1.0};
    MetalKit::Ref<MetalKit::CommandQueue> queue = VantuGetMetalDevice()->NewCommandQueue();
    MetalKit::Ref<MetalKit::CommandBuffer> commands = queue->CommandBufferNew();
    commands->RenderCommandEncoderWithDescriptor(*pass.Get())->EndEncoding();
    const std::vector<uint8_t> blue = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    EXPECT_EQ(BufferBytes(*targetBuffer), blue);

    target->Release();
    targetBuffer->Release();
    texture->Release();
    frame->Release();
    cache->Release();
    VantuTearDownMetal();
}

TEST_F(ClassesVideoTextureCache, TheGettersRefuseATextureOfTheOtherAPI)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The assertion's report goes to the console: standard error here.
    EXPECT_DEATH(
        {
            SetConsoleOutputStream(stderr);
            GetMetalTextureFromCVTextureCache(nullptr);
        },
        "VantuSelectedRenderingAPI\\(\\) == apiMetal");
    GetShellState().selectedRenderingAPI = apiMetal;
    EXPECT_DEATH(
        {
            SetConsoleOutputStream(stderr);
            GetGLTextureFromCVTextureCache(nullptr);
        },
        "VantuSelectedRenderingAPI\\(\\) != apiMetal");
}
struct ClassesVideoPlayerClock : Media::Clock
{
    double Now() const override { return now; }
    double now = 100;
};

struct ClassesVideoPlayerDelegate : VideoPlayerDelegate
{
    void onPlayerReady() override { ++ready; }
    void onPlayerDidFinishPlayingVideo() override { ++finished; }
    int ready = 0, finished = 0;
};

// The OpenGL ES shell with a movie of 12 frames at 10 per second on disk.
class ClassesVideoPlayer : public ClassesVideoTextureCache
{
protected:
    void SetUp() override
    {
        ClassesVideoTextureCache::SetUp();
        VantuInstallVideoSampling();
        VideoPlayer::ResetAudioRouteChangedForTests();
        ASSERT_TRUE(MediaTesting::WriteTestClip(m_Clip.Path(), "mp4", 16, 16, 10, 12));
    }
    void TearDown() override
    {
        VideoPlayer::ResetAudioRouteChangedForTests();
        ClassesVideoTextureCache::TearDown();
    }
    // The centre pixel of a GL texture of the movie, as the frame's number.
    int FrameOfTexture(intptr_t texture)
    {
        const std::vector<uint8_t> bgra = ReadGLTexture(uint32_t(texture), 16, 16);
        const uint8_t* centre = &bgra[(8 * 16 + 8) * 4];
        for (int frame = 0; frame < 8; ++frame)
        {
            MediaTesting::ClipColour c = MediaTesting::FrameColour(frame);
            if (std::abs(centre[0] - c.b) < 16 && std::abs(centre[1] - c.g) < 16 && std::abs(centre[2] - c.r) < 16)
                return frame;
        }
        return -1;
    }

    MediaTesting::TempClipPath m_Clip{".mp4"};
    ClassesVideoPlayerClock m_Clock;
};

TEST_F(ClassesVideoPlayer, BecomesReadyOnlyAfterBothObservationsInEitherOrder)
{
    for (const bool itemFirst : {true, false})
    {
        VideoPlayer player(&m_Clock);
        ClassesVideoPlayerDelegate delegate;
        player.setDelegate(&delegate);
        const auto item = [&]
        { player.observeValue(VideoPlayer::kCurrentItemContext, true, VideoPlayer::kItemStatusUnknown); };
        const auto status = [&]
        { player.observeValue(VideoPlayer::kItemStatusContext, false, VideoPlayer::kItemStatusReadyToPlay); };
        player.observeValue(VideoPlayer::kCurrentItemContext, false, VideoPlayer::kItemStatusUnknown);
        itemFirst ? item() : status();
        EXPECT_FALSE(player.readyToPlay()) << itemFirst;
        EXPECT_EQ(delegate.ready, 0);
        itemFirst ? status() : item();
        EXPECT_TRUE(player.readyToPlay()) << itemFirst;
        EXPECT_EQ(delegate.ready, 1);
    }
}

TEST_F(ClassesVideoPlayer, NothingPlaysBeforeTheItemIsReady)
{
    VideoPlayer player(&m_Clock);
    EXPECT_EQ(player.durationSeconds(), 0.0f);
    EXPECT_FALSE(player.playToTexture());
    EXPECT_FALSE(player.setAudioVolume(0.5f));
    player.resume();
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.curFrameTexture(), 0);

    ClassesVideoPlayerDelegate delegate;
    player.setDelegate(&delegate);
    ASSERT_TRUE(player.loadVideo(m_Clip.Path()));
    EXPECT_EQ(delegate.ready, 1);
    EXPECT_NEAR(player.durationSeconds(), 1.2f, 0.11f);
    EXPECT_EQ(player.videoSize().width, 16);
    player.unloadPlayer();
    EXPECT_FALSE(player.readyToPlay());
    EXPECT_EQ(player.durationSeconds(), 0.0f);
    EXPECT_EQ(player.videoSize().width, 0);
}

TEST_F(ClassesVideoPlayer, TexturesFollowThePlayersClockUntilTheFramesRunOut)
{
    VideoPlayer player(&m_Clock);
    ASSERT_TRUE(player.loadVideo(m_Clip.Path()));
    ASSERT_TRUE(player.playToTexture());
    EXPECT_TRUE(player.isPlaying());
    // At the start time nothing has been read yet.
    EXPECT_EQ(player.curFrameTexture(), 0);

    // Each texture shows the first frame after the player's time.
    m_Clock.now += 0.05;
    const intptr_t first = player.curFrameTexture();
    ASSERT_NE(first, 0);
    EXPECT_EQ(FrameOfTexture(first), 1);
    const VideoTexture::PixelBuffer* held = player.videoSampling().cvImageBuffer;
    EXPECT_EQ(player.curFrameTexture(), first) << "the same time reads no frame";
    EXPECT_EQ(player.videoSampling().cvImageBuffer, held);

    m_Clock.now += 0.45;
    const intptr_t later = player.curFrameTexture();
    ASSERT_NE(later, 0);
    EXPECT_EQ(FrameOfTexture(later), 6);
    EXPECT_EQ(player.videoSize().width, 16);

    m_Clock.now += 5;
    EXPECT_EQ(player.curFrameTexture(), 0);
    EXPECT_EQ(player.videoSampling().cvTextureCache, nullptr) << "the sampling record is released";
    EXPECT_EQ(player.videoSampling().cvImageBuffer, nullptr);
}

TEST_F(ClassesVideoPlayer, SeeksToWholeSecondsResumesAfterARouteChangeAndSetsTheVolume)
{
    VideoPlayer player(&m_Clock);
    ASSERT_TRUE(player.loadVideo(m_Clip.Path()));
    ASSERT_TRUE(player.playToTexture());
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    const struct
    {
        float seconds;
        double expected;
    } seeks[] = {{2.7f, 3}, {2.2f, 2}, {0.5f, 1}, {0.4f, 0}};
    for (const auto& seek : seeks)
    {
        player.seekTo(seek.seconds);
        EXPECT_EQ(player.player()->CurrentTime(), seek.expected) << seek.seconds;
    }
    player.rewind();
    EXPECT_EQ(player.player()->CurrentTime(), 0);

    player.curFrameTexture();
    EXPECT_EQ(player.player()->Rate(), 0) << "paused without a route change";
    player.audioRouteChanged();
    player.curFrameTexture();
    EXPECT_EQ(player.player()->Rate(), 1);

    EXPECT_TRUE(player.setAudioVolume(0.25f));
    EXPECT_EQ(player.player()->Volume(), 0.25f);
}

TEST_F(ClassesVideoPlayer, ANetworkOrDamagedMovieGivesItsErrorLineAndNoTexture)
{
    {
        ConsoleCapture console;
        VideoPlayer player(&m_Clock);
        EXPECT_FALSE(VideoPlayer::CanPlayToTexture("http://127.0.0.1:1/clip.mp4"));
        ASSERT_TRUE(player.loadVideo("http://127.0.0.1:1/clip.mp4"));
        EXPECT_TRUE(player.playToTexture()) << "the sound plays";
        m_Clock.now += 0.5;
        EXPECT_EQ(player.curFrameTexture(), 0);
        EXPECT_EQ(console.Text(), "[prepareReader]Error: non-file url. no video to texture.\n");
    }
    const std::vector<uint8_t> clip = MediaTesting::ReadBytes(m_Clip.Path());
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"garbage", std::vector<uint8_t>(512, 0x5a), "[prepareAsset]Error: The movie file could not be opened.\n"},
        {"cut before its frames", std::vector<uint8_t>(clip.begin(), clip.begin() + 40),
         "[prepareAsset]Error: The movie file could not be opened.\n"},
    };
    for (const auto& c : cases)
    {
        MediaTesting::TempClipPath path(".mp4");
        FILE* file = fopen(path.Path().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(c.bytes.data(), 1, c.bytes.size(), file);
        fclose(file);
        ConsoleCapture console;
        VideoPlayer player(&m_Clock);
        EXPECT_TRUE(player.loadVideo(path.Path())) << c.name;
        EXPECT_EQ(console.Text(), c.line) << c.name;
        EXPECT_FALSE(player.readyToPlay()) << c.name;
        EXPECT_FALSE(player.playToTexture()) << c.name;
        EXPECT_EQ(player.curFrameTexture(), 0) << c.name;
    }
    EXPECT_FALSE(VideoPlayer().loadVideo("ftp://host/clip.mp4"));
}

int gClassesMoviePaused = 0;
void ClassesMovieSetPaused(int paused)
{
    gClassesMoviePaused = paused;
}

// A bundle folder holding the test movie at Data/Movies/intro.mp4 and
// Movies/intro.mp4, with a link out of the bundle beside them.
class ClassesFullScreenMovie : public ClassesVideoPlayer
{
protected:
    void SetUp() override
    {
        ClassesVideoPlayer::SetUp();
        char folder[] = "/tmp/vantu-movie-bundle-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Bundle = folder;
        ASSERT_EQ(system(("mkdir -p " + m_Bundle + "/Data/Movies " + m_Bundle + "/Movies").c_str()), 0);
        ASSERT_EQ(system(("cp " + m_Clip.Path() + " " + m_Bundle + "/Data/Movies/intro.mp4 && cp " + m_Clip.Path() +
                          " " + m_Bundle + "/Movies/intro.mp4 && ln -s " + m_Clip.Path() + " " + m_Bundle +
                          "/Data/Movies/outside.mp4")
                             .c_str()),
                  0);
        VantuRegisterFullScreenMovies(m_Bundle);
        VantuSetMoviePauseFunction(ClassesMovieSetPaused);
        gClassesMoviePaused = 0;
    }
    void TearDown() override
    {
        VantuStopFullScreenMovie();
        PlayerRegisterMovieCallbacks(nullptr, nullptr);
        VantuSetMovieBundlePath("");
        VantuSetMoviePauseFunction(nullptr);
        if (!m_Bundle.empty())
        {
            EXPECT_EQ(system(("rm -rf " + m_Bundle).c_str()), 0);
        }
        ClassesVideoPlayer::TearDown();
    }
    std::string m_Bundle;
};

TEST_F(ClassesFullScreenMovie, PathsResolveInsideTheBundleOrToAnHttpAddress)
{
    const struct
    {
        const char* path;
        const char* url;  // relative to the bundle unless it has "://"; null when refused
    } cases[] = {
        {"intro.mp4", "/Data/Movies/intro.mp4"},
        {"/Movies/intro.mp4", "/Movies/intro.mp4"},
        {"http://127.0.0.1:8080/intro.mp4", "http://127.0.0.1:8080/intro.mp4"},
        {"https://127.0.0.1/intro.mp4", "https://127.0.0.1/intro.mp4"},
        {"../x", nullptr},
        {"../../../../../etc/passwd", nullptr},
        {"outside.mp4", nullptr},
        {"file:///etc/passwd", nullptr},
        {"missing.mp4", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        std::string url;
        const bool resolved = VantuResolveMoviePath(c.path, &url);
        EXPECT_EQ(resolved, c.url != nullptr) << c.path;
        if (c.url == nullptr)
        {
            EXPECT_NE(console.Text().find("[FullScreenMovie]Error: "), std::string::npos) << c.path;
            VantuPlayFullScreenMovie(c.path, 0, 0, 0, 1, 0, 1);
            EXPECT_EQ(VantuCurrentFullScreenMovie(), nullptr) << c.path;
        }
        else if (strstr(c.url, "://"))
        {
            EXPECT_EQ(url, c.url);
        }
        else
        {
            char bundle[PATH_MAX];
            ASSERT_NE(realpath(m_Bundle.c_str(), bundle), nullptr);
            EXPECT_EQ(url, std::string(bundle) + c.url) << c.path;
        }
    }
}

TEST_F(ClassesFullScreenMovie, AMoviePausesTheEngineUntilItIsStoppedAndASecondFinishesTheFirst)
{
    {
        ConsoleCapture quiet;
        VantuStopFullScreenMovie();
    }
    EXPECT_EQ(VantuCurrentFullScreenMovie(), nullptr);
    EXPECT_EQ(gClassesMoviePaused, 0) << "stopping with no movie changes nothing";

    VantuPlayFullScreenMovie("intro.mp4", 0.25f, 0.5f, 0.75f, 1, 1, 3);
    FullScreenMovieContext* first = VantuCurrentFullScreenMovie();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gClassesMoviePaused, 1);
    EXPECT_EQ(first->controlMode, kMovieControlStyleEmbedded);
    EXPECT_EQ(first->scalingMode, kMovieScalingModeFill);
    EXPECT_EQ(first->bgColor[2], 0.75f);
    EXPECT_FALSE(first->movieController) << "the movie starts on the next turn";
    VantuFullScreenMovieTick();
    EXPECT_TRUE(first->movieController);
    ASSERT_NE(first->moviePlayer, nullptr);
    EXPECT_TRUE(first->moviePlayer->isPlaying());

    VantuPlayFullScreenMovie("/Movies/intro.mp4", 0, 0, 0, 1, 0, 1);
    FullScreenMovieContext* second = VantuCurrentFullScreenMovie();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->controlMode, kMovieControlStyleFullscreen);
    EXPECT_EQ(gClassesMoviePaused, 1);
    VantuFullScreenMovieTick();
    EXPECT_TRUE(second->movieController);

    // The engine's resign-active hook stops it.
    PlayerRunResignActiveHook();
    EXPECT_EQ(VantuCurrentFullScreenMovie(), nullptr);
    EXPECT_EQ(gClassesMoviePaused, 0);
}

TEST_F(ClassesFullScreenMovie, OnlyTheCancelModeEndsAtTheFirstTouch)
{
    const struct
    {
        unsigned mode;
        int64_t style;
        bool endsOnTouch;
    } cases[] = {{0, kMovieControlStyleFullscreen, false},
                 {1, kMovieControlStyleEmbedded, false},
                 {2, kMovieControlStyleNone, true},
                 {3, kMovieControlStyleNone, false}};
    for (const auto& c : cases)
    {
        VantuPlayFullScreenMovie("intro.mp4", 0, 0, 0, 1, c.mode, 1);
        ASSERT_NE(VantuCurrentFullScreenMovie(), nullptr) << c.mode;
        EXPECT_EQ(VantuCurrentFullScreenMovie()->controlMode, c.style) << c.mode;
        EXPECT_EQ(VantuCurrentFullScreenMovie()->cancelOnTouch, c.endsOnTouch) << c.mode;
        VantuFullScreenMovieTick();
        VantuFullScreenMovieTouchesEnded();
        EXPECT_EQ(VantuCurrentFullScreenMovie() == nullptr, c.endsOnTouch) << c.mode;
        EXPECT_EQ(gClassesMoviePaused, c.endsOnTouch ? 0 : 1) << c.mode;
        VantuStopFullScreenMovie();
    }
    ConsoleCapture console;
    VantuPlayFullScreenMovie("intro.mp4", 0, 0, 0, 1, 4, 1);
    EXPECT_EQ(VantuCurrentFullScreenMovie(), nullptr);
    EXPECT_EQ(console.Text(), "[FullScreenMovie]Error: unknown control or scaling mode: 4, 1\n");
}

}  // namespace
