#include "Runtime/Terrain/Terrain.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Startup/ITerrainManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Terrain/TerrainData.h"

Terrain::Terrain(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void Terrain::AddToManager()
{
    if (ITerrainManager* manager = GetTerrainManagerInterface())
        manager->AddTerrain(*this);
    m_Registered = true;
    if (TerrainData* data = m_TerrainData)
        data->AddUser(GetGameObject());
}

void Terrain::RemoveFromManager()
{
    if (ITerrainManager* manager = GetTerrainManagerInterface())
        manager->RemoveTerrain(*this);
    m_Registered = false;
    if (TerrainData* data = m_TerrainData)
        data->RemoveUser(GetGameObject());
}

void Terrain::SetTerrainData(PPtr<TerrainData> data)
{
    if (data == m_TerrainData)
        return;
    if (m_Registered)
    {
        if (TerrainData* old = m_TerrainData)
            old->RemoveUser(GetGameObject());
        if (TerrainData* now = data)
            now->AddUser(GetGameObject());
    }
    m_TerrainData = data;
}

void Terrain::OnTerrainChanged(int32_t flags)
{
    // A rebuild drops every per-camera renderer at once (none are made
    // before the terrain draws); the rest waits for the next draw.
    if ((flags & kRebuildAll) != 0)
        return;
    m_PendingChanges |= flags;
}

VANTU_IMPLEMENT_OBJECT_CLASS(Terrain, "Terrain")
