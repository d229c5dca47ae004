/*
 * Draws one queue of render objects, either with per-object forward lighting or with
 * fixed-function vertex lighting. Both paths first prepare: they choose a subshader per record,
 * append its light block to a byte buffer and push one small entry per usable pass, then sort
 * those entries. The second half walks the sorted entries and compares each with the last state
 * that was set up, so equal neighbours share a batch and the rest flush and set state again.
 * Global shader keywords carry LOD fade, lightmap and shadow choices into the pass, so they have
 * to be written before the pass is set. Pending draws must be flushed before any state they depend
 * on changes.
 */
#include "Runtime/Camera/ForwardRenderLoop.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/ForwardShadows.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// The loops only ask whether an object has more than one usable pass, so counting stops at two.
const int kMaxPassesCounted = 2;
const float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Truncates to a step of one sixteenth: 0.53 gives 8.48 and 0.56 gives 8.96, both step 8, while
// 0.57 gives 9.12 and step 9.
int LODFadeSixteenth(float fade)
{
    return int(fade * 16.0f);
}

// Tests only the low 16 bits, the first of the two packed lightmap indices; the high half has no
// say here. Indices from kNoLightmapAlternative upward mean that no lightmap is assigned.
bool IsLightmapped(const RenderObjectData& record)
{
    return (record.lightmapIndices & 0xFFFFu) < kNoLightmapAlternative;
}

// Returns null for a null shader, a shader without runtime data or an index outside 0 to count -
// 1, so callers can pass an unchecked index and test the result once.
const Shadrel::SubShader* GetSubShader(const Shader* shader, int index)
{
    const Shadrel::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || index < 0 || index >= runtime->GetSubShaderCount())
        return nullptr;
    return &runtime->GetSubShader(index);
}

// A pass is refused when it needs an option bit that is not set. With soft vegetation required and
// options 0, 1 & ~0 is 1 and the pass is dropped; with options 1 the result is 0 and it stays.
bool PassAllowedByOptions(const Shadrel::Pass& pass, uint32_t options)
{
    const uint32_t required = pass.RequiresSoftVegetation() ? 1u : 0u;
    return (required & ~options) == 0;
}

// The loop's global keywords as a set, written back when it goes.
class GlobalKeywords
{
public:
    GlobalKeywords() : m_State(GetShaderGlobalState())
    {
        m_Set.words[0] = m_State.globalKeywords[0];
        m_Set.words[1] = m_State.globalKeywords[1];
    }
    // Writes both words back unconditionally, so a keyword changed directly in the global state
    // while this object lives is overwritten. Keep its scope as short as the call that edits the
    // set.
    ~GlobalKeywords()
    {
        m_State.globalKeywords[0] = m_Set.words[0];
        m_State.globalKeywords[1] = m_Set.words[1];
    }
    ShaderKeywordSet& Get() { return m_Set; }
    void Reload()
    {
        m_Set.words[0] = m_State.globalKeywords[0];
        m_Set.words[1] = m_State.globalKeywords[1];
    }

private:
    ShaderGlobalState& m_State;
    ShaderKeywordSet m_Set;
};

// The edited keywords reach the global state only when the local set is destroyed on return, which
// is still ahead of the SetPass call that reads them.
void SetLODFade(GfxDevice& device, float fade)
{
    GlobalKeywords keywords;
    SetLODFadeKeywords(device, keywords.Get(), fade);
}

// Custom render objects drawn at their queue: each key once, in key order,
// before the first record of a later queue.
class CustomObjectWalk
{
public:
    // The range is half open. For 2000 to 2500 with records at 2000 and 2450, the first record
    // triggers nothing, the second draws custom keys 2000 to 2450 ahead of itself, and Finish
    // draws 2451 to 2499.
    CustomObjectWalk(int rangeStart, int rangeEnd) : m_Next(rangeStart), m_LastSeen(rangeStart), m_End(rangeEnd) {}
    bool Reaches(int queue) const { return queue > m_LastSeen; }
    void Through(int queue)
    {
        m_LastSeen = queue;
        // The record's own queue is included, hence the + 1, and the result is clamped so that no
        // key beyond the range is drawn.
        const int end = std::min(queue + 1, m_End);
        if (end > m_Next)
            GetRenderManager().RenderCustomObjects(m_Next, end);
        // Moves forward only, which is what keeps a key from being drawn twice.
        m_Next = std::max(m_Next, end);
    }
    void Finish()
    {
        if (m_End > m_Next)
            GetRenderManager().RenderCustomObjects(m_Next, m_End);
        m_Next = m_End;
    }

private:
    // First custom key not drawn yet; all keys of the range below it are done.
    int m_Next;
    int m_LastSeen;
    int m_End;
};

// Bundle of references for the length of one queue call. The lighting module may be absent, which
// leaves both pointers null, and the module may also have no lightmap data, so each pointer is
// tested before use.
struct QueueContext
{
    RenderLoop& loop;
    Camera& camera;
    GfxDevice& device;
    const LightmapSetupData* lightmaps;
    ILightingEnvironment* lighting;
};

// The sRGB write mode is set before the clear so that the clear runs under the same mode as the
// draws. Cached device state is invalidated only when no clear happens and the caller asks for it.
// The camera's command buffers come last, right before the first object.
void BeginDrawing(QueueContext& context, bool opaque, bool srgb, bool clearFirst, bool invalidateOtherwise)
{
    context.device.SetViewMatrix(context.loop.GetWorldToCamera().GetPtr());
    context.device.SetSRGBWrite(srgb);
    if (clearFirst)
        context.camera.Clear(false);
    else if (invalidateOtherwise)
        context.device.InvalidateState();
    if (context.lighting != nullptr)
        context.lighting->SetupAmbient();
    if (context.lightmaps != nullptr)
        SetLightmapDecodeValues(*context.lightmaps, context.device.GetBuiltinParamValues());
    context.camera.ExecuteCommandBuffers(opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha);
}

// Turns sRGB writing off and sets the view matrix again before the camera's command buffers run,
// so they start from a known state whatever the objects left behind.
void EndDrawing(QueueContext& context, bool opaque)
{
    context.device.SetSRGBWrite(false);
    context.device.SetViewMatrix(context.loop.GetWorldToCamera().GetPtr());
    context.camera.ExecuteCommandBuffers(opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha);
}

// Without a target texture, linear colour alone decides; with one, the texture must also be set up
// for sRGB.
bool SRGBWriteFor(Camera& camera, bool linearColor)
{
    const RenderTexture* target = camera.GetTargetTexture();
    return linearColor && (target == nullptr || target->GetSRGBReadWrite());
}

// The low and high halves of the packed value are two separate lightmap indices. The keywords are
// published when the function returns, so this has to run before SetPass.
void BindLightmaps(QueueContext& context, const RenderObjectData& record)
{
    if (context.lightmaps == nullptr)
        return;
    GlobalKeywords keywords;
    SetupLightmaps(*context.lightmaps, uint16_t(record.lightmapIndices & 0xFFFFu),
                   uint16_t(record.lightmapIndices >> 16), keywords.Get(), context.device.GetBuiltinParamValues());
}

// The mask strips the mirrored bit and leaves the bare subshader index, which preparation has
// already stored in the record. The result can be null, and callers then skip the draw.
const ChannelAssigns* SetPass(const RenderObjectData& record, int passIndex)
{
    return record.material->SetPassWithShader(passIndex, record.shader, GetShaderGlobalState(),
                                              int(record.subShader & kSubShaderNotChosen));
}

// Records that fail this get no pass entry, which is why the drawing loops can dereference
// material, shader, node and renderer without testing them again.
bool IsDrawable(const RenderObjectData& record)
{
    return record.material != nullptr && record.shader != nullptr && record.node != nullptr &&
           record.node->renderer != nullptr;
}

// The node must be an element of results.visibleNodes, since its index comes from pointer
// subtraction. Offsets hold one more element than there are nodes: with 0, 3, 3, 5 node 0 owns
// entries 0 to 2, node 1 none, node 2 entries 3 and 4. Null with count 0 stands for no lights as
// well as for inconsistent offsets.
const LightEntry* NodeLights(const CullResults& results, const VisibleNode* node, int& count)
{
    count = 0;
    const size_t index = size_t(node - results.visibleNodes.data());
    if (index >= results.visibleNodes.size() || index + 1 >= results.lightOffsets.size())
        return nullptr;
    const uint32_t begin = results.lightOffsets[index];
    const uint32_t end = results.lightOffsets[index + 1];
    if (end <= begin || end > results.lightEntries.size())
        return nullptr;
    count = int(end - begin);
    return results.lightEntries.data() + begin;
}

// The bit used here must stay the same as the one PassAllowedByOptions builds from the pass.
uint32_t QualityOptions()
{
    return GetSoftVegetation() ? 1u : 0u;
}
}  // namespace

// Falls back to 4 without a quality module, the same number ForwardLightsParams starts with.
int GetPixelLightCount()
{
    IQualityOptions* options = GetModuleInterface<IQualityOptions>();
    return options != nullptr ? options->GetPixelLightCount() : 4;
}

// Reduces a record to what decides whether two draws can share state. A missing node or renderer
// is tolerated: the property hash becomes 0 and the fade 0.0.
void DrawState::Init(const RenderObjectData& record)
{
    material = record.material;
    shader = record.shader;
    const MaterialPropertyBlock* properties = record.node != nullptr && record.node->renderer != nullptr
                                                  ? record.node->renderer->GetCustomProperties()
                                                  : nullptr;
    propertyBlockHash = properties != nullptr ? properties->GetHash() : 0;
    subShaderIndex = record.subShader & kSubShaderNotChosen;
    mirrored = (record.subShader & kSubShaderMirroredBit) != 0;
    lodFade = record.node != nullptr ? record.node->lodFade : 0.0f;
    lightmapIndices = record.lightmapIndices;
}

// Property blocks are compared by hash, not by content. Fades of opposite sign differ in any case;
// after that, negative ones are compared almost exactly and the others by sixteenth, so 0.53 and
// 0.56 count as equal.
bool DrawState::Differs(const DrawState& other) const
{
    if (material != other.material || shader != other.shader || subShaderIndex != other.subShaderIndex ||
        propertyBlockHash != other.propertyBlockHash || mirrored != other.mirrored ||
        lightmapIndices != other.lightmapIndices)
        return true;
    const bool negative = lodFade < 0.0f;
    if (negative != (other.lodFade < 0.0f))
        return true;
    if (negative)
        return std::fabs(lodFade - other.lodFade) > 1e-6f;
    return LODFadeSixteenth(lodFade) != LODFadeSixteenth(other.lodFade);
}

// True when the second draw can reuse the first one's setup. An invalid state, or one without
// lights, matches nothing but itself. The SH values are left out of the comparison because the
// drawing loop sends them for each object separately.
bool ForwardDrawState::Matches(const ForwardDrawState& other) const
{
    if (this == &other)
        return true;
    if (!valid || !other.valid || draw.Differs(other.draw))
        return false;
    if (lights == nullptr || other.lights == nullptr)
        return false;
    const ForwardLightsBlock& a = *lights;
    const ForwardLightsBlock& b = *other.lights;
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount ||
        a.vertexLightCount != b.vertexLightCount)
        return false;
    // The counts are equal by now, so one length fits both lists. The pointers are compared in
    // order: the same lights in another order do not match.
    const int count = a.pixelLightCount + a.vertexLightCount;
    if (std::memcmp(a.GetLights(), b.GetLights(), sizeof(const ActiveLight*) * size_t(count)) != 0)
        return false;
    if (std::fabs(a.pixelLightFade - b.pixelLightFade) > 1e-6f ||
        std::fabs(a.vertexLightFade - b.vertexLightFade) > 1e-6f)
        return false;
    return passType == other.passType && passIndex == other.passIndex && receivesShadows == other.receivesShadows;
}

// Additive passes are worth an entry only if the object has at least one light to draw with them.
bool IsForwardPassUsed(int passType, bool hasAdditiveLights)
{
    if (passType == Shadrel::kLightModeAlways || passType == Shadrel::kLightModeForwardBase)
        return true;
    return passType == Shadrel::kLightModeForwardAdd && hasAdditiveLights;
}

// For a given pair of flags exactly one of the three vertex modes is accepted: no lightmap gives
// Vertex, a lightmap without RGBM gives VertexLM, one with RGBM gives VertexLMRGBM. Always passes
// are used in each case.
bool IsVertexPassUsed(int passType, bool lightmapped, bool rgbmLightmaps)
{
    switch (passType)
    {
        case Shadrel::kLightModeAlways:
            return true;
        case Shadrel::kLightModeVertex:
            return !lightmapped;
        case Shadrel::kLightModeVertexLM:
            return lightmapped && !rgbmLightmaps;
        case Shadrel::kLightModeVertexLMRGBM:
            return lightmapped && rgbmLightmaps;
        default:
            return false;
    }
}

// Prepares the whole queue before drawing, because sorting needs all pass entries and the shadow
// maps need all receivers. It writes the chosen subshader back into the records and reuses the
// loop's pass list, whose former content is lost.
void RenderForwardQueue(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, bool opaque, bool flushEveryObject,
                        const ActiveLights& lights, bool linearColor, bool clearFirst)
{
    GfxDevice* devicePointer = GetGfxDevice();
    CullResults* results = loop.GetCullResults();
    if (devicePointer == nullptr || results == nullptr)
        return;
    ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>();
    QueueContext context{loop, loop.GetCamera(), *devicePointer,
                         lighting != nullptr ? lighting->GetLightmapSetupData() : nullptr, lighting};
    GfxDevice& device = context.device;
    ForwardShadows shadows;
    shadows.Begin(loop, *results, opaque);

    // Preparation: subshaders, light blocks and the pass list.
    const uint32_t options = QualityOptions();
    const bool rgbm = GetGraphicsCaps().hasRGBMLightmaps;
    ForwardLightsParams params;
    params.pixelLightLimit = GetPixelLightCount();
    if (context.lightmaps != nullptr && context.lightmaps->lightmapsMode == 1)
        params.flags |= kForwardLightsLightmapsMode;
    if (lighting != nullptr)
    {
        lighting->GetAmbientSH(params.ambientSH);
        params.lightProbes = lighting->GetLightProbes();
    }
    if (context.lightmaps != nullptr)
        params.lightProbeRealtimeWeight = context.lightmaps->lightProbeRealtimeWeight;
    params.bakedProbesPresent = results->parameters.bakedLightProbesPresent;
    params.realtimeProbesPresent = results->parameters.realtimeLightProbesPresent;
    // The light offsets and entries read through NodeLights below are results of light culling, so
    // that work has to be finished here.
    SyncJobFence(results->lightCullingFence);

    dynamic_array<uint8_t> blockBuffer(kMemTempAlloc);
    dynamic_array<size_t> blockOffsets(kMemTempAlloc);
    // An estimate of one header and four light pointers per object to limit regrowth. The buffer
    // may still grow and move, so offsets are stored rather than addresses.
    blockBuffer.reserve(queue.size() * (sizeof(ForwardLightsBlock) + 4 * sizeof(void*)));
    // Parallel to the queue. Slots of skipped records stay uninitialized, which is harmless
    // because no pass entry refers to them.
    blockOffsets.resize_uninitialized(queue.size());
    dynamic_array<RenderPassData>& passes = loop.GetPassList();
    passes.clear();
    const uint8_t baseFlags = params.flags;
    for (size_t k = 0; k < queue.size(); ++k)
    {
        RenderObjectData& record = queue[k];
        if (!IsDrawable(record))
            continue;
        const Shadrel::RuntimeShader* runtime = record.shader->GetRuntimeShader();
        if (runtime == nullptr)
            continue;
        const bool lightmapped = IsLightmapped(record);
        // A record that arrives with a subshader already chosen keeps it and is handled as
        // forward, not vertex lit.
        int subShader = record.subShader & kSubShaderNotChosen;
        bool vertexLit = false;
        if (subShader == kSubShaderNotChosen)
        {
            // The forward path is tried first. Only when the shader has none does the object fall
            // back to a vertex path picked by its lightmap state, and with neither it is skipped.
            subShader = runtime->GetPathSubShader(Shadrel::kPathForward);
            if (subShader == -1)
            {
                subShader =
                    runtime->GetPathSubShader(lightmapped ? Shadrel::kPathVertexLightmapped : Shadrel::kPathVertex);
                vertexLit = true;
            }
            if (subShader == -1)
                continue;
            // Sorting and SetPass read the choice from the record; the mirrored bit shares the
            // field and must survive.
            record.subShader = uint16_t(subShader) | (record.subShader & kSubShaderMirroredBit);
        }
        const Shadrel::SubShader* chosen = GetSubShader(record.shader, subShader);
        if (chosen == nullptr)
            continue;

        // The params are shared by all objects, so the flags start again from the common ones;
        // otherwise one object's lightmapped or vertex-lit bit would leak into the next.
        params.flags = baseFlags;
        if (lightmapped)
            params.flags |= kForwardLightsLightmapped;
        if (vertexLit)
            params.flags |= kForwardLightsVertexLit;
        else if (!chosen->HasForwardAdd())
            params.flags |= kForwardLightsNoAdditive;
        int entryCount = 0;
        const LightEntry* entries = NodeLights(*results, record.node, entryCount);
        blockOffsets[k] = BuildForwardLightsBlock(blockBuffer, entries, entryCount, lights, *record.node, params);
        // Valid only until the next object's block is appended, since the buffer can move then.
        const ForwardLightsBlock* block = GetForwardLightsBlock(blockBuffer, blockOffsets[k]);
        const bool hasAdditive = block->pixelLightCount > 0;
        const AABB& worldBounds = record.node->transformInfo.worldAABB;
        if (shadows.Receives(record.node->renderer->GetReceiveShadows(), worldBounds))
            shadows.AddReceiver(*block, !vertexLit && chosen->ForwardAddSupportsShadows(), worldBounds);

        // Usable passes are counted ahead of the second loop because the first entry already has
        // to carry the more-passes bit.
        int used = 0;
        const int passCount = chosen->GetPassCount();
        for (int j = 0; j < passCount && used < kMaxPassesCounted; ++j)
        {
            const Shadrel::Pass& pass = *chosen->GetPass(j);
            const int type = pass.GetLightMode();
            if (PassAllowedByOptions(pass, options) &&
                (vertexLit ? IsVertexPassUsed(type, lightmapped, rgbm) : IsForwardPassUsed(type, hasAdditive)))
                ++used;
        }
        bool first = true;
        for (int j = 0; j < passCount; ++j)
        {
            const Shadrel::Pass& pass = *chosen->GetPass(j);
            const int type = pass.GetLightMode();
            if (!PassAllowedByOptions(pass, options) ||
                !(vertexLit ? IsVertexPassUsed(type, lightmapped, rgbm) : IsForwardPassUsed(type, hasAdditive)))
                continue;
            // Pass index in the low bits, light mode above it; the drawing loop takes them apart
            // with the same mask and shift.
            uint32_t word = uint32_t(j) | uint32_t(type) << kPassWordTypeShift;
            if (first)
                word |= kForwardFirstPassBit;
            if (used > 1)
                word |= kForwardMorePassesBit;
            first = false;
            passes.push_back(RenderPassData{int32_t(k), word});
        }
    }
    // Entries hold only an object index and the pass word, so the sort gets the queue for
    // everything else it compares.
    SortRenderPasses(passes.data(), passes.size(), queue.data(), opaque ? kSortForwardOpaque : kSortForwardTransparent);

    // Drawing: the shadow maps first.
    shadows.RenderMaps(loop);
    const bool anyShadows = shadows.HasShadowedLights();
    // Taken after the shadow maps are rendered and before any light narrows the scissor, so this
    // is the rectangle each scissored light goes back to.
    int savedScissor[4];
    device.GetScissorRect(savedScissor);
    const bool savedScissorEnabled = device.IsScissorEnabled();
    BeginDrawing(context, opaque, SRGBWriteFor(context.camera, linearColor), clearFirst, true);

    BatchRenderer batch(device);
    LightmapScaleOffsetState lightmapState;
    LightProbeState probeState;
    ReflectionProbeState reflectionState;
    lightmapState.Init(batch);
    probeState.Init(batch);
    reflectionState.Init(batch);
    ReflectionProbeData defaultReflection;
    ILightingEnvironment* reflectionLighting = GetModuleInterface<ILightingEnvironment>();
    if (reflectionLighting != nullptr)
        reflectionLighting->GetDefaultReflectionProbes(defaultReflection);
    CustomObjectWalk custom(loop.GetQueueRangeStart(), loop.GetQueueRangeEnd());
    // The last state that was fully set up, paired with lastPass. Additive entries do not write to
    // it.
    ForwardDrawState previous;
    const ChannelAssigns* lastPass = nullptr;
    const Rectf renderRect = loop.GetRenderRect();

    for (const RenderPassData& entry : passes)
    {
        const RenderObjectData& record = queue[size_t(entry.objectIndex)];
        // Pending objects must reach the device before the custom objects, or the queue order
        // would be broken.
        if (custom.Reaches(record.queue))
        {
            batch.Flush();
            custom.Through(record.queue);
        }
        BaseRenderer& renderer = *record.node->renderer;
        const ForwardLightsBlock* block = GetForwardLightsBlock(blockBuffer, blockOffsets[size_t(entry.objectIndex)]);
        const int passIndex = int(entry.passWord & kPassWordIndexMask);
        const int passType = int((entry.passWord >> kPassWordTypeShift) & 0xFF);

        ForwardDrawState state;
        state.draw.Init(record);
        state.passType = passType;
        state.passIndex = passIndex;
        state.lights = block;
        state.receivesShadows =
            anyShadows && shadows.Receives(renderer.GetReceiveShadows(), record.node->transformInfo.worldAABB);
        state.valid = true;

        bool setup = false;
        // Additive entries draw at once, one draw per light, so whatever is still collected has to
        // go out first.
        if (passType == Shadrel::kLightModeForwardAdd)
        {
            batch.Flush();
            setup = true;
        }
        else if (state.Matches(previous))
        {
            // The state is right, but the batch may still have to end. Objects outside a static
            // batch are drawn apart when they have more passes or the caller wants a flush per
            // object; a shader that disables batching forces it for static ones too.
            const bool morePasses = (entry.passWord & kForwardMorePassesBit) != 0;
            if ((record.staticBatchKey == 0 && (morePasses || flushEveryObject)) ||
                record.shader->IsBatchingDisabled(state.draw.lodFade))
                batch.Flush();
        }
        else
        {
            // The collected draws rely on the old state, so they go out before anything is
            // changed.
            batch.Flush();
            previous = state;
            SetLODFade(device, state.draw.lodFade);
            setup = true;
        }

        lightmapState.Set(renderer, record.staticBatchKey);
        // Only the base pass receives the object's SH. Other passes get zeros, so an additive pass
        // does not add the ambient part a second time for each light.
        probeState.Send(passType == Shadrel::kLightModeForwardBase ? block->sh : probeState.GetZeroSH());
        ReflectionProbeData reflection;
        SetupReflectionProbeData(renderer, record.node->transformInfo.worldAABB, defaultReflection, reflectionLighting,
                                 reflection);
        reflectionState.Send(reflection);

        if (passType == Shadrel::kLightModeForwardAdd)
        {
            const ActiveLight* const* additive = block->GetLights();
            for (int i = 0; i < block->pixelLightCount; ++i)
            {
                const ActiveLight& light = *additive[i];
                // The fade applies to the last pixel light alone. With three lights and a fade of
                // 0.4 the weights are 1, 1 and 0.4.
                const float fade = i == block->pixelLightCount - 1 ? block->pixelLightFade : 1.0f;
                SetupForwardAddLight(device, *light.light, fade);
                // A directional light reaches the whole screen, so only the other types are
                // limited to their screen rectangle.
                const bool scissored = light.lightType != kLightDirectional;
                if (scissored)
                    SetLightScissorRect(device, light.screenRect, renderRect, 0);
                // Has to come before SetPass, which reads the keywords. For an object that does
                // not receive shadows the setup call is not made at all.
                const bool shadowed = state.receivesShadows && shadows.SetupAdditivePass(light);
                if (const ChannelAssigns* pass = SetPass(record, passIndex))
                    batch.DrawSingle(renderer, *record.node, record.subsetIndex, *pass);
                // Otherwise the next light, which may have no shadow, would be drawn with this
                // one's keywords.
                if (shadowed)
                    ForwardShadows::ClearKeywords();
                if (scissored)
                    RestoreScissorRect(device, savedScissorEnabled, savedScissor);
            }
            continue;
        }
        if (setup)
        {
            // Lights, lightmaps and shadows go in per pass type first; SetPass after the switch
            // then sees the finished keywords.
            switch (passType)
            {
                case Shadrel::kLightModeForwardBase:
                    device.SetWorldMatrix(kIdentityMatrix);
                    SetupForwardBaseLights(device, *block);
                    BindLightmaps(context, record);
                    if (state.receivesShadows)
                        shadows.SetupMainPass(*block);
                    break;
                case Shadrel::kLightModeVertex:
                case Shadrel::kLightModeVertexLM:
                case Shadrel::kLightModeVertexLMRGBM:
                    device.SetWorldMatrix(kIdentityMatrix);
                    BindLightmaps(context, record);
                    // The block lists pixel lights first, so the vertex lights start
                    // pixelLightCount pointers in.
                    SetupFixedFunctionLights(device, block->vertexLightCount, block->GetVertexLights());
                    break;
                default:
                    // Passes that depend on no light mode must not inherit fixed-function lights
                    // from an earlier object.
                    device.DisableLights(0);
                    BindLightmaps(context, record);
                    break;
            }
            // Kept for the following entries that match this state. If it is null, they are
            // skipped as well until the next setup.
            lastPass = SetPass(record, passIndex);
        }
        if (lastPass != nullptr)
            batch.Add(renderer, *record.node, record.subsetIndex, *lastPass);
        // The pass has been set by now, so the shadow keywords have done their work and must not
        // carry over into later setups.
        if (setup && passType == Shadrel::kLightModeForwardBase && anyShadows)
            ForwardShadows::ClearKeywords();
    }

    // The last batch needs the current keywords and scissor, so it is flushed before they are
    // reset and before the remaining custom objects are drawn.
    batch.Flush();
    ForwardShadows::ClearKeywords();
    RestoreScissorRect(device, savedScissorEnabled, savedScissor);
    custom.Finish();
    EndDrawing(context, opaque);
}

// Follows the same two phases as the forward queue, but without shadows, SH or additive draws.
// Each object has one list of lights for the fixed-function slots, and the pass entries carry no
// light mode.
void RenderVertexLitQueue(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, bool opaque,
                          const ActiveLights& lights, bool linearColor, bool clearFirst)
{
    GfxDevice* devicePointer = GetGfxDevice();
    CullResults* results = loop.GetCullResults();
    if (devicePointer == nullptr || results == nullptr)
        return;
    ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>();
    QueueContext context{loop, loop.GetCamera(), *devicePointer,
                         lighting != nullptr ? lighting->GetLightmapSetupData() : nullptr, lighting};
    GfxDevice& device = context.device;
    const uint32_t options = QualityOptions();
    const bool rgbm = GetGraphicsCaps().hasRGBMLightmaps;
    // Light culling must be complete before NodeLights reads its offsets and entries.
    SyncJobFence(results->lightCullingFence);

    dynamic_array<uint8_t> blockBuffer(kMemTempAlloc);
    dynamic_array<size_t> blockOffsets(kMemTempAlloc);
    blockOffsets.resize_uninitialized(queue.size());
    dynamic_array<RenderPassData>& passes = loop.GetPassList();
    passes.clear();
    for (size_t k = 0; k < queue.size(); ++k)
    {
        RenderObjectData& record = queue[k];
        if (!IsDrawable(record) || record.shader->GetRuntimeShader() == nullptr)
            continue;
        // Lightmapped here means the lightmap entry really holds a texture.
        bool lightmapped = false;
        if (context.lightmaps != nullptr && IsLightmapped(record))
        {
            // An index past the end of the list takes the default entry. If the entry has neither
            // texture, the object counts as not lightmapped and gets the plain vertex subshader
            // and passes.
            const uint16_t index = uint16_t(record.lightmapIndices & 0xFFFFu);
            const LightmapSetupData::Entry& lightmap = index < context.lightmaps->lightmaps.size()
                                                           ? context.lightmaps->lightmaps[index]
                                                           : context.lightmaps->defaultEntry;
            lightmapped = lightmap.textures[0] != 0 || lightmap.textures[1] != 0;
        }
        int subShader = record.subShader & kSubShaderNotChosen;
        if (subShader == kSubShaderNotChosen)
        {
            subShader = record.shader->GetRuntimeShader()->GetPathSubShader(
                lightmapped ? Shadrel::kPathVertexLightmapped : Shadrel::kPathVertex);
            if (subShader == -1)
                continue;
            // Stored for SetPass and the sort, with the mirrored bit preserved.
            record.subShader = uint16_t(subShader) | (record.subShader & kSubShaderMirroredBit);
        }
        const Shadrel::SubShader* chosen = GetSubShader(record.shader, subShader);
        if (chosen == nullptr)
            continue;
        int entryCount = 0;
        const LightEntry* entries = NodeLights(*results, record.node, entryCount);
        blockOffsets[k] = BuildVertexLitLightBlock(blockBuffer, entries, entryCount, lights);

        int used = 0;
        const int passCount = chosen->GetPassCount();
        for (int j = 0; j < passCount && used < kMaxPassesCounted; ++j)
            if (PassAllowedByOptions(*chosen->GetPass(j), options) &&
                IsVertexPassUsed(chosen->GetPass(j)->GetLightMode(), lightmapped, rgbm))
                ++used;
        bool first = true;
        for (int j = 0; j < passCount; ++j)
        {
            const Shadrel::Pass& pass = *chosen->GetPass(j);
            if (!PassAllowedByOptions(pass, options) || !IsVertexPassUsed(pass.GetLightMode(), lightmapped, rgbm))
                continue;
            // Only the pass index and two flag bits are needed, since drawing sets up all vertex
            // passes in the same way.
            uint32_t word = uint32_t(j);
            if (first)
                word |= kVertexLitFirstPassBit;
            if (used > 1)
                word |= kVertexLitMorePassesBit;
            first = false;
            passes.push_back(RenderPassData{int32_t(k), word});
        }
    }
    SortRenderPasses(passes.data(), passes.size(), queue.data(),
                     opaque ? kSortVertexLitOpaque : kSortVertexLitTransparent);

    // The last argument is false, so without a clear the cached device state is kept as it is.
    BeginDrawing(context, opaque, SRGBWriteFor(context.camera, linearColor), clearFirst, false);
    BatchRenderer batch(device);
    CustomObjectWalk custom(loop.GetQueueRangeStart(), loop.GetQueueRangeEnd());
    DrawState previous;
    // A plain pointer into the block buffer is fine here: all blocks are built, so the buffer no
    // longer grows.
    const VertexLitLightBlock* previousLights = nullptr;
    bool havePrevious = false;
    const ChannelAssigns* lastPass = nullptr;
    for (const RenderPassData& entry : passes)
    {
        const RenderObjectData& record = queue[size_t(entry.objectIndex)];
        if (custom.Reaches(record.queue))
        {
            batch.Flush();
            custom.Through(record.queue);
        }
        BaseRenderer& renderer = *record.node->renderer;
        const VertexLitLightBlock* block = GetVertexLitLightBlock(blockBuffer, blockOffsets[size_t(entry.objectIndex)]);
        DrawState state;
        state.Init(record);
        // The counts are compared first so that memcmp stays inside both lists. Two objects
        // without lights match, as zero bytes are compared.
        const bool sameLights =
            previousLights != nullptr && previousLights->count == block->count &&
            std::memcmp(previousLights->GetLights(), block->GetLights(), sizeof(void*) * size_t(block->count)) == 0;
        bool setup = false;
        if (havePrevious && !state.Differs(previous) && sameLights)
        {
            const bool morePasses = (entry.passWord & kVertexLitMorePassesBit) != 0;
            // A matching object outside a static batch still starts a new batch when it has more
            // passes, and so does any object whose shader disables batching at this fade.
            if ((record.staticBatchKey == 0 && morePasses) || record.shader->IsBatchingDisabled(state.lodFade))
                batch.Flush();
        }
        else
        {
            batch.Flush();
            previous = state;
            previousLights = block;
            havePrevious = true;
            SetLODFade(device, state.lodFade);
            setup = true;
        }
        device.SetWorldMatrix(kIdentityMatrix);
        // Objects sharing a lightmap may differ in scale-offset: never in one batch.
        const Vector4f& currentST = device.GetBuiltinParamValues().vectors[kShaderVecLightmapST];
        // Objects without lightmaps and those in a static batch use scale 1 and offset 0, which
        // leaves the lightmap coordinates unchanged.
        const Vector4f wantedST = !renderer.HasNoLightmaps() && record.staticBatchKey == 0
                                      ? renderer.GetLightmapScaleOffset(kLightmapBaked)
                                      : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
        // Compared with what the device holds now, and flushed before the next call replaces it;
        // objects already collected would otherwise be drawn with this object's scale and offset.
        if (!(currentST == wantedST))
            batch.Flush();
        SetFixedFunctionLightmapScaleOffset(device, renderer, record.staticBatchKey);
        // Lightmap keywords and lights precede SetPass here too, as the pass reads the global
        // keywords.
        if (setup)
        {
            BindLightmaps(context, record);
            SetupFixedFunctionLights(device, block->count, block->GetLights());
            lastPass = SetPass(record, int(entry.passWord & kPassWordIndexMask));
        }
        if (lastPass != nullptr)
            batch.Add(renderer, *record.node, record.subsetIndex, *lastPass);
    }
    // Collected objects go out before the custom objects that remain in the range, and both before
    // the camera's closing command buffers.
    batch.Flush();
    custom.Finish();
    EndDrawing(context, opaque);
}
