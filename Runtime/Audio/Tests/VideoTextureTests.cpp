/*
 * Tests the sizing, padding, uploads and shared list of video textures, then the capture and frame
 * handling of the camera texture built on them. A recording device takes the place of the graphics
 * device, so tests check what was uploaded or registered. Camera frames travel one way: synthetic
 * cameras make them, the main queue delivers them and the module's update lets the playing
 * textures take them. Textures made through Make belong to the fixture, which destroys them in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Platform/Camera/CameraCapture.h"
#include "Platform/Camera/CameraCaptureTesting.h"
#include "Platform/Camera/Tests/CameraTestShell.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Audio/WebCamTexture.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Records the sub-rectangle uploads beside the whole ones.
class VideoRecordingDevice : public TextureRecordingDevice
{
public:
    struct SubUpload
    {
        TextureID id;
        int dataSize, width, height, format;
        std::vector<uint8_t> bytes;
    };
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, int dataSize, int, int, int, int width, int height,
                                int format, int) override
    {
        // Copies the bytes, so a test still sees what was sent after the texture's buffer changes.
        // The call is not passed on to the base class, unlike the native registrations below.
        subUploads.push_back({id, dataSize, width, height, format, std::vector<uint8_t>(data, data + dataSize)});
    }
    void RegisterNativeTexture(TextureID id, intptr_t nativeTexture) override
    {
        native.push_back({id, nativeTexture});
        TextureRecordingDevice::RegisterNativeTexture(id, nativeTexture);
    }
    void UnregisterNativeTexture(TextureID id) override
    {
        native.push_back({id, 0});
        TextureRecordingDevice::UnregisterNativeTexture(id);
    }
    std::vector<SubUpload> subUploads;
    // Each registration of a native texture; 0 for a release.
    std::vector<std::pair<TextureID, intptr_t>> native;
};

// A video texture without a source: its update only counts the calls, which shows whether the
// module reached it.
class PlainVideoTexture : public BaseVideoTexture
{
public:
    PlainVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}
    void UpdateVideoTexture() override { ++updates; }
    int updates = 0;
};

class AudioVideoTextures : public ::testing::Test
{
protected:
    // Runs while the device, the module and the camera shell still exist, so textures can let go
    // of what they hold there. A test that destroys a texture itself must also take it out of the
    // list, or it would be destroyed twice.
    void TearDown() override
    {
        for (Object* texture : textures)
            DestroySingleObject(texture);
        // The count is -1 because 0 is a setting of its own: a machine with no camera.
        VantuCameraTesting_SetSyntheticCameras(nullptr, -1);
    }
    template <class T>
    T* Make()
    {
        T* texture = MakeLiveObject<T>();
        textures.push_back(texture);
        return texture;
    }
    void Cameras(std::vector<VantuSyntheticCamera> cameras)
    {
        VantuCameraTesting_SetSyntheticCameras(cameras.data(), int(cameras.size()));
    }
    // One frame of the cameras: the kit makes frames, the main queue
    // delivers them and the module runs the video textures' update.
    void CameraFrame()
    {
        // An update made before the queue has run would not see the new frame, and
        // WasUpdatedThisFrame would answer false for it.
        VantuCameraTesting_MakeFrames();
        Foundation::RunMainQueue();
        module.UpdateVideoTextures();
    }

    ScopedCameraTestShell cameraShell;
    VideoRecordingDevice device;
    // Declared after the device it refers to: members are destroyed in reverse order, so the scope
    // ends while the device is still alive.
    ScopedTextureDevice scope{device};
    AudioModule module;
    std::vector<Object*> textures;
};
}  // namespace

TEST_F(AudioVideoTextures, VideoSizesPadTheirBufferAndUploadTheTexture)
{
    // With npotSupport 0 each side is rounded up to a power of two, and a side that grew gets one
    // spare row or column: 300 becomes 512 with 301 padded, while 256 stays 256 and needs none.
    // With 2 the size is kept as it is.
    struct Case
    {
        int npot, width, height;
        int textureWidth, textureHeight, paddedWidth, paddedHeight;
    } cases[] = {
        {0, 300, 200, 512, 256, 301, 201},
        {2, 300, 200, 300, 200, 300, 200},
        {0, 256, 100, 256, 128, 256, 101},
        {0, 1, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().npotSupport = c.npot;
        device.uploads.clear();
        PlainVideoTexture* texture = Make<PlainVideoTexture>();
        texture->InitVideoMemory(c.width, c.height);
        EXPECT_EQ(c.textureWidth, texture->GetTextureWidth()) << c.width << "x" << c.height;
        EXPECT_EQ(c.textureHeight, texture->GetTextureHeight());
        EXPECT_EQ(c.paddedWidth, texture->GetPaddedWidth());
        EXPECT_EQ(c.paddedHeight, texture->GetPaddedHeight());
        EXPECT_FLOAT_EQ(float(c.width) / float(c.textureWidth), texture->GetTexelSizeX());
        EXPECT_FLOAT_EQ(float(c.height) / float(c.textureHeight), texture->GetTexelSizeY());
        // Memory is counted for the whole texture at 4 bytes a pixel, not for the padded part: 512
        // x 256 x 4 = 524288 in the first case.
        EXPECT_EQ(c.textureWidth * c.textureHeight * 4, texture->GetRuntimeMemorySize());
        ASSERT_EQ(1u, device.uploads.size());
        EXPECT_EQ(c.textureWidth, device.uploads[0].width);
        EXPECT_EQ(5, device.uploads[0].format);
        EXPECT_EQ(0xFFu, device.uploads[0].bytes[0]);
        EXPECT_EQ(0u, device.uploads[0].bytes[1]);
        ASSERT_NE(nullptr, texture->GetImageBuffer());
        EXPECT_EQ(texture, FindTextureIDOwner(texture->GetTextureID())) << "the upload registers the owner";
    }
}

TEST_F(AudioVideoTextures, ADestroyedTextureNoLongerOwnsItsID)
{
    PlainVideoTexture* texture = Make<PlainVideoTexture>();
    texture->InitVideoMemory(4, 4);
    // The ID is read while the texture is alive, and the list is emptied below so that TearDown
    // does not destroy the texture again.
    const TextureID id = texture->GetTextureID();
    ASSERT_EQ(texture, FindTextureIDOwner(id));
    textures.clear();
    DestroySingleObject(texture);
    EXPECT_EQ(nullptr, FindTextureIDOwner(id));
}

TEST_F(AudioVideoTextures, TheLastRowAndColumnAreCopiedIntoThePadding)
{
    GetGraphicsCaps().npotSupport = 0;
    PlainVideoTexture* texture = Make<PlainVideoTexture>();
    texture->InitVideoMemory(3, 3);
    ASSERT_EQ(4, texture->GetPaddedWidth());
    ASSERT_EQ(4, texture->GetPaddedHeight());
    uint32_t* buffer = texture->GetImageBuffer();
    // Rows lie 4 values apart, the padded width, not 3. Only the 3 x 3 picture is written, and
    // each value names its row and column.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            buffer[y * 4 + x] = uint32_t(10 * y + x);
    texture->UploadTextureData();
    // Each row repeats its third value, and the fourth row repeats the third, corner included.
    // Filtering at the picture's edge then meets the same colour and not leftover pixels.
    const std::vector<uint32_t> expected = {0, 1, 2, 2, 10, 11, 12, 12, 20, 21, 22, 22, 20, 21, 22, 22};
    EXPECT_EQ(expected, std::vector<uint32_t>(buffer, buffer + 16));
    ASSERT_EQ(1u, device.subUploads.size());
    EXPECT_EQ(4, device.subUploads[0].width);
    EXPECT_EQ(4, device.subUploads[0].height);
    EXPECT_EQ(4 * 4 * 4, device.subUploads[0].dataSize);
    EXPECT_TRUE(texture->WasUpdatedThisFrame());
}

TEST_F(AudioVideoTextures, SizesWhoseBufferWouldOverflowAreRefused)
{
    // 65500 x 65500 x 4 is 17161000000 bytes, far beyond 32 bits. In the last case 40000 is padded
    // to 40001 on each side, which makes 6400320004 bytes. The INT_MAX height is already stopped
    // at an addition, and a negative side is reported as a multiplication.
    struct Case
    {
        int npot, width, height;
        const char* message;
    } cases[] = {
        {2, 65500, 65500, "integer overflow in multiplication"},
        {2, 100, INT_MAX, "integer overflow in addition"},
        {2, -5, 10, "integer overflow in multiplication"},
        {0, 40000, 40000, "integer overflow in multiplication"},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().npotSupport = c.npot;
        device.uploads.clear();
        PlainVideoTexture* texture = Make<PlainVideoTexture>();
        ConsoleCapture console;
        texture->InitVideoMemory(c.width, c.height);
        EXPECT_NE(std::string::npos, console.Text().find(c.message)) << c.width << "x" << c.height;
        // A refused size leaves no buffer and uploads nothing, so a caller must check
        // GetImageBuffer for null before writing.
        EXPECT_EQ(nullptr, texture->GetImageBuffer());
        EXPECT_TRUE(device.uploads.empty());
    }
}

TEST_F(AudioVideoTextures, TheListOperationsReachEveryTextureInOrder)
{
    // The count is static and may include textures from elsewhere, so the test measures from what
    // is already there.
    const size_t before = BaseVideoTexture::GetVideoTextureCount();
    PlainVideoTexture* a = Make<PlainVideoTexture>();
    PlainVideoTexture* b = Make<PlainVideoTexture>();
    EXPECT_EQ(before + 2, BaseVideoTexture::GetVideoTextureCount());
    a->Play();
    module.UpdateVideoTextures();
    EXPECT_EQ(1, a->updates);
    EXPECT_EQ(0, b->updates);
    module.PauseVideoTextures();
    EXPECT_FALSE(a->IsPlaying());
    b->Play();
    module.StopVideoTextures();
    EXPECT_FALSE(b->IsPlaying());
    DestroySingleObject(a);
    textures.erase(textures.begin());
    EXPECT_EQ(before + 1, BaseVideoTexture::GetVideoTextureCount());
}

TEST_F(AudioVideoTextures, DevicesWithOneNameAreTold)
{
    Cameras({{"Desk Camera", false, 64, 48},
             {"Desk Camera", true, 64, 48},
             {"Desk Camera", false, 64, 48},
             {"Side", false, 8, 8}});
    WebCamDeviceList devices;
    WebCamTexture::GetDevices(devices);
    ASSERT_EQ(4u, devices.size());
    EXPECT_EQ("Desk Camera", devices[0].name);
    // The second camera's name gains a 1. The third cannot become Desk Camera 1 as well, so it
    // carries a further 2, and FindDevice can tell all three apart by name.
    EXPECT_EQ("Desk Camera 1", devices[1].name);
    EXPECT_TRUE(devices[1].isFrontFacing);
    EXPECT_EQ("Desk Camera 1 2", devices[2].name);
    EXPECT_EQ("Side", devices[3].name);

    WebCamTexture* texture = Make<WebCamTexture>();
    EXPECT_EQ(0, texture->FindDevice(""));
    EXPECT_EQ(2, texture->FindDevice("Desk Camera 1 2"));
    ConsoleCapture console;
    EXPECT_EQ(-1, texture->FindDevice("Nope"));
    EXPECT_NE(std::string::npos, console.Text().find("Cannot find webcam device Nope."));
}

TEST_F(AudioVideoTextures, WithoutACameraPlayCreatesNothing)
{
    Cameras({});
    WebCamTexture* texture = Make<WebCamTexture>();
    ConsoleCapture console;
    // Play sets the playing state even when no capture could be made, so IsPlaying alone does not
    // show that frames will come.
    texture->Play();
    EXPECT_NE(std::string::npos,
              console.Text().find("No available webcams are found. Either there is no webcam connected, or they are "
                                  "all in use by other applications (like video-call applications)."));
    EXPECT_FALSE(texture->IsCaptureCreated());
    EXPECT_TRUE(texture->IsPlaying());
    EXPECT_EQ(nullptr, texture->GetCapture());
}

TEST_F(AudioVideoTextures, EachFrameNamesItsCacheTextureAndIsReadAtMostOnce)
{
    Cameras({{"Desk Camera", false, 8, 4}});
    WebCamTexture* texture = Make<WebCamTexture>();
    texture->Play();
    ASSERT_TRUE(texture->IsCaptureCreated());
    void* handle = texture->GetCapture()->handle;

    CameraFrame();
    EXPECT_TRUE(texture->WasUpdatedThisFrame());
    EXPECT_EQ(8, texture->GetDataWidth());
    EXPECT_EQ(4, texture->GetDataHeight());
    // The engine texture's id names the kit's texture of the frame: nothing
    // is uploaded by the engine.
    ASSERT_EQ(1u, device.native.size());
    EXPECT_EQ(texture->GetTextureID(), device.native[0].first);
    EXPECT_NE(0, device.native[0].second);
    EXPECT_EQ(device.native[0].second, texture->GetCapture()->nativeTexture);
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_TRUE(device.subUploads.empty());

    // Pixels are read back at the first request for a frame and then kept: the second call answers
    // the same buffer and the read count stays at 1.
    uint32_t* pixels = texture->GetImageBuffer();
    ASSERT_NE(nullptr, pixels);
    EXPECT_EQ(pixels, texture->GetImageBuffer());
    EXPECT_EQ(1, VantuCameraTesting_ReadCount(handle));
    // The buffer's first row is the image's bottom row (y 3) of frame 1.
    const uint8_t* first = reinterpret_cast<const uint8_t*>(pixels);
    // Byte 1 holds the row, 3, and byte 2 the number of the frame, 1, so a flipped image or a
    // stale frame would show here.
    EXPECT_EQ((std::vector<uint8_t>{0, 3, 1, 255}), std::vector<uint8_t>(first, first + 4));

    // No new frame: nothing changes; the next frame is named and read once more.
    module.UpdateVideoTextures();
    EXPECT_FALSE(texture->WasUpdatedThisFrame());
    EXPECT_EQ(1u, device.native.size());
    CameraFrame();
    EXPECT_TRUE(texture->WasUpdatedThisFrame());
    EXPECT_EQ(2u, device.native.size());
    texture->GetImageBuffer();
    texture->GetImageBuffer();
    EXPECT_EQ(2, VantuCameraTesting_ReadCount(handle));
    EXPECT_EQ(2, reinterpret_cast<const uint8_t*>(texture->GetImageBuffer())[2]) << "frame 2's red";
}

TEST_F(AudioVideoTextures, AFrameSizeNoBufferCanHoldIsRefusedBeforeAnythingIsSized)
{
    Cameras({{"Desk Camera", false, 8, 4}});
    WebCamTexture* texture = Make<WebCamTexture>();
    texture->Play();
    ASSERT_TRUE(texture->IsCaptureCreated());
    // Before the first frame the size is 0 x 0.
    ConsoleCapture console;
    EXPECT_EQ(nullptr, texture->GetImageBuffer());
    EXPECT_NE(std::string::npos, console.Text().find("The webcam's frame size 0 x 0 cannot be held"));
    // The kit drops a frame no texture takes: the texture never hears of it.
    VantuCameraTesting_SetFrameSize(texture->GetCapture()->handle, 65536, 65536);
    // 65536 x 65536 x 4 is 2^34 bytes. As the frame is dropped, no native texture is registered
    // and the request for pixels is still answered with null.
    CameraFrame();
    EXPECT_FALSE(texture->WasUpdatedThisFrame());
    EXPECT_EQ(nullptr, texture->GetImageBuffer());
    EXPECT_TRUE(device.native.empty());
    EXPECT_NE(std::string::npos, console.Text().find("The camera's frame size 65536 x 65536 cannot be held"));
    // A smaller frame after a larger one gets a buffer of its own size.
    VantuCameraTesting_SetFrameSize(texture->GetCapture()->handle, 16, 8);
    CameraFrame();
    ASSERT_NE(nullptr, texture->GetImageBuffer());
    // Only the height changes: the texture follows before any read.
    VantuCameraTesting_SetFrameSize(texture->GetCapture()->handle, 16, 32);
    CameraFrame();
    EXPECT_EQ(32, texture->GetTextureHeight());
    EXPECT_EQ(16, texture->GetTextureWidth());
    VantuCameraTesting_SetFrameSize(texture->GetCapture()->handle, 32, 16);
    CameraFrame();
    ASSERT_NE(nullptr, texture->GetImageBuffer());
    EXPECT_EQ(32, texture->GetTextureWidth());
    // Two reads, for the 16 x 8 and the 32 x 16 frame. The pixels of the 16 x 32 frame were not
    // asked for, and the refused requests read nothing.
    EXPECT_EQ(2, VantuCameraTesting_ReadCount(texture->GetCapture()->handle));
}

TEST_F(AudioVideoTextures, StoppingTheVideoTexturesReleasesTheCapture)
{
    Cameras({{"Desk Camera", false, 8, 4}});
    WebCamTexture* texture = Make<WebCamTexture>();
    texture->Play();
    ASSERT_TRUE(texture->IsCaptureCreated());
    CameraFrame();
    ASSERT_NE(nullptr, texture->GetImageBuffer());
    // A frame still queued when the texture stops reaches no freed record.
    VantuCameraTesting_MakeFrames();
    // Stops with a frame still in the queue; running the queue afterwards delivers it when the
    // capture is already gone.
    module.StopVideoTextures();
    Foundation::RunMainQueue();
    EXPECT_FALSE(texture->IsCaptureCreated());
    EXPECT_EQ(nullptr, texture->GetCapture());
    EXPECT_FALSE(texture->IsPlaying());
    // The id lets go of the kit's texture before the kit releases it.
    ASSERT_EQ(2u, device.native.size());
    EXPECT_EQ(texture->GetTextureID(), device.native[1].first);
    EXPECT_EQ(0, device.native[1].second);
    // The next play makes a new capture.
    texture->Play();
    EXPECT_TRUE(texture->IsCaptureCreated());
}
