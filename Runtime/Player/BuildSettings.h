#pragma once

#include <string>
#include <vector>

#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Serialize/StoredMap.h"
#include "Runtime/Utilities/Hash128.h"

// A stored pair of a key and a hash: a class id with the hash of that
// class's layout, or a script's hash with the hash of its compiled form.
template <class Key>
struct HashPair
{
    Key first{};
    Hash128 second;
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};
typedef HashPair<int32_t> RuntimeClassHash;
typedef HashPair<Hash128> ScriptHash;

// The description of the build the player runs: its levels in build order,
// the rendering features the content was built with, the engine version of
// the data and the class and script hashes. The level file names and the
// version number are derived when it is loaded.
class BuildSettings : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager, BuildSettings)

public:
    BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;

    // The first level whose scene name (last path component without its
    // extension) equals name, ignoring ASCII case; -1 when none does.
    int GetLevelIndexByName(const std::string& name) const;
    // "" for an index out of range.
    std::string GetLevelFileName(int index) const;
    std::string GetLevelName(int index) const;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::vector<std::string> levels;
    std::vector<std::string> preloadedPlugins;
    bool m_ReservedFlags1To5[5];
    bool isEmbedded;
    bool m_ReservedFlag6;
    bool hasShadows;
    bool hasSoftShadows;
    bool hasLocalLightShadows;
    bool m_ReservedFlag7;
    bool enableDynamicBatching;
    bool isDebugBuild;
    bool usesOnMouseEvents;
    bool enableMultipleDisplays;
    bool hasClusterRendering;
    std::string m_Version;
    std::string m_ReservedText;
    TransferTraits::StoredMap<RuntimeClassHash> runtimeClassHashes;
    TransferTraits::StoredMap<ScriptHash> scriptHashes;

    // Derived on load.
    std::vector<std::string> m_LevelFileNames;
    int32_t m_VersionNumber;
};

// The manager in table slot 10; GetBuildSettingsPtr is null before the
// global managers exist.
BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsPtr();
