/*
 * Loads, replaces and unloads navigation data through a manager and checks what is left after each
 * step. The fixture swaps the process's manager for a fresh one, and data objects made through its
 * helper are kept in a list for destruction at the end. A load returns a surface number, or 0 when
 * it is refused, and later calls name the surface by that number. A second fixture adds scene
 * settings objects, which load data for levels and give it back when destroyed. The store uses the
 * asset's own tile bytes, so the order in which assets, settings and manager go away matters
 * throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObsolete.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Navigation/Tests/NavMeshDataTestWriter.h"
#include "Runtime/Navigation/Tests/NavigationTestFixture.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// A manager of the test's own in place of the process's.
class NavigationManager : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    // Records whether a manager existed before dropping it, so that TearDown brings one back just
    // in that case. The one brought back is new and holds none of the surfaces loaded earlier.
    void SetUp() override
    {
        m_HadManager = GetNavMeshManager() != nullptr;
        CleanupNavMeshManager();
        InitializeNavMeshManager();
        m_Manager = GetNavMeshManager();
    }
    // Assets go while the manager is still alive, because destroying an asset unloads its surfaces
    // and their tiles point into the asset's memory. Cleaning up the manager first would change
    // what these destructions meet.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        CleanupNavMeshManager();
        if (m_HadManager)
            InitializeNavMeshManager();
    }
    // Makes a grid asset, four tiles with the default arguments, and hands its ownership to
    // m_Objects. A test that destroys such an asset itself has to take it out of the list first,
    // or TearDown would destroy it a second time.
    NavMeshData* Data(int side = 2, int cells = 2)
    {
        NavMeshData* data = MakeLiveObject<NavMeshData>();
        FillNavMeshDataGrid(*data, side, cells);
        m_Objects.push_back(data);
        return data;
    }
    // The manager has no store when nothing is loaded, so a missing store counts as zero tiles.
    int TileCount() const { return m_Manager->GetStore() != nullptr ? m_Manager->GetStore()->GetTileCount() : 0; }

    bool m_HadManager = false;
    NavMeshManager* m_Manager = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(NavigationManager, TilesAreUsedInPlaceAndSurfacesNumberFromOne)
{
    NavMeshData* data = Data();
    EXPECT_EQ(m_Manager->LoadData(*data), 1);
    ASSERT_NE(m_Manager->GetStore(), nullptr);
    EXPECT_NE(m_Manager->GetQuery(), nullptr);
    ASSERT_NE(m_Manager->GetHeightQuery(), nullptr);
    EXPECT_FLOAT_EQ(m_Manager->GetHeightQuery()->GetVerticalOffset(), 0.5f * 1.05f);
    ASSERT_NE(m_Manager->GetCrowd(), nullptr);
    EXPECT_EQ(m_Manager->GetCrowd()->GetAvoidanceParams(2).divisions, 5);
    EXPECT_EQ(m_Manager->GetCrowd()->GetAvoidanceParams(3).depth, 3);
    EXPECT_EQ(TileCount(), 4);
    const NavTile* tile = m_Manager->GetStore()->FindTile(1, 1, 0);
    ASSERT_NE(tile, nullptr);
    // Equal pointers show that the store reads the asset's bytes directly instead of a copy. The
    // asset therefore has to outlive its surface, unless the surface is unloaded as the asset
    // goes.
    EXPECT_EQ(tile->data, m_Manager->FindSourceTile(1, 1, 0)->m_MeshData.data());
    const NavMeshSurfaceRecord& record = m_Manager->GetSurfaces().at(1);
    EXPECT_EQ(record.tiles.size(), 4u);
    EXPECT_EQ(record.tiles[1], uint64_t(1));
    EXPECT_EQ(record.connections.size(), 1u);

    // The same asset again: a second surface with tiles at the same places.
    EXPECT_EQ(m_Manager->LoadData(*data), 2);
    EXPECT_EQ(TileCount(), 8);
    // The surface number is part of a tile's key, so place (1, 0) exists once for each surface and
    // the two tiles are different objects.
    EXPECT_NE(m_Manager->GetStore()->FindTile(2, 1, 0), tile);
    // The same asset is loaded twice, but the set holds its instance ID once.
    std::set<int32_t> loaded;
    m_Manager->CollectLoadedData(loaded);
    EXPECT_EQ(loaded, (std::set<int32_t>{data->GetInstanceID()}));
    dynamic_array<NavMeshTileBounds> bounds;
    m_Manager->CollectTileBounds(bounds);
    ASSERT_EQ(bounds.size(), 8u);
    // Bounds are listed surface by surface: indices 0 to 3 belong to surface 1 and 4 to 7 to
    // surface 2. Index 5 is thus the second tile of surface 2, whose tileX is 1.
    EXPECT_EQ(bounds[5].surfaceId, 2);
    EXPECT_EQ(bounds[5].tileX, 1);

    m_Manager->UnloadSurface(1);
    EXPECT_EQ(TileCount(), 4);
    EXPECT_EQ(m_Manager->GetStore()->FindTile(1, 1, 0), nullptr);
    // With the last surface the store and both queries go as well, while the crowd stays. Callers
    // have to expect a null store whenever nothing is loaded.
    m_Manager->UnloadSurface(2);
    EXPECT_EQ(m_Manager->GetStore(), nullptr);
    EXPECT_EQ(m_Manager->GetQuery(), nullptr);
    EXPECT_EQ(m_Manager->GetHeightQuery(), nullptr);
    EXPECT_NE(m_Manager->GetCrowd(), nullptr);
    // Once everything is unloaded, numbering starts over, so a surface number kept from before the
    // last unload may name a different surface now.
    EXPECT_EQ(m_Manager->LoadData(*data), 1);
}

// An asset without tiles cannot start a navigation mesh, but beside other data it gets a surface
// of its own that carries just its connections.
TEST_F(NavigationManager, DataWithoutTilesLoadsOnlyBesideOtherData)
{
    NavMeshData* empty = Data();
    empty->GetNavMeshTiles().clear();
    BaseClassesLogCapture log;
    EXPECT_EQ(m_Manager->LoadData(*empty), 0);
    EXPECT_EQ(m_Manager->GetStore(), nullptr);
    // The refused load left numbering at its start, so this asset gets 1 and the empty one gets 2
    // afterwards.
    EXPECT_EQ(m_Manager->LoadData(*Data()), 1);
    EXPECT_EQ(m_Manager->LoadData(*empty), 2);
    EXPECT_EQ(m_Manager->GetSurfaces().at(2).tiles.size(), 0u);
    EXPECT_EQ(m_Manager->GetSurfaces().at(2).connections.size(), 1u);
    // Returning 0 for an empty first asset is no error, so callers cannot count on a log message
    // to explain a 0.
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(NavigationManager, BakeSettingsMustMatchWithinTheTolerance)
{
    struct Case
    {
        const char* what;
        // A pointer to member lets one loop change a different setting in each row.
        float NavMeshParams::*field;
        float delta;
        bool loads;
    };
    // Cell size may differ by 0.5 and the data still loads, as it is not among the compared
    // settings. For the radius, a difference of 0.5e-5 passes and 2e-5 does not, so the tolerance
    // lies between them. The height row uses a negative delta, which shows that a smaller value is
    // refused as well.
    const Case cases[] = {
        {"cell size differs", &NavMeshParams::cellSize, 0.5f, true},
        {"radius within", &NavMeshParams::walkableRadius, 0.5e-5f, true},
        {"radius beyond", &NavMeshParams::walkableRadius, 2e-5f, false},
        {"tile size beyond", &NavMeshParams::tileSize, 1e-4f, false},
        {"height beyond", &NavMeshParams::walkableHeight, -1e-4f, false},
        {"climb beyond", &NavMeshParams::walkableClimb, 1e-4f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row starts from an empty manager, so the first asset becomes surface 1 and the
        // second one would become 2.
        m_Manager->CleanupNavMesh();
        ASSERT_EQ(m_Manager->LoadData(*Data()), 1);
        NavMeshData* other = Data();
        // The parameters are changed in a copy and written back, so the other asset differs from
        // the loaded one in this one field.
        NavMeshParams params = other->GetNavMeshParams();
        params.*c.field += c.delta;
        other->SetNavMeshParams(params);
        BaseClassesLogCapture log;
        EXPECT_EQ(m_Manager->LoadData(*other), c.loads ? 2 : 0);
        EXPECT_EQ(log.Errors().empty(), c.loads);
        if (!c.loads)
        {
            EXPECT_EQ(log.Errors()[0],
                      "Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.");
            // A refusal leaves the data that was already loaded in place.
            EXPECT_EQ(m_Manager->GetSurfaces().size(), 1u);
        }
    }
}

// Loading is all or nothing: tiles added before the bad one have to be taken out again, and
// surfaces loaded earlier must stay as they were.
TEST_F(NavigationManager, AFailingTileLeavesNothingOfItsData)
{
    struct Case
    {
        const char* what;
        int damage;  // 0 magic, 1 version, 2 size, 3 duplicate
        const char* message;
    };
    // The reported number is the index in the asset's tile list with empty entries counted. After
    // the insertion below, index 0 is empty, 1 and 2 are sound and 3 is damaged, hence #3.
    const Case cases[] = {
        {"wrong magic", 0, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"wrong version", 1, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"sections do not add up", 2, "Loading NavMesh tile #3 failed. Error code: 80000000"},
        {"a tile twice", 3, "Loading NavMesh tile #3 failed. Error code: 80000000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Manager->CleanupNavMesh();
        ASSERT_EQ(m_Manager->LoadData(*Data(1, 2)), 1);
        const int firstTiles = TileCount();
        NavMeshData* second = Data(2, 2);
        // An empty tile first: positions count the tiles skipped.
        std::vector<NavMeshTileData>& tiles = second->GetNavMeshTiles();
        tiles.insert(tiles.begin(), NavMeshTileData());
        // Taken after the insertion, since inserting moves the elements and may reallocate the
        // vector, which would leave an earlier reference dangling.
        dynamic_array<uint8_t>& bytes = tiles[3].m_MeshData;
        NavTileHeader* header = reinterpret_cast<NavTileHeader*>(bytes.data());
        // The first two cases overwrite the header in place. The third adds one byte, so the
        // length no longer matches the sections. The last copies tile 1, which makes two tiles
        // claim the same place.
        if (c.damage == 0)
            header->magic = 0x12345678;
        else if (c.damage == 1)
            header->version = 15;
        else if (c.damage == 2)
            bytes.push_back(0);
        else
            bytes = tiles[1].m_MeshData;
        BaseClassesLogCapture log;
        EXPECT_EQ(m_Manager->LoadData(*second), 0);
        EXPECT_EQ(log.Errors(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(TileCount(), firstTiles);
        EXPECT_EQ(m_Manager->GetSurfaces().size(), 1u);
        // The tile at (0, 0) sits at index 1 and was added before the failure at index 3, so
        // finding nothing here proves the rollback.
        EXPECT_EQ(m_Manager->GetStore()->FindTile(2, 0, 0), nullptr);
        // The counter moved on.
        EXPECT_EQ(m_Manager->LoadData(*Data(1, 2)), 3);

        // The same failure as first data cleans everything up.
        m_Manager->CleanupNavMesh();
        BaseClassesLogCapture again;
        // This time no earlier surface keeps the store alive, so the failed load has to remove the
        // store it created.
        EXPECT_EQ(m_Manager->LoadData(*second), 0);
        EXPECT_EQ(m_Manager->GetStore(), nullptr);
    }
}

// Fails the load at each allocation in turn. The budget is the number of allocations that may
// succeed, and it grows by one per round until a load gets through, so each failure point is
// visited without the test knowing where they are.
TEST_F(NavigationManager, EveryCreationStepThatFailsIsReportedAndCleanedUp)
{
    NavMeshData* data = Data();
    std::vector<std::string> steps;
    int budget = 0;
    for (; budget < 5000; ++budget)
    {
        NavTestHooks::Install();
        NavTestHooks::AllocationsLeft() = budget;
        BaseClassesLogCapture log;
        const int id = m_Manager->LoadData(*data);
        // Lifts the limit straight after the load, so that the checks and the next round's setup
        // do not run into it.
        NavTestHooks::AllocationsLeft() = -1;
        if (id != 0)
            break;
        ASSERT_FALSE(log.Errors().empty());
        EXPECT_EQ(m_Manager->GetStore(), nullptr);
        EXPECT_EQ(m_Manager->GetQuery(), nullptr);
        EXPECT_EQ(m_Manager->GetHeightQuery(), nullptr);
        // Neighbouring budgets often fail in the same step with the same message. Recording a
        // message just when it differs from the last one keeps one entry for a run of equal
        // failures.
        if (steps.empty() || steps.back() != log.Errors()[0])
            steps.push_back(log.Errors()[0]);
    }
    // The manager keeps its tiles: hooks that free them stay until it goes.
    NavTestHooks::Install();
    // Reaching 5000 would mean that no load succeeded, and the loop would have ended without
    // proving anything about the later steps.
    EXPECT_LT(budget, 5000);
    const std::vector<std::string> expected = {
        "Creating NavMesh failed: 'Out of memory'", "Creating NavMesh failed: 'Initialization'",
        "Creating NavMesh failed: 'Query allocation'", "Creating NavMesh failed: 'Crowd initialization'",
        "Loading NavMesh failed - out of memory."};
    ASSERT_GE(steps.size(), expected.size());
    // Each expected message has to turn up somewhere, and others may appear between them. Just the
    // first is tied to a position, because a budget of 0 fails at the very first allocation.
    for (const std::string& step : expected)
        EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;
    EXPECT_EQ(steps[0], expected[0]);
}

TEST_F(NavigationManager, DestroyingAnAssetUnloadsEverySurfaceOfIt)
{
    NavMeshData* kept = Data();
    NavMeshData* twice = Data();
    NavMeshData* idle = Data();
    ASSERT_EQ(m_Manager->LoadData(*kept), 1);
    ASSERT_EQ(m_Manager->LoadData(*twice), 2);
    ASSERT_EQ(m_Manager->LoadData(*twice), 3);
    // Taken off the list before it is destroyed, as TearDown destroys whatever is still listed.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), idle));
    DestroySingleObject(idle);
    // The idle asset was never loaded, so its destruction must leave all three surfaces alone.
    EXPECT_EQ(m_Manager->GetSurfaces().size(), 3u);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), twice));
    DestroySingleObject(twice);
    // Surfaces 2 and 3 both came from the destroyed asset and go together, which leaves surface 1
    // with its four tiles.
    EXPECT_EQ(m_Manager->GetSurfaces().size(), 1u);
    EXPECT_EQ(m_Manager->GetSurfaces().count(1), 1u);
    EXPECT_EQ(TileCount(), 4);
}

// The scene settings over the test's manager, in a table of their own.
class NavigationSceneSettings : public NavigationManager
{
protected:
    // The table is opened after the base set-up and closed before the base tear-down, so the
    // test's manager exists for the table's whole lifetime.
    void SetUp() override
    {
        NavigationManager::SetUp();
        m_Table.reset(new ManagerTableScope());
    }
    void TearDown() override
    {
        m_Table.reset();
        NavigationManager::TearDown();
    }
    // The settings object is not added to m_Objects. Each test has to destroy it, or let level
    // integration do so, before the fixture ends. Passing null makes settings without data.
    NavMeshSettings* Settings(NavMeshData* data)
    {
        NavMeshSettings* settings = MakeLiveObject<NavMeshSettings>();
        if (data != nullptr)
            settings->SetNavMeshData(PPtr<NavMeshData>(data));
        return settings;
    }
    std::unique_ptr<ManagerTableScope> m_Table;
};

TEST_F(NavigationSceneSettings, ASceneLoadsItsDataAndAReplacementWithoutDataClearsIt)
{
    const int live = NavMeshSettings::GetLiveCount();
    ASSERT_EQ(live, 0);
    NavMeshData* data = Data();
    NavMeshSettings* first = Settings(data);
    SetManagerSlot(kNavMeshSettingsSlot, first);
    first->OnAfterLoad(0);
    EXPECT_EQ(first->GetLoadedLevels().size(), 1u);
    EXPECT_NE(m_Manager->GetStore(), nullptr);
    EXPECT_TRUE(first->HasNavMeshData());

    // Replacing: the old object goes first.
    DestroySingleObject(first);
    // The settings object unloads the surfaces it loaded when it is destroyed. If the replacement
    // loaded first, both would be present for a while, so the test keeps the order destroy,
    // create, load.
    EXPECT_EQ(m_Manager->GetStore(), nullptr);
    NavMeshSettings* replacement = Settings(data);
    SetManagerSlot(kNavMeshSettingsSlot, replacement);
    replacement->OnAfterLoad(0);
    EXPECT_NE(m_Manager->GetStore(), nullptr);
    DestroySingleObject(replacement);

    NavMeshSettings* without = Settings(nullptr);
    // This surface is loaded straight through the manager, so no settings object owns it. Loading
    // a scene without data clears it all the same.
    m_Manager->LoadData(*data);
    without->OnAfterLoad(0);
    EXPECT_EQ(m_Manager->GetStore(), nullptr);
    EXPECT_FALSE(without->HasNavMeshData());
    DestroySingleObject(without);
    EXPECT_EQ(NavMeshSettings::GetLiveCount(), live);
}

// Settings of an additively loaded level hand their data to the active settings, which record one
// surface number per level name. The extra settings object is then destroyed.
TEST_F(NavigationSceneSettings, AdditiveLevelsMergeOncePerLevelName)
{
    NavMeshData* data = Data();
    NavMeshData* extra = Data();
    NavMeshSettings* active = Settings(data);
    SetManagerSlot(kNavMeshSettingsSlot, active);
    active->OnAfterLoad(0);

    // The second round integrates the same level name again. The counts and the surface number
    // stay as they were, so a name already recorded does not load its data twice.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        NavMeshSettings* additive = Settings(extra);
        EXPECT_EQ(NavMeshSettings::GetLiveCount(), 2);
        additive->OnAfterLoad(1);
        // The array mixes the asset with the settings object, so integration has to pick out the
        // settings among the level's other objects.
        Object* loaded[] = {data, additive};
        NavMeshSettings::IntegrateLoadedLevel("Caves", loaded, 2, 1);
        EXPECT_EQ(NavMeshSettings::GetLiveCount(), 1);
        EXPECT_EQ(active->GetLoadedLevels().size(), 2u);
        // The active scene's data took surface 1, so the first additive level is recorded with 2.
        EXPECT_EQ(active->GetLoadedLevels().at("Caves"), 2);
        EXPECT_EQ(m_Manager->GetSurfaces().size(), 2u);
    }

    // An additive level without data: its object goes, nothing loads.
    NavMeshSettings* bare = Settings(nullptr);
    Object* loaded[] = {bare};
    NavMeshSettings::IntegrateLoadedLevel("Empty", loaded, 1, 5);
    EXPECT_EQ(NavMeshSettings::GetLiveCount(), 1);
    EXPECT_EQ(active->GetLoadedLevels().count("Empty"), 0u);

    // The dependency walk keeps every loaded asset reachable.
    m_Manager->LoadData(*data);
    // Keeps the IDs in the order they are visited and returns them unchanged, so the walk does not
    // alter the settings' references.
    struct Collect : GenerateIDFunctor
    {
        std::vector<int32_t> ids;
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            ids.push_back(id);
            return id;
        }
    } collect;
    RemapPPtrTransfer walk(0x2002000, false);
    walk.SetGenerateIDFunctor(&collect);
    active->VirtualTransferRemapPPtrs(walk);
    const int32_t a = data->GetInstanceID(), b = extra->GetInstanceID();
    // The settings' own reference comes first, then the loaded assets in ascending order without
    // repeats. With a = 5 and b = 3 the list would be 5, 3, 5: the asset appears once as the field
    // and once as loaded, although two surfaces use it.
    EXPECT_EQ(collect.ids, (std::vector<int32_t>{a, std::min(a, b), std::max(a, b)}));
    RemapPPtrTransfer plain(0, false);
    collect.ids.clear();
    plain.SetGenerateIDFunctor(&collect);
    active->VirtualTransferRemapPPtrs(plain);
    // Without those flags the walk visits just the serialized reference, so the loaded assets are
    // left out.
    EXPECT_EQ(collect.ids, (std::vector<int32_t>{a}));

    // Only the surfaces it loaded go with it.
    DestroySingleObject(active);
    // Surfaces 1 and 2 were loaded through the settings and go with them. Surface 3, loaded
    // directly by the test, remains.
    EXPECT_EQ(m_Manager->GetSurfaces().size(), 1u);
}

TEST_F(NavigationSceneSettings, ADeletedAssetCountsAsNoData)
{
    // Created without the Data helper, because the test destroys the asset itself and it must not
    // be in m_Objects.
    NavMeshData* data = MakeLiveObject<NavMeshData>();
    NavMeshSettings* settings = Settings(data);
    DestroySingleObject(data);
    // The settings still hold a reference, but it no longer leads to a live object. The check
    // therefore has to resolve the reference, and loading then records no level.
    EXPECT_FALSE(settings->HasNavMeshData());
    settings->OnAfterLoad(0);
    EXPECT_TRUE(settings->GetLoadedLevels().empty());
    DestroySingleObject(settings);
}
}  // namespace

namespace
{
// The settings as version 1 stored them: the former asset's reference first.
struct OldNavMeshSettings
{
    PPtr<NavMeshObsolete> navMesh;
    PPtr<NavMeshData> data;
    template <class T>
    void Transfer(T& transfer)
    {
        // The version and the field names go into the type tree, and the reader uses them to match
        // the stored data to the current settings. Changing either would make this stand for a
        // different file.
        transfer.SetVersion(1);
        transfer.Transfer(navMesh, "m_NavMesh");
        transfer.Transfer(data, "m_NavMeshData");
    }
};

TEST_F(NavigationSceneSettings, VersionOneFilesAskForARebakeOnlyWhenTheyNameTheOldAsset)
{
    NavMeshObsolete* obsolete = MakeLiveObject<NavMeshObsolete>();
    m_Objects.push_back(obsolete);
    NavMeshData* data = Data();
    for (bool named : {false, true})
    {
        SCOPED_TRACE(named ? "old asset named" : "no old asset");
        OldNavMeshSettings old;
        if (named)
            old.navMesh = PPtr<NavMeshObsolete>(obsolete);
        old.data = PPtr<NavMeshData>(data);
        TypeTree tree;
        // The tree describes the old layout and the bytes are written from the same object, so the
        // two agree and the safe read can convert between layouts.
        GenerateRecordTree(old, "NavMeshSettings", tree);
        const std::vector<uint8_t> bytes = SerializeWrite(old);
        // Starts without data, so the reference checked after the read can have come just from the
        // bytes.
        NavMeshSettings* settings = Settings(nullptr);
        BaseClassesLogCapture log;
        SerializeTestBytes source(bytes, 8);
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        settings->VirtualTransferSafeRead(transfer);
        transfer.GetCachedReader().End();
        EXPECT_EQ(log.Errors(), named ? std::vector<std::string>{"NavMesh asset format has changed. Please rebake the "
                                                                 "NavMesh data."}
                                      : std::vector<std::string>{});
        // The data reference is read in both rounds. Naming the old asset adds the message but
        // does not stop the rest from loading.
        EXPECT_EQ(settings->GetNavMeshData().GetInstanceID(), data->GetInstanceID());
        DestroySingleObject(settings);
    }
}
}  // namespace

namespace
{
TEST_F(NavigationManager, ReplacedTilesAreFoundByPlaceAndSourceTilesComeBack)
{
    NavMeshData* data = Data();
    const int id = m_Manager->LoadData(*data);
    // Installed before any carved block is made, so that the hooks see these blocks being freed.
    NavTestHooks::Install();
    // A carved stand-in for tile (1, 0): the store owns and frees it.
    const NavMeshTileData* source = m_Manager->FindSourceTile(id, 1, 0);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(m_Manager->FindSourceTile(id, 5, 5), nullptr);
    EXPECT_EQ(m_Manager->FindSourceTile(id + 1, 1, 0), nullptr);
    // Takes the tile out of the store but not out of the asset, so the source pointer found above
    // stays valid and its bytes are copied next.
    m_Manager->RemoveTileAt(id, 1, 0);
    EXPECT_EQ(m_Manager->GetStore()->FindTile(id, 1, 0), nullptr);
    std::vector<unsigned char> blob(source->m_MeshData.begin(), source->m_MeshData.end());
    // The copy must come from tile memory, because the store takes the block over and frees it
    // with the matching function.
    unsigned char* carved = CopyToNavTileMemory(blob);
    EXPECT_EQ(m_Manager->AddCarvedTile(carved, int(blob.size()), id), kNavMeshSuccess);
    EXPECT_EQ(m_Manager->GetStore()->FindTile(id, 1, 0)->data, carved);

    // A refused carved tile is freed at once.
    unsigned char* twice = CopyToNavTileMemory(blob);
    // The place is already taken by the first carved tile, so the add fails. Ownership passes even
    // then, and the caller must not free or reuse the block after the call.
    EXPECT_TRUE(NavMeshStatusFailed(m_Manager->AddCarvedTile(twice, int(blob.size()), id)));
    EXPECT_EQ(NavTestHooks::Freed().back(), twice);

    // Restoring puts the source bytes back in place of the carved ones, once.
    EXPECT_EQ(m_Manager->RestoreSourceTile(id, 1, 0), kNavMeshSuccess);
    const std::vector<void*>& freedBlocks = NavTestHooks::Freed();
    EXPECT_NE(std::find(freedBlocks.begin(), freedBlocks.end(), carved), freedBlocks.end());
    EXPECT_EQ(m_Manager->GetStore()->FindTile(id, 1, 0)->data, source->m_MeshData.data());
    // A second restore finds the source tile already in place. It reports success and frees
    // nothing, so repeated calls are harmless to the asset's bytes.
    const size_t freed = NavTestHooks::Freed().size();
    EXPECT_EQ(m_Manager->RestoreSourceTile(id, 1, 0), kNavMeshSuccess);
    EXPECT_EQ(NavTestHooks::Freed().size(), freed);

    // Unloading finds a replaced tile by its place.
    m_Manager->RemoveTileAt(id, 0, 0);
    ASSERT_EQ(m_Manager->AddCarvedTile(
                  CopyToNavTileMemory(std::vector<unsigned char>(data->GetNavMeshTiles()[0].m_MeshData.begin(),
                                                                 data->GetNavMeshTiles()[0].m_MeshData.end())),
                  int(data->GetNavMeshTiles()[0].m_MeshData.size()), id),
              kNavMeshSuccess);
    // The tile at (0, 0) was replaced after loading, so unloading cannot rely on what was added at
    // load time. A tile left behind would keep the store from going away.
    m_Manager->UnloadSurface(id);
    EXPECT_EQ(m_Manager->GetStore(), nullptr);
    NavTestHooks::Install();
}
}  // namespace
