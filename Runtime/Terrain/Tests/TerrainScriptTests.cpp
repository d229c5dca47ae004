#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
class TerrainScripts : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        data = MakeLiveObject<TerrainData>();
        data->GetHeightmap().SetResolution(513, 513);
        data->GetHeightmap().SetScale(Vector3f(2, 600, 2));
        data->GetTreeDatabase().GetTreePrototypes().ResizeFilled(3, TreePrototype());
    }
    void TearDown() override
    {
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object, true);
        m_GameObjects.clear();
        DestroySingleObject(data);
        ScriptWorldTest::TearDown();
    }

    // A game object with a terrain showing the data and a script logging
    // what it is told.
    Terrain* MakeTerrain(const char* name, const char* script = "TerrainChangeListener")
    {
        Vantu::GameObject* object = MakeGameObject(name, false);
        AddComponent(*object, ClassID(Terrain), nullptr, nullptr);
        AddScript(*object, script);
        Terrain* terrain = static_cast<Terrain*>(object->GetComponentExactClassID(ClassID(Terrain)));
        terrain->SetTerrainData(data);
        object->Activate();
        return terrain;
    }

    std::string Call(const char* method, Object* argument)
    {
        ScriptingInvocation call(FixtureMethod("TerrainQueries", method));
        call.logException = false;
        if (argument != nullptr)
            call.arguments.AddObject(ScriptingWrapperFor(argument));
        ScriptingException* exception = nullptr;
        const std::string answer = ScriptingStringToUTF8(call.Invoke(&exception));
        const std::string logged = Take();
        if (!logged.empty())
            return answer + " / " + logged;
        EXPECT_EQ(exception, nullptr) << method;
        return answer;
    }

    TerrainManager manager;
    ScopedModuleInterface<ITerrainManager> registered{&manager};
    TerrainData* data = nullptr;
};
}  // namespace

TEST_F(TerrainScripts, SizeAndDataComeFromTheTerrainsAsset)
{
    Terrain* terrain = MakeTerrain("Ground");
    EXPECT_EQ(Call("Size", terrain), "1024,600,1024");
    data->GetHeightmap().SetResolution(1, 1);
    EXPECT_EQ(Call("Size", terrain), "0,600,0");
}

TEST_F(TerrainScripts, ReplacedTreesAreClampedFilteredAndReadAsCopies)
{
    MakeTerrain("Ground");
    LogEntryRecorder log;
    // Of three prototypes, 3, 5 and 7 name none: removed, each reported once.
    EXPECT_EQ(Call("Plant", data),
              "0[]|2[1,0,0.5 #0 0.4,0.5,0.6 #2]|2[1,0,0.5 #0 0.4,0.5,0.6 #2]|1.5 2 0.25 3 8 0 / Ground:2");
    std::string errors;
    for (const LogEntryRecorder::Entry& entry : log.Entries())
        if (entry.text.rfind("Tree removed", 0) == 0)
        {
            errors += entry.text.substr(0, entry.text.find('\n')) + ";";
            EXPECT_EQ(entry.instanceID, data->GetInstanceID());
        }
    EXPECT_EQ(errors,
              "Tree removed: invalid prototype 3;Tree removed: invalid prototype 5;"
              "Tree removed: invalid prototype 7;");
}

TEST_F(TerrainScripts, NullTreesAreRefusedAndAnEmptyListFellsEveryTree)
{
    MakeTerrain("Ground");
    TreeInstance tree{};
    data->GetTreeDatabase().GetInstances().push_back(tree);
    // The null array changes nothing; the empty one fells every tree and is announced.
    EXPECT_EQ(Call("Fell", data), "1[0,0,0 #0]|0[] / NullReferenceException: (null) Ground:2");
}

TEST_F(TerrainScripts, ALoadedAssetRebuildsItsUsersTwiceAndTellsThemOfItsEnd)
{
    MakeTerrain("A");
    MakeTerrain("B");
    data->OnAfterLoad(0);
    // Once from the tree database's refresh, once from the asset itself.
    EXPECT_EQ(Take(), "B:8 A:8 B:8 A:8");
    DestroySingleObject(data);
    data = nullptr;
    EXPECT_EQ(Take(), "B:256 A:256");
}

TEST_F(TerrainScripts, TheActiveTerrainIsTheFirstEnabledOne)
{
    EXPECT_EQ(Call("Active", nullptr), "none");
    Terrain* first = MakeTerrain("First");
    Terrain* second = MakeTerrain("Second");
    EXPECT_EQ(Call("Active", nullptr), "First");
    first->SetEnabled(false);
    EXPECT_EQ(Call("Active", nullptr), "Second");
    EXPECT_FALSE(data->HasUser(first->GetGameObject()));
    first->SetEnabled(true);
    EXPECT_EQ(Call("Active", nullptr), "Second");
    EXPECT_TRUE(data->HasUser(first->GetGameObject()));
    second->SetEnabled(false);
    first->SetEnabled(false);
    EXPECT_EQ(Call("Active", nullptr), "none");
}

TEST_F(TerrainScripts, ADestroyedAssetRaisesWithoutText)
{
    TerrainData* doomed = MakeLiveObject<TerrainData>();
    ScriptingInvocation call(FixtureMethod("TerrainQueries", "Dead"));
    call.arguments.AddObject(ScriptingWrapperFor(doomed));
    DestroySingleObject(doomed);
    ScriptingException* exception = nullptr;
    EXPECT_EQ(ScriptingStringToUTF8(call.Invoke(&exception)), "NullReferenceException:");
}

TEST_F(TerrainScripts, UsersAreASortedSetToldInIdOrderWhileTheyLive)
{
    Terrain* a = MakeTerrain("A");
    Terrain* b = MakeTerrain("B");
    Vantu::GameObject* gone = MakeGameObject("Gone");
    EXPECT_TRUE(data->AddUser(gone));
    EXPECT_FALSE(data->AddUser(a->GetGameObject()));
    EXPECT_FALSE(data->RemoveUser(nullptr));
    EXPECT_TRUE(data->AddUser(nullptr));
    EXPECT_TRUE(data->RemoveUser(nullptr));
    DestroyObjectHighLevel(gone, true);
    // Run-time objects have negative ids, later ones lower: B is told first.
    data->NotifyUsers(kTreeInstancesChanged | kPatchErrorsChanged);
    EXPECT_EQ(Take(), "B:6 A:6");
    EXPECT_EQ(a->GetPendingChanges(), kTreeInstancesChanged | kPatchErrorsChanged);
    data->NotifyUsers(kRebuildAll);
    EXPECT_EQ(Take(), "B:8 A:8");
    EXPECT_EQ(b->GetPendingChanges(), kTreeInstancesChanged | kPatchErrorsChanged);
}

TEST_F(TerrainScripts, UsersChangedWhileTheyAreToldAreEachToldOnceWhileTheyUseTheData)
{
    Terrain* a = MakeTerrain("A");
    Terrain* b = MakeTerrain("B", "TerrainUserChanger");
    EXPECT_TRUE(data->HasUser(a->GetGameObject()));
    auto arm = [&](const char* action)
    {
        ScriptingInvocation call(FixtureMethod("TerrainUserChanger", "Arm"));
        call.arguments.AddString(action);
        ScriptingException* exception = nullptr;
        call.Invoke(&exception);
        ASSERT_EQ(exception, nullptr);
    };
    // B is told first and leaves: A, after it, is still told.
    arm("leave");
    data->NotifyUsers(kTreeInstancesChanged);
    EXPECT_EQ(Take(), "B:2 A:2");
    EXPECT_FALSE(data->HasUser(b->GetGameObject()));

    // B, back, brings in C, which comes before it in the list: B is not told
    // twice, and C waits for the next announcement.
    b->SetEnabled(true);
    Terrain* c = MakeTerrain("C");
    c->SetEnabled(false);
    arm("enable");
    data->NotifyUsers(kTreeInstancesChanged);
    EXPECT_EQ(Take(), "B:2 A:2");
    EXPECT_TRUE(data->HasUser(c->GetGameObject()));
    data->NotifyUsers(kTreeInstancesChanged);
    EXPECT_EQ(Take(), "C:2 B:2 A:2");
}

TEST(TerrainHeights, TheManagerAnswersHeightsInsideTheTerrainOnly)
{
    EnsureEngineClassesInitialized();
    TerrainData* data = MakeLiveObject<TerrainData>();
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(3, 3);
    heightmap.SetScale(Vector3f(4, 100, 4));
    heightmap.SetRawHeight(1, 0, 32766);  // x = 4, z = 0 at full height
    heightmap.SetRawHeight(9, 9, 1);      // outside: nothing
    TerrainManager manager;
    const Vector3f corner(10, 5, 20);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f point;
        bool found;
        float height;
    } cases[] = {
        {{10, 0, 20}, true, 5},    {{14, 0, 20}, true, 105},   {{12, 0, 20}, true, 55},
        {{12, 0, 22}, true, 5},    {{13, 0, 21}, true, 55},    {{18, 0, 28}, true, 5},
        {{9.9f, 0, 20}, false, 0}, {{10, 0, 28.1f}, false, 0}, {{nan, 0, 20}, false, 0},
    };
    for (const Case& c : cases)
    {
        float height = -1;
        EXPECT_EQ(manager.GetInterpolatedHeight(data, corner, c.point, height), c.found)
            << c.point.x << "," << c.point.z;
        if (c.found)
        {
            EXPECT_NEAR(height, c.height, 1e-3f) << c.point.x << "," << c.point.z;
        }
    }
    float height = 0;
    EXPECT_FALSE(manager.GetInterpolatedHeight(nullptr, corner, corner, height));
    Terrain* notData = MakeLiveObject<Terrain>();
    EXPECT_FALSE(manager.GetInterpolatedHeight(notData, corner, corner, height));
    DestroySingleObject(notData);
    heightmap.SetResolution(1, 1);
    EXPECT_FALSE(manager.GetInterpolatedHeight(data, corner, corner, height));
    DestroySingleObject(data);
}
