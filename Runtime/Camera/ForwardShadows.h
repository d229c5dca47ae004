#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class RenderLoop;
class RenderTexture;
struct ActiveLight;
struct AABB;
class CullResults;
struct ForwardLightsBlock;
struct ShadowCullData;

// One light whose shadow map the forward loop's opaque queue needs.
struct ForwardShadowedLight
{
    const ActiveLight* light = nullptr;
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow;
    MinMaxAABB receiverBounds;
};

// The opaque queue's shadow bookkeeping: receivers are collected while the
// queue is prepared, the maps rendered before it draws, and each pass that
// receives shadows gets the receiver values and keywords.
class ForwardShadows
{
public:
    // Shadows only for the opaque queue of a camera whose projection is
    // centred, when shadows are supported with a positive distance.
    void Begin(RenderLoop& loop, CullResults& results, bool opaque);
    bool IsEnabled() const { return m_Enabled; }
    // The renderer receives shadows and its bounds lie in the shadow range.
    bool Receives(bool receiveShadows, const AABB& worldBounds) const;
    void AddReceiver(const ForwardLightsBlock& block, bool additiveShadows, const AABB& worldBounds);
    // Renders (or finds in the camera's store) every shadowed light's map.
    void RenderMaps(RenderLoop& loop);
    bool HasShadowedLights() const { return m_Main.light != nullptr || !m_Additional.empty(); }
    // The receiver values and keywords for a base pass; false when the
    // block's main light has no map.
    bool SetupMainPass(const ForwardLightsBlock& block);
    bool SetupAdditivePass(const ActiveLight& light);
    // Clears the shadow keywords of the loop's global set.
    static void ClearKeywords();

private:
    ForwardShadowedLight* FindRecord(const ActiveLight* light);
    void AddToAdditional(const ActiveLight& light, const AABB& bounds);
    void RenderOne(RenderLoop& loop, ForwardShadowedLight& record);
    void SetupReceiver(const ForwardShadowedLight& record, bool screenSpace);

    bool m_Enabled = false;
    bool m_SoftAllowed = false;
    const ShadowCullData* m_Data = nullptr;
    Matrix4x4f m_WorldToCamera;
    float m_ShadowDistance = 0.0f;
    float m_FadeRadius = 0.0f;
    ForwardShadowedLight m_Main;
    std::vector<ForwardShadowedLight> m_Additional;
};

// The shadow range test of receivers: inside the stable-fit sphere, or not
// wholly beyond the shadow-distance plane.
bool IsInShadowDistance(const ShadowCullData& data, const AABB& box);
// "_World2Shadow", "_LightShadowMap", the point light's position and range,
// the fade values and the four sample offsets of one receiver light.
void SetupShadowReceiver(const ActiveLight& light, RenderTexture& shadowMap, const Matrix4x4f& worldToShadow,
                         const Camera& camera, float shadowDistance, float fadeRadius);
