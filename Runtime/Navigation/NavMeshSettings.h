#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Managers/LevelGameManager.h"

class NavMeshData;

// A scene's navigation: its baked data, and the surfaces this object loaded
// into the nav-mesh manager, by level name: its own level's and those of the
// levels merged into it additively. They are unloaded with the object.
class NavMeshSettings : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshSettings, LevelGameManager, NavMeshSettings)

public:
    NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void Reset() override {}
    bool HasSceneData() const override { return HasNavMeshData(); }

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void LoadLevelData(const std::string& levelName, int32_t dataInstanceID);
    void MergeAdditive(const std::string& levelName, NavMeshSettings& other);
    void UnloadAll();
    bool HasNavMeshData() const;

    PPtr<NavMeshData> GetNavMeshData() const { return m_NavMeshData; }
    void SetNavMeshData(PPtr<NavMeshData> data) { m_NavMeshData = data; }
    const std::map<std::string, int32_t>& GetLoadedLevels() const { return m_LoadedLevels; }

    // Live settings objects: 1 for a scene's own, 2 while an additive
    // scene's object waits to be merged.
    static int GetLiveCount();

    // The level integration hook the navigation module installs: the first
    // settings object of an additively loaded level is merged into the
    // active one and destroyed.
    static void IntegrateLoadedLevel(const char* levelName, Object* const* loadedObjects, size_t count, int loadKind);

private:
    PPtr<NavMeshData> m_NavMeshData;
    std::map<std::string, int32_t> m_LoadedLevels;
};

// The manager in table slot 22, or null.
NavMeshSettings* GetNavMeshSettings();

// The name of the level being loaded, set by the player (its level loader
// sits above navigation); empty while unset.
typedef std::string (*NavMeshLevelNameFunction)();
void SetNavMeshLevelNameFunction(NavMeshLevelNameFunction function);
