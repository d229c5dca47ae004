#include "Platform/Camera/CameraCapture.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Camera/CameraCaptureTesting.h"

namespace
{
// The host's devices are the video nodes that open and capture.
constexpr int kMaxVideoNodes = 64;
constexpr int kMappedBuffers = 4;
// Frames beyond this size are refused: a device answering a larger format
// would make the kit hold a buffer no texture can take.
constexpr uint32_t kMaxFrameSide = 16384;

struct Device
{
    std::string name;
    bool frontFacing = false;
    std::string path;
    uint32_t width = 0, height = 0;
};

struct Controller
{
    bool synthetic = false;
    void* userData = nullptr;
    bool running = false;
    bool pending = false;
    uint32_t width = 0, height = 0;
    uint32_t nextWidth = 0, nextHeight = 0;
    uint64_t number = 0;
    std::vector<uint8_t> pixels;
    VantuCameraFrame frame = {};
    int reads = 0;
    // V4L2.
    int fd = -1;
    uint32_t captureWidth = 0, captureHeight = 0, bytesPerLine = 0;
    void* mapped[kMappedBuffers] = {};
    size_t mappedLength[kMappedBuffers] = {};
    int mappedCount = 0;
    bool streaming = false;
};

bool g_Scripted = false;
std::vector<VantuSyntheticCamera> g_ScriptedCameras;
std::vector<std::string> g_ScriptedNames;
std::vector<std::unique_ptr<Controller>> g_Controllers;

bool IsLive(const Controller* controller)
{
    for (const std::unique_ptr<Controller>& live : g_Controllers)
        if (live.get() == controller)
            return true;
    return false;
}
VantuCameraFrameCallback g_FrameCallback = nullptr;

int Ioctl(int fd, unsigned long request, void* argument)
{
    int result;
    do
        result = ioctl(fd, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

std::vector<Device> HostDevices()
{
    std::vector<Device> devices;
    for (int i = 0; i < kMaxVideoNodes; ++i)
    {
        const std::string path = "/dev/video" + std::to_string(i);
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0)
            continue;
        v4l2_capability caps = {};
        if (Ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0)
        {
            const uint32_t capabilities =
                (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
            if ((capabilities & V4L2_CAP_VIDEO_CAPTURE) != 0 && (capabilities & V4L2_CAP_STREAMING) != 0)
            {
                Device device;
                device.name.assign(reinterpret_cast<const char*>(caps.card),
                                   strnlen(reinterpret_cast<const char*>(caps.card), sizeof(caps.card)));
                device.path = path;
                devices.push_back(device);
            }
        }
        close(fd);
    }
    return devices;
}

std::vector<Device> Devices()
{
    if (!g_Scripted)
        return HostDevices();
    std::vector<Device> devices;
    for (size_t i = 0; i < g_ScriptedCameras.size(); ++i)
    {
        Device device;
        device.name = g_ScriptedNames[i];
        device.frontFacing = g_ScriptedCameras[i].frontFacing;
        device.width = g_ScriptedCameras[i].width;
        device.height = g_ScriptedCameras[i].height;
        devices.push_back(device);
    }
    return devices;
}

uint8_t Clamp(int value)
{
    return uint8_t(std::min(255, std::max(0, value)));
}

// YUYV (Y0 U Y1 V per two pixels) to BGRA, BT.601 studio range.
void ConvertYUYV(const uint8_t* source, uint32_t bytesPerLine, uint32_t width, uint32_t height, uint8_t* bgra)
{
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = source + size_t(y) * bytesPerLine;
        uint8_t* out = bgra + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; x += 2)
        {
            const int u = row[x * 2 + 1] - 128;
            const int v = row[x * 2 + 3] - 128;
            for (uint32_t k = 0; k < 2; ++k)
            {
                const int c = (row[(x + k) * 2] - 16) * 298;
                uint8_t* p = out + (x + k) * 4;
                p[0] = Clamp((c + 516 * u + 128) >> 8);
                p[1] = Clamp((c - 100 * u - 208 * v + 128) >> 8);
                p[2] = Clamp((c + 409 * v + 128) >> 8);
                p[3] = 255;
            }
        }
    }
}

void ReleaseHost(Controller* controller)
{
    if (controller->fd < 0)
        return;
    if (controller->streaming)
    {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(controller->fd, VIDIOC_STREAMOFF, &type);
        controller->streaming = false;
    }
    for (int i = 0; i < controller->mappedCount; ++i)
        munmap(controller->mapped[i], controller->mappedLength[i]);
    controller->mappedCount = 0;
    close(controller->fd);
    controller->fd = -1;
}

bool OpenHost(Controller* controller, const Device& device, int width, int height, int frameRate)
{
    controller->fd = open(device.path.c_str(), O_RDWR | O_NONBLOCK);
    if (controller->fd < 0)
        return false;
    v4l2_format format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = uint32_t(width > 0 ? width : 640);
    format.fmt.pix.height = uint32_t(height > 0 ? height : 480);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (Ioctl(controller->fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV ||
        format.fmt.pix.width == 0 || format.fmt.pix.height == 0 || format.fmt.pix.width > kMaxFrameSide ||
        format.fmt.pix.height > kMaxFrameSide || format.fmt.pix.bytesperline < format.fmt.pix.width * 2 ||
        format.fmt.pix.width % 2 != 0)
    {
        ReleaseHost(controller);
        return false;
    }
    controller->captureWidth = format.fmt.pix.width;
    controller->captureHeight = format.fmt.pix.height;
    controller->bytesPerLine = format.fmt.pix.bytesperline;
    if (frameRate > 0)
    {
        v4l2_streamparm parameters = {};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parameters.parm.capture.timeperframe.numerator = 1;
        parameters.parm.capture.timeperframe.denominator = uint32_t(frameRate);
        Ioctl(controller->fd, VIDIOC_S_PARM, &parameters);
    }
    v4l2_requestbuffers request = {};
    request.count = kMappedBuffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(controller->fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
    {
        ReleaseHost(controller);
        return false;
    }
    for (uint32_t i = 0; i < request.count && i < uint32_t(kMappedBuffers); ++i)
    {
        v4l2_buffer buffer = {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Ioctl(controller->fd, VIDIOC_QUERYBUF, &buffer) != 0)
            break;
        void* mapped =
            mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, controller->fd, buffer.m.offset);
        if (mapped == MAP_FAILED)
            break;
        controller->mapped[i] = mapped;
        controller->mappedLength[i] = buffer.length;
        controller->mappedCount = int(i) + 1;
        Ioctl(controller->fd, VIDIOC_QBUF, &buffer);
    }
    if (controller->mappedCount == 0)
    {
        ReleaseHost(controller);
        return false;
    }
    return true;
}

void PumpHost(Controller* controller)
{
    if (controller->fd < 0 || !controller->streaming)
        return;
    v4l2_buffer buffer = {};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(controller->fd, VIDIOC_DQBUF, &buffer) != 0)
        return;
    const size_t needed = size_t(controller->bytesPerLine) * controller->captureHeight;
    if (buffer.index < uint32_t(controller->mappedCount) && buffer.bytesused >= needed &&
        controller->mappedLength[buffer.index] >= needed)
    {
        controller->width = controller->captureWidth;
        controller->height = controller->captureHeight;
        controller->pixels.resize(size_t(controller->width) * controller->height * 4);
        ConvertYUYV(static_cast<const uint8_t*>(controller->mapped[buffer.index]), controller->bytesPerLine,
                    controller->width, controller->height, controller->pixels.data());
        ++controller->number;
        controller->pending = true;
    }
    Ioctl(controller->fd, VIDIOC_QBUF, &buffer);
}
}  // namespace

void VantuCameraCaptureEnumerateDevices(void* userData, VantuCameraDeviceCallback callback)
{
    if (callback == nullptr)
        return;
    for (const Device& device : Devices())
        callback(userData, device.name.c_str(), device.frontFacing);
}

void* VantuCameraCaptureInit(int deviceIndex, int width, int height, int frameRate, void* userData)
{
    const std::vector<Device> devices = Devices();
    if (deviceIndex < 0 || size_t(deviceIndex) >= devices.size())
        return nullptr;
    const Device& device = devices[size_t(deviceIndex)];
    std::unique_ptr<Controller> owned = std::make_unique<Controller>();
    Controller* controller = owned.get();
    controller->userData = userData;
    controller->synthetic = g_Scripted;
    if (controller->synthetic)
    {
        controller->nextWidth = device.width;
        controller->nextHeight = device.height;
    }
    else if (!OpenHost(controller, device, width, height, frameRate))
        return nullptr;
    g_Controllers.push_back(std::move(owned));
    return controller;
}

void VantuCameraCaptureStart(void* capture)
{
    Controller* controller = static_cast<Controller*>(capture);
    if (controller == nullptr)
        return;
    controller->running = true;
    if (!controller->synthetic && controller->fd >= 0 && !controller->streaming)
    {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        controller->streaming = Ioctl(controller->fd, VIDIOC_STREAMON, &type) == 0;
    }
}

void VantuCameraCapturePause(void* capture)
{
    Controller* controller = static_cast<Controller*>(capture);
    if (controller == nullptr)
        return;
    controller->running = false;
    if (!controller->synthetic && controller->streaming)
    {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(controller->fd, VIDIOC_STREAMOFF, &type);
        controller->streaming = false;
    }
}

void VantuCameraCaptureStop(void* capture)
{
    Controller* controller = static_cast<Controller*>(capture);
    if (controller == nullptr)
        return;
    ReleaseHost(controller);
    g_Controllers.erase(
        std::remove_if(g_Controllers.begin(), g_Controllers.end(),
                       [controller](const std::unique_ptr<Controller>& live) { return live.get() == controller; }),
        g_Controllers.end());
}

void VantuCameraCaptureGetSize(void* capture, uint32_t* width, uint32_t* height)
{
    const Controller* controller = static_cast<const Controller*>(capture);
    if (width != nullptr)
        *width = controller != nullptr ? controller->width : 0;
    if (height != nullptr)
        *height = controller != nullptr ? controller->height : 0;
}

void VantuCameraCaptureReadToMemory(void* capture, void* pixels, int width, int height)
{
    Controller* controller = static_cast<Controller*>(capture);
    if (controller == nullptr || pixels == nullptr || width <= 0 || height <= 0 ||
        uint32_t(width) != controller->width || uint32_t(height) != controller->height || controller->pixels.empty())
        return;
    const size_t rowBytes = size_t(width) * 4;
    uint8_t* out = static_cast<uint8_t*>(pixels);
    for (int row = 0; row < height; ++row)
        memcpy(out + size_t(row) * rowBytes, controller->pixels.data() + size_t(height - 1 - row) * rowBytes, rowBytes);
    ++controller->reads;
}

int VantuCameraCaptureVideoRotationDeg(void*)
{
    // A desktop camera is mounted the way the image is shown.
    return 0;
}

bool VantuCameraCaptureIsVerticallyMirrored(void*)
{
    // Frames are uploaded top row first: the texture is not flipped.
    return false;
}

void VantuCameraCaptureSetFrameCallback(VantuCameraFrameCallback callback)
{
    g_FrameCallback = callback;
}

void VantuCameraCapturePump()
{
    // A callback may stop a capture: walk a copy and skip the ones gone.
    std::vector<Controller*> controllers;
    for (const std::unique_ptr<Controller>& live : g_Controllers)
        controllers.push_back(live.get());
    for (Controller* controller : controllers)
    {
        if (!IsLive(controller))
            continue;
        if (!controller->synthetic)
            PumpHost(controller);
        if (!controller->running || !controller->pending)
            continue;
        controller->pending = false;
        controller->frame = {controller->pixels.data(), controller->width, controller->height, controller->number};
        if (g_FrameCallback != nullptr)
            g_FrameCallback(reinterpret_cast<intptr_t>(&controller->frame), controller->userData);
    }
}

void VantuCameraTesting_SetSyntheticCameras(const VantuSyntheticCamera* cameras, int count)
{
    g_Scripted = count >= 0;
    g_ScriptedCameras.clear();
    g_ScriptedNames.clear();
    for (int i = 0; i < count; ++i)
    {
        g_ScriptedCameras.push_back(cameras[i]);
        g_ScriptedNames.push_back(cameras[i].name != nullptr ? cameras[i].name : "");
    }
}

void VantuCameraTesting_MakeFrames()
{
    for (const std::unique_ptr<Controller>& live : g_Controllers)
    {
        Controller* controller = live.get();
        if (!controller->synthetic || !controller->running)
            continue;
        controller->width = controller->nextWidth;
        controller->height = controller->nextHeight;
        ++controller->number;
        // A scripted camera may claim a size no buffer should hold: it then
        // reports the size and keeps no pixels.
        const size_t count = size_t(controller->width) * controller->height;
        if (controller->width > kMaxFrameSide || controller->height > kMaxFrameSide)
        {
            controller->pixels.clear();
            controller->pending = true;
            continue;
        }
        controller->pixels.resize(count * 4);
        for (uint32_t y = 0; y < controller->height; ++y)
            for (uint32_t x = 0; x < controller->width; ++x)
            {
                uint8_t* p = controller->pixels.data() + (size_t(y) * controller->width + x) * 4;
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(controller->number);
                p[3] = 255;
            }
        controller->pending = true;
    }
}

int VantuCameraTesting_ReadCount(void* capture)
{
    return capture != nullptr ? static_cast<Controller*>(capture)->reads : 0;
}

void VantuCameraTesting_SetFrameSize(void* capture, uint32_t width, uint32_t height)
{
    if (Controller* controller = static_cast<Controller*>(capture))
    {
        controller->nextWidth = width;
        controller->nextHeight = height;
    }
}
