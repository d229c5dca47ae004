/*
 * Draws a queue of render objects through the subshader pass that matches one light mode, batching
 * neighbours that share state, and sets the frame's ambient and shadow fade values. Each record is
 * filtered, matched to a subshader, given its lighting values, and then added to the batch.
 * Anything that changes device state flushes the batch first, because pending draws belong to the
 * old state. When the pass carries layer data, the draw also writes a stencil code per object and
 * gathers the bounds of shadow receivers. Records without a matching subshader go to the leftovers
 * list if there is one.
 */
#include "Runtime/Camera/DeferredGeometry.h"

#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/DeferredShared.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/GlobalKeywords.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// All bits but 0x10, so the base pass leaves that stencil bit as it finds it.
const uint8_t kBaseStencilWriteMask = 0xEF;
const int kShCoefficients = 27;

// The draw loop dereferences all of these without further checks, so each record must pass here
// first.
bool IsDrawable(const RenderObjectData& record)
{
    return record.node != nullptr && record.node->renderer != nullptr && record.material != nullptr &&
           record.shader != nullptr && record.shader->GetRuntimeShader() != nullptr;
}

// The nearest view depth of the node's bounds against the shadow distance.
bool IsWithinShadowDistance(const Matrix4x4f& view, const VisibleNode& node, float viewDepth, float distance)
{
    const Vector3f& extent = node.transformInfo.worldAABB.m_Extent;
    // The absolute view-depth row times the half extents is how far the box reaches along the view
    // axis. With a row of (0, 0, -1) and extent (1, 2, 3) the reach is 3, so a centre at depth 52
    // still counts for a distance of 50, since 49 <= 50.
    const float reach = std::fabs(view.Get(2, 0)) * extent.x + std::fabs(view.Get(2, 1)) * extent.y +
                        std::fabs(view.Get(2, 2)) * extent.z;
    return viewDepth - reach <= distance;
}

void Grow(MinMaxAABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetMin());
    bounds.Encapsulate(box.GetMax());
}
}  // namespace

// Does nothing without a device or for a name the builtin table does not know.
void SetDeferredBuiltinVector(const char* name, const Vector4f& value)
{
    GfxDevice* device = GetGfxDevice();
    int index = -1;
    if (device != nullptr && FindBuiltinVector(name, &index))
        device->GetBuiltinParamValues().vectors[index] = value;
}

DeferredShadowFade SetupDeferredFrameValues(RenderLoop& loop, bool linearColor)
{
    const DeferredShadowFade fade = SetupDeferredShadowFade(loop.GetCamera());

    float ambient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>())
        lighting->GetAmbientSkyColor(ambient);
    if (linearColor)
    {
        // Only the three colour channels are converted; the fourth passes through as it is.
        // Without a lighting module the ambient stays black.
        for (int i = 0; i < 3; ++i)
            ambient[i] = GammaToLinearSpace(ambient[i]);
    }
    SetDeferredBuiltinVector("vantu_Ambient", Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]));
    return fade;
}

// Results are accumulated into the pass: receiverBounds only grows and hasForwardReceivers is
// never cleared here, so the caller must initialise both. The leftovers list must not be the queue
// itself, which is being iterated while records are appended.
void DrawDeferredGeometry(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, DeferredGeometryPass& pass)
{
    GfxDevice* devicePointer = GetGfxDevice();
    if (devicePointer == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    ShaderGlobalState& global = GetShaderGlobalState();
    const CullResults* results = loop.GetCullResults();
    const bool bakedProbes = results != nullptr && results->parameters.bakedLightProbesPresent;
    const bool realtimeProbes = results != nullptr && results->parameters.realtimeLightProbesPresent;
    // Without cull results the distance is 0, and only boxes reaching the camera's plane or behind
    // it count as within.
    const float shadowDistance = results != nullptr ? results->parameters.shadowDistance : 0.0f;
    const Matrix4x4f& view = loop.GetWorldToCamera();

    ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>();
    const LightmapSetupData* lightmaps =
        pass.perObjectLighting && lighting != nullptr ? lighting->GetLightmapSetupData() : nullptr;
    const LightProbes* probes = pass.perObjectLighting && lighting != nullptr ? lighting->GetLightProbes() : nullptr;
    // An object lit by probes takes its probe's light, which holds the
    // ambient; any other the ambient light: what the forward base pass gets.
    float ambientSH[kShCoefficients] = {};
    if (pass.perObjectLighting && lighting != nullptr)
        lighting->GetAmbientSH(ambientSH);
    if (lightmaps != nullptr)
        SetLightmapDecodeValues(*lightmaps, device.GetBuiltinParamValues());

    // Layer data is what marks the base pass; the stencil writes and receiver bounds below depend
    // on it.
    const bool basePass = pass.layers != nullptr;
    const DeviceStencilState* baseStencil = nullptr;
    if (basePass)
    {
        GfxStencilState state;
        state.stencilEnable = 1;
        state.readMask = 0xFF;
        state.writeMask = kBaseStencilWriteMask;
        // The code is written wherever a fragment passes the depth test, and a hidden fragment
        // keeps the value of the surface in front of it.
        state.front.func = kFuncAlways;
        state.front.passOp = kStencilOpReplace;
        state.front.failOp = kStencilOpKeep;
        state.front.zFailOp = kStencilOpKeep;
        state.back = state.front;
        baseStencil = device.CreateStencilState(state);
    }

    BatchRenderer batch(device);
    LightmapScaleOffsetState lightmapState;
    LightProbeState probeState;
    ReflectionProbeState reflectionState;
    ReflectionProbeData defaultReflection;
    if (pass.perObjectLighting)
    {
        lightmapState.Init(batch);
        probeState.Init(batch);
        reflectionState.Init(batch);
        if (lighting != nullptr)
            lighting->GetDefaultReflectionProbes(defaultReflection);
    }
    DrawState previous;
    bool havePrevious = false;
    bool dirty = true;
    // No pass index equals -1, and dirty starts true, so the first record always sets its pass.
    int lastPass = -1;
    uint32_t lastCode = 0;
    const ChannelAssigns* channels = nullptr;
    for (RenderObjectData& record : queue)
    {
        if (!IsDrawable(record))
            continue;
        const VisibleNode& node = *record.node;
        BaseRenderer& renderer = *node.renderer;
        bool within = true;
        bool grewReceivers = false;
        if (basePass)
        {
            // Receivers are counted before the subshader search, so an object that ends up in the
            // leftovers still widens the bounds.
            within = IsWithinShadowDistance(view, node, record.viewDepth, shadowDistance);
            if (within && renderer.GetReceiveShadows())
            {
                Grow(pass.receiverBounds, node.transformInfo.worldAABB);
                grewReceivers = true;
            }
        }
        const int subShader = FindPathSubShader(record, pass.lightMode, pass.path);
        if (subShader < 0)
        {
            if (pass.leftovers != nullptr)
                pass.leftovers->push_back(record);
            // Records that a skipped object received shadows, even when there is no leftovers list
            // to hold it.
            pass.hasForwardReceivers = pass.hasForwardReceivers || grewReceivers;
            continue;
        }

        DrawState state;
        state.Init(record);
        if (!havePrevious || state.Differs(previous))
        {
            // Must come before the fade keywords change, since the pending draws were collected
            // under the previous state. Marking the state dirty then forces the pass to be set
            // again, even if its index and stencil code are unchanged.
            batch.Flush();
            previous = state;
            havePrevious = true;
            WithGlobalKeywords([&](ShaderKeywordSet& set) { SetLODFadeKeywords(device, set, state.lodFade); });
            dirty = true;
        }
        else if (record.shader->IsBatchingDisabled(state.lodFade))
        {
            // The state is the same but the shader refuses batching, so the objects gathered so
            // far are drawn separately from this one.
            batch.Flush();
        }

        // Feeds both the probe coefficients and the stencil code, so the two agree on whether the
        // object is lit by probes.
        const bool usesProbes = RendererUsesLightProbes(renderer, bakedProbes, realtimeProbes);
        if (pass.perObjectLighting)
        {
            lightmapState.Set(renderer, record.staticBatchKey);
            float sh[kShCoefficients];
            SetupLightProbeCoefficients(renderer, node.transformInfo.worldAABB, ambientSH, usesProbes, probes,
                                        lightmaps != nullptr ? lightmaps->lightProbeRealtimeWeight : 0.0f, sh);
            probeState.Send(sh);
            ReflectionProbeData reflection;
            SetupReflectionProbeData(renderer, node.transformInfo.worldAABB, defaultReflection, lighting, reflection);
            reflectionState.Send(reflection);
        }

        uint32_t code = 0;
        if (basePass)
        {
            const int layer = renderer.GetLayer();
            // Layer entries start at index 1, so layer 5 reads entry 6. A layer outside 0 to 31
            // gets channel -1 rather than a read past the table.
            const int channel = layer >= 0 && layer < 32 ? pass.layers->entries[1 + layer] : -1;
            // The low half holds the first lightmap index, where 0xFFFE and 0xFFFF both mean not
            // lightmapped. The high half is a second index, passed separately to SetupLightmaps.
            const bool lightmapped = (record.lightmapIndices & 0xFFFFu) < 0xFFFEu;
            code = CalculateDeferredStencilCode(lightmapped, usesProbes, within, channel);
        }
        const Shadrel::SubShader& chosen = record.shader->GetRuntimeShader()->GetSubShader(subShader);
        for (int p = 0; p < chosen.GetPassCount(); ++p)
        {
            if (chosen.GetPass(p)->GetLightMode() != pass.lightMode)
                continue;
            // The stencil code is a device-wide reference, so objects with different codes cannot
            // share a batch. A subshader with two matching passes switches pass within every
            // object and so flushes each time.
            if (p != lastPass || code != lastCode)
            {
                batch.Flush();
                dirty = true;
            }
            if (dirty)
            {
                if (lightmaps != nullptr)
                {
                    // The lightmap keywords are set before SetPassWithShader, so the pass is set
                    // up with them in place.
                    WithGlobalKeywords(
                        [&](ShaderKeywordSet& set)
                        {
                            SetupLightmaps(*lightmaps, uint16_t(record.lightmapIndices & 0xFFFFu),
                                           uint16_t(record.lightmapIndices >> 16), set, device.GetBuiltinParamValues());
                        });
                }
                channels = record.material->SetPassWithShader(p, record.shader, global, subShader);
                // The pass's own stencil reference is held as the device's
                // extra bits while the deferred paths own the stencil.
                if (basePass)
                    device.SetStencilState(baseStencil, int(code) | device.GetStencilRefBits());
                lastPass = p;
                lastCode = code;
                dirty = false;
            }
            // A null result skips the draw, and it is kept for the following records until
            // something marks the state dirty again.
            if (channels != nullptr)
                batch.Add(renderer, node, record.subsetIndex, *channels);
        }
    }
    // Draws what the last records left pending; no later state change would flush them.
    batch.Flush();
}
