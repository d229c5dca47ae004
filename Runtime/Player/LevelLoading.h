#pragma once

#include <cstdint>
#include <string>

#include "Runtime/BaseClasses/AfterLoadQueue.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Player/PreloadManager.h"

class Object;

// How a level load treats the current scene.
enum LevelLoadMode
{
    kLoadLevelSingle = 0,
    kLoadLevelAdditive = 1,
    kLoadFirstScene = 2,
};

// The record of the loaded level: index (-1 before any load, negative after
// a scene of an asset bundle), path, the objects kept across loads and the
// bundle scene's names.
struct LoadedLevelState
{
    int32_t levelIndex = -1;
    std::string levelPath;
    // May hold duplicates and stale ids.
    dynamic_array<int32_t> keptObjects{kMemDynamicArray};
    bool levelFromBundle = false;
    std::string bundleLevelName;
    std::string pendingBundleLevelName;
};
LoadedLevelState& GetLoadedLevelState();

// A level load: the loading thread reads the shared assets and the level's
// objects, the main thread integrates the assets in slices and then makes
// the scene live in one step.
class LoadLevelOperation : public LoadOperation
{
public:
    LoadLevelOperation(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex, int mode,
                       bool mustCompleteNextFrame);

    void RunOnLoadingThread() override;
    void FinishOnMainThread() override;
    bool GetMustCompleteNextFrame() override { return m_MustCompleteNextFrame; }
    bool GetAllowSceneActivation() override { return AtomicLoad(&m_AllowSceneActivation) != 0; }
    void SetAllowSceneActivation(bool allow) override { AtomicStore(&m_AllowSceneActivation, (uint8_t)allow); }

    int GetLevelIndex() const { return m_LevelIndex; }
    int GetMode() const { return m_Mode; }
    const std::string& GetLevelPath() const { return m_LevelPath; }
    const std::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }

private:
    void ReadPreloadData();
    void CloseLevelFiles();

    volatile uint8_t m_AllowSceneActivation;
    int32_t m_LevelIndex;
    std::string m_LevelPath;
    std::string m_SharedAssetsPath;
    int32_t m_Mode;
    bool m_MustCompleteNextFrame;
    AfterLoadQueue m_AwakeQueue;
};

struct LevelRequest
{
    std::string levelPath;
    std::string sharedAssetsPath;
    int levelIndex = -1;
};
// By name when index is -1: a scene of a loaded asset bundle first, then the
// build settings. False, with the error, when there is no such level file.
bool ResolveLevelRequest(const std::string& name, int index, LevelRequest& request);
// Queues the load (the caller gets the creator's reference); a single load
// is followed by an unused-asset collection that the queue alone owns.
LoadLevelOperation* QueueLevelLoad(const std::string& levelPath, const std::string& sharedAssetsPath, int index,
                                   int mode, bool mustCompleteNextFrame);
// Resolves and queues; null, with nothing queued, when the name or index
// names no level.
LoadLevelOperation* LoadLevelAsync(const std::string& name, int index, bool additive, bool mustCompleteNextFrame);

// The object survives the next single-level loads, with what it references
// through dependency references.
void DontDestroyOnLoad(Object* object);
void ResetLoadedLevel(int index);
std::string GetLoadedLevelName();
// Any pending operation, not only level loads.
bool IsLoadingLevel();

// The level switch's steps, run by FinishOnMainThread.
void SwitchToLoadedLevel(int index, const std::string& levelPath, AfterLoadQueue& awakeQueue);
void UnloadPreviousScene();
void ActivateAdditiveLevel(const std::string& levelPath, AfterLoadQueue& awakeQueue, int mode);
void ActivateFirstScene(AfterLoadQueue& awakeQueue);

// Start-up: level 0 from "mainData" with "sharedassets0.assets", finished
// before returning.
void LoadFirstLevel();

// What level loading asks of modules this player may lack; null entries do
// nothing.
struct LevelLoadHooks
{
    void (*hideKeyboard)();
    void (*pauseVideoTextures)();
    void (*levelWasLoaded)(const char* levelPath);
    void (*releaseTemporaryRenderTextures)();
    void (*invalidateDeviceState)();
    void (*particlesLevelLoaded)();
    // The physics manager's after-load step (mode 0).
    void (*physicsAfterLoad)(int mode);
    // Appends the lightmaps of an additively loaded LightmapSettings to the
    // current one, shifting the loaded renderers' indices.
    void (*mergeAdditiveLightmaps)(Object* loadedSettings, AfterLoadQueue& awakeQueue);
};
LevelLoadHooks& GetLevelLoadHooks();
