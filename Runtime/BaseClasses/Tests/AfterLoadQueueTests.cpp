/*
 * Drives AfterLoadQueue with engine objects whose hooks write one line of text each, so a test
 * compares a whole awakening with a list of expected lines. Recording appends through g_Calls,
 * which the fixture points at its own m_Calls while a test runs, and the fixture's Call builds the
 * expected line in the same format. Objects made with Make are destroyed in TearDown; an object
 * that a test or a hook destroys is made another way and stays out of that list. Execution orders
 * come from a fake script runtime that reads them from the objects themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/AfterLoadQueue.h"
#include "Runtime/BaseClasses/IScriptingObjects.h"
#include "Runtime/BaseClasses/ObjectDestroyCount.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Set in SetUp and cleared at the end of TearDown. Record uses it unchecked, so the hooks of a
// Recording object may run only between the two.
std::vector<std::string>* g_Calls = nullptr;

// An engine class that reports its after-load hooks.
template <class Base>
class Recording : public Base
{
public:
    Recording(MemLabelIdentifier label, ObjectCreationMode mode) : Base(label, mode) {}
    void OnAfterLoad(int mode) override { Record("load", mode); }
    void CheckConsistency() override { Record("check", 0); }
    // Has an effect only on a Recording<ScriptBehaviour>, where FakeExecutionOrder reads it.
    int executionOrder = 0;

private:
    void Record(const char* what, int mode)
    {
        // The line holds hook, class name, id and mode, such as "load Texture2D 660006 3".
        // CheckConsistency takes no mode, so its lines end in 0.
        g_Calls->push_back(std::string(what) + " " + this->GetClassName() + " " +
                           std::to_string(this->GetInstanceID()) + " " + std::to_string(mode));
    }
};

// Destroys another object from its after-load hook, as a script's Awake may.
class DestroyingOnLoad : public Recording<Texture2D>
{
public:
    DestroyingOnLoad(MemLabelIdentifier label, ObjectCreationMode mode) : Recording<Texture2D>(label, mode) {}
    void OnAfterLoad(int mode) override
    {
        Recording<Texture2D>::OnAfterLoad(mode);
        if (victim != nullptr)
            DestroySingleObject(victim);
        // Cleared so that a second load hook on this object does not destroy a dead pointer.
        victim = nullptr;
    }
    // Must not be in the fixture's m_Objects as well, or TearDown would destroy it a second time.
    Object* victim = nullptr;
};

// Stands in for the script runtime: a behaviour's execution order is its own field.
class FakeExecutionOrder : public IScriptingObjects
{
public:
    int CreateStrongHandle(ScriptingObject*) override { return 0; }
    void FreeHandle(int) override {}
    void SetWrapperInstanceID(ScriptingObject*, int) override {}
    void SetWrapperNativeObject(ScriptingObject*, Object*) override {}
    int GetScriptExecutionOrder(Object* behaviour) override
    {
        // Valid only because each behaviour queued here is made as Recording<ScriptBehaviour>; a
        // plain ScriptBehaviour has no such field.
        return static_cast<Recording<ScriptBehaviour>*>(behaviour)->executionOrder;
    }
};

class BaseClassesAfterLoadQueue : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override { g_Calls = &m_Calls; }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        g_Calls = nullptr;
    }

    template <class T>
    T* Make(int instanceID = 0)
    {
        // Id 0 stands for "take the next run-time id", so it cannot be asked for as an id.
        T* object = instanceID != 0 ? MakeLiveObjectWithID<T>(instanceID) : MakeLiveObject<T>();
        m_Objects.push_back(object);
        return object;
    }
    // Reads the class name and id from the object, so it must be called while the object is alive.
    std::string Call(const char* what, Object* object, int mode)
    {
        return std::string(what) + " " + object->GetClassName() + " " + std::to_string(object->GetInstanceID()) + " " +
               std::to_string(mode);
    }

    std::vector<std::string> m_Calls;
    std::vector<Object*> m_Objects;
    FakeExecutionOrder m_ExecutionOrder;
    // Declared after m_ExecutionOrder, so it is constructed after the object it points at and
    // destroyed before it.
    ScopedModuleInterface<IScriptingObjects> m_Registered{&m_ExecutionOrder};
};

// The bucket number is the rank in the awakening, so this table fixes the load order between
// classes: a Texture2D (1) comes before a Transform (5), and that before a ScriptBehaviour (8).
// Related names may part ways: BoxCollider2D is in 3 but BoxCollider in 5, Canvas in 4 but
// CanvasRenderer in 5.
TEST_F(BaseClassesAfterLoadQueue, ClassesGoToTheirBuckets)
{
    struct Case
    {
        int classID;
        int bucket;
    };
    const Case cases[] = {
        {ClassID(InputManager), 0},    {ClassID(TagManager), 0},    {ClassID(RenderSettings), 0},
        {ClassID(Texture2D), 1},       {ClassID(Mesh), 1},          {ClassID(Material), 1},
        {ClassID(Object), 1},          {ClassID(Rigidbody), 2},     {ClassID(Rigidbody2D), 2},
        {ClassID(Collider2D), 3},      {ClassID(BoxCollider2D), 3}, {ClassID(EdgeCollider2D), 3},
        {ClassID(Canvas), 4},          {ClassID(GameObject), 5},    {ClassID(Transform), 5},
        {ClassID(RectTransform), 5},   {ClassID(BoxCollider), 5},   {ClassID(CanvasRenderer), 5},
        {ClassID(Camera), 5},          {ClassID(Animator), 6},      {ClassID(TerrainData), 7},
        {ClassID(ScriptBehaviour), 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AfterLoadQueue::GetBucketForClassID(c.classID), c.bucket) << Object::ClassIDToString(c.classID);
}

// The objects go in against the expected order: buckets 8, 5, 1, 1, and texture 660008 before
// 660006. They awake as 660006, 660008, transform, behaviour, and the hooks receive mode 3 from
// AwakeAll.
TEST_F(BaseClassesAfterLoadQueue, AwakeAllRunsBucketsInOrderAndEachBucketByAscendingID)
{
    auto* behaviour = Make<Recording<ScriptBehaviour>>();
    auto* transform = Make<Recording<Transform>>();
    auto* laterTexture = Make<Recording<Texture2D>>(660008);
    auto* texture = Make<Recording<Texture2D>>(660006);

    AfterLoadQueue queue(kMemBaseObject);
    queue.Reserve(4);
    for (Object* object : {(Object*)behaviour, (Object*)transform, (Object*)laterTexture, (Object*)texture})
        queue.Add(object);
    queue.AwakeAll();
    const std::vector<std::string> expected = {Call("load", texture, 3), Call("load", laterTexture, 3),
                                               Call("load", transform, 3), Call("load", behaviour, 3)};
    EXPECT_EQ(m_Calls, expected);
}

// A bucket large enough to be sorted by radix, added in scrambled order,
// with run-time (negative) ids and file ids that differ in every byte.
TEST_F(BaseClassesAfterLoadQueue, LargeBucketsAwakeByAscendingID)
{
    std::vector<Object*> objects;
    for (int i = 0; i < 400; ++i)
    {
        // Every fourth object takes a run-time id, which makes 100 of 400. For the others 2 * i
        // keeps the ids distinct while the multiple of 0x01010100 spreads them over the upper
        // bytes: i = 1 gives 661000 + 2 + 16843008 = 17504010.
        if (i % 4 == 0)
            objects.push_back(Make<Recording<Texture2D>>());
        else
            objects.push_back(Make<Recording<Texture2D>>(661000 + 2 * i + (i % 7) * 0x01010100));
    }
    // A fixed seed, so that a failure can be repeated.
    std::mt19937 random(40);
    std::shuffle(objects.begin(), objects.end(), random);
    AfterLoadQueue queue(kMemBaseObject);
    for (Object* object : objects)
        queue.Add(object);
    queue.AwakeAll();
    // The comparison is signed: negative run-time ids come before the file ids, where an order by
    // unsigned bytes would put them last.
    std::sort(objects.begin(), objects.end(),
              [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    std::vector<std::string> expected;
    for (Object* object : objects)
        expected.push_back(Call("load", object, 3));
    EXPECT_EQ(m_Calls, expected);
}

TEST_F(BaseClassesAfterLoadQueue, ScriptBehavioursGoByExecutionOrderThenDescendingID)
{
    auto* late = Make<Recording<ScriptBehaviour>>(660010);
    auto* early = Make<Recording<ScriptBehaviour>>(660012);
    auto* first = Make<Recording<ScriptBehaviour>>(660014);
    first->executionOrder = -100;

    AfterLoadQueue queue(kMemBaseObject);
    queue.Add(late);
    queue.Add(first);
    queue.Add(early);
    // Passing false leaves out the consistency checks, so only load lines appear. The order -100
    // goes first; the other two tie at 0, and 660012 precedes 660010.
    queue.AwakeInOrder(8, false);
    EXPECT_EQ(m_Calls,
              (std::vector<std::string>{Call("load", first, 8), Call("load", early, 8), Call("load", late, 8)}));
    m_Calls.clear();
    // AwakeAll takes even the script bucket by ascending id and ignores execution orders. The
    // entries are still there after the first awakening.
    queue.AwakeAll();
    EXPECT_EQ(m_Calls,
              (std::vector<std::string>{Call("load", late, 3), Call("load", early, 3), Call("load", first, 3)}));

    // Without a script runtime every order is 0: descending ids alone decide.
    ScopedModuleInterface<IScriptingObjects> none(nullptr);
    // Would move this behaviour to the front if its order were still asked for; it stays last
    // because its id is the lowest.
    late->executionOrder = -200;
    m_Calls.clear();
    queue.AwakeInOrder(8, false);
    EXPECT_EQ(m_Calls,
              (std::vector<std::string>{Call("load", first, 8), Call("load", early, 8), Call("load", late, 8)}));
}

// The texture is added last but loads first, since bucket 1 precedes bucket 5. The transforms keep
// the order of their Add calls, 660022 before 660020, which sorting by id would reverse. Both are
// checked before either is loaded.
TEST_F(BaseClassesAfterLoadQueue, AwakeInOrderChecksABucketBeforeLoadingItAndKeepsInsertionOrder)
{
    auto* second = Make<Recording<Transform>>(660020);
    auto* first = Make<Recording<Transform>>(660022);
    auto* texture = Make<Recording<Texture2D>>();
    AfterLoadQueue queue(kMemBaseObject);
    queue.Add(first);
    queue.Add(second);
    queue.Add(texture);
    queue.AwakeInOrder(4, true);
    EXPECT_EQ(m_Calls,
              (std::vector<std::string>{Call("check", texture, 0), Call("load", texture, 4), Call("check", first, 0),
                                        Call("check", second, 0), Call("load", first, 4), Call("load", second, 4)}));
}

TEST_F(BaseClassesAfterLoadQueue, EntriesThatNoLongerResolveAreSkipped)
{
    auto* kept = Make<Recording<Texture2D>>();
    // Made without Make, because the test destroys it itself.
    auto* gone = MakeLiveObject<Recording<Texture2D>>();
    AfterLoadQueue queue(kMemBaseObject);
    queue.Add(gone);
    queue.Add(kept);
    DestroySingleObject(gone);
    queue.AwakeAll();
    queue.AwakeInOrder(4, true);
    EXPECT_EQ(m_Calls,
              (std::vector<std::string>{Call("load", kept, 3), Call("check", kept, 0), Call("load", kept, 4)}));
}

// Entries vouched for as listed are taken as they are only while nothing has
// been destroyed: an object destroyed before the awakening, or by a hook
// during it, is skipped all the same.
TEST_F(BaseClassesAfterLoadQueue, VouchedEntriesAreSkippedOnceDestroyed)
{
    for (bool destroyBefore : {true, false})
    {
        m_Calls.clear();
        // All three share a bucket, and AwakeInOrder keeps insertion order within it, so the
        // destroyer's hook runs before the victim's turn comes.
        auto* destroyer = Make<DestroyingOnLoad>();
        auto* victim = MakeLiveObject<Recording<Texture2D>>();
        auto* kept = Make<Recording<Texture2D>>();
        AfterLoadQueue queue(kMemBaseObject);
        queue.Add(destroyer);
        queue.Add(victim);
        queue.Add(kept);
        // The count is read after the objects are made and before the victim dies, so either
        // destruction falls after it.
        queue.NoteEntriesListed(GetObjectDestroyCount());
        if (destroyBefore)
            DestroySingleObject(victim);
        else
            destroyer->victim = victim;
        queue.AwakeInOrder(4, false);
        EXPECT_EQ(m_Calls, (std::vector<std::string>{Call("load", destroyer, 4), Call("load", kept, 4)}))
            << destroyBefore;
    }
}

TEST_F(BaseClassesAfterLoadQueue, RegisterAllEntersObjectsMadeOnTheLoadingThread)
{
    Object* texture = Object::Produce(ClassID(Texture2D), 660030, kMemBaseObject, kCreateObjectFromNonMainThread);
    Object* transform = Object::Produce(ClassID(Transform), 660032, kMemBaseObject, kCreateObjectFromNonMainThread);
    m_Objects.push_back(texture);
    m_Objects.push_back(transform);
    // An object made for a loading thread has its id but is not in the table yet, so a lookup
    // finds nothing until RegisterAll.
    EXPECT_EQ(Object::IDToPointer(660030), nullptr);

    AfterLoadQueue queue(kMemBaseObject);
    queue.Add(texture);
    queue.Add(transform);
    EXPECT_EQ(queue.GetBucketSize(1), 1u);
    EXPECT_EQ(queue.GetBucketSize(5), 1u);
    queue.RegisterAll();
    EXPECT_EQ(Object::IDToPointer(660030), texture);
    EXPECT_EQ(Object::IDToPointer(660032), transform);
    // Clearing drops entries, not objects: both stay alive until TearDown destroys them.
    queue.ClearBucket(5);
    EXPECT_EQ(queue.GetBucketSize(5), 0u);
    EXPECT_EQ(queue.GetBucketSize(1), 1u);
    queue.ClearAll();
    EXPECT_EQ(queue.GetBucketSize(1), 0u);
}

// Objects made on a loading thread are not listed until RegisterAll enters
// them; it then vouches for them, so the awakening takes them as they are. An
// entry whose id another object holds already, or one a hook destroys during
// the awakening, still goes by the table.
TEST_F(BaseClassesAfterLoadQueue, RegisteredEntriesAwakeByTheTableOnceAnIdClashesOrAnObjectIsDestroyed)
{
    // Sets the id without entering the object in the table. The generic parameter keeps the
    // concrete type, so the result can still be used as a DestroyingOnLoad.
    auto unlisted = [](auto* object, int instanceID)
    {
        object->SetInstanceID(instanceID);
        return object;
    };
    auto makeUnlisted = [&](int instanceID)
    {
        void* storage =
            AllocateWithLabel(sizeof(Recording<Texture2D>), 16, kMemBaseObject, kAllocateOptionNone, "", __LINE__);
        return unlisted(new (storage) Recording<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread), instanceID);
    };

    // The id clash: the table keeps the object it lists (of another class
    // here, so that the calls tell the two apart), and that one awakens.
    auto* holder = MakeLiveObjectWithID<Recording<Transform>>(660040);
    auto* shadow = makeUnlisted(660040);
    auto* other = makeUnlisted(660042);
    {
        AfterLoadQueue queue(kMemBaseObject);
        queue.Add(shadow);
        queue.Add(other);
        queue.RegisterAll();
        // Handed to the fixture once it is listed. The shadow has to wait, as its id still belongs
        // to the holder.
        m_Objects.push_back(other);
        queue.AwakeAll();
        // The shadow was queued, but looking up 660040 gives the holder, so a Transform line
        // appears in the shadow's place.
        EXPECT_EQ(m_Calls, (std::vector<std::string>{Call("load", holder, 3), Call("load", other, 3)}));
    }
    // The table does not replace an entry, so the holder must go before the shadow can be entered
    // under 660040.
    DestroySingleObject(holder);
    LockObjectTable();
    Object::SetCachedClassIDAndInsert(shadow);
    UnlockObjectTable();
    m_Objects.push_back(shadow);

    // A destroy by a hook during the awakening.
    m_Calls.clear();
    auto* destroyer = unlisted(
        new (AllocateWithLabel(sizeof(DestroyingOnLoad), 16, kMemBaseObject, kAllocateOptionNone, "", __LINE__))
            DestroyingOnLoad(kMemBaseObject, kCreateObjectFromNonMainThread),
        660050);
    auto* victim = makeUnlisted(660052);
    auto* kept = makeUnlisted(660054);
    destroyer->victim = victim;
    AfterLoadQueue queue(kMemBaseObject);
    queue.Add(destroyer);
    queue.Add(victim);
    queue.Add(kept);
    queue.RegisterAll();
    m_Objects.push_back(destroyer);
    m_Objects.push_back(kept);
    // Ascending ids put the destroyer (660050) ahead of the victim (660052), so the victim is gone
    // when its turn comes.
    queue.AwakeAll();
    EXPECT_EQ(m_Calls, (std::vector<std::string>{Call("load", destroyer, 3), Call("load", kept, 3)}));
    EXPECT_EQ(Object::IDToPointer(660052), nullptr);
}

TEST_F(BaseClassesAfterLoadQueue, BucketNumbersOutsideTheTableTouchNothing)
{
    // The words after the queue look like one more, borrowed, bucket of five.
    struct Guarded
    {
        AfterLoadQueue queue{kMemBaseObject};
        uint64_t after[4] = {0, 0, 5, 0x8000000000000005ull};
    } guarded;
    Object* texture = Make<Recording<Texture2D>>();
    guarded.queue.Add(texture);
    // The nearest numbers on either side of the valid range.
    for (int bucket : {-1, (int)AfterLoadQueue::kBucketCount})
    {
        guarded.queue.AwakeBucket(bucket, 3);
        guarded.queue.ClearBucket(bucket);
    }
    EXPECT_TRUE(m_Calls.empty());
    // The texture's own bucket keeps its entry, and the guard words show that no clear wrote
    // behind the queue.
    EXPECT_EQ(guarded.queue.GetBucketSize(1), 1u);
    EXPECT_EQ(guarded.after[2], 5u);
    EXPECT_EQ(guarded.after[3], 0x8000000000000005ull);
}
}  // namespace
