/*
 * Checks how the GI scene registry serves its clients and how light and environment changes are
 * detected. Recording clients append what they are asked to a log shared through the fixture, so
 * one comparison covers both the calls made and their order across clients. Tests change lights,
 * ambient settings, masks or phases between calls to the static Update() and look at what was
 * reported. The last test exercises the sorted light set and the set comparison directly, without
 * a registry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GI/GIEnvironmentInputs.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GI/GIRuntimeManager.h"
#include "Runtime/GI/GISceneManager.h"
#include "Runtime/GI/Tests/GITestSupport.h"

namespace
{
// Records what the registry asks of it into a shared log.
class RecordingClient : public GISceneManagerClient
{
public:
    // The log is held by reference and must outlive the client; in these tests it belongs to the
    // fixture while the clients are locals of the test body.
    RecordingClient(std::string name, int priority, int phases, std::vector<std::string>& log)
        : phases(phases), m_Name(std::move(name)), m_Priority(priority), m_Log(log)
    {
    }
    int32_t GetPriority() override { return m_Priority; }
    int32_t GetUpdatePhases() override { return phases; }
    bool IsActive() override { return active; }
    int32_t GetLightSelectionMask() override { return mask; }
    void LoadSceneData(const std::string& path) override { m_Log.push_back(m_Name + " load " + path); }
    void PreUpdate() override { m_Log.push_back(m_Name + " pre"); }
    void Update() override { m_Log.push_back(m_Name + " update"); }
    // Recorded first and then forwarded, as in UpdateLights() and UpdateEnvironment(), so the base
    // class behaviour still runs and the tests can inspect the light set and environment hash it
    // exposes.
    void Reset() override
    {
        m_Log.push_back(m_Name + " reset");
        GISceneManagerClient::Reset();
    }
    void UpdateLights(const GILightChanges& changes, int32_t selected) override
    {
        lastChanges = changes;
        lastSelected = selected;
        ++lightCalls;
        m_Log.push_back(m_Name + " lights");
        GISceneManagerClient::UpdateLights(changes, selected);
    }
    void UpdateEnvironment(const Hash128& hash) override
    {
        ++environmentCalls;
        m_Log.push_back(m_Name + " environment");
        GISceneManagerClient::UpdateEnvironment(hash);
    }

    // Public and mutable, so a test can change what the client asks for between updates or even in
    // the middle of one.
    int phases;
    bool active = true;
    int mask = 3;
    GILightChanges lastChanges;
    // Starting at -1 separates a client that was never called from one told that no light is
    // selected, which is 0.
    int lastSelected = -1;
    int lightCalls = 0;
    int environmentCalls = 0;

private:
    std::string m_Name;
    int m_Priority;
    std::vector<std::string>& m_Log;
};

// Gives each test a fresh registry. The scene is a member, so its render settings are in place
// before SetUp() and stay until after TearDown(), when the registry is already gone.
class GISceneManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine's own runtime and registry step aside for the test's.
        m_HadRuntime = HasGIRuntimeManager();
        // The registry check that follows relies on this call: with the engine's runtime
        // destroyed, no registry may be left.
        DestroyGIRuntime();
        ASSERT_FALSE(HasGISceneManager());
        GISceneManager::Create();
        ASSERT_TRUE(HasGISceneManager());
    }
    void TearDown() override
    {
        GISceneManager::Destroy();
        EXPECT_EQ(GetGISceneManager(), nullptr);
        // Update() is static and must tolerate being called when no registry exists.
        GISceneManager::Update();
        if (m_HadRuntime)
            CreateGIRuntime();
    }
    bool m_HadRuntime = false;
    GISceneManager& Manager() { return *GetGISceneManager(); }

    GISceneFixture m_Scene;
    std::vector<std::string> m_Log;
};
}  // namespace

TEST_F(GISceneManagerTest, ClientsAreServedPhaseByPhaseInPriorityOrder)
{
    // No client: nothing happens.
    GISceneManager::Update();
    // The clients are added in the order 7, 3, 1 but served by ascending priority, so insertion
    // order cannot make the expectations pass by accident. The phases also interleave: every
    // pre-update comes before the first update. The idle client has priority 1 but no phases, and
    // so is absent from the first log.
    RecordingClient late("seven", 7, 32 | 64, m_Log);
    RecordingClient early("three", 3, 32 | 64, m_Log);
    RecordingClient idle("idle", 1, 0, m_Log);
    Manager().AddClient(&late);
    Manager().AddClient(&early);
    Manager().AddClient(&idle);
    GISceneManager::Update();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"three pre", "seven pre", "three update", "seven update"}));

    // Every client hears of loads and resets, in priority order, phases or not.
    m_Log.clear();
    Manager().LoadSceneData("Levels/cave");
    Manager().Reset();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"idle load Levels/cave", "three load Levels/cave",
                                               "seven load Levels/cave", "idle reset", "three reset", "seven reset"}));

    // Inactive clients are not served.
    m_Log.clear();
    early.active = false;
    late.active = false;
    GISceneManager::Update();
    EXPECT_TRUE(m_Log.empty());

    // Removal keeps the others' order.
    early.active = late.active = true;
    Manager().RemoveClient(&early);
    // Removing a client that is no longer registered must change nothing: two clients remain, not
    // one.
    Manager().RemoveClient(&early);
    ASSERT_EQ(Manager().GetClients().size(), 2u);
    EXPECT_EQ(Manager().GetClients()[0], &idle);
    EXPECT_EQ(Manager().GetClients()[1], &late);
}

// The phase sets are read again for every phase.
TEST_F(GISceneManagerTest, APhaseSetChangedDuringAPhaseCountsForTheLaterPhases)
{
    // Starts with phase 32 alone and adds 64 while its pre-update runs. The log expects the update
    // within the same Update() call, which would fail if the phases were read once at the start.
    struct Switching : RecordingClient
    {
        using RecordingClient::RecordingClient;
        void PreUpdate() override
        {
            RecordingClient::PreUpdate();
            phases = 32 | 64;
        }
    } client("switch", 1, 32, m_Log);
    Manager().AddClient(&client);
    GISceneManager::Update();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"switch pre", "switch update"}));
}

// Follows one client through a sequence of changes, each step building on the selection left by
// the previous one. The call count tells whether a report was made, and the last changes tell what
// was in it.
TEST_F(GISceneManagerTest, LightChangesReachTheClientOnlyWhenTheSelectionChanged)
{
    RecordingClient client("gi", 1, 8, m_Log);
    Manager().AddClient(&client);
    // Mask 3 selects this light with lightmapping 0, although 3 & 0 is 0, so the mask is not a
    // plain bit test against the stored value. The spot at lightmapping 4 needs mask 7.
    Light& point = m_Scene.AddLight(kLightPoint, Vector3f(0, 1, 0), 0);
    Light& spot = m_Scene.AddLight(kLightSpot, Vector3f(3, 1, 0), 4);

    GISceneManager::Update();
    ASSERT_EQ(client.lightCalls, 1);
    EXPECT_EQ(client.lastChanges.additions.size(), 1u) << "mask 3 leaves out lightmapping 4";
    EXPECT_EQ(client.lastChanges.additions[0].instanceID, point.GetInstanceID());
    EXPECT_EQ(client.lastSelected, 1);

    GISceneManager::Update();
    EXPECT_EQ(client.lightCalls, 1) << "an unchanged selection is not reported";

    // A moved light: its old hash goes, its new one comes, in one call.
    const Hash128 before = ComputeLightHash(point);
    point.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 2, 0));
    GISceneManager::Update();
    ASSERT_EQ(client.lightCalls, 2);
    ASSERT_EQ(client.lastChanges.removals.size(), 1u);
    ASSERT_EQ(client.lastChanges.additions.size(), 1u);
    EXPECT_EQ(client.lastChanges.removals[0].hash, before);
    EXPECT_EQ(client.lastChanges.additions[0].hash, ComputeLightHash(point));
    EXPECT_EQ(client.GetLights().Size(), 1u);

    // The only selected light disabled: one removal, no light selected.
    point.SetEnabled(false);
    GISceneManager::Update();
    ASSERT_EQ(client.lightCalls, 3);
    EXPECT_EQ(client.lastChanges.removals.size(), 1u);
    EXPECT_TRUE(client.lastChanges.additions.empty());
    EXPECT_EQ(client.lastSelected, 0);
    EXPECT_EQ(client.GetLights().Size(), 0u);

    // A mask that takes in lightmapping 4 selects the spot; after a reset
    // every selected light is an addition again.
    point.SetEnabled(true);
    client.mask = 7;
    GISceneManager::Update();
    EXPECT_EQ(client.GetLights().Size(), 2u);
    // Reset() empties the client's remembered set, so the next comparison starts from nothing:
    // both lights come back as additions and there is nothing to remove.
    Manager().Reset();
    GISceneManager::Update();
    EXPECT_EQ(client.lastChanges.additions.size(), 2u);
    EXPECT_TRUE(client.lastChanges.removals.empty());
    (void)spot;
}

// Change is judged by hash. Two updates with the same ambient give one call, doubling the
// intensity gives the second, and a reset clears the remembered hash so that the unchanged
// environment is reported a third time.
TEST_F(GISceneManagerTest, TheEnvironmentIsReportedOncePerChange)
{
    RecordingClient client("gi", 1, 16, m_Log);
    Manager().AddClient(&client);
    m_Scene.SetAmbient(3, 1.0f, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1));
    GISceneManager::Update();
    GISceneManager::Update();
    EXPECT_EQ(client.environmentCalls, 1);
    EXPECT_EQ(client.GetLastEnvironmentHash(), ComputeEnvironmentHash());
    m_Scene.SetAmbient(3, 2.0f, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1));
    GISceneManager::Update();
    EXPECT_EQ(client.environmentCalls, 2);
    Manager().Reset();
    EXPECT_EQ(client.GetLastEnvironmentHash(), Hash128());
    GISceneManager::Update();
    EXPECT_EQ(client.environmentCalls, 3);
}

TEST(GISortedLightSet, EqualHashesCollapseAndTheContentHashChainsTheSortedHashes)
{
    GISortedLightSet set;
    EXPECT_EQ(set.GetContentHash(), Hash128());
    // Inserted as 9, 2, 9: the repeated hash is dropped although its second value differs, leaving
    // two entries with 2 in front.
    set.Insert({MakeHash128(9, 0), 1});
    set.Insert({MakeHash128(2, 5), 2});
    set.Insert({MakeHash128(9, 0), 3});
    ASSERT_EQ(set.Size(), 2u);
    EXPECT_EQ(GetHash128First(set.GetSorted()[0].hash), 2u);
    // The expected value chains 2 and then 9, the sorted order, so the content hash does not
    // depend on the order of insertion.
    Hash128 expected;
    ChainHash128(expected, MakeHash128(2, 5).bytes, 16);
    ChainHash128(expected, MakeHash128(9, 0).bytes, 16);
    EXPECT_EQ(set.GetContentHash(), expected);
    EXPECT_TRUE(set.RemoveHash(MakeHash128(2, 5)));
    EXPECT_FALSE(set.RemoveHash(MakeHash128(2, 5)));
    EXPECT_EQ(set.Size(), 1u);

    GISortedLightSet a, b;
    a.Insert({MakeHash128(1, 0), 1});
    a.Insert({MakeHash128(3, 0), 3});
    b.Insert({MakeHash128(3, 0), 3});
    b.Insert({MakeHash128(2, 0), 2});
    GILightChanges changes;
    // Going from {1, 3} to {2, 3} removes 1 and adds 2; the shared 3 appears in neither list,
    // hence a count of 2.
    CompareGILightSets(a, b, changes);
    ASSERT_EQ(changes.Count(), 2u);
    EXPECT_EQ(GetHash128First(changes.removals[0].hash), 1u);
    EXPECT_EQ(GetHash128First(changes.additions[0].hash), 2u);
}
