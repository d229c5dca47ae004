/*
 * Works out how shadow maps are sized, formatted and split into cascades, and passes the results
 * to shaders as keywords and built-in parameters. GetShadowMapDevice gathers the hardware limits
 * into one struct, which the size, memory and format functions then take as an argument instead of
 * asking the device themselves. The remaining functions read the current shadow quality settings,
 * fill fade and split values, and mark which casters belong to which cascade. Keyword changes go
 * through one cached index table, and built-in parameters are looked up by name, where an unknown
 * name is silently skipped.
 */
#include "Runtime/Camera/Shadows.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// The values index both the name table and the index cache below, so a new entry needs a matching
// slot in each, in the same order.
enum ShadowKeyword
{
    kShadowsOff,
    kShadowsDepth,
    kShadowsScreen,
    kShadowsCube,
    kShadowsSoft,
    kShadowsSplitSpheres,
    kShadowsNative,
    kShadowsSingleCascade,
    kShadowKeywordCount
};

const char* const kShadowKeywordNames[kShadowKeywordCount] = {
    "SHADOWS_OFF",  "SHADOWS_DEPTH",         "SHADOWS_SCREEN", "SHADOWS_CUBE",
    "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "SHADOWS_SINGLE_CASCADE",
};

// The registry is asked for a keyword only on its first use; later calls return the cached index.
int ShadowKeywordIndex(ShadowKeyword keyword)
{
    // -1 marks a slot that has not been looked up. Each slot must be listed, because C++ fills
    // omitted ones with 0, which the test below would accept as a cached index.
    static int indices[kShadowKeywordCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    if (indices[keyword] < 0)
        indices[keyword] = ShaderKeywordRegistry::GetOrCreate(kShadowKeywordNames[keyword]);
    return indices[keyword];
}

void Enable(ShaderKeywordSet& set, ShadowKeyword keyword, bool on)
{
    if (on)
        set.Enable(ShadowKeywordIndex(keyword));
    else
        set.Disable(ShadowKeywordIndex(keyword));
}

// Rounds up by copying the highest set bit into every lower bit and then adding one. 1000 becomes
// 999, then 1023, then 1024.
int NextPowerOfTwo(int x)
{
    if (x <= 0)
        return 0;
    // Subtracting one first keeps exact powers of two unchanged: 1024 becomes 1023 and comes back
    // as 1024, not 2048.
    uint32_t v = uint32_t(x) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return int(v + 1);
}

// Returns -1 for an unknown name, which SetBuiltinVector ignores, so callers can chain the two
// without checking.
int BuiltinVector(const char* name)
{
    int index = -1;
    return FindBuiltinVector(name, &index) ? index : -1;
}

int BuiltinMatrix(const char* name)
{
    int index = -1;
    return FindBuiltinMatrix(name, &index) ? index : -1;
}

void SetBuiltinVector(BuiltinShaderValues& values, int index, const Vector4f& value)
{
    if (index >= 0 && index < kBuiltinVectorCount)
        values.vectors[index] = value;
}

void SetBuiltinMatrix(BuiltinShaderValues& values, int index, const Matrix4x4f& value)
{
    if (index >= 0 && index < kBuiltinMatrixCount)
        std::copy_n(value.GetPtr(), 16, values.matrices[index]);
}

// Measures how much the matrix scales its first input axis; elements 0 to 2 are the top of the
// first column in column-major order.
float FirstColumnLength(const Matrix4x4f& m)
{
    return std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
}
}  // namespace

ShadowMapDevice GetShadowMapDevice()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    ShadowMapDevice device;
    device.videoMemoryMB = caps.videoMemoryMB;
    device.maxRenderTextureSize = caps.maxRenderTextureSize;
    device.maxCubeMapSize = caps.maxCubeMapSize;
    // A negative count is raised to 0 before the cast, since it would otherwise wrap to a huge
    // unsigned number and wipe out the budget in FitShadowMapToMemory.
    if (GfxDevice* gfx = GetGfxDevice())
        device.renderTextureBytes = uint64_t(std::max<int64_t>(0, gfx->GetFrameStats().renderTextureBytes));
    device.hasShadowCollector = caps.hasShadowCollectorPass;
    device.cubeShadowsAsColor = caps.cubeShadowsAsColor;
    // Both the comparison sampler and the render texture format are needed; either one alone
    // counts as no native support.
    device.hasNativeShadowMaps = caps.hasShadowSamplers2 && caps.supportsRenderTextureFormat[kRTFormatShadowMap];
    device.hasCubeRenderTextures = caps.hasRenderToCubemap;
    device.supportsARGB32 = caps.supportsRenderTextureFormat[kRTFormatARGB32];
    device.supportsRFloat = caps.supportsRenderTextureFormat[kRTFormatRFloat];
    device.supportsRGFloat = caps.supportsRenderTextureFormat[kRTFormatRGFloat];
    device.supportsRHalf = caps.supportsRenderTextureFormat[kRTFormatRHalf];
    return device;
}

// Rounds down to a supported count: 3 becomes 2, and zero or negative input becomes 1.
int ClampShadowCascadeCount(int count)
{
    if (count >= 4)
        return 4;
    if (count >= 2)
        return 2;
    return 1;
}

void CalculateCascadeSplits(int count, float distances[5], float fractions[5], float nearClip, float shadowDistance,
                            const ShadowQuality& quality)
{
    // The splits are defined for 1, 2 and 4 cascades only: any other count
    // would leave middle fractions unset.
    count = ClampShadowCascadeCount(count);
    distances[0] = nearClip;
    distances[count] = shadowDistance;
    fractions[0] = 0.0f;
    fractions[count] = 1.0f;
    if (count == 4)
    {
        fractions[1] = quality.cascade4Split.x;
        fractions[2] = quality.cascade4Split.y;
        fractions[3] = quality.cascade4Split.z;
    }
    else if (count == 2)
    {
        fractions[1] = quality.cascade2Split;
    }
    // Fractions are measured from the near plane, not from zero. With near 1, shadow distance 101
    // and a fraction of 0.25, the split lies at 1 + 100 * 0.25 = 26.
    for (int i = 1; i < count; ++i)
        distances[i] = nearClip + (shadowDistance - nearClip) * fractions[i];
    // Fills the unused tail so that all five entries are defined, as SetupCascadeReceiverParams
    // uploads every one. With two cascades ending at 101, entry 3 becomes 102.01, just past the
    // shadow distance.
    for (int i = count + 1; i <= kMaxShadowCascades; ++i)
    {
        distances[i] = distances[i - 1] * 1.01f;
        fractions[i] = fractions[i - 1] * 1.01f;
    }
}

// Rounds the estimated pixel coverage up to a power of two, halves it once per resolution shift,
// then limits it by light type, video memory and device maximum. Unknown light types get a fixed
// 128.
int CalculateShadowMapSize(int lightType, float viewWidth, float viewHeight, const Rectf& screenRect,
                           int resolutionShift, const ShadowMapDevice& device)
{
    const bool bigMemory = device.videoMemoryMB >= 480.0f;
    const float screenSize = std::max(screenRect.width * viewWidth, screenRect.height * viewHeight);
    // Shifting a 32-bit int by a negative amount or by 32 or more is undefined, hence the clamp.
    const int shift = std::clamp(resolutionShift, 0, 31);
    int raw, largest, smallest;
    switch (lightType)
    {
        case kLightDirectional:
            // Uses the whole view rather than screenRect. A 1920 wide view gives 7296, rounded to
            // 8192; a shift of 1 leaves 4096.
            raw = NextPowerOfTwo(int(float(int(std::max(viewWidth, viewHeight))) * 3.8f)) >> shift;
            largest = std::min(bigMemory ? 4096 : 2048, device.maxRenderTextureSize);
            smallest = 32;
            break;
        case kLightSpot:
            // screenRect holds fractions of the view. A light covering a quarter of 1920 pixels
            // gives 480 * 2 = 960, rounded to 1024.
            raw = NextPowerOfTwo(int(screenSize * 2.0f)) >> shift;
            largest = std::min(bigMemory ? 2048 : 1024, device.maxRenderTextureSize);
            smallest = 16;
            break;
        case kLightPoint:
            raw = NextPowerOfTwo(int(screenSize)) >> shift;
            largest = std::min(bigMemory ? 1024 : 512, device.maxCubeMapSize);
            smallest = 16;
            break;
        default:
            return 128;
    }
    return raw >= smallest ? std::min(raw, largest) : smallest;
}

// Halves both sides in place until the map costs less than 30% of the video memory left after
// existing textures. The budget can be negative when textures exceed video memory, in which case
// only the size floor ends the loop.
void FitShadowMapToMemory(int& width, int& height, int format, bool cube, const ShadowMapDevice& device)
{
    const double budgetKB =
        (double(device.videoMemoryMB) * 1024.0 - double(device.textureBytes + device.renderTextureBytes) / 1024.0) *
        0.3;
    // Captures width and height by reference, so each loop test prices the current size.
    auto sizeKB = [&]()
    {
        return double(CalculateRenderTextureMemorySize(width, height, 1, format, kDepthFormat16,
                                                       cube ? Shadrel::kTexDimCube : Shadrel::kTexDim2D, false)) /
               1024.0;
    };
    while (width > 0 && height > 0 && sizeKB() >= budgetKB)
    {
        // Small maps are halved one last time and accepted without another budget test. With no
        // budget at all, 1024 goes down to 8, then 4, and stops; a side of 1 would end at 0.
        if (width < 10 || height <= 9)
        {
            width /= 2;
            height /= 2;
            break;
        }
        width /= 2;
        height /= 2;
    }
}

// Returns -1 when a point light has no usable cube format, so the result must be tested before
// use. Other light types always get a format.
int ChooseShadowMapFormat(int lightType, const ShadowMapDevice& device)
{
    if (lightType == kLightPoint)
    {
        if (!device.hasCubeRenderTextures)
            return -1;
        if (device.cubeShadowsAsColor)
            return device.supportsARGB32 ? kRTFormatARGB32 : -1;
        if (device.supportsRFloat)
            return kRTFormatRFloat;
        if (device.supportsRGFloat)
            return kRTFormatRGFloat;
        return device.supportsRHalf ? kRTFormatRHalf : -1;
    }
    return device.hasNativeShadowMaps ? kRTFormatShadowMap : kRTFormatDepth;
}

// Clears the whole keyword group, including the single cascade keyword that SetShadowKeywords
// leaves alone.
void SetNoShadowKeywords(ShaderKeywordSet& set)
{
    for (int k = 0; k < kShadowKeywordCount; ++k)
        Enable(set, ShadowKeyword(k), false);
    Enable(set, kShadowsOff, true);
}

void SetShadowKeywords(ShaderKeywordSet& set, int lightType, int shadowType, bool screenSpace, bool softAllowed)
{
    const ShadowMapDevice device = GetShadowMapDevice();
    Enable(set, kShadowsOff, false);
    Enable(set, kShadowsSoft, shadowType == 2 && softAllowed);
    Enable(set, kShadowsSplitSpheres,
           GetCurrentShadowQuality().projection == 1 && shadowType != 0 && lightType == kLightDirectional);
    // The mode keywords are all cleared first, so that the branches below leave exactly one of
    // depth, screen or cube on, whatever the set held before.
    Enable(set, kShadowsDepth, false);
    Enable(set, kShadowsScreen, false);
    Enable(set, kShadowsCube, false);
    Enable(set, kShadowsNative, false);
    if (screenSpace)
    {
        Enable(set, kShadowsScreen, true);
        // In screen-space mode the native keyword also requires that the device has no shadow
        // collector pass.
        Enable(set, kShadowsNative, device.hasNativeShadowMaps && !device.hasShadowCollector);
    }
    else if (lightType == kLightPoint)
    {
        Enable(set, kShadowsCube, true);
    }
    else
    {
        Enable(set, kShadowsDepth, true);
        Enable(set, kShadowsNative, device.hasNativeShadowMaps);
    }
}

bool IsSoftShadowAllowed()
{
    const ShadowQuality quality = GetCurrentShadowQuality();
    return !GetGraphicsCaps().noSoftShadows && quality.shadows >= 2 && quality.distance > 0.0f;
}

bool AreShadowsSupported(int flags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const ShadowQuality quality = GetCurrentShadowQuality();
    if (!caps.hasRenderTextures || !caps.hasShadowSamplers || quality.shadows == 0)
        return false;
    // Bit 0 of flags makes a positive shadow distance a requirement; without it a distance of zero
    // still counts as supported.
    return (flags & 1) == 0 || quality.distance > 0.0f;
}

// Packs strength and fade terms into one vector. The z and w terms describe a linear ramp,
// distance * z + w, over the last fifth of the shadow distance. shadowDistance must not be zero
// when fadeRadius is positive.
void CalculateLightShadowData(const Camera& camera, Vector4f& out, float shadowStrength, float shadowDistance,
                              float fadeRadius)
{
    out.x = 1.0f - shadowStrength;
    if (fadeRadius > 0.0f)
    {
        const float fadeLength = 0.2f * shadowDistance;
        out.y = camera.GetFar() / shadowDistance;
        out.z = 1.0f / fadeLength;
        // With distance and radius both 100, the fade length is 20, z is 0.05 and w is -4, so the
        // ramp is 0 at 80 and 1 at 100.
        out.w = -(fadeRadius - fadeLength) / fadeLength;
    }
    else
    {
        // Without a fade radius the ramp is constant: z of 0 and w of 1 give 1 at every distance.
        out.y = std::numeric_limits<float>::infinity();
        out.z = 0.0f;
        out.w = 1.0f;
    }
}

void GetShadowFadeSphere(const Camera& camera, Vector3f& center, int& stable, float& shadowDistance, float& fadeRadius)
{
    shadowDistance = std::min(camera.GetFar(), GetCurrentShadowQuality().distance);
    fadeRadius = shadowDistance;
    const Matrix4x4f& cameraToWorld = camera.GetCameraToWorldMatrix();
    // Elements 12 to 14 are the translation, so the sphere starts out centred on the camera, with
    // the shadow distance as its radius, before CalculateShadowSphere is called with both.
    center = Vector3f(cameraToWorld[12], cameraToWorld[13], cameraToWorld[14]);
    stable = CalculateShadowSphere(camera, shadowDistance, center, fadeRadius) ? 1 : 0;
}

void SetupCascadeReceiverParams(const Matrix4x4f matrices[kMaxShadowCascades], const ShadowCullData& data,
                                ShaderGlobalState& context)
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
    {
        BuiltinShaderValues& values = device->GetBuiltinParamValues();
        static const char* const kMatrixNames[3] = {"_World2Shadow1", "_World2Shadow2", "_World2Shadow3"};
        // Starts at 1: the first cascade's matrix is not uploaded here and serves only as the
        // reference for the scales below.
        for (int i = 1; i < kMaxShadowCascades; ++i)
            SetBuiltinMatrix(values, BuiltinMatrix(kMatrixNames[i - 1]), matrices[i]);
        const float* d = data.splitDistances;
        SetBuiltinVector(values, BuiltinVector("_LightSplitsNear"), Vector4f(d[0], d[1], d[2], d[3]));
        SetBuiltinVector(values, BuiltinVector("_LightSplitsFar"), Vector4f(d[1], d[2], d[3], d[4]));
        static const char* const kSphereNames[4] = {"vantu_ShadowSplitSpheres0", "vantu_ShadowSplitSpheres1",
                                                    "vantu_ShadowSplitSpheres2", "vantu_ShadowSplitSpheres3"};
        for (int i = 0; i < kMaxShadowCascades; ++i)
            SetBuiltinVector(values, BuiltinVector(kSphereNames[i]), data.splitSpheres[i]);
        const Vector4f* s = data.splitSpheres;
        // The w components are passed on unchanged; no squaring happens here.
        SetBuiltinVector(values, BuiltinVector("vantu_ShadowSplitSqRadii"), Vector4f(s[0].w, s[1].w, s[2].w, s[3].w));
        // The small constant keeps the divisions finite when a cascade matrix is all zeros.
        // Lengths of 0.1 for the first cascade and 0.025 for the second give a scale of about 4.
        const float first = FirstColumnLength(matrices[0]) + 1e-6f;
        Vector4f scales(1.0f, 1.0f, 1.0f, 1.0f);
        scales.y = first / (FirstColumnLength(matrices[1]) + 1e-6f);
        scales.z = first / (FirstColumnLength(matrices[2]) + 1e-6f);
        scales.w = first / (FirstColumnLength(matrices[3]) + 1e-6f);
        SetBuiltinVector(values, BuiltinVector("vantu_ShadowCascadeScales"), scales);
    }
    // Copies the global keyword words into a set, changes one keyword and copies them back, so the
    // other keywords survive. This happens even when there is no graphics device.
    ShaderKeywordSet set;
    set.words[0] = context.globalKeywords[0];
    set.words[1] = context.globalKeywords[1];
    Enable(set, kShadowsSingleCascade, data.cascadeCount < 2);
    context.globalKeywords[0] = set.words[0];
    context.globalKeywords[1] = set.words[1];
}

// Starts each caster with all cascade bits set, then only clears bits, so a caster stays in a
// cascade when every test that ran accepts it. Cascades that are not valid are skipped and keep
// their bits.
void CalculateCascadeCasterMasks(ShadowCasterRecord* casters, size_t casterCount, const ShadowCascadeInfo* cascades,
                                 int cascadeCount, const Matrix4x4f& lightRotation, const Vector3f& lightDirection,
                                 const ShadowCullData& data)
{
    const int projection = GetCurrentShadowQuality().projection;
    // The masks are left untouched here, so they keep whatever value the caller gave them.
    if (projection == 0 && cascadeCount == 1)
        return;
    // One bit per cascade: four cascades give 16 - 1 = 15.
    const uint32_t all = (1u << cascadeCount) - 1u;
    for (size_t c = 0; c < casterCount; ++c)
        casters[c].cascadeMask = all;
    if (projection == 1)
    {
        // The first two columns of the rotation span the plane across the light. Depth along the
        // light is ignored, because a caster can throw its shadow into the sphere from far outside
        // it.
        const Vector3f right(lightRotation[0], lightRotation[1], lightRotation[2]);
        const Vector3f up(lightRotation[4], lightRotation[5], lightRotation[6]);
        for (int i = 0; i < cascadeCount; ++i)
        {
            if (!cascades[i].valid)
                continue;
            const float sx = Dot(cascades[i].sphereCenter, right);
            const float sy = Dot(cascades[i].sphereCenter, up);
            for (size_t c = 0; c < casterCount; ++c)
            {
                const AABB& box = *casters[c].worldBox;
                const float dx = Dot(box.m_Center, right) - sx;
                const float dy = Dot(box.m_Center, up) - sy;
                // Treats the box as a sphere around its centre. Offsets of 3 and 4 give a distance
                // of 5, so an extent length of 1 and a cascade radius of 3 clear the bit, since 5
                // > 4.
                if (std::sqrt(dx * dx + dy * dy) > Magnitude(box.m_Extent) + cascades[i].sphereRadius)
                    casters[c].cascadeMask &= ~(1u << i);
            }
        }
    }
    if (cascadeCount <= 1)
        return;
    for (int i = 0; i < cascadeCount; ++i)
    {
        if (!cascades[i].valid)
            continue;
        Plane frustum[kPlaneFrustumCount];
        // Works on a fresh copy per cascade, because the plane offsets below are measured from the
        // full shadow range and must not add up.
        std::copy_n(data.shadowPlanes, int(kPlaneFrustumCount), frustum);
        // Narrows the full range to this slice. For a range of 1 to 101 and a slice of 26 to 101,
        // the near offset drops by 25 and the far one stays as it is.
        frustum[kPlaneFrustumNear].d -= cascades[i].sliceNear - data.nearClip;
        frustum[kPlaneFrustumFar].d += cascades[i].sliceFar - data.shadowDistance;
        // The side planes are identical for every cascade, so they are flagged. The first cascade
        // also flags its near plane and the last its far plane, leaving only the boundaries
        // between neighbouring slices.
        uint8_t skip[kPlaneFrustumCount] = {1, 1, 1, 1, 0, 0};
        skip[kPlaneFrustumNear] = i == 0 ? 1 : 0;
        skip[kPlaneFrustumFar] = i == cascadeCount - 1 ? 1 : 0;
        Plane planes[kMaxShadowCullPlanes];
        int planeCount = 0;
        // The last two arguments express the slice as ratios of the camera's near and far clip
        // distances, so neither may be zero.
        CalculateShadowCullPlanes(data.orthographic != 0, frustum, data.clipToWorld, data.eyePosition,
                                  kLightDirectional, lightDirection, planes, planeCount, skip,
                                  cascades[i].sliceNear / data.nearClip, cascades[i].sliceFar / data.farClip);
        for (size_t c = 0; c < casterCount; ++c)
            if (!IntersectAABBPlaneBounds(*casters[c].worldBox, planes, planeCount))
                casters[c].cascadeMask &= ~(1u << i);
    }
}
