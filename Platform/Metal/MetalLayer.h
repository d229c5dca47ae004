#pragma once

// The layer a Metal view draws into and the drawables it hands out. A layer
// keeps a pool of three drawables of its drawable size and pixel format; a
// drawable goes back to the pool when the command buffer that presented it
// completes (or when nobody holds it any more without having presented it).
// What the layer showed last is kept as a copy for tests to read. A labelled
// layer's drawables and their textures carry its label first; handing one
// out, or none, writes a trace line.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Metal/MetalKit.h"

namespace MetalKit
{
class Layer;

class Drawable : public Object
{
public:
    Texture* GetTexture() const { return m_Texture.Get(); }

private:
    friend class Layer;
    friend class CommandBuffer;
    struct PoolState;
    Drawable(std::shared_ptr<PoolState> pool, Ref<Texture> texture);
    // Called by the presenting command buffer: when presented, then on
    // completion (from the completion thread) with its own reference.
    void MarkPresented();
    static void PresentCompleted(Ref<Drawable>& self);

    std::shared_ptr<PoolState> m_Pool;
    Ref<Texture> m_Texture;
    bool m_Pending = false;
};

class Layer : public Object
{
public:
    Layer();
    ~Layer() override;

    void SetDevice(Device* device);
    Device* GetDevice() const { return m_Device.Get(); }
    void SetPixelFormat(uint32_t format);
    uint32_t GetPixelFormat() const { return m_PixelFormat; }
    void SetDrawableSize(double width, double height);
    double DrawableWidth() const { return m_DrawableWidth; }
    double DrawableHeight() const { return m_DrawableHeight; }
    void SetFramebufferOnly(bool only) { m_FramebufferOnly = only; }
    bool FramebufferOnly() const { return m_FramebufferOnly; }
    void SetPresentsWithTransaction(bool value) { m_PresentsWithTransaction = value; }
    bool PresentsWithTransaction() const { return m_PresentsWithTransaction; }
    void SetDrawsAsynchronously(bool value) { m_DrawsAsynchronously = value; }
    bool DrawsAsynchronously() const { return m_DrawsAsynchronously; }
    // Red, green, blue and alpha of the layer's background.
    void SetBackgroundColor(const double rgba[4]);
    const double* BackgroundColor() const { return m_Background; }

    // Null without a device, with a zero size, an unknown format, or while
    // all three drawables are in use: at once when their takers hold them,
    // after up to a second when one is still being presented.
    Ref<Drawable> NextDrawable();

    // What the last completed presentation showed: the drawable texture's
    // bytes (rows of width times the format's pixel bytes), its size and
    // format, and how many presentations completed.
    struct Shown
    {
        std::vector<uint8_t> bytes;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t pixelFormat = 0;
        std::string drawable;
        int32_t count = 0;
    };
    Shown LastShown() const;

private:
    void RebuildPool();

    Ref<Device> m_Device;
    uint32_t m_PixelFormat = kPixelFormatBGRA8Unorm;
    double m_DrawableWidth = 0.0;
    double m_DrawableHeight = 0.0;
    bool m_FramebufferOnly = true;
    bool m_PresentsWithTransaction = false;
    bool m_DrawsAsynchronously = false;
    double m_Background[4] = {0.0, 0.0, 0.0, 0.0};
    bool m_PoolValid = false;
    std::shared_ptr<Drawable::PoolState> m_Pool;
};

Ref<Layer> NewLayer();

}  // namespace MetalKit
