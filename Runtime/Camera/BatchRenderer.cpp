/*
 * Gathers consecutive objects that share a pass and a renderer type and hands them to the renderer
 * as one batched draw, while small state objects feed it per-object lightmap and probe values. A
 * state writes through SetBuiltinVector or SetBuiltinTexture, which first draws what is queued and
 * then records the value; the next Add or DrawSingle sends the recorded values to the device ahead
 * of its own object. Since every such write ends the batch, the states remember what they last
 * sent to avoid needless ones. Each state needs Init before use, and the last objects stay queued
 * until Flush is called.
 */
#include "Runtime/Camera/BatchRenderer.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
// Only the reserved starting size; reaching it does not trigger a flush.
const size_t kInitialBatchCapacity = 128;
bool s_BuildAllowsDynamicBatching = true;
// Both ids are -1 until registered, and the getters below test for that.
int s_LODFadeCrossfadeKeyword = -1;
int s_LODFadePercentageKeyword = -1;

// Built-in vectors the per-object states write, by their table index.
enum
{
    kVecDynamicLightmapST = 60,
    kVecSHAr = 61,
    kVecSHBr = 64,
    kVecSHC = 67,
    kVecSpecCube0HDR = 147,
    kVecSpecCube1HDR = 151,
    kTexSpecCube0 = 19,
    kTexSpecCube1 = 20,
    kTextureCube = 4,
};

void InitLODFadeKeywords()
{
    s_LODFadeCrossfadeKeyword = ShaderKeywordRegistry::GetOrCreate("LOD_FADE_CROSSFADE");
    s_LODFadePercentageKeyword = ShaderKeywordRegistry::GetOrCreate("LOD_FADE_PERCENTAGE");
}
void CleanupLODFadeKeywords() {}
RegisterRuntimeInitializeAndCleanup s_LODFadeKeywordRegistration(InitLODFadeKeywords, CleanupLODFadeKeywords, 1);

bool ReadsVertexPositions(const ChannelAssigns& pass)
{
    // True when at least one enabled input is fed from channel 0. With inputMask 5, inputs 0 and 2
    // are looked at and the channel stored for input 1 is ignored.
    for (int input = 0; input < ChannelAssigns::kMaxInputs; ++input)
        if ((pass.inputMask & (1u << input)) != 0 && pass.channelForInput[input] == 0)
            return true;
    return false;
}
}  // namespace

void SetBuildAllowsDynamicBatching(bool allow)
{
    s_BuildAllowsDynamicBatching = allow;
}

bool GetBuildAllowsDynamicBatching()
{
    return s_BuildAllowsDynamicBatching;
}

BatchRenderer::BatchRenderer(GfxDevice& device)
    : m_PendingProperties(kMemRenderer),
      m_BuiltinValues(device.GetBuiltinParamValues()),
      m_Device(device),
      m_Batch(kMemRenderer),
      m_LastPass(nullptr),
      m_LastRendererType(kRendererUnknown),
      m_UseDynamicBatching(1)
{
    m_Batch.reserve(kInitialBatchCapacity);
}

void BatchRenderer::ApplyPendingProperties()
{
    if (!HasPendingProperties())
        return;
    // Clearing right after sending keeps these values from being sent again with the next object.
    m_Device.SetMaterialProperties(m_PendingProperties);
    m_PendingProperties.Clear();
}

void BatchRenderer::Add(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex, const ChannelAssigns& pass)
{
    // Values set while the batch was empty belong to this object.
    ApplyPendingProperties();
    // A pass that reads no positions is drawn object by object even if the renderer could batch.
    const bool batchable = ReadsVertexPositions(pass) && renderer.SupportsBatchedDraw();
    const uint8_t type = uint8_t(renderer.GetRendererType());
    // Passes are compared by address, so two equal passes at different addresses still split a
    // batch. The pass and the queued renderers must stay alive until the flush, which uses them
    // through pointers.
    if (&pass != m_LastPass || type != m_LastRendererType || !batchable)
    {
        // This must run before m_LastPass changes, because Flush draws the queued objects with
        // m_LastPass. It also keeps the draw order when the new object is drawn directly.
        Flush();
        m_LastPass = &pass;
        m_LastRendererType = type;
    }
    if (!batchable)
    {
        SetupObjectMatrix(m_Device, node.transformInfo.worldMatrix, node.transformInfo.transformType);
        renderer.Render(subsetIndex, pass);
        return;
    }
    m_Batch.push_back(
        BatchEntry{node.transformInfo.worldMatrix, &renderer, int32_t(subsetIndex), node.transformInfo.transformType});
}

void BatchRenderer::Flush()
{
    if (m_Batch.empty())
        return;
    // A lone object takes the ordinary path, which needs its matrix set first; a batched draw gets
    // the matrices inside the entries instead.
    if (m_Batch.size() == 1)
    {
        const BatchEntry& entry = m_Batch[0];
        SetupObjectMatrix(m_Device, entry.worldMatrix, entry.transformType);
        entry.renderer->Render(entry.subsetIndex, *m_LastPass);
    }
    else
    {
        const bool merge = m_UseDynamicBatching != 0 && s_BuildAllowsDynamicBatching;
        // The first renderer draws on behalf of all entries. That works because Add never lets two
        // renderer types share a batch.
        m_Batch[0].renderer->DrawBatched(m_Batch.data(), int(m_Batch.size()), merge, *m_LastPass);
    }
    m_Batch.clear();
}

// Bypasses the queue: objects already waiting there stay queued and are drawn by a later flush.
void BatchRenderer::DrawSingle(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex,
                               const ChannelAssigns& pass)
{
    ApplyPendingProperties();
    SetupObjectMatrix(m_Device, node.transformInfo.worldMatrix, node.transformInfo.transformType);
    renderer.Render(subsetIndex, pass);
}

void BatchRenderer::SetBuiltinVector(int builtinIndex, const Vector4f& value)
{
    // Queued objects were added under the old value, so they have to be drawn before it is
    // replaced. This is also why recorded values find the queue empty.
    Flush();
    // The value goes both into the built-in table and into the pending properties. The index is
    // not checked here, so it must be a valid table index.
    m_BuiltinValues.vectors[builtinIndex] = value;
    const float data[4] = {value.x, value.y, value.z, value.w};
    m_PendingProperties.AddVector(int32_t(kBuiltinVectorTag | uint32_t(builtinIndex)), data);
}

void BatchRenderer::SetBuiltinTexture(int builtinIndex, TextureID texture, int dimension)
{
    Flush();
    m_BuiltinValues.textures[builtinIndex].SetTextureID(texture, dimension, nullptr);
    m_PendingProperties.AddTexture(int32_t(kBuiltinTextureTag | uint32_t(builtinIndex)), dimension, uint64_t(texture));
}

void LightmapScaleOffsetState::Init(BatchRenderer& batch)
{
    m_Batch = &batch;
    SendIdentity();
}

void LightmapScaleOffsetState::SendIdentity()
{
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    m_Batch->SetBuiltinVector(kShaderVecLightmapST, identity);
    m_Batch->SetBuiltinVector(kVecDynamicLightmapST, identity);
    m_IdentitySent = true;
}

void LightmapScaleOffsetState::Set(const BaseRenderer& renderer, int staticBatchKey)
{
    // One lightmap of either kind is enough to send both scale-offsets. A non-zero static batch
    // key forces the identity even for a lightmapped renderer.
    if (renderer.HasNoLightmaps() || staticBatchKey != 0)
    {
        // A run of objects without lightmaps sends the identity once, so they can stay in one
        // batch; repeating it would flush at each object.
        if (!m_IdentitySent)
            SendIdentity();
        return;
    }
    m_Batch->SetBuiltinVector(kShaderVecLightmapST, renderer.GetLightmapScaleOffset(kLightmapBaked));
    m_Batch->SetBuiltinVector(kVecDynamicLightmapST, renderer.GetLightmapScaleOffset(kLightmapDynamic));
    m_IdentitySent = false;
}

void SetFixedFunctionLightmapScaleOffset(GfxDevice& device, const BaseRenderer& renderer, int staticBatchKey)
{
    Vector4f st(1.0f, 1.0f, 0.0f, 0.0f);
    // The same choice as in LightmapScaleOffsetState, but only the baked scale-offset is sent and
    // it goes straight to the device, with no flush or caching.
    if (!renderer.HasNoLightmaps() && staticBatchKey == 0)
        st = renderer.GetLightmapScaleOffset(kLightmapBaked);
    const float values[4] = {st.x, st.y, st.z, st.w};
    device.SetLightmapST(values);
}

void LightProbeState::Init(BatchRenderer& batch)
{
    m_Batch = &batch;
    // Writing directly rather than through Send makes sure the device gets a first value, whatever
    // m_LastSent holds.
    Write(m_Zero);
}

void LightProbeState::Write(const float c[27])
{
    for (int k = 0; k < 3; ++k)
    {
        // The 27 floats are three runs of nine, one per colour channel, starting at 0, 9 and 18.
        const float* channel = c + 9 * k;
        // Coefficient 6 belongs to a term of the form 3z² - 1, so its constant part is folded into
        // w here and its 3z² part goes into the next vector. With coefficient 0 at 0.5 and
        // coefficient 6 at 0.1, w is 0.4 and the later z is 0.3.
        m_Batch->SetBuiltinVector(kVecSHAr + k, Vector4f(channel[3], channel[1], channel[2], channel[0] - channel[6]));
        m_Batch->SetBuiltinVector(kVecSHBr + k, Vector4f(channel[4], channel[5], 3.0f * channel[6], channel[7]));
    }
    // The ninth coefficient of each channel shares this one vector.
    m_Batch->SetBuiltinVector(kVecSHC, Vector4f(c[8], c[17], c[26], 1.0f));
    std::memcpy(m_LastSent, c, sizeof(m_LastSent));
}

void LightProbeState::Send(const float coefficients[27])
{
    // The comparison is bitwise; equal coefficients return before any write, so the current batch
    // goes on.
    if (std::memcmp(coefficients, m_LastSent, sizeof(m_LastSent)) == 0)
        return;
    Write(coefficients);
}

void ReflectionProbeState::Init(BatchRenderer& batch)
{
    m_Batch = &batch;
    m_LastSent = ReflectionProbeData();
    Write(m_LastSent);
}

void ReflectionProbeState::Write(const ReflectionProbeData& data)
{
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionProbeSample& probe = data.probes[i];
        const int base = i == 0 ? kVecSpecCube0HDR : kVecSpecCube1HDR;
        // The box is sent as two corners: a centre of 1 and an extent of 2 on one axis become -1
        // and 3.
        const Vector3f low = probe.boxCenter - probe.boxExtent;
        const Vector3f high = probe.boxCenter + probe.boxExtent;
        m_Batch->SetBuiltinTexture(i == 0 ? kTexSpecCube0 : kTexSpecCube1, probe.cubemap, kTextureCube);
        m_Batch->SetBuiltinVector(base, probe.hdrDecode);
        m_Batch->SetBuiltinVector(base + 1, Vector4f(high.x, high.y, high.z, 1.0f));
        // The blend weight travels in the w of the first probe's low corner; the second probe has
        // a constant 1 there.
        m_Batch->SetBuiltinVector(base + 2, Vector4f(low.x, low.y, low.z, i == 0 ? data.blend : 1.0f));
        m_Batch->SetBuiltinVector(base + 3, probe.probePosition);
    }
}

void ReflectionProbeState::Send(const ReflectionProbeData& data)
{
    // The whole struct is compared byte by byte, so a field added to it takes part without a
    // change here.
    if (std::memcmp(&data, &m_LastSent, sizeof(ReflectionProbeData)) == 0)
        return;
    m_LastSent = data;
    Write(data);
}

int GetLODFadeCrossfadeKeyword()
{
    // Covers a call made before the start-up registration has run; one call fills in both ids.
    if (s_LODFadeCrossfadeKeyword < 0)
        InitLODFadeKeywords();
    return s_LODFadeCrossfadeKeyword;
}

int GetLODFadePercentageKeyword()
{
    if (s_LODFadePercentageKeyword < 0)
        InitLODFadeKeywords();
    return s_LODFadePercentageKeyword;
}

void SetLODFadeKeywords(GfxDevice& device, ShaderKeywordSet& keywords, float fade)
{
    // The device gets only the size of the fade, while its sign picks the keyword: 0.25 enables
    // crossfade, -0.25 sends 0.25 and enables percentage, and 0 leaves both off.
    device.SetLODFade(std::fabs(fade));
    const int crossfade = GetLODFadeCrossfadeKeyword();
    const int percentage = GetLODFadePercentageKeyword();
    // Both are cleared first, so the keyword chosen for an earlier object cannot remain beside the
    // new one.
    keywords.Disable(crossfade);
    keywords.Disable(percentage);
    if (fade > 0.0f)
        keywords.Enable(crossfade);
    else if (fade < 0.0f)
        keywords.Enable(percentage);
}
