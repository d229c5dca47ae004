/*
 * Exercises resource path tables, the built-in resource list, load-time script methods and
 * coroutines that wait on native operations, using live engine objects. The stream tests write the
 * expected bytes by hand, load them through ReadStream and compare them with what WriteObjectBytes
 * gives back, so reading and writing are held to one layout. The script tests run in a script
 * world and judge the result by the trace that Take and Frame return, together with the captured
 * log. Objects made with MakeLiveObject are destroyed by the test that uses them, while operations
 * live by their reference count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Appends the four bytes in the machine's own byte order, so an expected stream matches only
// output written in that same order.
void PutInt(std::vector<uint8_t>& bytes, int32_t value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}

// Reads the object's body from stream bytes, as its file would.
void ReadStream(Object& object, const std::vector<uint8_t>& bytes)
{
    // Declared before the transfer and therefore destroyed after it, so the cacher outlives the
    // reader that pulls bytes through it.
    SerializeTestBytes source(bytes, 8);
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    object.VirtualTransferStreamRead(transfer);
}

// Writes the length, the characters without a terminator, and zero bytes up to the next multiple
// of four; the length does not count the padding. A 13-character path such as ui/icons/back is
// followed by three zeros. Padding is measured on the whole vector, which works because the stream
// starts at its first byte.
void PutString(std::vector<uint8_t>& bytes, const std::string& text)
{
    PutInt(bytes, (int32_t)text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

TEST(PlayerResourceManager, PathsAreFoundLowerCasedAndDuplicatesKeepFileOrder)
{
    ResourceManager* resources = MakeLiveObject<ResourceManager>();
    // Stored in file order: two entries of one path.
    std::vector<uint8_t> bytes;
    const char* paths[] = {"textures/stone", "textures/stone", "ui/icons/back"};
    const int32_t ids[] = {11, 12, 13};
    PutInt(bytes, 3);
    for (int i = 0; i < 3; ++i)
    {
        PutString(bytes, paths[i]);
        PutInt(bytes, ids[i]);
        // Eight zero bytes complete the object reference after its four-byte id. With them zero,
        // the id alone comes back as the instance ID.
        bytes.insert(bytes.end(), 8, 0);
    }
    // A count of zero for the list that follows the path entries, so the stream ends here.
    PutInt(bytes, 0);
    ReadStream(*resources, bytes);

    struct Case
    {
        const char* path;
        std::vector<int32_t> found;
    };
    const Case cases[] = {
        {"textures/stone", {11, 12}},
        {"Textures/STONE", {11, 12}},
        {"UI/Icons/Back", {13}},
        // Only letters change: a backslash is not a slash.
        {"ui\\icons\\back", {}},
        {"textures/stone ", {}},
    };
    for (const Case& test : cases)
    {
        std::vector<int32_t> found;
        // The range is half-open over pairs of path and object. A path that is not stored gives an
        // empty range, and found then stays empty.
        ResourceManager::Range range = resources->FindResources(test.path);
        for (auto it = range.first; it != range.second; ++it)
            found.push_back(it->second.GetInstanceID());
        // Comparing whole vectors also checks the order: 12 before 11 would fail for the
        // duplicated path.
        EXPECT_EQ(found, test.found) << test.path;
    }
    // Written back byte for byte.
    EXPECT_EQ(WriteObjectBytes(*resources), bytes);
    DestroySingleObject(resources);
}

TEST(PlayerResourceManager, DependenciesAreSortedAndWalkedWithoutRecursion)
{
    ResourceManager* resources = MakeLiveObject<ResourceManager>();
    // A long chain that ends in a cycle back to its start.
    const int length = 200000;
    // Entries are added from the highest id down, the reverse of what is asserted after reading,
    // so the test passes only if they get sorted on the way.
    for (int i = length; i >= 1; --i)
    {
        ResourceManager_Dependency dependency;
        dependency.m_Object = PPtr<Object>(i);
        // Object 1 depends on 2, 2 on 3 and so on, until 200000 depends on 1 again. A walk that
        // kept no record of visited objects would never end, and one that called itself for each
        // link would go 200000 calls deep.
        dependency.m_Dependencies.push_back(PPtr<Object>(i == length ? 1 : i + 1));
        resources->m_DependentAssets.push_back(dependency);
    }
    std::vector<uint8_t> bytes = WriteObjectBytes(*resources);
    ResourceManager* read = MakeLiveObject<ResourceManager>();
    ReadStream(*read, bytes);
    // An assertion that stops the test, because the loop below indexes up to length and would run
    // past the end of a shorter vector.
    ASSERT_EQ(read->m_DependentAssets.size(), (size_t)length);
    for (int i = 0; i < length; ++i)
        ASSERT_EQ(read->m_DependentAssets[(size_t)i].m_Object.GetInstanceID(), i + 1);
    // Nothing of it is loadable here; the walk ends.
    read->PreloadDependencies(1);
    // An id far above the 200000 stored ones, so it has no entry to start from; the call must
    // simply return.
    read->PreloadDependencies(999999999);
    DestroySingleObject(resources);
    DestroySingleObject(read);
}

// ---------------------------------------------------------------------------

TEST(PlayerBuiltinResources, TheListIsFoundByNameAndClass)
{
    EnsureEngineClassesInitialized();
    BuiltinResourceManager manager;
    ConsoleCapture console;
    // Before initialisation only a few names are looked up.
    EXPECT_EQ(manager.GetResource(ClassID(Shader), "Internal-ErrorShader.shader"), nullptr);
    // Both early lookups give null but differ in the log: the miss on the error shader is silent,
    // while the one on Soft.psd reports an error. The capture therefore has to be checked between
    // the two.
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(manager.GetResource(ClassID(Texture2D), "Soft.psd"), nullptr);
    EXPECT_NE(console.Text().find("The resource Soft.psd could not be loaded from the resource file!"),
              std::string::npos);

    manager.InitializeBuiltinResources();
    EXPECT_EQ(manager.GetResourcePath(), "Library/vantu default resources");
    size_t count = 0;
    GetBuiltinResourceList(count);
    // The manager holds one entry for each row of the built-in list. The fixed 80 below makes a
    // change in the length of that list show up here.
    EXPECT_EQ(manager.GetEntries().size(), count);
    EXPECT_EQ(count, 80u);
    // Sorted by name, then class.
    for (size_t i = 1; i < manager.GetEntries().size(); ++i)
    {
        const BuiltinResourceManager::Entry& a = manager.GetEntries()[i - 1];
        const BuiltinResourceManager::Entry& b = manager.GetEntries()[i];
        // The comparison is by bytes, so upper-case names sort before lower-case ones. Demanding a
        // strictly smaller class for equal names also rules out two entries with the same name and
        // class.
        const int order = strcmp(a.fileName, b.fileName);
        EXPECT_TRUE(order < 0 || (order == 0 && a.classID < b.classID)) << a.fileName << " " << b.fileName;
    }
    struct Case
    {
        const char* name;
        int classID;
        int64_t localIdentifier;
    };
    // One name can stand for several objects that are told apart by class: Arial.ttf is a font
    // (10102), a material (10100) and a texture (10103), but not a mesh. The expected -1 means
    // that no entry matches, as for arial.ttf, since the comparison respects case.
    const Case cases[] = {
        {"Arial.ttf", ClassID(Font), 10102},      {"Arial.ttf", ClassID(Material), 10100},
        {"Arial.ttf", ClassID(Texture2D), 10103}, {"GameSkin/textfield hover.png", ClassID(Texture2D), 11026},
        {"GUISkin", ClassID(ScriptAsset), 12001}, {"Arial.ttf", ClassID(Mesh), -1},
        {"arial.ttf", ClassID(Font), -1},         {"Terrain/Terrain-Splatmap.shader", ClassID(Shader), 12100},
    };
    for (const Case& test : cases)
    {
        const BuiltinResourceManager::Entry* found = nullptr;
        // Scans the entries directly, so only the table is tested and nothing has to be loaded.
        // The strict order checked above means that at most one entry can match.
        for (const BuiltinResourceManager::Entry& entry : manager.GetEntries())
        {
            if (strcmp(entry.fileName, test.name) == 0 && entry.classID == test.classID)
                found = &entry;
        }
        EXPECT_EQ(found != nullptr ? found->localIdentifier : -1, test.localIdentifier) << test.name;
    }
    // Not registered: the error names the file.
    ConsoleCapture mesh;
    EXPECT_EQ(manager.GetResource(ClassID(Mesh), "Arial.ttf"), nullptr);
    EXPECT_NE(mesh.Text().find("The resource Arial.ttf could not be loaded from the resource file!"),
              std::string::npos);
    // The lookup by instance ID answers the same miss with 0.
    EXPECT_EQ(manager.GetResourceInstanceID(ClassID(Mesh), "Arial.ttf"), 0);
}

// ---------------------------------------------------------------------------

RuntimeInitializeOnLoadManager* MakeLoadTimeMethods()
{
    // Builds the tables shared by the load-time tests. Class 0 is LoadTimeMethods and class 1 is
    // Missing, in the namespace Nowhere. Method entries 0 to 3 are First, Second, Engine and
    // Throws of class 0, and entry 4 is First of class 1. The two execution order lists hold
    // indices into these entries and are left for the test to fill; the caller destroys the
    // manager.
    RuntimeInitializeOnLoadManager* manager = MakeLiveObject<RuntimeInitializeOnLoadManager>();
    manager->m_AssemblyNames = {"ScriptTestFixtures.dll"};
    manager->m_NamespaceNames = {"Fixtures", "Nowhere"};
    // Index fields that are not set here keep their defaults, which the stream test shows to be 0:
    // the first assembly and the first namespace.
    RuntimeInitializeOnLoadManager::ClassInfo methods;
    methods.m_ClassName = "LoadTimeMethods";
    methods.m_IsVantuClass = true;
    RuntimeInitializeOnLoadManager::ClassInfo missing;
    missing.m_NamespaceIndex = 1;
    missing.m_ClassName = "Missing";
    manager->m_ClassInfos = {methods, missing};
    const char* names[] = {"First", "Second", "Engine", "Throws"};
    for (const char* name : names)
    {
        RuntimeInitializeOnLoadManager::ClassMethodInfo method;
        method.m_MethodName = name;
        manager->m_ClassMethodInfos.push_back(method);
    }
    RuntimeInitializeOnLoadManager::ClassMethodInfo inMissingClass;
    inMissingClass.m_ClassIndex = 1;
    inMissingClass.m_MethodName = "First";
    manager->m_ClassMethodInfos.push_back(inMissingClass);
    return manager;
}

TEST(PlayerRuntimeInitializeOnLoad, TheStreamLayoutAlignsEachPart)
{
    RuntimeInitializeOnLoadManager* manager = MakeLoadTimeMethods();
    // Cut down to one method and one class so that the stream can be written out by hand. Both
    // namespaces stay, although the remaining class uses only the first.
    manager->m_ClassMethodInfos.resize(1);
    // Not zero, so that the field can be told from the zero indices around it in the stream.
    manager->m_ClassMethodInfos[0].m_OrderNumber = 9;
    manager->m_ClassInfos.resize(1);
    manager->m_VantuMethodExecutionOrders = {0};
    manager->m_MethodExecutionOrders = {0, 0};
    // Each list is a count followed by its elements, in the order assemblies, namespaces, classes,
    // methods, engine execution order and game execution order.
    std::vector<uint8_t> expected;
    PutInt(expected, 1);
    PutString(expected, "ScriptTestFixtures.dll");
    PutInt(expected, 2);
    PutString(expected, "Fixtures");
    PutString(expected, "Nowhere");
    PutInt(expected, 1);
    PutInt(expected, 0);
    PutInt(expected, 0);
    PutString(expected, "LoadTimeMethods");
    PutInt(expected, 0);
    PutInt(expected, 0);
    // The flag takes one byte and three of padding, which puts the method count after it on a
    // multiple of four.
    expected.insert(expected.end(), {1, 0, 0, 0});
    PutInt(expected, 1);
    PutInt(expected, 0);
    PutString(expected, "First");
    PutInt(expected, 9);
    // The engine's order list comes before the game's. Their different lengths, 1 and 2, would
    // expose a swap.
    PutInt(expected, 1);
    PutInt(expected, 0);
    PutInt(expected, 2);
    PutInt(expected, 0);
    PutInt(expected, 0);
    EXPECT_EQ(WriteObjectBytes(*manager), expected);

    RuntimeInitializeOnLoadManager* read = MakeLiveObject<RuntimeInitializeOnLoadManager>();
    ReadStream(*read, expected);
    // Writing the object again covers the whole layout at once: a field dropped or misplaced while
    // reading would change these bytes.
    EXPECT_EQ(WriteObjectBytes(*read), expected);
    EXPECT_EQ(read->m_ClassInfos[0].m_ClassName, "LoadTimeMethods");
    EXPECT_TRUE(read->m_ClassInfos[0].m_IsVantuClass);
    EXPECT_EQ(read->m_MethodExecutionOrders, (std::vector<int32_t>{0, 0}));
    DestroySingleObject(manager);
    DestroySingleObject(read);
}

// A script world that leaves the playing state as it found it.
class PlayerScriptWorld : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        // Saved before the base set-up runs, since that may change the playing state.
        m_WasPlaying = IsRuntimePlaying();
        ScriptWorldTest::SetUp();
    }
    void TearDown() override
    {
        // The base class is torn down first, so that nothing it does to the playing state outlasts
        // the restore below.
        ScriptWorldTest::TearDown();
        SetIsRuntimePlaying(m_WasPlaying);
    }
    bool m_WasPlaying = true;
};

// The stream test above is a plain TEST, and googletest does not let one suite mix TEST with
// TEST_F, so the tests that need a script world get a suite name of their own.
class PlayerRuntimeInitializeOnLoadMethods : public PlayerScriptWorld
{
};

TEST_F(PlayerRuntimeInitializeOnLoadMethods, EngineMethodsRunFirstThenTheGamesInStoredOrder)
{
    RuntimeInitializeOnLoadManager* manager = MakeLoadTimeMethods();
    struct Case
    {
        std::vector<int32_t> engine;
        std::vector<int32_t> game;
        const char* ran;
        const char* error;
    };
    // The numbers are method entries: 0 First, 1 Second, 2 Engine, 3 Throws, 4 First of the
    // missing class. With {2} for the engine and {1, 0} for the game the trace reads Engine Second
    // First: the engine's list runs first, and the game's list keeps its stored order instead of
    // being sorted by index.
    const Case cases[] = {
        {{}, {}, "", nullptr},
        {{2}, {1, 0}, "Engine Second First", nullptr},
        // Listed twice, it runs twice.
        {{}, {0, 0}, "First First", nullptr},
        // A throwing method is logged and the next one runs; a class not in
        // the assemblies is passed over without a word.
        {{3}, {4, 1}, "Second", "load-time failure"},
        // Indices outside their lists: skipped with an error.
        {{9, -1}, {0}, "First", "RuntimeInitializeOnLoadManager: method entry 9 refers outside its lists; skipped."},
    };
    for (const Case& test : cases)
    {
        manager->m_VantuMethodExecutionOrders = test.engine;
        manager->m_MethodExecutionOrders = test.game;
        // A new capture for each case, so that an error logged by one case cannot satisfy or upset
        // the next.
        ConsoleCapture console;
        manager->ExecuteInitializeOnLoad();
        EXPECT_EQ(Take(), test.ran) << test.ran;
        // Searching for the word without its first letter catches both Error and error in the
        // cases that must stay quiet.
        if (test.error != nullptr)
            EXPECT_NE(console.Text().find(test.error), std::string::npos) << console.Text();
        else
            EXPECT_EQ(console.Text().find("rror"), std::string::npos) << console.Text();
    }
    // A bad class index in a method entry is refused the same way.
    manager->m_ClassMethodInfos[0].m_ClassIndex = 5;
    // Entry 0 now names class 5 in a list of two, so it is skipped with an error and only entry 1
    // leaves a trace.
    manager->m_VantuMethodExecutionOrders = {};
    manager->m_MethodExecutionOrders = {0, 1};
    ConsoleCapture console;
    manager->ExecuteInitializeOnLoad();
    EXPECT_EQ(Take(), "Second");
    EXPECT_NE(console.Text().find("method entry 0 refers outside its lists"), std::string::npos);
    DestroySingleObject(manager);
}

// ---------------------------------------------------------------------------

// A native operation that the test finishes by hand.
class ManualOperation : public AsyncOperation
{
public:
    // Setting done changes only what these two methods report. The test wakes the waiting
    // coroutine separately, through RunCompletionCallback.
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

// Connects native operations to script objects by writing pointers straight into script fields.
// Wrap gives an operation a script wrapper, and SetOperationField puts that wrapper into a
// behaviour for its coroutine to wait on.
class PlayerAsyncOperationCoroutines : public PlayerScriptWorld
{
protected:
    ScriptingObject* Wrap(AsyncOperation* operation)
    {
        ScriptingObject* wrapper = ScriptingObjectNew(GetEngineScriptingClass("AsyncOperation", false));
        ScriptingField* field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(wrapper), "m_Ptr");
        // The wrapper's finaliser releases a reference of its own.
        operation->Retain();
        // Copies the pointer itself, not the operation: the size is that of the pointer variable,
        // and the destination is the field's offset from the start of the wrapper.
        std::memcpy(reinterpret_cast<char*>(wrapper) + ScriptingFieldGetOffset(field), &operation, sizeof(operation));
        return wrapper;
    }
    void SetOperationField(ScriptBehaviour& behaviour, ScriptingObject* wrapper)
    {
        ScriptingObject* instance = behaviour.GetInstance();
        ScriptingField* field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(instance), "operation");
        // Stores a reference to the wrapper, so two behaviours given the same wrapper wait on one
        // operation.
        std::memcpy(reinterpret_cast<char*>(instance) + ScriptingFieldGetOffset(field), &wrapper, sizeof(wrapper));
    }
};

TEST_F(PlayerAsyncOperationCoroutines, ACoroutineResumesWhenItsOperationCompletesAndASecondIsRefused)
{
    ManualOperation* operation = VANTU_NEW(ManualOperation, kMemDefault);
    ScriptBehaviour* first = AddScript(*MakeGameObject("First"), "WaitsForOperation");
    ScriptBehaviour* second = AddScript(*MakeGameObject("Second"), "WaitsForOperation");
    ScriptingObject* wrapper = Wrap(operation);
    SetOperationField(*first, wrapper);
    SetOperationField(*second, wrapper);
    // Empties the trace of whatever adding the scripts left there, so the next Take shows only the
    // coroutines.
    Take();

    LogEntryRecorder log;
    EXPECT_TRUE(CallScriptReturnsTrue(*first, "Run", "a"));
    // Three references: one from creation, one added by Wrap, and one the coroutine holds while it
    // waits.
    EXPECT_EQ(operation->GetReferenceCount(), 3);
    // The refused coroutine still starts: Run returns true and b0 is traced. Only its wait on the
    // operation is turned down.
    EXPECT_TRUE(CallScriptReturnsTrue(*second, "Run", "b"));
    EXPECT_TRUE(LogContains(log,
                            "This asynchronous operation is already being yielded from another coroutine. An "
                            "asynchronous operation can only be yielded once.",
                            kLogModeError))
        << log.Describe();
    EXPECT_EQ(Take(), "a0 b0");
    // The refused one goes on next frame; the waiting one stays.
    EXPECT_EQ(Frame(), "U:b1");
    // A second frame without output shows that the first coroutine is really held by the operation
    // and not just a frame late.
    EXPECT_EQ(Frame(), "");
    operation->done = true;
    // The coroutine resumes inside this call: a1 is traced before another frame runs, and without
    // the U: that marks steps taken in a frame.
    operation->RunCompletionCallback();
    EXPECT_EQ(Take(), "a1");
    // The coroutine's reference is gone with its wait.
    EXPECT_EQ(operation->GetReferenceCount(), 2);
    // A done operation: the next frame.
    EXPECT_TRUE(CallScriptReturnsTrue(*first, "Run", "c"));
    EXPECT_EQ(Take(), "c0");
    // No completion callback is run for this third wait; the frame alone carries the coroutine on.
    EXPECT_EQ(Frame(), "U:c1");
    // Gives up the reference from creation. The wrapper's own is left to its finaliser.
    operation->Release();
}

TEST_F(PlayerAsyncOperationCoroutines, StoppingAWaitingCoroutineLetsGoOfTheOperation)
{
    ManualOperation* operation = VANTU_NEW(ManualOperation, kMemDefault);
    ScriptBehaviour* waiting = AddScript(*MakeGameObject("Waiting"), "WaitsForOperation");
    SetOperationField(*waiting, Wrap(operation));
    EXPECT_TRUE(CallScriptReturnsTrue(*waiting, "Run", "s"));
    EXPECT_EQ(operation->GetReferenceCount(), 3);
    waiting->StopAllCoroutines();
    // The callback has to go together with the reference, or completing the operation later would
    // reach a coroutine that has already been stopped.
    EXPECT_FALSE(operation->HasCompletionCallback());
    EXPECT_EQ(operation->GetReferenceCount(), 2);
    operation->done = true;
    // Completing the operation after the stop must add nothing: the trace holds only s0 from the
    // start, and no s1.
    operation->RunCompletionCallback();
    EXPECT_EQ(Take(), "s0");
    operation->Release();
}
}  // namespace
