/*
 * Keeps a list of quality levels and the index of the current one, and hands that level's options
 * to the engine. Transfer reads the data and upgrades older layouts; OnAfterLoad then puts the
 * player's saved choice in place of the stored index and applies it. ApplySettings pushes texture
 * and LOD options out at once, while the cameras pull theirs through the QualityOptions adapter
 * whenever they ask. Both ways read the level at the current index, so the list must hold a level
 * and the index must be in range before either is used.
 */
#include "Runtime/Player/QualitySettings.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Player/IScreenResolution.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

const char* const kGraphicsQualityPreferenceKey = "VantuGraphicsQuality";

namespace
{
// Also the property names under which version 3 and older data stored its levels, so changing a
// text here stops that data from being found.
const char* const kDefaultLevelNames[kDefaultQualityLevelCount] = {"Fastest", "Fast",      "Simple",
                                                                   "Good",    "Beautiful", "Fantastic"};

// Every member of a level is stored with this flag; softVegetation adds bit 0.
const uint32_t kLevelMemberFlags = 0x800;
const uint32_t kVectorNodeFlag = 0x200000;

std::vector<QualitySetting> MakeDefaultLevels()
{
    std::vector<QualitySetting> levels;
    for (int i = 0; i < kDefaultQualityLevelCount; ++i)
        levels.push_back(MakeDefaultQualitySetting(i));
    return levels;
}

// 1, 2 or 4, as cascades and bone weights come.
int ClampToOneTwoOrFour(int value)
{
    value = std::clamp(value, 1, 4);
    // After the clamp only 3 is left to move, and it goes down to 2; 0 or less has become 1, and 9
    // has become 4.
    return value == 3 ? 2 : value;
}
}  // namespace

// Same values as the "Fastest" row of the table below. The splits follow a doubling pattern: 1/15,
// 3/15 and 7/15 leave gaps of 1, 2, 4 and 8 fifteenths, and 1/3 leaves gaps of 1 and 2 thirds.
QualitySetting::QualitySetting()
    : name("Fastest"),
      pixelLightCount(0),
      shadows(0),
      shadowResolution(0),
      shadowProjection(1),
      shadowCascades(1),
      shadowDistance(15.0f),
      shadowCascade2Split(1.0f / 3.0f),
      shadowCascade4Split(1.0f / 15.0f, 0.2f, 7.0f / 15.0f),
      blendWeights(1),
      textureQuality(1),
      anisotropicTextures(0),
      antiAliasing(0),
      vSyncCount(0),
      softParticles(false),
      softVegetation(false),
      realtimeReflectionProbes(false),
      billboardsFaceCameraPosition(false),
      lodBias(0.3f),
      maximumLODLevel(0),
      particleRaycastBudget(4)
{
}

// Copies one table row over a constructed setting. The shadow projection, both cascade splits and
// the maximum LOD level have no column, so they keep the constructor's values at all six levels.
QualitySetting MakeDefaultQualitySetting(int level)
{
    struct Column
    {
        // The rows are filled in by position: swapping two members of one type here without
        // swapping the row values still compiles and mixes up the settings.
        int pixelLightCount, shadows, shadowResolution, shadowCascades;
        float shadowDistance;
        int blendWeights, textureQuality, anisotropicTextures, antiAliasing, vSyncCount;
        bool softParticles, softVegetation, realtimeReflectionProbes, billboardsFaceCameraPosition;
        float lodBias;
        int particleRaycastBudget;
    };
    static const Column kColumns[kDefaultQualityLevelCount] = {
        {0, 0, 0, 1, 15.0f, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
        {0, 0, 0, 1, 20.0f, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
        {1, 1, 0, 1, 20.0f, 2, 0, 1, 0, 0, false, false, false, false, 0.7f, 64},
        {2, 2, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
        {3, 2, 2, 2, 70.0f, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
        {4, 2, 2, 4, 150.0f, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
    };
    QualitySetting setting;
    // An index such as -1 or 6 gives the constructor's values, which equal level 0, rather than
    // reading outside the table.
    if (level < 0 || level >= kDefaultQualityLevelCount)
        return setting;
    const Column& c = kColumns[level];
    setting.name = kDefaultLevelNames[level];
    setting.pixelLightCount = c.pixelLightCount;
    setting.shadows = c.shadows;
    setting.shadowResolution = c.shadowResolution;
    setting.shadowCascades = c.shadowCascades;
    setting.shadowDistance = c.shadowDistance;
    setting.blendWeights = c.blendWeights;
    setting.textureQuality = c.textureQuality;
    setting.anisotropicTextures = c.anisotropicTextures;
    setting.antiAliasing = c.antiAliasing;
    setting.vSyncCount = c.vSyncCount;
    setting.softParticles = c.softParticles;
    setting.softVegetation = c.softVegetation;
    setting.realtimeReflectionProbes = c.realtimeReflectionProbes;
    setting.billboardsFaceCameraPosition = c.billboardsFaceCameraPosition;
    setting.lodBias = c.lodBias;
    setting.particleRaycastBudget = c.particleRaycastBudget;
    return setting;
}

// The calls run in stored order, which is not the constructor's order: vSyncCount comes after the
// four flags. Moving a call changes the layout for transfers that go by position.
template <class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name", kLevelMemberFlags);
    transfer.Align();
    transfer.Transfer(pixelLightCount, "pixelLightCount", kLevelMemberFlags);
    transfer.Transfer(shadows, "shadows", kLevelMemberFlags);
    transfer.Transfer(shadowResolution, "shadowResolution", kLevelMemberFlags);
    transfer.Transfer(shadowProjection, "shadowProjection", kLevelMemberFlags);
    transfer.Transfer(shadowCascades, "shadowCascades", kLevelMemberFlags);
    transfer.Transfer(shadowDistance, "shadowDistance", kLevelMemberFlags);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kLevelMemberFlags);
    Vector3fField split{shadowCascade4Split};
    transfer.Transfer(split, "shadowCascade4Split", kLevelMemberFlags | kVectorNodeFlag);
    transfer.Transfer(blendWeights, "blendWeights", kLevelMemberFlags);
    transfer.Transfer(textureQuality, "textureQuality", kLevelMemberFlags);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kLevelMemberFlags);
    transfer.Transfer(antiAliasing, "antiAliasing", kLevelMemberFlags);
    transfer.Transfer(softParticles, "softParticles", kLevelMemberFlags);
    transfer.Transfer(softVegetation, "softVegetation", kLevelMemberFlags | 0x1);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", kLevelMemberFlags);
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kLevelMemberFlags);
    // The flags are smaller than the integers around them, so the stream is padded again before
    // vSyncCount.
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount", kLevelMemberFlags);
    transfer.Transfer(lodBias, "lodBias", kLevelMemberFlags);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kLevelMemberFlags);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kLevelMemberFlags);
    transfer.Align();

    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Levels of version 1 kept a vSync flag instead of a count. A level
        // without the flag does not wait for the vertical blank.
        if (transfer.IsVersionAtMost(1))
        {
            bool syncToVBL = false;
            transfer.Transfer(syncToVBL, "syncToVBL");
            // The count is overwritten whether or not the flag was found. A version 1 level read
            // over the "Good" defaults starts with a count of 1 and ends with 0 if its flag is
            // absent or false.
            vSyncCount = transfer.DidReadLastProperty() && syncToVBL ? 1 : 0;
        }
    }
}

// The level list starts empty, so index 0 names no level until Reset, OnAfterLoad or
// CheckConsistency has supplied one.
QualitySettings::QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_CurrentQuality(0), m_StrippedMaximumLODLevel(0)
{
}

// The upgrades go from newer to older and build on each other: version 4 data takes only the first
// block, version 3 data takes both, and version 2 data also gets the old shadow projection.
template <class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    // The manager bases store nothing.
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", 0x800);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", 0x800);

    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Version 4 and older kept a default level per platform; the player's
        // is the mobile one.
        if (transfer.IsVersionAtMost(4))
        {
            // Only mobile is used, starting from 2, which is "Simple"; the other three are read
            // and dropped.
            int standalone = 3, web = 3, mobile = 2, editor = 0;
            transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
            transfer.Transfer(web, "m_DefaultWebPlayerQuality");
            transfer.Transfer(mobile, "m_DefaultMobileQuality");
            transfer.Transfer(editor, "m_EditorQuality");
            m_CurrentQuality = mobile;
            // Exactly six levels are taken to be the default set and get its names; a list of
            // another length keeps the names it has.
            if (m_QualitySettings.size() == (size_t)kDefaultQualityLevelCount)
            {
                for (int i = 0; i < kDefaultQualityLevelCount; ++i)
                    m_QualitySettings[(size_t)i].name = kDefaultLevelNames[i];
            }
        }
        // Version 3 and older stored the six levels as members of their own.
        if (transfer.IsVersionAtMost(3))
        {
            // Default levels start with projection 1, so for version 2 and older it is set to 0
            // after each level is read.
            const bool oldProjection = transfer.IsVersionAtMost(2);
            // Starting from the defaults gives each level its name and a sensible value for
            // members the old data does not fill in.
            std::vector<QualitySetting> levels = MakeDefaultLevels();
            for (int i = 0; i < kDefaultQualityLevelCount; ++i)
            {
                transfer.Transfer(levels[(size_t)i], kDefaultLevelNames[i]);
                if (oldProjection)
                    levels[(size_t)i].shadowProjection = 0;
            }
            // Replaces the whole list, including anything read or renamed above.
            m_QualitySettings = levels;
        }
    }
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(QualitySettings)

void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings = MakeDefaultLevels();
    m_CurrentQuality = kQualityFantastic;
}

// Brings edited or loaded values into the ranges the engine expects. The name, the flags, the
// cascade splits and the particle raycast budget are left as they are.
void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(MakeDefaultQualitySetting(kQualityGood));
    for (QualitySetting& level : m_QualitySettings)
    {
        level.pixelLightCount = std::max(level.pixelLightCount, 0);
        level.shadows = std::clamp(level.shadows, 0, 2);
        level.shadowResolution = std::clamp(level.shadowResolution, 0, 3);
        level.shadowProjection = std::clamp(level.shadowProjection, 0, 1);
        level.shadowCascades = ClampToOneTwoOrFour(level.shadowCascades);
        // Rounds down to 0, 2, 4 or 8 samples: 1 becomes 0, 3 becomes 2, 6 becomes 4 and 16
        // becomes 8.
        if (level.antiAliasing <= 1)
            level.antiAliasing = 0;
        else if (level.antiAliasing <= 3)
            level.antiAliasing = 2;
        else if (level.antiAliasing <= 7)
            level.antiAliasing = 4;
        else
            level.antiAliasing = 8;
        if (level.shadowDistance < 0.0f)
            level.shadowDistance = 0.0f;
        level.blendWeights = ClampToOneTwoOrFour(level.blendWeights);
        level.textureQuality = std::clamp(level.textureQuality, 0, 10);
        level.anisotropicTextures = std::clamp(level.anisotropicTextures, 0, 3);
        level.vSyncCount = std::clamp(level.vSyncCount, 0, 2);
        // The negated test also catches NaN, which compares false with everything and would pass a
        // plain "less than zero" check.
        if (!(level.lodBias > 0.0f))
            level.lodBias = 0.0f;
        level.maximumLODLevel = std::clamp(level.maximumLODLevel, 0, 7);
    }
    // Done after the list is known to hold a level. With six levels, 7 becomes 5 and -1 becomes 0;
    // the size is cast before the subtraction to keep the arithmetic signed.
    m_CurrentQuality = std::max(std::min(m_CurrentQuality, (int)m_QualitySettings.size() - 1), 0);
}

void QualitySettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Every reader indexes the current level: loaded data without levels
    // gets the one the consistency check would give it before anything does.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(MakeDefaultQualitySetting(kQualityGood));
    // The serialized index is only the fallback for a player without a saved choice. Both go
    // through the same limits, since the list may be shorter than when the choice was saved: 9
    // with six levels gives 5, and -3 gives 0.
    int chosen = PlayerPrefs::GetInt(kGraphicsQualityPreferenceKey, m_CurrentQuality);
    if (chosen < 0)
        m_CurrentQuality = 0;
    else
        m_CurrentQuality = std::min(chosen, (int)m_QualitySettings.size() - 1);
    // There is no earlier level to compare with at load, so -1 is passed and no screen request is
    // made.
    ApplySettings(-1, false);
}

// Expects m_CurrentQuality to hold the new level already; previous is the index of the one it
// replaces. The texture and LOD options are set on each call, the screen request only when it is
// needed.
void QualitySettings::ApplySettings(int previous, bool checkBackBuffer)
{
    const QualitySetting& level = GetCurrent();
    SetGlobalAnisotropicMode(level.anisotropicTextures);
    // textureQuality counts downwards, as it is used as a mip offset: "Fastest" has 1 and the five
    // better default levels have 0.
    SetGlobalTextureMipOffset(level.textureQuality, true);

    LODGroupManager* lodGroups = GetLODGroupManager();
    if (lodGroups != nullptr)
        lodGroups->SetLODBias(level.lodBias);
    int maximumLODLevel = level.maximumLODLevel;
    // During play the stripped level is a lower bound: with 2 stripped, a level asking for 0 gets
    // 2 and one asking for 3 keeps 3.
    if (IsRuntimePlaying())
        maximumLODLevel = std::max(maximumLODLevel, m_StrippedMaximumLODLevel);
    if (lodGroups != nullptr)
        lodGroups->SetMaximumLODLevel(maximumLODLevel);

    // The sign is tested before the cast, and an index past the end, possible if the list has
    // shrunk, is refused before it is used.
    if (!checkBackBuffer || previous < 0 || (size_t)previous >= m_QualitySettings.size())
        return;
    const QualitySetting& before = m_QualitySettings[(size_t)previous];
    // Only these two options lead to a screen request. Among the defaults, "Simple" to "Good"
    // makes one because vSyncCount goes from 0 to 1; "Beautiful" to "Fantastic" makes none, as
    // both have 2 and 1.
    if (before.antiAliasing == level.antiAliasing && before.vSyncCount == level.vSyncCount)
        return;
    IScreenResolution* screen = GetModuleInterface<IScreenResolution>();
    if (screen == nullptr)
        return;
    int width, height, fullScreen, refreshRate;
    screen->GetRequestedResolution(width, height, fullScreen, refreshRate);
    // Values already requested are passed on, so a resolution change still under way is not
    // undone; each -1 is replaced by the value in force. A request of 1280, 720, -1, -1 keeps its
    // size and takes the current full-screen state and refresh rate.
    screen->RequestResolution(width == -1 ? screen->GetWidth() : width, height == -1 ? screen->GetHeight() : height,
                              fullScreen == -1 ? (int)screen->IsFullScreen() : fullScreen,
                              refreshRate == -1 ? screen->GetCurrentRefreshRate() : refreshRate);
}

// Writes into the level itself, so the distance is still there after switching to another level
// and back. ApplySettings need not run, because the adapter below reads the level on each request.
// Negative distances become 0.
void QualitySettings::SetShadowDistance(float distance)
{
    m_QualitySettings[(size_t)m_CurrentQuality].shadowDistance = std::max(distance, 0.0f);
}

QualitySettings* GetQualitySettingsPtr()
{
    return static_cast<QualitySettings*>(GetManagerSlotOfClass(kQualitySettingsSlot, ClassID(QualitySettings)));
}

// Dereferences without a test, so the manager must exist; code that can run without it uses
// GetQualitySettingsPtr and checks for null, as the adapter below does.
QualitySettings& GetQualitySettings()
{
    return *GetQualitySettingsPtr();
}

VANTU_IMPLEMENT_OBJECT_CLASS(QualitySettings, "QualitySettings")

namespace
{
// The cameras read the current level's options through this.
class QualityOptions final : public IQualityOptions
{
public:
    bool GetSoftVegetation() override
    {
        // Looked up on each call instead of being kept, so a change of level, or of the manager
        // itself, shows at the next read. Without a manager the answer is a neutral default.
        const QualitySettings* settings = GetQualitySettingsPtr();
        return settings != nullptr && settings->GetCurrent().softVegetation;
    }
    int GetShadowResolution() override
    {
        const QualitySettings* settings = GetQualitySettingsPtr();
        return settings != nullptr ? settings->GetCurrent().shadowResolution : 0;
    }
    int GetAntiAliasing() override
    {
        const QualitySettings* settings = GetQualitySettingsPtr();
        return settings != nullptr ? settings->GetCurrent().antiAliasing : 0;
    }
    bool GetSoftParticles() override
    {
        const QualitySettings* settings = GetQualitySettingsPtr();
        return settings != nullptr && settings->GetCurrent().softParticles;
    }
    bool GetBillboardsFaceCameraPosition() override
    {
        const QualitySettings* settings = GetQualitySettingsPtr();
        return settings != nullptr && settings->GetCurrent().billboardsFaceCameraPosition;
    }
    bool GetRealtimeReflectionProbes() override
    {
        const QualitySettings* settings = GetQualitySettingsPtr();
        // Unlike the other flags, this one answers true when there is no manager.
        return settings == nullptr || settings->GetCurrent().realtimeReflectionProbes;
    }
    void SetShadowDistance(float distance) override
    {
        // Without a manager the distance is dropped.
        if (QualitySettings* settings = GetQualitySettingsPtr())
            settings->SetShadowDistance(distance);
    }
    // Gathers the seven shadow options into a copy, so a caller's values stay the same even if the
    // level changes afterwards. Without a manager the caller gets a default-constructed
    // ShadowQuality.
    ShadowQuality GetShadowQuality() override
    {
        ShadowQuality quality;
        const QualitySettings* settings = GetQualitySettingsPtr();
        if (settings == nullptr)
            return quality;
        const auto& level = settings->GetCurrent();
        quality.shadows = level.shadows;
        quality.resolution = level.shadowResolution;
        quality.projection = level.shadowProjection;
        quality.cascades = level.shadowCascades;
        quality.distance = level.shadowDistance;
        quality.cascade2Split = level.shadowCascade2Split;
        quality.cascade4Split = level.shadowCascade4Split;
        return quality;
    }
};
// A static object without state of its own, so the address registered below stays valid until
// clean-up.
QualityOptions g_QualityOptions;

void InitializeQualitySettingsClass()
{
    SetModuleInterface<IQualityOptions>(&g_QualityOptions);
}

void CleanupQualitySettingsClass()
{
    ClearModuleInterface<IQualityOptions>(&g_QualityOptions);
}
}  // namespace

// The adapter is installed and removed with the class, not with a QualitySettings object. It can
// therefore be called while no settings exist, which is why its methods test the pointer.
VANTU_CORE_CLASS_REGISTRATION(QualitySettings)
{
    RegisterClassCallbacks(ClassID(QualitySettings), &QualitySettings::RegisterClassRecord,
                           &InitializeQualitySettingsClass, nullptr, &CleanupQualitySettingsClass);
}
