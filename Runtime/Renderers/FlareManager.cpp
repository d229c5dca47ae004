#include "Runtime/Renderers/FlareManager.h"

#include "Runtime/Memory/MemoryManager.h"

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
            return int(i);
        }
    }
    m_Flares.emplace_back();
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
