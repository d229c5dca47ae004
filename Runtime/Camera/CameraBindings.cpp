// The internal calls behind the scripting API's cameras: projection values
// and masks, the pixel rectangle, point conversions, the main camera and the
// camera list, and the 2D mouse-event pick along a ray.

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Geometry/RaycastHit2D.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Startup/IPhysics2D.h"
#include "Runtime/Startup/IRaycast.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// The layer the built-in "Ignore Raycast" names: never picked.
const uint32_t kIgnoreRaycastLayerBit = 1u << 2;

// The pick's ray, normalised, or false for one no pick can follow: a
// distance below the float epsilon or a direction of length 1e-5 or less.
bool PreparePick(const Ray* ray, float distance, Ray& normalised)
{
    // Both limits here are written as a negated comparison so that NaN is refused too: NaN >=
    // 1.1920929e-7f is false, the negation makes it true, and the pick ends. A plain "distance <
    // limit" would let NaN through to the scene query.
    if (ray == nullptr || !(distance >= 1.1920929e-7f))
        return false;
    const float length = Magnitude(ray->direction);
    // This test must stay ahead of the division below, which for a direction of (0, 0, 0) would
    // divide by zero.
    if (!(length > 1e-5f))
        return false;
    // Only the direction is rescaled; the caller's distance stays as given and so counts world
    // units along the ray. A direction of (0, 0, 2) with distance 10 becomes (0, 0, 1) and reaches
    // 10 units, not 20.
    normalised = Ray{ray->origin, ray->direction / length};
    return true;
}

// The camera's own mask decides the pick; the caller's is not used.
uint32_t PickMask(const Camera& camera)
{
    // A layer can be picked only if the camera both draws it and sends it events. With a culling
    // mask of all ones and an event mask of binary 101, layers 0 and 2 pass the first two masks,
    // then bit 2 is cleared and only layer 0 is left.
    return camera.GetCullingMask() & camera.GetEventMask() & ~kIgnoreRaycastLayerBit;
}
}  // namespace

// The plain readers: a destroyed camera raises and reads 0.
static float Camera_get_fieldOfView(ScriptingObject* self)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    return camera != nullptr ? (float)(camera->GetFieldOfView()) : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_fieldOfView", Camera_get_fieldOfView)

static float Camera_get_nearClipPlane(ScriptingObject* self)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    return camera != nullptr ? (float)(camera->GetNear()) : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_nearClipPlane", Camera_get_nearClipPlane)

static float Camera_get_farClipPlane(ScriptingObject* self)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    return camera != nullptr ? (float)(camera->GetFar()) : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_farClipPlane", Camera_get_farClipPlane)

static float Camera_get_depth(ScriptingObject* self)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    return camera != nullptr ? (float)(camera->GetDepth()) : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_depth", Camera_get_depth)

static float Camera_get_aspect(ScriptingObject* self)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    // This is the stored aspect, whether it was computed from the viewport or set explicitly;
    // reading it recomputes nothing.
    return camera != nullptr ? (float)(camera->GetAspect()) : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_aspect", Camera_get_aspect)

static int Camera_get_cullingMask(ScriptingObject* self)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    // The cast keeps the bit pattern, so a mask with all 32 layers set reads as -1 in script.
    return camera != nullptr ? (int)(camera->GetCullingMask()) : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_cullingMask", Camera_get_cullingMask)

static int Camera_get_eventMask(ScriptingObject* self)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    return camera != nullptr ? (int)(camera->GetEventMask()) : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_eventMask", Camera_get_eventMask)

static int Camera_get_pixelWidth(ScriptingObject* self)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    // The screen rectangle is already rounded to whole pixels, so the cast drops no fraction. The
    // pixelRect reader below uses the unrounded rectangle and can differ from this by part of a
    // pixel.
    return camera != nullptr ? (int)(camera->GetScreenRect().width) : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_pixelWidth", Camera_get_pixelWidth)

static int Camera_get_pixelHeight(ScriptingObject* self)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    return camera != nullptr ? (int)(camera->GetScreenRect().height) : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_pixelHeight", Camera_get_pixelHeight)

static int Camera_get_clearFlags(ScriptingObject* self)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    return camera != nullptr ? (int)(camera->GetClearFlags()) : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_clearFlags", Camera_get_clearFlags)

static ScriptingObject* Camera_get_targetTexture(ScriptingObject* self)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    // This is the target assigned to the camera, not GetCurrentTargetTexture, which can be another
    // texture during a render. The reference is resolved through its instance id on each call.
    return camera != nullptr ? ScriptingWrapperFor(Object::IDToPointer(camera->GetTargetTexture().GetInstanceID()))
                             : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_targetTexture", Camera_get_targetTexture)

static void Camera_set_fieldOfView(ScriptingObject* self, float value)
{
    if (Camera* camera = ScriptingReceiver<Camera>(self))
        camera->SetFieldOfView(value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::set_fieldOfView", Camera_set_fieldOfView)

static void Camera_INTERNAL_get_pixelRect(ScriptingObject* self, Rectf* value)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    // Passing true leaves out the window's origin: a full viewport in an 800 by 600 window placed
    // at (100, 50) reads as (0, 0, 800, 600). Without a camera the caller's rectangle is left
    // unwritten.
    if (camera != nullptr && value != nullptr)
        *value = camera->GetPixelRect(true);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::INTERNAL_get_pixelRect", Camera_INTERNAL_get_pixelRect)

static void Camera_INTERNAL_set_pixelRect(ScriptingObject* self, const Rectf* value)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    if (camera != nullptr && value != nullptr)
        camera->SetPixelRect(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::INTERNAL_set_pixelRect", Camera_INTERNAL_set_pixelRect)

static Vector3f Camera_INTERNAL_CALL_WorldToScreenPoint(ScriptingObject* self, const Vector3f* position)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    // No success flag is passed, so a point in the camera's own plane comes back as (0, 0, 0), the
    // same value as for a missing camera. Otherwise x and y are pixels and z is the depth along
    // the view direction.
    return camera != nullptr && position != nullptr ? camera->WorldToScreenPoint(ReadScriptingVector3(*position))
                                                    : Vector3f(0, 0, 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::INTERNAL_CALL_WorldToScreenPoint",
                             Camera_INTERNAL_CALL_WorldToScreenPoint)

static Vector3f Camera_INTERNAL_CALL_ScreenToViewportPoint(ScriptingObject* self, const Vector3f* position)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    return camera != nullptr && position != nullptr ? camera->ScreenToViewportPoint(*position) : Vector3f(0, 0, 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint",
                             Camera_INTERNAL_CALL_ScreenToViewportPoint)

static Ray Camera_INTERNAL_CALL_ScreenPointToRay(ScriptingObject* self, const Vector3f* position)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    // The fallback ray starts at the world origin and has a direction of length 1, so a caller
    // never receives a zero direction from this branch.
    return camera != nullptr && position != nullptr ? camera->ScreenPointToRay(*position)
                                                    : Ray{Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::INTERNAL_CALL_ScreenPointToRay",
                             Camera_INTERNAL_CALL_ScreenPointToRay)

// The scene-query module answers the 3D pick; without one there is no pick.
static ScriptingObject* Camera_INTERNAL_CALL_RaycastTry(ScriptingObject* self, const Ray* ray, float distance, int)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    IRaycast* raycast = GetRaycastInterface();
    Ray normalised;
    // The order matters: PreparePick writes the ray only when it succeeds, and the camera is
    // dereferenced for its mask further down, so nothing past this line may run unless all three
    // tests pass.
    if (camera == nullptr || raycast == nullptr || !PreparePick(ray, distance, normalised))
        return nullptr;
    RaycastHit hit;
    // The hit is read only after a true result.
    if (!raycast->Raycast(normalised.origin, normalised.direction, PickMask(*camera), hit, distance))
        return nullptr;
    return ScriptingWrapperFor(raycast->GetHitTarget(hit.collider));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::INTERNAL_CALL_RaycastTry", Camera_INTERNAL_CALL_RaycastTry)

static ScriptingObject* Camera_INTERNAL_CALL_RaycastTry2D(ScriptingObject* self, const Ray* ray, float distance, int)
{
    Camera* camera = ScriptingReceiver<Camera>(self);
    IPhysics2D* physics = GetPhysics2DInterface();
    Ray normalised;
    if (camera == nullptr || physics == nullptr || !PreparePick(ray, distance, normalised))
        return nullptr;
    RaycastHit2D hit;
    // Same steps as the 3D pick, but this interface takes the mask as a signed int; the cast keeps
    // all the bits, including layer 31 as the sign bit.
    if (!physics->Raycast(normalised.origin, normalised.direction, (int)PickMask(*camera), hit, distance))
        return nullptr;
    // The 2D module resolves its target from the whole hit, where the 3D one needs just the
    // collider.
    return ScriptingWrapperFor(physics->GetHitTarget(hit));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::INTERNAL_CALL_RaycastTry2D", Camera_INTERNAL_CALL_RaycastTry2D)

static ScriptingObject* Camera_get_main()
{
    // The search runs again on each call and nothing is cached here, so a change of tag or enabled
    // state shows at the next read.
    return ScriptingWrapperFor(FindMainCamera());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_main", Camera_get_main)

static int Camera_get_allCamerasCount()
{
    // Scripts size their array with this number, so it has to agree with the count that
    // GetAllCameras checks against.
    return GetRenderManager().GetCameraCount();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::get_allCamerasCount", Camera_get_allCamerasCount)

// The on-screen cameras from index 0 in list order, then the off-screen ones;
// every element after them set to null.
static int Camera_GetAllCameras(ScriptingArray* cameras)
{
    if (cameras == nullptr)
    {
        RaiseNullReferenceExceptionFormat("(null)");
        return 0;
    }
    const uint32_t length = GetScriptingArrayLength(cameras);
    // The size is checked before any element is written: an array of 2 for 3 cameras raises,
    // returns 0 and keeps its old contents.
    if (length < (uint32_t)GetRenderManager().GetCameraCount())
    {
        RaiseArgumentExceptionFormat(
            "Passed in array to fill with cameras is to small to hold the number of "
            "cameras. Use Camera.allCamerasCount to get the needed size.");
        return 0;
    }
    // A local copy of the list, so the loop and the returned count work from the same set of
    // cameras.
    const std::vector<Camera*> all = GetRenderManager().GetAllCameras();
    // The loop runs over the array's length, not the camera count, so a reused array keeps no
    // stale entries. With length 5 and 3 cameras, elements 0 to 2 get cameras, 3 and 4 become
    // null, and 3 is returned.
    for (uint32_t i = 0; i < length; ++i)
        SetScriptingArrayObjectElement(cameras, i, i < all.size() ? ScriptingWrapperFor(all[i]) : nullptr);
    return (int)all.size();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::GetAllCameras", Camera_GetAllCameras)

static void Camera_Render(ScriptingObject* self)
{
    if (Camera* camera = ScriptingReceiver<Camera>(self))
        camera->StandaloneRender(0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Camera::Render", Camera_Render)

// The light keeps the colour and re-runs its precalculation.
static void Light_INTERNAL_set_color(ScriptingObject* self, const ColorRGBAf* color)
{
    Light* light = ScriptingReceiver<Light>(self);
    // A null colour leaves the light as it was, without running the precalculation.
    if (light != nullptr && color != nullptr)
        light->SetColor(*color);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Light::INTERNAL_set_color", Light_INTERNAL_set_color)
