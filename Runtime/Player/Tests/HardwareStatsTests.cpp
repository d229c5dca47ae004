#include <gtest/gtest.h>
#include <nettle/md5.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Foundation/Tests/ScopedConfigFolder.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/HardwareStats.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/System/SystemInfo.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/WebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/WebRequest/WWW.h"

namespace
{
const char kSalt[] = "0123456789abcdefghijklmnopqr";

bool PumpUntil(const std::function<bool()>& condition)
{
    // Only a hang runs into this: a loaded machine stretches a request's wall time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        UpdateWebRequests(10);
    }
    return true;
}

TEST(PlayerHardwareReportForm, EscapesBlanksReservedAndNonASCIIBytes)
{
    struct Case
    {
        std::string value;
        std::string escaped;
    };
    const Case cases[] = {
        {"a b&c", "a+b%26c"},
        {"Model5,2", "Model5,2"},
        {"\xC3", "%c3"},
        {std::string("\x00\x1F\x7F", 3), "%00%1f%7f"},
        {"@&;:<>=?\"'/\\!#%+", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
        {"keep-_.~*()[]{}|^`$,", "keep-_.~*()[]{}|^`$,"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeFormValue(c.value), c.escaped) << c.value;
}

TEST(PlayerHardwareReportForm, TakesTheDriverOutOfTheVersionFromPositionTwoOn)
{
    struct Case
    {
        std::string version;
        std::string driver;
        std::string result;
    };
    const Case cases[] = {
        {"OpenGL ES 2.0 Mesa-22.3", "Mesa-22.3", "OpenGL ES 2.0"},
        {"Mesa-22.3 OpenGL ES", "Mesa-22.3", "Mesa-22.3 OpenGL ES"},
        {" Mesa-22.3", "Mesa-22.3", " Mesa-22.3"},
        {"x Mesa-22.3 tail", "Mesa-22.3", "x tail"},
        {"OpenGL ES 3.2", "n/a", "OpenGL ES 3.2"},
        {"OpenGL ES 3.2", "", "OpenGL ES 3.2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoveDriverFromVersion(c.version, c.driver), c.result) << c.version << " / " << c.driver;
}

TEST(PlayerHardwareReportForm, FlagsWordSetsTheFixedAndCapabilityBits)
{
    EXPECT_EQ(GetHardwareReportFlags(false, false), (int)0xC0000840u);
    EXPECT_EQ(GetHardwareReportFlags(true, false), (int)0xC1000840u);
    EXPECT_EQ(GetHardwareReportFlags(false, true), (int)0xC2000840u);
    EXPECT_EQ(GetHardwareReportFlags(true, true), (int)0xC3000840u);
    EXPECT_LT(GetHardwareReportFlags(true, false), 0);
}

class PlayerHardwareReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedSettings = GetHardwareReportSettings();
        SetHardwareReportSettings({m_Server.Url("/report"), kSalt});
        m_SavedCaps = GetGraphicsCaps();
        m_Settings = static_cast<PlayerSettings*>(
            Object::Produce(ClassID(PlayerSettings), 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
        m_Settings->CheckConsistency();
        m_Settings->submitAnalytics = true;
        m_Settings->bundleIdentifier = "org.vantu.test game";
        SetManagerSlot(kPlayerSettingsSlot, m_Settings);
        Arguments({"player"});
        m_Server.SetReply("/report", TestReply());
    }
    void TearDown() override
    {
        if (m_Request != nullptr)
            m_Request->Release();
        SetupArgv(0, nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        SetHardwareReportSettings(m_SavedSettings);
    }
    void Arguments(const std::vector<const char*>& arguments)
    {
        m_Arguments = arguments;
        SetupArgv((int)m_Arguments.size(), m_Arguments.data());
    }
    // Sends the report and waits for the server when one was made.
    bool Send()
    {
        if (m_Request != nullptr)
            m_Request->Release();
        m_Request = nullptr;
        SendHardwareStats(&m_Request);
        if (m_Request == nullptr)
            return false;
        EXPECT_TRUE(PumpUntil([&] { return m_Request->IsDone(); }));
        return true;
    }

    ScopedConfigFolder m_Config;
    ManagerTableScope m_Scope;
    TestWebServer m_Server;
    HardwareReportSettings m_SavedSettings;
    GraphicsCaps m_SavedCaps;
    PlayerSettings* m_Settings = nullptr;
    std::vector<const char*> m_Arguments;
    WWW* m_Request = nullptr;
};

TEST_F(PlayerHardwareReport, IsMadeOnlyWhenEveryConditionHolds)
{
    struct Case
    {
        std::vector<const char*> arguments;
        bool analytics;
        const char* stored;  // null: no preference
        bool sent;
    };
    const Case cases[] = {
        {{"player"}, true, nullptr, true},
        {{"player", "-batchmode"}, true, nullptr, false},
        {{"player", "-BatchMode"}, true, nullptr, false},
        {{"player", "-automated"}, true, nullptr, false},
        {{"player"}, false, nullptr, false},
        {{"player"}, true, "yes", false},
        {{"player"}, true, "no", true},
        {{"player"}, true, "maybe", true},
    };
    for (const Case& c : cases)
    {
        PlayerPrefs::DeleteKey(kHardwareReportPreference);
        if (c.stored != nullptr)
            PlayerPrefs::SetString(kHardwareReportPreference, c.stored);
        Arguments(c.arguments);
        m_Settings->submitAnalytics = c.analytics;
        size_t before = m_Server.GetRequests().size();
        const std::string label = std::string(c.arguments.back()) + " " + std::to_string(c.analytics) + " " +
                                  (c.stored != nullptr ? c.stored : "-");
        EXPECT_EQ(Send(), c.sent) << label;
        EXPECT_EQ(m_Server.GetRequests().size(), before + (c.sent ? 1 : 0)) << label;
        std::string expectedStored = c.sent ? "yes" : (c.stored != nullptr ? c.stored : "");
        EXPECT_EQ(PlayerPrefs::GetString(kHardwareReportPreference), expectedStored) << label;
    }
}

TEST_F(PlayerHardwareReport, PostsTheFormWithItsDigest)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "llvmpipe (LLVM 15.0.6, 256 bits)";
    caps.vendorString = "Mesa/X.org";
    caps.versionString = "OpenGL ES 3.2 Mesa 22.3.6";
    caps.driverString = "Mesa";
    caps.videoMemoryMB = 511.9f;
    caps.hasDepthTextures = true;
    caps.hasShadowSamplers = false;
    ASSERT_TRUE(Send());
    ASSERT_EQ(m_Server.GetRequests().size(), 1u);
    ServedRequest served = m_Server.GetRequests()[0];
    EXPECT_EQ(served.method, "POST");
    EXPECT_EQ(served.target, "/report");
    EXPECT_EQ(served.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(served.Header("X-Vantu-Version"), "7.1.3f1");
    EXPECT_EQ(served.Header("Content-Length"), std::to_string(served.body.size()));

    const std::string os = GetOperatingSystemDescription();
    const std::string cpu = GetProcessorArchitectureName();
    const std::string identifier = GetDeviceUniqueIdentifier();
    // The driver text went with the blank before it.
    const std::string version = "OpenGL ES 3.2 22.3.6";
    const std::string digestInput =
        std::string(kSalt) + identifier + os + cpu + caps.rendererString + caps.vendorString + version;
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, digestInput.size(), (const uint8_t*)digestInput.data());
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&md5, sizeof(digest), digest);
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);

    const std::string expected =
        "os=" + EscapeFormValue(os) + "&cpu=" + EscapeFormValue(cpu) + "&gfxname=llvmpipe+(LLVM+15.0.6,+256+bits)" +
        "&gfxvendor=Mesa%2fX.org" + "&gfxversion=OpenGL+ES+3.2+22.3.6" + "&gfxdriver=Mesa" +
        "&cpucount=" + std::to_string(GetProcessorCount()) + "&ram=" + std::to_string(GetPhysicalMemoryMB()) +
        "&vram=511" + "&screen=0+x+0" + "&platform=8" + "&flags=" + std::to_string((int)0xC1000840u) + "&hash=" + hex +
        "&appId=org.vantu.test+game" + "&uuid=" + identifier + "&model=" + GetDeviceModel() + "&vantu=7.1.3f1" +
        "&build=0.0.0";
    EXPECT_EQ(served.body, expected);
}

TEST_F(PlayerHardwareReport, IsStoredBeforeASendThatFailsAndNeverMadeWithoutAnEndpoint)
{
    SetHardwareReportSettings({"", kSalt});
    EXPECT_FALSE(Send());
    EXPECT_FALSE(PlayerPrefs::HasKey(kHardwareReportPreference));

    // Nobody listens on port 1: the request fails, the report counts as made.
    SetHardwareReportSettings({"http://127.0.0.1:1/report", kSalt});
    ASSERT_TRUE(Send());
    EXPECT_NE(m_Request->GetError(), nullptr);
    EXPECT_EQ(PlayerPrefs::GetString(kHardwareReportPreference), "yes");
    EXPECT_FALSE(Send());
    EXPECT_TRUE(m_Server.GetRequests().empty());
}

TEST(PlayerPreferences, BoolPreferencesReadYesAndNoAndDefaultOtherwise)
{
    ScopedConfigFolder folder;
    EXPECT_TRUE(GetBoolPreference("Flag", true));
    EXPECT_FALSE(GetBoolPreference("Flag", false));
    SetBoolPreference("Flag", true);
    EXPECT_EQ(PlayerPrefs::GetString("Flag"), "yes");
    EXPECT_TRUE(GetBoolPreference("Flag", false));
    SetBoolPreference("Flag", false);
    EXPECT_EQ(PlayerPrefs::GetString("Flag"), "no");
    EXPECT_FALSE(GetBoolPreference("Flag", true));
    for (const char* other : {"Yes", "1", "true", ""})
    {
        PlayerPrefs::SetString("Flag", other);
        EXPECT_TRUE(GetBoolPreference("Flag", true)) << other;
        EXPECT_FALSE(GetBoolPreference("Flag", false)) << other;
    }
    PlayerPrefs::SetInt("Flag", 1);
    EXPECT_TRUE(GetBoolPreference("Flag", true));
}
}  // namespace
