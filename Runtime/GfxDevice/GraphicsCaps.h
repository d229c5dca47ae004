#pragma once

#include <cstdint>
#include <string>

// What the current graphics device can do: identification, limits, feature
// flags and per-format support. Built with conservative defaults before any
// device exists, filled by the API's capability code, finished once the
// device exists. Flags without a name are set by the API capability code and
// read elsewhere; they keep their place in the record.
struct GraphicsCaps
{
    GraphicsCaps();

    std::string rendererString;
    std::string vendorString;
    std::string versionString;
    std::string fixedVersionString;
    std::string driverString;
    int32_t vendorId = 0;
    int32_t furtherWord = 0;
    int32_t shaderLevel = 20;
    uint32_t alwaysPresentVertexChannels = 4;
    float videoMemoryMB = 16.0f;
    int32_t metalWord = 0;
    int32_t maxLights = 8;
    int32_t maxAnisoLevel = 1;
    int32_t maxTexUnits = 8;
    int32_t maxTexImageUnits = 1;
    int32_t maxTexCoords = 1;
    int32_t maxTextureSize = 256;
    int32_t maxCubeMapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t maxMRTs = 1;
    bool gles30Flag = false;
    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool hasFixedFunction = true;
    bool flagA = false;
    bool hasMultisampleRenderTargets = false;
    bool hasMultisampleAutoResolve = false;
    bool flagB = false;
    bool hasBlendSrcDstColor = false;
    bool hasSeparateAlphaBlend = false;
    bool hasBlendSubtract = false;
    bool hasBlendMinMax = false;
    bool flagC = false;
    bool hasS3TC = false;
    bool flagD = false;
    bool flagE = false;
    bool flagF = false;
    bool supportsTextureFormat[60];
    bool supportsRenderTextureFormat[22];
    bool flagG = false;
    bool hasNativeQuads = false;
    bool has3DTextures = false;
    int32_t npotSupport = 0;
    int32_t npotRenderTextureSupport = 0;
    bool flagH = false;
    // Textures and render targets can be read and written in sRGB, so the
    // player can render in linear space.
    bool hasSRGBTextures = false;
    bool flagI = false;
    bool flagJ = false;
    bool flagK = true;
    bool flagL = false;
    bool hasRenderTextures = false;
    bool flagM = false;
    bool flagN = false;
    bool hasPackedDepthStencil = false;
    bool hasShadowSamplers = true;
    bool hasDepthStencilCube = false;
    bool hasDepthTextures = false;
    bool hasDepthStencilTextures = false;
    bool hasShadowSamplers2 = false;
    bool flagO = true;
    bool hasTiledGPU = false;
    bool flagP = false;
    bool hasDepthStencilRenderTargets = false;
    bool flagQ = true;
    bool hasGPUSkinning = false;
    bool hasHalfFloatVertex = false;
    bool flagR = false;
    bool flagS = false;
    bool flagT = false;
    bool flagU = false;
    bool supportsGrabPass = true;
    bool useDynamicVBOForImmediateMode = false;
    bool supportsDeferredLighting = false;
    bool supportsDeferredShading = false;
    // Lightmaps are stored RGBM-encoded, so vertex-lit objects draw with
    // their "VertexLMRGBM" passes.
    bool hasRGBMLightmaps = false;
    int32_t finalWord = 0;
    bool flagV = false;
    bool flagW = false;
    // What render textures may be beyond plain 2D colour targets: read when
    // a render texture creates its surfaces.
    bool hasRenderToCubemap = false;
    bool hasRenderTo3D = false;
    bool hasMipMappedRenderTextures = false;
    bool noCubemapRenderTextureMips = false;
    bool noVolumeRenderTextureMips = false;
    // The depth surface of a render texture can be sampled as a texture.
    bool hasSampledRenderTextureDepth = false;
    bool refusesDepthTextureBinding = false;
    // Half-float render textures may keep bilinear filtering.
    bool hasFilterableHalfRenderTextures = false;
    // Block-compressed textures must have power-of-two sides unless
    // non-power-of-two support is full.
    bool compressedTexturesNeedPOT = false;
    // Blending with the logical operations (5-20) of the blend operation.
    bool hasBlendLogicOps = false;
    // The device's clear honours the viewport, so partial clears need no
    // quad drawn with the clear shader.
    bool hasNonFullscreenClear = false;
    // A face or mip of a render texture drawn by a full-target quad must be
    // cleared first (either flag): devices that load undefined contents into
    // such a target. Off on OpenGL ES and Metal.
    bool cubeFaceDrawNeedsClear = false;
    bool mipTargetDrawNeedsClear = false;
    // Shadows: a screen-space shadow collection pass (none on OpenGL ES), no
    // soft shadows, shadow-map filtering forbidden or forced, and point-light
    // shadow maps encoded in colour.
    bool hasShadowCollectorPass = false;
    bool noSoftShadows = false;
    bool noShadowMapFiltering = false;
    bool forceShadowMapFiltering = false;
    bool cubeShadowsAsColor = false;

    // Called once the device exists: the flags derived from the others.
    void FinishInitialization();
    // Empty when the GPU is usable (always, in this system).
    std::string CheckGPUSupported() const;
};

GraphicsCaps& GetGraphicsCaps();

// Whether a space-separated extension list holds the whole word name.
bool FindGLExtension(const char* extensions, const char* name);

// The API's extension string, fetched once by the OpenGL ES device code.
class IGLExtensionSource
{
public:
    virtual ~IGLExtensionSource() = default;
    // Null when the string cannot be fetched.
    virtual const char* GetExtensionString() = 0;
};
bool HasGLExtension(const char* name);
// Forgets the cached string (a new device fetches its own).
void ResetGLExtensionCache();
