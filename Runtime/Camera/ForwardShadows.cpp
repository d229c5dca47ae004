/*
 * Gathers the lights that shadow an opaque queue, gets a map for each and feeds the maps to the
 * passes that draw it. Begin comes first, since it sets the cull data and view matrix that later
 * steps read. AddReceiver grows one box per light from the objects' bounds, and RenderMaps turns
 * those boxes into maps and matrices. The pass set-ups find a light by address, so the ActiveLight
 * objects must stay in place until drawing ends.
 */
#include "Runtime/Camera/ForwardShadows.h"

#include <algorithm>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/GlobalKeywords.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
int Vector(const char* name)
{
    int index = -1;
    return FindBuiltinVector(name, &index) ? index : -1;
}

void SetVector(GfxDevice& device, int index, const Vector4f& value)
{
    if (index >= 0)
        device.GetBuiltinParamValues().vectors[index] = value;
}

void Widen(MinMaxAABB& box, float amount)
{
    box.m_Min = box.m_Min - Vector3f(amount, amount, amount);
    box.m_Max = box.m_Max + Vector3f(amount, amount, amount);
}
}  // namespace

bool IsInShadowDistance(const ShadowCullData& data, const AABB& box)
{
    // A box whose centre lies inside the sphere passes at once; the fuller test is left for the
    // rest. With radius 50, a box centred 60 away fails the first test but still counts if it
    // reaches 15 towards the centre.
    if (data.useStableSphere)
    {
        if (SqrMagnitude(box.m_Center - data.shadowSphereCenter) < data.shadowSphereSqrRadius)
            return true;
        return IntersectAABBSphere(box, data.shadowSphereCenter, data.shadowSphereRadius);
    }
    // The pointer starts at the far plane and one plane is tested, so a box outside the other
    // frustum sides still counts as in range.
    return IntersectAABBPlaneBounds(box, &data.shadowPlanes[kPlaneFrustumFar], 1);
}

void SetupShadowReceiver(const ActiveLight& active, RenderTexture& shadowMap, const Matrix4x4f& worldToShadow,
                         const Camera& camera, float shadowDistance, float fadeRadius)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || active.light == nullptr)
        return;
    const Light& light = *active.light;
    int matrix = -1;
    if (FindBuiltinMatrix("_World2Shadow", &matrix))
        std::copy_n(worldToShadow.GetPtr(), 16, device->GetBuiltinParamValues().matrices[matrix]);
    SetGlobalTextureProperty(&shadowMap, FastPropertyName::Intern("_LightShadowMap"));
    if (light.GetType() == kLightPoint)
    {
        const Vector3f& p = light.GetWorldPosition();
        SetVector(*device, Vector("_LightPositionRange"), Vector4f(p.x, p.y, p.z, 1.0f / light.GetRange()));
    }
    Vector4f fade;
    CalculateLightShadowData(camera, fade, const_cast<Light&>(light).GetShadows().m_Strength, shadowDistance,
                             fadeRadius);
    SetVector(*device, Vector("vantu_LightmapFade"), fade);
    SetVector(*device, Vector("_LightShadowData"), fade);
    // Half a texel each way: a map 1024 wide gives about 0.000488, so the four offsets are the
    // corners of a one-texel rectangle. The floor of 1 avoids dividing by zero.
    const float e = 0.5f / float(std::max(1, shadowMap.GetWidth()));
    const float g = 0.5f / float(std::max(1, shadowMap.GetHeight()));
    SetVector(*device, Vector("_ShadowOffsets0"), Vector4f(-e, -g, 0.0f, 0.0f));
    SetVector(*device, Vector("_ShadowOffsets1"), Vector4f(e, -g, 0.0f, 0.0f));
    SetVector(*device, Vector("_ShadowOffsets2"), Vector4f(-e, g, 0.0f, 0.0f));
    SetVector(*device, Vector("_ShadowOffsets3"), Vector4f(e, g, 0.0f, 0.0f));
}

void ForwardShadows::Begin(RenderLoop& loop, CullResults& results, bool opaque)
{
    const Matrix4x4f& projection = loop.GetCamera().GetProjectionMatrix();
    m_Data = results.shadowCullData;
    // m_Enabled also implies that m_Data is set: Receives tests it before dereferencing the
    // pointer. Both projection entries must be exactly zero, with no tolerance.
    m_Enabled = opaque && m_Data != nullptr && AreShadowsSupported(1) && projection.Get(2, 0) == 0.0f &&
                projection.Get(2, 1) == 0.0f;
    m_WorldToCamera = loop.GetWorldToCamera();
}

bool ForwardShadows::Receives(bool receiveShadows, const AABB& worldBounds) const
{
    return m_Enabled && receiveShadows && IsInShadowDistance(*m_Data, worldBounds);
}

// Matches by address, not content. The result may point into m_Additional, so it holds only until
// the next push_back there.
ForwardShadowedLight* ForwardShadows::FindRecord(const ActiveLight* light)
{
    if (light == nullptr)
        return nullptr;
    if (m_Main.light == light)
        return &m_Main;
    for (ForwardShadowedLight& record : m_Additional)
        if (record.light == light)
            return &record;
    return nullptr;
}

void ForwardShadows::AddToAdditional(const ActiveLight& light, const AABB& bounds)
{
    // A light seen again only grows its box, which keeps one record per light in this list.
    for (ForwardShadowedLight& record : m_Additional)
    {
        if (record.light == &light)
        {
            record.receiverBounds.Encapsulate(bounds.GetMin());
            record.receiverBounds.Encapsulate(bounds.GetMax());
            return;
        }
    }
    if (light.lightType != kLightDirectional)
    {
        // A light whose nearest point lies beyond the shadow range casts no shadow into it.
        const Vector3f& p = light.position;
        // The matrix is stored by columns, so elements 2, 6, 10 and 14 form its third row and give
        // the view-space z, negated because the camera looks down negative z. With a shadow
        // distance of 100, a light at depth 120 with range 15 reaches back to 105 and is dropped;
        // with range 25 it reaches 95 and stays.
        const float depth =
            -(m_WorldToCamera[2] * p.x + m_WorldToCamera[6] * p.y + m_WorldToCamera[10] * p.z + m_WorldToCamera[14]);
        if (depth - light.range > m_Data->shadowDistance)
            return;
    }
    ForwardShadowedLight record;
    record.light = &light;
    record.receiverBounds.Encapsulate(bounds.GetMin());
    record.receiverBounds.Encapsulate(bounds.GetMax());
    m_Additional.push_back(record);
}

void ForwardShadows::AddReceiver(const ForwardLightsBlock& block, bool additiveShadows, const AABB& bounds)
{
    const ActiveLight* main = block.mainLight;
    if (main != nullptr && main->shadowType != 0)
    {
        // The first shadowed main light met takes m_Main for the whole queue. If a later object
        // has a different main light, that one goes to the additional records.
        if (m_Main.light == nullptr)
            m_Main.light = main;
        if (m_Main.light == main)
        {
            m_Main.receiverBounds.Encapsulate(bounds.GetMin());
            m_Main.receiverBounds.Encapsulate(bounds.GetMax());
        }
        else
        {
            AddToAdditional(*main, bounds);
        }
    }
    if (!additiveShadows)
        return;
    const ActiveLight* const* lights = block.GetLights();
    for (int i = 0; i < block.pixelLightCount; ++i)
    {
        const ActiveLight& light = *lights[i];
        // A second record for the light in m_Main would never be found, since FindRecord checks
        // m_Main first.
        if (light.shadowType != 0 && light.castsShadowsInView && &light != m_Main.light)
            AddToAdditional(light, bounds);
    }
}

void ForwardShadows::RenderOne(RenderLoop& loop, ForwardShadowedLight& record)
{
    ShadowMapCache* store = loop.GetShadowMapStore();
    const Light* light = record.light->light;
    if (store != nullptr)
    {
        // A stored map is taken as it is, and the receiver box collected for this queue then plays
        // no part.
        if (const CachedShadowMap* cached = store->Find(light))
        {
            record.shadowMap = cached->shadowMap;
            record.worldToShadow = cached->shadowMatrices[0];
            return;
        }
    }
    // A flat receiver, such as a ground plane, can have a box of zero height; this makes it 0.02
    // thick.
    Widen(record.receiverBounds, 0.01f);
    GfxDevice& device = *GetGfxDevice();
    const int type = record.light->lightType;
    const int shadowType = record.light->shadowType;
    WithGlobalKeywords([&](ShaderKeywordSet& set) { SetShadowKeywords(set, type, shadowType, false, m_SoftAllowed); });
    device.SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    Matrix4x4f matrices[kMaxShadowCascades];
    // Entries that the render call leaves unwritten are still defined when the whole array goes to
    // the receiver parameters and the store.
    for (Matrix4x4f& matrix : matrices)
        matrix.SetIdentity();
    ShadowCullData& data = const_cast<ShadowCullData&>(*m_Data);
    RenderTexture* result =
        RenderShadowMap(data, *record.light, record.receiverBounds, GetShaderGlobalState(), matrices);
    record.worldToShadow = matrices[0];
    // With the collector pass, a directional light's map is resolved into a screen-space texture,
    // which replaces it as the result. The camera and receiver values must be set before that
    // step.
    if (result != nullptr && GetGraphicsCaps().hasShadowCollectorPass && type == kLightDirectional)
    {
        WithGlobalKeywords([&](ShaderKeywordSet& set)
                           { SetShadowKeywords(set, kLightDirectional, shadowType, false, m_SoftAllowed); });
        Camera& camera = loop.GetCamera();
        camera.SetupRender(0);
        SetupShadowReceiver(*record.light, *result, matrices[0], camera, m_ShadowDistance, m_FadeRadius);
        SetupCascadeReceiverParams(matrices, data, GetShaderGlobalState());
        SetLightColorAndTexture(device, *light, 1.0f);
        result = CollectScreenSpaceShadows(camera, result, shadowType, GetShaderGlobalState());
    }
    else
    {
        ClearKeywords();
    }
    record.shadowMap = result;
    if (result != nullptr && store != nullptr)
    {
        ShadowSplitValues splits;
        // There is one more distance than there are cascades, as each cascade lies between two of
        // them.
        std::copy_n(data.splitDistances, kMaxShadowCascades + 1, splits.splitDistances);
        std::copy_n(data.splitSpheres, kMaxShadowCascades, splits.splitSpheres);
        store->Insert(splits, light, result, matrices);
    }
}

void ForwardShadows::RenderMaps(RenderLoop& loop)
{
    // Runs before the enabled test, so shadow keywords left by earlier drawing are dropped even
    // when this queue has no shadows.
    ClearKeywords();
    if (!m_Enabled)
        return;
    m_SoftAllowed = IsSoftShadowAllowed();
    Vector3f centre;
    int stable = 0;
    // Fills the distance and fade radius that RenderOne and SetupReceiver pass on, so it must
    // precede both. The fade centre is published even when no light is shadowed.
    GetShadowFadeSphere(loop.GetCamera(), centre, stable, m_ShadowDistance, m_FadeRadius);
    if (GfxDevice* device = GetGfxDevice())
        SetVector(*device, Vector("vantu_ShadowFadeCenterAndType"),
                  Vector4f(centre.x, centre.y, centre.z, float(stable)));
    if (!HasShadowedLights())
        return;
    if (m_Main.light != nullptr)
        RenderOne(loop, m_Main);
    for (ForwardShadowedLight& record : m_Additional)
        RenderOne(loop, record);
    // Rendering a map changes the render target and view, so the camera's own are put back before
    // the queue draws.
    loop.GetCamera().SetupRender(Camera::kSetupActivateTarget);
    ClearKeywords();
}

void ForwardShadows::SetupReceiver(const ForwardShadowedLight& record, bool screenSpace)
{
    SetupShadowReceiver(*record.light, *record.shadowMap, record.worldToShadow, *m_Data->camera, m_ShadowDistance,
                        m_FadeRadius);
    const int type = record.light->lightType;
    const int shadowType = record.light->shadowType;
    WithGlobalKeywords([&](ShaderKeywordSet& set)
                       { SetShadowKeywords(set, type, shadowType, screenSpace, m_SoftAllowed); });
}

// On false, the receiver values and keywords stay as the last call left them, so a caller that
// then draws unshadowed has to clear the keywords itself.
bool ForwardShadows::SetupMainPass(const ForwardLightsBlock& block)
{
    const ActiveLight* main = block.mainLight;
    if (main == nullptr || main->shadowType == 0)
        return false;
    ForwardShadowedLight* record = FindRecord(main);
    if (record == nullptr || record->shadowMap == nullptr)
        return false;
    // The main light's receivers take the screen-space variant; another
    // light's only when it is directional.
    SetupReceiver(*record, record == &m_Main || main->lightType == kLightDirectional);
    return true;
}

// Searches the same records as the main pass, so a light that is main for one object and additive
// for another shares one map.
bool ForwardShadows::SetupAdditivePass(const ActiveLight& light)
{
    if (light.shadowType == 0)
        return false;
    ForwardShadowedLight* record = FindRecord(&light);
    if (record == nullptr || record->shadowMap == nullptr)
        return false;
    SetupReceiver(*record, light.lightType == kLightDirectional);
    return true;
}

void ForwardShadows::ClearKeywords()
{
    WithGlobalKeywords([](ShaderKeywordSet& set) { SetNoShadowKeywords(set); });
}
