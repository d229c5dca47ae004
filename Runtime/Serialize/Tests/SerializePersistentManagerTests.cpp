#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/BaseClasses/AfterLoadQueue.h"
#include "Runtime/Files/IWebArchiveFileLoading.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Serialize/IScriptBinding.h"
#include "Runtime/Serialize/InstanceIdMapping.h"
#include "Runtime/Serialize/Tests/SerializedFileTestFixture.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/SanitizerTimeScale.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
class SerializePersistentManager : public SerializedFileFixture
{
protected:
    int32_t IDOf(const std::string& path, int64_t localID)
    {
        return m_Manager->FileObjectKeyToInstanceID(path, localID);
    }
    SerializeTestAsset* Load(const std::string& path, int64_t localID)
    {
        Object* object = ResolveInstanceID(IDOf(path, localID));
        return object != nullptr ? Live(object->GetInstanceID()) : nullptr;
    }
};

// The test asset as an older build stored it: m_Value was 16 bits, m_Scale
// did not exist, and m_Obsolete is gone.
struct OldAsset
{
    std::string m_Name = "old";
    int16_t m_Value = 7;
    int32_t m_Obsolete = 99;
    SerializeTestReference m_Other;
    std::vector<int32_t> m_Numbers{4, 5};
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Obsolete, "m_Obsolete");
        transfer.Transfer(m_Other, "m_Other");
        transfer.Transfer(m_Numbers, "m_Numbers");
    }
};

const char* const kRecursiveLoadError =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# "
    "classes may not load objects either eg. EditorGUIUtility.TextContent should be moved to OnEnable. See "
    "stacktrace.)";
}  // namespace

TEST_F(SerializePersistentManager, FileObjectsGetEvenIDsAboveTheReservedRange)
{
    std::string path = "mem:/serialize-ids";
    EXPECT_EQ(IDOf(path, 1), 2);
    EXPECT_EQ(IDOf(path, 7), 4);
    EXPECT_EQ(IDOf("MEM:/SERIALIZE-IDS", 1), 2);
    EXPECT_EQ(m_Manager->PathOfIndex(m_Manager->IndexOfPath("mem:/Serialize-Ids", false)), path);

    m_Manager->ReserveLowInstanceIDs();
    EXPECT_EQ(IDOf(path, 2), 10002);
    EXPECT_EQ(IDOf(path, 3), 10004);
    SerializeTestAsset* runtime = MakeLiveObject<SerializeTestAsset>();
    EXPECT_LE(runtime->GetInstanceID(), -10002);
    DestroySingleObject(runtime);

    FileObjectKey key;
    ASSERT_TRUE(m_Manager->InstanceIDToFileObjectKey(4, key));
    EXPECT_EQ(key.streamIndex, m_Manager->IndexOfPath(path, false));
    EXPECT_EQ(key.localID, 7);
    EXPECT_FALSE(m_Manager->InstanceIDToFileObjectKey(6, key));
    EXPECT_EQ(key.streamIndex, -1);
    // Outside a read there is no file to be relative to.
    EXPECT_EQ(m_Manager->ResolveFileReference(FileObjectReference{0, 0}), 0);
    EXPECT_EQ(m_Manager->MakeFileReference(2).fileID, 0);
    EXPECT_EQ(m_Manager->MakeFileReference(2).pathID, 0);
}

// A reference read from a file resolves through that file's own file ids;
// a reference written while a file is read is numbered in that file,
// appending an external reference once for a file it did not name yet.
TEST_F(SerializePersistentManager, FileReferencesAreRelativeToTheFileBeingRead)
{
    std::string other = "mem:/serialize-refs-other";
    std::string path = PutAssetFile("refs",
                                    {{1, MakeTestAssetRecord("same", 1, 0, 2)},
                                     {2, MakeTestAssetRecord("path id 0", 2, 1, 0)},
                                     {3, MakeTestAssetRecord("unknown file id", 3, 7, 4)},
                                     {4, MakeTestAssetRecord("external", 4, 1, 9)}},
                                    {other});
    int32_t third = IDOf("mem:/serialize-refs-third", 5);
    static std::vector<FileObjectReference>* s_Made = nullptr;
    static int32_t s_Third = 0;
    std::vector<FileObjectReference> made;
    s_Made = &made;
    s_Third = third;
    SerializeTestAsset::s_DuringRead = [](SerializeTestAsset& asset)
    {
        if (asset.data.m_Value != 1)
            return;
        s_Made->push_back(InstanceIDToLocalIdentifierInFile(asset.GetInstanceID()));
        s_Made->push_back(InstanceIDToLocalIdentifierInFile(s_Third));
        s_Made->push_back(InstanceIDToLocalIdentifierInFile(s_Third));
    };

    SerializeTestAsset* first = Load(path, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->data.m_Other.GetInstanceID(), IDOf(path, 2));
    EXPECT_EQ(Live(IDOf(path, 2))->data.m_Other.GetInstanceID(), 0);
    EXPECT_EQ(Load(path, 3)->data.m_Other.GetInstanceID(), 0);
    EXPECT_EQ(Load(path, 4)->data.m_Other.GetInstanceID(), IDOf(other, 9));

    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].fileID, 0);
    EXPECT_EQ(made[0].pathID, 1);
    EXPECT_EQ(made[1].fileID, 2);
    EXPECT_EQ(made[1].pathID, 5);
    EXPECT_EQ(made[2].fileID, 2);
}

// Dereferencing a reference loads the object, and every object reachable
// from it through references read on the way, as one integrated batch.
TEST_F(SerializePersistentManager, OnDemandLoadsFollowReferencesAcrossFiles)
{
    std::string b = "mem:/serialize-demand-b";
    std::string a = PutAssetFile("demand-a", {{1, MakeTestAssetRecord("a1", 1, 1, 10)}}, {b});
    PutAssetFile("demand-b", {{10, MakeTestAssetRecord("b10", 2, 0, 11)}, {11, MakeTestAssetRecord("b11", 3, 1, 1)}},
                 {a});

    SerializeTestAsset* a1 = Load(a, 1);
    ASSERT_NE(a1, nullptr);
    SerializeTestAsset* b10 = Live(IDOf(b, 10));
    SerializeTestAsset* b11 = Live(IDOf(b, 11));
    ASSERT_NE(b10, nullptr);
    ASSERT_NE(b11, nullptr);
    EXPECT_EQ(a1->data.m_Other.GetInstanceID(), b10->GetInstanceID());
    EXPECT_EQ(b11->data.m_Other.GetInstanceID(), a1->GetInstanceID());
    for (SerializeTestAsset* asset : {a1, b10, b11})
    {
        EXPECT_EQ(asset->afterLoadCount, 1);
        EXPECT_EQ(asset->threadedAfterLoadCount, 1);
        EXPECT_TRUE(asset->otherWasLiveAtAfterLoad);
        EXPECT_TRUE(asset->IsPersistent());
    }
    EXPECT_EQ(Object::IDToPointer(IDOf(b, 12)), nullptr);
    EXPECT_EQ(ResolveInstanceID(IDOf(b, 12)), nullptr);

    InstanceIDSet reachable;
    CollectReachableIDs(*b10, reachable);
    EXPECT_EQ(std::vector<int32_t>(reachable.begin(), reachable.end()),
              (std::vector<int32_t>{a1->GetInstanceID(), b10->GetInstanceID(), b11->GetInstanceID()}));
}

TEST_F(SerializePersistentManager, DereferencingWhileReadingIsRefused)
{
    std::string path = PutAssetFile(
        "recursion", {{1, MakeTestAssetRecord("first", 1, 0, 2)}, {2, MakeTestAssetRecord("second", 2, 0, 0)}});
    SerializeTestAsset::s_DuringRead = [](SerializeTestAsset& asset)
    {
        Object* other = asset.data.m_Other;
        EXPECT_EQ(other, nullptr);
    };
    BaseClassesLogCapture log;
    SerializeTestAsset* first = Load(path, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{kRecursiveLoadError});
    // The refused object is read all the same, as part of the batch.
    EXPECT_NE(Live(IDOf(path, 2)), nullptr);
}

// The loading thread reads batches while the main thread loads other objects
// on demand and integrates whatever the batches have read.
TEST_F(SerializePersistentManager, ThreadedLoadingWithMainThreadIntegration)
{
    const int kCount = 120;
    std::string side = "mem:/serialize-threads-side";
    std::vector<AssetEntry> chain;
    for (int i = 1; i <= kCount; ++i)
        chain.push_back({i, MakeTestAssetRecord("chain", i, i < kCount ? 0 : 1, i < kCount ? i + 1 : 1)});
    std::string path = PutAssetFile("threads", chain, {side});
    PutAssetFile("threads-side", {{1, MakeTestAssetRecord("side", 0, 0, 0)}});
    std::vector<AssetEntry> others;
    for (int i = 1; i <= 30; ++i)
        others.push_back({i, MakeTestAssetRecord("main", i, 0, 0)});
    std::string mainPath = PutAssetFile("threads-main", others);

    struct Loader
    {
        PersistentManager* manager;
        std::vector<int32_t> ids;
        float progress = 0;
        bool done = false;
        static void* Run(void* data)
        {
            Loader& loader = *static_cast<Loader*>(data);
            for (size_t first = 0; first < loader.ids.size(); first += 10)
            {
                LoadingProgress progress;
                progress.progress = &loader.progress;
                progress.totalCount = 10;
                loader.manager->LoadObjectsThreaded(loader.ids.data() + first, 10, &progress);
            }
            AtomicStore(&loader.done, true);
            return nullptr;
        }
    };
    Loader loader;
    loader.manager = m_Manager;
    for (int i = kCount; i >= 1; --i)
        loader.ids.push_back(IDOf(path, i));
    std::vector<int32_t> mainIDs;
    for (int i = 1; i <= 30; ++i)
        mainIDs.push_back(IDOf(mainPath, i));

    Thread thread;
    thread.SetName("TestPreload");
    thread.Run(Loader::Run, &loader);
    size_t next = 0;
    while (!AtomicLoad(&loader.done) || next < mainIDs.size())
    {
        if (next < mainIDs.size())
        {
            EXPECT_NE(ResolveInstanceID(mainIDs[next++]), nullptr);
        }
        Integrate();
    }
    thread.WaitForExit();
    Integrate();

    EXPECT_EQ(loader.progress, 1.0f);
    for (int i = 1; i <= kCount; ++i)
    {
        SerializeTestAsset* asset = Live(IDOf(path, i));
        ASSERT_NE(asset, nullptr) << i;
        EXPECT_EQ(asset->data.m_Value, i);
        EXPECT_EQ(asset->afterLoadCount, 1);
        EXPECT_EQ(asset->threadedAfterLoadCount, 1);
        EXPECT_EQ(asset->data.m_Other.GetInstanceID(), i < kCount ? IDOf(path, i + 1) : IDOf(side, 1));
    }
    ASSERT_NE(Live(IDOf(side, 1)), nullptr);
    for (int32_t id : mainIDs)
        EXPECT_EQ(Live(id)->afterLoadCount, 1);
}

// A batch skips objects that are live, reads every object it produced before
// it returns, and leaves integration to the caller.
TEST_F(SerializePersistentManager, BatchesReadWhatTheyProduceAndSkipLiveObjects)
{
    std::string path = PutAssetFile("batch", {{1, MakeTestAssetRecord("first", 1, 0, 2)},
                                              {2, MakeTestAssetRecord("second", 2, 0, 0)},
                                              {3, MakeTestAssetRecord("third", 3, 0, 0)}});
    int32_t first = IDOf(path, 1);
    int32_t second = IDOf(path, 2);
    int32_t third = IDOf(path, 3);
    float output = -1;
    LoadingProgress progress;
    progress.progress = &output;
    progress.scale = 0.5f;
    progress.totalCount = 1;
    progress.callback = [](Object* object, void* userData)
    { static_cast<std::vector<int32_t>*>(userData)->push_back(object->GetInstanceID()); };
    std::vector<int32_t> reported;
    progress.userData = &reported;
    m_Manager->LoadObjectsThreaded(&first, 1, &progress);

    EXPECT_EQ(output, 0.5f);
    EXPECT_EQ(reported, std::vector<int32_t>{first});
    EXPECT_NE(m_Manager->FindCompletedLoadingObject(second), nullptr);
    EXPECT_EQ(Object::IDToPointer(first), nullptr);
    dynamic_array<int32_t> queued(kMemTempAlloc);
    m_Manager->QueueLoadingIDs(queued);
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(std::vector<int32_t>(queued.begin(), queued.end()), (std::vector<int32_t>{first, second}));

    // Produced for a reference only: found, but not yet read.
    EXPECT_NE(m_Manager->GetOrProduceObjectThreaded(third), nullptr);
    EXPECT_EQ(m_Manager->FindCompletedLoadingObject(third), nullptr);
    EXPECT_NE(m_Manager->FindLoadingObject(third), nullptr);

    AfterLoadQueue queue(kMemTempAlloc);
    m_Manager->IntegrateLoadingObjects(&first, 1, queue);
    EXPECT_EQ(m_Manager->FindLoadingObject(first), nullptr);
    queue.RegisterAll();
    queue.AwakeAll();
    ASSERT_NE(Live(first), nullptr);
    EXPECT_EQ(Live(first)->afterLoadCount, 1);
    Integrate();
    EXPECT_EQ(Live(third)->data.m_Name, "third");

    int reads = AtomicLoad(&SerializeTestAsset::s_ReadCount);
    m_Manager->LoadObjectsThreaded(&first, 1, nullptr);
    EXPECT_EQ(AtomicLoad(&SerializeTestAsset::s_ReadCount), reads);
}

// Objects leaving the loading queue, read or not, never hide from the next
// batch an object that still waits unread, and one that left is not read.
TEST_F(SerializePersistentManager, ObjectsLeavingTheQueueLeaveTheUnreadOnesToTheNextBatch)
{
    std::string path = PutAssetFile("leaving", {{1, MakeTestAssetRecord("first", 1, 0, 2)},
                                                {2, MakeTestAssetRecord("second", 2, 0, 0)},
                                                {3, MakeTestAssetRecord("third", 3, 0, 4)},
                                                {4, MakeTestAssetRecord("fourth", 4, 0, 0)}});
    const int32_t first = IDOf(path, 1);
    const int32_t second = IDOf(path, 2);
    const int32_t third = IDOf(path, 3);
    const int32_t fourth = IDOf(path, 4);
    // Read one at a time: second and fourth are produced for references only.
    ASSERT_NE(m_Manager->ReadObjectNow(first), nullptr);
    ASSERT_NE(m_Manager->ReadObjectNow(third), nullptr);
    ASSERT_NE(m_Manager->FindLoadingObject(second), nullptr);
    ASSERT_EQ(m_Manager->FindCompletedLoadingObject(fourth), nullptr);

    // One read object and one unread object leave; third stays, read.
    ASSERT_TRUE(m_Manager->TryLockIntegration());
    ASSERT_NE(m_Manager->IntegrateLoadedObject(first), nullptr);
    AfterLoadQueue queue(kMemTempAlloc);
    m_Manager->IntegrateLoadingObjects(&second, 1, queue);
    queue.RegisterAll();
    queue.AwakeAll();

    const int reads = AtomicLoad(&SerializeTestAsset::s_ReadCount);
    m_Manager->LoadObjectsThreaded(nullptr, 0, nullptr);
    EXPECT_EQ(AtomicLoad(&SerializeTestAsset::s_ReadCount) - reads, 1);
    ASSERT_NE(m_Manager->FindCompletedLoadingObject(fourth), nullptr);
    Integrate();
    ASSERT_NE(Live(fourth), nullptr);
    EXPECT_EQ(Live(fourth)->data.m_Name, "fourth");
    EXPECT_EQ(Live(third)->data.m_Name, "third");
    EXPECT_EQ(Live(second)->data.m_Name, "");
}

// A batch that reaches a long chain of references reads it in one pass: each
// object is read once, and the work grows with the chain, not its square. A
// walk of the whole loading queue per link makes a chain eight times as long
// take sixty-four times as long; one pass, eight to twelve times (the longer
// chain's tables no longer fit the caches). Comparing two chains in one run
// holds on a loaded machine and under the sanitizers, where any fixed time
// bound is either too tight or too loose; the wide gap between the two
// growths leaves room for a slowed run.
TEST_F(SerializePersistentManager, ALongChainReachedFromABatchIsReadInOnePass)
{
    auto loadChain = [&](const std::string& name, int length, std::string& path)
    {
        std::vector<AssetEntry> chain;
        chain.reserve(length);
        for (int i = 1; i <= length; ++i)
            chain.push_back({i, MakeTestAssetRecord("link", i, 0, i < length ? i + 1 : 0)});
        path = PutAssetFile(name, chain);
        const int32_t first = IDOf(path, 1);
        const int reads = AtomicLoad(&SerializeTestAsset::s_ReadCount);
        // The process's processor time: the loading thread's work, which a
        // loaded machine's other programs do not stretch as they do the wall
        // time.
        const double start = ProcessCPUSeconds();
        m_Manager->LoadObjectsThreaded(&first, 1, nullptr);
        const double seconds = ProcessCPUSeconds() - start;
        EXPECT_EQ(AtomicLoad(&SerializeTestAsset::s_ReadCount) - reads, length);
        return seconds;
    };
    const int kShort = 12500;
    const int kChain = 8 * kShort;
    std::string shortPath;
    std::string path;
    // The best of a few runs on each side, so one burst of another process's
    // work on a shared machine does not decide the comparison.
    double shortSeconds = 1e30;
    for (int run = 0; run < 3; ++run)
    {
        shortSeconds = std::min(shortSeconds, loadChain("shortchain" + std::to_string(run), kShort, shortPath));
        Integrate();
    }
    const double bound = 32.0 * std::max(shortSeconds, 0.005);
    double seconds = 1e30;
    for (int run = 0; run < 3 && seconds >= bound; ++run)
    {
        if (run > 0)
            Integrate();
        seconds = std::min(seconds, loadChain("chain" + std::to_string(run), kChain, path));
    }
    EXPECT_LT(seconds, bound);

    ASSERT_NE(m_Manager->FindCompletedLoadingObject(IDOf(path, kChain)), nullptr);
    Integrate();
    SerializeTestAsset* last = Live(IDOf(path, kChain));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->data.m_Value, kChain);
    EXPECT_EQ(Live(IDOf(path, kChain - 1))->data.m_Other.GetInstanceID(), IDOf(path, kChain));
}

// The main thread's integration of a run of ids: every read object of the
// run enters the object table before the first after-load step, an after-load
// step may destroy a later object of the run, ids not read yet or unknown are
// left alone, and the integration lock is released.
TEST_F(SerializePersistentManager, ARunOfIDsIsRegisteredBeforeItsAfterLoadSteps)
{
    std::string path = PutAssetFile("run", {{1, MakeTestAssetRecord("first", 1, 0, 2)},
                                            {2, MakeTestAssetRecord("second", 2, 0, 0)},
                                            {3, MakeTestAssetRecord("third", 3, 0, 0)},
                                            {4, MakeTestAssetRecord("unread", 4, 0, 0)}});
    const int32_t first = IDOf(path, 1);
    const int32_t second = IDOf(path, 2);
    const int32_t third = IDOf(path, 3);
    const int32_t unread = IDOf(path, 4);
    const int32_t batch[] = {first, second, third};
    m_Manager->LoadObjectsThreaded(batch, 3, nullptr);
    ASSERT_NE(m_Manager->GetOrProduceObjectThreaded(unread), nullptr);
    static int32_t s_Doomed;
    s_Doomed = third;
    SerializeTestAsset::s_AfterLoad = [](SerializeTestAsset& asset)
    {
        if (asset.data.m_Value == 1)
            DestroySingleObject(Object::IDToPointer(s_Doomed));
    };

    ASSERT_TRUE(m_Manager->TryLockIntegration());
    const int32_t run[] = {first, unread, second, third, 999999};
    m_Manager->IntegrateLoadedObjects(run, 5);

    ASSERT_NE(Live(first), nullptr);
    EXPECT_EQ(Live(first)->afterLoadCount, 1);
    EXPECT_TRUE(Live(first)->otherWasLiveAtAfterLoad);
    ASSERT_NE(Live(second), nullptr);
    EXPECT_EQ(Live(second)->afterLoadCount, 1);
    EXPECT_EQ(Object::IDToPointer(third), nullptr);
    EXPECT_EQ(Object::IDToPointer(unread), nullptr);
    EXPECT_NE(m_Manager->FindLoadingObject(unread), nullptr);
    ASSERT_TRUE(m_Manager->TryLockIntegration());
    m_Manager->UnlockIntegration();
}

TEST_F(SerializePersistentManager, LevelFilesGetABlockOfIDsAndStayUnlinked)
{
    struct Case
    {
        const char* what;
        std::vector<int64_t> localIDs;
        bool block;
    };
    const Case cases[] = {
        {"local ids up to 40", {1, 5, 40}, true},
        {"a local id too large for a block", {1, (int64_t)1 << 40}, false},
        {"a negative local id", {-3, 2}, false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<AssetEntry> assets;
        for (int64_t localID : c.localIDs)
            assets.push_back({localID, MakeTestAssetRecord("level", 1, 0, 0)});
        std::string path = PutAssetFile("level" + std::to_string(n++), assets);
        int32_t before = IDOf("mem:/serialize-level-probe", n * 2);
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ASSERT_EQ(m_Manager->LoadWholeFileThreaded(path, nullptr, ids, PersistentManager::kLoadLevelFile, nullptr),
                  PersistentManager::kLoadSucceeded);
        Integrate();
        ASSERT_EQ(ids.size(), c.localIDs.size());
        for (size_t i = 0; i < ids.size(); ++i)
        {
            SerializeTestAsset* asset = Live(ids[i]);
            ASSERT_NE(asset, nullptr);
            EXPECT_FALSE(asset->IsPersistent());
            EXPECT_GT(ids[i], before);
            if (c.block)
            {
                EXPECT_EQ(ids[i], before + 2 + 2 * (int32_t)c.localIDs[i]);
            }
        }
        // The block is dropped: its ids name no file objects any more.
        FileObjectKey key;
        EXPECT_EQ(m_Manager->InstanceIDToFileObjectKey(ids[0], key), !c.block);
        if (c.block)
        {
            EXPECT_EQ(IDOf("mem:/serialize-level-probe", n * 2 + 1), before + 2 + 80 + 2);
        }
    }
}

// References inside a level file point into its block of ids, where a
// reference to an object not yet produced needs no lookup: forward, backward
// and self references, references to local ids the file lacks (inside the
// block and above it), a reference into another file, and a block too sparse
// to track its ids must all end the same way: every object read once, each
// reference naming its target's id, and nothing produced for a missing one.
TEST_F(SerializePersistentManager, LevelFileReferencesReachTheirTargetsOnce)
{
    struct Reference
    {
        int64_t from;
        int32_t fileID;
        int64_t to;
    };
    struct Case
    {
        const char* what;
        std::vector<int64_t> localIDs;
        std::vector<Reference> references;
    };
    const int64_t kSparse = (int64_t)1 << 22;
    const Case cases[] = {
        {"a forward chain", {1, 2, 3, 4}, {{1, 0, 2}, {2, 0, 3}, {3, 0, 4}}},
        {"backward, self and shared targets", {1, 2, 3}, {{3, 0, 1}, {2, 0, 2}, {1, 0, 2}}},
        {"missing targets inside and above the block", {1, 2, 5}, {{1, 0, 3}, {2, 0, 40}, {5, 0, 1}}},
        {"a target in another file", {1, 2}, {{1, 1, 7}, {2, 0, 1}}},
        {"a sparse block", {1, 2, kSparse}, {{1, 0, kSparse}, {kSparse, 0, 2}, {2, 0, 3}}},
    };
    std::string other = PutAssetFile("level-refs-other", {{7, MakeTestAssetRecord("other", 7, 0, 0)}});
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<AssetEntry> assets;
        for (int64_t localID : c.localIDs)
        {
            AssetEntry asset{localID, MakeTestAssetRecord("level", (int32_t)localID, 0, 0)};
            for (const Reference& reference : c.references)
            {
                if (reference.from == localID)
                {
                    asset.record.m_Other.m_FileID = reference.fileID;
                    asset.record.m_Other.m_PathID = reference.to;
                }
            }
            assets.push_back(asset);
        }
        std::string path = PutAssetFile("level-refs" + std::to_string(n++), assets, {other});
        const int reads = AtomicLoad(&SerializeTestAsset::s_ReadCount);
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ASSERT_EQ(m_Manager->LoadWholeFileThreaded(path, nullptr, ids, PersistentManager::kLoadLevelFile, nullptr),
                  PersistentManager::kLoadSucceeded);
        const int32_t first = ids[0] - 2 * (int32_t)c.localIDs[0];
        const int64_t largest = *std::max_element(c.localIDs.begin(), c.localIDs.end());
        // Each level object once, and the other file's object when referenced.
        bool reachesOther = false;
        for (const Reference& reference : c.references)
            reachesOther |= reference.fileID != 0;
        EXPECT_EQ(AtomicLoad(&SerializeTestAsset::s_ReadCount) - reads,
                  (int)c.localIDs.size() + (reachesOther ? 1 : 0));
        dynamic_array<int32_t> queued(kMemTempAlloc);
        m_Manager->QueueLoadingIDs(queued);
        EXPECT_EQ(queued.size(), c.localIDs.size() + (reachesOther ? 1 : 0));
        Integrate();
        for (size_t i = 0; i < c.localIDs.size(); ++i)
        {
            SerializeTestAsset* asset = Live(ids[i]);
            ASSERT_NE(asset, nullptr);
            EXPECT_EQ(asset->data.m_Value, (int32_t)c.localIDs[i]);
            EXPECT_EQ(asset->afterLoadCount, 1);
            for (const Reference& reference : c.references)
            {
                if (reference.from != c.localIDs[i])
                    continue;
                const bool inFile = std::find(c.localIDs.begin(), c.localIDs.end(), reference.to) != c.localIDs.end();
                const int32_t target = asset->data.m_Other.GetInstanceID();
                if (reference.fileID != 0)
                {
                    EXPECT_EQ(target, IDOf(other, reference.to));
                }
                else if (reference.to <= largest)
                {
                    EXPECT_EQ(target, first + 2 * (int32_t)reference.to) << "from " << reference.from;
                }
                else
                {
                    EXPECT_GT(target, first + 2 * (int32_t)largest) << "from " << reference.from;
                }
                if (reference.fileID != 0)
                {
                    ASSERT_NE(Live(target), nullptr);
                    EXPECT_EQ(Live(target)->data.m_Value, 7);
                }
                else if (!inFile)
                {
                    EXPECT_EQ(Object::IDToPointer(target), nullptr) << "to " << reference.to;
                }
            }
        }
    }
}

// The loading queue keeps the large array an integration empties, for the
// next load of the same size: that load must find nothing of the first in it.
TEST_F(SerializePersistentManager, ALevelLoadsIntoTheQueueArrayTheLastOneLeft)
{
    const int kCount = 9000;
    for (int n = 0; n < 2; ++n)
    {
        SCOPED_TRACE(n);
        std::vector<AssetEntry> assets;
        for (int i = 1; i <= kCount; ++i)
            assets.push_back({i, MakeTestAssetRecord("link", 1000000 * n + i, 0, i < kCount ? i + 1 : 1)});
        std::string path = PutAssetFile("level-again" + std::to_string(n), assets);
        const int reads = AtomicLoad(&SerializeTestAsset::s_ReadCount);
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ASSERT_EQ(m_Manager->LoadWholeFileThreaded(path, nullptr, ids, PersistentManager::kLoadLevelFile, nullptr),
                  PersistentManager::kLoadSucceeded);
        EXPECT_EQ(AtomicLoad(&SerializeTestAsset::s_ReadCount) - reads, kCount);
        dynamic_array<int32_t> queued(kMemTempAlloc);
        m_Manager->QueueLoadingIDs(queued);
        std::sort(queued.begin(), queued.end());
        ASSERT_EQ(std::vector<int32_t>(queued.begin(), queued.end()), std::vector<int32_t>(ids.begin(), ids.end()));
        Integrate();
        for (int i = 0; i < kCount; ++i)
        {
            SerializeTestAsset* asset = Live(ids[(size_t)i]);
            ASSERT_NE(asset, nullptr);
            ASSERT_EQ(asset->data.m_Value, 1000000 * n + i + 1);
            ASSERT_EQ(asset->data.m_Other.GetInstanceID(), ids[(size_t)((i + 1) % kCount)]);
            ASSERT_EQ(asset->afterLoadCount, 1);
        }
    }
}

TEST_F(SerializePersistentManager, DestroyedObjectsAreNotProducedAgain)
{
    std::string path =
        PutAssetFile("destroyed", {{1, MakeTestAssetRecord("a", 1, 0, 0)}, {2, MakeTestAssetRecord("b", 2, 0, 0)}});
    SerializedFileTestDescription classes = AssetFile({{1, MakeTestAssetRecord("x", 1, 0, 0)}});
    classes.objects[0].classID = ClassID(Behaviour);
    classes.objects.push_back(classes.objects[0]);
    classes.objects[1].pathID = 2;
    classes.objects[1].classID = 7;
    std::string other = PutFile("classes", WriteSerializedFileForTests(classes));

    SerializeTestAsset* first = Load(path, 1);
    ASSERT_NE(first, nullptr);
    int32_t id = first->GetInstanceID();
    EXPECT_EQ(m_Manager->ClassIDOfInstanceID(id), ClassID(TextAsset));
    DestroySingleObject(first);
    EXPECT_FALSE(m_Manager->IsObjectLoadable(id));
    int32_t again = IDOf(path, 1);
    EXPECT_NE(again, id);
    EXPECT_EQ(m_Manager->ClassIDOfInstanceID(again), -1);
    EXPECT_EQ(ResolveInstanceID(again), nullptr);
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    m_Manager->ListLoadableLocalIDs(path, localIDs);
    EXPECT_EQ(std::vector<int64_t>(localIDs.begin(), localIDs.end()), std::vector<int64_t>{2});

    // Abstract and unknown classes are not loadable; producing one is reported.
    EXPECT_FALSE(m_Manager->IsObjectLoadable(IDOf(other, 1)));
    EXPECT_FALSE(m_Manager->IsObjectLoadable(IDOf(other, 2)));
    EXPECT_FALSE(Object::IsObjectAvailable(IDOf(other, 2)));
    EXPECT_TRUE(Object::IsObjectAvailable(IDOf(path, 2)));
    BaseClassesLogCapture log;
    EXPECT_EQ(ResolveInstanceID(IDOf(other, 1)), nullptr);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Could not produce class with ID 8"});
}

// A detached object lives on as a run-time object; its entry loads again
// under a new id, and an entry never loaded detaches with nothing to touch.
TEST_F(SerializePersistentManager, DetachedObjectsStayLiveAndTheirEntryLoadsAgain)
{
    std::string path =
        PutAssetFile("detached", {{1, MakeTestAssetRecord("a", 1, 0, 0)}, {2, MakeTestAssetRecord("b", 2, 0, 0)}});
    SerializeTestAsset* asset = Load(path, 2);
    ASSERT_NE(asset, nullptr);
    const int32_t id = asset->GetInstanceID();
    EXPECT_TRUE(asset->IsPersistent());
    m_Manager->DetachFromFile(id, 0);
    EXPECT_FALSE(asset->IsPersistent());
    EXPECT_EQ(Object::IDToPointer(id), asset);
    EXPECT_NE(IDOf(path, 2), id);
    EXPECT_TRUE(m_Manager->IsObjectLoadable(IDOf(path, 2)));
    m_Manager->DetachFromFile(IDOf(path, 1), 0);
    EXPECT_TRUE(m_Manager->IsObjectLoadable(IDOf(path, 1)));
    DestroySingleObject(asset);
}

// A damaged or missing file opens no external stream and says so.
TEST_F(SerializePersistentManager, ExternalStreamsRefuseDamagedAndMissingFiles)
{
    const std::string damaged = PutFile("external-damaged", std::vector<uint8_t>(64, 0xEE));
    const std::string cases[][2] = {{"archive:/CAB-bad/damaged", damaged},
                                    {"archive:/CAB-bad/missing", damaged + "-missing"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        BaseClassesLogCapture log;
        EXPECT_FALSE(m_Manager->OpenExternalStream(c[0], c[1], SerializedFileOption::AlwaysSet, 0, -1));
        EXPECT_FALSE(m_Manager->IsExternalStream(c[0]));
    }
}

TEST_F(SerializePersistentManager, UnloadingReleasesFilesAndKeepsIDs)
{
    std::string plain = PutAssetFile(
        "unload-plain", {{1, MakeTestAssetRecord("p1", 1, 0, 0)}, {2, MakeTestAssetRecord("p2", 2, 0, 0)}});
    std::string withDestroyed = PutAssetFile("unload-destroyed", {{1, MakeTestAssetRecord("d1", 1, 0, 0)}});
    std::string externalReal = PutAssetFile("unload-external", {{1, MakeTestAssetRecord("e1", 1, 0, 0)}});
    std::string externalName = "archive:/CAB-unload/external";

    int32_t plainID = Load(plain, 1)->GetInstanceID();
    DestroySingleObject(Load(withDestroyed, 1));
    ASSERT_TRUE(m_Manager->OpenExternalStream(externalName, externalReal, SerializedFileOption::AlwaysSet, 0, -1));
    EXPECT_TRUE(m_Manager->IsExternalStream(externalName));
    {
        BaseClassesLogCapture log;
        EXPECT_FALSE(m_Manager->OpenExternalStream(externalName, externalReal, SerializedFileOption::AlwaysSet, 0, -1));
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Tryng to load a stream which is already loaded."});
    }
    EXPECT_NE(Load(externalName, 1), nullptr);

    {
        ConsoleCapture console;
        m_Manager->UnloadUnusedStreams();
        EXPECT_NE(console.Text().find("Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n"),
                  std::string::npos);
    }
    EXPECT_FALSE(m_Manager->IsStreamLoaded(plain));
    EXPECT_TRUE(m_Manager->IsStreamLoaded(withDestroyed));
    EXPECT_TRUE(m_Manager->IsStreamLoaded(externalName));

    int streams = m_Manager->GetStreamCount();
    SerializeTestAsset* second = Load(plain, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(m_Manager->IsStreamLoaded(plain));
    EXPECT_EQ(m_Manager->GetStreamCount(), streams);
    EXPECT_EQ(IDOf(plain, 1), plainID);
    EXPECT_NE(Live(plainID), nullptr);

    m_Manager->UnloadStream(externalName, true);
    EXPECT_FALSE(m_Manager->IsStreamLoaded(externalName));
    EXPECT_FALSE(m_Manager->IsExternalStream(externalName));
    m_Manager->UnloadStream("mem:/serialize-never-registered", true);
}

TEST_F(SerializePersistentManager, AMissingOrDamagedResourceFileIsReportedOnceWithItsReason)
{
    const std::string good = PutAssetFile("good-resources", {{1, MakeTestAssetRecord("r", 1, 0, 0)}});
    std::vector<uint8_t> damaged = WriteSerializedFileForTests(AssetFile({{1, MakeTestAssetRecord("r", 1, 0, 0)}}, {}));
    damaged.resize(damaged.size() / 2);
    const struct
    {
        std::string real;
        const char* reason;
    } cases[] = {
        {good + "-gone", "does not exist"},
        {PutFile("damaged-resources", damaged), "has a damaged header"},
        {PutFile("junk-resources", std::vector<uint8_t>(64, 0xAB)), "is in a format version this player does not read"},
        {PutFile("short-resources", std::vector<uint8_t>(8, 0)), "is too short to be a serialized file"},
        {good, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.real);
        m_Manager->SetPathRemap("library/vantu default resources", "");
        m_Manager->SetPathRemap("library/vantu default resources", c.real);
        ConsoleCapture console;
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_EQ(c.reason == nullptr, Load("library/vantu default resources", 1) != nullptr);
        const std::string text = console.Text();
        if (c.reason == nullptr)
        {
            EXPECT_EQ(std::string::npos, text.find("The resource file")) << text;
            continue;
        }
        const std::string expected =
            "The resource file '" + c.real + "' " + c.reason + "; its resources cannot be loaded.";
        const size_t first = text.find(expected);
        EXPECT_NE(std::string::npos, first) << text;
        EXPECT_EQ(std::string::npos, text.find(expected, first + 1)) << "said more than once: " << text;
    }
    // Other files the player may look for stay quiet when they are absent.
    ConsoleCapture console;
    EXPECT_EQ(nullptr, Load(good + "-other", 1));
    EXPECT_EQ(std::string::npos, console.Text().find("The resource file"));
}

TEST_F(SerializePersistentManager, PathRemapsAreCaseInsensitiveAndKeepTheFirst)
{
    std::string real = PutAssetFile("remapped", {{1, MakeTestAssetRecord("r", 1, 0, 0)}});
    m_Manager->SetPathRemap("Library/Some Asset", real);
    m_Manager->SetPathRemap("library/some asset", "mem:/serialize-ignored");
    m_Manager->SetPathRemap("never/set", "");
    EXPECT_EQ(m_Manager->ResolvePath("LIBRARY/SOME ASSET"), real);
    EXPECT_EQ(m_Manager->ResolvePath("mem:/serialize-plain"), ToAbsolutePath("mem:/serialize-plain"));
    SerializeTestAsset* loaded = Load("library/some asset", 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->data.m_Name, "r");
    m_Manager->SetPathRemap("LIBRARY/some asset", "");
    EXPECT_EQ(m_Manager->ResolvePath("library/some asset"), ToAbsolutePath("library/some asset"));
}

// The serialized files of an archive cached in memory become loadable under
// their names in the archive.
TEST_F(SerializePersistentManager, ArchiveFilesBecomeLoadableUnderTheirNames)
{
    IWebArchiveFileLoading* loading = GetModuleInterface<IWebArchiveFileLoading>();
    ASSERT_NE(loading, nullptr);
    std::string real = PutAssetFile("archived", {{1, MakeTestAssetRecord("in archive", 1, 0, 0)}});
    loading->Lock();
    EXPECT_FALSE(loading->IsFileLoaded("CAB-archived"));
    loading->LoadFile("CAB-archived", real);
    loading->Unlock();
    SerializeTestAsset* loaded = Load("CAB-archived", 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->data.m_Name, "in archive");
    EXPECT_TRUE(loading->IsFileLoaded("CAB-archived"));
}

// A rejected file leaves its stream empty and registers nothing it named;
// files loaded before keep their objects, and the file opens once repaired.
TEST_F(SerializePersistentManager, RejectedFilesLeaveEarlierFilesUntouched)
{
    std::string good = PutAssetFile("untouched-good", {{1, MakeTestAssetRecord("g", 1, 0, 0)}});
    SerializeTestAsset* kept = Load(good, 1);
    ASSERT_NE(kept, nullptr);

    SerializedFileTestDescription file =
        AssetFile({{1, MakeTestAssetRecord("b", 2, 1, 3)}}, {"mem:/serialize-named-by-bad-file"});
    std::vector<uint8_t> bytes = WriteSerializedFileForTests(file);
    // Format 10 finds script references after every table is read: a
    // behaviour without a stored layout fails the file at the very end.
    SerializedFileTestDescription late = file;
    late.version = 10;
    SerializedFileTestObject behaviour;
    behaviour.pathID = 2;
    behaviour.typeKey = ClassID(ScriptBehaviour);
    behaviour.classID = ClassID(ScriptBehaviour);
    late.objects.push_back(behaviour);
    std::string bad = PutFile("untouched-bad", WriteSerializedFileForTests(late));
    int32_t badID = IDOf(bad, 1);
    int streams = m_Manager->GetStreamCount();
    {
        BaseClassesLogCapture log;
        EXPECT_EQ(ResolveInstanceID(badID), nullptr);
        EXPECT_FALSE(m_Manager->IsObjectLoadable(badID));
        EXPECT_EQ(log.Errors(), std::vector<std::string>(2, "Script extraction failure"));
    }
    EXPECT_FALSE(m_Manager->IsStreamLoaded(bad));
    EXPECT_EQ(m_Manager->GetStreamCount(), streams);
    EXPECT_EQ(Live(kept->GetInstanceID()), kept);
    EXPECT_TRUE(m_Manager->IsStreamLoaded(good));

    ASSERT_TRUE(WriteBufferToFile(bytes.data(), bytes.size(), bad));
    SerializeTestAsset* repaired = Live(ResolveInstanceID(badID) != nullptr ? badID : 0);
    ASSERT_NE(repaired, nullptr);
    EXPECT_EQ(repaired->data.m_Other.GetInstanceID(), IDOf("mem:/serialize-named-by-bad-file", 3));
}

// Objects stored with an older layout are read field by field: converted
// types, defaults for what the file lacks, and nothing reported for stored
// fields the object no longer has.
TEST_F(SerializePersistentManager, OlderLayoutsAreReadThroughSafeRead)
{
    OldAsset old;
    old.m_Other.m_PathID = 2;
    TypeTree oldTree;
    GenerateRecordTree(old, "TextAsset", oldTree);

    for (int bigEndian = 0; bigEndian <= 1; ++bigEndian)
    {
        SCOPED_TRACE(bigEndian);
        SerializedFileTestDescription file;
        file.bigEndian = bigEndian != 0;
        SerializedFileTestType type = AssetType();
        type.tree = &oldTree;
        file.types.push_back(type);
        SerializedFileTestObject object = MakeTestAssetObject(1, SerializeTestAssetRecord());
        object.bytes = SerializeWrite(old);
        file.objects.push_back(object);
        object.pathID = 2;
        file.objects.push_back(object);
        std::string path = PutFile("older" + std::to_string(bigEndian), WriteSerializedFileForTests(file));

        BaseClassesLogCapture log;
        SerializeTestAsset* asset = Load(path, 1);
        ASSERT_NE(asset, nullptr);
        EXPECT_STREQ(asset->readKind, "safe");
        EXPECT_EQ(asset->data.m_Name, "old");
        EXPECT_EQ(asset->data.m_Value, 7);
        EXPECT_EQ(asset->data.m_Scale, 1.5f);
        EXPECT_EQ(asset->data.m_Other.GetInstanceID(), IDOf(path, 2));
        EXPECT_EQ(asset->data.m_Numbers, (std::vector<int32_t>{4, 5}));

        // A reload resets the object first, so fields the file lacks return
        // to their defaults.
        asset->data.m_Scale = 3.0f;
        asset->data.m_Value = 0;
        EXPECT_TRUE(m_Manager->ReloadFromDisk(asset));
        EXPECT_EQ(asset->data.m_Scale, 1.5f);
        EXPECT_EQ(asset->data.m_Value, 7);
        EXPECT_TRUE(log.Errors().empty());
    }
}

TEST_F(SerializePersistentManager, ReadsOfTheWrongSizeAreReported)
{
    SerializedFileTestDescription file = AssetFile({{1, MakeTestAssetRecord("a", 1, 0, 0)}});
    size_t size = file.objects[0].bytes.size();
    file.objects[0].bytes.resize(size + 4);
    std::string path = PutFile("mismatch", WriteSerializedFileForTests(file));
    BaseClassesLogCapture log;
    SerializeTestAsset* asset = Load(path, 1);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->data.m_Name, "a");
    EXPECT_EQ(log.Errors(), std::vector<std::string>{
                                "Mismatched serialization in the builtin class 'TextAsset'. (Read " +
                                std::to_string(size) + " bytes but expected " + std::to_string(size + 4) + " bytes)"});
}

TEST_F(SerializePersistentManager, ReloadRefusesObjectsWithoutTheirFile)
{
    std::string path =
        PutAssetFile("reload", {{1, MakeTestAssetRecord("a", 1, 0, 0)}, {2, MakeTestAssetRecord("b", 2, 0, 0)}});
    SerializeTestAsset* asset = Load(path, 1);
    ASSERT_NE(asset, nullptr);
    asset->data.m_Value = 50;
    EXPECT_TRUE(m_Manager->ReloadFromDisk(asset));
    EXPECT_EQ(asset->data.m_Value, 1);

    SerializeTestAsset* runtime = MakeLiveObject<SerializeTestAsset>();
    BaseClassesLogCapture log;
    EXPECT_FALSE(m_Manager->ReloadFromDisk(runtime));
    DestroySingleObject(runtime);

    PutAssetFile("reload", {{2, MakeTestAssetRecord("b", 2, 0, 0)}});
    m_Manager->UnloadStream(path, false);
    EXPECT_FALSE(m_Manager->ReloadFromDisk(asset));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Trying to reload asset from disk that is not stored on disk",
                                                      "Trying to reload asset but can't find object on disk"}));
}

namespace
{
// Stands in for the script runtime and records every binding.
class FakeScriptBinding : public IScriptBinding
{
public:
    struct Bound
    {
        int32_t behaviour;
        int32_t script;
        Object* asset;
    };
    void BindScript(Object* behaviour, int32_t scriptInstanceID, Object* scriptAsset) override
    {
        bound.push_back({behaviour->GetInstanceID(), scriptInstanceID, scriptAsset});
    }
    std::vector<Bound> bound;
};
}  // namespace

// A behaviour is bound to its script as it is produced: to the script asset
// when that is live, to none when its script is not loaded.
TEST_F(SerializePersistentManager, BehavioursAreBoundToTheirScriptsWhenProduced)
{
    TypeTree assetTree;
    assetTree.SetTypeName(assetTree.Root(), "ScriptAsset");
    assetTree.SetFieldName(assetTree.Root(), "Base");
    assetTree.GetNode(assetTree.Root()).m_ByteSize = 0;
    TypeTree behaviourTree;
    behaviourTree.SetTypeName(behaviourTree.Root(), "ScriptBehaviour");
    behaviourTree.SetFieldName(behaviourTree.Root(), "Base");
    behaviourTree.GetNode(behaviourTree.Root()).m_ByteSize = 0;

    SerializedFileTestDescription file;
    SerializedFileTestType assetType;
    assetType.typeKey = ClassID(ScriptAsset);
    assetType.tree = &assetTree;
    SerializedFileTestType behaviourType;
    behaviourType.typeKey = ClassID(ScriptBehaviour);
    behaviourType.tree = &behaviourTree;
    file.types = {assetType, behaviourType};
    const uint16_t classIDs[] = {ClassID(ScriptAsset), ClassID(ScriptBehaviour), ClassID(ScriptBehaviour)};
    for (int i = 0; i < 3; ++i)
    {
        SerializedFileTestObject object;
        object.pathID = i + 1;
        object.typeKey = classIDs[i];
        object.classID = classIDs[i];
        object.scriptTypeIndex = i == 0 ? 0xFFFF : (uint16_t)(i - 1);
        file.objects.push_back(object);
    }
    file.scriptTypes = {{0, 1}, {0, 9}};
    const std::vector<uint8_t> bytes = WriteSerializedFileForTests(file);

    // The file is the manager's first stream, index 0.
    std::string path = PutFile("scripts", bytes);
    FakeScriptBinding binding;
    Object* asset = nullptr;
    {
        ScopedModuleInterface<IScriptBinding> registered(&binding);
        asset = ResolveInstanceID(IDOf(path, 1));
        ASSERT_NE(asset, nullptr);
        EXPECT_NE(ResolveInstanceID(IDOf(path, 2)), nullptr);
        EXPECT_NE(ResolveInstanceID(IDOf(path, 3)), nullptr);
    }

    const std::vector<FakeScriptBinding::Bound>& bound = binding.bound;
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[0].behaviour, IDOf(path, 2));
    EXPECT_EQ(bound[0].script, IDOf(path, 1));
    EXPECT_EQ(bound[0].asset, asset);
    EXPECT_EQ(bound[1].script, IDOf(path, 9));
    EXPECT_EQ(bound[1].asset, nullptr);
    EXPECT_EQ(m_Manager->IndexOfPath(path, false), 0);

    // Without a script runtime behaviours are produced all the same, unbound.
    std::string unbound = PutFile("unbound scripts", bytes);
    EXPECT_NE(ResolveInstanceID(IDOf(unbound, 2)), nullptr);
    EXPECT_EQ(binding.bound.size(), 2u);
}

// A behaviour stored before its script has its script read first, as a read
// of its own, and is bound again to the read script before its own data; a
// "script" that is no script is never read ahead.
TEST_F(SerializePersistentManager, BehavioursStoredBeforeTheirScriptHaveItReadFirst)
{
    TypeTree assetTree;
    assetTree.SetTypeName(assetTree.Root(), "ScriptAsset");
    assetTree.SetFieldName(assetTree.Root(), "Base");
    assetTree.GetNode(assetTree.Root()).m_ByteSize = 0;
    TypeTree behaviourTree;
    behaviourTree.SetTypeName(behaviourTree.Root(), "ScriptBehaviour");
    behaviourTree.SetFieldName(behaviourTree.Root(), "Base");
    behaviourTree.GetNode(behaviourTree.Root()).m_ByteSize = 0;

    // 1: a behaviour of the script 3; 2: a behaviour whose script is the
    // behaviour 1; 3: the script.
    SerializedFileTestDescription file;
    SerializedFileTestType assetType;
    assetType.typeKey = ClassID(ScriptAsset);
    assetType.tree = &assetTree;
    SerializedFileTestType behaviourType;
    behaviourType.typeKey = ClassID(ScriptBehaviour);
    behaviourType.tree = &behaviourTree;
    file.types = {assetType, behaviourType};
    const uint16_t classIDs[] = {ClassID(ScriptBehaviour), ClassID(ScriptBehaviour), ClassID(ScriptAsset)};
    for (int i = 0; i < 3; ++i)
    {
        SerializedFileTestObject object;
        object.pathID = i + 1;
        object.typeKey = classIDs[i];
        object.classID = classIDs[i];
        object.scriptTypeIndex = i == 2 ? 0xFFFF : (uint16_t)i;
        file.objects.push_back(object);
    }
    file.scriptTypes = {{0, 3}, {0, 1}};
    const std::vector<uint8_t> bytes = WriteSerializedFileForTests(file);

    // Records each binding with whether the script was read by then.
    struct ReadCheckingBinding : FakeScriptBinding
    {
        PersistentManager* manager = nullptr;
        std::vector<bool> scriptRead;
        void BindScript(Object* behaviour, int32_t scriptInstanceID, Object* scriptAsset) override
        {
            FakeScriptBinding::BindScript(behaviour, scriptInstanceID, scriptAsset);
            scriptRead.push_back(scriptAsset != nullptr &&
                                 (manager->FindCompletedLoadingObject(scriptInstanceID) == scriptAsset ||
                                  Object::IDToPointer(scriptInstanceID) == scriptAsset));
        }
    };
    {
        SCOPED_TRACE("on demand");
        const std::string path = PutFile("script last", bytes);
        ReadCheckingBinding binding;
        binding.manager = m_Manager;
        ConsoleCapture console;
        {
            ScopedModuleInterface<IScriptBinding> registered(&binding);
            EXPECT_NE(ResolveInstanceID(IDOf(path, 1)), nullptr);
        }
        ASSERT_EQ(binding.bound.size(), 2u);
        EXPECT_EQ(binding.bound[0].asset, nullptr);
        EXPECT_EQ(binding.bound[1].behaviour, IDOf(path, 1));
        EXPECT_EQ(binding.bound[1].script, IDOf(path, 3));
        EXPECT_EQ(binding.bound[1].asset, Object::IDToPointer(IDOf(path, 3)));
        EXPECT_TRUE(binding.scriptRead[1]);
        EXPECT_EQ(console.Text().find("Recursive Serialization"), std::string::npos) << console.Text();
    }
    {
        SCOPED_TRACE("whole file");
        const std::string path = PutFile("script last, whole", bytes);
        ReadCheckingBinding binding;
        binding.manager = m_Manager;
        {
            ScopedModuleInterface<IScriptBinding> registered(&binding);
            dynamic_array<int32_t> ids(kMemTempAlloc);
            m_Manager->Lock();
            m_Manager->LoadWholeFileThreaded(path, nullptr, ids, 0, nullptr);
            m_Manager->IntegrateAllLoadingObjects();
            m_Manager->Unlock();
        }
        // The behaviour 1 twice (produced, then once its script is read), the
        // behaviour 2 once, to no script.
        ASSERT_EQ(binding.bound.size(), 3u);
        EXPECT_EQ(binding.bound[1].behaviour, IDOf(path, 1));
        EXPECT_TRUE(binding.scriptRead[1]);
        EXPECT_EQ(binding.bound[2].behaviour, IDOf(path, 2));
        EXPECT_EQ(binding.bound[2].asset, nullptr);
    }
    {
        SCOPED_TRACE("a behaviour named as a script");
        const std::string path = PutFile("behaviour as script", bytes);
        ReadCheckingBinding binding;
        binding.manager = m_Manager;
        {
            ScopedModuleInterface<IScriptBinding> registered(&binding);
            EXPECT_NE(ResolveInstanceID(IDOf(path, 2)), nullptr);
        }
        EXPECT_EQ(Object::IDToPointer(IDOf(path, 1)), nullptr);
        ASSERT_EQ(binding.bound.size(), 1u);
        EXPECT_EQ(binding.bound[0].asset, nullptr);
    }
}

// A file's side files: "resG" and "res" are read whole as it opens, "resS"
// is only named.
TEST_F(SerializePersistentManager, ResourceImagesAreFoundBesideTheFile)
{
    std::string path = PutAssetFile("images", {{1, MakeTestAssetRecord("a", 1, 0, 0)}});
    PutFile("images.res", {1, 2, 3});
    PutFile("images.resS", {4, 5, 6, 7});
    ASSERT_NE(Load(path, 1), nullptr);
    PersistentManager::StreamEntry* stream = m_Manager->OpenStream(m_Manager->IndexOfPath(path, false));
    ASSERT_NE(stream->file, nullptr);
    EXPECT_EQ(stream->file->GetResourceImage(SerializedAssetFile::kResourceImageGPU), nullptr);
    const ResourceImage* whole = stream->file->GetResourceImage(SerializedAssetFile::kResourceImage);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(whole->data, whole->data + whole->size), (std::vector<uint8_t>{1, 2, 3}));
    const ResourceImage* streamed = stream->file->GetResourceImage(SerializedAssetFile::kResourceImageStreamed);
    ASSERT_NE(streamed, nullptr);
    EXPECT_EQ(streamed->data, nullptr);
    EXPECT_EQ(streamed->path, ToAbsolutePath(path) + ".resS");
}

// A whole-file load marks each object read through the entry it found before
// the read, if the queue still holds it there. The queue hands the entry back
// only while its array is the one in use and the slot still carries the id.
TEST(SerializeLoadingQueue, AnEntryIsHandedBackOnlyWhereTheQueueStillHoldsIt)
{
    struct Case
    {
        const char* what;
        int change;  // 0 nothing, 1 erase the entry, 2 grow through a rehash, 3 no mark taken
        bool handedBack;
    };
    const Case cases[] = {
        {"unchanged, with other ids added within the room", 0, true},
        {"the entry erased", 1, false},
        {"the queue rehashed by growing", 2, false},
        {"no mark", 3, false},
    };
    for (const Case& test : cases)
    {
        LoadingQueue queue;
        queue.resize(64);
        const int32_t id = 10002;
        LoadingObject& entry = queue[id];
        const void* mark = test.change == 3 ? nullptr : queue.Mark();
        for (int32_t other = 20002; other < 20012; other += 2)
            queue[other];
        if (test.change == 1)
            queue.erase(id);
        if (test.change == 2)
        {
            for (int32_t other = 30002; other < 30002 + 2 * 4096; other += 2)
                queue[other];
        }
        LoadingObject* back = queue.StillAt(&entry, mark, id);
        EXPECT_EQ(back, test.handedBack ? &entry : nullptr) << test.what;
        // A rehash that moved the entry: the id is found again elsewhere.
        if (test.change == 2)
        {
            EXPECT_NE(queue.find(id), queue.end());
        }
    }
}
