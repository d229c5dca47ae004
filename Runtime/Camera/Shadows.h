#pragma once

#include <cstdint>

#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class RenderTexture;
class Shader;
struct ActiveLight;
struct GraphicsCaps;
struct ShaderKeywordSet;
struct ShaderGlobalState;
struct SceneNode;

namespace Vantu
{
class Material;
}

// One caster found for a shadow map, and its draws [firstDraw, endDraw).
struct ShadowCasterRecord
{
    const SceneNode* node = nullptr;
    const AABB* worldBox = nullptr;
    uint64_t firstDraw = 0;
    uint64_t endDraw = 0;
    uint32_t cascadeMask = 1;
    float lodFade = 0.0f;
};

// One material of a caster that has a shadow-caster pass.
struct ShadowCasterDraw
{
    int32_t subsetIndex = 0;
    int32_t subShaderIndex = 0;
    Shader* shader = nullptr;
    Vantu::Material* material = nullptr;
};

// The device values a shadow map is sized and made with; from the graphics
// caps and the device's memory counters, kept apart so that tests can state
// a device.
struct ShadowMapDevice
{
    float videoMemoryMB = 0.0f;
    int maxRenderTextureSize = 0;
    int maxCubeMapSize = 0;
    // Bytes of textures and render textures in use.
    uint64_t textureBytes = 0;
    uint64_t renderTextureBytes = 0;
    bool hasShadowCollector = false;
    bool cubeShadowsAsColor = false;
    bool hasNativeShadowMaps = false;
    bool hasCubeRenderTextures = false;
    bool supportsARGB32 = false;
    bool supportsRFloat = false;
    bool supportsRGFloat = false;
    bool supportsRHalf = false;
};
ShadowMapDevice GetShadowMapDevice();

// Clamped to what the splits are defined for: 1, 2 or 4 (3 gives 2, more than
// 4 gives 4, less than 1 gives 1).
int ClampShadowCascadeCount(int count);
// count is clamped first; every entry past the count repeats the one before
// times 1.01, so that no cascade reads an unset split.
void CalculateCascadeSplits(int count, float distances[5], float fractions[5], float nearClip, float shadowDistance,
                            const ShadowQuality& quality);
// The map's side before the memory budget: the light type's raw size after
// the resolution shift, clamped to the type's limits.
int CalculateShadowMapSize(int lightType, float viewWidth, float viewHeight, const Rectf& screenRect,
                           int resolutionShift, const ShadowMapDevice& device);
// Halves width and height until the map fits 30 percent of the free video
// memory; the format is a render-texture format, cube for point lights.
void FitShadowMapToMemory(int& width, int& height, int format, bool cube, const ShadowMapDevice& device);
// -1 when the device has no format for the light.
int ChooseShadowMapFormat(int lightType, const ShadowMapDevice& device);

// One cascade's fitting record.
struct ShadowCascadeInfo
{
    bool valid = false;
    Matrix4x4f lightMatrix;
    Matrix4x4f projection;
    Matrix4x4f viewProjection;
    Matrix4x4f worldToShadow;
    Vector3f sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float sphereRadius = -1e9f;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    float sliceNear = 0.0f;
    float sliceFar = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
};

void SetNoShadowKeywords(ShaderKeywordSet& set);
void SetShadowKeywords(ShaderKeywordSet& set, int lightType, int shadowType, bool screenSpace, bool softAllowed);
bool IsSoftShadowAllowed();
// Flag bit 0: a positive shadow distance is required too.
bool AreShadowsSupported(int flags);
void CalculateLightShadowData(const Camera& camera, Vector4f& out, float shadowStrength, float shadowDistance,
                              float fadeRadius);
void GetShadowFadeSphere(const Camera& camera, Vector3f& center, int& stable, float& shadowDistance, float& fadeRadius);
void SetupCascadeReceiverParams(const Matrix4x4f matrices[kMaxShadowCascades], const ShadowCullData& data,
                                ShaderGlobalState& context);
void CalculateCascadeCasterMasks(ShadowCasterRecord* casters, size_t casterCount, const ShadowCascadeInfo* cascades,
                                 int cascadeCount, const Matrix4x4f& lightRotation, const Vector3f& lightDirection,
                                 const ShadowCullData& data);

// Renders the light's shadow map for the camera whose shadow data this is:
// the texture from the temporary pool (the caller releases it) and the
// world-to-shadow matrices, or null with no texture left taken.
RenderTexture* RenderShadowMap(ShadowCullData& data, const ActiveLight& active, const MinMaxAABB& receiverBounds,
                               ShaderGlobalState& context, Matrix4x4f outMatrices[kMaxShadowCascades]);
// Draws the screen's shadow term of a directional light from its map, which
// goes back to the pool here; the result is the caller's, or null.
RenderTexture* CollectScreenSpaceShadows(const Camera& camera, RenderTexture* shadowMap, int shadowType,
                                         ShaderGlobalState& context);

// Caster drawing: one entry per draw of a selected caster.
struct ShadowCasterSortEntry
{
    uint64_t key;
    uint32_t casterIndex;
    uint32_t drawIndex;
};
// The 64-bit key: two-sided bit, shadow-caster state hash, static-batch
// value and depth band, in that order of weight.
uint64_t CalculateShadowCasterSortKey(bool twoSided, uint32_t stateHash, uint32_t staticBatchValue, float clipZ,
                                      float clipW);
void SortShadowCasterEntries(ShadowCasterSortEntry* entries, size_t count);
void RenderShadowCasters(int cascade, const ShadowCasterRecord* casters, size_t casterCount,
                         const ShadowCasterDraw* draws, const ShadowCullData& data, ShaderGlobalState& context);
