#pragma once

// What the OpenGL ES context can do: the engine's capabilities record filled
// from GL, the block of values only the GLES code reads, and the translation
// of engine texture formats to GL formats with the storage allocation that
// goes with them.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct GraphicsCaps;

struct GraphicsCapsGLES
{
    int32_t maxVertexAttribs;
    int32_t maxVaryingVectors;
    int32_t maxSamples;
    int32_t maxVertexTextureUnits;
    int32_t maxUniformBlockSize;
    int32_t maxVertexUniformComponents;
    int32_t shaderLanguageVersion;
    int32_t glesMajorVersion;
    uint32_t maxSamplesQuery;
    uint32_t halfFloatVertexType;
    uint32_t srgbAlphaInternalFormat;
    uint32_t srgbInternalFormat;
    uint32_t etcInternalFormat;
    uint8_t isPowerVR;
    uint8_t isMali;
    uint8_t isAdreno;
    uint8_t isTegra;
    uint8_t isIntel;
    uint8_t skipWeakAlphaTest;
    uint8_t discardOnBind;
    uint8_t clearOnBind;
    uint8_t hasSRGB;
    uint8_t hasNVsRGBFormats;
    uint8_t hasPVRTCsRGB;
    uint8_t useProgramBinaryCache;
    uint8_t hasUniformBuffers;
    uint8_t ffTransformsInUniformBuffer;
    uint8_t hasDebugMarkers;
    uint8_t hasDebugLabels;
    uint8_t hasBlitFramebuffer;
    uint8_t hasDiscardFramebuffer;
    uint8_t hasDrawBuffers;
    uint8_t hasDrawBuffersOnDefaultFramebuffer;
    uint8_t hasReadBuffer;
    uint8_t hasDepth24;
    uint8_t hasTexStorage;
    uint8_t texStorageForAlphaLuminance;
    uint8_t useSizedInternalFormats;
    uint8_t hasMapBuffer;
    uint8_t hasMapBufferRange;
    uint8_t useHighpInFragment;
    uint8_t hasHalfFloatLinear;
    uint8_t hasAlphaTestQCOM;
    uint8_t hasKHRDebug;
    uint8_t hasDepthNonlinear;
    uint8_t hasAppleMultisample;
    uint8_t hasNVMultisample;
    uint8_t hasMultisampledRenderToTexture;
    uint8_t hasCoverageSample;
    uint8_t hasRenderToMipLevels;
};

// The block the GLES code reads; valid once InitGLESCapsCommon has run.
GraphicsCapsGLES& GetGraphicsCapsGLES();

// (next power of two at or above the physical memory) / 4, in MB.
float VideoMemoryFromPhysicalMB(int physicalMB);

// The detection steps, in the order device creation runs them.
void InitGLESCapsCommon(GraphicsCaps& caps);
void InitGLES20ExtensionCaps(GraphicsCaps& caps);
void InitGLES30ExtensionCaps(GraphicsCaps& caps);
void InitGLESTextureFormatCaps(GraphicsCaps& caps, GfxRenderer renderer);
void InitGLES20Caps(GraphicsCaps& caps);
void InitGLES30Caps(GraphicsCaps& caps);

bool IsRenderTextureFormatRenderable(int renderTextureFormat);
// Whether programs may be cached as binaries; makes the cache folder. False
// without the file system, a caches folder or a cache folder that can be made.
bool InitProgramBinaryCache();
// The folder of the program binary cache ("" before InitProgramBinaryCache).
const char* GetProgramBinaryCacheFolder();

uint32_t TextureFormatToGLInternalFormat(int textureFormat, bool sRGB);
int GLInternalFormatToTextureFormat(uint32_t internalFormat);
int GLInternalFormatToRenderTextureFormat(uint32_t internalFormat);
uint32_t RenderTextureFormatToGLInternalFormat(int renderTextureFormat);
uint32_t GLInternalFormatToFormat(uint32_t internalFormat);
uint32_t GLInternalFormatToType(uint32_t internalFormat);
uint32_t GLInternalFormatForTexImage(uint32_t internalFormat);
bool IsCompressedGLFormat(uint32_t internalFormat);
// 0 none, 1 16-bit, 2 24-bit with stencil.
uint32_t GetDepthGLFormat(int depthFormat);

int GetUploadTextureFormat(int textureFormat);
// True (after the family's warning) when the format must be decompressed.
bool WarnIfTextureFormatNeedsDecompression(int textureFormat);
bool CanUseTexStorage(uint32_t internalFormat);
int GetGLFormatMinMipSize(int textureDimension, uint32_t internalFormat);
// The number of levels the caller uploads.
int AllocateTexStorage(int textureDimension, uint32_t internalFormat, int width, int height, int depth, int levels);
void AllocateRenderTextureStorage(int textureDimension, uint32_t internalFormat, int width, int height, bool mipMaps);
void AllocateRenderbufferStorage(uint32_t internalFormat, int width, int height, int samples);
