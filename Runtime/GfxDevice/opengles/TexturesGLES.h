#pragma once

// Texture binding, sampling parameters, uploads and deletion for the OpenGL
// ES device. Textures are known by engine id; the GL name of an id lives in
// the process-wide texture id map and is made on first use.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// One texture unit as the device last set it. The combiner values belong to
// the fixed-function emulation.
struct TextureUnitStateGLES
{
    float combinerColor[4];
    float combinerScale[4];
    float combinerBias;
    int32_t combinerColorMode;
    int32_t combinerAlphaMode;
    int32_t boundName;  // -1: not known
    int32_t dimension;

    void Reset();
};

struct TextureUnitsGLES
{
    enum
    {
        kUnitCount = 32
    };
    TextureUnitStateGLES units[kUnitCount];
    int32_t unitsInUse = 0;
    int32_t activeUnit = 0;

    TextureUnitsGLES() { ResetAll(); }
    // Every unit record back to unknown (the active-unit cache stays).
    void ResetAll();
};

enum RenderSurfaceFlagsGLES : uint32_t
{
    kSurfaceHasMipMaps = 0x02,
    kSurfaceSRGB = 0x04,
    kSurfaceShadowMap = 0x08,
    kSurfacePlaceholder = 0x40,
    kSurfaceGenerateMipMaps = 0x80,
};

// The texture units of the device in use: the device registers its own
// record; until then a process-wide one stands in.
void SetDeviceTextureUnitsGLES(TextureUnitsGLES* units);
TextureUnitsGLES& GetDeviceTextureUnitsGLES();

// 2 GL_TEXTURE_2D, 3 GL_TEXTURE_3D, 4 GL_TEXTURE_CUBE_MAP, else 0.
uint32_t GetGLTextureTarget(int dimension);
// The id's GL name, 0 when it has none.
uint32_t FindGLTextureName(TextureID texture);
// The id's GL name, made (and entered in the map) when missing.
uint32_t EnsureGLTextureName(TextureID texture);

void SetTextureGLES(TextureUnitsGLES& units, int unit, TextureID texture, int dimension);
void SetTextureParamsGLES(TextureUnitsGLES& units, TextureID texture, int dimension, int filterMode, int wrapMode,
                          int anisoLevel, bool hasMipMaps);
// Uploads every face and level of a 2D (1 face), 3D (1) or cube (6 faces,
// faceDataSize bytes apart) texture; other dimensions upload nothing.
// dataSize bounds what is read: levels the data does not hold are not uploaded.
void UploadTextureGLES(TextureUnitsGLES& units, TextureID texture, int dimension, int format, const uint8_t* data,
                       size_t dataSize, size_t faceDataSize, int width, int height, int depth, int mipCount,
                       int colorSpace);
void UploadTextureSubData2DGLES(TextureUnitsGLES& units, TextureID texture, const uint8_t* data, size_t dataSize,
                                int mipLevel, int x, int y, int width, int height, int format, int colorSpace);
void DeleteTextureGLES(TextureUnitsGLES& units, TextureID texture);
