/*
 * Tests the manager table: which class each slot resolves to, how global managers are loaded from
 * a data file, how a level load fills the slots and how destruction clears them. The fixture
 * registers an in-memory file through the loading interface; tests fill it with live objects, call
 * a loader, then inspect slots, returned text and logs. Two short suites at the end check the
 * random generator's exact output and the segment box functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/AfterLoadQueue.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/IManagerLoading.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Managers/RaycastSegment.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// A main data file as the persistent manager lists it: local ids with their
// class ids, each standing for a live object.
class FakeDataFile : public IManagerLoading
{
public:
    void Lock() override {}
    void Unlock() override {}
    // The two arrays are parallel: entry i of each describes the same object. An empty list still
    // counts as a successful listing.
    bool ListLocalAndClassIDs(const char*, dynamic_array<int64_t>& localIDs, dynamic_array<int>& classIDs) override
    {
        for (const std::pair<int64_t, int>& object : objects)
        {
            localIDs.push_back(object.first);
            classIDs.push_back(object.second);
        }
        return true;
    }
    int FileObjectKeyToInstanceID(const char*, int64_t localID) override { return instanceIDs[localID]; }
    void ReserveLowInstanceIDs() override { ++reserveCalls; }

    std::vector<std::pair<int64_t, int>> objects;
    std::map<int64_t, int> instanceIDs;
    // Shows whether a load got as far as reserving ids: 1 after a good load, 0 after a failed one.
    int reserveCalls = 0;
};

class ManagersManagerTable : public testing::Test
{
protected:
    static Object* Make(int classID) { return Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault); }

    // Puts a live object into the file under the listed class id.
    void AddToFile(int listedClassID, Object* object)
    {
        int64_t localID = (int64_t)m_File.objects.size() + 1;
        // The listed class may differ from the object's own, which is how a file with a wrong
        // entry is set up.
        m_File.objects.push_back(std::make_pair(localID, listedClassID));
        m_File.instanceIDs[localID] = object->GetInstanceID();
    }
    // A manager that outlives the tests (the script runtime's, once another
    // test started it) is the one the file lists: a second would be one too
    // many.
    static Object* LiveOrMade(int classID)
    {
        std::vector<Object*> live;
        Object::FindAllDerivedObjects(classID, &live, false);
        return live.size() == 1 ? live[0] : Make(classID);
    }
    void AddAllGlobalManagersExcept(int missingSlot)
    {
        for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        {
            int classID = GetManagerTable().m_ManagerClassIDs[slot];
            // Passing -1 matches no slot, so nothing is left out.
            if (slot != missingSlot)
                AddToFile(classID, LiveOrMade(classID));
        }
    }

    ManagerTableScope m_Scope;
    FakeDataFile m_File;
    // Holds the address of m_File and is therefore declared after it: the file exists before it is
    // registered and is destroyed after the registration ends.
    ScopedModuleInterface<IManagerLoading> m_Registered{&m_File};
};

TEST_F(ManagersManagerTable, SlotsResolveTheirClassesByName)
{
    const ManagerTable& table = GetManagerTable();
    EXPECT_EQ(table.m_ManagerClassIDs[kPlayerSettingsSlot], ClassID(PlayerSettings));
    EXPECT_EQ(table.m_ManagerClassIDs[kTagManagerSlot], ClassID(TagManager));
    EXPECT_EQ(table.m_ManagerClassIDs[kTimeManagerSlot], ClassID(TimeManager));
    EXPECT_EQ(table.m_ManagerClassIDs[kDelayedCallManagerSlot], ClassID(DelayedCallManager));
    EXPECT_EQ(table.m_ManagerClassIDs[kRuntimeInitializeOnLoadManagerSlot], ClassID(RuntimeInitializeOnLoadManager));
    EXPECT_EQ(table.m_ManagerClassIDs[kLightmapSettingsSlot], ClassID(LightmapSettings));
    EXPECT_EQ(table.m_ManagerClassIDs[kNavMeshSettingsSlot], ClassID(NavMeshSettings));
}

TEST_F(ManagersManagerTable, PreloadStopsAtTheFirstManagerItCannotUse)
{
    struct Case
    {
        const char* name;
        bool emptyFile;
        int missingClassID;
        int wrongClassID;  // listed under this class, but the object is an input manager
        const char* expected;
        std::vector<int> setSlots;
        std::vector<int> emptySlots;
    };
    // In the messages, # is the slot and i the step in the preload order 0, 1, 10, 6, 11, 17:
    // build settings sit in slot 10 and come third, hence i=2; quality settings in slot 11 come
    // fifth, hence i=4. A failure leaves the earlier slots set and the later ones empty.
    const Case cases[] = {
        {"all present", false, -1, -1, "", {0, 1, 10, 6, 11, 17}, {2, 7}},
        {"no build settings",
         false,
         ClassID(BuildSettings),
         -1,
         "Could..... not preload global game manager #10   i=2",
         {0, 1},
         {10, 6, 11, 17}},
        {"quality settings of another class",
         false,
         -1,
         ClassID(QualitySettings),
         "Could..... not preload global game manager #11   i=4",
         {0, 1, 10, 6},
         {11, 17}},
        {"empty file", true, -1, -1, "Could..... not preload global game manager #0   i=0", {}, {0, 1}},
    };
    const int preloaded[] = {ClassID(PlayerSettings),  ClassID(InputManager),
                             ClassID(BuildSettings),   ClassID(GraphicsSettings),
                             ClassID(QualitySettings), ClassID(RuntimeInitializeOnLoadManager)};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Slots filled by one case are expected to be empty in the next, so each case needs its
        // own scope.
        ManagerTableScope scope;
        // Assigning in place keeps the address that m_Registered handed out.
        m_File = FakeDataFile();
        for (int classID : preloaded)
        {
            if (c.emptyFile || classID == c.missingClassID)
                continue;
            AddToFile(classID, Make(classID == c.wrongClassID ? ClassID(InputManager) : classID));
        }
        EXPECT_EQ(PreloadGlobalManagers("globalgamemanagers"), c.expected);
        for (int slot : c.setSlots)
        {
            ASSERT_NE(GetManagerSlot(slot), nullptr) << slot;
            EXPECT_EQ(GetManagerSlot(slot)->GetCachedClassID(), GetManagerTable().m_ManagerClassIDs[slot]) << slot;
        }
        for (int slot : c.emptySlots)
            EXPECT_FALSE(HasManagerInSlot(slot)) << slot;
    }
}

TEST_F(ManagersManagerTable, AGlobalManagerMissingFromTheFileIsMadeFromCode)
{
    AddAllGlobalManagersExcept(kTagManagerSlot);
    ConsoleCapture console;
    EXPECT_EQ(PlayerLoadGlobalManagers("globalgamemanagers"), "");
    EXPECT_EQ(console.Text(), "Loading manager failed, creating from code 78\n");

    Object* tags = GetManagerSlot(kTagManagerSlot);
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->GetCachedClassID(), ClassID(TagManager));
    EXPECT_STREQ(tags->GetName(), "TagManager");
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        EXPECT_TRUE(HasManagerInSlot(slot)) << slot;
    // The remaining slots belong to level managers, which ResetManagersAfterLoad fills and this
    // load leaves alone.
    for (int slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
        EXPECT_FALSE(HasManagerInSlot(slot)) << slot;
    EXPECT_EQ(m_File.reserveCalls, 1);
}

TEST_F(ManagersManagerTable, WithoutAPersistentManagerAFileListsNoManagers)
{
    AddAllGlobalManagersExcept(-1);
    // The file is complete, so only the missing interface can make the very first slot fail.
    ScopedModuleInterface<IManagerLoading> none(nullptr);
    EXPECT_EQ(PreloadGlobalManagers("globalgamemanagers"), "Could..... not preload global game manager #0   i=0");
    EXPECT_FALSE(HasManagerInSlot(kPlayerSettingsSlot));
}

TEST_F(ManagersManagerTable, TwoLiveInputManagersFailTheLoad)
{
    AddAllGlobalManagersExcept(-1);
    // This one is not listed in the file, so the check has to count live objects rather than
    // entries.
    Make(ClassID(InputManager));
    EXPECT_EQ(PlayerLoadGlobalManagers("globalgamemanagers"),
              "PlayerLoadGlobalManagers:  Too many instances of InputManager\n");
    EXPECT_FALSE(HasManagerInSlot(kInputManagerSlot));
    EXPECT_TRUE(HasManagerInSlot(kTagManagerSlot));
    EXPECT_EQ(m_File.reserveCalls, 0);
}

TEST_F(ManagersManagerTable, ALevelLoadFillsEverySlotAndReportsDuplicates)
{
    Object* first = Make(ClassID(RenderSettings));
    Object* second = Make(ClassID(RenderSettings));
    AfterLoadQueue queue(kMemTempAlloc);
    // Only the first is queued; the second can be found only because it is alive.
    queue.Add(first);
    ConsoleCapture console;
    BaseClassesLogCapture log;
    ResetManagersAfterLoad(queue);

    EXPECT_EQ(queue.GetBucketSize(AfterLoadQueue::kManagerBucket), 0u);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Multiple managers are loaded of type: RenderSettings"});
    Object* render = GetManagerSlot(kRenderSettingsSlot);
    EXPECT_TRUE(render == first || render == second);
    ASSERT_TRUE(HasManagerInSlot(kLightmapSettingsSlot));
    EXPECT_EQ(GetManagerSlot(kLightmapSettingsSlot)->GetCachedClassID(), ClassID(LightmapSettings));
    // The test itself made only render settings, so the other slots, global ones included, were
    // filled by the reset.
    for (int slot = 0; slot < kManagerCount; ++slot)
        EXPECT_TRUE(HasManagerInSlot(slot)) << slot;
    // Made silently, unlike the global managers at start-up.
    EXPECT_EQ(console.Text().find("Loading manager failed"), std::string::npos);
}

TEST_F(ManagersManagerTable, DestroyingAManagerClearsExactlyItsSlots)
{
    Object* shared = Make(ClassID(TimeManager));
    Object* other = Make(ClassID(TimeManager));
    // One object sits in two slots with another of the same class between them: clearing has to go
    // by the object, not by the class, and must not stop at the first match.
    SetManagerSlot(3, shared);
    SetManagerSlot(4, other);
    SetManagerSlot(5, shared);
    DestroySingleObject(shared);
    EXPECT_FALSE(HasManagerInSlot(3));
    EXPECT_EQ(GetManagerSlot(4), other);
    EXPECT_FALSE(HasManagerInSlot(5));

    Object* scene = Make(ClassID(SceneSettings));
    Object* navigation = Make(ClassID(NavMeshSettings));
    SetManagerSlot(kSceneSettingsSlot, scene);
    SetManagerSlot(kNavMeshSettingsSlot, navigation);
    dynamic_array<int> ids(kMemTempAlloc);
    CollectLevelManagerIDs(ids, false);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], scene->GetInstanceID());
    EXPECT_EQ(ids[1], navigation->GetInstanceID());
    // Kept before the destruction, as the object cannot be asked for its id afterwards.
    int sceneID = scene->GetInstanceID();
    DestroyLevelManagers();
    EXPECT_EQ(Object::IDToPointer(sceneID), nullptr);
    EXPECT_FALSE(HasManagerInSlot(kSceneSettingsSlot));
    EXPECT_FALSE(HasManagerInSlot(kNavMeshSettingsSlot));
    EXPECT_EQ(GetManagerSlot(4), other);
}

TEST(ManagersRand, SeedSpreadsOverTheStateAndStepsAreXorshift128)
{
    // Each state word is the previous one times 1812433253 plus 1, modulo 2^32: 0, 1, 1812433254,
    // 1900727103.
    Rand random(0);
    EXPECT_EQ(random.x, 0u);
    EXPECT_EQ(random.y, 1u);
    EXPECT_EQ(random.z, 1812433254u);
    EXPECT_EQ(random.w, 1900727103u);
    // The first step mixes in x = 0, so the result is just w ^ (w >> 19). The second takes x = 1:
    // t = 1 ^ (1 << 11) = 2049, and t ^ (t >> 8) = 2057 is mixed in as well.
    EXPECT_EQ(random.Get(), 1900725526u);
    EXPECT_EQ(random.Get(), 1900725046u);
    EXPECT_EQ(random.Get(), 559298752u);
}

TEST(ManagersRaycastSegment, BoundsAndOverlapOfSegments)
{
    dynamic_array<RaycastSegment> segments(kMemTempAlloc);
    MinMaxAABB empty = CalculateSegmentsBounds(segments);
    EXPECT_TRUE(std::isinf(empty.m_Min.x) && empty.m_Min.x > 0);
    EXPECT_TRUE(std::isinf(empty.m_Max.z) && empty.m_Max.z < 0);

    // y falls along the segment, so the minimum takes y from the end point and x and z from the
    // start.
    RaycastSegment segment = {0, Vector3f(0, 0, 0), Vector3f(1, -1, 2)};
    segments.push_back(segment);
    MinMaxAABB bounds = CalculateSegmentsBounds(segments);
    EXPECT_EQ(bounds.m_Min, Vector3f(0, -1, 0));
    EXPECT_EQ(bounds.m_Max, Vector3f(1, 0, 2));

    // The segment's box: centre (0.5, -0.5, 1), extents (0.5, 0.5, 1).
    struct Case
    {
        const char* name;
        std::vector<AABB> boxes;
        bool overlaps;
    };
    // On z the segment's box spans 0 to 2 and the box of "apart on one axis" 2.5 to 4.5. For
    // "touching faces" the x ranges are 0 to 1 and 1 to 3, and sharing 1 counts as overlap. The
    // last case has its hit at index 1, so the search must go on past a miss.
    const Case cases[] = {
        {"no boxes", {}, false},
        {"apart on one axis", {{Vector3f(0.5f, -0.5f, 3.5f), Vector3f(1, 1, 1)}}, false},
        {"touching faces", {{Vector3f(2, -0.5f, 1), Vector3f(1, 1, 1)}}, true},
        {"second box", {{Vector3f(9, 9, 9), Vector3f(1, 1, 1)}, {Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)}}, true},
    };
    // For the empty list data() may be null; the count of 0 keeps it from being read.
    for (const Case& c : cases)
        EXPECT_EQ(SegmentOverlapsAnyBounds(segment, c.boxes.data(), c.boxes.size()), c.overlaps) << c.name;
}
}  // namespace
