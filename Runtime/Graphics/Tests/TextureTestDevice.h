/*
 * Supplies a graphics device for tests that stores call arguments in public vectors, and a scope
 * guard that makes such a device current. Code under test reaches the device through the global
 * device setting, its overrides append an entry per call, and the test then reads or clears the
 * vectors. The guard also fixes the maximum texture size and the non-power-of-two support, so
 * upload decisions are the same in each run.
 */
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Image/ImageReference.h"

// Records the texture uploads, sampler calls and reads the textures make,
// with a copy of each upload's bytes.
class TextureRecordingDevice : public RecordingGfxDevice
{
public:
    struct Upload
    {
        TextureID id;
        // The caller's own pointer, not owned: a test subtracts its buffer start to learn how many
        // bytes were skipped, which works only while that buffer lives.
        const uint8_t* data;
        int dataSize, width, height, format, mipCount;
        uint32_t flags;
        std::vector<uint8_t> bytes;
    };
    struct Readback
    {
        int x, y, width, height, destX, destY;
    };
    void UploadTexture2D(TextureID id, int, const uint8_t* data, int dataSize, int width, int height, int format,
                         int mipCount, uint32_t flags, int, int) override
    {
        uploads.push_back({id, data, dataSize, width, height, format, mipCount, flags, {}});
        if (data != nullptr && dataSize > 0)
            uploads.back().bytes.assign(data, data + dataSize);
        // Keeps the start of the latest 2D upload of at least four bytes; a shorter one leaves the
        // earlier value in place.
        if (data != nullptr && dataSize >= 4)
            firstBytes.assign(data, data + 4);
    }
    void UploadTextureCube(TextureID id, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t flags, int) override
    {
        // The struct has no face field, so height carries faceDataSize here, and bytes stays
        // empty.
        cubeUploads.push_back({id, data, dataSize, size, faceDataSize, format, mipCount, flags, {}});
    }
    void SetTextureParams(TextureID id, int, int filterMode, int wrapMode, int anisoLevel, bool, int) override
    {
        // One call adds one entry to each of the three vectors, so equal indices describe the same
        // call.
        params.push_back({filterMode, anisoLevel});
        paramIds.push_back(id);
        wrapModes.push_back(wrapMode);
    }
    void DeleteTexture(TextureID id) override { deleted.push_back(id); }
    void SetTextureName(TextureID id, const char* name) override { names.push_back({id, name}); }
    // Fills the rectangle with its own position so tests see what was read.
    bool ReadbackImageToTexture(ImageRef& destination, int x, int y, int width, int height, int destX,
                                int destY) override
    {
        readbacks.push_back({x, y, width, height, destX, destY});
        // Derived from the row size, so the width must not be zero: 256 row bytes over 64 pixels
        // give 4.
        const int bpp = destination.GetRowBytes() / destination.GetWidth();
        // Row 0 is filled with 0x40 and row 3 with 0x43; x and y show up only in readbacks.
        for (int row = 0; row < height; ++row)
            std::memset(destination.GetRowPtr(destY + row) + (destX * bpp), 0x40 + row, size_t(width) * bpp);
        return true;
    }
    std::vector<Upload> uploads;
    std::vector<Upload> cubeUploads;
    std::vector<uint8_t> firstBytes;
    std::vector<std::pair<int, int>> params;
    std::vector<TextureID> paramIds;
    std::vector<int> wrapModes;
    std::vector<TextureID> deleted;
    std::vector<std::pair<TextureID, std::string>> names;
    std::vector<Readback> readbacks;
};

// Installs the device and keeps the caps; both are put back afterwards.
class ScopedTextureDevice
{
public:
    // The caps are copied in the initializer list, before the body changes them.
    explicit ScopedTextureDevice(TextureRecordingDevice& device) : m_SavedCaps(GetGraphicsCaps())
    {
        SetGfxDevice(&device);
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npotSupport = 2;
    }
    ~ScopedTextureDevice()
    {
        // No device is current after this, so the recording device has to outlive the guard but
        // nothing longer.
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

private:
    GraphicsCaps m_SavedCaps;
};
