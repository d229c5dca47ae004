/*
 * Keeps a build's settings and answers questions about its levels by index or name. Transfer moves
 * the stored fields; OnAfterLoad then derives the level file names and the packed version number,
 * neither of which is stored. The lookups rely on that step: levels supplies scene names,
 * m_LevelFileNames supplies file names, and both use the same index.
 */
#include "Runtime/Player/BuildSettings.h"

#include <cstdio>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Utilities/VersionPacking.h"

namespace
{
std::string SceneName(const std::string& path)
{
    return StripPathExtension(PathLastComponent(path));
}
}  // namespace

BuildSettings::BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_ReservedFlags1To5{true, true, false, false, false},
      isEmbedded(false),
      m_ReservedFlag6(true),
      hasShadows(true),
      hasSoftShadows(true),
      hasLocalLightShadows(true),
      m_ReservedFlag7(true),
      enableDynamicBatching(true),
      isDebugBuild(true),
      usesOnMouseEvents(true),
      enableMultipleDisplays(true),
      hasClusterRendering(false),
      m_Version("1.6.0"),
      m_VersionNumber((int32_t)PackVersion("1.6.0"))
{
}

// The names of the unnamed members are part of the data format; they are
// listed with the data tool's notes on the settings managers.
template <class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    // The manager bases store nothing.
    transfer.SetVersion(2);
    transfer.Transfer(levels, "levels");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    // Each flag of the array is transferred as a field of its own, so the array's order is tied to
    // the names reservedFlag1 to reservedFlag5.
    transfer.Transfer(m_ReservedFlags1To5[0], "reservedFlag1");
    transfer.Transfer(m_ReservedFlags1To5[1], "reservedFlag2");
    transfer.Transfer(m_ReservedFlags1To5[2], "reservedFlag3");
    transfer.Transfer(m_ReservedFlags1To5[3], "reservedFlag4");
    transfer.Transfer(m_ReservedFlags1To5[4], "reservedFlag5");
    transfer.Transfer(isEmbedded, "isEmbedded");
    transfer.Transfer(m_ReservedFlag6, "reservedFlag6");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_ReservedFlag7, "reservedFlag7");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(enableMultipleDisplays, "enableMultipleDisplays");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    // Closes the run of single flags, so that the string after it starts on an aligned position.
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
    transfer.Transfer(m_ReservedText, "reservedText");
    transfer.Align();
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(scriptHashes, "scriptHashes");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(BuildSettings)

void BuildSettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    m_LevelFileNames = levels;
    if (m_LevelFileNames.empty())
    {
        // A build without levels has one, index 0, with an empty path.
        m_LevelFileNames.push_back("mainData");
        // Added to both lists so that they stay equally long and index 0 is valid in each.
        levels.push_back(std::string());
    }
    else
    {
        // The first level has a file name of its own, and numbering starts at the second: three
        // levels give "mainData", "level0" and "level1".
        m_LevelFileNames[0] = "mainData";
        for (size_t i = 1; i < m_LevelFileNames.size(); ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "level%d", (int)(i - 1));
            m_LevelFileNames[i] = name;
        }
    }
    // Recomputed because the version text just read may differ from the one packed in the
    // constructor.
    m_VersionNumber = (int32_t)PackVersion(m_Version);
}

int BuildSettings::GetLevelIndexByName(const std::string& name) const
{
    // Folders, extension and case are ignored, so "TOWN" finds "Scenes/Town.unity". When several
    // levels share a scene name, the lowest index is returned.
    for (size_t i = 0; i < levels.size(); ++i)
    {
        if (CompareCaseInsensitive(SceneName(levels[i]).c_str(), name.c_str()) == 0)
            return (int)i;
    }
    return -1;
}

std::string BuildSettings::GetLevelFileName(int index) const
{
    // The negative test comes before the cast, which would turn -1 into a huge unsigned value.
    if (index < 0 || (size_t)index >= m_LevelFileNames.size())
        return std::string();
    return m_LevelFileNames[(size_t)index];
}

std::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || (size_t)index >= levels.size())
        return std::string();
    return SceneName(levels[(size_t)index]);
}

BuildSettings* GetBuildSettingsPtr()
{
    return static_cast<BuildSettings*>(GetManagerSlotOfClass(kBuildSettingsSlot, ClassID(BuildSettings)));
}

BuildSettings& GetBuildSettings()
{
    return *GetBuildSettingsPtr();
}

VANTU_IMPLEMENT_OBJECT_CLASS(BuildSettings, "BuildSettings")

VANTU_CORE_CLASS_REGISTRATION(BuildSettings)
{
    RegisterClassCallbacks(ClassID(BuildSettings), &BuildSettings::RegisterClassRecord, nullptr, nullptr, nullptr);
}
