/*
 * Carries a level from a name or index to a live scene. ResolveLevelRequest finds the files and
 * QueueLevelLoad queues a LoadLevelOperation. Its RunOnLoadingThread reads the objects and moves
 * the scene's own into m_AwakeQueue; its FinishOnMainThread hands that queue to the function for
 * the load mode, which registers and awakens the objects and informs other modules through
 * callbacks and g_Hooks. g_LoadedLevel carries the level's names and the kept objects from one
 * load to the next.
 */
#include "Runtime/Player/LevelLoading.h"

#include <algorithm>
#include <set>

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/GISceneManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/LevelIntegrationHooks.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedAssetFile.h"
#include "Runtime/Startup/IAudio.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/ThreadUtility.h"

using Vantu::GameObject;

namespace
{
LoadedLevelState g_LoadedLevel;
LevelLoadHooks g_Hooks = {};

// A bit in the hide flags, set by SwitchToLoadedLevel for the length of an unload and tested by
// UnloadPreviousScene.
const int kKeptHideFlag = 4;

// An exclusion list: a class that derives from none of these counts as part of the scene and is
// awakened with it. Another asset class would need an entry here to be integrated with the assets
// instead.
bool IsSceneObjectClass(int classID)
{
    const int assetClasses[] = {ClassID(Material), ClassID(Sprite), ClassID(Texture), ClassID(Mesh),
                                ClassID(AnimationClip)};
    for (int assetClass : assetClasses)
    {
        if (Object::IsDerivedFrom(classID, assetClass))
            return false;
    }
    return true;
}

template <class Hook, class... Args>
void CallHook(Hook hook, Args... args)
{
    if (hook != nullptr)
        hook(args...);
}

// The GI runtime loads what was precomputed for the scene once its objects
// are in place.
void LoadGISceneData(const std::string& scenePath)
{
    if (HasGISceneManager())
        GetGISceneManager()->LoadSceneData(scenePath);
}

// The callers register the queue first. Buckets run in ascending order, so a lower bucket is
// awakened before a higher one starts.
void AwakeLoadedObjects(AfterLoadQueue& awakeQueue)
{
    RunGlobalCallbacks(kBeforeLevelAwakeCallbacks);
    for (int bucket = 0; bucket < AfterLoadQueue::kBucketCount; ++bucket)
        awakeQueue.AwakeBucket(bucket, 3);
    RunGlobalCallbacks(kAfterLevelAwakeCallbacks);
}

// The steps after a level became live that single loads and the first scene share.
void ResetModulesAfterLoad()
{
    CallHook(g_Hooks.physicsAfterLoad, 0);
    if (Object* delayed = GetManagerSlotOfClass(kDelayedCallManagerSlot, ClassID(DelayedCallManager)))
        static_cast<DelayedCallManager*>(delayed)->Update(16);
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(-1, false);
}

// For single loads: ActivateFirstScene calls ResetModulesAfterLoad and the particle hook itself
// and leaves out the other steps.
void ResetAfterLevelLoad()
{
    RunGlobalCallbacks(kAfterLevelLiveCallbacks);
    CallHook(g_Hooks.releaseTemporaryRenderTextures);
    CallHook(g_Hooks.invalidateDeviceState);
    ClearLogOnceRegistry();
    CallHook(g_Hooks.particlesLevelLoaded);
    ResetModulesAfterLoad();
}

// The level's managers are installed before any object awakens, so awakening code meets the new
// managers and not the gap left by UnloadPreviousScene.
void AwakeSingleLevel(AfterLoadQueue& awakeQueue)
{
    awakeQueue.RegisterAll();
    InstallLevelManagers(awakeQueue);
    AwakeLoadedObjects(awakeQueue);
    ResetAfterLevelLoad();
}

}  // namespace

LoadedLevelState& GetLoadedLevelState()
{
    return g_LoadedLevel;
}

LevelLoadHooks& GetLevelLoadHooks()
{
    return g_Hooks;
}

// ---------------------------------------------------------------------------

LoadLevelOperation::LoadLevelOperation(const std::string& levelPath, const std::string& sharedAssetsPath,
                                       int levelIndex, int mode, bool mustCompleteNextFrame)
    : m_AllowSceneActivation(1),
      m_LevelIndex(levelIndex),
      m_LevelPath(levelPath),
      m_SharedAssetsPath(sharedAssetsPath),
      m_Mode(mode),
      m_MustCompleteNextFrame(mustCompleteNextFrame),
      m_AwakeQueue(kMemDynamicArray)
{
}

// Fills m_PreloadList from the PreloadData object, looked for under key 1 of the shared assets
// file. An object already in memory is reused, otherwise it is read on the spot. If it is missing
// or of another class, the list stays empty and the load goes on.
void LoadLevelOperation::ReadPreloadData()
{
    PersistentManager* persistent = GetPersistentManager();
    const int32_t id = persistent->FileObjectKeyToInstanceID(m_SharedAssetsPath, 1);
    // This runs on the loading thread while other threads may change the table, so the lookup
    // needs the lock.
    LockObjectTable();
    Object* object = Object::IDToPointer(id);
    UnlockObjectTable();
    if (object == nullptr)
        object = persistent->ReadObjectNow(id);
    if (object == nullptr || !Object::IsDerivedFrom(object->GetClassID(), ClassID(PreloadData)))
        return;
    PreloadData& preload = static_cast<PreloadData&>(*object);
    std::vector<int32_t> ids;
    ids.reserve(preload.m_Assets.size());
    for (const PPtr<Object>& asset : preload.m_Assets)
        ids.push_back(asset.GetInstanceID());
    GetAssetBundleRegistry().BuildPreloadList(preload.m_Dependencies, ids, false);
    m_PreloadList.assign(ids.data(), ids.data() + ids.size());
}

void LoadLevelOperation::RunOnLoadingThread()
{
    BeginProceduralLoadBatch();
    PersistentManager* persistent = GetPersistentManager();
    if (persistent == nullptr)
    {
        SetProgress(0.9f);
        return;
    }
    if (!m_SharedAssetsPath.empty())
        ReadPreloadData();

    // Instance ids are not known until the file is loaded, so scene objects are remembered by
    // their position in selected. If a file lists a GlobalGameManager 10, a GameObject 11, a
    // Material 12 and a Transform 13, selected becomes {11, 12, 13} and scenePositions {0, 2}, the
    // places later read from instanceIDs.
    dynamic_array<int64_t> selected(kMemTempAlloc);
    dynamic_array<int32_t> scenePositions(kMemTempAlloc);
    if (!m_LevelPath.empty())
    {
        persistent->Lock();
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        dynamic_array<int32_t> classIDs(kMemTempAlloc);
        persistent->ListLocalAndClassIDs(m_LevelPath, localIDs, classIDs);
        for (size_t i = 0; i < localIDs.size(); ++i)
        {
            const int classID = classIDs[i];
            if (Object::IsDerivedFrom(classID, ClassID(GlobalGameManager)))
                continue;
            // An additive level joins a scene that keeps its managers, so its own are not read.
            // The two exceptions pass because ActivateAdditiveLevel offers them to the modules for
            // merging.
            if (m_Mode == kLoadLevelAdditive && Object::IsDerivedFrom(classID, ClassID(LevelGameManager)) &&
                classID != ClassID(LightmapSettings) && classID != ClassID(NavMeshSettings))
                continue;
            if (IsSceneObjectClass(classID))
                scenePositions.push_back((int32_t)selected.size());
            selected.push_back(localIDs[i]);
        }
        persistent->Unlock();
    }

    // One record serves all three loads, so progress continues from one to the next. With 30
    // preload ids and 70 selected objects the total is 100; the shared assets file adds nothing to
    // it.
    LoadingProgress progress;
    progress.progress = GetProgressTarget();
    progress.scale = 0.9f;
    progress.totalCount = (float)(m_PreloadList.size() + selected.size());
    progress.callback = EnqueueIfNeedsEarlyIntegration;
    progress.userData = &m_IntegrationQueue;
    // An empty list reads nothing; the whole-file load below reads what the
    // objects read so far reference.
    if (!m_PreloadList.empty())
        persistent->LoadObjectsThreaded(m_PreloadList.data(), (int)m_PreloadList.size(), &progress);
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    if (!m_SharedAssetsPath.empty() && IsFileCreated(m_SharedAssetsPath))
        persistent->LoadWholeFileThreaded(m_SharedAssetsPath, nullptr, instanceIDs, 0, &progress);
    QueueLoadedObjects();

    // Held until the files are closed, so no other user of the manager gets in between loading the
    // scene's objects, moving them to the awake queue and unloading the streams.
    persistent->Lock();
    if (!m_LevelPath.empty())
    {
        instanceIDs.clear();
        persistent->LoadWholeFileThreaded(m_LevelPath, &selected, instanceIDs, PersistentManager::kLoadLevelFile,
                                          &progress);
        dynamic_array<int32_t> sceneIDs(kMemTempAlloc);
        for (int32_t position : scenePositions)
        {
            // A position without an entry, or with id 0, has no loaded object behind it and is
            // skipped.
            if ((size_t)position < instanceIDs.size() && instanceIDs[(size_t)position] != 0)
                sceneIDs.push_back(instanceIDs[(size_t)position]);
        }
        persistent->IntegrateLoadingObjects(sceneIDs.data(), (int)sceneIDs.size(), m_AwakeQueue);
    }
    // Comes after the scene's objects went to m_AwakeQueue: those wait for the switch, while the
    // level file's other objects, such as its materials, are queued for integration.
    QueueLoadedObjects();
    CloseLevelFiles();
    persistent->Unlock();
    SetProgress(0.9f);
}

// External streams, such as those of bundle scenes, stay open: ResolveLevelRequest accepts a
// bundle scene only while its stream is there. The cast requires the global manager to be a
// PathNamePersistentManager.
void LoadLevelOperation::CloseLevelFiles()
{
    PathNamePersistentManager* persistent = static_cast<PathNamePersistentManager*>(GetPersistentManager());
    for (const std::string* path : {&m_LevelPath, &m_SharedAssetsPath})
    {
        if (!path->empty() && !persistent->IsExternalStream(*path))
            persistent->UnloadStream(*path, true);
    }
}

void LoadLevelOperation::FinishOnMainThread()
{
    LoadOperation::FinishOnMainThread();
    switch (m_Mode)
    {
        case kLoadLevelSingle:
            SwitchToLoadedLevel(m_LevelIndex, m_LevelPath, m_AwakeQueue);
            break;
        case kLoadLevelAdditive:
            ActivateAdditiveLevel(m_LevelPath, m_AwakeQueue, kLoadLevelAdditive);
            break;
        case kLoadFirstScene:
            ActivateFirstScene(m_AwakeQueue);
            break;
        default:
            break;
    }
    // The caller may hold its reference long after the load, so the memory is given back here. The
    // awake queue is cleared this late because the activation functions still read it after
    // awakening.
    m_PreloadList.clear();
    m_PreloadList.shrink_to_fit();
    m_AwakeQueue.ClearAll();
    SetProgress(1.0f);
}

// ---------------------------------------------------------------------------

bool ResolveLevelRequest(const std::string& name, int index, LevelRequest& request)
{
    request = LevelRequest();
    if (index == -1)
    {
        const std::string bundleScene = GetAssetBundleRegistry().GetStreamedScenePath(name);
        PersistentManager* persistent = GetPersistentManager();
        if (!bundleScene.empty() && persistent != nullptr && persistent->IsExternalStream(bundleScene))
        {
            request.levelPath = bundleScene;
            request.sharedAssetsPath = bundleScene + ".sharedAssets";
            request.levelIndex = -1;
            // Parked until the switch, so that GetLoadedLevelName goes on naming the current level
            // while the new one loads.
            g_LoadedLevel.pendingBundleLevelName = name;
            return true;
        }
        BuildSettings* build = GetBuildSettingsPtr();
        index = build != nullptr ? build->GetLevelIndexByName(name) : -1;
    }
    BuildSettings* build = GetBuildSettingsPtr();
    const std::string levelPath = build != nullptr ? build->GetLevelFileName(index) : std::string();
    if (!levelPath.empty() && IsFileCreated(levelPath))
    {
        request.levelPath = levelPath;
        // Index 3 gives "sharedassets3.assets".
        request.sharedAssetsPath = Format("sharedassets%d.assets", index);
        request.levelIndex = index;
        return true;
    }
    ErrorString(
        Format("Level '%s' (%d) couldn't be loaded because it has not been added to the build settings.\n"
               "To add a level to the build settings use the menu File->Build Settings...",
               name.c_str(), index));
    return false;
}

LoadLevelOperation* QueueLevelLoad(const std::string& levelPath, const std::string& sharedAssetsPath, int index,
                                   int mode, bool mustCompleteNextFrame)
{
    LoadLevelOperation* operation =
        VANTU_NEW(LoadLevelOperation, kMemDefault, levelPath, sharedAssetsPath, index, mode, mustCompleteNextFrame);
    PreloadManager& preload = GetPreloadManager();
    preload.AddToQueue(operation);
    // Queued behind the load so that the collection follows the old scene's destruction, when the
    // assets that scene alone used have become unused. An additive load destroys no scene.
    if (mode == kLoadLevelSingle)
    {
        UnloadUnusedAssetsOperation* unload = VANTU_NEW(UnloadUnusedAssetsOperation, kMemDefault);
        preload.AddToQueue(unload);
        unload->Release();
    }
    return operation;
}

LoadLevelOperation* LoadLevelAsync(const std::string& name, int index, bool additive, bool mustCompleteNextFrame)
{
    LevelRequest request;
    if (!ResolveLevelRequest(name, index, request))
        return nullptr;
    return QueueLevelLoad(request.levelPath, request.sharedAssetsPath, request.levelIndex,
                          additive ? kLoadLevelAdditive : kLoadLevelSingle, mustCompleteNextFrame);
}

// Stores the id, not the pointer, so the object may be destroyed before the next switch, which
// weeds out dead ids. Live ids stay listed and protect their objects in later single loads too.
void DontDestroyOnLoad(Object* object)
{
    if (object != nullptr)
        g_LoadedLevel.keptObjects.push_back(object->GetInstanceID());
}

// Forgets the kept objects without destroying them; they lose their protection at the next single
// load.
void ResetLoadedLevel(int index)
{
    g_LoadedLevel.keptObjects.clear();
    g_LoadedLevel.keptObjects.shrink_to_fit();
    g_LoadedLevel.levelIndex = index;
    g_LoadedLevel.levelPath.clear();
    g_LoadedLevel.levelFromBundle = false;
    g_LoadedLevel.bundleLevelName.clear();
    g_LoadedLevel.pendingBundleLevelName.clear();
}

// A level from the build settings is named by its index. With a negative index the answer is the
// bundle scene's name, or an empty string before any load.
std::string GetLoadedLevelName()
{
    if (g_LoadedLevel.levelIndex >= 0)
    {
        BuildSettings* build = GetBuildSettingsPtr();
        return build != nullptr ? build->GetLevelName(g_LoadedLevel.levelIndex) : std::string();
    }
    return g_LoadedLevel.levelFromBundle ? g_LoadedLevel.bundleLevelName : std::string();
}

bool IsLoadingLevel()
{
    PreloadManager* preload = GetPreloadManagerPtr();
    return preload != nullptr && preload->HasPendingOperations();
}

// ---------------------------------------------------------------------------

void SwitchToLoadedLevel(int index, const std::string& levelPath, AfterLoadQueue& awakeQueue)
{
    CallHook(g_Hooks.hideKeyboard);

    // The kept objects and everything they reach through dependency
    // references are marked so that the scene's destruction passes them by.
    dynamic_array<int32_t>& kept = g_LoadedLevel.keptObjects;
    InstanceIDSet keptClosure;
    // A dead entry is overwritten by the last one and i stays, since the moved id must be checked
    // as well: {7, 8, 9} with 7 gone becomes {9, 8}, and 9 is tested next.
    for (size_t i = 0; i < kept.size();)
    {
        Object* object = Object::IDToPointer(kept[i]);
        if (object == nullptr)
        {
            kept[i] = kept.back();
            kept.pop_back();
            continue;
        }
        CollectReachableIDs(*object, keptClosure);
        ++i;
    }
    dynamic_array<int32_t> marked(kMemTempAlloc);
    for (int32_t id : keptClosure)
    {
        Object* object = Object::IDToPointer(id);
        // Objects that already carried the flag are left out of marked, so the loop that clears it
        // later does not strip a flag set elsewhere.
        if (object != nullptr && (object->GetHideFlags() & kKeptHideFlag) == 0)
        {
            object->SetHideFlags(object->GetHideFlags() | kKeptHideFlag);
            marked.push_back(id);
        }
    }

    CallHook(g_Hooks.pauseVideoTextures);
    UnloadPreviousScene();

    // Looked up again, because a marked child can go down with an unmarked root whose hierarchy is
    // destroyed.
    for (int32_t id : marked)
    {
        if (Object* object = Object::IDToPointer(id))
            object->SetHideFlags(object->GetHideFlags() & ~kKeptHideFlag);
    }

    // Recorded before the new objects awaken, so that awakening code asking for the level name
    // gets the new one.
    g_LoadedLevel.levelIndex = index;
    g_LoadedLevel.levelPath = levelPath;
    g_LoadedLevel.levelFromBundle = false;
    if (index < 0)
    {
        g_LoadedLevel.levelFromBundle = true;
        g_LoadedLevel.bundleLevelName = g_LoadedLevel.pendingBundleLevelName;
        g_LoadedLevel.pendingBundleLevelName.clear();
    }

    AwakeSingleLevel(awakeQueue);
    LoadGISceneData(levelPath);

    MessageData data;
    // Active kept objects receive this as well as new ones. A bundle scene sends its negative
    // index.
    data.SetData(index, MessageIdentifier::kIntParameter);
    Vantu::SendMessageToAllActiveGameObjects(kOnLevelWasLoaded, data);
    CallHook(g_Hooks.levelWasLoaded, levelPath.c_str());
    RunGlobalCallbacks(kAfterSingleLevelLoadCallbacks);
    if (Object* time = GetManagerSlotOfClass(kTimeManagerSlot, ClassID(TimeManager)))
        static_cast<TimeManager*>(time)->DidFinishLoadingLevel();
}

// Destroys the GameObjects that are neither persistent nor marked, then the level managers. It
// works from ids gathered up front, because destroying one object can take others in the list with
// it.
void UnloadPreviousScene()
{
    const uint64_t start = GetMonotonicTicks();
    // Video textures stop feeding frames before the objects they draw into go.
    if (IAudio* audio = GetAudioInterface())
        audio->PauseVideoTextures();
    std::vector<int> ids;
    Object::FindAllDerivedObjectIDs(ClassID(GameObject), &ids, false);
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [](int id)
                             {
                                 Object* object = Object::IDToPointer(id);
                                 return object == nullptr || object->IsPersistent() ||
                                        (object->GetHideFlags() & kKeptHideFlag) != 0;
                             }),
              ids.end());
    // Roots first: each takes its hierarchy along.
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !object->IsDerivedFromClassID(ClassID(GameObject)))
            continue;
        Transform* transform = static_cast<GameObject*>(object)->GetTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectHighLevel(object);
    }
    // Catches what the first pass skipped and no root took along, for example an unmarked child
    // under a kept parent.
    for (int id : ids)
    {
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectHighLevel(object);
    }
    // Managers go after the objects, which may still use them while being destroyed.
    DestroyLevelManagers();
    RunGlobalCallbacks(kAfterSceneDestroyedCallbacks);
    PrintConsole("UnloadTime: %f ms\n", (double)TicksToNanoseconds(GetMonotonicTicks() - start) / 1.0e6);
}

// Adds to the live scene: its objects are not unloaded, no managers are installed and
// g_LoadedLevel is left alone.
void ActivateAdditiveLevel(const std::string& levelPath, AfterLoadQueue& awakeQueue, int mode)
{
    awakeQueue.RegisterAll();
    AwakeLoadedObjects(awakeQueue);
    // The modules take over what they merge (navigation data, terrain
    // lightmap indices) from the newly loaded objects while the level's own
    // lightmap settings are still among them and before its lightmaps join
    // the current ones.
    std::vector<Object*> loaded;
    for (int bucket = 0; bucket < AfterLoadQueue::kBucketCount; ++bucket)
    {
        for (size_t i = 0; i < awakeQueue.GetBucketSize(bucket); ++i)
        {
            // Awakening can destroy objects, so each id is looked up afresh.
            if (Object* object = Object::IDToPointer(awakeQueue.GetEntry(bucket, i).instanceID))
                loaded.push_back(object);
        }
    }
    // Names the level that was already live, since an additive load does not change the record.
    const std::string levelName = GetLoadedLevelName();
    RunLevelIntegrationHooks(levelName.c_str(), loaded.data(), loaded.size(), mode);
    for (size_t i = 0; i < awakeQueue.GetBucketSize(AfterLoadQueue::kManagerBucket); ++i)
    {
        Object* settings = Object::IDToPointer(awakeQueue.GetEntry(AfterLoadQueue::kManagerBucket, i).instanceID);
        if (settings == nullptr || !settings->IsDerivedFromClassID(ClassID(LightmapSettings)))
            continue;
        CallHook(g_Hooks.mergeAdditiveLightmaps, settings, awakeQueue);
        // Its lightmaps now belong to the current settings; the object goes.
        DestroyObjectHighLevel(settings);
        break;
    }
    LoadGISceneData(levelPath);
}

// Replaces the level managers but unloads no GameObjects, and relies on LoadFirstLevel to have set
// the level index before queueing. Unlike a single load it sends no kOnLevelWasLoaded message.
void ActivateFirstScene(AfterLoadQueue& awakeQueue)
{
    DestroyLevelManagers();
    awakeQueue.RegisterAll();
    InstallLevelManagers(awakeQueue);
    AwakeLoadedObjects(awakeQueue);
    ResetModulesAfterLoad();
    CallHook(g_Hooks.particlesLevelLoaded);
    // Repeats the path that LoadFirstLevel queues, since none is passed in; the two must be
    // changed together.
    LoadGISceneData("mainData");
    CallHook(g_Hooks.levelWasLoaded, "mainData");
}

void LoadFirstLevel()
{
    ResetLoadedLevel(0);
    LoadLevelOperation* operation = QueueLevelLoad("mainData", "sharedassets0.assets", 0, kLoadFirstScene, true);
    // The queue's own reference keeps the operation alive for DrainQueues; the pointer is not to
    // be used past here.
    operation->Release();
    GetPreloadManager().DrainQueues();
}
