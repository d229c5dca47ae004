#pragma once

#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Math/ColorSpace.h"

// The project's player settings, the manager in slot 0 of the manager table.
// Holds what the core reads of them; the player adds the rest of its fields.
class PlayerSettings : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager, PlayerSettings)

public:
    PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    // 0 gamma, 1 linear; stored values outside that are clamped by CheckConsistency.
    int GetActiveColorSpace() const { return m_ActiveColorSpace; }
    void SetActiveColorSpace(int colorSpace) { m_ActiveColorSpace = colorSpace; }
    // The chosen colour space when the device can render in sRGB, else gamma.
    int GetValidatedColorSpace() const;
    void CheckConsistency() override;

private:
    int m_ActiveColorSpace;
};

// The manager-table slot 0 object, or null before the global managers exist.
PlayerSettings* GetPlayerSettingsPtr();

// The colour space the player renders in: the player settings' choice when the
// device can render in linear space, gamma when it cannot, and uninitialised
// while there are no player settings yet.
ColorSpace GetActiveColorSpace();
