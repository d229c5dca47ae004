/*
 * Tests the graphics quality levels from their defaults through clamping, loading, applying and
 * serialization. The fixture gives each test its own settings object with an empty level list, so
 * a test has to fill the list before it uses a level. Applying pushes the current level into
 * global texture state, the LOD group manager and, when the back buffer changes, the screen
 * interface. Older layouts are written by small structs and read back through a type tree
 * generated from the same struct. Managers and interfaces registered here would outlive a test, so
 * each is removed again at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Foundation/Tests/ScopedConfigFolder.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Player/IScreenResolution.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// A level as version 1 stored it: a vSync flag instead of a count, when
// withSyncFlag.
struct OldLevel
{
    // The type tree is generated from this struct, so it reports the type name of the real level
    // class.
    static const char* GetTypeString() { return "QualitySetting"; }
    int version = 1;
    std::string name = "Old";
    int pixelLightCount = 7;
    int shadowProjection = 1;
    // When off, the flag is missing from both the bytes and the type tree, because the same
    // Transfer produces both. The reader then has to decide on a vSync count without it.
    bool withSyncFlag = true;
    bool syncToVBL = true;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "name");
        // The text "Old" takes 4 bytes of length and 3 of characters; aligning adds one more so
        // that the next int starts on a 4-byte boundary. Bytes and tree must agree on this
        // padding.
        transfer.Align();
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        transfer.Transfer(shadowProjection, "shadowProjection");
        if (withSyncFlag)
        {
            transfer.Transfer(syncToVBL, "syncToVBL");
            // The flag is a single byte, so the padding keeps whatever follows, such as the next
            // level of a list, on a 4-byte boundary.
            transfer.Align();
        }
    }
};

// Quality settings as older data tools wrote them: the levels either as a
// list (version 4 and up) or as members named after the default levels,
// and the per-platform default levels of version 4 and older.
struct OldQualitySettings
{
    int version = 3;
    int current = 0;
    bool withMobileDefault = true;
    // Differs from the stored current index of 0, so a test can tell which of the two the reader
    // used.
    int mobileDefault = 4;
    std::vector<OldLevel> list;
    // Each pair holds the member name that goes into the tree and the level stored under it.
    // Levels left out are simply absent from the data.
    std::vector<std::pair<const char*, OldLevel>> namedLevels;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(current, "m_CurrentQuality");
        // The list is left out entirely below version 4, even if it has been filled. Named levels
        // do not depend on the version; they are written whenever a test adds them.
        if (version >= 4)
            transfer.Transfer(list, "m_QualitySettings");
        for (auto& level : namedLevels)
            transfer.Transfer(level.second, level.first);
        if (withMobileDefault)
            transfer.Transfer(mobileDefault, "m_DefaultMobileQuality");
    }
};

// Writes the old struct, describes it with a type tree and lets the settings read the bytes by
// that description. The struct must not change between the two steps: its version and flags decide
// which members exist, and a tree that differs from the bytes would misplace every later value.
void SafeReadOld(QualitySettings& settings, OldQualitySettings& old)
{
    std::vector<uint8_t> bytes = SerializeWrite(old);
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &old, (int32_t)sizeof(old));
    // The struct's Transfer only emits members, so the root node that encloses them is opened and
    // closed by hand around the call.
    generate.BeginTransfer("Base", "QualitySettings", &old, 0);
    old.Transfer(generate);
    generate.EndTransfer();

    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer safe(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    // The reader has to be pointed at the byte range before the transfer runs, and is ended only
    // after the settings have taken their values.
    safe.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    settings.VirtualTransferSafeRead(safe);
    safe.GetCachedReader().End();
}

struct RecordingScreen : IScreenResolution
{
    // Only the height is pending. A -1 stands for a value nobody requested, which is filled in
    // from the current screen: the expected request becomes width 1920, height 640, full screen 1
    // and 60 Hz.
    int requested[4] = {-1, 640, -1, -1};
    std::vector<std::vector<int>> requests;
    void GetRequestedResolution(int& width, int& height, int& fullScreen, int& refreshRate) override
    {
        width = requested[0];
        height = requested[1];
        fullScreen = requested[2];
        refreshRate = requested[3];
    }
    int GetWidth() override { return 1920; }
    int GetHeight() override { return 1080; }
    bool IsFullScreen() override { return true; }
    int GetCurrentRefreshRate() override { return 60; }
    // Only records the call; the reported size stays the same, so repeated requests can be
    // compared and counted.
    void RequestResolution(int width, int height, int fullScreen, int refreshRate) override
    {
        requests.push_back({width, height, fullScreen, refreshRate});
    }
};

class PlayerQualitySettings : public testing::Test
{
protected:
    // Runs once, ahead of the first SetUp, so the engine classes are initialized before a settings
    // object is made.
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override { m_Settings = MakeLiveObject<QualitySettings>(); }
    void TearDown() override { DestroySingleObject(m_Settings); }
    QualitySettings* m_Settings = nullptr;
};

TEST_F(PlayerQualitySettings, ResetGivesTheSixDefaultLevels)
{
    EXPECT_TRUE(m_Settings->m_QualitySettings.empty());
    // A value other than 0 shows that Reset leaves the stripped LOD level alone while it replaces
    // the list and the index.
    m_Settings->m_StrippedMaximumLODLevel = 3;
    m_Settings->Reset();
    ASSERT_EQ(m_Settings->m_QualitySettings.size(), 6u);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 5);
    EXPECT_EQ(m_Settings->m_StrippedMaximumLODLevel, 3);

    struct Column
    {
        const char* name;
        int lights, shadows, resolution, cascades;
        float distance;
        int weights, texture, aniso, aa, vsync;
        // In the order of the comparisons below: soft particles, soft vegetation, realtime
        // reflection probes, billboards facing the camera position.
        bool flags[4];
        float bias;
        int budget;
    };
    const Column columns[] = {
        {"Fastest", 0, 0, 0, 1, 15, 1, 1, 0, 0, 0, {0, 0, 0, 0}, 0.3f, 4},
        {"Fast", 0, 0, 0, 1, 20, 2, 0, 0, 0, 0, {0, 0, 0, 0}, 0.4f, 16},
        {"Simple", 1, 1, 0, 1, 20, 2, 0, 1, 0, 0, {0, 0, 0, 0}, 0.7f, 64},
        {"Good", 2, 2, 1, 2, 40, 2, 0, 1, 0, 1, {0, 1, 1, 1}, 1.0f, 256},
        {"Beautiful", 3, 2, 2, 2, 70, 4, 0, 2, 2, 1, {1, 1, 1, 1}, 1.5f, 1024},
        {"Fantastic", 4, 2, 2, 4, 150, 4, 0, 2, 2, 1, {1, 1, 1, 1}, 2.0f, 4096},
    };
    for (int i = 0; i < 6; ++i)
    {
        const QualitySetting& l = m_Settings->m_QualitySettings[(size_t)i];
        const Column& c = columns[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(l.name, c.name);
        EXPECT_EQ(l.pixelLightCount, c.lights);
        EXPECT_EQ(l.shadows, c.shadows);
        EXPECT_EQ(l.shadowResolution, c.resolution);
        EXPECT_EQ(l.shadowProjection, 1);
        EXPECT_EQ(l.shadowCascades, c.cascades);
        EXPECT_EQ(l.shadowDistance, c.distance);
        // The splits are the same for all the levels, whatever their cascade count: 1/3 for two
        // cascades and 1/15, 1/5, 7/15 for four. The comparison is exact, so a default written
        // with fewer digits would fail.
        EXPECT_EQ(l.shadowCascade2Split, 0.33333334f);
        EXPECT_EQ(l.shadowCascade4Split.x, 0.06666667f);
        EXPECT_EQ(l.shadowCascade4Split.y, 0.2f);
        EXPECT_EQ(l.shadowCascade4Split.z, 0.46666667f);
        EXPECT_EQ(l.blendWeights, c.weights);
        EXPECT_EQ(l.textureQuality, c.texture);
        EXPECT_EQ(l.anisotropicTextures, c.aniso);
        EXPECT_EQ(l.antiAliasing, c.aa);
        EXPECT_EQ(l.vSyncCount, c.vsync);
        EXPECT_EQ(l.softParticles, c.flags[0]);
        EXPECT_EQ(l.softVegetation, c.flags[1]);
        EXPECT_EQ(l.realtimeReflectionProbes, c.flags[2]);
        EXPECT_EQ(l.billboardsFaceCameraPosition, c.flags[3]);
        EXPECT_EQ(l.lodBias, c.bias);
        EXPECT_EQ(l.maximumLODLevel, 0);
        EXPECT_EQ(l.particleRaycastBudget, c.budget);
    }
    // A fresh level is the fastest one.
    QualitySetting fresh;
    // Comparing the serialized bytes covers every stored field at once, the name included.
    EXPECT_EQ(SerializeWrite(m_Settings->m_QualitySettings[0]), SerializeWrite(fresh));
}

TEST_F(PlayerQualitySettings, ConsistencyClampsEachLevelAndTheIndex)
{
    // The list is still empty, so the index 4 points at nothing. The check first has to supply a
    // level, the default Good one, and then pull the index back to 0.
    m_Settings->m_CurrentQuality = 4;
    m_Settings->CheckConsistency();
    ASSERT_EQ(m_Settings->m_QualitySettings.size(), 1u);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 0);
    QualitySetting good = MakeDefaultQualitySetting(kQualityGood);
    EXPECT_EQ(SerializeWrite(m_Settings->m_QualitySettings[0]), SerializeWrite(good));
    EXPECT_EQ(m_Settings->m_QualitySettings[0].name, "Good");

    struct Case
    {
        // A pointer to member lets one table drive all the int fields through the same loop.
        int QualitySetting::*member;
        int stored;
        int expected;
    };
    // Three fields snap down to an allowed value instead of clamping to a plain range.
    // Anti-aliasing allows 0, 2, 4 and 8, so 3 becomes 2, 6 becomes 4 and 16 becomes 8. Cascades
    // and blend weights allow 1, 2 and 4, so 3 becomes 2 and anything below 1 becomes 1. The pixel
    // light count has a lower bound of 0 but keeps 40, and the raycast budget keeps even -5.
    const Case cases[] = {
        {&QualitySetting::antiAliasing, 1, 0},
        {&QualitySetting::antiAliasing, 3, 2},
        {&QualitySetting::antiAliasing, 2, 2},
        {&QualitySetting::antiAliasing, 4, 4},
        {&QualitySetting::antiAliasing, 6, 4},
        {&QualitySetting::antiAliasing, 8, 8},
        {&QualitySetting::antiAliasing, 16, 8},
        {&QualitySetting::antiAliasing, -3, 0},
        {&QualitySetting::shadowCascades, 3, 2},
        {&QualitySetting::shadowCascades, 0, 1},
        {&QualitySetting::shadowCascades, 9, 4},
        {&QualitySetting::shadowCascades, 2, 2},
        {&QualitySetting::blendWeights, 3, 2},
        {&QualitySetting::blendWeights, 9, 4},
        {&QualitySetting::blendWeights, -1, 1},
        {&QualitySetting::blendWeights, 4, 4},
        {&QualitySetting::pixelLightCount, -2, 0},
        {&QualitySetting::pixelLightCount, 40, 40},
        {&QualitySetting::shadows, 3, 2},
        {&QualitySetting::shadows, -1, 0},
        {&QualitySetting::shadowResolution, 4, 3},
        {&QualitySetting::shadowResolution, -1, 0},
        {&QualitySetting::shadowProjection, 2, 1},
        {&QualitySetting::shadowProjection, -1, 0},
        {&QualitySetting::textureQuality, 11, 10},
        {&QualitySetting::textureQuality, -1, 0},
        {&QualitySetting::textureQuality, 10, 10},
        {&QualitySetting::anisotropicTextures, 4, 3},
        {&QualitySetting::anisotropicTextures, -1, 0},
        {&QualitySetting::vSyncCount, 3, 2},
        {&QualitySetting::vSyncCount, -1, 0},
        {&QualitySetting::maximumLODLevel, 8, 7},
        {&QualitySetting::maximumLODLevel, -1, 0},
        {&QualitySetting::particleRaycastBudget, -5, -5},
    };
    for (const Case& c : cases)
    {
        QualitySetting& level = m_Settings->m_QualitySettings[0];
        level.*c.member = c.stored;
        m_Settings->CheckConsistency();
        EXPECT_EQ(level.*c.member, c.expected) << c.stored;
    }

    QualitySetting& level = m_Settings->m_QualitySettings[0];
    // NaN has to end up as 0 like a negative bias. It compares false with everything, so a plain
    // test for "less than 0" would let it through.
    const float biases[][2] = {{-1.0f, 0.0f}, {NAN, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}};
    for (const auto& bias : biases)
    {
        level.lodBias = bias[0];
        m_Settings->CheckConsistency();
        EXPECT_EQ(level.lodBias, bias[1]) << bias[0];
    }
    level.shadowDistance = -4.0f;
    m_Settings->CheckConsistency();
    EXPECT_EQ(level.shadowDistance, 0.0f);

    // Resizing may move the levels, so the reference used above must not be touched from here on.
    // With three levels the valid indices are 0 to 2, hence 7 becomes 2 and -7 becomes 0.
    m_Settings->m_QualitySettings.resize(3);
    m_Settings->m_CurrentQuality = 7;
    m_Settings->CheckConsistency();
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 2);
    m_Settings->m_CurrentQuality = -7;
    m_Settings->CheckConsistency();
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 0);
}

TEST_F(PlayerQualitySettings, LoadingPicksTheLevelFromThePreferences)
{
    ScopedConfigFolder folder;
    struct Case
    {
        bool stored;
        int preference;
        int storedIndex;
        int expected;
    };
    // A stored preference beats the index in the data, and the winner is clamped to the four
    // levels. Preference 99 over index 1 gives 3, and -5 gives 0; without a preference, index 1
    // stays and 9 becomes 3. The preference 0 in the rows without one is never written.
    const Case cases[] = {{true, 99, 1, 3},  {true, -5, 1, 0}, {false, 0, 1, 1}, {false, 0, 9, 3},
                          {false, 0, -2, 0}, {true, 2, 0, 2},  {true, 3, 0, 3}};
    for (const Case& c : cases)
    {
        if (c.stored)
            PlayerPrefs::SetInt("VantuGraphicsQuality", c.preference);
        else
            PlayerPrefs::DeleteKey("VantuGraphicsQuality");
        // Loading changes the index, so levels and index are set up anew for every case.
        m_Settings->m_QualitySettings.assign(4, QualitySetting());
        m_Settings->m_CurrentQuality = c.storedIndex;
        m_Settings->OnAfterLoad(0);
        EXPECT_EQ(m_Settings->GetCurrentIndex(), c.expected) << c.preference << " " << c.storedIndex;
    }
    // Nothing in loading writes the preference.
    PlayerPrefs::DeleteKey("VantuGraphicsQuality");
    m_Settings->OnAfterLoad(0);
    EXPECT_FALSE(PlayerPrefs::HasKey("VantuGraphicsQuality"));

    // Data without levels gets one before anything indexes the list.
    PlayerPrefs::SetInt("VantuGraphicsQuality", 4);
    m_Settings->m_QualitySettings.clear();
    // The preference 4 is out of range for the single level that gets added, so the index must be
    // clamped after the list is filled, not before.
    m_Settings->OnAfterLoad(0);
    ASSERT_EQ(m_Settings->m_QualitySettings.size(), 1u);
    EXPECT_EQ(m_Settings->GetCurrent().name, "Good");
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 0);
}

TEST_F(PlayerQualitySettings, ApplyingALevelPushesItsSettings)
{
    // Forced anisotropy would stay with the textures of later tests.
    const int savedAnisotropic = GetGlobalAnisotropicMode();
    // Applying a level passes its LOD bias and maximum LOD level to this manager, so it has to
    // exist before the first call.
    CreateLODGroupManager();
    m_Settings->Reset();
    m_Settings->m_QualitySettings[5].maximumLODLevel = 1;
    m_Settings->m_QualitySettings[5].lodBias = 1.25f;
    m_Settings->m_QualitySettings[5].textureQuality = 3;
    m_Settings->m_QualitySettings[5].anisotropicTextures = 0;
    // The higher of the two LOD limits wins: stripped level 2 against the quality level's 1 gives
    // 2. Further down, stripped level 0 against 1 gives 1.
    m_Settings->m_StrippedMaximumLODLevel = 2;
    m_Settings->ApplySettings(-1, false);
    ASSERT_TRUE(IsRuntimePlaying());
    EXPECT_EQ(GetLODGroupManager()->GetMaximumLODLevel(), 2);
    EXPECT_EQ(GetLODGroupManager()->GetLODBias(), 1.25f);
    EXPECT_EQ(GetGlobalTextureMipOffset(), 3);
    EXPECT_EQ(GetGlobalAnisotropicMode(), 0);
    int minimum, maximum;
    GetGlobalAnisotropyRange(minimum, maximum);
    // With anisotropic filtering off, the upper end of the global range drops to 1.
    EXPECT_EQ(maximum, 1);

    m_Settings->m_StrippedMaximumLODLevel = 0;
    m_Settings->m_QualitySettings[5].anisotropicTextures = 2;
    m_Settings->ApplySettings(-1, false);
    EXPECT_EQ(GetLODGroupManager()->GetMaximumLODLevel(), 1);
    EXPECT_EQ(GetGlobalAnisotropicMode(), 2);
    DestroyLODGroupManager();
    // Without the LOD group manager the rest still applies.
    m_Settings->m_QualitySettings[5].textureQuality = 0;
    // The mip offset was 3 until now, so reading 0 afterwards proves that this call still reached
    // the textures. It also leaves no offset behind for later tests.
    m_Settings->ApplySettings(-1, false);
    EXPECT_EQ(GetGlobalTextureMipOffset(), 0);
    SetGlobalAnisotropicMode(savedAnisotropic);
}

TEST_F(PlayerQualitySettings, ABackBufferChangeAsksForTheResolutionAgain)
{
    RecordingScreen screen;
    // The registry now refers to a local object, so it has to be unregistered before this test
    // returns.
    SetModuleInterface<IScreenResolution>(&screen);
    m_Settings->Reset();
    // From Beautiful (4): Fantastic has the same anti-aliasing and vSync,
    // Good differs in anti-aliasing, Simple in both.
    m_Settings->m_CurrentQuality = 5;
    // The first argument is the level being left, the second whether changes that need a new back
    // buffer may be made.
    m_Settings->ApplySettings(4, true);
    EXPECT_TRUE(screen.requests.empty());
    m_Settings->m_CurrentQuality = 3;
    // Going from 4 to 3 changes anti-aliasing from 2 to 0, yet neither call asks for a resolution:
    // the first does not allow it, and the second passes -1, which gives no previous level to
    // compare with.
    m_Settings->ApplySettings(4, false);
    m_Settings->ApplySettings(-1, true);
    EXPECT_TRUE(screen.requests.empty());
    m_Settings->ApplySettings(4, true);
    ASSERT_EQ(screen.requests.size(), 1u);
    EXPECT_EQ(screen.requests[0], (std::vector<int>{1920, 640, 1, 60}));
    // vSync alone.
    m_Settings->m_CurrentQuality = 2;
    // Fast and Simple share anti-aliasing 0 and vSync 0, so the count stays at 1. Coming from
    // Good, anti-aliasing is equal too but vSync goes from 1 to 0, which is enough for a second
    // request.
    m_Settings->ApplySettings(1, true);
    EXPECT_EQ(screen.requests.size(), 1u);
    m_Settings->ApplySettings(3, true);
    EXPECT_EQ(screen.requests.size(), 2u);
    SetModuleInterface<IScreenResolution>(nullptr);
    // Leaving Fantastic for Simple would ask for the resolution, but no screen is registered any
    // more, so the call has to do without one.
    m_Settings->ApplySettings(5, true);
}

TEST_F(PlayerQualitySettings, ShadowDistanceOfTheCurrentLevel)
{
    m_Settings->Reset();
    m_Settings->m_CurrentQuality = 2;
    EXPECT_EQ(m_Settings->GetShadowDistance(), 20.0f);
    m_Settings->SetShadowDistance(-3.0f);
    EXPECT_EQ(m_Settings->m_QualitySettings[2].shadowDistance, 0.0f);
    m_Settings->SetShadowDistance(55.0f);
    EXPECT_EQ(m_Settings->GetShadowDistance(), 55.0f);
    // The setter writes to the current level only: Good, the next one, still has its default
    // distance of 40.
    EXPECT_EQ(m_Settings->m_QualitySettings[3].shadowDistance, 40.0f);
}

TEST_F(PlayerQualitySettings, StoredLayoutAndTypeTree)
{
    m_Settings->Reset();
    m_Settings->m_StrippedMaximumLODLevel = 2;
    // Shrinking the list does not touch the index, which stays at 5 because no consistency check
    // runs here. The first four bytes below therefore hold 5 although only two levels are stored.
    m_Settings->m_QualitySettings.resize(2);
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Settings);
    // current, count, then the first level: "Fastest" and its ints.
    const std::vector<uint8_t> head = {5,   0,   0,   0,   2,   0,   0,   0, 7, 0, 0, 0,
                                       'F', 'a', 's', 't', 'e', 's', 't', 0, 0, 0, 0, 0};
    // Ints are little-endian. The name has its length 7, seven characters and one byte of padding,
    // 12 bytes in all; the last four bytes are the pixel light count 0.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.size()), head);
    // A level after its name: 5 ints, 2 floats, a vector, 4 ints, 4 flags, 4 values.
    const size_t levelSize = 5 * 4 + 2 * 4 + 12 + 4 * 4 + 4 + 4 * 4;
    // A level is 76 bytes after its name. "Fastest" takes 12 bytes and "Fast" only 8, as its four
    // characters need no padding. That makes 8 + 88 + 84 + 4 = 184, the last 4 being the stripped
    // LOD level.
    EXPECT_EQ(bytes.size(), 8 + (12 + levelSize) + (8 + levelSize) + 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{2, 0, 0, 0}));
    // The four flags of the Fast level, then its vSync count.
    const size_t fastFlags = 8 + (12 + levelSize) + 8 + 5 * 4 + 2 * 4 + 12 + 4 * 4;
    // The offset comes to 160: 8 bytes of head, 88 for the first level, 8 for the second name and
    // 56 for the fields before the flags.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + fastFlags, bytes.begin() + fastFlags + 8),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));

    QualitySettings* copy = MakeLiveObject<QualitySettings>();
    // The copy starts with more levels than the data holds, so the read has to shrink the list to
    // two and not append to it.
    copy->m_QualitySettings.resize(5);
    ReadObjectBytes(*copy, bytes);
    ASSERT_EQ(copy->m_QualitySettings.size(), 2u);
    EXPECT_EQ(copy->m_QualitySettings[1].name, "Fast");
    EXPECT_EQ(copy->m_QualitySettings[1].particleRaycastBudget, 16);
    EXPECT_EQ(copy->m_StrippedMaximumLODLevel, 2);
    // Writing the copy gives the same bytes, the index 5 included, so the read itself does not
    // clamp it.
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);
    DestroySingleObject(copy);

    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree, 0);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 5);
    struct Node
    {
        const char* path;
        uint32_t flags;
    };
    const Node nodes[] = {
        {"m_CurrentQuality", 0x800},
        {"m_QualitySettings", 0x800},
        {"m_StrippedMaximumLODLevel", 0},
        {"m_QualitySettings.Array.data.softVegetation", 0x801},
        {"m_QualitySettings.Array.data.softParticles", 0x800},
        {"m_QualitySettings.Array.data.shadowCascade4Split", 0x200800},
        {"m_QualitySettings.Array.data.vSyncCount", 0x800},
    };
    for (const Node& node : nodes)
    {
        // The "Array.data" steps in a path lead through the list to its element type, which the
        // tree describes once for all levels.
        TypeTreeIterator found = tree.Root().FindByPath(node.path);
        // The iterator must be checked before its node is read; the assertion ends the test at a
        // path that is not found.
        ASSERT_FALSE(found.IsNull()) << node.path;
        // Alignment marks are the tree's own business.
        EXPECT_EQ(found.GetNode().m_MetaFlag & ~0xC000u, node.flags) << node.path;
    }
    EXPECT_EQ(tree.Root().FindByPath("m_QualitySettings.Array.data").GetNode().m_Version, 2);
}

TEST_F(PlayerQualitySettings, OldLayoutsLoadAsLevelLists)
{
    struct Case
    {
        int version;
        bool mobileDefault;
        int expectedCurrent;
    };
    // The stored current index of 0 is not used in any row. The per-platform default 4 decides
    // when present, and 2 takes its place when it is missing.
    const Case cases[] = {{3, true, 4}, {3, false, 2}, {2, true, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        OldQualitySettings old;
        old.version = c.version;
        old.withMobileDefault = c.mobileDefault;
        OldLevel good;
        // Version 2 without a flag must keep the default count of Good, which is 1. The Beautiful
        // level below lacks the flag as well but is version 1, and there the missing flag means 0.
        good.version = 2;
        good.withSyncFlag = false;
        good.pixelLightCount = 9;
        OldLevel beautiful;
        beautiful.withSyncFlag = false;
        // These names belong to the indices 0, 3 and 4. The other three have to be filled in so
        // that the list still comes out with six levels.
        old.namedLevels = {{"Fastest", OldLevel()}, {"Good", good}, {"Beautiful", beautiful}};
        QualitySettings* settings = MakeLiveObject<QualitySettings>();
        SafeReadOld(*settings, old);
        ASSERT_EQ(settings->m_QualitySettings.size(), 6u);
        EXPECT_EQ(settings->GetCurrentIndex(), c.expectedCurrent);
        EXPECT_EQ(settings->m_QualitySettings[0].name, "Old");
        EXPECT_EQ(settings->m_QualitySettings[0].pixelLightCount, 7);
        // The Fastest default is 0, so this 1 can only come from the stored flag.
        EXPECT_EQ(settings->m_QualitySettings[0].vSyncCount, 1);
        EXPECT_EQ(settings->m_QualitySettings[3].pixelLightCount, 9);
        EXPECT_EQ(settings->m_QualitySettings[3].vSyncCount, 1);
        // A version-1 level without the vSync flag does not wait for the blank.
        EXPECT_EQ(settings->m_QualitySettings[4].vSyncCount, 0);
        EXPECT_EQ(settings->m_QualitySettings[5].vSyncCount, 1);
        // Levels the data lacks are the defaults.
        EXPECT_EQ(settings->m_QualitySettings[5].name, "Fantastic");
        EXPECT_EQ(settings->m_QualitySettings[5].particleRaycastBudget, 4096);
        // Old levels store a shadow projection of 1, and the defaults have 1 too. Data of version
        // 2 or older nevertheless ends with 0 in every level, including the filled-in ones.
        for (const QualitySetting& level : settings->m_QualitySettings)
            EXPECT_EQ(level.shadowProjection, c.version <= 2 ? 0 : 1) << level.name;
        // TearDown only destroys the fixture's own object, so each extra one is destroyed where it
        // was made.
        DestroySingleObject(settings);
    }
}

TEST_F(PlayerQualitySettings, VersionFourNamesSixLevelsAndOldLevelsReadTheirVSyncFlag)
{
    OldQualitySettings old;
    old.version = 4;
    old.mobileDefault = 1;
    for (int i = 0; i < 6; ++i)
        old.list.push_back(OldLevel());
    // One flag is cleared so that the counts differ between levels; level 2 must read 0 and the
    // others 1.
    old.list[2].syncToVBL = false;
    SafeReadOld(*m_Settings, old);
    ASSERT_EQ(m_Settings->m_QualitySettings.size(), 6u);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 1);
    const char* names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    const int vSync[] = {1, 1, 0, 1, 1, 1};
    for (int i = 0; i < 6; ++i)
    {
        // Each stored name is "Old", but a version 4 list of exactly six levels gets the default
        // names. Only the names are replaced: the light count below is still the stored 7.
        EXPECT_EQ(m_Settings->m_QualitySettings[(size_t)i].name, names[i]);
        EXPECT_EQ(m_Settings->m_QualitySettings[(size_t)i].vSyncCount, vSync[i]) << i;
        EXPECT_EQ(m_Settings->m_QualitySettings[(size_t)i].pixelLightCount, 7);
    }

    // Any other count keeps the stored names.
    OldQualitySettings five = old;
    five.list.resize(5);
    QualitySettings* settings = MakeLiveObject<QualitySettings>();
    SafeReadOld(*settings, five);
    ASSERT_EQ(settings->m_QualitySettings.size(), 5u);
    EXPECT_EQ(settings->m_QualitySettings[0].name, "Old");
    DestroySingleObject(settings);

    // Version 5 has no per-platform defaults.
    OldQualitySettings current;
    // The data still carries a per-platform default of 4, yet the result is the stored index 3.
    // The six levels also keep the name "Old", since the renaming stops with version 4.
    current.version = 5;
    current.current = 3;
    current.list.resize(6);
    settings = MakeLiveObject<QualitySettings>();
    SafeReadOld(*settings, current);
    EXPECT_EQ(settings->GetCurrentIndex(), 3);
    EXPECT_EQ(settings->m_QualitySettings[0].name, "Old");
    DestroySingleObject(settings);
}
}  // namespace

TEST_F(PlayerQualitySettings, TheCamerasReadTheCurrentLevelsSoftVegetation)
{
    ManagerTableScope table;
    // The interface finds the settings through this manager slot, so the slot has to be filled
    // before the first question.
    SetManagerSlot(kQualitySettingsSlot, m_Settings);
    m_Settings->Reset();
    IQualityOptions* options = GetModuleInterface<IQualityOptions>();
    ASSERT_NE(options, nullptr);
    for (int level = 0; level < 6; ++level)
    {
        m_Settings->m_CurrentQuality = level;
        // Odd levels get true and even ones false, so the expected answer flips at each step and
        // an interface that kept reading one fixed level would fail.
        m_Settings->m_QualitySettings[(size_t)level].softVegetation = level % 2 == 1;
        EXPECT_EQ(options->GetSoftVegetation(), level % 2 == 1) << level;
    }
    // The current level 5 was just set to true, so the false below comes from the empty slot and
    // not from a level. Clearing it also keeps the slot from pointing at an object that TearDown
    // destroys.
    SetManagerSlot(kQualitySettingsSlot, nullptr);
    EXPECT_FALSE(options->GetSoftVegetation());
}
