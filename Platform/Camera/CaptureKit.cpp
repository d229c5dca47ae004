/*
 * Turns camera frames into BGRA pixel buffers and hands them to a delegate on the main queue. A
 * session picks a source for its input's device: the V4L2 one maps driver buffers and converts
 * YUYV on a capture thread, the scripted one paints test frames. Both take buffers from a small
 * pool and submit them to the output, whose locked slot is shared with the block posted to the
 * main queue. Input and output must be set before the session starts and outlive the run, because
 * session and source keep raw pointers. Stopping joins the capture thread before the device memory
 * is unmapped.
 */
#include "Platform/Camera/CaptureKit.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "Platform/Camera/CameraCaptureTesting.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VideoTexture/VideoTextureCache.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace CameraKit
{
namespace
{
// The host's devices are the video nodes that open and capture.
constexpr int kMaxVideoNodes = 64;
// Also the length of the source's mapping arrays. The driver may grant another count: extra
// buffers stay unmapped and unqueued, and fewer will do as long as one can be mapped.
constexpr int kMappedBuffers = 4;
// Frame buffers a source keeps for reuse: one being written, one waiting
// for the main queue, one held by the sampling record.
constexpr int kPooledBuffers = 3;
// Sizes and intervals a device lists: past these the list is cut.
constexpr int kMaxListed = 256;

AuthorizationStatus g_VideoAuthorization = kAuthorizationAuthorized;
AuthorizationStatus g_AudioAuthorization = kAuthorizationAuthorized;
// Read on capture threads whenever a buffer is made, so access goes through the atomic load and
// store in LargestFrameSide() and SetLargestFrameSide().
uint32_t g_LargestFrameSide = 16384;

// While this is set, device listing ignores the host's nodes. No lock guards the script's
// settings, so set them, list devices and start sessions from one thread. g_ScriptedStreaming is
// read when a source starts, so changing it leaves running sources as they are.
bool g_Scripted = false;
std::vector<VantuSyntheticCamera> g_ScriptedCameras;
std::vector<std::string> g_ScriptedNames;
bool g_ScriptedStreaming = false;

// A signal can interrupt an ioctl. Retrying on EINTR keeps that from being taken for a refusal,
// which would cut an enumeration short or fail a start. Other errors return -1 with errno intact.
int Ioctl(int fd, unsigned long request, void* argument)
{
    int result;
    do
        result = ioctl(fd, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

Time DurationOfRate(float rate)
{
    // Whole frames per second: the timescale is the rate.
    Time time;
    // The fraction is cut off: 30 gives 1/30 and 29.97 gives 1/29. A rate below 1 leaves the
    // default time, which IsValid() reports as no time.
    if (rate >= 1.0f && rate <= float(INT32_MAX))
    {
        time.value = 1;
        time.timescale = int32_t(rate);
    }
    return time;
}

// Indexed by SessionPreset in PresetSize(), so the order must follow the enum, with one entry for
// each preset before kPresetHigh.
const FrameSize kPresetSizes[] = {{352, 288}, {640, 480}, {1280, 720}, {1920, 1080}};

// Whether a node captures YUYV frames through streaming I/O.
bool CapturesYUYV(int fd, std::string* card)
{
    v4l2_capability caps = {};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &caps) != 0)
        return false;
    // With V4L2_CAP_DEVICE_CAPS set, capabilities describes the whole physical device and
    // device_caps this node alone. Without the distinction, a metadata node of the same camera
    // could pass for a capture node.
    const uint32_t capabilities =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
    if ((capabilities & V4L2_CAP_VIDEO_CAPTURE) == 0 || (capabilities & V4L2_CAP_STREAMING) == 0)
        return false;
    bool yuyv = false;
    for (uint32_t i = 0; i < uint32_t(kMaxListed) && !yuyv; ++i)
    {
        v4l2_fmtdesc format = {};
        format.index = i;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(fd, VIDIOC_ENUM_FMT, &format) != 0)
            break;
        yuyv = format.pixelformat == V4L2_PIX_FMT_YUYV;
    }
    // The card name is a fixed array, so strnlen bounds the read even if no terminator is found.
    card->assign(reinterpret_cast<const char*>(caps.card),
                 strnlen(reinterpret_cast<const char*>(caps.card), sizeof(caps.card)));
    return yuyv;
}

void ListSizes(int fd, CaptureDevice& device)
{
    for (uint32_t i = 0; i < uint32_t(kMaxListed); ++i)
    {
        v4l2_frmsizeenum size = {};
        size.index = i;
        size.pixel_format = V4L2_PIX_FMT_YUYV;
        // The driver reports the end of its list as an error, so a failure is the normal way out.
        // A node that cannot enumerate sizes leaves the list empty.
        if (Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
            break;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
        {
            device.sizes.push_back({size.discrete.width, size.discrete.height});
            continue;
        }
        // A stepwise or continuous range offers the presets' sizes inside it.
        const v4l2_frmsize_stepwise& range = size.stepwise;
        // For example, a range from 160x120 to 1280x720 adds 352x288, 640x480 and 1280x720 and
        // leaves out 1920x1080.
        for (const FrameSize& preset : kPresetSizes)
            if (preset.width >= range.min_width && preset.width <= range.max_width &&
                preset.height >= range.min_height && preset.height <= range.max_height)
                device.sizes.push_back(preset);
        // A range is reported as a single entry at index 0, so there is nothing further to ask
        // for.
        break;
    }
}

// Durations and rates are reciprocal, so the ends swap: intervals of 1/30 and 1/5 give a highest
// rate of 30 and a lowest of 5. Denominators are capped because Time's timescale is signed while
// the driver's value is unsigned. A zero numerator gives rate 0 instead of a division by zero.
FrameRateRange RangeOfIntervals(const v4l2_fract& shortest, const v4l2_fract& longest)
{
    FrameRateRange range;
    range.minFrameDuration = {int64_t(shortest.numerator),
                              int32_t(std::min<uint32_t>(shortest.denominator, INT32_MAX))};
    range.maxFrameDuration = {int64_t(longest.numerator), int32_t(std::min<uint32_t>(longest.denominator, INT32_MAX))};
    range.maxFrameRate = shortest.numerator != 0 ? float(shortest.denominator) / float(shortest.numerator) : 0.0f;
    range.minFrameRate = longest.numerator != 0 ? float(longest.denominator) / float(longest.numerator) : 0.0f;
    return range;
}

// The ranges of the active format: the node's current size.
void ListRanges(int fd, CaptureDevice& device)
{
    v4l2_format format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd, VIDIOC_G_FMT, &format) != 0)
    {
        // Intervals are listed for a given frame size, so without the current format no ranges can
        // be asked for and the list stays empty.
        device.hasActiveFormat = false;
        return;
    }
    for (uint32_t i = 0; i < uint32_t(kMaxListed); ++i)
    {
        v4l2_frmivalenum interval = {};
        interval.index = i;
        interval.pixel_format = V4L2_PIX_FMT_YUYV;
        interval.width = format.fmt.pix.width;
        interval.height = format.fmt.pix.height;
        if (Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0)
            break;
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE)
        {
            // A discrete interval becomes a range whose two ends coincide.
            device.frameRateRanges.push_back(RangeOfIntervals(interval.discrete, interval.discrete));
            continue;
        }
        device.frameRateRanges.push_back(RangeOfIntervals(interval.stepwise.min, interval.stepwise.max));
        break;
    }
}

// Gaps in the node numbering are skipped. Each call builds new device objects, so durations or a
// configuration lock set on a device from an earlier call do not carry over. The node is closed
// again after probing; a source reopens it through nodePath.
std::vector<std::shared_ptr<CaptureDevice>> HostDevices()
{
    std::vector<std::shared_ptr<CaptureDevice>> devices;
    for (int i = 0; i < kMaxVideoNodes; ++i)
    {
        const std::string path = "/dev/video" + std::to_string(i);
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::string card;
        if (CapturesYUYV(fd, &card))
        {
            std::shared_ptr<CaptureDevice> device = std::make_shared<CaptureDevice>();
            device->name = card;
            device->nodePath = path;
            ListSizes(fd, *device);
            ListRanges(fd, *device);
            devices.push_back(std::move(device));
        }
        close(fd);
    }
    return devices;
}

// What a pixel buffer can hold and a texture can take.
bool FrameSizeFits(uint32_t width, uint32_t height)
{
    const uint32_t largest = LargestFrameSide();
    // The product is taken in 64 bits because 32 would wrap. 16384 x 16384 x 4 is 1,073,741,824
    // and fits; 32768 x 16384 x 4 is 2,147,483,648, one more than INT32_MAX, and fails even when
    // the side limit allows it.
    return width != 0 && height != 0 && width <= largest && height <= largest &&
           uint64_t(width) * height * 4 <= uint64_t(INT32_MAX);
}

uint8_t ClampByte(int value)
{
    return uint8_t(std::min(255, std::max(0, value)));
}

// Buffers a source writes frames into, reused once nobody else holds them.
class FramePool
{
public:
    // Drops the pool's own references. A frame still waiting for the main queue lives on through
    // the reference its holder has.
    ~FramePool()
    {
        for (VideoTexture::PixelBuffer* buffer : m_Buffers)
            buffer->Release();
    }
    // A buffer of that size only the pool holds, or a new one; null (after
    // the error line) when the size fits no texture.
    VideoTexture::PixelBuffer* Take(uint32_t width, uint32_t height)
    {
        // A count of 1 is the pool's own reference, so no other holder is left that could be
        // reading the buffer. The pool has no lock, so calls must not overlap: V4L2Source calls
        // from its capture thread, ScriptedSource under m_FrameLock.
        for (VideoTexture::PixelBuffer* buffer : m_Buffers)
            if (buffer->RefCount() == 1 && buffer->Width() == width && buffer->Height() == height)
            {
                // This reference is the caller's and is passed on to Submit(). The count goes from
                // 1 to 2 and falls back to 1 once the consumer lets go, which makes the buffer
                // reusable.
                buffer->Retain();
                return buffer;
            }
        VideoTexture::PixelBuffer* buffer = MakeFrameBuffer(width, height);
        if (buffer == nullptr)
            return nullptr;
        // The new buffer already carries the caller's reference; Retain() adds the pool's. When
        // the pool is full and all its buffers are in use, the new one is returned unpooled and
        // lasts as long as its holders.
        if (m_Buffers.size() < size_t(kPooledBuffers))
        {
            buffer->Retain();
            m_Buffers.push_back(buffer);
        }
        else
        {
            // Swap out a buffer of another size that nobody holds.
            for (VideoTexture::PixelBuffer*& kept : m_Buffers)
                if (kept->RefCount() == 1)
                {
                    kept->Release();
                    buffer->Retain();
                    kept = buffer;
                    break;
                }
        }
        return buffer;
    }

private:
    std::vector<VideoTexture::PixelBuffer*> m_Buffers;
};

// The V4L2 source: a capture thread dequeues YUYV frames, converts them to
// BGRA and fills the output's slot.
class V4L2Source final : public CaptureSource
{
public:
    ~V4L2Source() override { Stop(); }

    // The order matters: V4L2 wants the format settled before buffers are requested, and the
    // buffers are mapped and queued before streaming starts. Failures after the node is open go
    // through Release(), which undoes whatever steps were completed.
    bool Start(const CaptureDevice& device, FrameSize size, Time frameDuration, CaptureVideoDataOutput* output) override
    {
        m_Fd = open(device.nodePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (m_Fd < 0)
            return false;
        v4l2_format format = {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // A side of 0, as PresetFrameSize() gives for a device without listed sizes, falls back to
        // 640 x 480.
        format.fmt.pix.width = size.width > 0 ? size.width : 640;
        format.fmt.pix.height = size.height > 0 ? size.height : 480;
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        // The size the device answers is outside data: bounded before any
        // buffer is made for it.
        if (Ioctl(m_Fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV ||
            format.fmt.pix.width % 2 != 0 || format.fmt.pix.bytesperline < uint64_t(format.fmt.pix.width) * 2)
        {
            Release();
            return false;
        }
        if (!FrameSizeFits(format.fmt.pix.width, format.fmt.pix.height))
        {
            ErrorString(Format("The camera's frame size %u x %u cannot be held by a texture.", format.fmt.pix.width,
                               format.fmt.pix.height));
            Release();
            return false;
        }
        // The driver may have adjusted the requested size, so its answer is what counts from here
        // on. The checks above leave an even width, which the pairwise conversion needs, and rows
        // of at least two bytes a pixel.
        m_Width = format.fmt.pix.width;
        m_Height = format.fmt.pix.height;
        m_BytesPerLine = format.fmt.pix.bytesperline;
        if (frameDuration.IsValid() && frameDuration.value <= INT32_MAX)
        {
            v4l2_streamparm parameters = {};
            parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            parameters.parm.capture.timeperframe.numerator = uint32_t(frameDuration.value);
            parameters.parm.capture.timeperframe.denominator = uint32_t(frameDuration.timescale);
            // The result is ignored on purpose of streaming anyway: a refused interval leaves the
            // device at its own rate.
            Ioctl(m_Fd, VIDIOC_S_PARM, &parameters);
        }
        if (!MapBuffers())
        {
            Release();
            return false;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (pipe2(m_Wake, O_CLOEXEC | O_NONBLOCK) != 0 || Ioctl(m_Fd, VIDIOC_STREAMON, &type) != 0)
        {
            Release();
            return false;
        }
        // Set before the thread runs: Loop() uses m_Output without checking it, and Release()
        // stops the stream only when m_Streaming is set.
        m_Streaming = true;
        m_Output = output;
        m_Thread.SetName("CameraCapture");
        m_Thread.Run(&V4L2Source::Run, this);
        return true;
    }

    void Stop() override
    {
        // The quit flag goes up before the wake byte, so the loop finds it when poll() returns;
        // poll()'s 200 ms timeout covers a failed write. The join must precede Release(), which
        // frees the mappings and descriptors the loop uses. A repeated call finds nothing left to
        // release, so the destructor can follow an explicit Stop().
        if (m_Thread.IsRunning())
        {
            m_Thread.SignalQuit();
            const char wake = 1;
            ssize_t written = write(m_Wake[1], &wake, 1);
            (void)written;
        }
        m_Thread.WaitForExit();
        Release();
    }

private:
    bool MapBuffers()
    {
        v4l2_requestbuffers request = {};
        request.count = kMappedBuffers;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(m_Fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
            return false;
        for (uint32_t i = 0; i < request.count && i < uint32_t(kMappedBuffers); ++i)
        {
            v4l2_buffer buffer = {};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (Ioctl(m_Fd, VIDIOC_QUERYBUF, &buffer) != 0)
                break;
            void* mapped = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_Fd, buffer.m.offset);
            if (mapped == MAP_FAILED)
                break;
            m_Mapped[i] = mapped;
            m_MappedLength[i] = buffer.length;
            // Counting up one at a time keeps the mapped buffers contiguous from 0, so Release()
            // unmaps just these and Loop() can check an index against the count. A failure midway
            // keeps the buffers mapped so far.
            m_MappedCount = int(i) + 1;
            // Hands the buffer to the driver, which needs queued buffers to fill before it can
            // deliver a frame.
            Ioctl(m_Fd, VIDIOC_QBUF, &buffer);
        }
        return m_MappedCount > 0;
    }

    // Each resource goes back to its empty value once freed, so this works on a half-finished
    // Start() and when called twice. It must not run while the capture thread is in Loop().
    void Release()
    {
        if (m_Fd >= 0 && m_Streaming)
        {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Ioctl(m_Fd, VIDIOC_STREAMOFF, &type);
        }
        m_Streaming = false;
        for (int i = 0; i < m_MappedCount; ++i)
            munmap(m_Mapped[i], m_MappedLength[i]);
        m_MappedCount = 0;
        if (m_Fd >= 0)
            close(m_Fd);
        m_Fd = -1;
        for (int& end : m_Wake)
        {
            if (end >= 0)
                close(end);
            end = -1;
        }
    }

    static void* Run(void* self)
    {
        static_cast<V4L2Source*>(self)->Loop();
        return nullptr;
    }

    void Loop()
    {
        while (!m_Thread.IsQuitSignaled())
        {
            pollfd waits[2] = {{m_Fd, POLLIN, 0}, {m_Wake[0], POLLIN, 0}};
            const int ready = poll(waits, 2, 200);
            if (ready < 0 && errno != EINTR)
                return;
            // A wake byte alone leaves the first entry without POLLIN, so the pass ends here and
            // the loop condition sees the quit flag. Timeouts and interrupted waits take the same
            // way.
            if (ready <= 0 || (waits[0].revents & POLLIN) == 0)
                continue;
            v4l2_buffer buffer = {};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (Ioctl(m_Fd, VIDIOC_DQBUF, &buffer) != 0)
                continue;
            // Both the bytes filled and the mapped length must cover the whole picture before it
            // is read: 640 x 480 at 1280 bytes a line needs 614,400. A shorter frame is skipped.
            const size_t needed = size_t(m_BytesPerLine) * m_Height;
            if (buffer.index < uint32_t(m_MappedCount) && buffer.bytesused >= needed &&
                m_MappedLength[buffer.index] >= needed)
            {
                if (VideoTexture::PixelBuffer* frame = m_Pool.Take(m_Width, m_Height))
                {
                    frame->Lock(VideoTexture::kLockReadWrite);
                    ConvertYUYVToBGRA(static_cast<const uint8_t*>(m_Mapped[buffer.index]), m_BytesPerLine, m_Width,
                                      m_Height, frame->BaseAddress(), frame->BytesPerRow());
                    frame->Unlock(VideoTexture::kLockReadWrite);
                    // Submit() takes over the reference from Take(), so the frame must not be used
                    // or released here afterwards.
                    m_Output->Submit(frame);
                }
            }
            // Skipped frames get here too. A buffer that is not queued again is lost to the
            // driver, and the stream would stall once all of them were gone.
            Ioctl(m_Fd, VIDIOC_QBUF, &buffer);
        }
    }

    int m_Fd = -1;
    int m_Wake[2] = {-1, -1};
    uint32_t m_Width = 0, m_Height = 0, m_BytesPerLine = 0;
    void* m_Mapped[kMappedBuffers] = {};
    size_t m_MappedLength[kMappedBuffers] = {};
    int m_MappedCount = 0;
    bool m_Streaming = false;
    CaptureVideoDataOutput* m_Output = nullptr;
    FramePool m_Pool;
    Thread m_Thread;
};

// The scripted source: frames made on demand (VantuCameraTesting_MakeFrames)
// or, when streaming, one after another on a capture thread of its own.
class ScriptedSource;
// Guards the list of running sources. VantuCameraTesting_MakeFrames() holds it for its whole walk,
// so a source cannot finish Stop() while that walk may still use it.
Mutex g_ScriptedLock;
std::vector<ScriptedSource*> g_RunningScripted;

class ScriptedSource final : public CaptureSource
{
public:
    ~ScriptedSource() override { Stop(); }

    // The frame duration is unused: frames come on demand or as fast as the thread runs. The
    // device is kept by pointer and must live until Stop() returns.
    bool Start(const CaptureDevice& device, FrameSize size, Time, CaptureVideoDataOutput* output) override
    {
        m_Device = &device;
        m_Size = size;
        m_Output = output;
        {
            ScopedMutexLock lock(g_ScriptedLock);
            g_RunningScripted.push_back(this);
        }
        if (g_ScriptedStreaming)
        {
            m_Thread.SetName("CameraScripted");
            m_Thread.Run(&ScriptedSource::Run, this);
        }
        return true;
    }

    void Stop() override
    {
        // The source's own thread ends first, then the source leaves the list, so neither side can
        // submit a frame once this returns. The destructor's repeated call finds no entry to
        // erase.
        m_Thread.WaitForExit(true);
        ScopedMutexLock lock(g_ScriptedLock);
        g_RunningScripted.erase(std::remove(g_RunningScripted.begin(), g_RunningScripted.end(), this),
                                g_RunningScripted.end());
    }

    // Under the scripted lock.
    void MakeFrame()
    {
        // Keeps the streaming thread, which does not hold the scripted lock, apart from frames
        // asked for through VantuCameraTesting_MakeFrames(). Both change m_Number and the pool.
        ScopedMutexLock lock(m_FrameLock);
        // One side being set is enough: 0 x 480 is used as given, and MakeFrameBuffer() then
        // refuses it.
        const FrameSize size = m_Device->scriptedFrameSize.width != 0 || m_Device->scriptedFrameSize.height != 0
                                   ? m_Device->scriptedFrameSize
                                   : m_Size;
        // Counted before a buffer is taken, so the first frame is number 1 and a dropped frame
        // still uses up a number.
        ++m_Number;
        VideoTexture::PixelBuffer* frame = m_Pool.Take(size.width, size.height);
        if (frame == nullptr)
            return;
        frame->Lock(VideoTexture::kLockReadWrite);
        uint8_t* bytes = frame->BaseAddress();
        for (uint32_t y = 0; y < size.height; ++y)
        {
            uint8_t* p = bytes + size_t(y) * frame->BytesPerRow();
            for (uint32_t x = 0; x < size.width; ++x, p += 4)
            {
                // The pixel encodes its position and the frame number, all modulo 256: in frame 5
                // the pixel at (300, 2) gets the bytes 44, 2, 5, 255.
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(m_Number);
                p[3] = 255;
            }
        }
        frame->Unlock(VideoTexture::kLockReadWrite);
        m_Output->Submit(frame);
    }

private:
    static void* Run(void* self)
    {
        ScriptedSource& source = *static_cast<ScriptedSource*>(self);
        while (!source.m_Thread.IsQuitSignaled())
        {
            source.MakeFrame();
            ThreadYield();
        }
        return nullptr;
    }

    const CaptureDevice* m_Device = nullptr;
    FrameSize m_Size;
    CaptureVideoDataOutput* m_Output = nullptr;
    Mutex m_FrameLock;
    uint64_t m_Number = 0;
    FramePool m_Pool;
    Thread m_Thread;
};

std::vector<std::shared_ptr<CaptureDevice>> ScriptedDevices()
{
    std::vector<std::shared_ptr<CaptureDevice>> devices;
    for (size_t i = 0; i < g_ScriptedCameras.size(); ++i)
    {
        const VantuSyntheticCamera& camera = g_ScriptedCameras[i];
        std::shared_ptr<CaptureDevice> device = std::make_shared<CaptureDevice>();
        device->name = g_ScriptedNames[i];
        device->position = camera.frontFacing ? kPositionFront : kPositionBack;
        if (camera.sizes.empty())
            device->sizes.assign(std::begin(kPresetSizes), std::end(kPresetSizes));
        else
            device->sizes = camera.sizes;
        device->hasActiveFormat = camera.hasActiveFormat;
        // With listsRanges set and no ranges given, the device gets one range of 2 to 30 frames
        // per second; with it unset, the list stays empty.
        if (camera.listsRanges)
        {
            if (camera.ranges.empty())
                device->frameRateRanges.push_back(VantuCameraTesting_Range(2, 30));
            else
                device->frameRateRanges = camera.ranges;
        }
        // An index of 0 or more is what makes StartRunning() choose the scripted source.
        device->scriptedIndex = int(i);
        device->scriptedFrameSize = {camera.width, camera.height};
        devices.push_back(std::move(device));
    }
    return devices;
}
}  // namespace

FrameSize PresetSize(SessionPreset preset)
{
    // kPresetHigh has no fixed size and gives 0 x 0 here; CaptureSession::PresetFrameSize() works
    // it out from the device.
    return preset >= kPreset352x288 && preset <= kPreset1920x1080 ? kPresetSizes[preset] : FrameSize{};
}

void SetAuthorizationStatus(int mediaKind, AuthorizationStatus status)
{
    if (mediaKind == kMediaVideo)
        g_VideoAuthorization = status;
    else if (mediaKind == kMediaAudio)
        g_AudioAuthorization = status;
}

AuthorizationStatus GetAuthorizationStatus(int mediaKind)
{
    if (mediaKind == kMediaVideo)
        return g_VideoAuthorization;
    if (mediaKind == kMediaAudio)
        return g_AudioAuthorization;
    return kAuthorizationDenied;
}

void SetLargestFrameSide(uint32_t side)
{
    AtomicStore<kAtomicRelease>(&g_LargestFrameSide, side);
}

uint32_t LargestFrameSide()
{
    return AtomicLoad<kAtomicAcquire>(&g_LargestFrameSide);
}

VideoTexture::PixelBuffer* MakeFrameBuffer(uint32_t width, uint32_t height)
{
    VideoTexture::PixelBuffer* buffer =
        width != 0 && height != 0 ? VideoTexture::PixelBuffer::Create(width, height, LargestFrameSide()) : nullptr;
    if (buffer == nullptr)
        ErrorString(Format("The camera's frame size %u x %u cannot be held by a texture; the frame is dropped.", width,
                           height));
    return buffer;
}

bool CaptureDevice::LockForConfiguration()
{
    // This is a flag, not a lock that waits: a second caller gets false at once. The device's
    // public fields do not check it, so honouring it is up to the callers.
    if (m_Locked)
        return false;
    m_Locked = true;
    return true;
}

void CaptureDevice::UnlockForConfiguration()
{
    m_Locked = false;
}

bool CaptureDevice::OffersSize(FrameSize size) const
{
    for (const FrameSize& offered : sizes)
        if (offered.width == size.width && offered.height == size.height)
            return true;
    return false;
}

std::vector<std::shared_ptr<CaptureDevice>> VideoCaptureDevices()
{
    return g_Scripted ? ScriptedDevices() : HostDevices();
}

CaptureVideoDataOutput::CaptureVideoDataOutput()
    : videoPixelFormat(VideoTexture::kPixelFormatBGRA), m_Slot(std::make_shared<FrameSlot>())
{
}

CaptureVideoDataOutput::~CaptureVideoDataOutput()
{
    // A delivery block may still be queued and shares the slot. Clearing the delegate makes it
    // release what it finds instead of calling out.
    SetSampleBufferDelegate(nullptr);
}

void CaptureVideoDataOutput::SetAlwaysDiscardsLateVideoFrames(bool discard)
{
    ScopedMutexLock lock(m_Slot->lock);
    m_Slot->discardsLateFrames = discard;
}

bool CaptureVideoDataOutput::AlwaysDiscardsLateVideoFrames() const
{
    ScopedMutexLock lock(m_Slot->lock);
    return m_Slot->discardsLateFrames;
}

void CaptureVideoDataOutput::SetSampleBufferDelegate(CaptureOutputDelegate* delegate)
{
    std::vector<VideoTexture::PixelBuffer*> waiting;
    {
        ScopedMutexLock lock(m_Slot->lock);
        m_Slot->delegate = delegate;
        // The delivery flag is left alone: if a block is still pending, it clears the flag itself
        // when it runs and finds no frames.
        if (delegate == nullptr)
            waiting.swap(m_Slot->frames);
    }
    for (VideoTexture::PixelBuffer* frame : waiting)
        frame->Release();
}

uint64_t CaptureVideoDataOutput::DroppedFrames() const
{
    ScopedMutexLock lock(m_Slot->lock);
    return m_Slot->dropped;
}

// Takes over the caller's reference whether the frame is queued or let go. With discarding on and
// the main queue busy, frames A, B and C go like this: A posts the block, B replaces A, C replaces
// B. The dropped count has then risen by 2, and the block delivers C.
void CaptureVideoDataOutput::Submit(VideoTexture::PixelBuffer* frame)
{
    if (frame == nullptr)
        return;
    VideoTexture::PixelBuffer* late = nullptr;
    bool post = false;
    {
        ScopedMutexLock lock(m_Slot->lock);
        // A frame that arrives without a delegate is let go but not counted as dropped.
        if (m_Slot->delegate == nullptr)
            late = frame;
        else
        {
            if (m_Slot->discardsLateFrames && !m_Slot->frames.empty())
            {
                late = m_Slot->frames.back();
                m_Slot->frames.pop_back();
                ++m_Slot->dropped;
            }
            m_Slot->frames.push_back(frame);
            // While delivery is set, a block is already on its way and will pick this frame up
            // too, so one pending block serves however many frames arrive.
            post = !m_Slot->delivery;
            m_Slot->delivery = true;
        }
    }
    if (late != nullptr)
        late->Release();
    if (!post)
        return;
    // The block keeps the slot, not the output: an output released before
    // the main queue runs leaves a slot without a delegate.
    std::shared_ptr<FrameSlot> slot = m_Slot;
    Foundation::DispatchToMainQueue(
        [slot]()
        {
            std::vector<VideoTexture::PixelBuffer*> frames;
            CaptureOutputDelegate* delegate = nullptr;
            {
                ScopedMutexLock lock(slot->lock);
                // Taking the frames and clearing the flag under one lock means that a later frame
                // posts a block of its own. Done in two steps, a frame arriving in between could
                // be left in the slot with no block to fetch it.
                frames.swap(slot->frames);
                slot->delivery = false;
                delegate = slot->delegate;
            }
            for (VideoTexture::PixelBuffer* frame : frames)
            {
                // Called without the slot's lock, so the callback can use the output's own
                // methods, which take that lock.
                if (delegate != nullptr)
                    delegate->CaptureOutputDidOutputFrame(frame);
                frame->Release();
                // A delegate may stop the capture from its callback.
                ScopedMutexLock lock(slot->lock);
                // Read again after each frame: once the callback has cleared the delegate, the
                // rest of the batch is released undelivered.
                delegate = slot->delegate;
            }
        });
}

CaptureSession::CaptureSession() = default;

CaptureSession::~CaptureSession()
{
    StopRunning();
}

bool CaptureSession::CanAddInput(const CaptureDeviceInput* input) const
{
    return input != nullptr && input->Device() != nullptr && m_Input == nullptr;
}

void CaptureSession::AddInput(CaptureDeviceInput* input)
{
    // The pointer is borrowed, not owned. A second input is silently ignored until the first is
    // removed.
    if (CanAddInput(input))
        m_Input = input;
}

void CaptureSession::RemoveInput(CaptureDeviceInput* input)
{
    if (m_Input == input)
        m_Input = nullptr;
}

bool CaptureSession::CanAddOutput(const CaptureVideoDataOutput* output) const
{
    return output != nullptr && m_Output == nullptr;
}

void CaptureSession::AddOutput(CaptureVideoDataOutput* output)
{
    if (CanAddOutput(output))
        m_Output = output;
}

void CaptureSession::RemoveOutput(CaptureVideoDataOutput* output)
{
    // This just forgets the pointer. A running source holds its own and goes on submitting to that
    // output until StopRunning().
    if (m_Output == output)
        m_Output = nullptr;
}

bool CaptureSession::CanSetSessionPreset(SessionPreset preset) const
{
    if (m_Input == nullptr || preset < kPreset352x288 || preset >= kPresetCount)
        return false;
    if (preset == kPresetHigh)
        return !m_Input->Device()->sizes.empty();
    return m_Input->Device()->OffersSize(PresetSize(preset));
}

void CaptureSession::SetSessionPreset(SessionPreset preset)
{
    // Checks the enum's range, not the device, so ask CanSetSessionPreset() first. A running
    // source keeps the size it was started with.
    if (preset >= kPreset352x288 && preset < kPresetCount)
        m_Preset = preset;
}

FrameSize CaptureSession::PresetFrameSize() const
{
    if (m_Preset != kPresetHigh)
        return PresetSize(m_Preset);
    // Areas are compared in 64 bits, and the first of equal areas wins. Without an input, or with
    // no sizes listed, the result is 0 x 0.
    FrameSize largest;
    if (m_Input != nullptr)
        for (const FrameSize& size : m_Input->Device()->sizes)
            if (uint64_t(size.width) * size.height > uint64_t(largest.width) * largest.height)
                largest = size;
    return largest;
}

void CaptureSession::StartRunning()
{
    if (m_Running || m_Input == nullptr || m_Output == nullptr)
        return;
    const CaptureDevice& device = *m_Input->Device();
    const Time duration =
        device.activeMinFrameDuration.IsValid() ? device.activeMinFrameDuration : m_Output->minFrameDuration;
    m_Source = device.scriptedIndex >= 0 ? MakeScriptedSource() : MakeV4L2Source();
    if (!m_Source->Start(device, PresetFrameSize(), duration, m_Output))
    {
        // The failed source is discarded and m_Running stays false, so a later call can try again.
        m_Source.reset();
        return;
    }
    m_Running = true;
}

void CaptureSession::StopRunning()
{
    // Frames already in the output's slot are not withdrawn: the main queue still delivers them
    // unless the delegate is cleared.
    if (m_Source)
        m_Source->Stop();
    m_Source.reset();
    m_Running = false;
}

std::unique_ptr<CaptureSource> MakeV4L2Source()
{
    return std::make_unique<V4L2Source>();
}

std::unique_ptr<CaptureSource> MakeScriptedSource()
{
    return std::make_unique<ScriptedSource>();
}

void ConvertYUYVToBGRA(const uint8_t* source, size_t sourceBytesPerRow, uint32_t width, uint32_t height,
                       uint8_t* destination, size_t destinationBytesPerRow)
{
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = source + size_t(y) * sourceBytesPerRow;
        uint8_t* out = destination + size_t(y) * destinationBytesPerRow;
        // Two neighbouring pixels share one U and one V, so the loop goes by pairs. With an odd
        // width the last column is left unwritten.
        for (uint32_t x = 0; x + 1 < width; x += 2)
        {
            const int u = row[x * 2 + 1] - 128;
            const int v = row[x * 2 + 3] - 128;
            for (uint32_t k = 0; k < 2; ++k)
            {
                // Fixed-point arithmetic with coefficients scaled by 256; adding 128 rounds before
                // the shift. For Y 81, U 90, V 240, c is 19370, u is -38 and v is 112: blue comes
                // to -1 and is clamped to 0, green is 0 and red 255.
                const int c = (row[(x + k) * 2] - 16) * 298;
                uint8_t* p = out + (x + k) * 4;
                p[0] = ClampByte((c + 516 * u + 128) >> 8);
                p[1] = ClampByte((c - 100 * u - 208 * v + 128) >> 8);
                p[2] = ClampByte((c + 409 * v + 128) >> 8);
                p[3] = 255;
            }
        }
    }
}
}  // namespace CameraKit

CameraKit::FrameRateRange VantuCameraTesting_Range(float minimumRate, float maximumRate)
{
    CameraKit::FrameRateRange range;
    range.minFrameRate = minimumRate;
    range.maxFrameRate = maximumRate;
    // The ends swap, since the highest rate has the shortest frame: 2 to 30 gives durations of
    // 1/30 and 1/2.
    range.minFrameDuration = CameraKit::DurationOfRate(maximumRate);
    range.maxFrameDuration = CameraKit::DurationOfRate(minimumRate);
    return range;
}

void VantuCameraTesting_SetSyntheticCameras(const VantuSyntheticCamera* cameras, int count)
{
    using namespace CameraKit;
    // A count of 0 scripts a host without cameras, while a negative count ends the script and
    // brings back the host's nodes. The array is not read in either case.
    g_Scripted = count >= 0;
    g_ScriptedCameras.clear();
    g_ScriptedNames.clear();
    for (int i = 0; i < count; ++i)
    {
        g_ScriptedCameras.push_back(cameras[i]);
        // The name is copied, so device listing does not depend on the caller's string later. A
        // null name becomes an empty one.
        g_ScriptedNames.push_back(cameras[i].name != nullptr ? cameras[i].name : "");
    }
}

void VantuCameraTesting_MakeFrames()
{
    using namespace CameraKit;
    // Each running source makes one frame on the calling thread. Holding the lock throughout keeps
    // the listed pointers valid, as a source removes itself under the same lock before it is
    // destroyed.
    ScopedMutexLock lock(g_ScriptedLock);
    for (ScriptedSource* source : g_RunningScripted)
        source->MakeFrame();
}

void VantuCameraTesting_SetStreaming(bool streaming)
{
    CameraKit::g_ScriptedStreaming = streaming;
}
