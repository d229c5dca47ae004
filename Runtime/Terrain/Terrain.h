#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"

class TerrainData;

// Puts a terrain asset into a scene. While enabled and active it is one of
// the terrain manager's active terrains and a user of its asset, and it keeps
// the asset's changes until it next draws.
class Terrain : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Terrain, Behaviour, Terrain)

public:
    Terrain(MemLabelIdentifier label, ObjectCreationMode mode);

    void AddToManager() override;
    void RemoveFromManager() override;

    TerrainData* GetTerrainData() const { return m_TerrainData; }
    int GetTerrainDataInstanceID() const { return m_TerrainData.GetInstanceID(); }
    void SetTerrainData(PPtr<TerrainData> data);

    // Called by the asset for each user. A rebuild applies at once; the other
    // changes wait for the next draw.
    void OnTerrainChanged(int32_t flags);
    int32_t GetPendingChanges() const { return m_PendingChanges; }

private:
    bool m_Registered = false;
    PPtr<TerrainData> m_TerrainData;
    int32_t m_PendingChanges = 0;
};
