#pragma once

#include <string>
#include <vector>

#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Math/Vector3.h"

// One quality level: the rendering and performance choices the renderer,
// textures, LOD, skinning, particles and frame pacing read while it is
// current. A fresh level holds the "Fastest" values.
struct QualitySetting
{
    std::string name;
    int pixelLightCount;
    // 0 none, 1 hard only, 2 hard and soft.
    int shadows;
    int shadowResolution;
    int shadowProjection;
    int shadowCascades;
    float shadowDistance;
    float shadowCascade2Split;
    Vector3f shadowCascade4Split;
    int blendWeights;
    // Mip levels skipped when textures are uploaded; 0 is full resolution.
    int textureQuality;
    int anisotropicTextures;
    int antiAliasing;
    int vSyncCount;
    bool softParticles;
    bool softVegetation;
    bool realtimeReflectionProbes;
    bool billboardsFaceCameraPosition;
    float lodBias;
    int maximumLODLevel;
    int particleRaycastBudget;

    QualitySetting();

    static const char* GetTypeString() { return "QualitySetting"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The default levels, index 0 "Fastest" to 5 "Fantastic".
enum
{
    kQualityFastest = 0,
    kQualityFast,
    kQualitySimple,
    kQualityGood,
    kQualityBeautiful,
    kQualityFantastic,
    kDefaultQualityLevelCount
};
QualitySetting MakeDefaultQualitySetting(int level);

// The project's quality levels and the index of the current one: the manager
// in slot 11 of the manager table. The current level is picked at load time
// from the player preferences and applied again after every level load.
class QualitySettings : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager, QualitySettings)

public:
    QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    // The six default levels, "Fantastic" current.
    void Reset() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Pushes the current level into the texture, LOD and screen state. With
    // checkBackBuffer, a change of anti-aliasing or vSync from level previous
    // asks the screen manager to set up its back buffer again.
    void ApplySettings(int previous, bool checkBackBuffer);

    // Readers index the list directly; loading and the consistency check keep
    // the index inside it.
    const QualitySetting& GetCurrent() const { return m_QualitySettings[(size_t)m_CurrentQuality]; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    // A negative distance is stored as 0.
    void SetShadowDistance(float distance);

    int m_CurrentQuality;
    std::vector<QualitySetting> m_QualitySettings;
    // The lowest maximum LOD level the content kept while playing.
    int m_StrippedMaximumLODLevel;
};

// The manager in table slot 11; GetQualitySettingsPtr is null before the
// global managers exist.
QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsPtr();

// The player-preferences key of the level chosen by the player.
extern const char* const kGraphicsQualityPreferenceKey;
