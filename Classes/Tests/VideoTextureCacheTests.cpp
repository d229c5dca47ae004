/*
 * Checks that video pixel buffers and the textures made from them hold the same pixels, on a
 * headless device and through both OpenGL ES and Metal. A buffer is filled by the CPU, by a
 * synthetic camera or by rendering, wrapped in a texture from a cache, and read back on both sides
 * as tightly packed BGRA rows that are compared byte for byte. The fixture opens the device and
 * gives the main display its host before a test runs, because the OpenGL ES cache cannot be
 * created without a main display context. Buffers, textures and caches from the create calls are
 * reference counted and released by hand, and several tests check those counts. Settings such as
 * the selected API live outside the fixture and steer which path the shared functions take.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/DisplayManager.h"
#include "Classes/Tests/HeadlessShellTestSupport.h"
#include "Classes/MetalShellServices.h"
#include "Classes/ShellState.h"
#include "Classes/VantuDisplaySurface.h"
#include "Classes/VantuVideoTextureCaches.h"
#include "Platform/Camera/CameraCapture.h"
#include "Platform/Camera/CameraCaptureTesting.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Host/HostDisplay.h"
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
    // A fatal assertion returns from this helper only, so a refused lock ends it before the base
    // address is used, while the calling test goes on.
    ASSERT_EQ(buffer.Lock(VideoTexture::kLockReadWrite), VideoTexture::kResultSuccess);
    uint8_t* bytes = buffer.BaseAddress();
    // Values wrap modulo 256. With seed 100, the last byte of a 5x3 frame (y 2, x 19) is 100 + 62
    // + 133 = 295, stored as 39. Neighbouring rows and columns differ, so a shifted or swapped
    // read shows up in a comparison.
    for (uint32_t y = 0; y < buffer.Height(); ++y)
        for (size_t x = 0; x < size_t(buffer.Width()) * 4; ++x)
            bytes[y * buffer.BytesPerRow() + x] = uint8_t(seed + y * 31 + x * 7);
    ASSERT_EQ(buffer.Unlock(VideoTexture::kLockReadWrite), VideoTexture::kResultSuccess);
}

// Copies the picture without row padding, so the result has width * height * 4 bytes whatever the
// stride is and can be compared directly with ReadGLTexture. For a buffer that backs a render
// target, the read-only lock is also what makes the rendered pixels visible to the CPU.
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
    // OpenGL ES has no call that reads a texture's image directly, so the texture is attached to a
    // temporary framebuffer and read through that. On return framebuffer 0 is bound and the pack
    // alignment is 1, whatever they were before.
    GLuint framebuffer = 0;
    gGles.glGenFramebuffers(1, &framebuffer);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    // The vector has no room for padding. With an alignment of 8, a row of 5 pixels (20 bytes)
    // would advance by 24, and three rows would write 68 bytes into 60.
    gGles.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gGles.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Only the framebuffer is deleted. The texture attached to it still belongs to the caller.
    gGles.glDeleteFramebuffers(1, &framebuffer);
    // glReadPixels delivers RGBA here, so bytes 0 and 2 of a pixel change places to match the
    // buffers' BGRA order.
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    return rgba;
}

// The OpenGL ES shell: a headless device and a main display whose record
// holds the host's context.
class ClassesVideoTextureCache : public HeadlessShellTest
{
protected:
    // The device is opened first, and a failure there ends SetUp before a display is built on it;
    // gtest then skips the test body. The host is set before InitRendering, so the display has it
    // when rendering starts.
    void SetUp() override
    {
        Host::DisplayOptions options;
        options.headless = true;
        ASSERT_NO_FATAL_FAILURE(OpenDevice(options));
        // The view has the same 8 by 4 size as the ScreenInfo below. The render target test counts
        // on it when it expects 8 * 4 * 4 = 128 bytes.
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
        CloseDevice();
    }

    // The main display is handed the addresses of these two, so they are fixture members and not
    // locals of SetUp.
    DisplayWindow m_Window;
    DisplayView m_View;
};

TEST_F(ClassesVideoTextureCache, FramesBecomeGLTexturesAndAreUploadedAgainAfterAWrite)
{
    // The same checks run once with BGRA uploads and once with them disabled, so the fallback is
    // covered even on a driver that offers the format.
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

        // Plays the part of a texture the engine had bound. It never gets storage, since only its
        // binding is checked after the cache has made its own texture.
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

        // Writing to the buffer does not by itself show in the texture here: the name is fetched
        // again before the pixels are read. The name has to stay the same, because a holder of the
        // old one is not told of a change.
        WriteFrame(*frame, 100);
        EXPECT_EQ(GetGLTextureFromCVTextureCache(texture), name);
        EXPECT_EQ(ReadGLTexture(name, 5, 3), BufferBytes(*frame)) << "uploaded again, swizzled " << swizzled;

        // A released texture's name serves the next frame of its size only.
        texture->Release();
        // Reuse is checked in steps. The released 5x3 name comes back for a second 5x3 frame, and
        // a 5x2 texture is made while that name is in use. Once the 5x3 name is free again,
        // another 5x2 request must take neither it, because the size differs, nor the first 5x2
        // texture's name, which is still held.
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
        // Nothing was written to the smaller buffer, so this compares whatever it started with.
        // The fetch happens after the test has given up its own reference to the cache.
        EXPECT_EQ(ReadGLTexture(GetGLTextureFromCVTextureCache(third), 5, 2), BufferBytes(*smaller));
        third->Release();
        smaller->Release();
        frame->Release();
        gGles.glDeleteTextures(1, &engineTexture);
    }
}

TEST_F(ClassesVideoTextureCache, VideoSamplingTurnsEachFrameIntoAFilteredClampedTexture)
{
    // Has to come before VideoSamplingInit, which is expected to leave a texture cache in the
    // record.
    VantuInstallVideoSampling();
    VideoSampling sampling;
    VideoSamplingInit(&sampling);
    ASSERT_NE(sampling.cvTextureCache, nullptr);
    EXPECT_EQ(VideoSamplingLastTexture(&sampling), 0);

    // The two sizes differ, so the second round fails if width, height or texture are carried over
    // from the first.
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
        // One reference is the test's own from creation, one is the record's and one is the
        // texture's. When the second frame is sampled, the first drops from 3 back to 1, the
        // test's own.
        EXPECT_EQ(frame.RefCount(), 3) << "the record and its texture hold the frame";
        if (i == 1)
        {
            EXPECT_EQ(frames[0]->RefCount(), 1) << "the earlier frame is let go";
        }
        EXPECT_EQ(ReadGLTexture(uint32_t(handle), width, height), BufferBytes(frame));
        // The parameters belong to the texture object, so it has to be bound before they can be
        // queried.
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

    // Gives up the cache, the texture and the last frame together and clears the fields, after
    // which the last handle reads as 0. The frame's count falls back to 1, so the test still has
    // to release both frames itself.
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
    // Frames arrive at this camera's 6 by 4 size, although 640 by 480 is requested when the
    // capture is made.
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
        // Making a frame only queues its delivery. The callback marks the record when the main
        // queue runs, so newFrame is still 0 in between.
        VantuCameraTesting_MakeFrames();
        EXPECT_EQ(record.newFrame, 0) << "not before the main queue turns";
        Foundation::RunMainQueue();
        ASSERT_EQ(record.newFrame, 1);
        // Cleared by hand, as the engine would after taking the frame; otherwise the check for 0
        // in the next round would fail.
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
        // The synthetic picture encodes its position: blue is x, green is y and red is the frame
        // number. In frame 2 the pixel at x 3, y 1 is therefore 3, 1, 2, 255, which exposes a
        // flipped, shifted or stale picture.
        std::vector<uint8_t> expected;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                expected.insert(expected.end(), {uint8_t(x), uint8_t(y), uint8_t(frame), 255});
        EXPECT_EQ(ReadGLTexture(name, 6, 4), expected) << frame;
        EXPECT_TRUE(VantuCameraCaptureIsVerticallyMirrored(capture));
        // ReadToMemory turns the rows over. The first 24 bytes (6 pixels of 4) must equal the last
        // 24 expected ones, row y = 3, which in frame 1 starts with 0, 3, 1, 255.
        std::vector<uint8_t> copy(6 * 4 * 4);
        VantuCameraCaptureReadToMemory(capture, copy.data(), 6, 4);
        EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + 24),
                  std::vector<uint8_t>(expected.end() - 24, expected.end()))
            << "the first row copied is the image's last";
    }
    // The capture and its callback work on a record that lives on this stack frame, so both are
    // ended before the test returns. The camera list and the size limit are not part of the
    // fixture and are set again for later tests.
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
    // The last value decides about the cache: with 1 the surface gets a texture cache and a pixel
    // buffer, with 0, as at the end of the test, it has neither.
    main.RecreateSurface({0, -1, -1, 0, 0, 1});
    const VantuDisplaySurfaceGLES& surface = *main.SurfaceGLES();
    ASSERT_NE(surface.textureCache, nullptr);
    ASSERT_NE(surface.pixelBuffer, nullptr);
    EXPECT_EQ(surface.targetColorTexture,
              GetGLTextureFromCVTextureCache(static_cast<CacheTexture*>(surface.textureCacheTexture)));
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, surface.targetFramebuffer);
    EXPECT_EQ(gGles.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // In BGRA order this colour reads as 128, 0, 255, 255. Blue is 0.5 * 255 = 127.5, which may
    // round either way, hence the tolerance of 1 below.
    gGles.glClearColor(1.0f, 0.0f, 0.5f, 1.0f);
    gGles.glClear(GL_COLOR_BUFFER_BIT);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, 0);

    PixelBuffer& buffer = *static_cast<PixelBuffer*>(surface.pixelBuffer);
    // Locking the buffer reads pixels back through GL, which may need another pack alignment. Rows
    // here are 32 bytes, a multiple of 8, so a changed alignment would not show in the bytes and
    // is queried instead.
    gGles.glPixelStorei(GL_PACK_ALIGNMENT, 8);
    const std::vector<uint8_t> bytes = BufferBytes(buffer);
    GLint packAlignment = 0;
    gGles.glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    EXPECT_EQ(packAlignment, 8) << "the engine's pack alignment is put back";
    // 4 is GL's initial pack alignment.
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
    // The surface is asked for again, because the reference taken above belongs to the one that
    // was replaced.
    EXPECT_EQ(main.Surface()->textureCache, nullptr);
    EXPECT_EQ(main.Surface()->pixelBuffer, nullptr);
}

TEST_F(ClassesVideoTextureCache, BadSizesGiveNoBufferAndTheTargetNoImage)
{
    const int largest = GetGraphicsCaps().maxTextureSize;
    // Covers zero, negative, one past the device limit and far too large. For 65500 squared the
    // pixel count, 4,290,250,000, still fits in 32 bits, but at 4 bytes a pixel the size is
    // 17,161,000,000 and does not.
    struct Case
    {
        int width, height;
    } cases[] = {{0, 0}, {0, 4}, {4, -1}, {largest + 1, 1}, {65500, 65500}, {INT_MAX, INT_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(VantuCreateVideoPixelBuffer(c.width, c.height), nullptr) << c.width << "x" << c.height;
    // The limit itself is allowed; only sizes beyond it are refused.
    PixelBuffer* biggest = VantuCreateVideoPixelBuffer(largest, 1);
    ASSERT_NE(biggest, nullptr);
    biggest->Release();

    // Byte sizes past what the engine's 32-bit sizes hold, up to a product
    // that wraps around 64 bits.
    for (const uint32_t side : {46341u, 0x40000000u, 0xFFFFFFFFu})
        EXPECT_EQ(PixelBuffer::Create(side, side, 0xFFFFFFFFu), nullptr) << side;

    TextureCache* cache = VantuCreateVideoTextureCache();
    ASSERT_NE(cache, nullptr);
    // Capturing starts after the cache exists, so the text holds just the report of the failed
    // target.
    ConsoleCapture console;
    // A non-null marker that is never dereferenced. It shows that a failed call sets the output to
    // null and does not leave it untouched.
    PixelBuffer* buffer = reinterpret_cast<PixelBuffer*>(1);
    EXPECT_EQ(VantuCreateVideoTarget(cache, 0, 0, &buffer), nullptr);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(console.Text(), "Error at CVOpenGLESTextureCacheCreateTextureFromImage: -3");
    cache->Release();

    // A buffer is unlocked only as often as it was locked.
    PixelBuffer* frame = VantuCreateVideoPixelBuffer(2, 2);
    // There is no base address outside a lock, which is why the helpers above ask for it only
    // after locking. The refused unlock must not count as a write either.
    EXPECT_EQ(frame->BaseAddress(), nullptr);
    EXPECT_EQ(frame->Unlock(VideoTexture::kLockReadOnly), VideoTexture::kResultNotLocked);
    EXPECT_EQ(frame->WriteCount(), 0u);
    frame->Release();
}

TEST_F(ClassesVideoTextureCache, CreationFailurePrintsTheOneTextForBothAPIs)
{
    // Destroy runs in both rounds with no Initialize in between, so the second call finds no
    // manager. The loop ends by setting one up again, before TearDown closes the device.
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
    // The shared functions choose their path by this value, so it is set before Metal is set up
    // and before the cache is created.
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
    // Captures the bare kit pointer, so it may be called only while the cache texture is held. A
    // row is 3 * 4 = 12 bytes, and the region covers the full 3 by 2 picture at level 0.
    const auto kitBytes = [kit]()
    {
        std::vector<uint8_t> bytes(3 * 2 * 4);
        kit->GetBytes(bytes.data(), 12, MetalKit::Region{{0, 0, 0}, {3, 2, 1}}, 0);
        return bytes;
    };
    EXPECT_EQ(kitBytes(), BufferBytes(*frame));
    WriteFrame(*frame, 70);
    // Called for its effect, not its result: asking for the texture brings the changed bytes over,
    // and the kit pointer taken earlier is then read again.
    GetMetalTextureFromCVTextureCache(texture);
    EXPECT_EQ(kitBytes(), BufferBytes(*frame)) << "uploaded again after the write";

    // A render target's buffer reads back what a pass cleared it to.
    PixelBuffer* targetBuffer = nullptr;
    CacheTexture* target = VantuCreateVideoTarget(cache, 2, 2, &targetBuffer);
    ASSERT_NE(target, nullptr);
    MetalKit::Ref<MetalKit::RenderPassDescriptor> pass =
        MetalKit::NewRenderPassDescriptor(VantuGetMetalBundle()->ClassNamed("MTLRenderPassDescriptor"));
    pass->colorAttachments[0].texture = MetalKit::Ref<MetalKit::Texture>::Share(target->MetalTexture());
    // The clear load action alone fills the target, so the encoder is ended without a draw. Red 0,
    // green 0, blue 1, alpha 1 becomes 255, 0, 0, 255 in BGRA order.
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
    // In this style gtest starts the test program anew for the dying statement instead of only
    // forking, which suits a process that may already have threads. The stream change below
    // happens in that child and leaves this process alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The assertion's report goes to the console: standard error here.
    EXPECT_DEATH(
        {
            SetConsoleOutputStream(stderr);
            GetMetalTextureFromCVTextureCache(nullptr);
        },
        "VantuSelectedRenderingAPI\\(\\) == apiMetal");
    // The fixture runs with an API other than Metal, so the Metal getter is tried first and the GL
    // getter after this switch. Both get null, and the expected text shows that the API check
    // stops them before the texture is used.
    GetShellState().selectedRenderingAPI = apiMetal;
    EXPECT_DEATH(
        {
            SetConsoleOutputStream(stderr);
            GetGLTextureFromCVTextureCache(nullptr);
        },
        "VantuSelectedRenderingAPI\\(\\) != apiMetal");
}

}  // namespace
