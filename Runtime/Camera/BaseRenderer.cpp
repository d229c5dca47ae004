/*
 * Holds the state that drawable things share and turns it into the lighting inputs of a single
 * draw. World data is cached behind two dirty flags: marking a renderer costs one store, and the
 * next refresh has the subclass rebuild the data through UpdateTransformInfo. The free functions
 * work from a renderer's probe usage or from lightmap indices and produce probe coefficients,
 * reflection data, or lightmap keywords and textures, with defaults supplied by the caller where
 * the renderer has nothing of its own. A blended light-probe look-up also writes its search cell
 * back into the renderer, so it changes the object it reads.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include <algorithm>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TextureDecodeValues.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Sorting layer 0 and order 0, each biased by 0x8000 in its 16-bit half.
const uint32_t kDefaultSortingKey = 0x80008000u;
// The top of the 16-bit range, which is also the bit pattern of kNoLightmap.
const int kMaxLightmapIndex = 0xFFFF;
}  // namespace

// Both dirty flags start set because UpdateTransformInfo is pure virtual and cannot run from here;
// the first bounds query computes the real data.
BaseRenderer::BaseRenderer(int rendererType)
    : m_LightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f),
      m_DynamicLightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f),
      m_LightmapIndex(kNoLightmap),
      m_DynamicLightmapIndex(kNoLightmap),
      m_RendererType(uint8_t(rendererType)),
      m_CastShadows(1),
      m_ReceiveShadows(1),
      m_Visible(0),
      m_SceneHandle(kInvalidSceneHandle),
      m_TransformDirty(1),
      m_BoundsDirty(1),
      m_CustomProperties(nullptr),
      m_SortingKey(kDefaultSortingKey),
      m_ReflectionProbeUsage(0),
      m_LightProbeUsage(0),
      m_LightProbeIndex(-1)
{
    // The boxes and the transform type have defaults in TransformInfo, but the matrix has none
    // there. GetTransformInfo hands the data out without refreshing it, so the matrix needs a
    // defined value before the first update.
    m_TransformInfo.worldMatrix.SetIdentity();
}

BaseRenderer::~BaseRenderer()
{
    // The renderer owns the property block, so a subclass that stores a pointer here gives up the
    // block, and pointers got from GetCustomProperties end with the renderer.
    if (m_CustomProperties != nullptr)
        VANTU_DELETE(m_CustomProperties, kMemRenderer);
}

void BaseRenderer::RefreshTransformInfoIfDirty()
{
    if (m_TransformDirty == 0 && m_BoundsDirty == 0)
        return;
    // One update serves both flags, so the subclass has to bring the matrix and the boxes up to
    // date together. The flags are cleared afterwards, which means a mark set during the update
    // itself is cleared too.
    UpdateTransformInfo();
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
}

void BaseRenderer::GetWorldAABB(AABB& result)
{
    RefreshTransformInfoIfDirty();
    result = m_TransformInfo.worldAABB;
}

// Only 0xFFFF is turned into -1; the alternative pattern 0xFFFE comes back as 65534. Use
// HasNoLightmaps to ask whether a lightmap is there at all.
int BaseRenderer::GetLightmapIndex(int which) const
{
    const uint16_t index = GetRawLightmapIndex(which);
    return index == kNoLightmap ? -1 : int(index);
}

// Any `which` other than kLightmapDynamic selects the baked index; the other lightmap accessors
// choose the same way.
uint16_t BaseRenderer::GetRawLightmapIndex(int which) const
{
    return which == kLightmapDynamic ? m_DynamicLightmapIndex : m_LightmapIndex;
}

void BaseRenderer::SetLightmapIndex(uint32_t value, int which)
{
    // Starting from "none" means that a rejected value clears the slot instead of leaving the
    // previous index: 70000 logs the error and stores 0xFFFF, while 12 is stored as 12.
    uint16_t stored = kNoLightmap;
    if (value != 0xFFFFFFFFu && value > uint32_t(kMaxLightmapIndex))
        ErrorString(Format("Lightmap index must be less than %d", kMaxLightmapIndex));
    else if (value != 0xFFFFFFFFu)
        stored = uint16_t(value);
    if (which == kLightmapDynamic)
        m_DynamicLightmapIndex = stored;
    else
        m_LightmapIndex = stored;
}

const Vector4f& BaseRenderer::GetLightmapScaleOffset(int which) const
{
    return which == kLightmapDynamic ? m_DynamicLightmapScaleOffset : m_LightmapScaleOffset;
}

void BaseRenderer::SetLightmapScaleOffset(const Vector4f& scaleOffset, int which)
{
    if (which == kLightmapDynamic)
        m_DynamicLightmapScaleOffset = scaleOffset;
    else
        m_LightmapScaleOffset = scaleOffset;
}

bool BaseRenderer::HasNoLightmaps() const
{
    // Both "none" patterns count, for each index separately. A baked index of 0xFFFE with a
    // dynamic index of 0xFFFF means no lightmaps; a baked index of 3 with the same dynamic index
    // does not.
    const bool noBaked = m_LightmapIndex == kNoLightmap || m_LightmapIndex == kNoLightmapAlternative;
    const bool noDynamic = m_DynamicLightmapIndex == kNoLightmap || m_DynamicLightmapIndex == kNoLightmapAlternative;
    return noBaked && noDynamic;
}

bool RendererUsesLightProbes(const BaseRenderer& renderer, bool bakedProbesPresent, bool realtimeProbesPresent)
{
    const int usage = renderer.GetLightProbeUsage();
    // Each usage is tied to its own kind of data: usage 2 with only baked probes present gives
    // false, and so does any usage other than 1 or 2.
    const bool probesPresent = (usage == 1 && bakedProbesPresent) || (usage == 2 && realtimeProbesPresent);
    return probesPresent && renderer.HasNoLightmaps();
}

bool GetLightProbeCoefficients(BaseRenderer& renderer, const LightProbes* probes, const AABB& worldBounds,
                               float realtimeWeight, float coefficients[27])
{
    const int usage = renderer.GetLightProbeUsage();
    // The output array is left untouched on this path, so a caller must check the result before
    // reading it.
    if (probes == nullptr || (usage != 1 && usage != 2))
        return false;
    SphericalHarmonicsL2 sh;
    if (usage == 2)
    {
        const int index = renderer.GetLightProbeIndex();
        // A stored index outside the probe list, such as the initial -1, gives zero light and
        // still counts as success, so the caller's defaults are not used in that case.
        if (index >= 0 && index < probes->GetProbeCount())
            sh = probes->GetProbeSH(index, realtimeWeight);
        else
            sh.SetZero();
    }
    else
    {
        const Transform* anchor = renderer.GetProbeAnchor();
        const Vector3f position = anchor != nullptr ? anchor->GetPosition() : worldBounds.m_Center;
        // The stored index has two roles: here it is the starting cell of a search and is
        // overwritten below, while for usage 2 it names the probe itself. Set the index again when
        // switching a renderer from usage 1 to 2, or the last search cell is taken as the probe.
        int32_t hint = renderer.GetLightProbeIndex();
        float weights[4], outside;
        probes->InterpolateProbes(position, hint, weights, outside, sh, realtimeWeight);
        renderer.SetLightProbeIndex(hint);
    }
    std::copy_n(sh.GetPtr(), SphericalHarmonicsL2::kTotalCoefficientCount, coefficients);
    return true;
}

void SetupLightProbeCoefficients(BaseRenderer& renderer, const AABB& worldBounds, const float defaults[27], bool use,
                                 const LightProbes* probes, float realtimeWeight, float coefficients[27])
{
    // With `use` false the look-up is skipped altogether, so the renderer's stored search cell
    // stays as it was.
    if (use && GetLightProbeCoefficients(renderer, probes, worldBounds, realtimeWeight, coefficients))
        return;
    std::copy_n(defaults, SphericalHarmonicsL2::kTotalCoefficientCount, coefficients);
}

void SetupReflectionProbeData(BaseRenderer& renderer, const AABB& worldBounds, const ReflectionProbeData& defaults,
                              ILightingEnvironment* lighting, ReflectionProbeData& out)
{
    const int usage = renderer.GetReflectionProbeUsage();
    // Testing `lighting` here is what lets callers pass null; past this point it is dereferenced.
    // In this branch `out` becomes a full copy of the defaults.
    if (usage <= 0 || lighting == nullptr)
    {
        out = defaults;
        return;
    }
    Transform* anchor = renderer.GetProbeAnchor();
    lighting->ComputeReflectionProbes(worldBounds, anchor, usage, out);
}

namespace
{
// The lightmap keywords and the device's lightmap slots, looked up once.
struct LightmapNames
{
    // Keyword ids come first, then texture slots and vector slots. A slot is -1 when the device
    // tables do not know the name, and each use has to check for that.
    int dirOff, dirCombined, dirSeparate, lightmapOff, lightmapOn, dynamicOff, dynamicOn;
    int lightmap, lightmapInd, dynamicLightmap, dynamicDirectionality, dynamicNormal;
    int lightmapDecode, dynamicLightmapDecode;

    LightmapNames()
        : dirOff(ShaderKeywordRegistry::GetOrCreate("DIRLIGHTMAP_OFF")),
          dirCombined(ShaderKeywordRegistry::GetOrCreate("DIRLIGHTMAP_COMBINED")),
          dirSeparate(ShaderKeywordRegistry::GetOrCreate("DIRLIGHTMAP_SEPARATE")),
          lightmapOff(ShaderKeywordRegistry::GetOrCreate("LIGHTMAP_OFF")),
          lightmapOn(ShaderKeywordRegistry::GetOrCreate("LIGHTMAP_ON")),
          dynamicOff(ShaderKeywordRegistry::GetOrCreate("DYNAMICLIGHTMAP_OFF")),
          dynamicOn(ShaderKeywordRegistry::GetOrCreate("DYNAMICLIGHTMAP_ON")),
          lightmap(Builtin(FindBuiltinTexture, "vantu_Lightmap")),
          lightmapInd(Builtin(FindBuiltinTexture, "vantu_LightmapInd")),
          dynamicLightmap(Builtin(FindBuiltinTexture, "vantu_DynamicLightmap")),
          dynamicDirectionality(Builtin(FindBuiltinTexture, "vantu_DynamicDirectionality")),
          dynamicNormal(Builtin(FindBuiltinTexture, "vantu_DynamicNormal")),
          lightmapDecode(Builtin(FindBuiltinVector, "vantu_Lightmap_HDR")),
          dynamicLightmapDecode(Builtin(FindBuiltinVector, "vantu_DynamicLightmap_HDR"))
    {
    }
    static int Builtin(bool (*find)(const char*, int*), const char* name)
    {
        // The index counts only when the look-up reports success; whatever a failed one leaves in
        // it is dropped in favour of -1.
        int index = -1;
        return find(name, &index) ? index : -1;
    }
};

const LightmapNames& GetLightmapNames()
{
    // Built on the first call rather than at program start. The built-in tables must be ready by
    // then, because a name missed at that moment stays -1 for the rest of the run.
    static const LightmapNames names;
    return names;
}

void SetExclusiveKeyword(ShaderKeywordSet& keywords, int chosen, std::initializer_list<int> all)
{
    // Disabling has to come first: `chosen` is itself a member of `all`, and the reverse order
    // would switch it off again.
    for (int keyword : all)
        keywords.Disable(keyword);
    keywords.Enable(chosen);
}

void BindLightmap(BuiltinShaderValues& builtins, int slot, TextureID texture)
{
    if (slot >= 0)
        builtins.textures[slot].SetTextureID(texture, Shadrel::kTexDim2D, nullptr);
}

const LightmapSetupData::Entry& EntryAt(const std::vector<LightmapSetupData::Entry>& entries, uint16_t index,
                                        const LightmapSetupData::Entry& fallback)
{
    // Returns a reference into the list or to the fallback, so neither may change while it is in
    // use. With two entries, index 1 gives the second and index 2 the fallback.
    return index < entries.size() ? entries[index] : fallback;
}
}  // namespace

void SetupLightmaps(const LightmapSetupData& settings, uint16_t lightmapIndex, uint16_t dynamicLightmapIndex,
                    ShaderKeywordSet& keywords, BuiltinShaderValues& builtins)
{
    const LightmapNames& names = GetLightmapNames();
    const bool baked = lightmapIndex != kNoLightmap && lightmapIndex != kNoLightmapAlternative;
    const bool dynamic = dynamicLightmapIndex != kNoLightmap;

    // An object without any lightmap keeps this choice whatever the lightmaps mode is.
    int directional = names.dirOff;
    if (baked || dynamic)
    {
        // In that state the lightmaps-mode query decides; it answers 0 so
        // far, which leaves the keyword off.
        if (settings.runtimeState != 2)
        {
            if (settings.lightmapsMode == 1)
                directional = names.dirCombined;
            else if (settings.lightmapsMode == 2)
                directional = names.dirSeparate;
        }
    }
    // Each keyword group is set even when the object has no lightmap, so nothing an earlier object
    // left in the set survives.
    SetExclusiveKeyword(keywords, directional, {names.dirOff, names.dirCombined, names.dirSeparate});

    SetExclusiveKeyword(keywords, baked ? names.lightmapOn : names.lightmapOff, {names.lightmapOff, names.lightmapOn});
    // Without a baked index the texture slots keep their earlier contents; only the keyword tells
    // the shader variants apart.
    if (baked)
    {
        const LightmapSetupData::Entry& entry = EntryAt(settings.lightmaps, lightmapIndex, settings.defaultEntry);
        BindLightmap(builtins, names.lightmap, entry.textures[0]);
        BindLightmap(builtins, names.lightmapInd, entry.textures[1]);
    }

    SetExclusiveKeyword(keywords, dynamic ? names.dynamicOn : names.dynamicOff, {names.dynamicOff, names.dynamicOn});
    if (dynamic)
    {
        const LightmapSetupData::Entry& entry =
            EntryAt(settings.realtimeLightmaps, dynamicLightmapIndex, settings.defaultEntry);
        BindLightmap(builtins, names.dynamicLightmap, entry.textures[0]);
        // The number of textures grows with the mode: 0 binds the first one only, 1 adds the
        // directionality and 2 adds the third map as well. The baked branch binds its two whatever
        // the mode.
        if (settings.lightmapsMode != 0)
            BindLightmap(builtins, names.dynamicDirectionality, entry.textures[1]);
        if (settings.lightmapsMode == 2)
            BindLightmap(builtins, names.dynamicNormal, entry.textures[2]);
    }
}

void SetLightmapDecodeValues(const LightmapSetupData& settings, BuiltinShaderValues& builtins)
{
    const LightmapNames& names = GetLightmapNames();
    const bool linear = GetShaderColorSpace() != 0;
    const bool any = !settings.lightmaps.empty();
    // The first baked lightmap stands for the whole list, since there is one decode vector for all
    // of them. With an empty list usage and colour space are both 0, and outside linear colour
    // space the stored colour space is ignored.
    const int usage = any ? settings.firstLightmapUsageMode : 0;
    const int colorSpace = any && linear ? settings.firstLightmapColorSpace : 0;
    if (names.lightmapDecode >= 0)
        builtins.vectors[names.lightmapDecode] = GetTextureDecodeValues(usage, colorSpace, 1.0f);
    // This vector depends on the colour space alone, so it is written even when there are no
    // real-time lightmaps.
    if (names.dynamicLightmapDecode >= 0)
        builtins.vectors[names.dynamicLightmapDecode] =
            linear ? Vector4f(5.0f, 1.0f, 0.0f, 0.0f) : Vector4f(5.0f, 0.45454547f, 0.0f, 0.0f);
}
