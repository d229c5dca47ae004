#include "Runtime/Camera/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GrabPassCamera.h"
#include "Runtime/Camera/IGUILayerRenderer.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/ReplacementRenderLoop.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/StoredBitField.h"
#include "Runtime/GameObjects/StoredRect.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Startup/ITerrainManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
class CameraScriptHooks final : public IScriptCameraHooks
{
public:
    void AddImageFilter(Object* camera, Object* behaviour, ScriptImageFilterCallback callback, bool transformsToLDR,
                        bool opaque) override
    {
        if (camera != nullptr && camera->IsDerivedFromClassID(ClassID(Camera)))
            static_cast<Camera*>(camera)->AddImageFilter({behaviour, callback, transformsToLDR, opaque});
    }
    void RemoveImageFilter(Object* camera, Object* behaviour, ScriptImageFilterCallback callback) override
    {
        if (camera != nullptr && camera->IsDerivedFromClassID(ClassID(Camera)))
            static_cast<Camera*>(camera)->RemoveImageFilter(behaviour, callback);
    }
};

CameraScriptHooks s_ScriptHooks;
CameraShaderNames s_ShaderNames = {-1, -1, -1, -1, -1, -1};

const float kConversionEpsilon = 0.0000001f;
const float kDistanceEpsilon = 0.000001f;

void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Camera*>(receiver)->TransformChanged();
}

Vector4f MultiplyPoint4(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector4f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                    m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14], m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15]);
}

Vector3f Row3(const Matrix4x4f& m, int row)
{
    return Vector3f(m.Get(row, 0), m.Get(row, 1), m.Get(row, 2));
}
}  // namespace

Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_TargetColorSurfaceCount(1),
      m_TargetDepthSurface(nullptr),
      m_ExplicitTargetTexture(nullptr),
      m_CurrentTargetTexture(nullptr),
      m_DepthTexture(nullptr),
      m_DepthNormalsTexture(nullptr),
      m_CullingMask(0xFFFFFFFFu),
      m_EventMask(0xFFFFFFFFu),
      m_Velocity(0.0f, 0.0f, 0.0f),
      m_LastPosition(0.0f, 0.0f, 0.0f),
      m_TransparencySortMode(0),
      m_DepthTextureMode(0),
      m_ImplicitWorldToCamera(true),
      m_ImplicitProjection(true),
      m_ImplicitNonObliqueProjection(true),
      m_ImplicitAspect(true),
      m_OcclusionCulling(true),
      m_LayerCullSpherical(false),
      m_IsRendering(false),
      m_IsCulling(false),
      m_StereoSeparation(0.022f),
      m_StereoConvergence(10.0f),
      m_RenderLoop(RenderLoop::Create(*this)),
      m_CommandBuffers(InitCameraEventLists()),
      m_IntermediateRenderers(VANTU_NEW(IntermediateRenderers, kMemRenderer))
{
    m_WorldToCameraMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldToClipMatrix.SetIdentity();
    m_NonObliqueProjection.SetIdentity();
    m_CameraToWorldMatrix.SetIdentity();
    m_CameraToWorldDirty = true;
    std::fill(m_TargetColorSurfaces, m_TargetColorSurfaces + kMaxTargetColorSurfaces, nullptr);
    std::fill(m_LayerCullDistances, m_LayerCullDistances + 32, 0.0f);
    m_NonObliqueProjectionDirty = true;
    Reset();
}

namespace
{
uint32_t s_DepthChanges = 0;
}  // namespace

uint32_t Camera::GetDepthChangeCount()
{
    return AtomicLoad<kAtomicRelaxed>(&s_DepthChanges);
}

// Cameras are also made and read on the loading thread.
void Camera::NoteDepthChange()
{
    AtomicAdd<kAtomicRelaxed>(&s_DepthChanges, 1u);
}

Camera::~Camera()
{
    VANTU_DELETE(m_IntermediateRenderers, kMemRenderer);
    DestroyCameraEventLists(m_CommandBuffers);
    RenderLoop::Destroy(m_RenderLoop);
}

void Camera::Reset()
{
    Super::Reset();
    m_NormalizedViewPortRect = Rectf{0.0f, 0.0f, 1.0f, 1.0f};
    m_ScreenRectCache.valid = false;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
    m_Depth = 0.0f;
    NoteDepthChange();
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = false;
    m_TransparencySortMode = 0;
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    m_ClearFlags = 1;
    m_TargetDisplay = 0;
    m_WorldToCameraDirty = m_ProjectionDirty = m_WorldToClipDirty = true;
}

template <class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_TargetTexture, "m_TargetTexture");
        return;
    }
    else
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_ClearFlags, "m_ClearFlags");
        ColorRGBAfField background{m_BackGroundColor};
        transfer.Transfer(background, "m_BackGroundColor");
        StoredRect viewport{m_NormalizedViewPortRect};
        transfer.Transfer(viewport, "m_NormalizedViewPortRect");
        transfer.Transfer(m_NearClip, "near clip plane");
        transfer.Transfer(m_FarClip, "far clip plane");
        transfer.Transfer(m_FieldOfView, "field of view");
        transfer.Transfer(m_Orthographic, "orthographic");
        transfer.Align();
        transfer.Transfer(m_OrthographicSize, "orthographic size");
        const float depthBefore = m_Depth;
        transfer.Transfer(m_Depth, "m_Depth");
        if (!(m_Depth == depthBefore))
            NoteDepthChange();
        StoredBitField cullingMask{m_CullingMask};
        transfer.Transfer(cullingMask, "m_CullingMask");
        transfer.Transfer(m_RenderingPath, "m_RenderingPath");
        transfer.Transfer(m_TargetTexture, "m_TargetTexture");
        transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
        transfer.Transfer(m_HDR, "m_HDR");
        transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
        transfer.Align();
        transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
        transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    }
}

void Camera::CleanupBeforeDestroy()
{
    RemoveAllCommandBuffers();
    if (RenderTexture* target = m_TargetTexture)
        target->Release();
    Super::CleanupBeforeDestroy();
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 3);
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if ((mode & 1) == 0 && IsAddedToManager())
    {
        GetRenderManager().RemoveCamera(this);
        GetRenderManager().AddCamera(this);
    }
    m_WorldToCameraDirty = m_ProjectionDirty = m_WorldToClipDirty = true;
    m_NonObliqueProjectionDirty = true;
    RecomputeImplicitAspect();
    WarnIfHDRUnavailable();
}

void Camera::AddToManager()
{
    GetRenderManager().AddCamera(this);
    RecomputeImplicitAspect();
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    if (m_TargetDisplay >= uint32_t(GetDisplayCount()))
        SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    GetRenderManager().RemoveCamera(this);
}

void Camera::TransformChanged()
{
    m_WorldToCameraDirty = true;
    m_WorldToClipDirty = true;
}

Vector3f Camera::GetPosition() const
{
    const Vantu::GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    m_ScreenRectCache.valid = false;
    RecomputeImplicitAspect();
}

Rectf Camera::GetTargetRect(bool windowRelative) const
{
    if (const RenderTexture* texture = m_TargetTexture)
        return Rectf{0.0f, 0.0f, float(texture->GetWidth()), float(texture->GetHeight())};
    // The back buffer is the window, whose rectangle the manager keeps.
    if (m_TargetColorSurfaces[0] != nullptr && !m_TargetColorSurfaces[0]->backBuffer)
        return Rectf{0.0f, 0.0f, float(m_TargetColorSurfaces[0]->width), float(m_TargetColorSurfaces[0]->height)};
    Rectf target = GetRenderManager().GetWindowRect();
    if (windowRelative)
        target.x = target.y = 0.0f;
    return target;
}

Rectf Camera::GetPixelRect(bool windowRelative) const
{
    const Rectf target = GetTargetRect(windowRelative);
    const Rectf& viewport = m_NormalizedViewPortRect;
    const float x = viewport.x * target.width + target.x;
    const float y = viewport.y * target.height + target.y;
    Rectf pixels;
    pixels.x = std::max(x, target.x);
    pixels.y = std::max(y, target.y);
    pixels.width = std::max(0.0f, std::min(x + viewport.width * target.width, target.x + target.width) - pixels.x);
    pixels.height = std::max(0.0f, std::min(y + viewport.height * target.height, target.y + target.height) - pixels.y);
    return pixels;
}

void Camera::SetPixelRect(const Rectf& rect)
{
    const Rectf target = GetTargetRect(true);
    if (target.width > 0.0f && target.height > 0.0f)
        m_NormalizedViewPortRect = Rectf{rect.x / target.width, rect.y / target.height, rect.width / target.width,
                                         rect.height / target.height};
    else
        m_NormalizedViewPortRect = Rectf{0.0f, 0.0f, 0.0f, 0.0f};
    m_ScreenRectCache.valid = false;
    RecomputeImplicitAspect();
}

Rectf Camera::GetScreenRect() const
{
    // Conversions ask for it per point; the rectangle of a screen camera
    // changes only with the window, the viewport and the target surface,
    // whose changes drop the cache.
    ScreenRectCache& cache = m_ScreenRectCache;
    if (IsScreenRectCached())
        return cache.rect;
    int pixels[4];
    RoundToPixelRect(GetPixelRect(true), pixels);
    const Rectf rect{float(pixels[0]), float(pixels[1]), float(pixels[2]), float(pixels[3])};
    cache.valid = m_TargetTexture.GetInstanceID() == 0;
    cache.windowGeneration = RenderManager::GetWindowRectGeneration();
    cache.rect = rect;
    cache.halfWidth = rect.width * 0.5f;
    cache.halfHeight = rect.height * 0.5f;
    return rect;
}

Rectf Camera::GetRenderRect() const
{
    const RenderTexture* target = m_TargetTexture;
    if (m_CurrentTargetTexture == nullptr || m_CurrentTargetTexture == target)
        return GetPixelRect(false);
    return Rectf{0.0f, 0.0f, float(m_CurrentTargetTexture->GetWidth()), float(m_CurrentTargetTexture->GetHeight())};
}

void Camera::MarkProjectionDirty()
{
    m_ProjectionDirty = true;
    m_WorldToClipDirty = true;
    m_NonObliqueProjectionDirty = true;
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionDirty();
}

void Camera::SetFieldOfView(float degrees)
{
    m_FieldOfView = degrees;
    MarkProjectionDirty();
}

void Camera::SetNear(float nearPlane)
{
    m_NearClip = nearPlane;
    MarkProjectionDirty();
}

void Camera::SetFar(float farPlane)
{
    m_FarClip = farPlane;
    MarkProjectionDirty();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

void Camera::ResetAspect()
{
    const Rectf pixels = GetPixelRect(true);
    m_Aspect = pixels.height != 0.0f ? pixels.width / pixels.height : 1.0f;
    m_ImplicitAspect = true;
    MarkProjectionDirty();
}

void Camera::RecomputeImplicitAspect()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetLayerCullDistances(const float distances[32])
{
    std::copy(distances, distances + 32, m_LayerCullDistances);
}

Matrix4x4f Camera::GetImplicitProjectionForPlanes(float nearPlane, float farPlane) const
{
    Matrix4x4f projection;
    if (m_Orthographic)
        projection.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                            m_OrthographicSize, nearPlane, farPlane);
    else
        projection.SetPerspective(m_FieldOfView, m_Aspect, nearPlane, farPlane);
    return projection;
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ProjectionDirty && m_ImplicitProjection)
    {
        m_ProjectionMatrix = GetImplicitProjectionForPlanes(m_NearClip, m_FarClip);
        m_ProjectionDirty = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjection = false;
    m_WorldToClipDirty = true;
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_NonObliqueProjection = matrix;
        m_ImplicitNonObliqueProjection = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    m_ImplicitNonObliqueProjection = true;
    MarkProjectionDirty();
}

const Matrix4x4f& Camera::GetNonObliqueProjectionMatrix() const
{
    if (m_NonObliqueProjectionDirty && m_ImplicitNonObliqueProjection)
    {
        m_NonObliqueProjection = GetImplicitProjectionForPlanes(m_NearClip, m_FarClip);
        m_NonObliqueProjectionDirty = false;
    }
    return m_NonObliqueProjection;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_WorldToCameraDirty && m_ImplicitWorldToCamera)
    {
        const Vantu::GameObject* gameObject = GetGameObject();
        const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        if (transform != nullptr)
            MultiplyMatrices4x4(flip, transform->GetInverseWorldRigidMatrix(), m_WorldToCameraMatrix);
        else
            m_WorldToCameraMatrix = flip;
        m_WorldToCameraDirty = false;
        m_CameraToWorldDirty = true;
    }
    return m_WorldToCameraMatrix;
}

const Matrix4x4f& Camera::GetCameraToWorldMatrix() const
{
    // Conversions ask for it per point: invert once per change of the view.
    const Matrix4x4f& worldToCamera = GetWorldToCameraMatrix();
    if (m_CameraToWorldDirty)
    {
        InvertMatrix4x4Full(worldToCamera, m_CameraToWorldMatrix);
        m_CameraToWorldDirty = false;
    }
    return m_CameraToWorldMatrix;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCamera = false;
    m_WorldToClipDirty = true;
    m_CameraToWorldDirty = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCamera = true;
    m_WorldToCameraDirty = true;
    m_WorldToClipDirty = true;
    m_CameraToWorldDirty = true;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_WorldToClipDirty)
    {
        MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_WorldToClipMatrix);
        m_WorldToClipDirty = false;
    }
    return m_WorldToClipMatrix;
}

namespace
{
bool HasOffDiagonalTerms(const Matrix4x4f& m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && m.Get(row, column) != 0.0f)
                return true;
    return false;
}
}  // namespace

float Camera::GetProjectionNear() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjection || HasOffDiagonalTerms(m))
        return m_NearClip;
    return -(m.Get(3, 3) + m.Get(2, 3)) / Magnitude(Row3(m, 3) + Row3(m, 2));
}

float Camera::GetProjectionFar() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjection || HasOffDiagonalTerms(m))
        return m_FarClip;
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(Row3(m, 3) - Row3(m, 2));
}

Matrix4x4f Camera::GetProjectionForNearPlane(float nearPlane) const
{
    if (m_ImplicitNonObliqueProjection)
        return GetImplicitProjectionForPlanes(nearPlane, m_FarClip);
    // An explicit off-centre frustum scaled to the new near plane.
    const Matrix4x4f& p = GetNonObliqueProjectionMatrix();
    const float n = m_NearClip;
    const float k = nearPlane / n;
    const float c = 2.0f * n / p.Get(0, 0);
    const float a = 2.0f * n / p.Get(1, 1);
    const float d = p.Get(0, 2) + 1.0f;
    const float e = p.Get(1, 2) + 1.0f;
    Matrix4x4f result;
    result.SetFrustum(k * c * (d / 2.0f - 1.0f), k * c * d / 2.0f, k * a * e / 2.0f, k * a * (e / 2.0f - 1.0f),
                      nearPlane, m_FarClip);
    return result;
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    if (texture != nullptr)
    {
        const RenderSurfaceHandle color = texture->GetColorSurface();
        SetTargetBuffers(texture, 1, &color, texture->GetDepthSurface(), nullptr);
        return;
    }
    GfxDevice* device = IsGfxDevicePresent() ? GetGfxDevice() : nullptr;
    const RenderSurfaceHandle color = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    SetTargetBuffers(nullptr, 1, &color, device != nullptr ? device->GetBackBufferDepthSurface() : nullptr, nullptr);
}

void Camera::SetTargetBuffers(RenderTexture* texture, int count, const RenderSurfaceHandle* colorSurfaces,
                              RenderSurfaceHandle depthSurface, RenderTexture* explicitTexture)
{
    count = std::clamp(count, 0, int(kMaxTargetColorSurfaces));
    const PPtr<RenderTexture> reference(texture);
    if (reference == m_TargetTexture)
    {
        const bool sameSurfaces = count == m_TargetColorSurfaceCount && depthSurface == m_TargetDepthSurface &&
                                  std::equal(colorSurfaces, colorSurfaces + count, m_TargetColorSurfaces);
        if (texture != nullptr || sameSurfaces)
            return;
    }
    const bool hadNoTarget = m_TargetTexture.GetInstanceID() == 0 && m_ExplicitTargetTexture == nullptr;
    m_TargetTexture = reference;
    std::copy(colorSurfaces, colorSurfaces + count, m_TargetColorSurfaces);
    std::fill(m_TargetColorSurfaces + count, m_TargetColorSurfaces + kMaxTargetColorSurfaces, nullptr);
    m_TargetColorSurfaceCount = count;
    m_TargetDepthSurface = depthSurface;
    m_ExplicitTargetTexture = explicitTexture;
    m_ScreenRectCache.valid = false;
    RecomputeImplicitAspect();

    if (!IsAddedToManager())
        return;
    RenderManager& manager = GetRenderManager();
    const bool wasCurrent = manager.GetCurrentCamera() == this;
    manager.RemoveCamera(this);
    manager.AddCamera(this);
    if (wasCurrent && !hadNoTarget && (texture != nullptr || explicitTexture != nullptr))
        manager.SetCurrentCamera(this);
}

bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    if (v.width <= 0.00001f || v.height <= 0.00001f)
        return false;
    if (v.x >= 1.0f || v.x + v.width <= 0.0f || v.y >= 1.0f || v.y + v.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f;
}

Vector3f Camera::WorldToScreenPointSlow(const Vector3f& point, bool* ok) const
{
    const Vector4f clip = MultiplyPoint4(GetWorldToClipMatrix(), point);
    if (std::fabs(clip.w) <= kConversionEpsilon)
    {
        if (ok != nullptr)
            *ok = false;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    const Rectf rect = GetScreenRect();
    const float inverseW = 1.0f / clip.w;
    const Matrix4x4f& cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f position(cameraToWorld[12], cameraToWorld[13], cameraToWorld[14]);
    const Vector3f axis(cameraToWorld[8], cameraToWorld[9], cameraToWorld[10]);
    if (ok != nullptr)
        *ok = true;
    return Vector3f(rect.x + (clip.x * inverseW + 1.0f) * rect.width * 0.5f,
                    rect.y + (clip.y * inverseW + 1.0f) * rect.height * 0.5f, -Dot(point - position, axis));
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point, bool* ok) const
{
    if (ok != nullptr)
        *ok = false;
    const Rectf rect = GetScreenRect();
    Matrix4x4f clipToWorld;
    if (!InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f device(2.0f * (point.x - rect.x) / rect.width - 1.0f, 2.0f * (point.y - rect.y) / rect.height - 1.0f,
                          0.95f);
    const Vector4f unprojected = MultiplyPoint4(clipToWorld, device);
    if (std::fabs(unprojected.w) <= kConversionEpsilon)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f world = Vector3f(unprojected.x, unprojected.y, unprojected.z) * (1.0f / unprojected.w);
    const Matrix4x4f& cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f position(cameraToWorld[12], cameraToWorld[13], cameraToWorld[14]);
    const Vector3f forward = -Vector3f(cameraToWorld[8], cameraToWorld[9], cameraToWorld[10]);
    const Vector3f toPoint = world - position;
    const float along = Dot(toPoint, forward);
    if (std::fabs(along) < kDistanceEpsilon)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (ok != nullptr)
        *ok = true;
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f &&
                              clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    if (!orthographic)
        return position + toPoint * (point.z / along);
    return world + forward * ((point.z - along) / SqrMagnitude(forward));
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(point));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf r = GetPixelRect(true);
    return Vector3f((point.x - r.x) / r.width, (point.y - r.y) / r.height, point.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf r = GetPixelRect(true);
    return Vector3f(r.x + point.x * r.width, r.y + point.y * r.height, point.z);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(point));
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& point) const
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetProjectionMatrix(), inverse);
    const Vector3f device(2.0f * point.x - 1.0f, 2.0f * point.y - 1.0f,
                          2.0f * (point.z - m_NearClip) / m_FarClip - 1.0f);
    const Vector4f p = MultiplyPoint4(inverse, device);
    if (std::fabs(p.w) <= kConversionEpsilon)
        return Vector3f(0.0f, 0.0f, point.z);
    return Vector3f(p.x / p.w, p.y / p.w, point.z);
}

Ray Camera::ScreenPointToRay(const Vector3f& point) const
{
    const Matrix4x4f& cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f position(cameraToWorld[12], cameraToWorld[13], cameraToWorld[14]);
    Ray failed{position, Vector3f(0.0f, 0.0f, 1.0f)};
    bool ok = false;
    const Vector3f nearPoint = ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip), &ok);
    if (!ok)
        return failed;
    if (m_Orthographic)
    {
        const Vector3f forward = -Vector3f(cameraToWorld[8], cameraToWorld[9], cameraToWorld[10]);
        return Ray{nearPoint, Normalize(forward)};
    }
    const Vector3f farPoint = ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip + 1000.0f), &ok);
    if (!ok)
        return failed;
    return Ray{nearPoint, Normalize(farPoint - nearPoint)};
}

float Camera::GetFarPlaneWorldWidth() const
{
    const Rectf rect = GetScreenRect();
    const Vector3f left = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClip));
    const Vector3f right = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClip));
    return Magnitude(right - left);
}

namespace
{
// A camera message goes to every component of the camera's game object and
// then to the managed camera class's event, which scripts subscribe to
// without a component of their own.
void SendCameraEvent(Camera& camera, const MessageIdentifier& message, ScriptingMethod CommonScriptingClasses::*fire)
{
    if (Vantu::GameObject* gameObject = camera.GetGameObject())
    {
        MessageData data;
        gameObject->SendMessageAny(message, data);
    }
    ScriptManager* scripts = GetScriptManagerPtr();
    if (scripts == nullptr)
        return;
    const ScriptingMethod method = scripts->GetCommonClasses().*fire;
    if (!method.IsNull())
        ScriptingInvocation::CallMethodWithEngineObject(method, &camera);
}

void SetGlobalKeyword(ShaderGlobalState& state, int keyword, bool on)
{
    ShaderKeywordSet keywords;
    keywords.words[0] = state.globalKeywords[0];
    keywords.words[1] = state.globalKeywords[1];
    if (on)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
    state.globalKeywords[0] = keywords.words[0];
    state.globalKeywords[1] = keywords.words[1];
}

bool IsActiveAndEnabled(const Camera& camera)
{
    const Vantu::GameObject* gameObject = camera.GetGameObject();
    return camera.GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// Cull request bits: cull a disabled camera (explicit renders), use
// occlusion data, cull lights and shadow casters too.
const int kCullRequestExplicit = 1;
const int kCullRequestOcclusion = 2;
const int kCullRequestLights = 4;
}  // namespace

void Camera::Cull(CullResults& results)
{
    CullWithRequest(results, kCullRequestLights | (m_OcclusionCulling ? kCullRequestOcclusion : 0));
}

void Camera::CustomCull(CullResults& results)
{
    CullWithRequest(results,
                    kCullRequestExplicit | kCullRequestLights | (m_OcclusionCulling ? kCullRequestOcclusion : 0));
}

void Camera::CullWithRequest(CullResults& results, int request)
{
    if (m_IsCulling)
    {
        ErrorStringObject("Recursive culling with the same camera is not possible.", GetInstanceID());
        return;
    }
    if (!IsValidToRender())
        return;
    SendCameraEvent(*this, kOnPreCull, &CommonScriptingClasses::cameraFireOnPreCull);
    if (!IsActiveAndEnabled(*this) && (request & kCullRequestExplicit) == 0)
        return;

    m_IsCulling = true;
    // Terrains hand this camera their patches as one-frame renderers before
    // its lists are gathered, so they are culled with the scene.
    ITerrainManager* terrains = GetTerrainManagerInterface();
    if (terrains != nullptr && m_CullingMask != 0)
    {
        RenderManager& renderManager = GetRenderManager();
        Camera* current = renderManager.GetCurrentCamera();
        if (current != this)
            renderManager.SetCurrentCamera(this);
        terrains->CullAllTerrains(m_CullingMask);
        if (current != this)
            renderManager.SetCurrentCamera(current);
    }
    RendererScene& scene = GetRendererScene();
    scene.UpdateDirtyBounds();
    SceneCullingParameters& parameters = results.parameters;
    Plane planes[6];
    ExtractProjectionPlanes(GetWorldToClipMatrix(), planes);
    parameters.SetCullingPlanes(planes, 6);
    parameters.cullingMask = m_CullingMask;
    parameters.worldToClipMatrix = GetWorldToClipMatrix();
    parameters.position = GetPosition();
    parameters.nearClip = m_NearClip;
    parameters.farClip = m_FarClip;
    parameters.cullingRequest = (uint32_t)request;
    parameters.cullLights = (request & kCullRequestLights) != 0;
    parameters.renderPath = m_RenderingPath;
    parameters.isForwardPath = m_RenderingPath == 1;
    // Which probe usages find light, for the light culling and the loops.
    if (ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>())
        lighting->GetLightProbePresence(parameters.bakedLightProbesPresent, parameters.realtimeLightProbesPresent);
    for (int layer = 0; layer < 32; ++layer)
    {
        // A distance of 0 leaves the layer at the far plane.
        parameters.layerCullDistances[layer] =
            m_LayerCullDistances[layer] != 0.0f || m_LayerCullSpherical ? m_LayerCullDistances[layer] : m_FarClip;
    }
    parameters.layerCullMode = m_LayerCullSpherical ? kLayerCullSpherical : kLayerCullPlanar;
    RendererList lists[kRendererListCount];
    scene.GetRendererLists(lists[kStaticRenderers], lists[kDynamicRenderers]);
    // This frame's one-frame draw requests are culled with the scene.
    scene.GetIntermediateRendererList(lists[kSceneIntermediateRenderers]);
    lists[kCameraIntermediateRenderers].nodes = m_IntermediateRenderers->GetSceneNodes();
    lists[kCameraIntermediateRenderers].bounds = m_IntermediateRenderers->GetBoundingBoxes();
    lists[kCameraIntermediateRenderers].count = m_IntermediateRenderers->GetCount();
    // The terrains' tree renderers this frame, culled as a list of their own.
    m_TreeNodes.clear();
    m_TreeBounds.clear();
    if (terrains != nullptr && m_CullingMask != 0)
    {
        const SceneNode* treeNodes = nullptr;
        const AABB* treeBounds = nullptr;
        const size_t trees = terrains->CollectTreeCullData(treeNodes, treeBounds);
        if (trees > 0 && treeNodes != nullptr && treeBounds != nullptr)
        {
            m_TreeNodes.assign(treeNodes, treeNodes + trees);
            m_TreeBounds.assign(treeBounds, treeBounds + trees);
        }
    }
    lists[kTreeRenderers].nodes = m_TreeNodes.data();
    lists[kTreeRenderers].bounds = m_TreeBounds.data();
    lists[kTreeRenderers].count = m_TreeNodes.size();
    // Occlusion data only for a camera that asks for it, and only while a
    // module is there to query it.
    const bool occlusion = (request & kCullRequestOcclusion) != 0 && GetOcclusionInterface() != nullptr;
    parameters.portalStates = occlusion ? scene.GetPortalStates() : nullptr;
    parameters.occlusionQueryFlags = 0;
    ComputeLODSelection(parameters);
    PrepareCullingOutput(results, occlusion ? scene.GetOcclusionData() : nullptr, lists);
    PrepareCameraShadowCulling(*this, parameters.position, results);
    CullScene(results);
    results.culled = 1;
    m_IsCulling = false;
}

void Camera::ComputeLODSelection(SceneCullingParameters& parameters)
{
    parameters.lodSelection = nullptr;
    parameters.lodSelectionCount = 0;
    parameters.lodFades = nullptr;
    IRendererServices* services = GetModuleInterface<IRendererServices>();
    const uint32_t slots = services != nullptr ? services->GetLODManagerHandleCount() : 0;
    if (slots == 0)
        return;
    // The arrays are sized whole before any slot is written: the tables
    // point into them.
    m_LODTables.assign(slots, LODSelectionTable());
    size_t total = 0;
    for (uint32_t slot = 0; slot < slots; ++slot)
    {
        m_LODTables[slot].groupCount = services->GetLODRecordCount(slot);
        total += m_LODTables[slot].groupCount;
    }
    m_LODMasks.resize(total);
    m_LODFades.resize(total);
    size_t offset = 0;
    const Vector3f position = GetPosition();
    for (uint32_t slot = 0; slot < slots; ++slot)
    {
        LODSelectionTable& table = m_LODTables[slot];
        if (table.groupCount == 0)
            continue;
        uint8_t* masks = m_LODMasks.data() + offset;
        float* fades = m_LODFades.data() + offset;
        services->ComputeLODs(slot, m_Orthographic, position, m_FieldOfView, m_OrthographicSize, masks, fades);
        table.activeLevelMasks = masks;
        table.fades = fades;
        offset += table.groupCount;
    }
    parameters.lodSelection = m_LODTables.data();
    parameters.lodSelectionCount = slots;
    parameters.lodFades = services;
}

void Camera::Render(CullResults& results, int renderFlags)
{
    if (!IsValidToRender() || !results.culled)
        return;
    if (m_IsRendering)
    {
        LogMessage(
            "Attempting to render from a camera that is currently rendering. Create a copy of the camera "
            "(Camera.CopyFrom) if you wish to do this.",
            0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrame();
    m_IsRendering = true;

    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    const float frameTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float inverseFrameTime = frameTime > 0.00001f ? 1.0f / frameTime : 1.0f;
    m_Velocity = (position - m_LastPosition) * inverseFrameTime;
    m_LastPosition = position;

    GetRenderManager().SetCurrentCamera(this);
    GlobalCallbackVelocity velocity = {m_Velocity.x, m_Velocity.y, m_Velocity.z};
    for (CameraVelocityCallback callback : GetGlobalCallbacks().beforeCameraRender.slots)
    {
        if (callback != nullptr)
            velocity = callback(*this, velocity);
    }

    const bool replacement = (renderFlags & kRenderFlagReplacement) != 0;
    if (!replacement)
        SendCameraEvent(*this, kOnPreRender, &CommonScriptingClasses::cameraFireOnPreRender);
    const int renderingPath = CalculateRenderingPath();
    PrepareDepthTextures(renderingPath, results);
    SetupRender((renderFlags & kSetupActivateTarget) | kSetupPrepareImageFilters);
    m_RenderLoop->Render(renderingPath, results, &m_ShadowMaps);
    if (!replacement)
        SendCameraEvent(*this, kOnPostRender, &CommonScriptingClasses::cameraFireOnPostRender);

    const bool enabled = IsActiveAndEnabled(*this) || (renderFlags & kRenderFlagExplicit) != 0;
    if (enabled)
    {
        if (!replacement)
        {
            GetRenderManager().InvokeOnRenderObject();
            if (IRendererServices* services = GetModuleInterface<IRendererServices>())
                services->RenderFlares();
        }
        m_RenderLoop->RunImageEffects(m_TargetTexture, false);
    }
    if (enabled)
    {
        ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>();
        if (lighting != nullptr && lighting->HasRealtimeGI())
            lighting->RunRealtimeGICameraStep(*this);
    }
    m_IsRendering = false;
    if (enabled && !replacement)
    {
        if (IGUILayerRenderer* gui = GetModuleInterface<IGUILayerRenderer>())
            gui->RenderGUILayer(*this);
    }
    if (enabled)
        ExecuteCommandBuffers(kCameraEventAfterEverything);
    // The textures and shadow maps of this render go back to the pool.
    ReleaseImageFilterSource();
    m_RenderLoop->ReleaseBuiltinTextures();
    CleanupCommandBufferTemporaries(*m_CommandBuffers);
    ReleaseDepthTextures();
    m_ShadowMaps.ReleaseAll();
    if ((renderFlags & kRenderFlagKeepIntermediate) == 0)
    {
        // The results' caster jobs may still read the requests' nodes: a
        // light whose shadows this render did not draw is synced only when
        // the results go.
        results.SyncAll();
        m_IntermediateRenderers->Clear(0);
    }
}

int Camera::CalculateRenderingPath() const
{
    // Without player settings below the cameras, "use the project's path"
    // renders forward.
    const int path = m_RenderingPath < 0 ? kRenderPathForward : m_RenderingPath;
    if (path != kRenderPathDeferredLighting && path != kRenderPathDeferredShading)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool supported =
        path == kRenderPathDeferredLighting ? caps.supportsDeferredLighting : caps.supportsDeferredShading;
    const Matrix4x4f& projection = GetProjectionMatrix();
    const bool centred = projection.Get(2, 0) == 0.0f && projection.Get(2, 1) == 0.0f;
    if (!supported || m_Orthographic || !caps.hasRenderTextures || !centred)
        return kRenderPathForward;
    return path;
}

namespace
{
int GetQualityAntiAliasing()
{
    IQualityOptions* quality = GetModuleInterface<IQualityOptions>();
    return quality != nullptr ? quality->GetAntiAliasing() : 0;
}

bool IsHDRFormatSupported()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    const int format = device->GetDefaultHDRRenderTextureFormat();
    const GraphicsCaps& caps = GetGraphicsCaps();
    return format >= 0 && format < int(std::size(caps.supportsRenderTextureFormat)) &&
           caps.supportsRenderTextureFormat[format];
}

// No device here renders deferred shading with mixed bit-depth targets.
const bool kHasMixedBitDepthTargets = false;
}  // namespace

bool Camera::GetUsingHDR() const
{
    if (!m_HDR || !IsHDRFormatSupported())
        return false;
    const int path = CalculateRenderingPath();
    const bool deferred = path == kRenderPathDeferredLighting || path == kRenderPathDeferredShading;
    if (GetQualityAntiAliasing() != 0 && !deferred)
        return false;
    return !(path == kRenderPathDeferredShading && !kHasMixedBitDepthTargets);
}

void Camera::WarnIfHDRUnavailable() const
{
    if (!m_HDR)
        return;
    const int path = CalculateRenderingPath();
    if (GetQualityAntiAliasing() > 0 && path == kRenderPathForward)
        LogMessage(
            "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera "
            "will render without HDR buffers. Disable Antialiasing in the Quality settings if you "
            "want to use HDR.",
            0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
    if (!IsHDRFormatSupported())
        LogMessage(
            "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.",
            0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
    if (path == kRenderPathDeferredShading && !kHasMixedBitDepthTargets)
        LogMessage(
            "HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, "
            "which are not available on this platform. This camera will render without HDR buffers.",
            0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
}

namespace
{
// Device clear bits.
const uint32_t kClearColor = 1;
const uint32_t kClearDepth = 2;
const uint32_t kClearStencil = 4;
const uint32_t kClearAll = kClearColor | kClearDepth | kClearStencil;
// Bits of the camera's depth texture mode.
enum
{
    kDepthTextureModeDepth = 1,
    kDepthTextureModeDepthNormals = 2,
};
}  // namespace

void Camera::PrepareDepthTextures(int renderingPath, CullResults& results)
{
    ShaderGlobalState& state = GetShaderGlobalState();
    SetGlobalKeyword(state, s_ShaderNames.softParticlesKeyword, false);
    IQualityOptions* quality = GetModuleInterface<IQualityOptions>();
    const bool softParticles = !m_Orthographic && quality != nullptr && quality->GetSoftParticles();
    int mode = m_DepthTextureMode;
    const bool deferred = renderingPath == kRenderPathDeferredLighting || renderingPath == kRenderPathDeferredShading;
    // The deferred paths' G-buffer has the depth soft particles read.
    if (softParticles && deferred)
        SetGlobalKeyword(state, s_ShaderNames.softParticlesKeyword, true);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (deferred && !caps.hasDepthTextures)
        mode |= kDepthTextureModeDepth;
    // Collecting a directional light's shadows into screen space reads the
    // scene depth. A replacement shader suppresses the request: none of ours
    // carries the parsed flag that would allow it.
    if (!deferred && caps.hasShadowCollectorPass && results.replacement.shader == nullptr &&
        results.activeLights.hasShadowedDirectional && AreShadowsSupported(1))
    {
        const Matrix4x4f& projection = GetProjectionMatrix();
        if (projection.Get(2, 0) == 0.0f && projection.Get(2, 1) == 0.0f)
            mode |= kDepthTextureModeDepth;
    }
    if (deferred)
    {
        if (caps.hasDepthTextures)
            mode &= ~kDepthTextureModeDepth;
        mode &= ~kDepthTextureModeDepthNormals;
    }
    if (mode == 0 || !caps.supportsRenderTextureFormat[kRTFormatDepth] || !IsValidToRender() || !caps.hasRenderTextures)
        return;
    if ((mode & kDepthTextureModeDepth) != 0 && softParticles)
        SetGlobalKeyword(state, s_ShaderNames.softParticlesKeyword, true);
    if ((mode & kDepthTextureModeDepth) != 0)
        RenderDepthTexture(results);
    if ((mode & kDepthTextureModeDepthNormals) != 0)
        RenderDepthNormalsTexture(results);
    // The depth passes leave their texture bound; the scene draws into the
    // camera's own target.
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr &&
        (device->GetRenderer() == kGfxRendererOpenGLES20 || device->GetRenderer() == kGfxRendererOpenGLES30))
        RenderTexture::SetActive(m_CurrentTargetTexture);
}

namespace
{
const float kDepthClearColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kDepthNormalsClearColor[4] = {0.5f, 0.5f, 1.0f, 1.0f};
const int kReadWriteLinear = 1;

RenderTexture* TakeDepthPassTexture(RenderTexture*& slot, int depthFormat, int colorFormat, const char* name,
                                    const float clearColor[4])
{
    RenderTexturePool* pool = GetRenderTexturePool();
    GfxDevice* device = GetGfxDevice();
    if (pool == nullptr || device == nullptr)
        return nullptr;
    if (slot != nullptr)
        pool->ReleaseTemporaryTexture(slot);
    slot = pool->GetTemporaryTexture(-1, -1, depthFormat, colorFormat, 0, kReadWriteLinear, 1);
    if (slot == nullptr)
        return nullptr;
    slot->SetName(name);
    slot->SetFilterMode(0);
    RenderTexture::SetActive(slot);
    device->Clear(kClearAll, clearColor, 1.0f, 0);
    return slot;
}
}  // namespace

void Camera::RenderDepthTexture(CullResults& results)
{
    RenderTexture* texture =
        TakeDepthPassTexture(m_DepthTexture, kDepthFormat24, kRTFormatDepth, "Camera DepthTexture", kDepthClearColor);
    if (texture == nullptr)
        return;
    SetupRender(0);
    ExecuteCommandBuffers(kCameraEventBeforeDepthTexture);
    RenderDepthPass(results.visibleNodes, results.replacement, false);
    ExecuteCommandBuffers(kCameraEventAfterDepthTexture);
    GetGfxDevice()->SetUserBackfaceMode(false);
    // Looked up at each use: the shader system's registries may have been
    // rebuilt since the class was set up.
    SetGlobalTextureProperty(texture, FastPropertyName::Intern("_SceneDepthTexture"));
}

void Camera::RenderDepthNormalsTexture(CullResults& results)
{
    Shader* shader = FindDepthNormalsShader();
    if (shader == nullptr)
        return;
    RenderTexture* texture = TakeDepthPassTexture(m_DepthNormalsTexture, kDepthFormat16, kRTFormatARGB32,
                                                  "Camera DepthNormalsTexture", kDepthNormalsClearColor);
    if (texture == nullptr)
        return;
    SetupRender(0);
    ExecuteCommandBuffers(kCameraEventBeforeDepthNormalsTexture);
    RenderWithReplacement(results.visibleNodes, shader, "RenderType");
    ExecuteCommandBuffers(kCameraEventAfterDepthNormalsTexture);
    GetGfxDevice()->SetUserBackfaceMode(false);
    SetGlobalTextureProperty(texture, FastPropertyName::Intern("_SceneDepthNormalsTexture"));
}

void Camera::ReleaseDepthTextures()
{
    RenderTexturePool* pool = GetRenderTexturePool();
    for (RenderTexture** slot : {&m_DepthTexture, &m_DepthNormalsTexture})
    {
        if (*slot != nullptr && pool != nullptr)
            pool->ReleaseTemporaryTexture(*slot);
        *slot = nullptr;
    }
}

void Camera::StandaloneSetup()
{
    GetRenderManager().SetCurrentCamera(this);
    SetupRender(kSetupActivateTarget);
}

RenderTexture* Camera::GetBuiltinRenderTexture(int index) const
{
    if (index == kBuiltinTextureCurrentTarget)
        return m_CurrentTargetTexture;
    return m_RenderLoop->GetBuiltinTexture(index);
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != kClearFlagSkybox)
        return;
    ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>();
    if (lighting == nullptr || !lighting->HasSkybox(*this))
        return;
    ExecuteCommandBuffers(kCameraEventBeforeSkybox);
    lighting->RenderSkybox(*this);
    ExecuteCommandBuffers(kCameraEventAfterSkybox);
}

bool Camera::AddCommandBuffer(int cameraEvent, RenderingCommandBuffer* buffer)
{
    if (cameraEvent < 0 || cameraEvent >= kCameraEventCount || buffer == nullptr)
    {
        ErrorStringObject(Format("Cannot add a command buffer to camera event %d", cameraEvent), GetInstanceID());
        return false;
    }
    buffer->AddReference();
    m_CommandBuffers->lists[cameraEvent].push_back(buffer);
    return true;
}

void Camera::RemoveCommandBuffer(int cameraEvent, RenderingCommandBuffer* buffer)
{
    if (cameraEvent < 0 || cameraEvent >= kCameraEventCount)
        return;
    dynamic_array<RenderingCommandBuffer*>& list = m_CommandBuffers->lists[cameraEvent];
    for (size_t i = 0; i < list.size();)
    {
        if (list[i] != buffer)
        {
            ++i;
            continue;
        }
        list.erase(list.begin() + i);
        buffer->Release();
    }
}

void Camera::RemoveCommandBuffers(int cameraEvent)
{
    if (cameraEvent < 0 || cameraEvent >= kCameraEventCount)
        return;
    dynamic_array<RenderingCommandBuffer*> held(std::move(m_CommandBuffers->lists[cameraEvent]));
    for (RenderingCommandBuffer* buffer : held)
        buffer->Release();
}

void Camera::RemoveAllCommandBuffers()
{
    ::RemoveAllCommandBuffers(*m_CommandBuffers);
}

int Camera::GetCommandBufferCount(int cameraEvent) const
{
    if (cameraEvent < 0 || cameraEvent >= kCameraEventCount)
        return 0;
    return int(m_CommandBuffers->lists[cameraEvent].size());
}

void Camera::ExecuteCommandBuffers(int cameraEvent)
{
    ::ExecuteCommandBuffers(*m_CommandBuffers, cameraEvent, GetShaderGlobalState());
}

void Camera::BlitOntoCameraRect(RenderTexture* source, RenderTexture* destination)
{
    // The picture goes onto the camera's rectangle of the target.
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTexture::SetActive(destination);
    int viewport[4];
    RoundToPixelRect(GetPixelRect(false), viewport);
    FlipRectForRenderTarget(*device, viewport);
    if (Vantu::Material* copy = ImageFilters::GetBlitCopyMaterial())
        ImageFilters::BlitIntoViewport(source, *copy, viewport);
}

void Camera::RunImageFilters(RenderTexture* destination, bool opaqueStage)
{
    // Nothing was prepared: filters unsupported, or none and no
    // intermediate target.
    if (m_ImageFilterSource == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const bool hdr = GetUsingHDR();
    if (opaqueStage)
    {
        if (m_ImageFilters.GetAfterOpaqueFilters().empty() || m_ImageFilters.GetBufferA() == nullptr)
            return;
        ImageFilters::Render(m_ImageFilters, destination, m_ImageFilterIntermediate, true, false, hdr);
        // The transparent queue draws over the chain's result, with the
        // depth the chain left bound; the camera's view comes back.
        m_ImageFilterSource = m_ImageFilters.GetLastTarget();
        m_CurrentTargetTexture = m_ImageFilterSource;
        int viewport[4];
        RoundToPixelRect(m_ImageFilterSource != nullptr ? GetRenderRect() : GetPixelRect(false), viewport);
        FlipRectForRenderTarget(*device, viewport);
        device->SetViewport(viewport);
        SetupRender(0);
        return;
    }
    RenderTexture* source = m_ImageFilterSource;
    m_ImageFilterSource = nullptr;
    // Without final filters the intermediate image goes onto the camera's
    // own rectangle of the destination, not over the whole of it.
    if (m_ImageFilters.GetFinalFilters().empty() && source != destination)
        BlitOntoCameraRect(source, destination);
    ImageFilters::Render(m_ImageFilters, destination, false, false, false, hdr);
    RenderTexture::SetActive(destination);
    m_CurrentTargetTexture = destination;
}

void Camera::ReleaseImageFilterSource()
{
    // A render that stopped before its last stage still returns the buffers.
    m_ImageFilterSource = nullptr;
    if (GetRenderTexturePool() == nullptr)
        return;
    RenderTexture* a = m_ImageFilters.GetBufferA();
    RenderTexture* b = m_ImageFilters.GetBufferB();
    ImageFilters::ReleaseBuffer(m_ImageFilters, a);
    ImageFilters::ReleaseBuffer(m_ImageFilters, b);
}

void Camera::SetupRender(int setupFlags)
{
    const bool hdr = GetUsingHDR();
    ShaderGlobalState& state = GetShaderGlobalState();
    SetGlobalKeyword(state, s_ShaderNames.hdrKeyword, hdr);
    SetGlobalKeyword(state, s_ShaderNames.gammaColorSpaceKeyword, GetShaderColorSpace() != 1);
    int pixelRect[4];
    RoundToPixelRect(GetPixelRect(false), pixelRect);
    GfxDevice* device = GetGfxDevice();
    // The final-stage filters read the scene from a texture of the pool
    // the camera renders into instead of its target. A deferred camera
    // that sets up its own target always draws into one: its G-buffer
    // shares that texture's depth and stencil, which no screen or foreign
    // target lends; the final stage copies it onto the target. (A camera
    // whose caller activates the target draws where it is told.)
    const int path = CalculateRenderingPath();
    const bool deferred = (path == kRenderPathDeferredLighting || path == kRenderPathDeferredShading) &&
                          (setupFlags & kSetupActivateTarget) != 0;
    if ((setupFlags & kSetupPrepareImageFilters) != 0 && m_ImageFilterSource == nullptr && device != nullptr &&
        (deferred || !m_ImageFilters.IsEmpty()) && GetRenderTexturePool() != nullptr)
    {
        // The buffers take the current camera's pixel size.
        GetRenderManager().SetCurrentCameraPixelRect(pixelRect);
        m_ImageFilterIntermediate = deferred;
        ImageFilters::Prepare(m_ImageFilters, deferred, hdr, 1);
        m_ImageFilterSource = m_ImageFilters.GetBufferA();
        // A camera that clears depth only (3) or nothing (4) draws over what
        // its target holds.
        RenderTexture* target = m_TargetTexture;
        if (m_ImageFilterSource != nullptr && target != nullptr && (m_ClearFlags == 3 || m_ClearFlags == 4))
            ImageFilters::Blit(target, m_ImageFilterSource);
    }
    GetRenderManager().SetCurrentCameraPixelRect(pixelRect);
    if (device == nullptr)
        return;
    if ((setupFlags & kSetupActivateTarget) != 0)
    {
        RenderTexture* target = m_ImageFilterSource != nullptr ? m_ImageFilterSource : (RenderTexture*)m_TargetTexture;
        bool backBuffer = false;
        if (target != nullptr)
        {
            if (!target->IsCreated())
                target->Create();
            RenderTexture::SetActive(target);
            m_CurrentTargetTexture = target;
        }
        else if (m_TargetColorSurfaceCount > 0)
        {
            RenderTexture::SetActiveWithSurfaces(m_TargetColorSurfaceCount, m_TargetColorSurfaces, m_TargetDepthSurface,
                                                 m_ExplicitTargetTexture, 0, -1, 0);
            m_CurrentTargetTexture = m_ExplicitTargetTexture;
            backBuffer = m_ExplicitTargetTexture == nullptr;
        }
        else
        {
            RenderTexture::SetActive(nullptr);
            m_CurrentTargetTexture = nullptr;
            backBuffer = true;
        }
        if (m_TargetDisplay == 0)
        {
            int viewport[4];
            RoundToPixelRect(backBuffer ? GetPixelRect(false) : GetRenderRect(), viewport);
            FlipRectForRenderTarget(*device, viewport);
            device->SetViewport(viewport);
        }
    }
    device->SetProjectionMatrix(GetProjectionMatrix().m_Data);
    device->SetViewMatrix(GetWorldToCameraMatrix().m_Data);
    SetupShaderGlobals(*device, state);
}

namespace
{
// Built-in vector and matrix slots the camera fills.
enum
{
    kVecWorldSpaceCameraPos = 35,
    kVecProjectionParams = 36,
    kVecScreenParams = 37,
    kVecZBufferParams = 38,
    kVecOrthoParams = 39,
    kMatWorldToCamera = 3,
    kMatCameraToWorld = 4,
    kMatCameraProjection = 15,
    kMatCameraInverseProjection = 16,
};
}  // namespace

void Camera::SetupShaderGlobals(GfxDevice& device, ShaderGlobalState& state)
{
    BuiltinShaderValues& values = device.GetBuiltinParamValues();
    const Vector3f position = GetPosition();
    values.vectors[kVecWorldSpaceCameraPos] = Vector4f(position.x, position.y, position.z, 0.0f);

    // The camera's view with z towards the viewer, as shaders expect.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f view;
    MultiplyMatrices4x4(flipZ, GetWorldToCameraMatrix(), view);
    Matrix4x4f inverseView;
    InvertMatrix4x4Full(view, inverseView);
    std::copy_n(view.m_Data, 16, values.matrices[kMatWorldToCamera]);
    std::copy_n(inverseView.m_Data, 16, values.matrices[kMatCameraToWorld]);

    Matrix4x4f rotation = view;
    rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0.0f;
    Matrix4x4f flipY;
    flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    Matrix4x4f reflection;
    MultiplyMatrices4x4(rotation, flipY, reflection);
    state.globalProperties.SetMatrix(s_ShaderNames.reflection, reflection.m_Data);

    UpdateDeviceFrustumPlanes(device);

    const float nearPlane = GetProjectionNear();
    const float farPlane = GetProjectionFar();
    values.vectors[kVecProjectionParams] = Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, nearPlane,
                                                    farPlane, farPlane != 0.0f ? 1.0f / farPlane : 1.0f);
    const Rectf rect = GetScreenRect();
    const float width = rect.width, height = rect.height;
    values.vectors[kVecScreenParams] = Vector4f(width, height, width != 0.0f ? 1.0f + 1.0f / width : 1.0f,
                                                height != 0.0f ? 1.0f + 1.0f / height : 1.0f);
    const float ratio = nearPlane != 0.0f ? farPlane / nearPlane : farPlane;
    const float inverseFar = farPlane != 0.0f ? 1.0f / farPlane : 1.0f;
    values.vectors[kVecZBufferParams] = Vector4f(1.0f - ratio, ratio, (1.0f - ratio) * inverseFar, ratio * inverseFar);
    const Matrix4x4f& projection = GetProjectionMatrix();
    const bool affine = projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f && projection.Get(3, 2) == 0.0f &&
                        projection.Get(3, 3) == 1.0f;
    values.vectors[kVecOrthoParams] =
        Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, affine ? 1.0f : 0.0f);

    Matrix4x4f deviceProjection;
    std::copy_n(device.GetProjectionMatrix(), 16, deviceProjection.m_Data);
    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(deviceProjection, inverseProjection);
    std::copy_n(deviceProjection.m_Data, 16, values.matrices[kMatCameraProjection]);
    std::copy_n(inverseProjection.m_Data, 16, values.matrices[kMatCameraInverseProjection]);
}

namespace
{

// The background colour is authored in sRGB; values past 1 keep the plain
// power curve, which HDR backgrounds rely on.
float BackgroundToLinear(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return std::pow(value, 2.2f);
}
}  // namespace

void Camera::Clear(bool onlyColor)
{
    uint32_t flags = kClearAll;
    if (m_ClearFlags == 3)
        flags = kClearDepth | kClearStencil;
    else if (m_ClearFlags == 4)
        flags = 0;
    if (onlyColor)
        flags &= kClearColor;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    float color[4] = {m_BackGroundColor.r, m_BackGroundColor.g, m_BackGroundColor.b, m_BackGroundColor.a};
    if (GetShaderColorSpace() == 1)
    {
        for (int i = 0; i < 3; ++i)
            color[i] = BackgroundToLinear(color[i]);
    }
    int rect[4];
    RoundToPixelRect(GetRenderRect(), rect);
    FlipRectForRenderTarget(*device, rect);
    device->SetScissorRect(rect);
    device->Clear(flags, color, 1.0f, 0);
    device->DisableScissor();
}

void Camera::StandaloneRender(int renderFlags)
{
    // Renderers enabled since the last drain join the scene before the cull.
    RenderManager::UpdateAllRenderers();
    for (CameraCallback callback : GetGlobalCallbacks().cameraRenderStart.slots)
    {
        if (callback != nullptr)
            callback(*this);
    }
    const bool restore = (renderFlags & kRenderFlagDontRestore) == 0;
    SavedRenderState saved;
    if (restore)
        SaveRenderState(saved);
    GetRenderManager().SetCurrentCamera(this);
    RecomputeImplicitAspect();
    CullResults results;
    CustomCull(results);

    GfxDevice* device = GetGfxDevice();
    const bool beganFrame = device != nullptr && !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (device == nullptr || device->IsValidState())
        Render(results, renderFlags | kRenderFlagExplicit);
    if (restore)
        RestoreRenderState(saved);
    if (beganFrame)
        device->EndFrame();
}

namespace
{
// The rows of each face's rotation, +X -X +Y -Y +Z -Z.
const float kCubeFaceRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};
const int kTextureColorSpaceSRGB = 1;

// Gives the cube render's temporary texture back however the render ends.
class TemporaryTextureScope
{
public:
    explicit TemporaryTextureScope(RenderTexture* texture) : m_Texture(texture) {}
    ~TemporaryTextureScope()
    {
        if (m_Texture != nullptr && GetRenderTexturePool() != nullptr)
            GetRenderTexturePool()->ReleaseTemporaryTexture(m_Texture);
    }
    TemporaryTextureScope(const TemporaryTextureScope&) = delete;
    TemporaryTextureScope& operator=(const TemporaryTextureScope&) = delete;

private:
    RenderTexture* m_Texture;
};
}  // namespace

bool Camera::RenderToCubemap(Texture* texture, int faceMask)
{
    Cubemap* cubemap = nullptr;
    RenderTexture* cubeTarget = nullptr;
    GfxDevice* device = GetGfxDevice();
    int format = 0;
    if (texture != nullptr && texture->IsDerivedFromClassID(ClassID(Cubemap)))
    {
        cubemap = static_cast<Cubemap*>(texture);
        if (!cubemap->IsReadable())
        {
            ErrorString("Unable to render to cubemap, make sure it's marked as'Readable'");
            return false;
        }
        const int pixelFormat = cubemap->GetTextureFormat();
        if (cubemap->GetTextureData() != nullptr && pixelFormat != kTexFormatARGB32 && pixelFormat != kTexFormatRGB24)
        {
            ErrorString("Unsupported cubemap format - needs to be ARGB32 or RGB24");
            return false;
        }
        // The faces hold 8-bit pixels and are read back from the temporary
        // texture: an 8-bit one whenever the device has it (this device's
        // default is half float, which does not read back as bytes).
        format = GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] || device == nullptr
                     ? int(kRTFormatARGB32)
                     : device->GetDefaultRenderTextureFormat();
    }
    else if (texture != nullptr && texture->IsDerivedFromClassID(ClassID(RenderTexture)))
    {
        cubeTarget = static_cast<RenderTexture*>(texture);
        if (cubeTarget->GetDimension() != kTextureDimensionCube)
        {
            ErrorString("Render texture must be a cubemap");
            return false;
        }
        format = cubeTarget->GetColorFormat();
    }
    else
    {
        ErrorString("A valid Cubemap texture or render texture must be provided");
        return false;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (device == nullptr || (!caps.hasRenderTextures && !caps.hasRenderToCubemap) || GetRenderTexturePool() == nullptr)
        return false;

    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    const int size = texture->GetDataWidth();
    RenderTexture* temporary = GetRenderTexturePool()->GetTemporaryTexture(size, size, kDepthFormat24, format, 0, 0, 1);
    if (temporary == nullptr)
    {
        ErrorString("Error while rendering to cubemap - failed to get temporary render texture");
        if (beganFrame)
            device->EndFrame();
        return false;
    }
    TemporaryTextureScope release(temporary);

    SavedRenderState saved;
    SaveRenderState(saved);
    GetRenderManager().SetCurrentCamera(this);
    const PPtr<RenderTexture> savedTarget = m_TargetTexture;
    const int savedPath = m_RenderingPath;
    const float savedFieldOfView = m_FieldOfView;
    const float savedAspect = m_Aspect;
    const bool savedImplicitAspect = m_ImplicitAspect;
    SetTargetTexture(temporary);
    SetFieldOfView(90.0f);
    SetAspect(1.0f);
    const int path = CalculateRenderingPath();
    if (path == kRenderPathDeferredLighting || path == kRenderPathDeferredShading)
        m_RenderingPath = kRenderPathForward;

    const Vector3f position = GetPosition();
    for (int face = 0; face < 6; ++face)
    {
        if ((faceMask & (1 << face)) == 0)
            continue;
        RenderTexture::SetActive(temporary);
        Matrix4x4f rotation;
        rotation.SetIdentity();
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
                rotation.Get(row, column) = kCubeFaceRows[face][row][column];
        }
        Matrix4x4f translation;
        translation.SetTranslate(-position);
        Matrix4x4f worldToCamera;
        MultiplyMatrices4x4(rotation, translation, worldToCamera);
        SetWorldToCameraMatrix(worldToCamera);
        CullResults results;
        CustomCull(results);
        Render(results, kRenderFlagExplicit | kRenderFlagSetupTarget);
        if (cubemap != nullptr)
        {
            RenderTexture::SetActive(temporary);
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, false, false);
        }
        else if (Vantu::Material* copy = ImageFilters::GetBlitCopyMaterial())
        {
            RenderTexture::SetActive(cubeTarget, 0, face);
            RenderTexture::ApplySRGBWrite(cubeTarget);
            ImageFilters::BlitWithMaterial(temporary, cubeTarget, *copy, -1, true, face);
        }
    }

    ResetWorldToCameraMatrix();
    SetTargetTexture(savedTarget);
    m_RenderingPath = savedPath;
    SetFieldOfView(savedFieldOfView);
    SetAspect(savedAspect);
    if (savedImplicitAspect)
        ResetAspect();
    RestoreRenderState(saved);
    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpace(kTextureColorSpaceSRGB);
        cubemap->Apply(false, false);
    }
    if (beganFrame)
        device->EndFrame();
    return true;
}

void SaveRenderState(SavedRenderState& state)
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    state.cameraID = camera != nullptr ? camera->GetInstanceID() : 0;
    RenderTexture* active = RenderTexture::GetActive();
    state.renderTextureID = active != nullptr ? active->GetInstanceID() : 0;
    GfxDevice* device = GetGfxDevice();
    state.hadDevice = device != nullptr;
    if (device == nullptr)
        return;
    device->GetViewport(state.viewport);
    state.sRGBWrite = device->GetSRGBWrite();
    std::copy_n(device->GetWorldMatrix(), 16, state.world);
    std::copy_n(device->GetViewMatrix(), 16, state.view);
    std::copy_n(device->GetProjectionMatrix(), 16, state.projection);
}

void RestoreRenderState(const SavedRenderState& state)
{
    Camera* camera = PPtr<Camera>(state.cameraID);
    GetRenderManager().SetCurrentCamera(camera);
    if (camera != nullptr)
        camera->SetupRender(0);
    RenderTexture::SetActive(PPtr<RenderTexture>(state.renderTextureID), 0, -1);
    GfxDevice* device = GetGfxDevice();
    if (!state.hadDevice || device == nullptr)
        return;
    device->SetSRGBWrite(state.sRGBWrite);
    device->SetViewport(state.viewport);
    device->SetProjectionMatrix(state.projection);
    device->SetViewMatrix(state.view);
    device->SetWorldMatrix(state.world);
}

void Camera::AddImageFilter(const ImageFilter& filter)
{
    m_ImageFilters.AddFilter(filter);
}

void Camera::RemoveImageFilter(Object* behaviour, ScriptImageFilterCallback callback)
{
    m_ImageFilters.RemoveFilter(behaviour, callback);
}

void Camera::InitializeClass()
{
    SetModuleInterface<IScriptCameraHooks>(&s_ScriptHooks);
    RegisterGrabPassCamera();
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    s_ShaderNames.softParticlesKeyword = ShaderKeywordRegistry::GetOrCreate("SOFTPARTICLES_ON");
    s_ShaderNames.hdrKeyword = ShaderKeywordRegistry::GetOrCreate("VANTU_HDR_ON");
    s_ShaderNames.gammaColorSpaceKeyword = ShaderKeywordRegistry::GetOrCreate("VANTU_COLORSPACE_GAMMA");
    s_ShaderNames.depthTexture = FastPropertyName::Intern("_SceneDepthTexture");
    s_ShaderNames.depthNormalsTexture = FastPropertyName::Intern("_SceneDepthNormalsTexture");
    s_ShaderNames.reflection = FastPropertyName::Intern("_Reflection");
    RegisterMessageHandler(ClassID(Camera), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
}

void Camera::CleanupClass()
{
    ClearModuleInterface<IScriptCameraHooks>(&s_ScriptHooks);
    UnregisterGrabPassCamera();
}

// The built-in "MainCamera" tag.
const int kMainCameraTag = 5;

Camera* FindMainCamera()
{
    const Vantu::ActiveGameObjectLink* head = Vantu::GetTaggedActiveGameObjects();
    if (head == nullptr)
        return nullptr;
    for (const Vantu::ActiveGameObjectLink* link = head->next; link != head; link = link->next)
    {
        if (link->owner->GetTag() != kMainCameraTag)
            continue;
        Camera* camera = static_cast<Camera*>(link->owner->GetComponentExactClassID(ClassID(Camera)));
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

const CameraShaderNames& GetCameraShaderNames()
{
    return s_ShaderNames;
}

int GetDisplayCount()
{
    return 1;
}

VANTU_INSTANTIATE_TRANSFER(Camera)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Camera)

VANTU_IMPLEMENT_OBJECT_CLASS(Camera, "Camera")

VANTU_CORE_CLASS_REGISTRATION(Camera)
{
    RegisterClassCallbacks(ClassID(Camera), &Camera::RegisterClassRecord, &Camera::InitializeClass, nullptr,
                           &Camera::CleanupClass);
}
