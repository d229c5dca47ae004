#pragma once

#include <vector>

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"

// One image effect of a camera: the component whose callback processes the
// camera's image, and how it treats it.
struct CameraImageFilter
{
    Object* behaviour;
    ScriptImageFilterCallback callback;
    bool transformsToLDR;
    bool opaque;
};

// The camera component: what the screen-shot capture and the scripting
// layer ask of a camera so far (viewport, pixel rectangle, projection and
// image filters).
// It joins the render manager's on-screen list while enabled and active.
// Culling, rendering, render targets and the stored form come with the
// render loops.
class Camera : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Camera, Behaviour, Camera)

public:
    Camera(MemLabelIdentifier label, ObjectCreationMode mode);

    void AddToManager() override;
    void RemoveFromManager() override;

    float GetDepth() const { return m_Depth; }
    // Takes effect on the camera's place in its list when it next joins it.
    void SetDepth(float depth) { m_Depth = depth; }

    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    // Stores the rectangle (0..1 of the target) and recomputes an implicit aspect.
    void SetNormalizedViewportRect(const Rectf& rect);
    // The viewport in pixels of the window rectangle, clipped to it; with
    // windowRelative the window's origin is left out.
    Rectf GetPixelRect(bool windowRelative) const;

    bool GetOrthographic() const { return m_Orthographic; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    float GetFieldOfView() const { return m_FieldOfView; }
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    float GetAspect() const { return m_Aspect; }
    void SetOrthographic(bool orthographic);
    void SetOrthographicSize(float size);
    void SetFieldOfView(float degrees);
    void SetNear(float nearPlane);
    void SetFar(float farPlane);
    // An explicit aspect stays until ResetAspect.
    void SetAspect(float aspect);
    // Width over height of the window-relative pixel rectangle (1 for no height).
    void ResetAspect();
    // ResetAspect, unless an explicit aspect was set.
    void RecomputeImplicitAspect();

    // Column-major; rebuilt from the field of view or orthographic size,
    // aspect and clip planes while implicit.
    const Matrix4x4f& GetProjectionMatrix() const;
    // Used as given from now on, until ResetProjectionMatrix.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    bool IsProjectionImplicit() const { return m_ImplicitProjection; }

    // Filters run in the order they were added.
    void AddImageFilter(const CameraImageFilter& filter);
    // Removes the filters of that component with that callback.
    void RemoveImageFilter(Object* behaviour, ScriptImageFilterCallback callback);
    const std::vector<CameraImageFilter>& GetImageFilters() const { return m_ImageFilters; }

    // Script components reach cameras' image filters through the camera
    // module's hooks, published while the class is initialised.
    static void InitializeClass();
    static void CleanupClass();

private:
    Rectf m_NormalizedViewPortRect;
    float m_Depth;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    float m_OrthographicSize;
    float m_Aspect;
    bool m_Orthographic;
    bool m_ImplicitAspect;
    bool m_ImplicitProjection;
    mutable bool m_ProjectionDirty;
    mutable Matrix4x4f m_ProjectionMatrix;
    std::vector<CameraImageFilter> m_ImageFilters;
};

// The first enabled camera of an active game object tagged "MainCamera", in
// the order of the tagged list, or null.
Camera* FindMainCamera();
