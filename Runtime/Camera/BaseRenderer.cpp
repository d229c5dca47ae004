#include "Runtime/Camera/BaseRenderer.h"

#include <algorithm>

#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Sorting layer 0 and order 0, each biased by 0x8000 in its 16-bit half.
const uint32_t kDefaultSortingKey = 0x80008000u;
const int kMaxLightmapIndex = 0xFFFF;
}  // namespace

BaseRenderer::BaseRenderer(int rendererType)
    : m_LightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f),
      m_DynamicLightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f),
      m_LightmapIndex(kNoLightmap),
      m_DynamicLightmapIndex(kNoLightmap),
      m_RendererType(uint8_t(rendererType)),
      m_CastShadows(1),
      m_ReceiveShadows(1),
      m_Visible(0),
      m_ReflectionProbeUsage(0),
      m_TransformDirty(1),
      m_BoundsDirty(1),
      m_CustomProperties(nullptr),
      m_SortingKey(kDefaultSortingKey),
      m_LightProbeUsage(0),
      m_LightProbeIndex(-1),
      m_SceneHandle(kInvalidSceneHandle)
{
    m_TransformInfo.worldMatrix.SetIdentity();
}

BaseRenderer::~BaseRenderer()
{
    if (m_CustomProperties != nullptr)
        VANTU_DELETE(m_CustomProperties, kMemRenderer);
}

void BaseRenderer::RefreshTransformInfoIfDirty()
{
    if (m_TransformDirty == 0 && m_BoundsDirty == 0)
        return;
    UpdateTransformInfo();
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
}

void BaseRenderer::GetWorldAABB(AABB& result)
{
    RefreshTransformInfoIfDirty();
    result = m_TransformInfo.worldAABB;
}

int BaseRenderer::GetLightmapIndex(int which) const
{
    const uint16_t index = GetRawLightmapIndex(which);
    return index == kNoLightmap ? -1 : int(index);
}

uint16_t BaseRenderer::GetRawLightmapIndex(int which) const
{
    return which == kLightmapDynamic ? m_DynamicLightmapIndex : m_LightmapIndex;
}

void BaseRenderer::SetLightmapIndex(int value, int which)
{
    uint16_t stored = kNoLightmap;
    if (value > kMaxLightmapIndex)
        ErrorString(Format("Lightmap index must be less than %d", kMaxLightmapIndex));
    else if (value >= 0)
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
    const bool noBaked = m_LightmapIndex == kNoLightmap || m_LightmapIndex == kNoLightmapAlternative;
    const bool noDynamic = m_DynamicLightmapIndex == kNoLightmap || m_DynamicLightmapIndex == kNoLightmapAlternative;
    return noBaked && noDynamic;
}

bool RendererUsesLightProbes(const BaseRenderer& renderer, bool bakedProbesPresent, bool realtimeProbesPresent)
{
    const int usage = renderer.GetLightProbeUsage();
    const bool probesPresent = (usage == 1 && bakedProbesPresent) || (usage == 2 && realtimeProbesPresent);
    return probesPresent && renderer.HasNoLightmaps();
}

bool GetLightProbeCoefficients(BaseRenderer& renderer, const LightProbes* probes, const AABB& worldBounds,
                               float realtimeWeight, float coefficients[27])
{
    const int usage = renderer.GetLightProbeUsage();
    if (probes == nullptr || (usage != 1 && usage != 2))
        return false;
    SphericalHarmonicsL2 sh;
    if (usage == 2)
    {
        const int index = renderer.GetLightProbeIndex();
        if (index >= 0 && index < probes->GetProbeCount())
            sh = probes->GetProbeSH(index, realtimeWeight);
        else
            sh.SetZero();
    }
    else
    {
        const Transform* anchor = renderer.GetProbeAnchor();
        const Vector3f position = anchor != nullptr ? anchor->GetPosition() : worldBounds.m_Center;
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
    if (use && GetLightProbeCoefficients(renderer, probes, worldBounds, realtimeWeight, coefficients))
        return;
    std::copy_n(defaults, SphericalHarmonicsL2::kTotalCoefficientCount, coefficients);
}
