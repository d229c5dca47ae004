/*
 * Draws the shadow casters of one cascade with as few pass changes as their order allows. Each
 * draw of a caster that belongs to the cascade gets a 64-bit key, the keys are sorted, and the
 * sorted draws are walked once while neighbours with equal state gather in a batch. A change of
 * state first flushes the batch, then sets keywords, cull mode and pass. The device's world and
 * view matrices are saved on entry and put back after the last flush.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Draw lists up to this size sort their keys without an allocation.
const size_t kStackKeyBytes = 1984;
// The shadow-caster draws of the frame's statistics.
const int kShadowCasterDrawCounter = 0;

bool IsLegacyEffectRenderer(int type)
{
    // Legacy particles, trails, lines and particle systems cast without normal bias.
    return type >= 5 && type <= 8;
}

// Tells whether two fades may share a pass. Fades of opposite sign do not match, negative ones
// must agree to within 1e-6, and the rest are compared in sixteenths: 0.50 and 0.55 both give 8
// and match, while 0.57 gives 9 and does not match 0.55.
bool SameFade(float a, float b)
{
    if ((a < 0.0f) != (b < 0.0f))
        return false;
    if (a < 0.0f)
        return std::fabs(a - b) <= 1e-6f;
    return int(a * 16.0f) == int(b * 16.0f);
}

// The lookup runs once and its outcome is kept: -2 means not looked up yet, -1 means there is no
// such vector, and callers must test for that before indexing.
int LightShadowBiasIndex()
{
    static int index = -2;
    if (index == -2 && !FindBuiltinVector("vantu_LightShadowBias", &index))
        index = -1;
    return index;
}

// Works on a copy of the global keyword words and stores them back, so it has to run before the
// pass that should see the fade is set.
void SetFadeKeywords(GfxDevice& device, ShaderGlobalState& context, float fade)
{
    ShaderKeywordSet set;
    set.words[0] = context.globalKeywords[0];
    set.words[1] = context.globalKeywords[1];
    SetLODFadeKeywords(device, set, fade);
    context.globalKeywords[0] = set.words[0];
    context.globalKeywords[1] = set.words[1];
}
}  // namespace

// Bit 63 is the two-sided flag, bits 32 to 62 the state hash, bits 16 to 31 the static batch value
// and bits 0 to 13 the depth band. State therefore outranks batch, and batch outranks depth. A
// one-sided draw with hash 5, batch value 2 and depth 0.5 gives band 8191 and key
// 0x0000000500021fff.
uint64_t CalculateShadowCasterSortKey(bool twoSided, uint32_t stateHash, uint32_t staticBatchValue, float clipZ,
                                      float clipW)
{
    // A zero w gives NaN, which the max turns into 0.
    const float depth = std::max(0.0f, clipZ / clipW);
    // Depths above 1, infinity included, take the last band before any conversion, since casting a
    // float beyond the range of int is undefined.
    const uint32_t band = depth > 1.0f ? 0x3fffu : uint32_t(int(depth * 16383.0f)) & 0x3fffu;
    return (twoSided ? uint64_t(1) << 63 : 0) | uint64_t(stateHash & 0x7fffffffu) << 32 |
           uint64_t(staticBatchValue & 0xffffu) << 16 | band;
}

// The sort is not stable, so draws with equal keys may come out in any order; each entry carries
// its own caster and draw index for that reason.
void SortShadowCasterEntries(ShadowCasterSortEntry* entries, size_t count)
{
    std::sort(entries, entries + count,
              [](const ShadowCasterSortEntry& a, const ShadowCasterSortEntry& b) { return a.key < b.key; });
}

// A caster refers to its draws by the half-open range firstDraw to endDraw. Returns early, with
// the device's state untouched, when the device or an array is missing or when no caster has the
// cascade's bit.
void RenderShadowCasters(int cascade, const ShadowCasterRecord* casters, size_t casterCount,
                         const ShadowCasterDraw* draws, const ShadowCullData& data, ShaderGlobalState& context)
{
    GfxDevice* devicePointer = GetGfxDevice();
    if (devicePointer == nullptr || casters == nullptr || draws == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    float savedWorld[16], savedView[16];
    std::memcpy(savedWorld, device.GetWorldMatrix(), sizeof(savedWorld));
    std::memcpy(savedView, device.GetViewMatrix(), sizeof(savedView));

    size_t drawCount = 0;
    // The last record's endDraw is taken as the number of draws, so the records must be in draw
    // order. It sizes the entry buffer and also bounds the fill loop.
    if (casterCount != 0)
        drawCount = size_t(casters[casterCount - 1].endDraw);
    ShadowCasterSortEntry stackEntries[kStackKeyBytes / sizeof(ShadowCasterSortEntry)];
    dynamic_array<ShadowCasterSortEntry> heapEntries(kMemTempAlloc);
    ShadowCasterSortEntry* entries = stackEntries;
    // The second test keeps the entries inside the stack array; the first applies the same byte
    // limit to the draw records. Exceeding either one moves the entries to the heap.
    if (drawCount * sizeof(ShadowCasterDraw) > kStackKeyBytes ||
        drawCount > sizeof(stackEntries) / sizeof(stackEntries[0]))
    {
        heapEntries.resize_uninitialized(drawCount);
        entries = heapEntries.data();
    }
    // Cascade 2 gives bit 4, which is tested against each caster's mask. Masking with 31 keeps the
    // shift within the width of the integer.
    const uint32_t bit = 1u << (cascade & 31);
    size_t count = 0;
    const Matrix4x4f& viewProjection = data.viewProjection;
    for (size_t c = 0; c < casterCount; ++c)
    {
        const ShadowCasterRecord& caster = casters[c];
        if ((caster.cascadeMask & bit) == 0 || caster.node == nullptr || caster.node->renderer == nullptr)
            continue;
        const BaseRenderer& renderer = *caster.node->renderer;
        const Vector3f& centre = caster.worldBox->m_Center;
        // Only z and w of the box centre are needed for the depth, and all draws of a caster share
        // them.
        const float clipZ = viewProjection[2] * centre.x + viewProjection[6] * centre.y +
                            viewProjection[10] * centre.z + viewProjection[14];
        const float clipW = viewProjection[3] * centre.x + viewProjection[7] * centre.y +
                            viewProjection[11] * centre.z + viewProjection[15];
        for (uint64_t d = caster.firstDraw; d < caster.endDraw && count < drawCount; ++d)
        {
            Vantu::Material& material = *draws[d].material;
            // The key below reads the material's shadow caster hash, so the property sheet must
            // exist and dirty hashes must be refreshed first.
            if (material.GetPropertySheet() == nullptr)
                material.BuildProperties();
            if (material.AreHashesDirty())
                material.UpdateHashes();
            ShadowCasterSortEntry& entry = entries[count++];
            entry.key = CalculateShadowCasterSortKey(renderer.GetCastShadows() == 2, material.GetShadowCasterHash(),
                                                     uint32_t(renderer.GetStaticBatchKey()), clipZ, clipW);
            entry.casterIndex = uint32_t(c);
            entry.drawIndex = uint32_t(d);
        }
    }
    SortShadowCasterEntries(entries, count);
    // Counts draws before batching, so the figure does not show how many batches result.
    device.GetFrameStats().shadowCounters[kShadowCasterDrawCounter] += int32_t(count);
    if (count == 0)
        return;

    SetFadeKeywords(device, context, 0.0f);
    BatchRenderer batch(device);
    bool havePrevious = false;
    uint32_t previousWord = 0;
    uint32_t previousPropertyHash = 0;
    float previousFade = 0.0f;
    bool previousWithoutNormalBias = false;
    bool twoSidedCulling = false;
    const ChannelAssigns* pass = nullptr;
    const int biasIndex = LightShadowBiasIndex();
    for (size_t e = 0; e < count; ++e)
    {
        const ShadowCasterSortEntry& entry = entries[e];
        const ShadowCasterRecord& caster = casters[entry.casterIndex];
        const ShadowCasterDraw& draw = draws[entry.drawIndex];
        BaseRenderer& renderer = *caster.node->renderer;
        // The transform has to be refreshed before GetTransformInfo is read for the batch further
        // down.
        if (renderer.IsTransformInfoDirty() || renderer.IsBoundsDirty())
            renderer.RefreshTransformInfoIfDirty();
        // Only the two-sided flag and the state hash decide on a new pass. Keys 0x0000000500021fff
        // and 0x0000000500030001 share the word 5, so a different batch value or depth does not
        // force one.
        const uint32_t word = uint32_t(entry.key >> 32);
        const MaterialPropertyBlock* properties = renderer.GetCustomProperties();
        const uint32_t propertyHash = properties != nullptr ? properties->GetHash() : 0;
        const float fade = caster.lodFade;
        // The pass's values hold the bias it was set up with, so an effect
        // caster cannot join the pass of a mesh of its material, nor a mesh
        // an effect's.
        const bool withoutNormalBias = IsLegacyEffectRenderer(renderer.GetRendererType());
        if (havePrevious && word == previousWord && propertyHash == previousPropertyHash &&
            SameFade(fade, previousFade) && withoutNormalBias == previousWithoutNormalBias)
        {
            // The pass stays valid, but a shader that forbids batching at this fade must not have
            // its draw merged with those already gathered.
            if (draw.shader != nullptr && draw.shader->IsBatchingDisabled(fade))
                batch.Flush();
        }
        else
        {
            // The gathered draws belong to the old state, so they must go out before the keywords,
            // cull mode or pass change.
            batch.Flush();
            SetFadeKeywords(device, context, fade);
            const bool twoSided = renderer.GetCastShadows() == 2;
            if (twoSided != twoSidedCulling)
            {
                // The flag is the key's top bit, so two-sided draws come last and the mode changes
                // at most once in this loop.
                device.SetForceCullMode(twoSided ? 0 : -1);
                twoSidedCulling = twoSided;
            }
            Vector4f savedBias(0.0f, 0.0f, 0.0f, 0.0f);
            const bool noNormalBias = withoutNormalBias && biasIndex >= 0;
            if (noNormalBias)
            {
                // The z component is zero only while the pass is being set up; it is restored
                // right after, so the next mesh pass gets the normal bias again.
                savedBias = device.GetBuiltinParamValues().vectors[biasIndex];
                device.GetBuiltinParamValues().vectors[biasIndex].z = 0.0f;
            }
            pass = draw.material->SetShadowCasterPassWithShader(draw.shader, context, draw.subShaderIndex);
            if (noNormalBias)
                device.GetBuiltinParamValues().vectors[biasIndex] = savedBias;
            // Recorded even when the pass came back null, so the following draws of the same state
            // are skipped without trying to set it again.
            havePrevious = true;
            previousWord = word;
            previousPropertyHash = propertyHash;
            previousFade = fade;
            previousWithoutNormalBias = withoutNormalBias;
        }
        if (pass == nullptr)
            continue;
        VisibleNode node;
        node.renderer = &renderer;
        node.transformInfo = renderer.GetTransformInfo();
        node.lodFade = fade;
        batch.Add(renderer, node, draw.subsetIndex, *pass);
    }
    // The last batch is still waiting here and must be drawn before the matrices and the cull mode
    // are put back.
    batch.Flush();
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetForceCullMode(-1);
}
