#pragma once

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Managers/LevelGameManager.h"

// The scene's lightmaps as the render loops bind them. Only the entries the
// loops read are held so far; their stored form comes with the bake data.
class LightmapSettings : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager, LightmapSettings)

public:
    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    const LightmapSetupData& GetSetupData() const { return m_SetupData; }
    LightmapSetupData& GetWritableSetupData() { return m_SetupData; }

private:
    LightmapSetupData m_SetupData;
};

// The lightmap settings of the loaded scene; null when it has none.
LightmapSettings* GetLightmapSettingsIfExists();
