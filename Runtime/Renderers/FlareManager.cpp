#include "Runtime/Renderers/FlareManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/IRaycast.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

FlareManager& FlareManager::Get()
{
    static FlareManager* s_Manager = VANTU_NEW(FlareManager, kMemRenderer);
    return *s_Manager;
}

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
    for (auto& [camera, values] : m_CameraVisibility)
        values.push_back(0.0f);
    return int(m_Flares.size() - 1);
}

void FlareManager::UpdateFlare(int handle, int flareInstanceID, const Vector3f& position, bool directional,
                               const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                               float fadeSpeed)
{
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

float FlareManager::GetVisibility(const Camera& camera, int handle) const
{
    auto found = m_CameraVisibility.find(camera.GetInstanceID());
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
        const uint32_t mask = ~entry.ignoreLayers;
        const float step = entry.fadeSpeed * dt;
        float target = 0.0f;
        Vector3f viewport;
        bool inFront = true;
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
            target = 1.0f;
            if (raycast != nullptr)
            {
                Vector3f direction;
                float length;
                if (entry.directional)
                {
                    direction = -entry.position;
                    length = 10000.0f;
                }
                else
                {
                    const Vector3f offset = entry.position - eye;
                    length = Magnitude(offset);
                    direction = length > 0.0f ? offset / length : offset;
                }
                RaycastHit hit;
                target = raycast->Raycast(eye, direction, mask, hit, length) ? 0.0f : 1.0f;
            }
        }
        float& v = values[i];
        if (target > v)
            v = std::min(v + step, 1.0f);
        else if (target < v)
            v = std::max(v - step * 0.5f, 0.0f);
    }
}
