/*
 * Keeps a table of flare slots and, for each registered camera, a list with one visibility value
 * per slot. Callers obtain a slot index as handle, refresh its data through UpdateFlare and give
 * it back with DeleteFlare. When a camera draws, RenderFlares first moves that camera's values
 * towards shown or hidden, then draws the flares whose value is above 0. AddFlare and AddCamera
 * keep the lists as long as the slot table, and code that changes either must preserve this.
 */
#include "Runtime/Renderers/FlareManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Renderers/Flare.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/IRaycast.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
ImageFilters::BuiltinMaterialSlot s_FlareMaterial;

// Multiplies by the upper three rows of the matrix. With w = 1 the translation applies, as a point
// needs; with w = 0 it drops out, as a direction needs.
Vector3f Transformed(const Matrix4x4f& m, const Vector3f& v, float w)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z + m.Get(0, 3) * w,
                    m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z + m.Get(1, 3) * w,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z + m.Get(2, 3) * w);
}
}  // namespace

Vantu::Material* FlareManager::GetFlareMaterial()
{
    // Without a device there is nothing to make its programs for.
    if (GetGfxDevice() == nullptr)
        return nullptr;
    return ImageFilters::GetBuiltinMaterial(s_FlareMaterial, "Hidden/LensFlare", "Internal-Flare.shader");
}

FlareManager& FlareManager::Get()
{
    // Created on the first call and kept from then on. The material is requested on every call, so
    // one made before the graphics device existed does not settle the matter.
    static FlareManager* s_Manager = VANTU_NEW(FlareManager, kMemRenderer);
    GetFlareMaterial();
    return *s_Manager;
}

// The handle is the slot's index, and the lowest free slot is taken first: after slot 1 of three
// is deleted, the next flare gets 1 again. A reused slot holds its former data until UpdateFlare
// overwrites it.
int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        if (!m_Flares[i].used)
        {
            m_Flares[i].used = true;
            // A reused slot fades in again in every camera.
            for (auto& [camera, values] : m_CameraVisibility)
                values[i] = 0.0f;
            return int(i);
        }
    }
    m_Flares.emplace_back();
    // Every camera's list grows together with the table, starting the new flare invisible.
    for (auto& [camera, values] : m_CameraVisibility)
        values.push_back(0.0f);
    return int(m_Flares.size() - 1);
}

void FlareManager::UpdateFlare(int handle, int flareInstanceID, const Vector3f& position, bool directional,
                               const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                               float fadeSpeed)
{
    // Handles outside the table, such as -1 for no flare, are ignored. The used mark is not
    // touched, so updating a deleted slot does not bring it back.
    if (handle < 0 || size_t(handle) >= m_Flares.size())
        return;
    FlareEntry& entry = m_Flares[size_t(handle)];
    entry.flare = flareInstanceID;
    entry.position = position;
    entry.directional = directional;
    entry.color = color;
    entry.layerMask = layerMask;
    entry.ignoreLayers = ignoreLayers;
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
}

void FlareManager::DeleteFlare(int handle)
{
    // The slot is marked free rather than erased, since erasing would shift the later slots and
    // invalidate their handles.
    if (handle >= 0 && size_t(handle) < m_Flares.size())
        m_Flares[size_t(handle)].used = false;
}

void FlareManager::AddCamera(Camera* camera)
{
    if (camera != nullptr)
        m_CameraVisibility[camera->GetInstanceID()].assign(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera* camera)
{
    if (camera != nullptr)
        m_CameraVisibility.erase(camera->GetInstanceID());
}

// Needs no camera object, so it still works for one that has been destroyed.
void FlareManager::RemoveCamera(int32_t cameraInstanceID)
{
    m_CameraVisibility.erase(cameraInstanceID);
}

float FlareManager::GetVisibility(const Camera& camera, int handle) const
{
    auto found = m_CameraVisibility.find(camera.GetInstanceID());
    // -1 lies outside the 0 to 1 range of real values and so tells an unknown camera or handle
    // from a hidden flare.
    if (found == m_CameraVisibility.end() || handle < 0 || size_t(handle) >= found->second.size())
        return -1.0f;
    return found->second[size_t(handle)];
}

void FlareManager::UpdateVisibility(const Camera& camera, float dt)
{
    auto found = m_CameraVisibility.find(camera.GetInstanceID());
    if (found == m_CameraVisibility.end() || m_Flares.empty())
        return;
    std::vector<float>& values = found->second;
    const float farPlane = camera.GetFar();
    const Vantu::GameObject* gameObject = camera.GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Vector3f eye = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    IRaycast* raycast = GetRaycastInterface();
    for (size_t i = 0; i < m_Flares.size() && i < values.size(); ++i)
    {
        const FlareEntry& entry = m_Flares[i];
        if (!entry.used)
            continue;
        // Layers to be ignored are inverted into the set of layers that can block the ray.
        const uint32_t mask = ~entry.ignoreLayers;
        // The fade is scaled by time, so its speed does not depend on the frame rate.
        const float step = entry.fadeSpeed * dt;
        float target = 0.0f;
        Vector3f viewport;
        bool inFront = true;
        // A directional entry holds a direction instead of a place. It has no distance, hence no
        // far-plane test; a positioned flare at or beyond the far plane fades out.
        if (entry.directional)
            viewport = camera.WorldToViewportPoint(eye + entry.position);
        else
        {
            viewport = camera.WorldToViewportPoint(entry.position);
            inFront = farPlane > viewport.z;
        }
        const bool onScreen = viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f;
        if (inFront && onScreen)
        {
            // On screen a flare counts as visible unless a ray finds an obstacle; without a
            // raycast interface the screen test alone decides.
            target = 1.0f;
            if (raycast != nullptr)
            {
                Vector3f direction;
                float length;
                if (entry.directional)
                {
                    // The stored vector runs away from the source, so the ray goes the opposite
                    // way over a fixed long distance. For a positioned flare it stops at the
                    // flare, and anything behind it cannot block.
                    direction = -entry.position;
                    length = 10000.0f;
                }
                else
                {
                    const Vector3f offset = entry.position - eye;
                    length = Magnitude(offset);
                    // A flare exactly at the eye has no direction; the zero offset is passed on
                    // instead of dividing by zero.
                    direction = length > 0.0f ? offset / length : offset;
                }
                RaycastHit hit;
                target = raycast->Raycast(eye, direction, mask, hit, length) ? 0.0f : 1.0f;
            }
        }
        float& v = values[i];
        // Appearing takes full steps and vanishing half steps. With a step of 0.3, a value climbs
        // 0, 0.3, 0.6, 0.9, 1 and falls 1, 0.85, 0.7. The limits stop it from overshooting the
        // target.
        if (target > v)
            v = std::min(v + step, 1.0f);
        else if (target < v)
            v = std::max(v - step * 0.5f, 0.0f);
    }
}

void FlareManager::RenderFlares()
{
    Vantu::Material* material = GetFlareMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    GfxDevice* device = GetGfxDevice();
    if (shader == nullptr || device == nullptr)
        return;
    const int subShader = shader->GetActiveSubShaderIndex();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return;
    const float nearPlane = camera->GetNear();
    const TimeManager* time = GetTimeManagerPtr();
    // Visibility advances once per call, so calling this twice for a camera in one frame doubles
    // its fade speed. Without a time manager the step counts as a full second.
    UpdateVisibility(*camera, time != nullptr ? time->GetDeltaTime() : 1.0f);
    auto found = m_CameraVisibility.find(camera->GetInstanceID());
    // A camera that was never added, having no list of values, draws no flares.
    if (found == m_CameraVisibility.end())
        return;
    const std::vector<float>& values = found->second;

    float savedView[16], savedWorld[16];
    // Both matrices are copied before the view changes and put back after the loop. Code between
    // must not return early, or later drawing would inherit the identity view.
    std::copy(device->GetViewMatrix(), device->GetViewMatrix() + 16, savedView);
    std::copy(device->GetWorldMatrix(), device->GetWorldMatrix() + 16, savedWorld);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity.GetPtr());
    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
    const int textureProperty = FastPropertyName::Intern("_FlareTexture");
    Texture* lastTexture = nullptr;
    const ChannelAssigns* channels = nullptr;
    for (size_t i = 0; i < m_Flares.size() && i < values.size(); ++i)
    {
        const FlareEntry& entry = m_Flares[i];
        if (!entry.used || values[i] <= 0.0f)
            continue;
        // The entry stores an instance id, resolved anew for each draw, so a flare that no longer
        // exists or is of another class is skipped.
        Object* object = Object::IDToPointer(entry.flare);
        if (object == nullptr || !object->IsDerivedFromClassID(ClassID(Flare)))
            continue;
        Flare& flare = *static_cast<Flare*>(object);
        const Vector3f position = entry.directional
                                      ? Transformed(worldToCamera, entry.position, 0.0f) * (-2.0f * nearPlane)
                                      : Transformed(worldToCamera, entry.position, 1.0f);
        Texture* texture = flare.GetTexture();
        if (texture == nullptr)
            continue;
        // The pass is set again only when the texture differs from that of the flare drawn before.
        // Textures in the order A, A, B, A take three passes, and lastTexture has to follow each
        // change.
        if (texture != lastTexture)
        {
            material->SetTexture(textureProperty, texture);
            channels = material->SetPassWithShader(0, shader, GetShaderGlobalState(), subShader);
            lastTexture = texture;
        }
        // A pass that cannot be set draws nothing for this camera.
        if (channels == nullptr)
            break;
        // The fade scales the brightness: a value of 0.5 on a flare of brightness 0.8 is drawn
        // with 0.4.
        flare.Render(position, entry.color, *channels, values[i] * entry.brightness);
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}
