#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/RectTransform.h"

class GfxDevice;
class Light;
class LightProbes;
class Matrix4x4f;
struct ActiveLight;
struct ActiveLights;
struct LightEntry;
struct VisibleNode;

enum ForwardLightsFlags
{
    kForwardLightsLightmapped = 1 << 0,
    kForwardLightsLightmapsMode = 1 << 1,
    kForwardLightsVertexLit = 1 << 2,
    kForwardLightsNoAdditive = 1 << 3,
};

// What every object's light split reads besides its own lights.
struct ForwardLightsParams
{
    uint8_t flags = 0;
    int32_t pixelLightLimit = 4;
    float ambientSH[27] = {};
    // The lightmap settings' probe data, for objects lit by probes.
    bool bakedProbesPresent = false;
    bool realtimeProbesPresent = false;
    const LightProbes* lightProbes = nullptr;
    float lightProbeRealtimeWeight = 0.0f;
};

// One object's light assignment; pixelLightCount + vertexLightCount light
// pointers follow it directly in the buffer, pixel lights first.
struct ForwardLightsBlock
{
    float sh[27];
    const ActiveLight* mainLight;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float pixelLightFade;
    float vertexLightFade;

    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
    const ActiveLight* const* GetVertexLights() const { return GetLights() + pixelLightCount; }
};
static_assert(sizeof(ForwardLightsBlock) % alignof(const ActiveLight*) == 0, "the pointer list follows the header");

// The vertex-lit loop's block: a count, then that many pointers.
struct VertexLitLightBlock
{
    int32_t count;
    int32_t padding;
    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
};

// Appends one object's block and returns its offset: the buffer moves while
// it grows, so callers keep offsets, never pointers.
size_t BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, const LightEntry* entries, int count,
                               const ActiveLights& lights, const VisibleNode& node, const ForwardLightsParams& params);
size_t BuildVertexLitLightBlock(dynamic_array<uint8_t>& buffer, const LightEntry* entries, int count,
                                const ActiveLights& lights);
inline const ForwardLightsBlock* GetForwardLightsBlock(const dynamic_array<uint8_t>& buffer, size_t offset)
{
    return reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offset);
}
inline const VertexLitLightBlock* GetVertexLitLightBlock(const dynamic_array<uint8_t>& buffer, size_t offset)
{
    return reinterpret_cast<const VertexLitLightBlock*>(buffer.data() + offset);
}

// Folds one light into an object's SH with a weight.
void AddLightToSH(const VisibleNode& node, const Light& light, float sh[27], float weight);

// Shader state for drawing: the base pass's vertex lights and main light,
// one additive light, the fixed-function lights of vertex-lit passes.
void SetupForwardBaseLights(GfxDevice& device, const ForwardLightsBlock& block);
void SetupForwardAddLight(GfxDevice& device, const Light& light, float weight);
void SetupFixedFunctionLights(GfxDevice& device, int count, const ActiveLight* const* lights);

// The device's scissor to a light's screen rectangle inside the viewport;
// flags bit 0 leaves the viewport origin out.
void SetLightScissorRect(GfxDevice& device, const Rectf& lightScreenRect, const Rectf& viewport, int flags);
void RestoreScissorRect(GfxDevice& device, bool enabled, const int rect[4]);

// The light texture's matrix; nothing for a directional light without a cookie.
bool ComputeLightMatrix(const Light& light, Matrix4x4f& out);
void SetLightKeyword(const Light& light);
void SetLightColorAndTexture(GfxDevice& device, const Light& light, float multiplier);
// The light's fixed-function record into device light `index`.
void SetupFixedFunctionLight(GfxDevice& device, Light& light, int index, float multiplier);

// The light texture's global property, shared with the other light paths.
int GetLightCookieTexturePropertyID();
