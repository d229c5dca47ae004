/*
 * Pins down how PlayerSettings is stored and how its values act once loaded. Expected streams are
 * built by hand with Bytes and compared with what the object writes; the same bytes are then read
 * back, either in order or by name through a type tree. OldPlayerSettings supplies data with older
 * names and values for the by-name path. The remaining tests call the consistency check, the
 * reference remapping, the orientation query, the cursor setup and the color space choice
 * directly. Some of these change global state such as the graphics device, the cursor state or the
 * graphics caps, and put it back or clear it before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Managers/CursorState.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// Little-endian stream bytes built field by field, with the stream's
// alignment to 4.
struct Bytes
{
    // The padding in Align counts from the start of this vector, so a stream has to be built in
    // one piece from its first byte.
    std::vector<uint8_t> data;
    Bytes& Bool(bool value)
    {
        data.push_back(value ? 1 : 0);
        return *this;
    }
    Bytes& Int(int32_t value)
    {
        // Lowest byte first: 1024 gives 00 04 00 00. The cast to unsigned makes the shift of a
        // negative value well defined, so -1 gives four FF bytes.
        for (int i = 0; i < 4; ++i)
            data.push_back((uint8_t)((uint32_t)value >> (8 * i)));
        return *this;
    }
    Bytes& Zeros(size_t count)
    {
        data.insert(data.end(), count, 0);
        return *this;
    }
    Bytes& Align()
    {
        // Adds nothing when the size is already a multiple of 4: five bytes grow to eight, while
        // eight stay eight.
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
    Bytes& Text(const std::string& text)
    {
        // The length counts the characters without the padding: "1.0" is stored as 3, three
        // characters and one zero, 8 bytes in all.
        Int((int32_t)text.size());
        data.insert(data.end(), text.begin(), text.end());
        return Align();
    }
    Bytes& Bools(std::initializer_list<int> values)
    {
        // One byte for each flag and no padding between them; the caller aligns once after the
        // run.
        for (int value : values)
            Bool(value != 0);
        return *this;
    }
};

// Writes one "type name" line per node in index order, so a search for several joined lines checks
// the names and their order together.
std::string DumpTree(const TypeTree& tree)
{
    std::string text;
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        text += std::string(node.GetTypeName()) + " " + node.GetFieldName() + "\n";
    }
    return text;
}

// Reads bytes laid out as the stored tree says into the settings, matching
// the members by name.
void SafeRead(PlayerSettings& settings, const TypeTree& stored, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer safe(stored.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    // The reader must be set on the bytes before the transfer pulls from it, and is ended once the
    // transfer is through.
    safe.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    settings.VirtualTransferSafeRead(safe);
    safe.GetCachedReader().End();
}

// Player settings as older data tools wrote them: a few members, some under
// their old names.
struct OldPlayerSettings
{
    static const char* GetTypeString() { return "PlayerSettings"; }
    // This value and the next two are ones that loading converts: 0 becomes -1, 9000 becomes 4 and
    // a resolution of 1 becomes 6.
    int32_t targetGlesGraphics = 0;
    int32_t targetIOSGraphics = 9000;
    int32_t targetResolution = 1;
    int32_t defaultWebScreenWidth = 800;
    int32_t defaultWebScreenHeight = 500;
    // Read into submitAnalytics in the current settings, although the two names have nothing in
    // common.
    bool enableHWStatistics = false;
    std::string iPhoneBundleIdentifier = "com.old.game";
    std::string iPhoneBundleVersion = "0.9";
    template <class T>
    void Transfer(T& transfer)
    {
        // Older than the version 6 that the current settings put in their type tree.
        transfer.SetVersion(3);
        transfer.Transfer(targetGlesGraphics, "targetGlesGraphics");
        transfer.Transfer(targetIOSGraphics, "targetIOSGraphics");
        transfer.Transfer(targetResolution, "targetResolution");
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        transfer.Transfer(defaultWebScreenHeight, "defaultWebScreenHeight");
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        // Five ints and one bool take 21 bytes; the alignment brings that to 24 before the
        // string's length.
        transfer.Align();
        transfer.Transfer(iPhoneBundleIdentifier, "iPhoneBundleIdentifier");
        transfer.Align();
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
        transfer.Align();
    }
};

// Notes the ids in the order they are asked for and answers with id + 1000, so that a replaced
// reference can be told from an untouched one.
struct RecordingRemap : GenerateIDFunctor
{
    std::vector<int32_t> seen;
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
};

class PlayerSettingsTest : public testing::Test
{
protected:
    // The engine classes have to be set up before SetUp can make a live object.
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override { m_Settings = MakeLiveObject<PlayerSettings>(); }
    void TearDown() override { DestroySingleObject(m_Settings); }
    PlayerSettings* m_Settings = nullptr;
};

TEST_F(PlayerSettingsTest, FreshSettingsStoreTheirDefaultsInOrder)
{
    Bytes expected;
    expected.Bool(false).Align();
    // The 4 and the 60 are the defaults of targetIOSGraphics and accelerometerFrequency; -1 among
    // them is stored as four FF bytes.
    expected.Int(4).Int(2).Int(-1).Int(-1).Int(0).Int(60);
    expected.Text("").Text("").Text("");
    // A reference is a 4-byte file id followed by an 8-byte path id, and one to nothing is stored
    // as 12 zeros.
    expected.Zeros(12);           // defaultCursor
    expected.Zeros(8);            // cursorHotspot
    expected.Bool(true).Align();  // the unnamed flag
    expected.Int(1024).Int(768).Int(960).Int(600).Int(1).Int(1).Int(0);
    expected.Bools({1, 0, 1, 0}).Align();  // rendering flags
    expected.Int(-1).Int(-1).Int(0).Int(1);
    // Seven flags take seven bytes and a single byte of padding, 8 in all, because the run is
    // aligned only at its end.
    expected.Bools({1, 1, 1, 1, 1, 1, 0}).Align();
    expected.Bools({1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Align();
    expected.Int(2).Int(1).Int(1);
    expected.Int(0).Bools({0, 0}).Align();  // xboxSpeechDB and two flags
    expected.Int(0);                        // xboxOneResolution
    expected.Zeros(12);                     // ps3SplashScreen
    expected.Int(0).Int(0).Bool(true).Align();
    expected.Bools({1, 1, 1, 1, 1}).Align();  // aspect ratios
    expected.Text("com.Company.ProductName").Text("1.0");
    // An empty array is stored as its count alone.
    expected.Int(0);  // preloadedAssets
    expected.Bools({0, 0, 0}).Align();
    EXPECT_EQ(WriteObjectBytes(*m_Settings), expected.data);

    // And everything read back is what was written.
    PlayerSettings* copy = MakeLiveObject<PlayerSettings>();
    // Three members are moved off their defaults first; otherwise a read that did nothing would
    // still pass the comparison below.
    copy->companyName = "changed";
    copy->m_SupportedAspectRatios.others = false;
    copy->xboxSpeechDB = 7;
    ReadObjectBytes(*copy, expected.data);
    EXPECT_EQ(WriteObjectBytes(*copy), expected.data);
    DestroySingleObject(copy);
}

TEST_F(PlayerSettingsTest, StoredValuesSurviveAReadAndWrite)
{
    m_Settings->companyName = "Company";
    m_Settings->productName = "Product";
    m_Settings->cloudProjectId = "cloud";
    m_Settings->cursorHotspot = Vector2f(3.5f, -2.0f);
    m_Settings->m_ReservedFlag = false;
    m_Settings->overrideIPodMusic = true;
    // The top bit is set, so the value survives only if all 32 bits are stored and read as
    // unsigned.
    m_Settings->xboxSpeechDB = 0xDEADBEEF;
    m_Settings->psp2AcquireBGM = false;
    m_Settings->m_SupportedAspectRatios.others = false;
    m_Settings->m_SupportedAspectRatios.ratio16x9 = false;
    m_Settings->xboxOneDisableKinectGpuReservation = true;
    m_Settings->bundleVersion = "2.5";
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Settings);

    // "16:9" is the fourth stored flag and "Others" the fifth.
    const std::vector<uint8_t> ratios = {1, 1, 1, 0, 0, 0, 0, 0};
    // Counts back from the end: 4 bytes for the last three flags, 4 for the empty asset count, 8
    // for "2.5", 28 for the bundle identifier (4 + 23 characters + 1 of padding) and 8 for the
    // ratios themselves.
    const size_t ratiosAt = bytes.size() - 4 - 4 - 8 - 28 - 8;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + ratiosAt, bytes.begin() + ratiosAt + 8), ratios);

    PlayerSettings* copy = MakeLiveObject<PlayerSettings>();
    ReadObjectBytes(*copy, bytes);
    EXPECT_EQ(copy->companyName, "Company");
    EXPECT_EQ(copy->cloudProjectId, "cloud");
    EXPECT_EQ(copy->cursorHotspot.x, 3.5f);
    EXPECT_EQ(copy->cursorHotspot.y, -2.0f);
    EXPECT_FALSE(copy->m_ReservedFlag);
    EXPECT_TRUE(copy->overrideIPodMusic);
    // Stored right after overrideIPodMusic and left alone, so a flag read one place off would show
    // here.
    EXPECT_FALSE(copy->prepareIOSForRecording);
    EXPECT_EQ(copy->xboxSpeechDB, 0xDEADBEEFu);
    EXPECT_FALSE(copy->m_SupportedAspectRatios.others);
    EXPECT_FALSE(copy->m_SupportedAspectRatios.ratio16x9);
    EXPECT_TRUE(copy->m_SupportedAspectRatios.ratio16x10);
    EXPECT_TRUE(copy->xboxOneDisableKinectGpuReservation);
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);
    DestroySingleObject(copy);
}

TEST_F(PlayerSettingsTest, OldValuesAreConvertedAfterTheirTransferInEveryKind)
{
    struct Case
    {
        // A pointer to member lets one loop cover three different fields.
        int PlayerSettings::*member;
        int stored;
        int read;
    };
    // Values without a conversion are listed too, such as a resolution of 5 or an iOS target of 3,
    // to show that they pass through unchanged.
    const Case cases[] = {
        {&PlayerSettings::targetGlesGraphics, 0, -1},  {&PlayerSettings::targetGlesGraphics, 3, 3},
        {&PlayerSettings::targetIOSGraphics, 9000, 4}, {&PlayerSettings::targetIOSGraphics, 3, 3},
        {&PlayerSettings::targetIOSGraphics, 0, 0},    {&PlayerSettings::targetResolution, 2, 0},
        {&PlayerSettings::targetResolution, 1, 6},     {&PlayerSettings::targetResolution, 5, 5},
        {&PlayerSettings::targetResolution, 0, 0},
    };
    TypeTree tree;
    // One tree serves every case, because the cases change values and not the layout.
    GenerateTypeTree(*m_Settings, tree, 0);
    for (const Case& c : cases)
    {
        PlayerSettings* written = MakeLiveObject<PlayerSettings>();
        written->*c.member = c.stored;
        std::vector<uint8_t> bytes = WriteObjectBytes(*written);
        // The write stores the value as it was and converts the object after.
        EXPECT_EQ(written->*c.member, c.read) << c.stored;
        PlayerSettings* stream = MakeLiveObject<PlayerSettings>();
        ReadObjectBytes(*stream, bytes);
        EXPECT_EQ(stream->*c.member, c.read) << c.stored;
        // A converted value is written back in its new form: 9000 was read as 4, so the bytes
        // differ. They match only where stored and read are equal.
        EXPECT_EQ(WriteObjectBytes(*stream) == bytes, c.stored == c.read) << c.stored;
        PlayerSettings* safe = MakeLiveObject<PlayerSettings>();
        // The by-name read takes another path through the transfer code, and must convert in the
        // same way.
        SafeRead(*safe, tree, bytes);
        EXPECT_EQ(safe->*c.member, c.read) << c.stored;
        for (PlayerSettings* settings : {written, stream, safe})
            DestroySingleObject(settings);
    }
}

TEST_F(PlayerSettingsTest, OldNamesAndMissingMembersReadByName)
{
    OldPlayerSettings old;
    std::vector<uint8_t> bytes = SerializeWrite(old);
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &old, (int32_t)sizeof(old));
    // Opens the root node under which Transfer adds the members; EndTransfer closes it. The same
    // Transfer wrote the bytes, so tree and data agree.
    generate.BeginTransfer("Base", "PlayerSettings", &old, 0);
    old.Transfer(generate);
    generate.EndTransfer();

    // Not the default, so the check below can tell a member left alone from one reset to its
    // default.
    m_Settings->companyName = "kept";
    SafeRead(*m_Settings, tree, bytes);
    // The conversions work on data matched by name as well: 0, 9000 and 1 arrive as -1, 4 and 6.
    EXPECT_EQ(m_Settings->targetGlesGraphics, -1);
    EXPECT_EQ(m_Settings->targetIOSGraphics, 4);
    EXPECT_EQ(m_Settings->targetResolution, 6);
    // Stored as defaultWebScreenWidth; the height, the bundle identifier and the bundle version
    // also come from entries with older names.
    EXPECT_EQ(m_Settings->defaultScreenWidthWeb, 800);
    EXPECT_EQ(m_Settings->defaultScreenHeightWeb, 500);
    EXPECT_FALSE(m_Settings->submitAnalytics);
    EXPECT_EQ(m_Settings->bundleIdentifier, "com.old.game");
    EXPECT_EQ(m_Settings->bundleVersion, "0.9");
    // What the data lacks keeps what the object held.
    EXPECT_EQ(m_Settings->companyName, "kept");
    EXPECT_EQ(m_Settings->defaultScreenWidth, 1024);
    EXPECT_EQ(m_Settings->accelerometerFrequency, 60);
    EXPECT_TRUE(m_Settings->psp2AcquireBGM);
    EXPECT_TRUE(m_Settings->m_SupportedAspectRatios.others);
}

TEST_F(PlayerSettingsTest, TypeTreeNamesEveryMember)
{
    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree, 0);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 6);
    const std::string dump = DumpTree(tree);
    // Each piece joins neighbouring lines of the dump, so it fails when a member is renamed,
    // retyped or moved within it. Some stored names contain spaces or colons and differ from the
    // C++ member names.
    const char* expected[] = {
        "PlayerSettings Base\nbool AndroidProfiler\nint defaultScreenOrientation\n",
        "PPtr<Texture2D> defaultCursor\nint m_FileID\nSInt64 m_PathID\nVector2f cursorHotspot\nfloat x\nfloat "
        "y\nbool m_ReservedFlag\nint defaultScreenWidth\n",
        "bool Override IPod Music\nbool Prepare IOS For Recording\nbool submitAnalytics\n",
        "unsigned int xboxSpeechDB\n",
        "AspectRatios m_SupportedAspectRatios\nbool 4:3\nbool 5:4\nbool 16:10\nbool 16:9\nbool Others\nstring "
        "bundleIdentifier\n",
        "vector preloadedAssets\nArray Array\nint size\nPPtr<Object> data\n",
        "bool xboxOneDisableKinectGpuReservation\n",
    };
    for (const char* text : expected)
        EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
    // Masked to one bit, so the other bits of the flag are left out of the check.
    EXPECT_EQ(tree.Root().FindByPath("cursorHotspot").GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    EXPECT_EQ(tree.Root().FindByPath("defaultScreenWidth").GetNode().m_MetaFlag & 0x200000u, 0u);
    // Two 4-byte floats, x and y.
    EXPECT_EQ(tree.Root().FindByPath("cursorHotspot").GetNode().m_ByteSize, 8);
}

TEST_F(PlayerSettingsTest, RemappingVisitsTheReferencesInOrder)
{
    m_Settings->defaultCursor.SetInstanceID(11);
    m_Settings->ps3SplashScreen.SetInstanceID(22);
    // The elements of the array are visited too, after the two single references, in the order
    // they were added.
    m_Settings->preloadedAssets.push_back(PPtr<Object>(33));
    m_Settings->preloadedAssets.push_back(PPtr<Object>(44));
    RecordingRemap remap;
    RemapPPtrTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&remap);
    m_Settings->VirtualTransferRemapPPtrs(transfer);
    EXPECT_EQ(remap.seen, (std::vector<int32_t>{11, 22, 33, 44}));
    // The id handed back by the functor is written into the reference: 11 + 1000 = 1011.
    EXPECT_EQ(m_Settings->defaultCursor.GetInstanceID(), 1011);
    EXPECT_EQ(m_Settings->preloadedAssets[1].GetInstanceID(), 1044);
}

TEST_F(PlayerSettingsTest, ConsistencyClampsOnlyTheRenderingPathAndColorSpace)
{
    struct Case
    {
        int renderingPath, colorSpace, mobilePath;
        int expectedPath, expectedColorSpace;
    };
    // The first row has all three values out of range: path 7 drops to 3 and color space -2 rises
    // to 0, while the mobile path stays 9. The later rows cover the other ends and values already
    // in range.
    const Case cases[] = {{7, -2, 9, 3, 0}, {-1, 5, -4, 0, 1}, {2, 1, 2, 2, 1}, {0, 0, 0, 0, 0}, {3, 1, 3, 3, 1}};
    for (const Case& c : cases)
    {
        m_Settings->m_RenderingPath = c.renderingPath;
        m_Settings->m_ActiveColorSpace = c.colorSpace;
        m_Settings->m_MobileRenderingPath = c.mobilePath;
        m_Settings->CheckConsistency();
        EXPECT_EQ(m_Settings->m_RenderingPath, c.expectedPath) << c.renderingPath;
        EXPECT_EQ(m_Settings->m_ActiveColorSpace, c.expectedColorSpace) << c.colorSpace;
        // Compared with the input and not with a limit: even 9 and -4 must come through unchanged.
        EXPECT_EQ(m_Settings->GetMobileRenderingPath(), c.mobilePath);
    }
}

TEST_F(PlayerSettingsTest, AutorotationAnswersForFourOrientations)
{
    m_Settings->allowedAutorotateToPortrait = true;
    m_Settings->allowedAutorotateToPortraitUpsideDown = false;
    m_Settings->allowedAutorotateToLandscapeRight = true;
    m_Settings->allowedAutorotateToLandscapeLeft = false;
    // Two flags are on and two are off, so index 1 or 3 answering with the flag of 0 or 2 would be
    // noticed.
    const bool expected[] = {true, false, true, false};
    {
        // The inner scope ends this capture before the loop below starts others.
        BaseClassesLogCapture log;
        for (int index = 0; index < 4; ++index)
            EXPECT_EQ(m_Settings->GetAutorotationAllowed(index), expected[index]) << index;
        EXPECT_TRUE(log.Errors().empty());
    }
    // Turning on this one flag must change the answer for index 3, which ties that index to
    // landscape left.
    m_Settings->allowedAutorotateToLandscapeLeft = true;
    EXPECT_TRUE(m_Settings->GetAutorotationAllowed(3));
    // The first values past either end of 0..3. Both must answer false and log exactly one error.
    for (int index : {4, -1})
    {
        BaseClassesLogCapture log;
        EXPECT_FALSE(m_Settings->GetAutorotationAllowed(index));
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"orientation out of range"});
    }
}

TEST_F(PlayerSettingsTest, LoadingInstallsTheDefaultCursorOnlyFromDataWithADevice)
{
    Texture2D* texture = MakeLiveObject<Texture2D>();
    m_Settings->defaultCursor = texture;
    m_Settings->cursorHotspot = Vector2f(4, 5);
    RecordingGfxDevice device;
    // The device is global, so the current one is kept here and put back at the end.
    GfxDevice* savedDevice = GetGfxDeviceInstance();

    // The cursor state may not exist, as after DestroyCursorState; that case reads as id 0.
    auto cursorTexture = []
    {
        const CursorState* state = GetCursorState();
        return state != nullptr ? state->defaultCursor.textureInstanceID : 0;
    };
    struct Case
    {
        int mode;
        bool device;
        bool installs;
    };
    // Modes 1 and 2 install the cursor, 0 and 3 do not, and mode 1 without a device does not
    // either. An installing case has to come last, because the checks after the loop use the state
    // it leaves.
    const Case cases[] = {{0, true, false}, {3, true, false}, {1, false, false}, {1, true, true}, {2, true, true}};
    for (const Case& c : cases)
    {
        // Starts without a cursor state, so an earlier case's cursor cannot pass for one installed
        // now.
        DestroyCursorState();
        SetGfxDevice(c.device ? &device : nullptr);
        m_Settings->OnAfterLoad(c.mode);
        EXPECT_EQ(cursorTexture() == texture->GetInstanceID(), c.installs) << c.mode << " " << c.device;
    }
    const CursorState* state = GetCursorState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->defaultCursor.hotspotX, 4.0f);
    EXPECT_EQ(state->defaultCursor.hotspotY, 5.0f);

    // A reference to nothing leaves the cursor as it was.
    m_Settings->defaultCursor = nullptr;
    m_Settings->OnAfterLoad(1);
    // Still the texture from the last case in the loop, even though mode 1 with a device would
    // install a cursor that exists.
    EXPECT_EQ(cursorTexture(), texture->GetInstanceID());

    // The recording device is a local object, so the global pointer must be moved off it before
    // this function returns.
    SetGfxDevice(savedDevice);
    DestroyCursorState();
    DestroySingleObject(texture);
}

TEST(PlayerSettingsColorSpace, FollowsPlayerSettingsWhenTheDeviceRendersSRGB)
{
    // This test does not use the fixture above, so it has to set up the engine classes itself.
    EnsureEngineClassesInitialized();
    ManagerTableScope scope;
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are shared by the whole process; the value is put back at the end so that later
    // tests see what they had.
    const bool savedCaps = caps.hasSRGBTextures;

    caps.hasSRGBTextures = true;
    // No settings object has been put in its slot yet, so there is no stored choice to follow,
    // even with sRGB textures available.
    EXPECT_EQ(GetActiveColorSpace(), kUninitializedColorSpace);

    PlayerSettings* settings =
        static_cast<PlayerSettings*>(Object::Produce(ClassID(PlayerSettings), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(settings, nullptr);
    // Both GetPlayerSettings and GetActiveColorSpace depend on the object in this slot.
    SetManagerSlot(kPlayerSettingsSlot, settings);
    EXPECT_EQ(&GetPlayerSettings(), settings);
    struct Case
    {
        int stored;
        bool sRGB;
        ColorSpace expected;
    };
    // Stored values outside 0..1 are clamped by the consistency check.
    const Case cases[] = {
        {1, true, kLinearColorSpace}, {1, false, kGammaColorSpace}, {0, true, kGammaColorSpace},
        {7, true, kLinearColorSpace}, {-2, true, kGammaColorSpace},
    };
    for (const Case& c : cases)
    {
        settings->SetActiveColorSpace(c.stored);
        // Has to run between the store and the queries: it turns 7 into 1 and -2 into 0, which the
        // cases expect as linear and gamma.
        settings->CheckConsistency();
        caps.hasSRGBTextures = c.sRGB;
        // Linear needs both a stored 1 and sRGB textures; a stored 1 without them falls back to
        // gamma.
        EXPECT_EQ(GetActiveColorSpace(), c.expected) << c.stored << " " << c.sRGB;
        // The settings object must give the same answer as the free function, fallback included.
        EXPECT_EQ(settings->GetValidatedColorSpace(), (int)c.expected);
    }
    caps.hasSRGBTextures = savedCaps;
}
}  // namespace
