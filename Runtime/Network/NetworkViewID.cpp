/*
 * Builds scene and allocated ids and formats them for log messages.
 */
#include "Runtime/Network/NetworkViewID.h"

#include <cstdio>


NetworkViewID NetworkViewID::SceneID(uint32_t id)
{
    // The level prefix stays 0 here; loading a scene view sets it afterwards.
    NetworkViewID result;
    result.m_ID = id;
    result.m_Type = kSceneID;
    return result;
}

NetworkViewID NetworkViewID::AllocatedID(uint32_t id)
{
    NetworkViewID result;
    result.m_ID = id;
    return result;
}

void NetworkViewID::SetFields(uint32_t levelPrefix, uint32_t id, uint32_t type)
{
    m_LevelPrefix = levelPrefix;
    m_ID = id;
    m_Type = type;
}

std::string NetworkViewID::ToString() const
{
    // The longest text, two ten-digit numbers with their labels, takes 44 characters plus the
    // terminator.
    char text[128];
    if (m_Type == kSceneID)
        std::snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %u", m_ID);
    return text;
}
