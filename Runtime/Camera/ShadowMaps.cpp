/*
 * Renders one light's shadow map into a pooled texture and, for directional and spot lights, fills
 * the matrices that take world positions to map coordinates. RenderShadowMap settles splits, size
 * and format, gathers the casters, then saves the device state and branches by light type. The
 * caster list is built once and shared by the cascades or cube faces, with cascadeMask choosing
 * which casters each one draws. Split results go back through ShadowCullData, so that record
 * describes the latest map. A null result leaves the caller nothing to release.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
const uint32_t kClearAllBuffers = 1 | 2 | 4;
const uint32_t kShadowMapActivation = 12;

int BuiltinVectorIndex(const char* name)
{
    int index = -1;
    return FindBuiltinVector(name, &index) ? index : -1;
}

void SetBuiltin(GfxDevice& device, const char* name, const Vector4f& value)
{
    const int index = BuiltinVectorIndex(name);
    // A name without a built-in slot is skipped silently, since the index -1 must not reach the
    // vectors array.
    if (index >= 0)
        device.GetBuiltinParamValues().vectors[index] = value;
}

int ProjectionParamsID()
{
    // Looked up at each use: a restarted shader system numbers its names anew.
    return FastPropertyName::Intern("_ShadowProjectionParams");
}

Vector3f Column(const Matrix4x4f& m, int c)
{
    return Vector3f(m[c * 4], m[c * 4 + 1], m[c * 4 + 2]);
}

// Matrices are column-major, with the translation in elements 12 to 14. The w row is ignored, so
// the result is complete only for affine matrices; ProjectPoint adds the divide.
Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                    m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // A point with w near zero has no finite projection, so the origin is returned instead of
    // infinities.
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return TransformPoint(m, p) / w;
}

// Maps clip coordinates from -1..1 to the 0..1 range of a texture: -1 becomes -0.5 + 0.5 = 0 and 1
// becomes 0.5 + 0.5 = 1. It must be the left factor, applied after the projection.
Matrix4x4f ShadowBiasMatrix()
{
    Matrix4x4f bias;
    bias.SetIdentity();
    bias[0] = bias[5] = bias[10] = 0.5f;
    bias[12] = bias[13] = bias[14] = 0.5f;
    return bias;
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

void SetDeviceMatrices(GfxDevice& device, const Matrix4x4f& projection, const Matrix4x4f& view)
{
    device.SetProjectionMatrix(projection.GetPtr());
    device.SetViewMatrix(view.GetPtr());
    // The planes are derived from the device's own matrices, so this has to follow both setters.
    UpdateDeviceFrustumPlanes(device);
}

void SetProjectionParams(ShaderGlobalState& context, float nearPlane, float farPlane)
{
    context.globalProperties.SetVector(ProjectionParamsID(), Vector4f(0.0f, nearPlane, farPlane, 0.0f));
}

// The device state a shadow map changes on its way, put back on every exit.
class SavedShadowDeviceState
{
public:
    // The initialisers and copies read the old state before wireframe is switched off. The object
    // must therefore be built before the shadow map is made the active target, or the map itself
    // would be restored as the target.
    explicit SavedShadowDeviceState(GfxDevice& device)
        : m_Device(device),
          m_Wireframe(device.GetWireframe()),
          m_FrontFaceFlip(device.GetUserBackfaceMode()),
          m_CullMode(device.GetForceCullMode()),
          m_Target(RenderTexture::GetActive())
    {
        device.GetViewport(m_Viewport);
        // The matrices are copied out rather than kept as pointers, so later setter calls cannot
        // alter the saved values.
        std::memcpy(m_Projection, device.GetProjectionMatrix(), sizeof(m_Projection));
        std::memcpy(m_View, device.GetViewMatrix(), sizeof(m_View));
        device.SetWireframe(false);
    }
    ~SavedShadowDeviceState()
    {
        // The target is bound first and the viewport set last, so no viewport change that comes
        // with the binding outlives the restore.
        RenderTexture::SetActive(m_Target);
        m_Device.SetWireframe(m_Wireframe);
        m_Device.SetUserBackfaceMode(m_FrontFaceFlip);
        m_Device.SetForceCullMode(m_CullMode);
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetViewport(m_Viewport);
    }
    SavedShadowDeviceState(const SavedShadowDeviceState&) = delete;
    SavedShadowDeviceState& operator=(const SavedShadowDeviceState&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Wireframe;
    bool m_FrontFaceFlip;
    int m_CullMode;
    RenderTexture* m_Target;
    int m_Viewport[4];
    float m_Projection[16];
    float m_View[16];
};

// Each caster owns the half-open range firstDraw to endDraw in draws. The range is held as indices
// because draws can reallocate while it grows. The caster records also point at nodes and boxes in
// the renderer lists, which must stay in place until drawing is finished.
struct CasterLists
{
    dynamic_array<ShadowCasterRecord> casters{kMemTempAlloc};
    dynamic_array<ShadowCasterDraw> draws{kMemTempAlloc};
    MinMaxAABB visibleBounds;
};

void CollectCasters(ShadowedLight& shadowed, const ShadowCullData& data, bool directional, CasterLists& out)
{
    out.casters.reserve(64);
    out.draws.reserve(64);
    // The index lists may be read only after this wait. The callbacks run next, before any node is
    // looked at, so removals they cause are caught by the pendingRemoval test below.
    SyncShadowCasters(shadowed);
    const RendererList* lists = shadowed.parameters.renderers;
    RunAfterCullingCallbacks(shadowed.casters, lists);
    const Shader* replacement = data.replacementShader;
    for (int j = 0; j < kRendererListCount; ++j)
    {
        const IndexList& indices = shadowed.casters[j];
        for (int32_t i = 0; i < indices.size; ++i)
        {
            const int32_t index = indices.indices[i];
            const SceneNode& node = lists[j].nodes[index];
            const AABB& box = lists[j].bounds[index];
            BaseRenderer* renderer = node.renderer;
            // Removed meanwhile by a render callback: the node waits, its
            // renderer may be gone.
            if (renderer == nullptr || node.pendingRemoval)
                continue;
            // Casters outside the camera's view are still drawn, since their shadows can fall into
            // it; they just do not widen visibleBounds. For point and spot lights the bounds stay
            // empty.
            const bool visible = directional && IntersectAABBFrustum(box, data.cameraPlanes);
            const uint64_t firstDraw = out.draws.size();
            const int materialCount = renderer->GetDrawnMaterialCount();
            for (int m = 0; m < materialCount; ++m)
            {
                Vantu::Material* material = renderer->GetMaterial(m);
                if (material == nullptr)
                    continue;
                Shader* shader = material->GetShader();
                if (shader == nullptr)
                    continue;
                int subShader;
                Shader* drawShader = shader;
                if (replacement == nullptr)
                    subShader = shader->GetActiveSubShaderIndex();
                else
                {
                    drawShader = const_cast<Shader*>(replacement);
                    // With a negative tag every material uses subshader 0 of the replacement.
                    // Otherwise the material's own shader is matched by tag, and a material
                    // without a match casts nothing.
                    subShader = data.replacementTag < 0
                                    ? 0
                                    : GetReplacementSubShaderIndex(shader, replacement, data.replacementTag);
                    if (subShader < 0)
                        continue;
                }
                int passIndex = -1;
                if (drawShader->GetShadowCasterPassToUse(subShader, passIndex) == nullptr)
                    continue;
                ShadowCasterDraw& draw = out.draws.push_back(ShadowCasterDraw());
                draw.subsetIndex = renderer->GetSubsetIndex(m);
                draw.subShaderIndex = subShader;
                draw.shader = drawShader;
                draw.material = material;
            }
            // A renderer none of whose materials has a usable caster pass gets no record, so no
            // record has an empty draw range.
            if (out.draws.size() == firstDraw)
                continue;
            ShadowCasterRecord& record = out.casters.push_back(ShadowCasterRecord());
            record.node = &node;
            record.worldBox = &box;
            record.firstDraw = firstDraw;
            record.endDraw = out.draws.size();
            // Bit 0 matches the index 0 that spot maps draw with, so they use this value as it is.
            // Point maps rewrite it for each face.
            record.cascadeMask = 1;
            record.lodFade = GetNodeLODFade(node, shadowed.parameters);
            if (visible)
            {
                out.visibleBounds.Encapsulate(box.GetMin());
                out.visibleBounds.Encapsulate(box.GetMax());
            }
        }
    }
}

// Two cascades lie side by side and four form a 2 by 2 grid; any other count falls back to a
// single tile.
void GridFor(int cascades, int& columns, int& rows)
{
    columns = rows = 1;
    if (cascades == 2)
        columns = 2;
    else if (cascades == 4)
        columns = rows = 2;
}

// The result takes the sign of a, because trunc rounds toward zero: for a = -7.5 and b = 2 it is
// -7.5 + 6 = -1.5. A zero divisor gives 0, which turns snapping off instead of producing NaN.
double SignedRemainder(double a, double b)
{
    return b != 0.0 ? a - b * std::trunc(a / b) : 0.0;
}

void RenderDirectional(const ShadowCullData& constData, const ActiveLight& active, const MinMaxAABB& receivers,
                       CasterLists& lists, RenderTexture& map, int cascadeCount, ShaderGlobalState& context,
                       Matrix4x4f outMatrices[kMaxShadowCascades])
{
    ShadowCullData& data = const_cast<ShadowCullData&>(constData);
    GfxDevice& device = *GetGfxDevice();
    const Light& light = *active.light;
    Matrix4x4f lightToWorld;
    if (!light.GetWorldToLightMatrix().InvertAffine(lightToWorld))
        lightToWorld.SetIdentity();
    const Vector3f right = Normalize(Column(lightToWorld, 0));
    const Vector3f up = Normalize(Column(lightToWorld, 1));
    const Vector3f forward = Normalize(Column(lightToWorld, 2));
    // w = 0 marks the vector as a direction; the point and spot routines store a position with w =
    // 1.
    SetBuiltin(device, "_WorldSpaceLightPos0", Vector4f(forward.x, forward.y, forward.z, 0.0f));
    RenderTexture::SetActive(&map, 0, -1, kShadowMapActivation);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Colour and depth are both cleared to 1, the far end, so texels that no caster covers cast no
    // shadow.
    device.Clear(kClearAllBuffers, white, 1.0f, 0);

    int columns, rows;
    GridFor(cascadeCount, columns, rows);
    const int width = map.GetWidth(), height = map.GetHeight();
    const int tileWidth = width / columns, tileHeight = height / rows;
    const Camera& camera = *data.camera;
    const float nearClip = data.nearClip, farClip = data.farClip, shadowDistance = data.shadowDistance;
    const bool stable = GetCurrentShadowQuality().projection == 1;

    ShadowCascadeInfo cascades[kMaxShadowCascades];
    Vector3f frustum[8];
    float rangeFactor = 1.0f;
    const Matrix4x4f projection = camera.GetImplicitProjectionForPlanes(nearClip, farClip);
    // The stable fit works on view-space corners, so turning the camera leaves the slice spheres
    // the same size. The close fit takes world-space corners from clipToWorld, because its hull is
    // clipped against the world-space receiver box.
    if (stable)
    {
        Matrix4x4f inverse;
        if (!InvertMatrix4x4Full(projection, inverse))
            inverse.SetIdentity();
        const Vector3f corner = ProjectPoint(inverse, Vector3f(1.0f, 1.0f, 1.0f));
        const float c = (Magnitude(corner) / farClip) * (Magnitude(corner) / farClip);
        const float b = CalculateShadowSphereOffset(camera);
        // This is the positive root of c*r*r - 2*b*r - (1 - 2*b) = 0, where c is the squared ratio
        // of the far corner's distance to the far plane's. With b = 0 and a corner at 1.25 times
        // farClip, c is 1.5625 and the factor 0.8, so the slices end before the shadow distance.
        rangeFactor = (b + std::sqrt(b * b + c * (1.0f - 2.0f * b))) / c;
        GetFrustumCorners(inverse, frustum);
    }
    else
    {
        GetFrustumCorners(data.clipToWorld, frustum);
    }
    const MinMaxAABB& casterBounds = lists.visibleBounds;
    const Vector3f casterCentre = (casterBounds.m_Min + casterBounds.m_Max) * 0.5f;
    const float halfDiagonal = Magnitude(casterBounds.m_Max - casterBounds.m_Min) * 0.5f;
    // Only a reference point for measuring: extents are taken relative to it and added back to it
    // below, so its exact place cancels out of the cascade centre.
    const Vector3f origin = casterCentre - forward * (1.2f * halfDiagonal);
    MinMaxAABB depthBox = casterBounds;
    // Receivers join the depth range, so that surfaces behind the last caster still project inside
    // it. All cascades share this one range.
    depthBox.Encapsulate(receivers.m_Min);
    depthBox.Encapsulate(receivers.m_Max);
    Vector3f boxCorners[8];
    depthBox.GetCorners(boxCorners);
    float zMin = INFINITY, zMax = -INFINITY;
    for (const Vector3f& p : boxCorners)
    {
        const float z = Dot(p - origin, forward);
        zMin = std::min(zMin, z);
        zMax = std::max(zMax, z);
    }
    const float depthCentre = (zMin + zMax) * 0.5f, halfDepth = (zMax - zMin) * 0.5f;
    const Matrix4x4f bias = ShadowBiasMatrix();
    std::vector<Vector3f> hull;
    for (int k = 0; k < cascadeCount && k < kMaxShadowCascades; ++k)
    {
        ShadowCascadeInfo& cascade = cascades[k];
        // Share of the camera's near-to-far range that the shadows cover. With near 1, far 1001,
        // shadow distance 101 and factor 1 it is 0.1, so a cascade with split fractions 0 to 0.5
        // spans depths 1 to 51.
        const float q = (shadowDistance * rangeFactor - nearClip) / (farClip - nearClip);
        // Every continue in this loop leaves the cascade without its valid flag, which is set
        // last; the drawing loop then skips it.
        if (q <= 1e-5f)
            continue;
        Vector3f slice[8];
        GetFrustumSliceCorners(frustum, q * data.splitFractions[k], q * data.splitFractions[k + 1], slice);
        cascade.sliceNear = nearClip + (farClip - nearClip) * q * data.splitFractions[k];
        cascade.sliceFar = nearClip + (farClip - nearClip) * q * data.splitFractions[k + 1];
        float xMin, xMax, yMin, yMax;
        if (stable)
        {
            Vector3f centre;
            float radius;
            CalculateFrustumBoundingSphere(slice, centre, radius);
            // The centre is still in view space here, where the camera looks down negative z,
            // hence the absolute value. It is moved to world space only afterwards.
            cascade.sliceFar = std::min(shadowDistance, std::fabs(centre.z) + radius);
            centre = TransformPoint(camera.GetCameraToWorldMatrix(), centre);
            cascade.sphereCenter = centre;
            cascade.sphereRadius = radius;
            const float cx = Dot(centre - origin, right), cy = Dot(centre - origin, up);
            xMin = cx - radius;
            xMax = cx + radius;
            yMin = cy - radius;
            yMax = cy + radius;
        }
        else
        {
            hull.clear();
            // Only the part of the slice that can hold receivers is fitted, which gives the map
            // more texels per unit. An empty hull means that this slice has nothing to receive a
            // shadow.
            CalculateClippedFrustumHull(slice, forward, receivers, hull);
            if (hull.empty())
                continue;
            xMin = yMin = INFINITY;
            xMax = yMax = -INFINITY;
            for (const Vector3f& p : hull)
            {
                const float x = Dot(p - origin, right), y = Dot(p - origin, up);
                xMin = std::min(xMin, x);
                xMax = std::max(xMax, x);
                yMin = std::min(yMin, y);
                yMax = std::max(yMax, y);
            }
        }
        float extentX = xMax - xMin, extentY = yMax - yMin;
        if (cascadeCount > 1)
        {
            // Leaves a margin of about ten texels in total around a tile, so that samples near the
            // edge do not read the neighbouring cascade. A 1024-texel tile covering 102.4 units
            // grows to 103.4.
            extentX += extentX / float(tileWidth) * 10.0f;
            extentY += extentY / float(tileHeight) * 10.0f;
        }
        // Taken from the widened extent, because snapping has to use the size a texel really has
        // in the map.
        cascade.texelWidth = extentX / float(tileWidth);
        cascade.texelHeight = extentY / float(tileHeight);
        Vector3f centre = origin + right * ((xMin + xMax) * 0.5f) + up * ((yMin + yMax) * 0.5f) + forward * depthCentre;
        // Whole texels only, so that the map does not shimmer as the view moves.
        const double snapX = SignedRemainder(double(Dot(centre, right)), double(cascade.texelWidth));
        const double snapY = SignedRemainder(double(Dot(centre, up)), double(cascade.texelHeight));
        centre = centre - right * float(snapX) - up * float(snapY);
        // The view point sits outside the depth range. With halfDepth 10 it is 11 units before the
        // centre, the box lies at depths 1 to 21, and the planes at 1 and 22 enclose it.
        const Vector3f position = centre - forward * (1.1f * halfDepth);
        cascade.projectionNear = 0.1f * halfDepth;
        cascade.projectionFar = 2.2f * halfDepth;
        cascade.projection.SetOrtho(-extentX * 0.5f, extentX * 0.5f, -extentY * 0.5f, extentY * 0.5f,
                                    cascade.projectionNear, cascade.projectionFar);
        Matrix4x4f lightMatrix;
        // The third axis is negated because the projection looks down negative z.
        lightMatrix.SetPositionAndAxes(position, right, up, -forward);
        if (!lightMatrix.InvertAffine(cascade.lightMatrix))
            continue;
        cascade.viewProjection = Multiply(cascade.projection, cascade.lightMatrix);
        cascade.worldToShadow = Multiply(bias, cascade.viewProjection);
        cascade.valid = true;
    }
    for (int k = 0; k < kMaxShadowCascades; ++k)
    {
        const ShadowCascadeInfo& cascade = cascades[k];
        const bool sphere = stable && cascade.valid;
        // Only a valid stable cascade stores a real sphere, with its squared radius in w. The
        // others get a zero centre, and entries from cascadeCount up keep the values set in
        // RenderShadowMap.
        const Vector3f c = sphere ? cascade.sphereCenter : Vector3f(0.0f, 0.0f, 0.0f);
        const float r = sphere ? cascade.sphereRadius : -1e9f;
        if (k < cascadeCount)
            data.splitSpheres[k] = Vector4f(c.x, c.y, c.z, r * r);
    }
    // Needs the finished cascades and split spheres, and must come before the draws, which pick
    // casters by these masks.
    CalculateCascadeCasterMasks(lists.casters.data(), lists.casters.size(), cascades, cascadeCount, lightToWorld,
                                forward, data);

    ShadowSettings& shadows = const_cast<Light&>(light).GetShadows();
    const GraphicsCaps& caps = GetGraphicsCaps();
    float normalBias = shadows.m_NormalBias;
    // The normal bias is raised only when soft shadows will really be used: the light asks for
    // them and the device and the settings both allow them.
    if (shadows.m_Type == 2 && caps.shaderLevel >= 30 && caps.hasShadowCollectorPass && IsSoftShadowAllowed())
        normalBias *= 2.5f;
    int firstDrawn = -1;
    bool drawn[kMaxShadowCascades] = {};
    for (int k = 0; k < cascadeCount && k < kMaxShadowCascades; ++k)
    {
        const ShadowCascadeInfo& cascade = cascades[k];
        const int column = k % columns, row = k / columns;
        if (!cascade.valid)
        {
            outMatrices[k].SetIdentity();
            continue;
        }
        SetDeviceMatrices(device, cascade.projection, cascade.lightMatrix);
        // Element 10 is the change in clip depth per unit of view depth, which turns the light's
        // bias into clip units. It is read back after SetDeviceMatrices, so it belongs to this
        // cascade. The minus sign cancels the negative scale of a view down negative z.
        const float p22 = device.GetProjectionMatrix()[10];
        SetBuiltin(device, "vantu_LightShadowBias",
                   Vector4f(-(shadows.m_Bias * p22), 1.0f,
                            normalBias * std::max(cascade.texelWidth, cascade.texelHeight), 0.0f));
        SetProjectionParams(context, cascade.projectionNear, cascade.projectionFar);
        Matrix4x4f tile;
        tile.SetIdentity();
        // Squeezes the 0..1 map coordinates into the cascade's tile. Of four cascades, k = 3 lies
        // at column 1, row 1, so x = 0.5 becomes 0.5 * 0.5 + 0.5 = 0.75.
        tile[0] = 1.0f / float(columns);
        tile[5] = 1.0f / float(rows);
        tile[12] = float(column) / float(columns);
        tile[13] = float(row) / float(rows);
        outMatrices[k] = Multiply(tile, cascade.worldToShadow);
        int viewport[4] = {column * tileWidth, row * tileHeight, tileWidth, tileHeight};
        // A single map keeps a one-texel border at its cleared value, so a lookup at the edge
        // finds no caster. A 1024 map is drawn into texels 1 to 1022.
        if (cascadeCount == 1)
        {
            viewport[0] = viewport[1] = 1;
            viewport[2] = width - 2;
            viewport[3] = height - 2;
        }
        device.SetViewport(viewport);
        RenderShadowCasters(k, lists.casters.data(), lists.casters.size(), lists.draws.data(), data, context);
        drawn[k] = true;
        if (firstDrawn < 0)
            firstDrawn = k;
    }
    // Copied before the loop below overwrites entries. A skipped cascade takes the matrix of the
    // first one drawn: if 0 was skipped and 1 drawn, both use the matrix of 1.
    const Matrix4x4f fallback = outMatrices[firstDrawn >= 0 ? firstDrawn : kMaxShadowCascades - 1];
    for (int k = 0; k < cascadeCount && k < kMaxShadowCascades; ++k)
        if (!drawn[k])
            outMatrices[k] = fallback;
}

void RenderPoint(const ActiveLight& active, CasterLists& lists, RenderTexture& map, const ShadowCullData& data,
                 ShaderGlobalState& context)
{
    GfxDevice& device = *GetGfxDevice();
    const Light& light = *active.light;
    const Vector3f position = light.GetWorldPosition();
    const float range = light.GetRange();
    SetBuiltin(device, "_LightPositionRange", Vector4f(position.x, position.y, position.z, 1.0f / range));
    SetBuiltin(device, "_WorldSpaceLightPos0", Vector4f(position.x, position.y, position.z, 1.0f));
    // Rows of each face's view rotation. The view looks down negative z, so the negated third row
    // is the face's direction: face 0 looks along +x, and a point 5 units that way gets view z =
    // -5. The order is +x, -x, +y, -y, +z, -z.
    static const Vector3f kFaceRows[6][3] = {
        {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
        {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
    };
    // The near plane shrinks with small lights: range 10 gives 0.01 and range 0.5 gives 0.005. The
    // far plane lies 1% past the range, so casters right at the limit are not clipped.
    const float nearPlane = std::min(0.01f, 0.01f * range);
    const float farPlane = range * 1.01f;
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(&map, 0, face, kShadowMapActivation);
        device.Clear(kClearAllBuffers, white, 1.0f, 0);
        Matrix4x4f rotation, translation;
        rotation.SetIdentity();
        rotation.SetRows3(kFaceRows[face][0], kFaceRows[face][1], kFaceRows[face][2]);
        translation.SetTranslate(-position);
        // The translation is the right factor and so applies first, moving the light to the origin
        // before the turn.
        const Matrix4x4f view = Multiply(rotation, translation);
        SetDeviceMatrices(device, projection, view);
        SetProjectionParams(context, nearPlane, farPlane);
        Plane planes[6];
        ExtractProjectionPlanes(Multiply(projection, view), planes);
        // The mask is rewritten for every face before its draw. The value 15 tests planes 0 to 3
        // and leaves out 4 and 5.
        for (ShadowCasterRecord& caster : lists.casters)
            caster.cascadeMask = IntersectAABBPlaneMask(*caster.worldBox, planes, 15) ? 1u : 0u;
        RenderShadowCasters(0, lists.casters.data(), lists.casters.size(), lists.draws.data(), data, context);
    }
}

void RenderSpot(const ActiveLight& active, CasterLists& lists, RenderTexture& map, const ShadowCullData& data,
                ShaderGlobalState& context, Matrix4x4f outMatrices[kMaxShadowCascades])
{
    GfxDevice& device = *GetGfxDevice();
    Light& light = *active.light;
    const Vector3f position = light.GetWorldPosition();
    SetBuiltin(device, "_WorldSpaceLightPos0", Vector4f(position.x, position.y, position.z, 1.0f));
    RenderTexture::SetActive(&map, 0, -1, kShadowMapActivation);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    device.Clear(kClearAllBuffers, white, 1.0f, 0);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    // The light shines along its positive z while the projection looks down negative z, so z is
    // mirrored: a point 5 units ahead of the light gets view z = -5.
    const Matrix4x4f view = Multiply(flip, light.GetWorldToLightMatrix());
    const float range = light.GetRange();
    const float nearPlane = 0.04f * range;
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(light.GetSpotCotangent(), nearPlane, range);
    SetDeviceMatrices(device, projection, view);
    float bias = light.GetShadows().m_Bias;
    // OpenGL clip depth runs from -1 to 1, twice the length of a 0 to 1 range, so the same offset
    // needs twice the value.
    if (device.UsesOpenGLDepthRange())
        bias *= 2.0f;
    SetBuiltin(device, "vantu_LightShadowBias", Vector4f(bias, 0.0f, 0.0f, 0.0f));
    // Only entry 0 is needed for a spot light; RenderShadowMap has already zeroed the other three.
    outMatrices[0] = Multiply(ShadowBiasMatrix(), Multiply(projection, view));
    SetProjectionParams(context, nearPlane, range);
    RenderShadowCasters(0, lists.casters.data(), lists.casters.size(), lists.draws.data(), data, context);
}
}  // namespace

// On success the caller holds a temporary pool texture and has to see that it is released. Point
// lights leave outMatrices[0] untouched, as their map is a cube.
RenderTexture* RenderShadowMap(ShadowCullData& data, const ActiveLight& active, const MinMaxAABB& receiverBounds,
                               ShaderGlobalState& context, Matrix4x4f outMatrices[kMaxShadowCascades])
{
    GfxDevice* device = GetGfxDevice();
    RenderTexturePool* pool = GetRenderTexturePool();
    if (receiverBounds.IsEmpty() || device == nullptr || pool == nullptr || active.light == nullptr ||
        data.camera == nullptr)
        return nullptr;
    Light& light = *active.light;
    const int type = light.GetType();
    // Higher light resolutions give a smaller shift: setting 3 gives 0 and setting 0 gives 3.
    data.resolutionShift = 3 - light.GetShadowResolution();

    const ShadowQuality quality = GetCurrentShadowQuality();
    const ShadowMapDevice mapDevice = GetShadowMapDevice();
    int cascadeCount = 1;
    if (type == kLightDirectional && !data.camera->GetOrthographic())
    {
        // Without a shadow collector the count is forced to one. Orthographic cameras and the
        // other light types also use a single split.
        cascadeCount = ClampShadowCascadeCount(mapDevice.hasShadowCollector ? quality.cascades : 1);
        CalculateCascadeSplits(cascadeCount, data.splitDistances, data.splitFractions, data.nearClip,
                               data.shadowDistance, quality);
    }
    else
    {
        CalculateCascadeSplits(1, data.splitDistances, data.splitFractions, data.nearClip, data.shadowDistance,
                               quality);
    }
    data.cascadeCount = cascadeCount;
    for (int k = 0; k < kMaxShadowCascades; ++k)
    {
        // Reset for every map, so spheres from the previous light cannot linger. Negative infinity
        // as a squared radius can contain no point.
        data.splitSpheres[k] = Vector4f(0.0f, 0.0f, 0.0f, -INFINITY);
        if (k >= cascadeCount)
            std::memset(outMatrices[k].GetPtr(), 0, sizeof(float) * 16);
    }

    const int size = CalculateShadowMapSize(type, data.viewWidth, data.viewHeight, active.screenRect,
                                            data.resolutionShift, mapDevice);
    int width = size, height = size;
    // Two cascades lie side by side, so half the height keeps their tiles square: 2048 by 1024
    // gives two tiles of 1024.
    if (type == kLightDirectional && cascadeCount == 2)
        height = size / 2;
    const int format = ChooseShadowMapFormat(type, mapDevice);
    if (format < 0)
        return nullptr;
    const bool cube = type == kLightPoint;
    FitShadowMapToMemory(width, height, format, cube, mapDevice);
    // Tested after the memory fit, because that step can change both dimensions.
    if (width <= 4 || height <= 4)
        return nullptr;
    RenderTexture* map = pool->GetTemporaryTexture(width, height, kDepthFormat16, format, cube ? 1u : 0u, 1, 1);
    if (map == nullptr)
        return nullptr;
    map->SetName("Shadowmap");
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Filtering applies only to the native shadow map format. The force flag wins over everything
    // else; otherwise filtering must not be disabled and needs either the collector pass or a
    // light with shadow type 2.
    const bool filtered =
        format == kRTFormatShadowMap &&
        (caps.forceShadowMapFiltering ||
         (!caps.noShadowMapFiltering && (caps.hasShadowCollectorPass || light.GetShadowsType() == 2)));
    // Through the setter: a map the pool hands back again already has its
    // sampler, which a bare settings change would leave as it was.
    map->SetFilterMode(filtered ? 1 : 0);
    if (!map->IsCreated() && !map->Create())
    {
        // From here until the final return, every failing exit has to give the map back to the
        // pool.
        pool->ReleaseTemporaryTexture(map);
        return nullptr;
    }

    CasterLists lists;
    if (active.shadowedLight != nullptr)
        CollectCasters(*active.shadowedLight, data, type == kLightDirectional, lists);
    // No casters means no shadow, so the light goes on without a map and the device state has not
    // been touched.
    if (lists.casters.empty())
    {
        pool->ReleaseTemporaryTexture(map);
        return nullptr;
    }
    // Built only after the last early return and destroyed when the function ends, so the caller
    // gets its own target and matrices back along with the map.
    SavedShadowDeviceState saved(*device);
    // The directional fit needs finite bounds for its origin and depth range. This case arises
    // when every caster lies outside the camera's view.
    if (lists.visibleBounds.IsEmpty())
        lists.visibleBounds = receiverBounds;
    // The cube face views are pure rotations with determinant 1, while the spot and directional
    // views negate an axis. Triangle winding therefore comes out opposite for point lights, and
    // the front face has to be flipped.
    device->SetUserBackfaceMode(type == kLightPoint);
    switch (type)
    {
        case kLightDirectional:
            RenderDirectional(data, active, receiverBounds, lists, *map, cascadeCount, context, outMatrices);
            break;
        case kLightPoint:
            RenderPoint(active, lists, *map, data, context);
            break;
        default:
            RenderSpot(active, lists, *map, data, context, outMatrices);
            break;
    }
    return map;
}
