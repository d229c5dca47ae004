#include "Runtime/Terrain/DetailDatabase.h"

#include <utility>

#include "Runtime/GameObjects/GameObject.h"

void DetailDatabase::CopyStoredFields(const DetailDatabase& other)
{
    m_Patches = other.m_Patches;
    m_DetailPrototypes = other.m_DetailPrototypes;
    m_PatchCount = other.m_PatchCount;
    m_PatchSamples = other.m_PatchSamples;
    m_RandomRotations = other.m_RandomRotations;
    m_WavingGrassTint = other.m_WavingGrassTint;
    m_WavingGrassStrength = other.m_WavingGrassStrength;
    m_WavingGrassAmount = other.m_WavingGrassAmount;
    m_WavingGrassSpeed = other.m_WavingGrassSpeed;
    m_PreloadTextureAtlasData = other.m_PreloadTextureAtlasData;
}

void DetailDatabase::SwapStoredFields(DetailDatabase& other)
{
    m_Patches.swap(other.m_Patches);
    m_PatchBytes.swap(other.m_PatchBytes);
    m_DetailPrototypes.swap(other.m_DetailPrototypes);
    std::swap(m_PatchCount, other.m_PatchCount);
    std::swap(m_PatchSamples, other.m_PatchSamples);
    m_RandomRotations.swap(other.m_RandomRotations);
    std::swap(m_WavingGrassTint, other.m_WavingGrassTint);
    std::swap(m_WavingGrassStrength, other.m_WavingGrassStrength);
    std::swap(m_WavingGrassAmount, other.m_WavingGrassAmount);
    std::swap(m_WavingGrassSpeed, other.m_WavingGrassSpeed);
    m_PreloadTextureAtlasData.swap(other.m_PreloadTextureAtlasData);
}

void DetailDatabase::ResolveStoredMeshFlags()
{
    for (DetailPrototype& prototype : m_DetailPrototypes)
    {
        if (!prototype.storedWithoutMeshFlag)
            continue;
        prototype.storedWithoutMeshFlag = false;
        const Vantu::GameObject* object = prototype.prototype;
        prototype.usePrototypeMesh = object != nullptr ? 1 : 0;
    }
}
