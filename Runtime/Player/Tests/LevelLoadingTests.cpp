#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/GI/GISceneManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/LevelLoading.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Player/Tests/DataFolderTestWriter.h"
#include "Runtime/Player/Tests/LevelFileTestWriter.h"
#include "Runtime/Player/UnloadUnusedAssets.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/SerializedFileTestObjects.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
using Vantu::GameObject;

// A play-mode world with the file system, the persistent manager and level
// files in memory.
class PlayerLevelLoading : public ScriptWorldTest
{
protected:
    static void SetUpTestSuite() { InstallSerializeTestClasses(); }
    static void TearDownTestSuite() { UninstallSerializeTestClasses(); }

    void SetUp() override
    {
        m_WasPlaying = IsRuntimePlaying();
        ScriptWorldTest::SetUp();
        CreateFileSystem();
        GetFileSystem().MountMemoryFileSystem();
        CreateAsyncReadManager();
        m_Persistent = CreatePersistentManager();
        ResetLoadedLevel(-1);
    }

    void TearDown() override
    {
        ReleasePreloadManager();
        if (m_Build != nullptr)
        {
            ClearCurrentDirectory();
            SetManagerSlot(kBuildSettingsSlot, m_PreviousBuild);
            DestroySingleObject(m_Build);
        }
        ResetLoadedLevel(-1);
        DestroyLevelManagers();
        for (int slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
            SetManagerSlot(slot, nullptr);
        for (Object* object : LiveGameObjects())
            m_GameObjects.push_back(object->GetInstanceID());
        ScriptWorldTest::TearDown();
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(ClassID(Object), &objects, false);
        for (Object* object : objects)
        {
            if (object->IsPersistent() && Object::IDToPointer(object->GetInstanceID()) == object)
                DestroySingleObject(object);
        }
        DestroyPersistentManager();
        for (const std::string& path : m_Files)
            DeletePath(path);
        GetFileSystem().Unmount(GetFileSystem().MountMemoryFileSystem());
        SetIsRuntimePlaying(m_WasPlaying);
    }

    static std::vector<Object*> LiveGameObjects()
    {
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(ClassID(GameObject), &objects, true);
        objects.erase(std::remove_if(objects.begin(), objects.end(), [](Object* o) { return o->IsPersistent(); }),
                      objects.end());
        return objects;
    }

    static std::string SceneNames()
    {
        std::vector<std::string> names;
        for (Object* object : LiveGameObjects())
            names.push_back(object->GetName());
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : " ") + name;
        return text;
    }

    std::string PutFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = "mem:/load-" + name;
        EXPECT_TRUE(WriteBufferToFile(bytes.data(), bytes.size(), path)) << path;
        m_Files.push_back(path);
        return path;
    }

    // A file of that many test assets at local ids 1 to count; the objects
    // made to write it are gone afterwards.
    std::string PutAssets(const std::string& name, int count)
    {
        std::vector<Object*> originals;
        for (int i = 0; i < count; ++i)
            originals.push_back(MakeLiveObject<SerializeTestAsset>());
        const std::string path = PutFile(name, WriteObjectsFileForTests(originals));
        for (Object* original : originals)
            DestroySingleObject(original);
        return path;
    }

    // A level file of the game objects of a tree ("A(B,C)"), each with its
    // transform; the objects made to write it are gone afterwards.
    std::string PutLevel(const std::string& name, const char* tree, const std::vector<std::string>& names)
    {
        std::vector<uint8_t> bytes;
        {
            TestScene scene;
            scene.Build(tree);
            std::vector<Object*> objects;
            for (const std::string& node : names)
            {
                objects.push_back(&scene[node]);
                objects.push_back(&scene.T(node));
            }
            bytes = WriteObjectsFileForTests(objects);
        }
        return PutFile(name, bytes);
    }

    // Build settings listing the levels, in the manager table for the rest of
    // the test, and a data folder (the current directory) holding "level0",
    // the file of the level at index 1.
    void UseBuildSettings(const std::vector<std::string>& levels, const std::vector<uint8_t>& levelFile)
    {
        m_Build = MakeLiveObject<BuildSettings>();
        m_Build->levels = levels;
        m_Build->OnAfterLoad(0);
        m_PreviousBuild = GetManagerFromTable(kBuildSettingsSlot);
        SetManagerSlot(kBuildSettingsSlot, m_Build);
        char folder[] = "/tmp/vantu-levels-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        SetCurrentDirectory(folder);
        ASSERT_TRUE(WriteBufferToFile(levelFile.data(), levelFile.size(), std::string(folder) + "/level0"));
        m_Files.push_back(std::string(folder) + "/level0");
        m_Files.push_back(folder);
    }

    // A level of root objects, each with its transform and a behaviour of a
    // fixture class (and, when asked, an entry naming a component the file
    // lacks), and the shared-assets file holding their scripts; the
    // objects made to write them are gone afterwards. Each object is built
    // under an inactive holder left out of the file, so that no script
    // wakes while it is written and each is stored active, as a root.
    struct ScriptLevel
    {
        std::string level;
        std::string shared;
    };
    ScriptLevel PutScriptLevel(const std::string& name, const std::vector<std::pair<std::string, std::string>>& objects,
                               bool nameMissingComponent = false)
    {
        ScriptLevel files;
        std::vector<Object*> scripts;
        std::vector<Object*> sceneObjects;
        std::vector<GameObject*> holders;
        for (const auto& [objectName, className] : objects)
        {
            ScriptAsset* script = ScriptAsset::CreateForClass(FixtureClass(className.c_str()));
            script->SetName(className.c_str());
            scripts.push_back(script);
            GameObject* holder = MakeGameObject("Holder", false);
            holders.push_back(holder);
            GameObject* object = MakeGameObject(objectName.c_str(), true, holder);
            ScriptBehaviour* behaviour = AddScript(*object, className.c_str());
            behaviour->SetScript(script->GetInstanceID());
            // Listed by the game object but not written: the file names a
            // component it lacks.
            if (nameMissingComponent)
                AddScript(*object, "AddedHelper");
            sceneObjects.insert(sceneObjects.end(), {object, object->GetTransform(), behaviour});
        }
        files.shared = PutFile(name + ".sharedAssets", WriteObjectsFileForTests(scripts));
        files.level = PutFile(name, WriteObjectsFileForTests(sceneObjects, {{files.shared, scripts}}));
        for (GameObject* holder : holders)
            DestroyObjectHighLevel(holder);
        for (Object* script : scripts)
            DestroySingleObject(script);
        return files;
    }

    static GameObject* LiveGameObjectNamed(const char* name)
    {
        for (Object* object : LiveGameObjects())
        {
            if (std::string(object->GetName()) == name)
                return static_cast<GameObject*>(object);
        }
        return nullptr;
    }

    // Null entries in a game object's component list.
    static int NullComponents(const GameObject& object)
    {
        int nulls = 0;
        for (int i = 0; i < object.GetComponentCount(); ++i)
            nulls += object.GetComponentPtrAtIndex(i) == nullptr ? 1 : 0;
        return nulls;
    }

    // Frames of the player loop's loading step until nothing is pending.
    int RunFramesUntilLoaded()
    {
        int frames = 0;
        while (IsLoadingLevel())
        {
            GetPreloadManager().UpdatePreloading();
            ++frames;
        }
        return frames;
    }

    // A shared-assets file whose first script refers to objects stored
    // after it: "First"'s behaviour names "Second", its transform and its
    // behaviour (alone and in an array), and "Second"'s behaviour names the
    // first one back. Local ids: PreloadData 1, script 2, First 3 and 4,
    // its behaviour 5, Second's behaviour 6, Second 7 and 8; with the
    // script stored last, every other id is one lower and the script's is 8.
    std::string PutForwardReferences(const std::string& name, bool scriptLast = false)
    {
        std::vector<uint8_t> bytes;
        {
            ScriptAsset* script = ScriptAsset::CreateForClass(FixtureClass("RefersToOthers"));
            script->SetName("RefersToOthers");
            GameObject* holder = MakeGameObject("Holder", false);
            GameObject* first = MakeGameObject("First", true, holder);
            GameObject* second = MakeGameObject("Second", true, holder);
            ScriptBehaviour* earlier = AddScript(*first, "RefersToOthers");
            ScriptBehaviour* later = AddScript(*second, "RefersToOthers");
            earlier->SetScript(script->GetInstanceID());
            later->SetScript(script->GetInstanceID());
            SetReference(*earlier, "target", ScriptingWrapperFor(second));
            SetReference(*earlier, "targetTransform", ScriptingWrapperFor(second->GetTransform()));
            SetReference(*earlier, "peer", later->GetInstance());
            ScriptingArray* peers = ScriptingArrayNew(FixtureClass("RefersToOthers"), sizeof(void*), 1);
            SetScriptingArrayObjectElement(peers, 0, later->GetInstance());
            SetReference(*earlier, "peers", reinterpret_cast<ScriptingObject*>(peers));
            SetReference(*later, "peer", earlier->GetInstance());
            // The preload list names every other object in file order, as
            // the data folder's shared assets do.
            PreloadData* preload = MakeLiveObject<PreloadData>();
            std::vector<Object*> stored = {script, first,  first->GetTransform(), earlier,
                                           later,  second, second->GetTransform()};
            if (scriptLast)
                std::rotate(stored.begin(), stored.begin() + 1, stored.end());
            for (Object* object : stored)
                preload->m_Assets.push_back(PPtr<Object>(object->GetInstanceID()));
            std::vector<Object*> objects = {preload};
            objects.insert(objects.end(), stored.begin(), stored.end());
            bytes = WriteObjectsFileForTests(objects);
            DestroyObjectHighLevel(holder);
            DestroySingleObject(preload);
            DestroySingleObject(script);
        }
        return PutFile(name, bytes);
    }

    static uint8_t* FieldAddress(ScriptingObject* instance, const char* name)
    {
        ScriptingField* field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(instance), name);
        EXPECT_NE(field, nullptr) << name;
        return reinterpret_cast<uint8_t*>(instance) + ScriptingFieldGetOffset(field);
    }

    static void SetReference(ScriptBehaviour& behaviour, const char* name, ScriptingObject* value)
    {
        SetScriptingObjectField(behaviour.GetInstance(), FieldAddress(behaviour.GetInstance(), name), value);
    }

    static ScriptingObject* GetReference(ScriptingObject* instance, const char* name)
    {
        ScriptingObject* value;
        std::memcpy(&value, FieldAddress(instance, name), sizeof(value));
        return value;
    }

    // What the loaded scripts' fields name, checked against the loaded
    // objects of the file.
    void ExpectForwardReferencesResolved(const std::string& path, bool scriptLast = false)
    {
        const int64_t shift = scriptLast ? -1 : 0;
        ScriptBehaviour* earlier = dynamic_cast<ScriptBehaviour*>(
            Object::IDToPointer(m_Persistent->FileObjectKeyToInstanceID(path, 5 + shift)));
        ScriptBehaviour* later = dynamic_cast<ScriptBehaviour*>(
            Object::IDToPointer(m_Persistent->FileObjectKeyToInstanceID(path, 6 + shift)));
        Object* second = Object::IDToPointer(m_Persistent->FileObjectKeyToInstanceID(path, 7 + shift));
        Object* secondTransform = Object::IDToPointer(m_Persistent->FileObjectKeyToInstanceID(path, 8 + shift));
        ASSERT_NE(earlier, nullptr);
        ASSERT_NE(later, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(earlier->GetInstance(), nullptr);
        ASSERT_NE(later->GetInstance(), nullptr);
        EXPECT_EQ(GetCachedPtrFromScriptingWrapper(GetReference(earlier->GetInstance(), "target")), second);
        EXPECT_EQ(GetCachedPtrFromScriptingWrapper(GetReference(earlier->GetInstance(), "targetTransform")),
                  secondTransform);
        EXPECT_EQ(GetReference(earlier->GetInstance(), "peer"), later->GetInstance());
        ScriptingArray* peers = reinterpret_cast<ScriptingArray*>(GetReference(earlier->GetInstance(), "peers"));
        ASSERT_EQ(GetScriptingArrayLength(peers), 1u);
        EXPECT_EQ(GetScriptingArrayObjectElement(peers, 0), later->GetInstance());
        EXPECT_EQ(GetReference(later->GetInstance(), "peer"), earlier->GetInstance());
    }

    PathNamePersistentManager* m_Persistent = nullptr;
    BuildSettings* m_Build = nullptr;
    Object* m_PreviousBuild = nullptr;
    std::vector<std::string> m_Files;
    bool m_WasPlaying = true;
};

TEST_F(PlayerLevelLoading, ASingleLoadReplacesTheSceneKeepsWhatWasKeptAndAnnouncesTheLevel)
{
    const std::string level = PutLevel("single", "Loaded(Inner)", {"Loaded", "Inner"});
    GameObject* old = MakeGameObject("Old");
    GameObject* kept = MakeGameObject("Kept");
    GameObject* keptChild = MakeGameObject("KeptChild", true, kept);
    AddScript(*kept, "WaitsForOperation");
    DontDestroyOnLoad(kept);
    // A kept object that already had the flag keeps it.
    GameObject* flagged = MakeGameObject("Flagged");
    flagged->SetHideFlags(4);
    DontDestroyOnLoad(flagged);
    const int oldID = old->GetInstanceID();
    Take();

    ConsoleCapture console;
    LoadLevelOperation* operation = QueueLevelLoad(level, "", 3, kLoadLevelSingle, true);
    EXPECT_TRUE(IsLoadingLevel());
    EXPECT_EQ(RunFramesUntilLoaded(), 1);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    operation->Release();

    EXPECT_EQ(Object::IDToPointer(oldID), nullptr);
    EXPECT_EQ(SceneNames(), "Flagged Inner Kept KeptChild Loaded");
    EXPECT_EQ(kept->GetHideFlags(), 0);
    EXPECT_EQ(keptChild->GetHideFlags(), 0);
    EXPECT_EQ(flagged->GetHideFlags(), 4);
    // The loaded tree is live and whole.
    for (Object* object : LiveGameObjects())
    {
        if (std::string(object->GetName()) == "Inner")
        {
            EXPECT_STREQ(static_cast<GameObject*>(object)->GetTransform()->GetParent()->GetGameObject()->GetName(),
                         "Loaded");
        }
    }
    EXPECT_EQ(Take(), "loaded3");
    EXPECT_EQ(GetLoadedLevelState().levelIndex, 3);
    EXPECT_EQ(GetLoadedLevelState().levelPath, level);
    EXPECT_NE(console.Text().find("UnloadTime: "), std::string::npos);
    // The collection queued behind the load ran too.
    EXPECT_NE(console.Text().find("Unloading "), std::string::npos);
}

// What script code holds across a level change: the wrapper of an object the
// load destroyed equals null, that of a kept one stays live.
TEST_F(PlayerLevelLoading, ScriptWrappersOfUnloadedObjectsTurnNullAndKeptOnesStayLive)
{
    const std::string level = PutLevel("wrappers", "Loaded", {"Loaded"});
    GameObject* old = MakeGameObject("Old");
    GameObject* kept = MakeGameObject("Kept");
    DontDestroyOnLoad(kept);
    auto call = [](const char* method, GameObject* a, GameObject* b)
    {
        ScriptingInvocation invocation(FixtureMethod("Api", method));
        if (a != nullptr)
        {
            invocation.arguments.AddObject(ScriptingWrapperFor(a));
            invocation.arguments.AddObject(ScriptingWrapperFor(b));
        }
        ScriptingException* exception = nullptr;
        return ScriptingStringToUTF8(invocation.Invoke(&exception));
    };
    EXPECT_EQ(call("Hold", old, kept), "False True False True Old Kept");

    LoadLevelOperation* operation = QueueLevelLoad(level, "", 1, kLoadLevelSingle, true);
    EXPECT_EQ(RunFramesUntilLoaded(), 1);
    operation->Release();
    EXPECT_EQ(call("HeldState", nullptr, nullptr), "True False False True NullReferenceException:  Kept");
}

TEST_F(PlayerLevelLoading, AnAdditiveLoadLeavesTheSceneAndTheLevelRecordAlone)
{
    const std::string level = PutLevel("additive", "Added", {"Added"});
    GameObject* listening = MakeGameObject("Current");
    AddScript(*listening, "WaitsForOperation");
    GetLoadedLevelState().levelIndex = 1;
    Take();
    LoadLevelOperation* operation = QueueLevelLoad(level, "", 2, kLoadLevelAdditive, false);
    RunFramesUntilLoaded();
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
    EXPECT_EQ(SceneNames(), "Added Current");
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(GetLoadedLevelState().levelIndex, 1);
}

TEST_F(PlayerLevelLoading, LoadingTheSameLevelAgainMakesFreshCopies)
{
    const std::string level = PutLevel("again", "Copy", {"Copy"});
    for (int round = 0; round < 2; ++round)
    {
        QueueLevelLoad(level, "", 1, kLoadLevelSingle, true)->Release();
        RunFramesUntilLoaded();
    }
    EXPECT_EQ(SceneNames(), "Copy");
}

// A kept object's Awake gives it a component: that component stays on it
// through the load that woke it and the next one, and a message reaches both.
TEST_F(PlayerLevelLoading, AComponentAddedInTheAwakeOfAKeptObjectStaysAcrossLoads)
{
    const ScriptLevel keeper = PutScriptLevel("keeper", {{"Keeper", "KeepsAndAddsInAwake"}});
    const std::string other = PutLevel("after-keeper", "Other", {"Other"});
    Take();
    QueueLevelLoad(keeper.level, keeper.shared, 0, kLoadFirstScene, true)->Release();
    RunFramesUntilLoaded();
    EXPECT_EQ(Take(), "kept");
    EXPECT_EQ(SceneNames(), "Keeper");
    GameObject* kept = LiveGameObjectNamed("Keeper");
    ASSERT_NE(kept, nullptr);
    const int keptID = kept->GetInstanceID();
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(Object::IDToPointer(keptID), kept);
        EXPECT_EQ(kept->GetComponentCount(), 3);
        EXPECT_EQ(NullComponents(*kept), 0);
        EXPECT_TRUE(SendScriptMessage(*kept, "Ping", nullptr));
        EXPECT_EQ(Take(), "ping True helper");
        QueueLevelLoad(other, "", 2, kLoadLevelSingle, true)->Release();
        RunFramesUntilLoaded();
        EXPECT_EQ(SceneNames(), "Keeper Other");
    }
}

// A level whose game objects name a component the file lacks: each keeps an
// entry without a component, which messages, component queries and a
// destruction from script pass over, on the first scene and when level 0 is
// loaded again.
TEST_F(PlayerLevelLoading, AnEntryNamingAComponentTheFileLacksIsPassedOverByScripts)
{
    const ScriptLevel level =
        PutScriptLevel("lacking", {{"Keeper", "KeepsAndAddsInAwake"}, {"Doomed", "DestroysItsObjectInAwake"}}, true);
    Take();
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        QueueLevelLoad(level.level, level.shared, 0, round == 0 ? kLoadFirstScene : kLoadLevelSingle, true)->Release();
        RunFramesUntilLoaded();
        const std::string log = Take();
        Frame();
        EXPECT_NE(log.find("kept"), std::string::npos) << log;
        EXPECT_NE(log.find("destroying"), std::string::npos) << log;
        EXPECT_EQ(LiveGameObjectNamed("Doomed"), nullptr);
        // The copy of the last round is kept too, beside the new one.
        int keepers = 0;
        for (Object* object : LiveGameObjects())
        {
            if (std::string(object->GetName()) != "Keeper")
                continue;
            ++keepers;
            GameObject& keeper = *static_cast<GameObject*>(object);
            EXPECT_EQ(NullComponents(keeper), 1);
            EXPECT_TRUE(SendScriptMessage(keeper, "Ping", nullptr));
            EXPECT_EQ(Take(), "ping True helper");
        }
        EXPECT_EQ(keepers, round + 1);
    }
}

TEST_F(PlayerLevelLoading, AnAsynchronousLoadFinishesOverFramesWithoutBlocking)
{
    const std::string level = PutLevel("async", "Slow", {"Slow"});
    LoadLevelOperation* operation = QueueLevelLoad(level, "", 1, kLoadLevelSingle, false);
    operation->SetAllowSceneActivation(false);
    // Held back: the scene does not switch while activation is refused.
    while (operation->GetProgress() < 0.9f)
        GetPreloadManager().UpdatePreloading();
    for (int i = 0; i < 3; ++i)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(SceneNames(), "");
    operation->SetAllowSceneActivation(true);
    RunFramesUntilLoaded();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(SceneNames(), "Slow");
    operation->Release();
}

TEST_F(PlayerLevelLoading, SharedAssetsArePreloadedThroughTheirPreloadData)
{
    // The shared-assets file: PreloadData at local id 1, then an asset the
    // level's object does not need.
    std::vector<uint8_t> bytes;
    {
        PreloadData* preload = MakeLiveObject<PreloadData>();
        SerializeTestAsset* asset = static_cast<SerializeTestAsset*>(
            Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault));
        asset->data.m_Name = "shared";
        preload->m_Assets.push_back(PPtr<Object>(asset->GetInstanceID()));
        bytes = WriteObjectsFileForTests({preload, asset});
        DestroySingleObject(preload);
        DestroySingleObject(asset);
    }
    const std::string shared = PutFile("shared.assets", bytes);
    const std::string level = PutLevel("with-shared", "User", {"User"});
    LoadLevelOperation* operation = QueueLevelLoad(level, shared, 1, kLoadLevelAdditive, true);
    RunFramesUntilLoaded();
    operation->Release();
    const int32_t assetID = m_Persistent->FileObjectKeyToInstanceID(shared, 2);
    Object* asset = Object::IDToPointer(assetID);
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->GetName(), "shared");
    EXPECT_TRUE(asset->IsPersistent());
}

// A script's reference to an object stored after it in the same file names
// that object once the file is loaded, however the file is read: all of it on
// the main thread, one object on demand with what it references after it, or
// a level's shared assets on the loading thread.
TEST_F(PlayerLevelLoading, ScriptReferencesToObjectsStoredLaterInTheFileResolve)
{
    {
        SCOPED_TRACE("whole file");
        const std::string path = PutForwardReferences("forward-whole.assets");
        dynamic_array<int32_t> ids(kMemTempAlloc);
        m_Persistent->Lock();
        m_Persistent->LoadWholeFileThreaded(path, nullptr, ids, 0, nullptr);
        m_Persistent->IntegrateAllLoadingObjects();
        m_Persistent->Unlock();
        ExpectForwardReferencesResolved(path);
    }
    {
        SCOPED_TRACE("on demand");
        const std::string path = PutForwardReferences("forward-demand.assets");
        // Its script is loaded first, as a level's scripts are.
        ASSERT_NE(static_cast<Object*>(PPtr<Object>(m_Persistent->FileObjectKeyToInstanceID(path, 2))), nullptr);
        Object* earlier = PPtr<Object>(m_Persistent->FileObjectKeyToInstanceID(path, 5));
        ASSERT_NE(earlier, nullptr);
        ExpectForwardReferencesResolved(path);
    }
    {
        SCOPED_TRACE("level's shared assets on the loading thread");
        const std::string shared = PutForwardReferences("forward-level.sharedAssets");
        const std::string level = PutLevel("forward-level", "Other", {"Other"});
        LoadLevelOperation* operation = QueueLevelLoad(level, shared, 1, kLoadLevelAdditive, false);
        RunFramesUntilLoaded();
        EXPECT_TRUE(operation->IsDone());
        operation->Release();
        ExpectForwardReferencesResolved(shared);
    }
}

// Behaviours stored before their script, as a prefab's are when something
// earlier in the file, or in another file, reaches them: each load reads the
// script before the behaviours' fields, so the fields go into instances of
// its class, and a load started on the main thread refuses nothing.
TEST_F(PlayerLevelLoading, BehavioursStoredBeforeTheirScriptReadTheirFields)
{
    struct Case
    {
        const char* name;
        int mode;
    };
    const Case cases[] = {{"whole file", 0}, {"on demand", 1}, {"level's shared assets on the loading thread", 2}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::string path = PutForwardReferences("script-last-" + std::to_string(test.mode) + ".assets", true);
        ConsoleCapture console;
        if (test.mode == 0)
        {
            dynamic_array<int32_t> ids(kMemTempAlloc);
            m_Persistent->Lock();
            m_Persistent->LoadWholeFileThreaded(path, nullptr, ids, 0, nullptr);
            m_Persistent->IntegrateAllLoadingObjects();
            m_Persistent->Unlock();
        }
        else if (test.mode == 1)
        {
            // Nothing of the file is loaded before: the first behaviour
            // brings in what it reaches, its script among them.
            EXPECT_NE(static_cast<Object*>(PPtr<Object>(m_Persistent->FileObjectKeyToInstanceID(path, 4))), nullptr);
        }
        else
        {
            const std::string level = PutLevel(std::string("script-last-level"), "Other", {"Other"});
            LoadLevelOperation* operation = QueueLevelLoad(level, path, 1, kLoadLevelAdditive, false);
            RunFramesUntilLoaded();
            EXPECT_TRUE(operation->IsDone());
            operation->Release();
        }
        ExpectForwardReferencesResolved(path, true);
        const std::string printed = console.Text();
        EXPECT_EQ(printed.find("Recursive Serialization"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("different serialization layout"), std::string::npos) << printed;
    }
}

// A global manager of the main data names a prefab of the first shared
// assets, so loading the manager reads the prefab in the order its
// references go, not in file order: the prefab's behaviour names a
// behaviour of a second prefab, alone and in a record, before that one's
// script has been read. Every field reads as written.
TEST_F(PlayerLevelLoading, APrefabReachedFromAGlobalManagerReadsItsScriptFieldsAsWritten)
{
    InitializeManagerClassIDs();
    char folder[] = "/tmp/vantu-manager-prefab-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string data = std::string(folder) + "/Data";
    ASSERT_TRUE(CreateDirectory(data));
    {
        ScriptAsset* itemScript = ScriptAsset::CreateForClass(FixtureClass("StockItem"));
        itemScript->SetName("StockItem");
        ScriptAsset* stockedScript = ScriptAsset::CreateForClass(FixtureClass("Stocked"));
        stockedScript->SetName("Stocked");
        GameObject* holder = MakeGameObject("Holder", false);
        GameObject* trader = MakeGameObject("Trader", true, holder);
        GameObject* crate = MakeGameObject("Crate", true, holder);
        ScriptBehaviour* stocked = AddScript(*trader, "Stocked");
        ScriptBehaviour* item = AddScript(*crate, "StockItem");
        stocked->SetScript(stockedScript->GetInstanceID());
        item->SetScript(itemScript->GetInstanceID());
        ScriptingException* exception = nullptr;
        CallScript(*item, "SetCode", &exception, "C7");
        SetReference(*stocked, "first", item->GetInstance());
        CallScript(*stocked, "Fill", &exception, "open");
        ASSERT_EQ(exception, nullptr);
        ASSERT_EQ(ScriptingStringToUTF8(CallScript(*stocked, "Describe", &exception)), "open C7 | C7x3");
        // Each prefab leaves the holder as a root, never activated.
        for (GameObject* root : {trader, crate})
        {
            root->GetTransform()->RemoveFromParent(false);
            root->GetTransform()->ClearFatherLink();
        }

        // Laid out as the data-folder tool writes shared assets: the preload
        // list, then every other object with the behaviours last.
        PreloadData* preload = MakeLiveObject<PreloadData>();
        const std::vector<Object*> stored = {itemScript, stockedScript,         trader,  trader->GetTransform(),
                                             crate,      crate->GetTransform(), stocked, item};
        for (Object* object : stored)
            preload->m_Assets.push_back(PPtr<Object>(object->GetInstanceID()));
        std::vector<Object*> shared = {preload};
        shared.insert(shared.end(), stored.begin(), stored.end());
        const std::vector<uint8_t> sharedBytes = WriteObjectsFileForTests(shared);
        ASSERT_TRUE(WriteBufferToFile(sharedBytes.data(), sharedBytes.size(), data + "/sharedassets0.assets"));

        GameObject* scene = MakeGameObject("Scene");
        DataFolderDescription description;
        description.sceneObjects = {scene, scene->GetTransform()};
        description.sceneExternals = {{"sharedassets0.assets", shared}};
        description.prepareManager = [&](int slot, Object& manager)
        {
            if (slot == kResourceManagerSlot)
                static_cast<ResourceManager&>(manager).m_Container.emplace("trader", PPtr<Object>(trader));
        };
        const std::vector<uint8_t> mainData = WriteMainDataForTests(description);
        ASSERT_TRUE(WriteBufferToFile(mainData.data(), mainData.size(), data + "/mainData"));

        DestroyObjectHighLevel(scene);
        DestroyObjectHighLevel(trader);
        DestroyObjectHighLevel(crate);
        DestroyObjectHighLevel(holder);
        DestroySingleObject(preload);
        DestroySingleObject(itemScript);
        DestroySingleObject(stockedScript);
    }
    m_Files.insert(m_Files.end(), {data + "/mainData", data + "/sharedassets0.assets", data, std::string(folder)});
    SetCurrentDirectory(data);

    ConsoleCapture console;
    // As start-up loads a global manager: on demand, on the main thread.
    Object* manager = ResolveInstanceID(m_Persistent->FileObjectKeyToInstanceID("mainData", kResourceManagerSlot + 1));
    ASSERT_NE(manager, nullptr) << console.Text();
    const ResourceManager::Container& container = static_cast<ResourceManager*>(manager)->m_Container;
    ASSERT_EQ(container.size(), 1u);
    Object* trader = container.begin()->second;
    ASSERT_NE(trader, nullptr);
    ScriptBehaviour* stocked = static_cast<ScriptBehaviour*>(
        static_cast<GameObject*>(trader)->GetComponentDerivedFrom(ClassID(ScriptBehaviour)));
    ASSERT_NE(stocked, nullptr);
    ASSERT_NE(stocked->GetInstance(), nullptr);
    ScriptingException* exception = nullptr;
    EXPECT_EQ(ScriptingStringToUTF8(CallScript(*stocked, "Describe", &exception)), "open C7 | C7x3");
    EXPECT_EQ(exception, nullptr);
    const std::string printed = console.Text();
    EXPECT_EQ(printed.find("Recursive Serialization"), std::string::npos) << printed;
    ClearCurrentDirectory();
}

TEST_F(PlayerLevelLoading, ALevelNameOutsideTheBuildSettingsIsAnErrorAndQueuesNothing)
{
    // Level files are found relative to the data folder.
    UseBuildSettings({"Assets/Main.level", "Assets/Second.level"}, WriteObjectsFileForTests({}));

    struct Case
    {
        const char* name;
        int index;
        bool found;
        const char* levelPath;
        const char* sharedPath;
        int resolved;
    };
    const Case cases[] = {
        {"Second", -1, true, "level0", "sharedassets1.assets", 1},
        {"second", -1, true, "level0", "sharedassets1.assets", 1},
        {"", 1, true, "level0", "sharedassets1.assets", 1},
        {"Missing", -1, false, "", "", -1},
        // Listed, but its file was never written.
        {"Main", -1, false, "", "", -1},
        {"", 7, false, "", "", -1},
    };
    for (const Case& test : cases)
    {
        ConsoleCapture console;
        LevelRequest request;
        EXPECT_EQ(ResolveLevelRequest(test.name, test.index, request), test.found) << test.name;
        EXPECT_EQ(request.levelPath, test.levelPath) << test.name;
        EXPECT_EQ(request.sharedAssetsPath, test.sharedPath) << test.name;
        EXPECT_EQ(request.levelIndex, test.resolved) << test.name;
        if (!test.found)
        {
            const int index = test.index != -1 ? test.index : (std::string(test.name) == "Main" ? 0 : -1);
            EXPECT_NE(console.Text().find("Level '" + std::string(test.name) + "' (" + std::to_string(index) +
                                          ") couldn't be loaded because it has not been added to the build "
                                          "settings.\nTo add a level to the build settings use the menu "
                                          "File->Build Settings..."),
                      std::string::npos)
                << console.Text();
        }
    }
    EXPECT_EQ(LoadLevelAsync("Missing", -1, false, true), nullptr);
    EXPECT_FALSE(IsLoadingLevel());
}

// The scripting API's way in: a coroutine starts the load by name and yields
// the operation; it resumes when the load finishes, with the new level live
// and named, and an unknown name gives it no operation.
TEST_F(PlayerLevelLoading, AScriptCoroutineLoadsALevelAndResumesWhenItIsLive)
{
    std::vector<uint8_t> level;
    {
        TestScene scene;
        scene.Build("Arrived");
        level = WriteObjectsFileForTests({&scene["Arrived"], &scene.T("Arrived")});
    }
    UseBuildSettings({"Assets/Main.level", "Assets/Cave.level"}, level);
    GameObject* loader = MakeGameObject("Loader");
    ScriptBehaviour* script = AddScript(*loader, "LoadsLevel");
    DontDestroyOnLoad(loader);
    Take();

    ASSERT_TRUE(CallScriptReturnsTrue(*script, "Run", "Cave"));
    EXPECT_EQ(Take(), "queued False True");
    RunFramesUntilLoaded();
    EXPECT_EQ(SceneNames(), "Arrived Loader");
    EXPECT_EQ(Take(), "resumed True Cave");
    EXPECT_EQ(GetLoadedLevelState().levelIndex, 1);

    ConsoleCapture console;
    ScriptingException* exception = nullptr;
    CallScript(*script, "Run", &exception, "Missing");
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(Take(), "refused");
    EXPECT_FALSE(IsLoadingLevel());
}

TEST_F(PlayerLevelLoading, TheLoadedLevelNameFollowsTheLastSingleLoad)
{
    BuildSettings* build = MakeLiveObject<BuildSettings>();
    build->levels = {"Assets/Main.level", "Assets/Cave.level"};
    build->OnAfterLoad(0);
    Object* previous = GetManagerFromTable(kBuildSettingsSlot);
    SetManagerSlot(kBuildSettingsSlot, build);
    EXPECT_EQ(GetLoadedLevelName(), "");
    ResetLoadedLevel(1);
    EXPECT_EQ(GetLoadedLevelName(), "Cave");
    // A bundle scene: the requested name.
    const std::string level = PutLevel("bundle-scene", "FromBundle", {"FromBundle"});
    GetLoadedLevelState().pendingBundleLevelName = "Dungeon";
    QueueLevelLoad(level, "", -1, kLoadLevelSingle, true)->Release();
    RunFramesUntilLoaded();
    EXPECT_EQ(GetLoadedLevelName(), "Dungeon");
    EXPECT_TRUE(GetLoadedLevelState().pendingBundleLevelName.empty());
    SetManagerSlot(kBuildSettingsSlot, previous);
    DestroySingleObject(build);
}

TEST_F(PlayerLevelLoading, TheLoadingThreadsHalfLeavesEveryObjectItReadToTheBudgetedSteps)
{
    const int kAssets = 6;
    const std::string path = PutAssets("queued", kAssets);
    LoadOperation* operation = VANTU_NEW(LoadOperation, kMemDefault);
    std::vector<int32_t> ids;
    for (int i = 0; i < kAssets; ++i)
    {
        ids.push_back(m_Persistent->FileObjectKeyToInstanceID(path, i + 1));
        operation->GetPreloadList().push_back(ids.back());
    }
    operation->RunOnLoadingThread();
    // Read but not yet integrated: each waits in the step queue once, so the
    // frames share the work instead of the last one doing it all.
    EXPECT_EQ(operation->GetIntegrationQueue().GetQueuedBytes(), kAssets * 4);
    while (!operation->IntegrateStep(1000))
    {
    }
    for (int32_t id : ids)
    {
        SerializeTestAsset* asset = dynamic_cast<SerializeTestAsset*>(Object::IDToPointer(id));
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->afterLoadCount, 1);
    }
    operation->Release();
    for (int32_t id : ids)
        DestroyObjectByInstanceID(id);
}

TEST_F(PlayerLevelLoading, AZeroBudgetIntegratesNothing)
{
    SerializeTestAsset* asset = MakeLiveObject<SerializeTestAsset>();
    const int id = asset->GetInstanceID();
    LoadOperation* operation = VANTU_NEW(LoadOperation, kMemDefault);
    operation->GetIntegrationQueue().Push(id);
    EXPECT_FALSE(operation->IntegrateStep(0));
    EXPECT_EQ(operation->GetIntegrationQueue().GetQueuedBytes(), 4);
    // An id that is not waiting for integration is passed over; the step
    // that finds the queue empty reports done.
    EXPECT_FALSE(operation->IntegrateStep(1000));
    EXPECT_TRUE(operation->IntegrateStep(1000));
    operation->Release();
    DestroySingleObject(asset);
}

TEST_F(PlayerLevelLoading, ASliceOfSlowAfterLoadStepsEndsWithinOneObjectOfItsBudget)
{
    // Read and waiting for integration, as the loading thread leaves them.
    const int kAssets = 24;
    const std::string path = PutAssets("slow", kAssets);
    // The object table shrinks at the first insertion after those
    // destructions; it does here, not inside the step measured below.
    Object* shrinker = MakeLiveObject<SerializeTestAsset>();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    m_Persistent->Lock();
    m_Persistent->LoadWholeFileThreaded(path, nullptr, ids, 0, nullptr);
    m_Persistent->Unlock();
    LoadOperation* operation = VANTU_NEW(LoadOperation, kMemDefault);
    for (int32_t id : ids)
        operation->GetIntegrationQueue().Push(id);

    // Each after-load step takes at least a millisecond of wall time, so a
    // busier machine only integrates fewer of them per step: a 4 ms step
    // stops after the object that crosses its budget, where runs that grew
    // regardless of their cost would integrate many at once.
    static int s_Integrated;
    s_Integrated = 0;
    SerializeTestAsset::s_AfterLoad = [](SerializeTestAsset&)
    {
        const uint64_t start = GetMonotonicTicks();
        while (TicksToNanoseconds(GetMonotonicTicks() - start) < 1000000)
        {
        }
        ++s_Integrated;
    };
    EXPECT_FALSE(operation->IntegrateStep(4));
    EXPECT_LE(s_Integrated, 5);
    // The rest waits for later steps, none lost or integrated twice.
    while (!operation->IntegrateStep(4))
    {
    }
    SerializeTestAsset::s_AfterLoad = nullptr;
    EXPECT_EQ(s_Integrated, kAssets);
    for (int32_t id : ids)
    {
        SerializeTestAsset* asset = dynamic_cast<SerializeTestAsset*>(Object::IDToPointer(id));
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->afterLoadCount, 1);
    }
    operation->Release();
    DestroySingleObject(shrinker);
}

TEST_F(PlayerLevelLoading, AStepThatWouldRegrowALargeObjectTableStopsShortAndTheNextBeginsWithIt)
{
    const int kAssets = 900;
    const size_t kBeforeGrowth = 300;
    const std::string path = PutAssets("crossing", kAssets);
    // Live objects fill a large table up to 300 insertions short of its
    // growth. They go on past one rehash (a shrink after those destructions,
    // or a growth), which leaves no erased buckets for the count to miss.
    std::vector<Object*> filler;
    const size_t startBuckets = GetObjectTableHeadroom().bucketCount;
    bool rehashed = false;
    for (;;)
    {
        const ObjectTableHeadroom table = GetObjectTableHeadroom();
        rehashed |= table.bucketCount != startBuckets;
        if (rehashed && table.bucketCount >= LoadOperation::kLargeObjectTableBuckets &&
            table.insertsBeforeRehash == kBeforeGrowth)
            break;
        filler.push_back(MakeLiveObject<SerializeTestAsset>());
        ASSERT_LT(filler.size(), 200000u);
    }
    const size_t buckets = GetObjectTableHeadroom().bucketCount;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    m_Persistent->Lock();
    m_Persistent->LoadWholeFileThreaded(path, nullptr, ids, 0, nullptr);
    m_Persistent->Unlock();
    LoadOperation* operation = VANTU_NEW(LoadOperation, kMemDefault);
    for (int32_t id : ids)
        operation->GetIntegrationQueue().Push(id);

    // Each after-load step notes its step, its object and the table's size.
    struct Seen
    {
        int step;
        int32_t id;
        size_t buckets;
    };
    static std::vector<Seen> s_Seen;
    static int s_Step;
    s_Seen.clear();
    SerializeTestAsset::s_AfterLoad = [](SerializeTestAsset& asset) {
        s_Seen.push_back(Seen{s_Step, asset.GetInstanceID(), GetObjectTableHeadroom().bucketCount});
    };
    // A budget that never runs out: only the growth ends a step early.
    for (s_Step = 0; !operation->IntegrateStep(1000); ++s_Step)
    {
    }
    SerializeTestAsset::s_AfterLoad = nullptr;
    operation->Release();

    // The first step stops just before the insertion that grows the table;
    // the second begins with it and integrates the rest. Each stretch of
    // after-load steps with the same step and table size is one entry:
    // {step, objects, buckets}.
    std::vector<std::vector<size_t>> stretches;
    for (const Seen& seen : s_Seen)
    {
        if (stretches.empty() || stretches.back()[0] != (size_t)seen.step || stretches.back()[2] != seen.buckets)
            stretches.push_back({(size_t)seen.step, 0, seen.buckets});
        ++stretches.back()[1];
    }
    const std::vector<std::vector<size_t>> expected = {{0, kBeforeGrowth, buckets},
                                                       {1, kAssets - kBeforeGrowth, 2 * buckets}};
    EXPECT_EQ(stretches, expected);
    // The same insertions in the same order as one step without a budget:
    // the queue's order, each object once.
    std::vector<int32_t> order;
    for (const Seen& seen : s_Seen)
        order.push_back(seen.id);
    EXPECT_EQ(order, std::vector<int32_t>(ids.begin(), ids.end()));
    for (Object* object : filler)
        DestroySingleObject(object);
}

// ---------------------------------------------------------------------------

class PlayerUnloadUnusedAssets : public PlayerLevelLoading
{
protected:
    SerializeTestAsset* MakeAsset(const char* name, bool persistent, Object* other = nullptr)
    {
        SerializeTestAsset* asset = MakeLiveObject<SerializeTestAsset>();
        asset->data.m_Name = name;
        asset->SetIsPersistent(persistent);
        if (other != nullptr)
            asset->data.m_Other = PPtr<Object>(other->GetInstanceID());
        return asset;
    }
    static bool Alive(int id) { return Object::IDToPointer(id) != nullptr; }
    void Collect()
    {
        ConsoleCapture console;
        UnloadUnusedAssets();
        m_Report = console.Text();
    }
    std::string m_Report;
};

TEST_F(PlayerUnloadUnusedAssets, KeepsWhatRootsReachAndDeletesTheRest)
{
    // Whatever earlier work left unreferenced goes first, so that the count
    // below is this test's own.
    Collect();
    // A chain kept by an object flagged to stay (hide flag 32).
    SerializeTestAsset* leaf = MakeAsset("leaf", true);
    SerializeTestAsset* middle = MakeAsset("middle", true, leaf);
    SerializeTestAsset* keeper = MakeAsset("keeper", false, middle);
    keeper->SetHideFlags(32);
    // Unreferenced: an asset, a cycle of two, a run-time object.
    SerializeTestAsset* lone = MakeAsset("lone", true);
    SerializeTestAsset* cycleA = MakeAsset("cycleA", true);
    SerializeTestAsset* cycleB = MakeAsset("cycleB", true, cycleA);
    cycleA->data.m_Other = PPtr<Object>(cycleB->GetInstanceID());
    SerializeTestAsset* runtime = MakeAsset("runtime", false);
    // Scene objects are never collected, neither are bundles.
    GameObject* sceneObject = MakeGameObject("Scene");
    Object* bundle = MakeLiveObject<AssetBundle>();

    struct Expectation
    {
        int id;
        bool alive;
        const char* what;
    };
    const Expectation expected[] = {
        {leaf->GetInstanceID(), true, "leaf"},
        {middle->GetInstanceID(), true, "middle"},
        {keeper->GetInstanceID(), true, "keeper"},
        {lone->GetInstanceID(), false, "lone"},
        {cycleA->GetInstanceID(), false, "cycleA"},
        {cycleB->GetInstanceID(), false, "cycleB"},
        {runtime->GetInstanceID(), false, "runtime"},
        {sceneObject->GetInstanceID(), true, "scene"},
        {sceneObject->GetTransform()->GetInstanceID(), true, "transform"},
        {bundle->GetInstanceID(), true, "bundle"},
    };
    Collect();
    for (const Expectation& e : expected)
        EXPECT_EQ(Alive(e.id), e.alive) << e.what;
    EXPECT_NE(m_Report.find("\nUnloading 4 unused Assets to reduce memory usage. Loaded Objects now: "),
              std::string::npos)
        << m_Report;
    EXPECT_NE(m_Report.find("Total: "), std::string::npos);
    EXPECT_NE(m_Report.find(" ms (FindLiveObjects: "), std::string::npos);
    EXPECT_NE(m_Report.find(" ms  DeleteObjects: "), std::string::npos);
    // Survivors carry no mark into the next collection.
    keeper->SetHideFlags(0);
    Collect();
    for (const Expectation& e : expected)
        EXPECT_EQ(Alive(e.id), e.what == std::string("scene") || e.what == std::string("transform") ||
                                   e.what == std::string("bundle"))
            << e.what;
    DestroySingleObject(bundle);
}

TEST_F(PlayerUnloadUnusedAssets, ScriptReferencesKeepAssetsOnlyWhileHeld)
{
    SerializeTestAsset* held = MakeAsset("held", true);
    SerializeTestAsset* touched = MakeAsset("touched", true);
    const int heldID = held->GetInstanceID();
    const int touchedID = touched->GetInstanceID();
    ScriptingInvocation hold(FixtureMethod("HoldsAssets", "Hold"));
    hold.arguments.AddObject(ScriptingWrapperFor(held));
    hold.InvokeNoOut();
    ScriptingInvocation touch(FixtureMethod("HoldsAssets", "TouchLocally"));
    touch.arguments.AddObject(ScriptingWrapperFor(touched));
    touch.InvokeNoOut();

    // A scriptable object made at run time that nothing references.
    ScriptBehaviour* scriptable = static_cast<ScriptBehaviour*>(
        Object::Produce(ClassID(ScriptBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    scriptable->SetScriptClass(FixtureClass("Asset"));
    InitializeCreatedObject(scriptable);
    const int scriptableID = scriptable->GetInstanceID();
    Take();

    Collect();
    EXPECT_TRUE(Alive(heldID));
    EXPECT_FALSE(Alive(touchedID));
    EXPECT_FALSE(Alive(scriptableID));
    // Its pre-destruction step ran before it went.
    EXPECT_EQ(Take(), "Asset.OnDisable Asset.OnDestroy");

    ScriptingInvocation(FixtureMethod("HoldsAssets", "Clear")).InvokeNoOut();
    Collect();
    EXPECT_FALSE(Alive(heldID));
}

TEST_F(PlayerUnloadUnusedAssets, DeletingManyIdsDeletesEachLiveOneOnce)
{
    std::vector<int> ids;
    for (int i = 0; i < 600; ++i)
        ids.push_back(MakeAsset("bulk", false)->GetInstanceID());
    // A repeated id and a dead one among them.
    ids.push_back(ids[5]);
    ids.push_back(-123456);
    BatchDeleteObjectsByID(ids.data(), ids.size());
    for (int id : ids)
        ASSERT_FALSE(Alive(id)) << id;
}
}  // namespace

namespace
{
// Hears which scenes the level loader hands to the GI runtime.
class SceneLoadRecordingGIClient final : public GISceneManagerClient
{
public:
    void LoadSceneData(const std::string& path) override { loaded.push_back(path); }
    std::vector<std::string> loaded;
};
}  // namespace

// The GI runtime hears of every scene once its objects are in, single or
// additive; without a GI registry the loader calls nothing.
TEST_F(PlayerLevelLoading, TheGIRuntimeHearsOfEachLoadedScene)
{
    const std::string single = PutLevel("gi-single", "Lit", {"Lit"});
    const std::string added = PutLevel("gi-added", "Extra", {"Extra"});
    QueueLevelLoad(single, "", 1, kLoadLevelSingle, true)->Release();
    RunFramesUntilLoaded();

    SceneLoadRecordingGIClient client;
    const bool hadRegistry = HasGISceneManager();
    GISceneManager::Create();
    GetGISceneManager()->AddClient(&client);
    QueueLevelLoad(single, "", 1, kLoadLevelSingle, true)->Release();
    RunFramesUntilLoaded();
    QueueLevelLoad(added, "", 2, kLoadLevelAdditive, false)->Release();
    RunFramesUntilLoaded();
    GetGISceneManager()->RemoveClient(&client);
    if (!hadRegistry)
        GISceneManager::Destroy();
    EXPECT_EQ(client.loaded, (std::vector<std::string>{single, added}));
}
