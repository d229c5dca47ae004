/*
 * Checks the life of engine objects: how they get ids and enter the table, how references find or
 * load them, and how destruction takes them out again. Objects come from Object::Produce, where id
 * 0 asks for the next run-time id and another value is used as given. The id table is shared by
 * the whole process, so tests with fixed ids pick unusual ones and destroy what they made. The
 * persistent manager and the script runtime are replaced by recording fakes, registered for the
 * length of a scope. The final test runs production, lookup and deletion on several threads at
 * once.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/IPersistentManager.h"
#include "Runtime/BaseClasses/IScriptingObjects.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
class BaseClassesObject : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
};

// The mode also decides about locking: with kCreateObjectDefaultNoLock the caller has to hold the
// object table lock.
Object* ProduceWithID(int classID, int instanceID, ObjectCreationMode mode = kCreateObjectDefault)
{
    return Object::Produce(classID, instanceID, kMemBaseObject, mode);
}

// Produces objects in every mode around the reservation and exits with 0 when
// the ids came out as expected.
void ProduceIDSequenceAndExit()
{
    EnsureEngineClassesInitialized();
    std::vector<int> ids;
    // Asks for id 0 each time, so every call takes the next value of the process-wide counter,
    // whatever the mode.
    auto next = [&](ObjectCreationMode mode)
    {
        Object* object = ProduceWithID(ClassID(EditorExtension), 0, mode);
        ids.push_back(object->GetInstanceID());
    };
    next(kCreateObjectDefault);
    next(kCreateObjectFromNonMainThread);
    LockObjectTable();
    next(kCreateObjectDefaultNoLock);
    UnlockObjectTable();
    // Moves the counter on from -20, so the next object gets -10002. Ids go down in steps of two
    // before and after the jump.
    Object::ReserveRuntimeInstanceIDs();
    next(kCreateObjectDefault);
    // Already below -9999: reserving again changes nothing.
    Object::ReserveRuntimeInstanceIDs();
    next(kCreateObjectDefault);
    // The class set-up took -12 and -14 first: the renderers' shared hidden
    // static-batch root, a game object and its transform.
    const std::vector<int> expected = {-16, -18, -20, -10002, -10004};
    // This includes -18, made in the non-main-thread mode. When Produce picks the id itself, that
    // mode enters the object at once, unlike with a given id, as ProduceEntersTheTableByMode
    // shows.
    bool liveUnderItsID = true;
    for (int id : ids)
        liveUnderItsID = liveUnderItsID && Object::IDToPointer(id) != nullptr;
    // The exit code is what carries the result to the parent process. The objects are not
    // destroyed, since the process ends here.
    std::exit(ids == expected && liveUnderItsID ? 0 : 1);
}

// The counter starts once per process, so the sequence is checked in a fresh
// process of its own.
TEST_F(BaseClassesObject, RunTimeIDsCountDownFromMinus12AndContinueBelowMinus10000)
{
    // The threadsafe style starts the test program anew for the child. A child that was merely
    // forked would inherit a counter already moved on by earlier tests, and the expected ids would
    // be wrong.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ProduceIDSequenceAndExit(), testing::ExitedWithCode(0), "");
}

TEST_F(BaseClassesObject, ProduceEntersTheTableByMode)
{
    struct Case
    {
        ObjectCreationMode mode;
        int instanceID;
        bool inTableAfterProduce;
    };
    // With a given id, the non-main-thread mode leaves entering the object to the caller; the
    // other two modes do it inside Produce.
    const Case cases[] = {
        {kCreateObjectDefault, 880002, true},
        {kCreateObjectFromNonMainThread, 880004, false},
        {kCreateObjectDefaultNoLock, 880006, true},
    };
    for (const Case& c : cases)
    {
        // The lock is held around Produce alone. The later calls, InsertIntoTableLocked among
        // them, are made without it.
        if (c.mode == kCreateObjectDefaultNoLock)
            LockObjectTable();
        Object* object = ProduceWithID(ClassID(Texture2D), c.instanceID, c.mode);
        if (c.mode == kCreateObjectDefaultNoLock)
            UnlockObjectTable();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetInstanceID(), c.instanceID);
        EXPECT_EQ(object->GetCachedClassID(), ClassID(Texture2D));
        EXPECT_EQ(Object::IDToPointer(c.instanceID) == object, c.inTableAfterProduce) << c.mode;
        // Completes the entry for the non-main-thread object. For the other two it is a repeated
        // insertion, which must leave the same object under the id.
        Object::InsertIntoTableLocked(object);
        EXPECT_EQ(Object::IDToPointer(c.instanceID), object);
        DestroySingleObject(object);
        EXPECT_EQ(Object::IDToPointer(c.instanceID), nullptr);
    }
}

TEST_F(BaseClassesObject, HeaderWordKeepsLabelHideFlagsPersistenceAndClassApart)
{
    // Uses a label other than the usual kMemBaseObject, so a label lost to a neighbouring field
    // would be noticed.
    Object* object = Object::Produce(ClassID(Mesh), 0, kMemTexture, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);
    struct Case
    {
        int hideFlags;
        bool persistent;
        int expectedHideFlags;
    };
    // Hide flags keep six bits: 0xFF and -1 both come back as 63. The values with higher bits set
    // are the ones that would spill into the other fields if they were not masked.
    const Case cases[] = {{0, false, 0}, {63, true, 63}, {0xFF, false, 63}, {4, true, 4}, {-1, true, 63}};
    for (const Case& c : cases)
    {
        object->SetHideFlags(c.hideFlags);
        object->SetIsPersistent(c.persistent);
        EXPECT_EQ(object->GetHideFlags(), c.expectedHideFlags);
        EXPECT_EQ(object->IsPersistent(), c.persistent);
        EXPECT_EQ(object->GetMemoryLabel(), kMemTexture);
        EXPECT_EQ(object->GetCachedClassID(), ClassID(Mesh));
        EXPECT_TRUE(object->IsDerivedFromClassID(ClassID(NamedObject)));
    }
    // The last row leaves the object persistent, and destroying a persistent object involves the
    // persistent manager. Clearing the flag keeps that out of this test.
    object->SetIsPersistent(false);
    DestroySingleObject(object);
}

TEST_F(BaseClassesObject, AnIDThatIsPresentKeepsItsFirstObject)
{
    Object* first = ProduceWithID(ClassID(EditorExtension), 880010);
    // Produce still creates an object although the id is taken, but the table keeps the first.
    // Destruction therefore has to compare the object as well as the id, or destroying the second
    // would remove the first.
    Object* second = ProduceWithID(ClassID(EditorExtension), 880010);
    EXPECT_EQ(Object::IDToPointer(880010), first);
    // Destroying the object that never entered the table leaves the first in it.
    DestroySingleObject(second);
    EXPECT_EQ(Object::IDToPointer(880010), first);
    DestroySingleObject(first);
    EXPECT_EQ(Object::IDToPointer(880010), nullptr);
}

// Stands in for the persistent manager and records what it is asked.
class FakeLoader : public IPersistentManager
{
public:
    // Returns the same prepared object for whatever id is asked, so a test tells the requests
    // apart by the recorded ids.
    Object* LoadObjectOnDemand(int32_t instanceID) override
    {
        loads.push_back(instanceID);
        return loadResult;
    }
    Object* GetOrProduceObjectThreaded(int32_t) override { return nullptr; }
    Object* FindCompletedLoadingObject(int32_t) override { return completedResult; }
    bool IsObjectLoadable(int32_t) override { return loadable; }
    void DetachFromFile(int32_t instanceID, int mode) override { detaches.push_back({instanceID, mode}); }
    FileObjectReference MakeFileReference(int32_t) override { return FileObjectReference{0, 0}; }
    int32_t ResolveFileReference(const FileObjectReference&) override { return 0; }

    std::vector<int> loads;
    // Pairs of instance id and mode, in the order of the calls.
    std::vector<std::pair<int, int>> detaches;
    Object* loadResult = nullptr;
    Object* completedResult = nullptr;
    bool loadable = false;
};

TEST_F(BaseClassesObject, ReferencesResolveLiveObjectsAndAskTheLoaderOnlyForPositiveIDs)
{
    FakeLoader loader;
    // The fake is in place until the end of the scope. The inner scope further down covers it with
    // null for a while.
    ScopedModuleInterface<IPersistentManager> registered(&loader);

    Object* texture = ProduceWithID(ClassID(Texture2D), 0);
    EXPECT_EQ((Object*)PPtr<Object>(texture), texture);
    EXPECT_EQ((Texture2D*)PPtr<Texture2D>(texture->GetInstanceID()), texture);
    EXPECT_EQ((NamedObject*)PPtr<NamedObject>(texture->GetInstanceID()), texture);
    // An id of another class gives null, not a pointer of the wrong type.
    EXPECT_EQ((Mesh*)PPtr<Mesh>(texture->GetInstanceID()), nullptr);
    EXPECT_EQ((Object*)PPtr<Object>(0), nullptr);
    // Negative and not live: the result is null and, as the next line checks, the loader was not
    // asked.
    EXPECT_EQ((Object*)PPtr<Object>(-990012), nullptr);
    EXPECT_TRUE(loader.loads.empty());

    // Has a negative id of its own although it is returned for 770002. The reference takes the
    // pointer the loader gives and does not look in the table for the requested id.
    Object* loaded = ProduceWithID(ClassID(Mesh), 0);
    loader.loadResult = loaded;
    EXPECT_EQ((Mesh*)PPtr<Mesh>(770002), loaded);
    EXPECT_EQ(loader.loads, std::vector<int>{770002});

    EXPECT_TRUE(Object::IsObjectAvailable(texture->GetInstanceID()));
    // A positive id that is not live is available only if the loader says so, which the switch of
    // loadable below turns around. Id 0 stays unavailable even then.
    EXPECT_FALSE(Object::IsObjectAvailable(770004));
    loader.loadable = true;
    EXPECT_TRUE(Object::IsObjectAvailable(770004));
    EXPECT_FALSE(Object::IsObjectAvailable(0));

    EXPECT_EQ(Object::FindObjectThreadSafe(texture->GetInstanceID(), 1), texture);
    // Not being in the table, 770006 is looked for among the completed loads. Id 0 gives null even
    // though this result is set.
    loader.completedResult = loaded;
    EXPECT_EQ(Object::FindObjectThreadSafe(770006, 1), loaded);
    EXPECT_EQ(Object::FindObjectThreadSafe(0, 1), nullptr);

    // Ids of live objects are replaced by 0 and the others stay, so what remains is what is still
    // to be loaded. Here 770008 stays while the first and last become 0.
    int ids[] = {texture->GetInstanceID(), 770008, 0, loaded->GetInstanceID()};
    Object::ClearLoadedInstanceIDs(ids, 4);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 770008);
    EXPECT_EQ(ids[3], 0);

    {
        // Without a persistent manager nothing that is not live can be loaded.
        ScopedModuleInterface<IPersistentManager> none(nullptr);
        EXPECT_EQ((Object*)PPtr<Object>(770002), nullptr);
        EXPECT_FALSE(Object::IsObjectAvailable(770004));
        EXPECT_EQ(Object::FindObjectThreadSafe(770006, 1), nullptr);
        EXPECT_EQ(Object::ReadObjectByInstanceID(770002, true), nullptr);
        // A persistent object can be destroyed with no manager present; the detaching is then
        // skipped.
        Object* unloaded = ProduceWithID(ClassID(Mesh), 770014);
        unloaded->SetIsPersistent(true);
        DestroySingleObject(unloaded);
        // The id is saved first because the texture is gone after the next call. This is also why
        // only loaded is destroyed at the end of the test.
        const int textureID = texture->GetInstanceID();
        DestroyObjectByInstanceID(textureID);
        EXPECT_EQ(Object::IDToPointer(textureID), nullptr);
        const FileObjectReference reference = InstanceIDToLocalIdentifierInFile(770002);
        EXPECT_EQ(reference.fileID, 0);
        EXPECT_EQ(reference.pathID, 0);
        EXPECT_EQ(LocalIdentifierInFileToInstanceID(FileObjectReference{1, 2}), 0);
    }
    DestroySingleObject(loaded);
}

TEST_F(BaseClassesObject, DestroyingDetachesFromTheFileFirst)
{
    FakeLoader loader;
    ScopedModuleInterface<IPersistentManager> registered(&loader);

    Object* persistent = ProduceWithID(ClassID(Mesh), 770010);
    persistent->SetIsPersistent(true);
    DestroySingleObject(persistent);
    // Never marked persistent, so its destruction must not reach the loader, and its id is missing
    // from the expected list.
    Object* runtime = ProduceWithID(ClassID(Mesh), 0);
    int runtimeID = runtime->GetInstanceID();
    DestroySingleObject(runtime);
    Object* byID = ProduceWithID(ClassID(Mesh), 770012);
    // Destroying by id asks for a detach with mode 0 although the test never marked this object
    // persistent. DestroySingleObject asks with mode 1, and for the persistent one only. Id 0 and
    // a null pointer do nothing.
    DestroyObjectByInstanceID(770012);
    DestroyObjectByInstanceID(0);
    DestroySingleObject(nullptr);

    const std::vector<std::pair<int, int>> expected = {{770010, 1}, {770012, 0}};
    EXPECT_EQ(loader.detaches, expected);
    EXPECT_EQ(Object::IDToPointer(770010), nullptr);
    EXPECT_EQ(Object::IDToPointer(runtimeID), nullptr);
    EXPECT_EQ(Object::IDToPointer(770012), nullptr);
    (void)byID;
}

TEST_F(BaseClassesObject, EnumerationFindsDerivedObjectsInAscendingIDs)
{
    // The ids are created out of order and have both signs, so neither creation order nor
    // magnitude would give the expected result. The mesh is no texture and has to be missing.
    Object* a = ProduceWithID(ClassID(Texture2D), -990012);
    Object* b = ProduceWithID(ClassID(Cubemap), -990014);
    Object* c = ProduceWithID(ClassID(Texture2D), 990005);
    Object* mesh = ProduceWithID(ClassID(Mesh), -990016);

    std::vector<int> ids;
    Object::FindAllDerivedObjectIDs(ClassID(Texture), &ids, true);
    std::vector<int> ours;
    // Other textures may be alive in the process, so only the ids made here are compared exactly;
    // the order is checked over the complete result.
    for (int id : ids)
    {
        if (id == -990012 || id == -990014 || id == 990005 || id == -990016)
            ours.push_back(id);
    }
    EXPECT_EQ(ours, (std::vector<int>{-990014, -990012, 990005}));
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

    std::vector<Object*> objects;
    size_t count = Object::FindAllDerivedObjects(ClassID(Cubemap), &objects, true);
    EXPECT_EQ(count, objects.size());
    EXPECT_NE(std::find(objects.begin(), objects.end(), b), objects.end());
    EXPECT_EQ(std::find(objects.begin(), objects.end(), a), objects.end());
    // With a null output nothing is collected, but the count is still returned.
    EXPECT_EQ(Object::FindAllDerivedObjects(ClassID(Cubemap), nullptr, false), count);

    dynamic_array<Object*> array(kMemTempAlloc);
    Object::FindAllDerivedObjectsArray(ClassID(Texture), &array, true);
    // Strictly ascending ids also show that no object is listed twice.
    for (size_t i = 1; i < array.size(); ++i)
        EXPECT_LT(array[i - 1]->GetInstanceID(), array[i]->GetInstanceID());

    for (Object* object : {a, b, c, mesh})
        DestroySingleObject(object);
}

// Records what happens to it while it is destroyed.
class TracedObject : public EditorExtension
{
public:
    TracedObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    // Writes through log without a null check, so a test has to set log before it destroys the
    // object.
    void CleanupBeforeDestroy() override { log->push_back("cleanup " + std::to_string(GetInstanceID())); }
    std::vector<std::string>* log = nullptr;
};

// Passed by address as the user data of a subscription, so it has to outlive that subscription. A
// non-null removeSelfFrom makes RecordEvent unsubscribe during the call.
struct Subscriber
{
    std::vector<std::string>* log;
    const char* name;
    Object* removeSelfFrom;
};

// Adds the name, the event type and whether the sender is still in the table under its id. "second
// 2 1" means that second received event 2 while the object could still be found.
void RecordEvent(void* userData, Object* sender, int eventType)
{
    Subscriber* subscriber = static_cast<Subscriber*>(userData);
    subscriber->log->push_back(std::string(subscriber->name) + " " + std::to_string(eventType) + " " +
                               std::to_string(Object::IDToPointer(sender->GetInstanceID()) == sender));
    // A subscription is identified by function and user data together, so both have to match those
    // given to AddEvent.
    if (subscriber->removeSelfFrom != nullptr)
        subscriber->removeSelfFrom->RemoveEvent(RecordEvent, userData);
}

// Takes the place of a script object behind a cast pointer. The fake runtime writes the first two
// fields and hands out the third as the handle.
struct FakeWrapper
{
    int instanceID;
    Object* nativeObject;
    int handle;
};
// Valid only for pointers that were made from a FakeWrapper, as the cast checks nothing.
FakeWrapper* AsFakeWrapper(ScriptingObject* wrapper)
{
    return reinterpret_cast<FakeWrapper*>(wrapper);
}

// Stands in for the script runtime: a wrapper's handle is the one it carries.
class FakeWrapperRuntime : public IScriptingObjects
{
public:
    // Does not count or allocate, so a handle expected by a test is the number it put in the
    // wrapper.
    int CreateStrongHandle(ScriptingObject* wrapper) override { return AsFakeWrapper(wrapper)->handle; }
    void FreeHandle(int handle) override { freedHandles.push_back(handle); }
    void SetWrapperInstanceID(ScriptingObject* wrapper, int instanceID) override
    {
        AsFakeWrapper(wrapper)->instanceID = instanceID;
    }
    void SetWrapperNativeObject(ScriptingObject* wrapper, Object* object) override
    {
        AsFakeWrapper(wrapper)->nativeObject = object;
    }
    int GetScriptExecutionOrder(Object*) override { return 0; }

    std::vector<int> freedHandles;
};

TEST_F(BaseClassesObject, DestructionCallsSubscribersNewestFirstThenCleansUpAndReleasesTheWrapper)
{
    std::vector<std::string> log;
    FakeWrapperRuntime runtime;
    ScopedModuleInterface<IScriptingObjects> registered(&runtime);

    TracedObject* object = MakeLiveObject<TracedObject>();
    object->log = &log;
    int id = object->GetInstanceID();
    Subscriber first = {&log, "first", nullptr};
    // Unsubscribes from within the destruction event, and first still has to be called after it.
    Subscriber second = {&log, "second", object};
    Subscriber never = {&log, "never", nullptr};
    object->AddEvent(RecordEvent, &first);
    object->AddEvent(RecordEvent, &second);
    // Removing a pair that was never added must have no effect on the other two.
    object->RemoveEvent(RecordEvent, &never);
    EXPECT_TRUE(object->HasEvent(RecordEvent, &first));
    EXPECT_FALSE(object->HasEvent(RecordEvent, &never));

    FakeWrapper wrapper = {id, object, 41};
    object->SetCachedScriptingObject(reinterpret_cast<ScriptingObject*>(&wrapper));
    EXPECT_EQ(object->GetScriptingHandle(), 41);

    DestroySingleObject(object);
    // Subscribers run while the object is still in the table, before its clean-up.
    const std::vector<std::string> expected = {"second 2 1", "first 2 1", "cleanup " + std::to_string(id)};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // Releasing clears the wrapper's pointer to the native object but leaves its instance id.
    // Script code holding the wrapper can thus still tell which object it stood for.
    EXPECT_EQ(wrapper.instanceID, id);
    EXPECT_EQ(wrapper.nativeObject, nullptr);
    EXPECT_EQ(runtime.freedHandles, std::vector<int>{41});
}

TEST_F(BaseClassesObject, ACallbackMayRemoveItsOwnSubscriptionDuringInvoke)
{
    std::vector<std::string> log;
    Object* object = ProduceWithID(ClassID(EditorExtension), 0);
    Subscriber a = {&log, "a", nullptr};
    Subscriber b = {&log, "b", object};
    Subscriber c = {&log, "c", nullptr};
    object->AddEvent(RecordEvent, &a);
    object->AddEvent(RecordEvent, &b);
    object->AddEvent(RecordEvent, &c);
    // Subscribers run from newest to oldest. The middle one removes itself during its call, and
    // the walk must neither skip a nor call b twice.
    object->InvokeEvent(7);
    EXPECT_EQ(log, (std::vector<std::string>{"c 7 1", "b 7 1", "a 7 1"}));
    EXPECT_FALSE(object->HasEvent(RecordEvent, &b));
    log.clear();
    object->InvokeEvent(8);
    EXPECT_EQ(log, (std::vector<std::string>{"c 8 1", "a 8 1"}));
    // The subscriptions of a and c are still there, so destruction calls them once more; log and
    // the subscribers have to be alive until then.
    DestroySingleObject(object);
}

TEST_F(BaseClassesObject, ReplacingTheWrapperReleasesTheOldOne)
{
    FakeWrapperRuntime runtime;
    ScopedModuleInterface<IScriptingObjects> registered(&runtime);
    Object* object = ProduceWithID(ClassID(EditorExtension), 0);
    FakeWrapper oldWrapper = {object->GetInstanceID(), object, 5};
    FakeWrapper newWrapper = {object->GetInstanceID(), object, 6};
    object->SetCachedScriptingObject(reinterpret_cast<ScriptingObject*>(&oldWrapper));
    // Setting the wrapper that is already cached must change nothing. If it released first, handle
    // 5 would be freed while still in use and would appear twice in the list.
    object->SetCachedScriptingObject(reinterpret_cast<ScriptingObject*>(&oldWrapper));
    object->SetCachedScriptingObject(reinterpret_cast<ScriptingObject*>(&newWrapper));
    EXPECT_EQ(runtime.freedHandles, std::vector<int>{5});
    EXPECT_EQ(oldWrapper.nativeObject, nullptr);
    EXPECT_EQ(object->GetScriptingHandle(), 6);
    // Setting null releases the current wrapper and caches no other, so handle 6 is freed here and
    // not at destruction.
    object->SetCachedScriptingObject(nullptr);
    EXPECT_EQ(runtime.freedHandles, (std::vector<int>{5, 6}));
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
    DestroySingleObject(object);
}

TEST_F(BaseClassesObject, WithoutAScriptRuntimeAWrapperHasNoHandleAndIsLeftAlone)
{
    // A script runtime started by another test of the process stays up.
    ScopedModuleInterface<IScriptingObjects> none(nullptr);
    Object* object = ProduceWithID(ClassID(EditorExtension), 0);
    const int id = object->GetInstanceID();
    FakeWrapper first = {id, object, 5};
    FakeWrapper second = {id, object, 6};
    object->SetCachedScriptingObject(reinterpret_cast<ScriptingObject*>(&first));
    EXPECT_EQ(object->GetScriptingHandle(), 0);
    object->SetCachedScriptingObject(reinterpret_cast<ScriptingObject*>(&second));
    // Clearing the old wrapper's native pointer is the runtime's job, so without one both
    // replacement and destruction leave the wrappers as they were.
    EXPECT_EQ(first.nativeObject, object);
    EXPECT_EQ(object->GetCachedScriptingObject(), reinterpret_cast<ScriptingObject*>(&second));
    DestroySingleObject(object);
    EXPECT_EQ(second.instanceID, id);
    EXPECT_EQ(second.nativeObject, object);
}

TEST_F(BaseClassesObject, NamedObjectStoresANameOnlyWhenItChanges)
{
    Object* material = Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "");
    material->SetName("Stone");
    // Keeps the address of the stored name. Finding the same address after setting an equal name
    // shows that the string was not stored anew.
    const char* stored = material->GetName();
    EXPECT_STREQ(stored, "Stone");
    material->SetName("Stone");
    EXPECT_EQ(material->GetName(), stored);
    std::string copy = "Stone (copy)";
    material->SetName(copy.c_str());
    // Changing the source after the call shows that the object keeps its own copy of the
    // characters.
    copy[0] = 'X';
    EXPECT_STREQ(material->GetName(), "Stone (copy)");
    // An EditorExtension has no place for a name: SetName does nothing and GetName still returns
    // an empty string.
    Object* plain = Object::Produce(ClassID(EditorExtension), 0, kMemBaseObject, kCreateObjectDefault);
    plain->SetName("ignored");
    EXPECT_STREQ(plain->GetName(), "");
    DestroySingleObject(material);
    DestroySingleObject(plain);
}

TEST_F(BaseClassesObject, ClassQueriesPerClass)
{
    struct Case
    {
        int classID;
        bool classFlag;
        bool scriptInstance;
    };
    // The answer belongs to the single class and cannot be taken from a common base:
    // ProceduralTexture differs from the other textures listed. ScriptBehaviour is the one row
    // with a script instance.
    const Case cases[] = {
        {ClassID(Texture2D), true, false},
        {ClassID(Cubemap), true, false},
        {ClassID(RenderTexture), true, false},
        {ClassID(ProceduralTexture), false, false},
        {ClassID(Mesh), true, false},
        {ClassID(ScriptAsset), true, false},
        {ClassID(AssetBundle), true, false},
        {ClassID(PreloadData), true, false},
        {ClassID(ResourceManager), true, false},
        {ClassID(TagManager), true, false},
        {ClassID(Material), false, false},
        {ClassID(TextAsset), false, false},
        {ClassID(ScriptBehaviour), false, true},
        {ClassID(Camera), false, false},
    };
    for (const Case& c : cases)
    {
        Object* object = Object::Produce(c.classID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(object, nullptr) << c.classID;
        EXPECT_EQ(object->ClassFlagQuery(), c.classFlag) << c.classID;
        EXPECT_EQ(object->ScriptInstanceQuery(), c.scriptInstance) << c.classID;
        DestroySingleObject(object);
    }
}

// Threads that produce and destroy objects under the table lock while other
// threads look ids up through the locked search.
TEST_F(BaseClassesObject, LockedInsertionsErasesAndLookupsFromManyThreads)
{
    // Each thread writes only to its own counters, and the main thread reads them after the join,
    // so they need no lock. Misses are counted in the thread and checked later on the main thread.
    struct Worker
    {
        Thread thread;
        int produced = 0;
        int misses = 0;
    };
    const int kThreads = 4;
    // A constant known at compile time can be read in the lambda without a capture. With a capture
    // the lambda could not be turned into the plain function pointer that Run is given here.
    const int kObjects = 2000;
    Worker workers[kThreads];
    for (Worker& worker : workers)
    {
        worker.thread.Run(
            [](void* data) -> void*
            {
                Worker* self = static_cast<Worker*>(data);
                for (int i = 0; i < kObjects; ++i)
                {
                    Object* object =
                        Object::Produce(ClassID(EditorExtension), 0, kMemBaseObject, kCreateObjectFromNonMainThread);
                    int id = object->GetInstanceID();
                    // Since Produce picked the id, the object is already in the table. The search
                    // is called without the lock held, while other threads insert and erase.
                    if (Object::FindObjectThreadSafe(id, 1) != object)
                        ++self->misses;
                    ++self->produced;
                    // DeleteObject leaves locking to its caller. Removing the id has to happen
                    // under the lock, or a search on another thread could meet a table that is
                    // being changed.
                    LockObjectTable();
                    Object::DeleteObject(object);
                    UnlockObjectTable();
                    // The counter only moves on, so no other thread can have been given this id in
                    // the meantime, and a hit would mean a stale entry.
                    if (Object::FindObjectThreadSafe(id, 1) != nullptr)
                        ++self->misses;
                }
                return nullptr;
            },
            &worker);
    }
    // All threads are joined before the first check, because they use the workers array on this
    // stack frame.
    for (Worker& worker : workers)
        worker.thread.WaitForExit();
    for (Worker& worker : workers)
    {
        EXPECT_EQ(worker.produced, kObjects);
        EXPECT_EQ(worker.misses, 0);
    }
}
}  // namespace
