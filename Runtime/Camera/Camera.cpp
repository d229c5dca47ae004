#include "Runtime/Camera/Camera.h"

#include <cstddef>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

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
}  // namespace

#include <algorithm>

Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_NormalizedViewPortRect{0.0f, 0.0f, 1.0f, 1.0f},
      m_Depth(0.0f),
      m_NearClip(0.3f),
      m_FarClip(1000.0f),
      m_FieldOfView(60.0f),
      m_OrthographicSize(5.0f),
      m_Aspect(1.0f),
      m_Orthographic(false),
      m_ImplicitAspect(true),
      m_ImplicitProjection(true),
      m_ProjectionDirty(true)
{
    m_ProjectionMatrix.SetIdentity();
}

void Camera::AddToManager()
{
    GetRenderManager().AddCamera(this);
    RecomputeImplicitAspect();
}

void Camera::RemoveFromManager()
{
    GetRenderManager().RemoveCamera(this);
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    RecomputeImplicitAspect();
}

Rectf Camera::GetPixelRect(bool windowRelative) const
{
    Rectf target = GetRenderManager().GetWindowRect();
    if (windowRelative)
        target.x = target.y = 0.0f;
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

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    m_ProjectionDirty = true;
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    m_ProjectionDirty = true;
}

void Camera::SetFieldOfView(float degrees)
{
    m_FieldOfView = degrees;
    m_ProjectionDirty = true;
}

void Camera::SetNear(float nearPlane)
{
    m_NearClip = nearPlane;
    m_ProjectionDirty = true;
}

void Camera::SetFar(float farPlane)
{
    m_FarClip = farPlane;
    m_ProjectionDirty = true;
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    m_ProjectionDirty = true;
}

void Camera::ResetAspect()
{
    const Rectf pixels = GetPixelRect(true);
    m_Aspect = pixels.height != 0.0f ? pixels.width / pixels.height : 1.0f;
    m_ImplicitAspect = true;
    m_ProjectionDirty = true;
}

void Camera::RecomputeImplicitAspect()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ProjectionDirty && m_ImplicitProjection)
    {
        if (m_Orthographic)
            m_ProjectionMatrix.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect,
                                        -m_OrthographicSize, m_OrthographicSize, m_NearClip, m_FarClip);
        else
            m_ProjectionMatrix.SetPerspective(m_FieldOfView, m_Aspect, m_NearClip, m_FarClip);
        m_ProjectionDirty = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjection = false;
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    m_ProjectionDirty = true;
}

void Camera::AddImageFilter(const CameraImageFilter& filter)
{
    m_ImageFilters.push_back(filter);
}

void Camera::RemoveImageFilter(Object* behaviour, ScriptImageFilterCallback callback)
{
    for (size_t i = m_ImageFilters.size(); i-- > 0;)
    {
        if (m_ImageFilters[i].behaviour == behaviour && m_ImageFilters[i].callback == callback)
            m_ImageFilters.erase(m_ImageFilters.begin() + (std::ptrdiff_t)i);
    }
}

void Camera::InitializeClass()
{
    SetModuleInterface<IScriptCameraHooks>(&s_ScriptHooks);
}

void Camera::CleanupClass()
{
    ClearModuleInterface<IScriptCameraHooks>(&s_ScriptHooks);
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

VANTU_IMPLEMENT_OBJECT_CLASS(Camera, "Camera")

VANTU_CORE_CLASS_REGISTRATION(Camera)
{
    RegisterClassCallbacks(ClassID(Camera), &Camera::RegisterClassRecord, &Camera::InitializeClass, nullptr,
                           &Camera::CleanupClass);
}
