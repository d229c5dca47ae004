#include "Runtime/Terrain/SplatDatabase.h"

#include <utility>

void SplatDatabase::CopyStoredFields(const SplatDatabase& other)
{
    m_Splats = other.m_Splats;
    m_AlphaTextures = other.m_AlphaTextures;
    m_AlphamapResolution = other.m_AlphamapResolution;
    m_BaseMapResolution = other.m_BaseMapResolution;
    m_ColorSpace = other.m_ColorSpace;
    m_MaterialRequiresMetallic = other.m_MaterialRequiresMetallic;
    m_MaterialRequiresSmoothness = other.m_MaterialRequiresSmoothness;
}

void SplatDatabase::SwapStoredFields(SplatDatabase& other)
{
    m_Splats.swap(other.m_Splats);
    m_AlphaTextures.swap(other.m_AlphaTextures);
    std::swap(m_AlphamapResolution, other.m_AlphamapResolution);
    std::swap(m_BaseMapResolution, other.m_BaseMapResolution);
    std::swap(m_ColorSpace, other.m_ColorSpace);
    std::swap(m_MaterialRequiresMetallic, other.m_MaterialRequiresMetallic);
    std::swap(m_MaterialRequiresSmoothness, other.m_MaterialRequiresSmoothness);
}
