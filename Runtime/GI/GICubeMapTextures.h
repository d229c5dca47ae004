#pragma once

#include <cstdint>

#include "Platform/GIKit/GIKit.h"

// Writes a kit cube map's faces straight into the pixels of a hidden cube
// texture and uploads them.
class VantuGPUCubeMapTextureUpdater final : public GIKit::IGpuTextureUpdater
{
public:
    VantuGPUCubeMapTextureUpdater(int32_t texture, uint8_t* const facePixels[6], int32_t rowBytes, int32_t mipCount,
                                  int32_t cubeMapId);
    // Destroys the cube texture.
    ~VantuGPUCubeMapTextureUpdater() override;

    void Release() override;
    uint8_t* GetFacePointer(int face) override;
    int GetRowBytes() const override { return m_RowBytes; }
    int GetMipCount() const override { return m_MipCount; }
    // Uploads the pixels without making the mip maps again.
    void Upload() override;
    bool HasId(int id) const override { return id == m_CubeMapId; }
    int32_t GetTexture() const { return m_Texture; }

private:
    int32_t m_Texture;
    uint8_t* m_FacePixels[6];
    int32_t m_RowBytes;
    int32_t m_MipCount;
    int32_t m_CubeMapId;
};

// The GPU texture the kit holds for a cube map: owns its updater.
class VantuGPUTexture final : public GIKit::IGpuTexture
{
public:
    explicit VantuGPUTexture(VantuGPUCubeMapTextureUpdater* updater) : m_Updater(updater) {}
    ~VantuGPUTexture() override;
    void Release() override;
    GIKit::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    VantuGPUCubeMapTextureUpdater* m_Updater;
};

// What the kit asks for textures: cube maps only.
class VantuGPUTextureAllocator final : public GIKit::IGpuTextureAllocator
{
public:
    // null, with "Error allocating texture for dynamic cubemap.", when the
    // cube texture cannot be made.
    GIKit::IGpuTexture* CreateCubeMapTexture(int size, int cubeMapId) override;
};
