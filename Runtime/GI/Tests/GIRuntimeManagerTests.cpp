/*
 * Exercises the runtime GI manager from end to end by writing precomputed box systems and probe
 * sets to disk, mapping them into atlases and driving the manager. A typical path runs from the
 * fixture's files and mapping through LoadSceneData into the data store, then into the kit and the
 * atlas textures, with Update repairing whatever no longer agrees. The tests share the lightmap
 * settings, which they alter and read back through the manager. Much of the checking is about
 * ownership: reference counts, objects looked up by instance ID after destruction, and messages
 * counted in the captured console text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GI/GIAtlasedSystem.h"
#include "Runtime/GI/GIDebugView.h"
#include "Runtime/GI/GIEnvironmentCapture.h"
#include "Runtime/GI/GIRuntimeManager.h"
#include "Runtime/GI/GIUpdateManager.h"
#include "Runtime/GI/Tests/GIRuntimeTestSupport.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Counts matches that do not overlap, because each search resumes just after the previous match:
// "aa" is found twice in "aaaa", not three times. The part must not be empty, since the step
// forward is its length and the loop would then never move on.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Gives each test its own scene, settings and data folder, plus two input/data hash pairs. The
// input hash names a system in the mapping and, turned into a GUID, in the kit. The data hash
// names its stored data. Tests must pass the right one of the two: the store and the live list are
// searched by data hash, the kit by input GUID.
class GIRuntimeManagerTest : public ::testing::Test
{
protected:
    GIRuntimeSceneFixture m_Scene;
    const Hash128 m_InputA = GIRuntimeSceneFixture::MakeHash(1);
    const Hash128 m_DataA = GIRuntimeSceneFixture::MakeHash(2);
    const Hash128 m_InputB = GIRuntimeSceneFixture::MakeHash(3);
    const Hash128 m_DataB = GIRuntimeSceneFixture::MakeHash(4);

    // Systems A and B side by side in one 32 x 32 atlas (their normal
    // textures are 12 x 8, their outputs 6 x 4).
    void TwoSystemsInOneAtlas()
    {
        // Both systems' files have to be on disk before a load can find them. The last two numbers
        // of a placement are the texel position, so B's output starts at (16, 0) and ends at
        // column 22, well inside the 32 texels.
        m_Scene.WriteBoxSystem(m_InputA, m_DataA);
        m_Scene.WriteBoxSystem(m_InputB, m_DataB);
        m_Scene.Map({{m_InputA, m_DataA, 0, 0, 0}, {m_InputB, m_DataB, 0, 16, 0}}, 1, 32);
    }
};
}  // namespace

TEST_F(GIRuntimeManagerTest, WorkerThreadsFollowTheCPUShare)
{
    GIRuntimeManager manager;
    // The share is multiplied by the cores and rounded down, then kept between one thread and the
    // core count. So 16 cores at 60 percent give 9.6 and thus 9, 4 cores at 0 or -20 percent still
    // give 1, and 250 percent of 4 cores stops at 4.
    struct Case
    {
        int cores, usage, threads;
    } cases[] = {{4, 25, 1}, {8, 50, 4}, {4, 0, 1}, {4, -20, 1}, {4, 100, 4}, {4, 250, 4}, {1, 100, 1}, {16, 60, 9}};
    for (const Case& c : cases)
    {
        m_Scene.settings->SetRuntimeCPUUsage(c.usage);
        EXPECT_EQ(manager.CalculateWorkerThreadCount(c.cores), c.threads) << c.cores << " cores at " << c.usage;
    }
    // Without lightmap settings the share is 25 percent.
    SetManagerSlot(kLightmapSettingsSlot, nullptr);
    EXPECT_EQ(manager.CalculateWorkerThreadCount(8), 2);
    EXPECT_EQ(manager.CalculateWorkerThreadCount(4), 1);
    // The slot lies outside the manager and the fixture, so the settings go back in before the
    // test ends and later code finds them again.
    SetManagerSlot(kLightmapSettingsSlot, m_Scene.settings);
}

TEST_F(GIRuntimeManagerTest, WorkerPropertiesComeFromTheSettingsOrOne)
{
    GIRuntimeManager manager;
    // Held by reference for the whole test. The later expectations read the same object again, so
    // they see what the manager has written into it since and not a snapshot from construction.
    const GIKit::UpdateManagerWorkerProperties& p = manager.GetWorkerProperties();
    // These are the values a manager holds before any settings were applied to it. Note the bounce
    // scale of 0.9, which is neither the settings' value nor the fallback of 1 checked at the end.
    EXPECT_EQ(p.iterationsPerUpdate, 1);
    EXPECT_FLOAT_EQ(p.indirectOutputScale, 1.0f);
    EXPECT_FLOAT_EQ(p.bounceScale, 0.9f);
    EXPECT_FLOAT_EQ(p.reserved0, 0.75f);
    EXPECT_FLOAT_EQ(p.reserved1, 0.0625f);

    GISettings& gi = m_Scene.settings->GetWritableGISettings();
    gi.m_BounceScale = 0.5f;
    gi.m_IndirectOutputScale = 2.0f;
    gi.m_TemporalCoherenceThreshold = 3.0f;
    // Asking for the update manager is what applies the changed settings here: nothing else is
    // called between the writes above and the checks below. Unlike PeekUpdateManager, this call
    // creates the kit when there is none.
    ASSERT_NE(manager.GetUpdateManager(), nullptr);
    EXPECT_FLOAT_EQ(p.bounceScale, 0.5f);
    EXPECT_FLOAT_EQ(p.indirectOutputScale, 2.0f);
    EXPECT_FLOAT_EQ(p.temporalCoherenceThreshold, 3.0f);
    EXPECT_FLOAT_EQ(p.reserved1, 0.2f);
    // The kit keeps properties of its own, so the manager's values must also have been handed on
    // to it.
    EXPECT_FLOAT_EQ(manager.PeekUpdateManager()->GetWorkerProperties().bounceScale, 0.5f);

    SetManagerSlot(kLightmapSettingsSlot, nullptr);
    // Missing settings are not a failure: the call still returns true and sets the scales and the
    // threshold to 1. It does not go back to the initial 0.9 for the bounce scale.
    EXPECT_TRUE(manager.ApplyWorkerProperties(false));
    EXPECT_FLOAT_EQ(p.bounceScale, 1.0f);
    EXPECT_FLOAT_EQ(p.indirectOutputScale, 1.0f);
    EXPECT_FLOAT_EQ(p.temporalCoherenceThreshold, 1.0f);
    SetManagerSlot(kLightmapSettingsSlot, m_Scene.settings);
}

TEST_F(GIRuntimeManagerTest, RealtimeLightmapsOffGivesNoPhasesAndLoadsNothing)
{
    TwoSystemsInOneAtlas();
    GIRuntimeManager manager;
    // Read first with realtime lightmaps on, so that the zeros below are shown to come from the
    // flag and not from the fixture's starting state.
    EXPECT_EQ(manager.GetUpdatePhases(), 120);
    EXPECT_EQ(manager.GetLightSelectionMask(), 4);
    m_Scene.settings->GetWritableGISettings().m_EnableRealtimeLightmaps = false;
    EXPECT_EQ(manager.GetUpdatePhases(), 0);
    EXPECT_EQ(manager.GetLightSelectionMask(), 0);
    // The files and the mapping are both in place, so only the cleared flag can keep the store
    // empty. Loading also has to stop before it asks for the kit, because creating the kit starts
    // its threads.
    manager.LoadSceneData(m_Scene.scenePath);
    EXPECT_EQ(manager.GetDataStore().GetSystemRecordCount(), 0u);
    EXPECT_EQ(manager.PeekUpdateManager(), nullptr) << "no kit, so no worker threads";
    // With both kinds of lightmap off, the light selection mask is not zero as it was with only
    // the realtime kind off. The two flags therefore cannot be treated separately.
    m_Scene.settings->GetWritableGISettings().m_EnableBakedLightmaps = false;
    EXPECT_EQ(manager.GetLightSelectionMask(), 7);
}

TEST_F(GIRuntimeManagerTest, SceneLoadsReloadOnlyWhenTheWantedSetsChange)
{
    TwoSystemsInOneAtlas();
    GIRuntimeManager manager;
    ConsoleCapture console;
    manager.LoadSceneData(m_Scene.scenePath);
    ASSERT_EQ(manager.GetDataStore().GetSystemRecordCount(), 2u) << console.Text();
    EXPECT_TRUE(manager.HasSystemInKit(GuidFromHash(m_InputA)));
    EXPECT_TRUE(manager.HasSystemInKit(GuidFromHash(m_InputB)));
    // Kept only to compare addresses. If the second load had rebuilt the system, the lookup by
    // GUID would normally return another object.
    GIKit::CpuSystem* before = manager.PeekUpdateManager()->FindSystem(GuidFromHash(m_InputA));

    // The same wanted sets keep everything.
    manager.LoadSceneData(m_Scene.scenePath);
    EXPECT_EQ(manager.PeekUpdateManager()->FindSystem(GuidFromHash(m_InputA)), before);

    // Dropping B from the mapping reloads: only A stays.
    m_Scene.Map({{m_InputA, m_DataA, 0, 0, 0}}, 1, 16);
    manager.LoadSceneData(m_Scene.scenePath);
    EXPECT_EQ(manager.GetDataStore().GetSystemRecordCount(), 1u);
    EXPECT_TRUE(manager.HasSystemInKit(GuidFromHash(m_InputA)));
    EXPECT_FALSE(manager.HasSystemInKit(GuidFromHash(m_InputB)));

    // A system whose files are missing is named once, in hex.
    const Hash128 missing = GIRuntimeSceneFixture::MakeHash(9);
    // No files were written for the second system, so its load must fail while A's succeeds.
    // Counting the message, not just searching for it, also catches a load that reports the same
    // hash twice.
    m_Scene.Map({{m_InputA, m_DataA, 0, 0, 0}, {GIRuntimeSceneFixture::MakeHash(8), missing, 0, 8, 0}}, 1, 16);
    manager.LoadSceneData(m_Scene.scenePath);
    EXPECT_EQ(CountOf(console.Text(), "Failed loading system data for hash: 0x" + GIHashToHex(missing)), 1u);
    // Atlas ids reach the lightmap settings after every load.
    EXPECT_EQ(m_Scene.settings->GetSetupData().realtimeLightmaps.size(), 1u);
}

TEST_F(GIRuntimeManagerTest, ResetEmptiesTheKitTheStoreAndTheAtlases)
{
    TwoSystemsInOneAtlas();
    GIRuntimeManager manager;
    manager.LoadSceneData(m_Scene.scenePath);
    // One update runs first so that Reset has real state to clear: the atlas record, the live list
    // and the counters that are expected to be zero afterwards.
    manager.Update();
    ASSERT_EQ(manager.GetAtlasRecordCount(), 1u);
    Texture2D* atlas = manager.GetAtlasTexture(m_InputA, 0);
    ASSERT_NE(atlas, nullptr);
    // The settings hold the atlas's texture ID, which is how a realtime lightmap index leads to
    // the texture the manager owns.
    EXPECT_EQ(m_Scene.settings->GetSetupData().realtimeLightmaps[0].textures[0], atlas->GetTextureID());
    // The ID is saved before Reset because the pointer must not be used once the texture is
    // destroyed. Looking up the ID afterwards tells whether the object still exists without
    // touching its memory.
    const int32_t atlasId = atlas->GetInstanceID();
    manager.Reset();
    EXPECT_EQ(manager.GetAtlasRecordCount(), 0u);
    EXPECT_EQ(Object::IDToPointer(atlasId), nullptr) << "the atlas textures are destroyed";
    EXPECT_EQ(manager.GetDataStore().GetSystemRecordCount(), 0u);
    EXPECT_EQ(manager.GetLiveSystems().Size(), 0u);
    // Reset empties the kit but keeps it: PeekUpdateManager is still dereferenced here, and it
    // returns null when there is no kit.
    EXPECT_FALSE(manager.PeekUpdateManager()->HasSystem(GuidFromHash(m_InputA)));
    EXPECT_EQ(manager.GetUpdateCount(), 0u);
    EXPECT_EQ(manager.GetInputSubmitCount(), 0);
    const GIKit::Guid allOnes{0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
    EXPECT_EQ(manager.GetEnvironmentId(), allOnes);
}

TEST_F(GIRuntimeManagerTest, AShareChangeRebuildsTheKitWithTheNewThreadCountAndReaddsEverything)
{
    TwoSystemsInOneAtlas();
    GIRuntimeManager manager;
    // Fixes the core count so that the thread counts do not depend on the machine running the
    // test. With 4 cores the starting share gives 1 thread and 100 percent gives 4.
    manager.SetProcessorCount(4);
    manager.LoadSceneData(m_Scene.scenePath);
    manager.Update();
    EXPECT_EQ(manager.GetWorkerThreadCount(), 1);
    EXPECT_EQ(manager.PeekUpdateManager()->GetThreadCount(), 1);

    m_Scene.settings->SetRuntimeCPUUsage(100);
    // The update itself has to notice the new share, since nothing else tells the manager about
    // it. The thread count belongs to the kit, so the kit is replaced and its systems, which go
    // with the old one, must be added again from the store.
    manager.Update();
    EXPECT_EQ(manager.GetWorkerThreadCount(), 4);
    EXPECT_EQ(manager.PeekUpdateManager()->GetThreadCount(), 4);
    EXPECT_TRUE(manager.PeekUpdateManager()->HasSystem(GuidFromHash(m_InputA)));
    EXPECT_TRUE(manager.PeekUpdateManager()->HasSystem(GuidFromHash(m_InputB)));
    EXPECT_EQ(manager.GetAtlasRecordCount(), 1u) << "the old systems' record went, the new ones share one";
}

// ---------------------------------------------------------------- repair

TEST_F(GIRuntimeManagerTest, RepairCases)
{
    // Each case runs with a new manager and a new console capture, so messages and live systems
    // from one case cannot be counted in the next.
    struct Case
    {
        const char* name;
        int environmentResolution;
        bool expectInKit;
        const char* message;  // logged once over three frames
    } cases[] = {
        {"a mapped system is added", 8, true, nullptr},
        {"environment resolution 16 is refused", 16, false,
         "Error adding system: Environment resolution is not matching."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Scene.WriteBoxSystem(m_InputA, m_DataA, c.environmentResolution);
        m_Scene.Map({{m_InputA, m_DataA, 0, 0, 0}}, 1, 16);
        GIRuntimeManager manager;
        ConsoleCapture console;
        manager.LoadSceneData(m_Scene.scenePath);
        // Three frames matter for the refused case. The system stays out of the live list, so
        // later updates meet it again, yet the error may appear only once.
        for (int frame = 0; frame < 3; ++frame)
            manager.Update();
        EXPECT_EQ(manager.HasSystemInKit(GuidFromHash(m_InputA)), c.expectInKit);
        EXPECT_EQ(manager.PeekUpdateManager()->HasSystem(GuidFromHash(m_InputA)), c.expectInKit);
        const std::string text = console.Text();
        if (c.message != nullptr)
        {
            EXPECT_EQ(CountOf(text, c.message), 1u) << text;
            EXPECT_EQ(CountOf(text, "GIRuntimeManager::RepairSystemState - Failed to update GI systems."), 1u);
            EXPECT_EQ(manager.GetLiveSystems().Size(), 0u) << "refused systems stay out, to be retried";
            // A reload of the scene's data logs again.
            m_Scene.Map({{m_InputA, m_DataA, 0, 0, 0}, {m_InputB, m_DataB, 0, 8, 0}}, 1, 16);
            // The mapping had to change first, because a load with the same wanted sets keeps
            // everything and would not repeat the attempt. B has no files in this test; it only
            // serves to make the wanted sets differ. The count of 2 is the first refusal plus this
            // one.
            manager.LoadSceneData(m_Scene.scenePath);
            EXPECT_EQ(CountOf(console.Text(), c.message), 2u);
        }
        else
        {
            EXPECT_EQ(text.find("Error adding"), std::string::npos) << text;
            EXPECT_EQ(text.find("Failed to update"), std::string::npos) << text;
            EXPECT_EQ(manager.GetLiveSystems().Size(), 1u);
        }
    }
}

TEST_F(GIRuntimeManagerTest, AStoredSystemTheMappingDoesNotKnowIsLiveWithoutAKitObject)
{
    TwoSystemsInOneAtlas();
    // The second mapping replaces the first, but B's files stay on disk. That makes it possible to
    // load B straight into the store below although no mapping entry leads to it.
    m_Scene.Map({{m_InputA, m_DataA, 0, 0, 0}}, 1, 16);
    GIRuntimeManager manager;
    manager.LoadSceneData(m_Scene.scenePath);
    ASSERT_TRUE(manager.GetDataStore().LoadSystemData(m_Scene.dataFolder, m_DataB));
    manager.Update();
    // Being live means that the repair has dealt with the data, not that a kit system exists.
    // Without the live entry, B would look like new work in every update.
    EXPECT_NE(manager.GetLiveSystems().Find(m_DataB), nullptr);
    EXPECT_FALSE(manager.PeekUpdateManager()->HasSystem(GuidFromHash(m_InputB)));
    // Removing stored data has no effect on the live list or the kit by itself. The next update
    // compares them with the store and drops what has gone.
    manager.GetDataStore().RemoveSystemData(m_DataB);
    manager.Update();
    EXPECT_EQ(manager.GetLiveSystems().Find(m_DataB), nullptr);
    EXPECT_TRUE(manager.PeekUpdateManager()->HasSystem(GuidFromHash(m_InputA)));
    // A mapped system leaving the store leaves the kit and its atlas.
    manager.GetDataStore().RemoveSystemData(m_DataA);
    manager.Update();
    EXPECT_FALSE(manager.PeekUpdateManager()->HasSystem(GuidFromHash(m_InputA)));
    EXPECT_EQ(manager.GetAtlasRecordCount(), 0u);
}

TEST_F(GIRuntimeManagerTest, ASystemAlreadyInTheKitUnderItsGuidIsReplaced)
{
    TwoSystemsInOneAtlas();
    GIRuntimeManager manager;
    manager.LoadSceneData(m_Scene.scenePath);
    GIUpdateManager* kit = manager.PeekUpdateManager();
    // Takes A out of both store and kit while B stays, so that A's GUID is free for the foreign
    // system. The kit object itself is the same one throughout, which is why the pointer taken
    // above remains usable.
    manager.GetDataStore().RemoveSystemData(m_DataA);
    manager.Update();
    ASSERT_FALSE(kit->HasSystem(GuidFromHash(m_InputA)));

    // Someone else's system under A's GUID, from data of its own.
    GISystemDataStore other;
    ASSERT_TRUE(other.LoadSystemData(m_Scene.dataFolder, m_DataA));
    GISystemData* data = other.FindSystemData(m_DataA);
    // Made directly in the kit, so the manager has no live entry for it. The conflict is only
    // found when the manager tries to add its own system under the same GUID.
    GIKit::CpuSystem* stranger = kit->AllocateSystem(*data->core, *data->inputWorkspace, *data->visibility);
    ASSERT_TRUE(kit->AddSystem(stranger));

    ConsoleCapture console;
    // A is now new to the manager again, and the next update has to add it. It must remove the
    // stranger first and do so without logging an error.
    ASSERT_TRUE(manager.GetDataStore().LoadSystemData(m_Scene.dataFolder, m_DataA));
    manager.Update();
    ASSERT_TRUE(kit->HasSystem(GuidFromHash(m_InputA)));
    EXPECT_TRUE(manager.HasSystemInKit(GuidFromHash(m_InputA)));
    EXPECT_EQ(console.Text().find("Error adding system"), std::string::npos) << console.Text();
    // The stranger's two bound outputs were released with it: A's and B's remain.
    EXPECT_EQ(manager.FindAtlasRecord(GIRuntimeSceneFixture::MakeHash(200))->referenceCount.load(), 4);
    // Locals are destroyed in reverse order, so the second store goes before the manager.
    // Resetting here empties the kit while both stores still exist.
    manager.Reset();
}

// ---------------------------------------------------------------- atlases

TEST_F(GIRuntimeManagerTest, BindingSharesOneRecordPerAtlasAndRefusesWhatDoesNotFit)
{
    TwoSystemsInOneAtlas();
    const Hash128 inputC = GIRuntimeSceneFixture::MakeHash(5), dataC = GIRuntimeSceneFixture::MakeHash(6);
    m_Scene.WriteBoxSystem(inputC, dataC);
    // C's 6 x 4 output at (12, 0) leaves the 16-texel atlas.
    m_Scene.Map({{m_InputA, m_DataA, 0, 0, 0}, {m_InputB, m_DataB, 0, 8, 4}, {inputC, dataC, 0, 12, 0}}, 1, 16);
    GIRuntimeManager manager;
    GISystemDataStore& store = manager.GetDataStore();
    // Loading straight into the store creates no kit systems, and kit systems bind outputs of
    // their own. The reference counts below therefore come only from the explicit BindSystemOutput
    // calls.
    for (const Hash128& data : {m_DataA, m_DataB, dataC})
        ASSERT_TRUE(store.LoadSystemData(m_Scene.dataFolder, data));

    SystemAtlasTextures* atlasA = nullptr;
    SystemAtlasTextures* atlasB = nullptr;
    uint8_t* a = manager.BindSystemOutput(GuidFromHash(m_InputA), 0, atlasA);
    uint8_t* b = manager.BindSystemOutput(GuidFromHash(m_InputB), 0, atlasB);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(atlasA, atlasB);
    // One reference is taken per bound output, not per system or per atlas. Here it is output 0 of
    // A and output 0 of B, both on the shared record.
    EXPECT_EQ(atlasA->referenceCount.load(), 2);
    // B sits 4 rows down and 8 texels in, at 16 texels per row and 4 bytes per texel: (4 x 16 + 8)
    // x 4 = 288 bytes. Equal distance in one block of memory shows that both write to the same
    // pixels.
    EXPECT_EQ(b - a, (4 * 16 + 8) * 4) << "B's first texel is at (8, 4) of the same pixels";
    EXPECT_EQ(manager.GetAtlasRowBytes(GuidFromHash(m_InputA)), 64);
    Texture2D* rgbm = manager.GetAtlasTexture(m_InputA, 0);
    ASSERT_NE(rgbm, nullptr);
    EXPECT_EQ(rgbm->GetName(), std::string("Vantu GI SystemTex RGBM"));
    EXPECT_EQ(rgbm->GetDataWidth(), 16);
    // Textures are made when an output first needs them. Only output 0 has been bound so far, so
    // the record has its first texture and nothing else.
    EXPECT_EQ(manager.GetAtlasTexture(m_InputA, 1), nullptr);

    // Output 3 writes into texture 0 and counts once; output 1 makes the
    // directionality texture with A's normals in its corner.
    SystemAtlasTextures* atlas = nullptr;
    EXPECT_EQ(manager.BindSystemOutput(GuidFromHash(m_InputA), 3, atlas), a);
    EXPECT_EQ(atlasA->referenceCount.load(), 3);
    EXPECT_NE(manager.BindSystemOutput(GuidFromHash(m_InputA), 1, atlas), nullptr);
    Texture2D* directionality = manager.GetAtlasTexture(m_InputA, 2);
    ASSERT_NE(directionality, nullptr);
    EXPECT_EQ(directionality->GetName(), std::string("Vantu GI SystemTex Directionality"));
    // A is placed at (0, 0), so its normals begin at the very first byte of the atlas. The 16
    // bytes compared stay within A's first row and need no step by the atlas's row size.
    EXPECT_EQ(std::memcmp(directionality->GetTextureData()->GetData(), store.FindSystemData(m_DataA)->normalTexture->texels,
                          16),
              0);
    EXPECT_EQ(atlasA->dirty[2], 1);

    ConsoleCapture console;
    struct Refused
    {
        const char* name;
        Hash128 input;
    } refused[] = {{"past the atlas", inputC}, {"not in the mapping", GIRuntimeSceneFixture::MakeHash(77)}};
    for (const Refused& r : refused)
    {
        // Starts as a non-null value that is never dereferenced, so the check below proves that a
        // refusal writes null to the output parameter and does not just leave it alone.
        SystemAtlasTextures* none = reinterpret_cast<SystemAtlasTextures*>(1);
        EXPECT_EQ(manager.BindSystemOutput(GuidFromHash(r.input), 0, none), nullptr) << r.name;
        EXPECT_EQ(none, nullptr) << r.name;
    }
    EXPECT_EQ(atlasA->referenceCount.load(), 4) << "refusals take no reference";
    // Only the system past the edge gets this message: its output would cover columns 12 to 17 of
    // a 16-texel atlas. The unmapped one is refused without it, having no placement to test.
    EXPECT_EQ(CountOf(console.Text(), "does not fit its atlas"), 1u);
    EXPECT_EQ(manager.GetAtlasRecordCount(), 1u);
    // The manager's destructor destroys the record still in use, and says so.
    for (int i = 0; i < 4; ++i)
        atlasA->referenceCount.fetch_sub(1);
}

TEST_F(GIRuntimeManagerTest, KitSystemsHoldTheirOutputsAndDestructionReleasesExactlyThose)
{
    TwoSystemsInOneAtlas();
    GIRuntimeManager manager;
    manager.LoadSceneData(m_Scene.scenePath);
    const SystemAtlasTextures* record = manager.FindAtlasRecord(GIRuntimeSceneFixture::MakeHash(200));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->referenceCount.load(), 4) << "outputs 0 and 1 of both systems";
    // The cast yields null unless the manager's kit creates its systems as atlas-backed ones, so
    // it checks the type as well as the presence.
    AtlasedSystem* system =
        dynamic_cast<AtlasedSystem*>(manager.PeekUpdateManager()->FindSystem(GuidFromHash(m_InputA)));
    ASSERT_NE(system, nullptr);
    // The pitch is that of the whole atlas, 32 texels x 4 bytes, and not of the 6-texel output. A
    // writer stepping by its own width would run into the neighbour's texels.
    EXPECT_EQ(system->GetOutputPitch(0), 128);
    EXPECT_EQ(system->GetOutputPointer(2), nullptr);

    // The first update writes every output once: one upload, counted once.
    manager.Update();
    EXPECT_EQ(manager.GetTextureUploadCount(), 1);
    EXPECT_EQ(record->dirty[0] + record->dirty[1] + record->dirty[2], 0);

    manager.GetDataStore().RemoveSystemData(m_DataA);
    manager.Update();
    // The record is still safe to read through the old pointer because B's two outputs keep it
    // alive. After B is gone it is not read any more; only the record count and the texture ID are
    // checked.
    EXPECT_EQ(record->referenceCount.load(), 2);
    manager.GetDataStore().RemoveSystemData(m_DataB);
    // Must be read before the update. B has left the store already, but its kit system and the
    // atlas record remain until the update removes them.
    const int32_t texture = manager.GetAtlasTexture(m_InputB, 0)->GetInstanceID();
    manager.Update();
    EXPECT_EQ(manager.GetAtlasRecordCount(), 0u) << "a record at count 0 goes at the next update";
    EXPECT_EQ(Object::IDToPointer(texture), nullptr);
}

// ---------------------------------------------------------------- lights and environment

TEST_F(GIRuntimeManagerTest, KitLightRecords)
{
    // A light is sent when the kit has a type for it and its bounce is not 0. The kind is checked
    // even for lights that are not sent: a point light with bounce 0 still gets its type, while
    // the area light gets -1.
    struct Case
    {
        const char* name;
        int type;
        float spotAngle, bounce;
        bool sent;
        int kind;
    } cases[] = {
        {"spot of 60 degrees", kLightSpot, 60.0f, 1.0f, true, GIKit::kLightSpot},
        {"point", kLightPoint, 30.0f, 1.0f, true, GIKit::kLightPoint},
        {"directional", kLightDirectional, 30.0f, 2.0f, true, GIKit::kLightDirectional},
        {"bounce 0 stays out", kLightPoint, 30.0f, 0.0f, false, GIKit::kLightPoint},
        {"area light refused", 3, 30.0f, 1.0f, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Turned so that its forward axis is +X.
        Light& light = m_Scene.scene.AddLight(c.type, Vector3f(1, 2, 3), 4,
                                              Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
        light.SetSpotAngle(c.spotAngle);
        light.SetBounceIntensity(c.bounce);
        light.SetIntensity(0.5f);
        light.SetRange(7.0f);
        GIKit::InputLight record;
        EXPECT_EQ(GIRuntimeManager::BuildKitLight(light, record), c.sent);
        EXPECT_EQ(record.type, c.kind);
        if (!c.sent)
            continue;
        EXPECT_EQ(record.enabled, 1);
        EXPECT_FLOAT_EQ(record.position[0], 1.0f);
        EXPECT_FLOAT_EQ(record.position[3], 1.0f);
        // The rotation turns the light by 90 degrees about Y, so its forward axis becomes (1, 0,
        // 0). A point light has no direction, and its rotation must not leak into the record.
        EXPECT_NEAR(record.direction[0], c.type == kLightPoint ? 0.0f : 1.0f, 1e-5f);
        EXPECT_NEAR(record.direction[2], 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(record.range, 7.0f);
        // Colour (1, 0.9, 0.8): r = linear(0.5 x bounce), alpha unconverted.
        const float x = 0.5f * c.bounce;
        // Intensity and bounce are multiplied before the conversion to linear, so 0.5 x 1 becomes
        // about 0.214. The directional case has 0.5 x 2 = 1, which falls in the second branch and
        // stays 1.
        EXPECT_NEAR(record.color[0], x < 1.0f ? std::pow((x + 0.055f) / 1.055f, 2.4f) : std::pow(x, 2.2f), 1e-5f);
        EXPECT_FLOAT_EQ(record.color[3], x);
        // The record holds the address of one shared table, so lights do not carry copies of it
        // and the table has to outlive the records.
        EXPECT_EQ(record.falloff, &GIRuntimeManager::GetFalloffTable());
        if (c.type == kLightSpot)
        {
            EXPECT_NEAR(record.spotAngle, 1.0471976f, 1e-6f);
            // The inner cone is scaled on the tangent of the half angle, not on the angle: tan(30
            // degrees) x 0.71875 is about 0.415, whose arctangent doubled is about 0.787 radians,
            // or 45 degrees.
            EXPECT_NEAR(record.spotInnerAngle, 2.0f * std::atan(std::tan(0.5235988f) * 0.71875f), 1e-6f);
        }
        else
            EXPECT_EQ(record.spotAngle, 0.0f);
    }
    // The falloff words: 0, 0, then attenuation of t^2.
    const GIKit::FalloffTable& table = GIRuntimeManager::GetFalloffTable();
    EXPECT_EQ(table.words[0], 0u);
    float word8;
    // The table stores float bits in integer words, so the bytes are copied to read one back. A
    // plain conversion would turn the bit pattern into a large number. The input 0.0625 is the
    // square of 0.25.
    std::memcpy(&word8, &table.words[8], 4);
    EXPECT_FLOAT_EQ(word8, CalculateLightAttenuation(0.0625f));
}

TEST_F(GIRuntimeManagerTest, ALightThatCannotReachTheKitStaysInTheClientList)
{
    GIRuntimeManager manager;
    Light& light = m_Scene.scene.AddLight(kLightPoint, Vector3f(1, 1, 1), 4);
    light.SetBounceIntensity(0.0f);
    GILightChanges changes;
    changes.additions.push_back(GILightSetElement{GIRuntimeSceneFixture::MakeHash(40), light.GetInstanceID()});
    // With bounce 0 no kit light can be built, but the light must still be recorded. The later
    // removal names the same element and has to find it in the list.
    manager.UpdateLights(changes, 1);
    EXPECT_EQ(manager.GetLights().Size(), 1u);
    GILightChanges removal;
    removal.removals.push_back(changes.additions[0]);
    manager.UpdateLights(removal, 0);
    EXPECT_EQ(manager.GetLights().Size(), 0u);
}

TEST_F(GIRuntimeManagerTest, TrilightAndFlatEnvironments)
{
    const int r = 8;
    // Filled with -1, a value no expected texel has, so a texel the capture failed to write shows
    // up in the checks. The size is 6 faces of 8 x 8 texels with 4 floats each.
    std::vector<float> buffer(size_t(6 * r * r * 4), -1.0f);
    auto texel = [&](int face, int i) { return &buffer[size_t((face * r * r + i) * 4)]; };

    m_Scene.scene.SetAmbient(1, 1.0f, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1));
    ASSERT_TRUE(CaptureGIEnvironment(r, buffer.data()));
    // Face 2 takes the first ambient colour, face 3 the third, and the four others the second. The
    // first and last texel of each face are compared, which also catches faces written at a wrong
    // offset.
    const float expected[6][3] = {{0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    for (int face = 0; face < 6; ++face)
        for (int i : {0, r * r - 1})
        {
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(texel(face, i)[c], expected[face][c]) << "face " << face << " channel " << c;
            EXPECT_EQ(texel(face, i)[3], 1.0f);
        }

    // Flat: the sky colour times the intensity, made linear; alpha as is.
    m_Scene.scene.SetAmbient(3, 0.5f, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), ColorRGBAf(), ColorRGBAf());
    ASSERT_TRUE(CaptureGIEnvironment(r, buffer.data()));
    EXPECT_NEAR(texel(5, 7)[0], std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1e-6f);
    EXPECT_NEAR(texel(5, 7)[1], 0.25f / 12.92f * 0.0f + std::pow((0.25f + 0.055f) / 1.055f, 2.4f), 1e-6f);
    EXPECT_EQ(texel(5, 7)[2], 0.0f);
    // Alpha is 1 times the intensity of 0.5. It stays 0.5, while red, which starts from the same
    // 0.5, is converted to about 0.214.
    EXPECT_EQ(texel(5, 7)[3], 0.5f);
}

TEST_F(GIRuntimeManagerTest, AnEnvironmentIsSentAndIntensityZeroRemovesIt)
{
    GIRuntimeManager manager;
    m_Scene.scene.SetAmbient(1, 1.0f, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1));
    const Hash128 hash = manager.GetEnvironmentHash();
    ASSERT_NE(hash, Hash128());
    // The caller passes in the hash it obtained, and the manager remembers it as the last one
    // sent. A default hash stands for no environment and clears that memory, as the second half
    // shows.
    manager.UpdateEnvironment(hash);
    EXPECT_EQ(manager.GetLastEnvironmentHash(), hash);
    m_Scene.scene.SetAmbient(1, 0.0f, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(manager.GetEnvironmentHash(), Hash128()) << "no light: the registry sends a removal";
    manager.UpdateEnvironment(Hash128());
    EXPECT_EQ(manager.GetLastEnvironmentHash(), Hash128());
}

TEST_F(GIRuntimeManagerTest, AnEmissionColourReachesOnlyItsRenderersTexels)
{
    m_Scene.WriteBoxSystem(m_InputA, m_DataA);
    Vantu::GameObject* object = CreateGameObject("GI wall", "Transform", "MeshRenderer", nullptr);
    Renderer* renderer = static_cast<Renderer*>(object->GetComponentExactClassID(ClassID(MeshRenderer)));
    // This entry is the only link between the renderer and the system's texels: the system is
    // given by its index in the mapping, the instance within it by the hash.
    GIRendererInformation entry;
    entry.renderer = PPtr<Object>(renderer->GetInstanceID());
    entry.systemId = 0;
    entry.instanceHash.bytes[0] = 3;  // the box's red wall, chart 2
    m_Scene.Map({{m_InputA, m_DataA, 0, 0, 0}}, 1, 16, {entry});
    GIRuntimeManager manager;
    ASSERT_TRUE(manager.GetDataStore().LoadSystemData(m_Scene.dataFolder, m_DataA));

    ASSERT_TRUE(manager.ApplyRendererEmission(*renderer, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f)));
    // Applying the emission only writes the system's input data and marks it as pending. That is
    // why it works here with no scene load and no update.
    EXPECT_EQ(manager.GetPendingInputSubmitCount(), 1u);
    GISystemData* data = manager.GetDataStore().FindSystemData(m_DataA);
    const uint8_t* emission = data->emissiveTextureData;
    size_t lit = 0;
    // The texture is 12 x 8 texels of 4 bytes. With colour (1, 0.5, 0), a texel with a red byte
    // must have a blue byte of 0, and the number of such texels must lie strictly between 0 and
    // 96.
    for (int t = 0; t < 12 * 8; ++t)
        if (emission[t * 4] != 0)
        {
            ++lit;
            EXPECT_EQ(emission[t * 4 + 2], 0);
        }
    EXPECT_GT(lit, 0u);
    EXPECT_LT(lit, size_t(12 * 8)) << "the other walls stay dark";

    // A renderer the mapping does not know is refused.
    Vantu::GameObject* stranger = CreateGameObject("GI stranger", "Transform", "MeshRenderer", nullptr);
    EXPECT_FALSE(manager.ApplyRendererEmission(
        *static_cast<Renderer*>(stranger->GetComponentExactClassID(ClassID(MeshRenderer))), ColorRGBAf(1, 1, 1, 1)));
    // The return value tells whether the renderer is in the mapping, so the caller can tell a
    // queued refresh from a renderer that has no system.
    EXPECT_TRUE(manager.QueueSystemInputRefresh(renderer->GetInstanceID()));
    EXPECT_FALSE(manager.QueueSystemInputRefresh(stranger->GetInstanceID()));
    DestroyObjectHighLevel(stranger);
    DestroyObjectHighLevel(object);
}

// ---------------------------------------------------------------- cube maps and debug textures

TEST_F(GIRuntimeManagerTest, CubeMapTexturesThroughTheAllocatorAndUpdater)
{
    VantuGPUTextureAllocator allocator;
    ConsoleCapture console;
    // A size of 0 gives null and a logged error, so callers have to check the result before asking
    // for the updater.
    EXPECT_EQ(allocator.CreateCubeMapTexture(0, 1), nullptr);
    EXPECT_NE(console.Text().find("Error allocating texture for dynamic cubemap."), std::string::npos);

    GIKit::IGpuTexture* texture = allocator.CreateCubeMapTexture(8, 5);
    ASSERT_NE(texture, nullptr);
    auto* updater = static_cast<VantuGPUCubeMapTextureUpdater*>(texture->GetUpdater());
    EXPECT_TRUE(updater->HasId(5));
    EXPECT_FALSE(updater->HasId(6));
    // 8 texels of 4 bytes make 32 bytes per row, and the sizes 8, 4, 2 and 1 make the 4 mip
    // levels.
    EXPECT_EQ(updater->GetRowBytes(), 32);
    EXPECT_EQ(updater->GetMipCount(), 4);
    Texture2D* cube = dynamic_cast<Texture2D*>(Object::IDToPointer(updater->GetTexture()));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetName(), std::string("Vantu GI cubemap"));
    // The six faces lie one after another in a single block, each one whole image apart. Face
    // numbers run from 0 to 5, and 6 yields null instead of a pointer past the end.
    const ptrdiff_t faceBytes = updater->GetFacePointer(1) - updater->GetFacePointer(0);
    EXPECT_EQ(faceBytes, cube->GetTextureData()->GetImageSize());
    EXPECT_EQ(updater->GetFacePointer(5) - updater->GetFacePointer(0), 5 * faceBytes);
    EXPECT_EQ(updater->GetFacePointer(6), nullptr);
    updater->GetFacePointer(2)[0] = 200;
    updater->Upload();
    const int32_t id = updater->GetTexture();
    texture->Release();
    EXPECT_EQ(Object::IDToPointer(id), nullptr) << "releasing the texture destroys the cube";
}

TEST_F(GIRuntimeManagerTest, DebugTextures)
{
    m_Scene.WriteBoxSystem(m_InputA, m_DataA);
    m_Scene.Map({{m_InputA, m_DataA, 0, 0, 0}}, 1, 16);
    GIRuntimeManager manager;
    manager.LoadSceneData(m_Scene.scenePath);
    manager.Update();
    // Kind 7 has no fixed size and is made to hold the samples: the width is the whole part of the
    // square root, and the height is samples / width + 1 rounded down. 100 samples would give 10 x
    // 11, so the last row has room to spare.
    const int samples = manager.GetDataStore().FindSystemData(m_DataA)->core->header.sampleCount;
    struct Case
    {
        int kind;
        bool made;
        int width, height;
    } cases[] = {
        {3, true, 6, 4},
        {4, true, 6, 4},
        {1, true, 12, 8},
        {2, true, 12, 8},
        {7, true, int(std::sqrt(float(samples))), int(float(samples) / float(int(std::sqrt(float(samples)))) + 1)},
        {5, false, 0, 0},
        {0, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        Texture2D* texture = manager.CreateGIDebugTexture(m_InputA, c.kind);
        ASSERT_EQ(texture != nullptr, c.made);
        if (texture == nullptr)
            continue;
        EXPECT_EQ(texture->GetDataWidth(), c.width);
        EXPECT_EQ(texture->GetDataHeight(), c.height);
        char name[64];
        snprintf(name, sizeof name, "Vantu GI textype:%d (%dx%d)", c.kind, c.width, c.height);
        EXPECT_EQ(texture->GetName(), std::string(name));
        // The manager keeps no hold on a debug texture, so whoever asks for one has to destroy it.
        DestroySingleObject(texture);
    }
    // Keys follow the counters behind each kind.
    const Hash128 albedoKey = manager.GetGIDebugTextureKey(m_InputA, 1);
    const Hash128 outputKey = manager.GetGIDebugTextureKey(m_InputA, 3);
    EXPECT_NE(albedoKey, outputKey);
    // Asking again without any update in between must give the same key. A key that changed by
    // itself would make a cached texture look outdated each time.
    EXPECT_EQ(manager.GetGIDebugTextureKey(m_InputA, 1), albedoKey);
}

TEST(GIDebugDrawing, PreviewRectangles)
{
    // The image starts 5 pixels inside the window and keeps its aspect ratio. At scale 1 the width
    // decides: 1920 - 10 = 1910, and half of that is 955. Scale 0 means the texture's own size. In
    // the last case the height decides: (600 - 10) x 0.5 = 295. The outer rectangle adds one pixel
    // on each side.
    struct Case
    {
        int w, h;
        Rectf window;
        float scale;
        int inner[4], outer[4];
    } cases[] = {
        {1024, 512, {0, 0, 1920, 1080}, 1.0f, {5, 5, 1910, 955}, {4, 4, 1912, 957}},
        {1024, 512, {0, 0, 1920, 1080}, 0.0f, {5, 5, 1024, 512}, {4, 4, 1026, 514}},
        {256, 256, {100, 0, 800, 600}, 0.5f, {105, 5, 295, 295}, {104, 4, 297, 297}},
    };
    for (const Case& c : cases)
    {
        int inner[4], outer[4];
        ComputeGIDebugPreviewRects(c.w, c.h, c.window, c.scale, inner, outer);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(inner[k], c.inner[k]) << c.w << "x" << c.h << " scale " << c.scale << " [" << k << "]";
            EXPECT_EQ(outer[k], c.outer[k]) << c.w << "x" << c.h << " scale " << c.scale << " [" << k << "]";
        }
    }
    AABB box;
    box.m_Center = Vector3f(1, 2, 3);
    box.m_Extent = Vector3f(1, 10, 100);
    float lo[3], hi[3];
    // The extent is enlarged by 1 percent before it is applied to the centre: 1 - 1.01 = -0.01, 2
    // + 10.1 = 12.1 and 3 + 101 = 104.
    GetGIDebugWireBoxCorners(box, lo, hi);
    EXPECT_FLOAT_EQ(lo[0], -0.01f);
    EXPECT_FLOAT_EQ(hi[1], 12.1f);
    EXPECT_FLOAT_EQ(hi[2], 104.0f);
}

// ---------------------------------------------------------------- probe sets

namespace
{
// Light probes listing probe sets {hash, first probe, count} over `total` probes.
LightProbes* MakeLightProbes(const std::vector<ProbeSetIndex>& sets, int total)
{
    // The caller owns the returned object and has to destroy it. The probe total is independent of
    // the listed sets, which lets a test list a set that reaches past the end.
    LightProbes* probes = MakeLiveObject<LightProbes>();
    LightProbeData& data = probes->GetWritableData();
    for (int i = 0; i < total; ++i)
        data.m_Positions.push_back(LightProbeVector(1.0f, 1.0f, 1.0f));
    for (const ProbeSetIndex& set : sets)
        data.m_ProbeSets.push_back(set);
    return probes;
}

// Returns void because the fatal assertions need that. A failed one leaves only this helper and
// the calling test goes on, so later checks may fail as a consequence.
void WriteProbeSet(const std::string& folder, const Hash128& hash, const GIKit::Guid& guid, int probes)
{
    GIKit::Precompute::SystemInput box = GIKitTestScenes::MakeBox(GIKit::Guid{9, 9, 9, 9}, 2.0f, 4, 16);
    GIKit::Precompute::SystemResult result;
    ASSERT_TRUE(GIKit::Precompute::PrecomputeSystem(box, result));
    std::vector<std::array<float, 3>> positions(size_t(probes), std::array<float, 3>{1.0f, 1.0f, 1.0f});
    GIKit::ProbeSetCore* core = GIKit::Precompute::PrecomputeProbeSet(guid, positions, {&box}, {&result}, 32);
    ASSERT_NE(core, nullptr);
    std::vector<uint8_t> bytes;
    GIKit::Precompute::WriteProbeSetCore(*core, bytes);
    // The core can go as soon as it has been serialised, since the file is written from the byte
    // buffer.
    GIKit::DestroyProbeSetCore(core);
    const std::string path = folder + "/" + GetGIFileName(hash, GetGIPlatformExtension("gip").c_str());
    // The folder is cut from the finished path, so it is right even when the file name itself
    // contains subfolders.
    GetFileSystem().CreateDirectoryRecursive(path.substr(0, path.rfind('/')).c_str());
    ASSERT_TRUE(WriteBufferToFile(bytes.data(), bytes.size(), path));
}
}  // namespace

TEST_F(GIRuntimeManagerTest, ProbeSetRepairCases)
{
    const Hash128 setA = GIRuntimeSceneFixture::MakeHash(60), setB = GIRuntimeSceneFixture::MakeHash(61);
    WriteProbeSet(m_Scene.dataFolder, setA, GIKit::Guid{60, 0, 0, 0}, 3);
    WriteProbeSet(m_Scene.dataFolder, setB, GIKit::Guid{61, 0, 0, 0}, 4);
    struct Case
    {
        const char* name;
        std::vector<ProbeSetIndex> listed;
        int total;
        bool aInKit, bInKit;
        const char* message;
    } cases[] = {
        {"both fit", {{setA, 0, 3}, {setB, 3, 4}}, 7, true, true, nullptr},
        {"B past the probe output is refused", {{setA, 0, 3}, {setB, 4, 4}}, 7, true, false,
         "Error adding probe set: Probe set does not fit the light probes."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LightProbes* probes = MakeLightProbes(c.listed, c.total);
        m_Scene.settings->SetLightProbes(PPtr<LightProbes>(probes->GetInstanceID()));
        ConsoleCapture console;
        {
            // The manager lives in an inner scope so that its destructor has run before the check
            // that the probe data is detached, and before the light probes themselves are
            // destroyed.
            GIRuntimeManager manager;
            manager.LoadSceneData(m_Scene.scenePath);
            manager.Update();
            manager.Update();
            EXPECT_EQ(manager.HasProbeSetInKit(GIKit::Guid{60, 0, 0, 0}), c.aInKit);
            EXPECT_EQ(manager.HasProbeSetInKit(GIKit::Guid{61, 0, 0, 0}), c.bInKit);
            EXPECT_EQ(manager.GetProbeOutput().size(), size_t(c.total) * 12);
            EXPECT_TRUE(probes->HasRealtimeProbeData()) << "the counts match, so the output is attached";
            if (c.message != nullptr)
                EXPECT_EQ(CountOf(console.Text(), c.message), 1u) << console.Text();
            else
                EXPECT_EQ(console.Text().find("probe"), std::string::npos) << console.Text();
        }
        EXPECT_FALSE(probes->HasRealtimeProbeData()) << "detached when the manager goes";
        // The settings let go of the light probes before the object is destroyed, so they never
        // point to one that no longer exists.
        m_Scene.settings->SetLightProbes(PPtr<LightProbes>());
        DestroySingleObject(probes);
    }
}

TEST_F(GIRuntimeManagerTest, AProbeSetTheLightProbesDoNotListBlocksTheProbeRepair)
{
    const Hash128 setA = GIRuntimeSceneFixture::MakeHash(60), setB = GIRuntimeSceneFixture::MakeHash(61);
    WriteProbeSet(m_Scene.dataFolder, setA, GIKit::Guid{60, 0, 0, 0}, 3);
    WriteProbeSet(m_Scene.dataFolder, setB, GIKit::Guid{61, 0, 0, 0}, 4);
    LightProbes* probes = MakeLightProbes({{setA, 0, 3}}, 3);
    m_Scene.settings->SetLightProbes(PPtr<LightProbes>(probes->GetInstanceID()));
    GIRuntimeManager manager;
    manager.LoadSceneData(m_Scene.scenePath);
    ASSERT_TRUE(manager.HasProbeSetInKit(GIKit::Guid{60, 0, 0, 0}));
    // B is loaded from disk but not listed: nothing is added or removed.
    ASSERT_TRUE(manager.GetDataStore().LoadProbeSetData(m_Scene.dataFolder, setB));
    // Loading a probe set and committing it are separate steps. The commit makes the loaded set
    // count for the update that follows.
    manager.GetDataStore().CommitProbeSets();
    ConsoleCapture console;
    manager.Update();
    EXPECT_FALSE(manager.HasProbeSetInKit(GIKit::Guid{61, 0, 0, 0}));
    EXPECT_TRUE(manager.HasProbeSetInKit(GIKit::Guid{60, 0, 0, 0}));
    // The unlisted set holds up the probe repair as a whole, silently: A keeps its place, B does
    // not enter the kit, and no message is logged.
    EXPECT_EQ(manager.GetLiveProbeSets().Size(), 1u);
    EXPECT_EQ(console.Text().find("probe"), std::string::npos) << console.Text();
    m_Scene.settings->SetLightProbes(PPtr<LightProbes>());
    // The manager outlives the light probes in this scope, so it has to drop its state before they
    // are destroyed. Clearing the setting first keeps it from finding them again.
    manager.Reset();
    DestroySingleObject(probes);
}

TEST_F(GIRuntimeManagerTest, ATerrainsDebugTextureSpansItsChunks)
{
    // A 2 x 2-chunk terrain: four chunk systems, A first.
    m_Scene.WriteBoxSystem(m_InputA, m_DataA);
    std::vector<GIRuntimeSceneFixture::SystemPlacement> chunks = {{m_InputA, m_DataA, 0, 0, 0}};
    // These three chunks exist only in the mapping. No files are written for them, which the last
    // check of the test relies on.
    for (uint8_t c = 1; c < 4; ++c)
        chunks.push_back({GIRuntimeSceneFixture::MakeHash(uint8_t(100 + c)), GIRuntimeSceneFixture::MakeHash(uint8_t(110 + c)),
                          0, 0, 0});
    m_Scene.Map(chunks, 1, 32);
    // Copied by value because Assign replaces the whole mapping, and the systems and atlases are
    // needed again to add the terrain to it.
    std::vector<GISystemInformation> systems = m_Scene.settings->GetGISceneMapping().GetSystems();
    std::vector<GISystemAtlasInformation> atlases = m_Scene.settings->GetGISceneMapping().GetSystemAtlases();
    GITerrainChunksInformation terrain;
    terrain.firstSystemId = 0;
    terrain.numChunksInX = 2;
    terrain.numChunksInY = 2;
    ASSERT_TRUE(m_Scene.settings->GetWritableGISceneMapping().Assign({}, systems, atlases, {terrain}));
    GIRuntimeManager manager;
    manager.LoadSceneData(m_Scene.scenePath);
    // Chunks share their edge texels: 2 x (6 - 1) + 1 by 2 x (4 - 1) + 1.
    for (int kind : {3, 4})
    {
        // For a 6 x 4 output, two chunks per axis give 2 x 5 + 1 = 11 by 2 x 3 + 1 = 7. The
        // texture is made although three chunks have no data, so its size cannot depend on them.
        Texture2D* texture = manager.CreateGIDebugTexture(m_InputA, kind);
        ASSERT_NE(texture, nullptr) << kind;
        EXPECT_EQ(texture->GetDataWidth(), 11);
        EXPECT_EQ(texture->GetDataHeight(), 7);
        DestroySingleObject(texture);
    }
    // The other kinds need every chunk's data; the others have none.
    EXPECT_EQ(manager.CreateGIDebugTexture(m_InputA, 1), nullptr);
}

TEST_F(GIRuntimeManagerTest, ChartOverlaysOfAStaticallyBatchedRendererLeaveOutItsScaleOffset)
{
    Vantu::GameObject* object = CreateGameObject("GI charts", "Transform", "MeshRenderer", nullptr);
    Renderer* renderer = static_cast<Renderer*>(object->GetComponentExactClassID(ClassID(MeshRenderer)));
    renderer->SetLightmapScaleOffset(Vector4f(0.5f, 0.25f, 0.1f, 0.2f), kLightmapBaked);
    GIRendererInformation entry;
    entry.renderer = PPtr<Object>(renderer->GetInstanceID());
    entry.systemId = 0;
    entry.dynamicLightmapSTInSystem = Vector4f(0.3f, 0.4f, 0.5f, 0.6f);
    m_Scene.WriteBoxSystem(m_InputA, m_DataA);
    m_Scene.Map({{m_InputA, m_DataA, 0, 0, 0}}, 1, 16, {entry});
    // Compares exactly, without a tolerance: the vectors are expected back unchanged.
    auto same = [](const Vector4f& a, const Vector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
    EXPECT_TRUE(same(GetRendererUVChartScaleOffset(0, *renderer), Vector4f(0.5f, 0.25f, 0.1f, 0.2f)));
    EXPECT_TRUE(same(GetRendererUVChartScaleOffset(1, *renderer), Vector4f(0.3f, 0.4f, 0.5f, 0.6f)));
    const uint32_t subsets[1] = {0};
    // Giving the renderer subset indices is what makes it count as statically batched. The baked
    // scale and offset set above are still there, but the overlay must now use the identity: scale
    // 1, offset 0.
    renderer->SetSubsetIndices(subsets, 1);
    EXPECT_TRUE(same(GetRendererUVChartScaleOffset(0, *renderer), Vector4f(1, 1, 0, 0)));
    DestroyObjectHighLevel(object);
}

TEST_F(GIRuntimeManagerTest, AKitCubeMapWritesAndUploadsItsCubeTexture)
{
    GIKit::Precompute::SystemInput box = GIKitTestScenes::MakeBox(GIKit::Guid{7, 7, 7, 7}, 2.0f, 4, 16);
    const float position[3] = {1.0f, 1.0f, 1.0f};
    GIKit::CubeMapCore* core = GIKit::Precompute::PrecomputeCubeMap(GIKit::Guid{8, 0, 0, 0}, position, 4, {&box});
    ASSERT_NE(core, nullptr);
    // An open sky: every face of the cube sees it.
    std::fill(static_cast<float*>(core->blocks[0].data), static_cast<float*>(core->blocks[0].data) + 6 * 16, 1.0f);
    VantuGPUTextureAllocator allocator;
    GIUpdateManager* kit = GIUpdateManager::Create(&allocator, 1);
    GIKit::BaseCubeMap* cubeMap = kit->AllocateCubeMap(*core, GIKit::kDefaultTransform);
    ASSERT_NE(cubeMap, nullptr);
    ASSERT_NE(cubeMap->GetGpuTexture(), nullptr);
    auto* updater = static_cast<VantuGPUCubeMapTextureUpdater*>(cubeMap->GetGpuTexture()->GetUpdater());
    EXPECT_TRUE(updater->HasId(8));
    // Saved while the updater still exists. Releasing the kit takes the cube map and its texture
    // along, so afterwards only the ID may be used.
    const int32_t cube = updater->GetTexture();
    ASSERT_TRUE(kit->AddCubeMap(cubeMap));
    const GIKit::Guid environment{0, 0, 8, 0};
    // The cube map is tied to the environment by GUID before any sky data is sent. The order that
    // matters is that both the link and the data are in place before Update computes the faces.
    kit->SetCubeMapEnvironment(GIKit::Guid{8, 0, 0, 0}, environment);
    std::vector<float> sky(6 * 8 * 8 * 4, 1.0f);
    ASSERT_TRUE(kit->UpdateEnvironment(environment, 8, sky.data()));
    kit->Update();
    const uint8_t* face = updater->GetFacePointer(2);
    EXPECT_GT(face[3], 0) << "the kit wrote the cube's pixels";
    kit->Release();
    EXPECT_EQ(Object::IDToPointer(cube), nullptr) << "the cube texture goes with the kit's cube map";
    // The core is not the kit's to free: it is destroyed here, and only after the kit and the cube
    // map allocated from it are gone.
    GIKit::DestroyCubeMapCore(core);
}
