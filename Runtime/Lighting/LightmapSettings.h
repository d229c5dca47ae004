#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Managers/LevelGameManager.h"

class LightProbes;
class Texture2D;

// One baked lightmap and its indirect (directional) companion.
struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;
    static const char* GetTypeString() { return "LightmapData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What the global-illumination runtime reads of the scene's settings.
struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;
    static const char* GetTypeString() { return "GISettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The scene's baked lightmaps, its light probes and its global-illumination
// settings, with the device texture ids of the lightmaps the render loops
// bind (the setup data), rebuilt whenever the list changes.
class LightmapSettings : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager, LightmapSettings)

public:
    // The most lightmaps a scene holds once lightmaps are appended.
    static constexpr int kMaxLightmaps = 254;

    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void OnAfterLoad(int mode) override;

    const LightmapSetupData& GetSetupData() const { return m_SetupData; }
    LightmapSetupData& GetWritableSetupData() { return m_SetupData; }

    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);
    // Appends behind the current lightmaps, up to kMaxLightmaps in all.
    void AppendLightmaps(const std::vector<LightmapData>& lightmaps);
    void UpdateLightmapTextures();
    // The global-illumination runtime's atlases: colour, directionality and
    // the third map of each.
    void SetDynamicLightmapTextures(const TextureID (*triples)[3], int count);

    // The stored mode; the lightmaps-mode query itself always answers 0.
    int GetStoredLightmapsMode() const { return m_LightmapsMode; }
    void SetStoredLightmapsMode(int mode);
    int GetLightmapsMode() const { return 0; }
    bool GetForwardLightmapFlag() const { return false; }
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    void SetRuntimeCPUUsage(int usage) { m_RuntimeCPUUsage = usage; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    GISettings& GetWritableGISettings() { return m_GISettings; }
    const GISceneMapping& GetGISceneMapping() const { return m_GISceneMapping; }
    GISceneMapping& GetWritableGISceneMapping() { return m_GISceneMapping; }

    // The device texture id of the texture, the built-in black one's for none.
    static TextureID GetTextureIDOrBlack(const Texture2D* texture);
    // How the shaders decode the lightmaps: the first baked lightmap's
    // encoding, and the real-time atlases' fixed range.
    Vector4f GetLightmapDecodeValues() const;
    static Vector4f GetDynamicLightmapDecodeValues();

    // The probes' light at a position and one probe's, scaled by the
    // indirect output scale; false without probes.
    bool InterpolateLightProbes(const Vector3f& position, int& tetrahedronHint, float coefficients[27]) const;
    bool GetLightProbeCoefficients(int probeIndex, float coefficients[27]) const;

    LightProbes* GetLightProbes() const;
    void SetLightProbes(const PPtr<LightProbes>& probes) { m_LightProbes = probes; }
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;

private:
    LightmapSetupData m_SetupData;
    PPtr<LightProbes> m_LightProbes;
    std::vector<LightmapData> m_Lightmaps;
    int m_LightmapsMode;
    GISettings m_GISettings;
    GISceneMapping m_GISceneMapping;
    int m_RuntimeCPUUsage;
};

// The lightmap settings of the loaded scene; null when it has none.
LightmapSettings* GetLightmapSettingsIfExists();
