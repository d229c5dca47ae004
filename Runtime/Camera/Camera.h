#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"

class CullResults;
struct LODSelectionTable;
struct SceneCullingParameters;
class IntermediateRenderers;
struct CameraEventLists;
class GfxDevice;
class RenderingCommandBuffer;
class RenderLoop;
struct ShaderGlobalState;
class Texture;
class RenderTexture;
struct Ray;

// The camera component: it looks at the scene from its transform and renders
// into the screen or its target texture. It joins the render manager while
// enabled and active (the off-screen list when it has a target texture).
// Its matrices are computed lazily, each behind its own dirty flag; a matrix
// set explicitly stays until its reset operation restores implicit mode.
class Camera : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Camera, Behaviour, Camera)

public:
    enum
    {
        kMaxTargetColorSurfaces = 8
    };
    // Rendering paths; -1 stored means the project's path.
    enum
    {
        kRenderPathVertexLit = 0,
        kRenderPathForward = 1,
        kRenderPathDeferredLighting = 2,
        kRenderPathDeferredShading = 3
    };
    // The clear flag that draws the skybox.
    enum
    {
        kClearFlagSkybox = 1
    };

    Camera(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Camera() override;

    void Reset() override;
    // Releases the target texture's device resources.
    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetDepth() const { return m_Depth; }
    // Takes effect on the camera's place in its list when it next joins it.
    void SetDepth(float depth)
    {
        if (!(depth == m_Depth))
            NoteDepthChange();
        m_Depth = depth;
    }
    // Changes of any camera's depth so far: the render manager's lists are
    // known to stay in depth order only while none happens.
    static uint32_t GetDepthChangeCount();

    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    // Stores the rectangle (0..1 of the target) and recomputes an implicit aspect.
    void SetNormalizedViewportRect(const Rectf& rect);
    // The viewport in pixels of the target (target texture, explicit colour
    // surface, else the window rectangle), clipped to it; with windowRelative
    // the window's origin is left out.
    Rectf GetPixelRect(bool windowRelative) const;
    // Sets the viewport from a pixel rectangle of the target.
    void SetPixelRect(const Rectf& rect);
    // The window-relative pixel rectangle rounded to whole pixels.
    Rectf GetScreenRect() const;
    // The pixel rectangle, or the whole current target when the camera
    // renders into another texture (an image-effect buffer).
    Rectf GetRenderRect() const;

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
    bool IsAspectImplicit() const { return m_ImplicitAspect; }

    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    // The stored path; CalculateRenderingPath is the one a render uses.
    int GetRenderingPath() const { return m_RenderingPath; }
    // The stored path, forward for "the project's", and forward for a
    // deferred path the device lacks, an orthographic camera, no render
    // textures, or an off-centre or oblique projection.
    int CalculateRenderingPath() const;
    // HDR as a render uses it: asked for, and the device's HDR format supported.
    bool GetUsingHDR() const;
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    uint32_t GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(uint32_t display) { m_TargetDisplay = display; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool on) { m_OcclusionCulling = on; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    void SetStereoSeparation(float value) { m_StereoSeparation = value; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    void SetStereoConvergence(float value) { m_StereoConvergence = value; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[32]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    bool IsRendering() const { return m_IsRendering; }

    // Column-major; rebuilt from the field of view or orthographic size,
    // aspect and clip planes while implicit.
    const Matrix4x4f& GetProjectionMatrix() const;
    // Used as given from now on, until ResetProjectionMatrix.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    bool IsProjectionImplicit() const { return m_ImplicitProjection; }
    // The inverse of the transform's position and rotation, looking down -z.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    const Matrix4x4f& GetCameraToWorldMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    // Projection x world-to-camera.
    const Matrix4x4f& GetWorldToClipMatrix() const;
    // The projection without an oblique near plane.
    const Matrix4x4f& GetNonObliqueProjectionMatrix() const;
    // The clip planes a (possibly explicit) projection implies.
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    // The same view volume with another near plane (for the skybox).
    Matrix4x4f GetProjectionForNearPlane(float nearPlane) const;
    // The implicit projection's form for explicit near and far planes.
    Matrix4x4f GetImplicitProjectionForPlanes(float nearPlane, float farPlane) const;

    PPtr<RenderTexture> GetTargetTexture() const { return m_TargetTexture; }
    void SetTargetTexture(RenderTexture* texture);
    void SetTargetBuffers(RenderTexture* texture, int count, const RenderSurfaceHandle* colorSurfaces,
                          RenderSurfaceHandle depthSurface, RenderTexture* explicitTexture);
    int GetTargetColorSurfaceCount() const { return m_TargetColorSurfaceCount; }
    RenderSurfaceHandle GetTargetColorSurface(int index) const { return m_TargetColorSurfaces[index]; }
    RenderSurfaceHandle GetTargetDepthSurface() const { return m_TargetDepthSurface; }
    RenderTexture* GetExplicitTargetTexture() const { return m_ExplicitTargetTexture; }
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }

    // False for a viewport, clip range or projection size that would give a
    // degenerate matrix.
    bool IsValidToRender() const;

    // Conversions between world, screen (pixels of the screen rectangle),
    // viewport (0..1) and camera space. A failed conversion gives (0, 0, 0).
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr) const;
    // Inline below: callers convert many points per frame.
    Vector3f ScreenToWorldPoint(const Vector3f& point, bool* ok = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point) const;
    Vector3f ViewportToCameraPoint(const Vector3f& point) const;
    // A failed conversion gives a ray from the camera along +z.
    Ray ScreenPointToRay(const Vector3f& point) const;
    float GetFarPlaneWorldWidth() const;

    // The culling and rendering of one frame; the render manager calls them.
    // A camera that is already culling or rendering refuses, with an error
    // or a warning: scripts can reach either from the camera's own messages.
    void Cull(CullResults& results);
    void Render(CullResults& results, int renderFlags);
    bool IsCulling() const { return m_IsCulling; }
    // The device clear the clear flags ask for, in the background colour
    // (linearised in a linear project), inside the render rectangle;
    // onlyColor keeps the colour part.
    void Clear(bool onlyColor);

    // Set-up flags: activate the target and set the viewport.
    enum
    {
        kSetupActivateTarget = 2,
        kSetupPrepareImageFilters = 4
    };
    // Sets the HDR and colour-space keywords, takes the final image
    // filters' source from the pool (kSetupPrepareImageFilters), publishes
    // the camera's pixel rectangle as the current one, activates its target
    // (that source while there is one) with the viewport
    // (kSetupActivateTarget) and loads its projection and view.
    void SetupRender(int setupFlags);
    // Makes the camera current and sets it up with its target, for code
    // that draws with the camera's view outside a render.
    void StandaloneSetup();
    // Index 2 is the current target texture; the others the render loop's
    // built-in slots.
    RenderTexture* GetBuiltinRenderTexture(int index) const;
    // Draws the sky when the camera clears with the skybox.
    void RenderSkybox();
    // Runs the stage's image filters, each filter's output the next one's
    // input and the textures between back to the pool: the final stage
    // from the source the set-up prepared into the destination (null: the
    // screen), the opaque stage from a copy of the current target into it.
    void RunImageFilters(RenderTexture* destination, bool opaqueStage);
    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    // The shadow maps of the render under way; empty between renders.
    ShadowMapCache& GetShadowMapCache() { return m_ShadowMaps; }
    // This camera's one-frame draw requests: culled with the scene and
    // released after the camera rendered, unless the render keeps them.
    IntermediateRenderers& GetIntermediateRenderers() { return *m_IntermediateRenderers; }

    // The cull of an explicit render: also for a disabled camera.
    void CustomCull(CullResults& results);
    // A render on demand (scripts): culls and renders now, and puts the
    // current camera, the active render texture and the device's viewport,
    // sRGB write and matrices back afterwards, on every way out, unless
    // kRenderFlagDontRestore is given.
    void StandaloneRender(int renderFlags);

    // Renders the faces of the mask (bit i: face i, +X -X +Y -Y +Z -Z) from
    // the camera's position, 90 degrees wide, into a readable ARGB32 or
    // RGB24 cube map or a cube render texture, through a texture of the
    // pool. False, with an error, for any other texture; the camera's
    // settings and the render state are the same afterwards.
    bool RenderToCubemap(Texture* texture, int faceMask);

    // Render flags: an explicit render of a disabled camera, the camera sets
    // up its own target, no save and restore of the render state, a
    // replacement-shader render (no pre/post messages), keep the one-frame
    // renderers.
    enum
    {
        kRenderFlagExplicit = 1,
        kRenderFlagSetupTarget = 2,
        kRenderFlagDontRestore = 8,
        kRenderFlagReplacement = 32,
        kRenderFlagKeepIntermediate = 64
    };

    // Into its stage's list, in the order of the behaviours among the game
    // object's components.
    void AddImageFilter(const ImageFilter& filter);
    // Removes the filters of that component with that callback.
    void RemoveImageFilter(Object* behaviour, ScriptImageFilterCallback callback);
    const ImageFilters& GetImageFilters() const { return m_ImageFilters; }

    // Marks the view matrices dirty after the transform moved.
    void TransformChanged();

    // Command buffers run at the camera events (0 to 20), in the order they
    // were added; each entry holds one reference to its buffer, dropped when
    // it is removed or the camera is destroyed. Adding is refused, with an
    // error, for an event outside 0..20 or no buffer.
    bool AddCommandBuffer(int cameraEvent, RenderingCommandBuffer* buffer);
    // Removes every entry of the buffer from the event's list.
    void RemoveCommandBuffer(int cameraEvent, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int cameraEvent);
    void RemoveAllCommandBuffers();
    int GetCommandBufferCount(int cameraEvent) const;
    // Runs the event's buffers against the global shader values; the render
    // loops call it at each event. Main thread only.
    void ExecuteCommandBuffers(int cameraEvent);

    // Script components reach cameras' image filters through the camera
    // module's hooks, published while the class is initialised.
    static void InitializeClass();
    static void CleanupClass();

private:
    void CullWithRequest(CullResults& results, int request);
    void PrepareDepthTextures(int renderingPath, CullResults& results);
    void RenderDepthTexture(CullResults& results);
    void RenderDepthNormalsTexture(CullResults& results);
    void ReleaseDepthTextures();
    // The camera's built-in shader values and "_Reflection".
    void SetupShaderGlobals(GfxDevice& device, ShaderGlobalState& state);
    // The warnings of a load that asks for HDR the camera cannot have.
    void WarnIfHDRUnavailable() const;
    void BlitOntoCameraRect(RenderTexture* source, RenderTexture* destination);
    void ReleaseImageFilterSource();
    void MarkProjectionDirty();
    // The rectangle the viewport maps into.
    Rectf GetTargetRect(bool windowRelative) const;
    Vector3f GetPosition() const;

    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable Matrix4x4f m_NonObliqueProjection;
    struct ScreenRectCache
    {
        bool valid;
        uint32_t windowGeneration;
        Rectf rect;
        // Half the rectangle's size, which every conversion scales by.
        float halfWidth;
        float halfHeight;
    };
    bool IsScreenRectCached() const
    {
        return m_ScreenRectCache.valid &&
               m_ScreenRectCache.windowGeneration == RenderManager::GetWindowRectGeneration();
    }
    // Cold: a caller's loop over points keeps its own values in registers
    // on the fast path instead of saving them around this call.
    __attribute__((cold)) Vector3f WorldToScreenPointSlow(const Vector3f& point, bool* ok) const;
    mutable ScreenRectCache m_ScreenRectCache{};
    mutable Matrix4x4f m_CameraToWorldMatrix;
    mutable bool m_CameraToWorldDirty;
    PPtr<RenderTexture> m_TargetTexture;
    RenderSurfaceHandle m_TargetColorSurfaces[kMaxTargetColorSurfaces];
    int m_TargetColorSurfaceCount;
    RenderSurfaceHandle m_TargetDepthSurface;
    RenderTexture* m_ExplicitTargetTexture;
    RenderTexture* m_CurrentTargetTexture;
    // The depth textures of the render in progress, back to the pool after it.
    RenderTexture* m_DepthTexture;
    RenderTexture* m_DepthNormalsTexture;
    uint32_t m_TargetDisplay;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask;
    uint32_t m_EventMask;
    float m_Depth;
    void NoteDepthChange();
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize;
    float m_FieldOfView;
    float m_NearClip;
    float m_FarClip;
    int m_RenderingPath;
    float m_LayerCullDistances[32];
    float m_Aspect;
    int m_TransparencySortMode;
    int m_DepthTextureMode;
    mutable bool m_WorldToCameraDirty;
    mutable bool m_ProjectionDirty;
    mutable bool m_WorldToClipDirty;
    mutable bool m_NonObliqueProjectionDirty;
    bool m_ImplicitWorldToCamera;
    bool m_ImplicitProjection;
    bool m_ImplicitNonObliqueProjection;
    bool m_ImplicitAspect;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    bool m_LayerCullSpherical;
    bool m_HDR;
    bool m_IsRendering;
    bool m_IsCulling;
    float m_StereoSeparation;
    float m_StereoConvergence;
    RenderLoop* m_RenderLoop;
    // Where the camera draws while its filters' buffers are held: buffer A,
    // then wherever the after-opaque chain left its result.
    RenderTexture* m_ImageFilterSource = nullptr;
    bool m_ImageFilterIntermediate = false;
    ImageFilters m_ImageFilters;
    ShadowMapCache m_ShadowMaps;
    CameraEventLists* m_CommandBuffers;
    IntermediateRenderers* m_IntermediateRenderers;
    // The terrains' tree renderers of the current culling.
    dynamic_array<SceneNode> m_TreeNodes{kMemRenderer};
    dynamic_array<AABB> m_TreeBounds{kMemRenderer};
    // The LOD selection of the last cull: per LOD-manager slot a table over
    // the flat mask and fade arrays, sized before the culling jobs start.
    std::vector<uint8_t> m_LODMasks;
    std::vector<float> m_LODFades;
    std::vector<LODSelectionTable> m_LODTables;
    void ComputeLODSelection(SceneCullingParameters& parameters);
};

inline Vector3f Camera::WorldToScreenPoint(const Vector3f& p, bool* ok) const
{
    // With clean matrices and a cached rectangle the mapping is one 4x4
    // multiply and a divide; anything else takes the full path. A point in
    // the camera's plane is refused here too, so that the only call a
    // caller's loop sees is the one behind stale matrices.
    if (m_WorldToClipDirty || m_CameraToWorldDirty || !IsScreenRectCached()) [[unlikely]]
        return WorldToScreenPointSlow(p, ok);
    const Matrix4x4f& m = m_WorldToClipMatrix;
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (std::fabs(w) <= 0.0000001f) [[unlikely]]
    {
        if (ok != nullptr)
            *ok = false;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const float inverseW = 1.0f / w;
    const ScreenRectCache& screen = m_ScreenRectCache;
    const Matrix4x4f& c = m_CameraToWorldMatrix;
    if (ok != nullptr)
        *ok = true;
    return Vector3f(screen.rect.x + (x * inverseW + 1.0f) * screen.halfWidth,
                    screen.rect.y + (y * inverseW + 1.0f) * screen.halfHeight,
                    -((p.x - c[12]) * c[8] + (p.y - c[13]) * c[9] + (p.z - c[14]) * c[10]));
}

// What a render on demand puts back when it ends: the device's viewport,
// sRGB write and matrices, the current camera and the active render texture.
// Both are kept by instance id, so one destroyed meanwhile is left alone.
struct SavedRenderState
{
    int viewport[4];
    int32_t cameraID;
    int32_t renderTextureID;
    bool hadDevice;
    bool sRGBWrite;
    float world[16];
    float view[16];
    float projection[16];
};
void SaveRenderState(SavedRenderState& state);
void RestoreRenderState(const SavedRenderState& state);

// The shader keywords and property names the camera renders with, made
// while the class is initialised.
struct CameraShaderNames
{
    int softParticlesKeyword;
    int hdrKeyword;
    int gammaColorSpaceKeyword;
    int32_t depthTexture;
    int32_t depthNormalsTexture;
    int32_t reflection;
};
const CameraShaderNames& GetCameraShaderNames();

// The first enabled camera of an active game object tagged "MainCamera", in
// the order of the tagged list, or null.
Camera* FindMainCamera();

// How many displays the platform drives: the Linux shell has one.
int GetDisplayCount();
