/*
 * Gives the GI kit cube maps whose faces are the pixels of a hidden engine cube texture. The
 * allocator makes the cube, collects its six face pointers and wraps them in an updater owned by
 * the returned texture. The kit writes through the updater and calls Upload. Releasing the texture
 * releases the updater, whose destructor destroys the cube.
 */
#include "Runtime/GI/GICubeMapTextures.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GI/GIEnvironmentInputs.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

VantuGPUCubeMapTextureUpdater::VantuGPUCubeMapTextureUpdater(int32_t texture, uint8_t* const facePixels[6],
                                                             int32_t rowBytes, int32_t mipCount, int32_t cubeMapId)
    : m_Texture(texture), m_RowBytes(rowBytes), m_MipCount(mipCount), m_CubeMapId(cubeMapId)
{
    for (int face = 0; face < 6; ++face)
        m_FacePixels[face] = facePixels[face];
}

VantuGPUCubeMapTextureUpdater::~VantuGPUCubeMapTextureUpdater()
{
    // The cube is held by instance ID, so one that is already gone is looked up as null and not
    // destroyed twice.
    if (Object* texture = Object::IDToPointer(m_Texture))
        DestroySingleObject(texture);
}

void VantuGPUCubeMapTextureUpdater::Release()
{
    VANTU_DELETE(this, kMemGI);
}

uint8_t* VantuGPUCubeMapTextureUpdater::GetFacePointer(int face)
{
    // Looked up at each call, because the stored face pointers point into the cube's memory and
    // mean nothing once it is gone.
    if (face < 0 || face >= 6 || Object::IDToPointer(m_Texture) == nullptr)
        return nullptr;
    return m_FacePixels[face];
}

void VantuGPUCubeMapTextureUpdater::Upload()
{
    if (Texture2D* texture = dynamic_cast<Texture2D*>(Object::IDToPointer(m_Texture)))
        texture->UpdateImageDataDontTouchMipmap();
}

VantuGPUTexture::~VantuGPUTexture()
{
    if (m_Updater)
        m_Updater->Release();
    m_Updater = nullptr;
}

void VantuGPUTexture::Release()
{
    VANTU_DELETE(this, kMemGI);
}

GIKit::IGpuTexture* VantuGPUTextureAllocator::CreateCubeMapTexture(int size, int cubeMapId)
{
    Cubemap* cube = size > 0 && size <= kMaxTextureSide
                        ? CreateGICubemap(size, kTexFormatRGBA32, 2, kTextureInitMipMap)
                        : nullptr;
    SharedTextureData* data = nullptr;
    if (cube != nullptr)
    {
        // Unshared before the data is fetched: the face pointers are kept and written through
        // later, so they must point into this cube's own pixels.
        cube->UnshareTextureData();
        data = cube->GetTextureData();
    }
    if (data == nullptr || data->GetImageCount() != 6)
    {
        if (cube != nullptr)
            DestroySingleObject(cube);
        ErrorString("Error allocating texture for dynamic cubemap.");
        return nullptr;
    }
    uint8_t* faces[6];
    for (int face = 0; face < 6; ++face)
        faces[face] = data->GetImage(face);
    // RGBA32 takes 4 bytes a pixel, so a cube 128 pixels wide has rows of 512 bytes.
    const int32_t rowBytes = cube->GetDataWidth() * 4;
    VantuGPUCubeMapTextureUpdater* updater = VANTU_NEW(VantuGPUCubeMapTextureUpdater, kMemGI, cube->GetInstanceID(),
                                                       faces, rowBytes, cube->GetMipmapCount(), cubeMapId);
    return VANTU_NEW(VantuGPUTexture, kMemGI, updater);
}
