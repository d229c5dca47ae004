/*
 * Checks the answers that the player gives about its platform and how it hands work to the shell:
 * system facts, opening web addresses, the on-screen keyboard, the choice of rendering API and
 * string conversion. The opener, the keyboard and the registered module interface are state that
 * outlives a test, so each test that changes one of them puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/AppShell/AppShellPaths.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Utilities/RuntimePlatform.h"

namespace
{
// Filled by RecordOpen, a plain function with no object to write to, hence the file-level list. It
// keeps copies of the addresses and must be cleared before use.
std::vector<std::string> s_Opened;

bool RecordOpen(const char* url)
{
    s_Opened.push_back(url);
    return true;
}

TEST(PlayerPlatformServices, SystemAnswers)
{
    EXPECT_EQ(GetRuntimePlatform(), 8);
    EXPECT_EQ(GetOperatingSystemDescription(), GetOperatingSystemName() + " " + GetOperatingSystemVersion());
    EXPECT_EQ(GetOperatingSystemName(), "Linux");
    EXPECT_NE(GetProcessorArchitectureName(), "UNKNOWN");
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
    EXPECT_EQ(GetPhysicalMemoryMB(), GetPhysicalMemoryMB());
    EXPECT_EQ(GetDeviceUniqueIdentifier().size(), 36u);
    EXPECT_EQ(GetLaunchStoryboardName(), nullptr);
    // The shell's list, with its override (tested with the shell's folders).
    setenv("VANTU_FONT_DIRECTORIES", "/data/fonts", 1);
    EXPECT_STREQ(GetFontDirectories()[0], "/data/fonts");
    // The environment belongs to the whole process, so the override is taken out again before the
    // plain list is compared.
    unsetenv("VANTU_FONT_DIRECTORIES");
    EXPECT_EQ(GetFontDirectories(), VantuGetFontDirectories());

    uint8_t digest[16];
    EXPECT_TRUE(ComputeMD5("abc", 3, digest));
    const uint8_t expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                  0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    // Compared as vectors because EXPECT_EQ on two raw arrays would compare their addresses and
    // not the sixteen bytes.
    EXPECT_EQ(std::vector<uint8_t>(digest, digest + 16), std::vector<uint8_t>(expected, expected + 16));

    EXPECT_TRUE(IsDisplayActive(0));
    EXPECT_FALSE(IsDisplayActive(1));
    // Both start away from zero, so the zeros below prove that the call writes its outputs.
    float x = 5.0f, y = 5.0f;
    EXPECT_EQ(GetRelativeMousePosition(10.0f, 20.0f, x, y), 0);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(GetPluginCount(), 0);
    EXPECT_EQ(GetPluginAudioEffects(0, nullptr), 0);
    // Has no result to check; with no plugins loaded it just has to return.
    IssuePluginEvent(1);
}

TEST(PlayerPlatformServices, OpenURLHandsOnlyWebAddressesToTheOpener)
{
    SetURLOpener(RecordOpen);
    s_Opened.clear();
    BaseClassesLogCapture log;
    const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "; rm -rf ~", "-x http://a", "", "http:"};
    for (const char* url : refused)
        EXPECT_FALSE(OpenURL(url)) << url;
    EXPECT_FALSE(OpenURL(nullptr));
    // Six refused strings and the null pointer make seven, one error for each call.
    EXPECT_EQ(log.Errors().size(), 7u);
    EXPECT_EQ(log.Errors()[0], "OpenURL opens only http and https addresses");
    // The address reaches the opener unchanged, with its space and punctuation, and the upper-case
    // scheme below is accepted and passed on as written.
    EXPECT_TRUE(OpenURL("https://example.org/a b;$(x)"));
    EXPECT_TRUE(OpenURL("HTTP://example.org"));
    EXPECT_EQ(s_Opened, (std::vector<std::string>{"https://example.org/a b;$(x)", "HTTP://example.org"}));
    SetURLOpener(nullptr);
}

TEST(PlayerPlatformServices, KeyboardFollowsTheShell)
{
    KeyboardKit::ResetKeyboard();
    EXPECT_EQ(KeyboardGetText(), "");
    EXPECT_FALSE(KeyboardIsActive());

    KeyboardState record;
    // The four flags are autocorrection, multiline, secure and alert, in that order. The record
    // keeps them with the type and placeholder, which lets KeyboardSetActive show the same
    // keyboard again later.
    KeyboardOpen(record, "Name", 4, true, false, true, false, "Your name");
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_EQ(KeyboardGetText(), "Name");
    EXPECT_EQ(KeyboardKit::GetLastRequest().keyboardType, 4);
    EXPECT_TRUE(KeyboardKit::GetLastRequest().secure);
    EXPECT_EQ(KeyboardKit::GetLastRequest().placeholder, "Your name");

    // Typing appends to the opening text: "Name" and "d!" give "Named!". Once the keyboard is
    // hidden, typed text is dropped.
    KeyboardKit::TypeText("d!");
    EXPECT_EQ(KeyboardGetText(), "Named!");
    KeyboardSetActive(record, false);
    EXPECT_FALSE(KeyboardIsActive());
    KeyboardKit::TypeText("ignored");
    // Shown again as the record asks, without text: what was typed stays.
    KeyboardSetActive(record, true);
    EXPECT_TRUE(KeyboardIsActive());
    const KeyboardKit::KeyboardRequest& again = KeyboardKit::GetLastRequest();
    EXPECT_EQ(again.keyboardType, 4);
    EXPECT_EQ(std::vector<bool>({again.autocorrection, again.multiline, again.secure, again.alert}),
              std::vector<bool>({true, false, true, false}));
    EXPECT_EQ(again.placeholder, "Your name");
    EXPECT_EQ(KeyboardGetText(), "Named!");
    KeyboardKit::Cancel();
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_TRUE(KeyboardWasCanceled());
    EXPECT_FALSE(KeyboardIsActive());
    // Setting the text works after a cancel too, with no keyboard showing.
    KeyboardSetText("Set");
    EXPECT_EQ(KeyboardGetText(), "Set");
    KeyboardSetInputHidden(true);
    EXPECT_TRUE(KeyboardKit::IsInputHidden());
    KeyboardKit::ResetKeyboard();
}
TEST(PlayerPlatformServices, RenderingAPIIsTheShellsChoice)
{
    struct Shell : IRenderingAPISelection
    {
        int SelectedRenderingAPI() override { return 3; }
    } shell;
    EXPECT_EQ(GetRenderingAPI(), 0);
    // The shell lives on this test's stack, so its registration has to be withdrawn before the
    // test returns.
    SetModuleInterface<IRenderingAPISelection>(&shell);
    EXPECT_EQ(GetRenderingAPI(), 3);
    SetModuleInterface<IRenderingAPISelection>(nullptr);
}

TEST(PlayerPlatformServices, StringsConvertOnlyWhatHasAFormOnTheOtherSide)
{
    struct Case
    {
        std::string engine;
        std::u16string platform;
    };
    // The NUL case passes its length, 3 + 1 + 6 = 10, because a string built from the bare literal
    // would end at the NUL. The last two cases use characters beyond U+FFFF, which take two UTF-16
    // units each.
    const Case both[] = {
        {"", u""},
        {"plain", u"plain"},
        {std::string("nul\0inside", 10), std::u16string(u"nul\0inside", 10)},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", u"\u00E9t\u00E9 \u20AC"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\uFFFF\U0010FFFF"},
    };
    for (const Case& c : both)
    {
        Foundation::String platform{c.platform};
        EXPECT_EQ(PlatformStringToEngine(&platform), c.engine) << c.engine;
        EXPECT_EQ(EngineStringToPlatform(c.engine).units, c.platform) << c.engine;
    }
    EXPECT_EQ(EngineStringToPlatform("caf\xC3\xA9").units, u"caf\u00E9");

    // Without a form on the other side: empty.
    const std::u16string loneSurrogates[] = {
        std::u16string(1, (char16_t)0xD800) + u"x", std::u16string(1, (char16_t)0xDFFF),
        u"x" + std::u16string(1, (char16_t)0xDC00), u"ab" + std::u16string(1, (char16_t)0xD83D)};
    // One unpaired surrogate empties the whole result; the valid "x" or "ab" beside it is not
    // kept.
    for (const std::u16string& units : loneSurrogates)
    {
        Foundation::String platform{units};
        EXPECT_EQ(PlatformStringToEngine(&platform), "");
    }
    EXPECT_EQ(PlatformStringToEngine(nullptr), "");
    // The same holds in this direction: the texts that begin with a valid "ok" or "a" give no
    // units at all, not a shortened string.
    for (const char* text : {"\xC3", "ok\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xFF", "a\x80"})
        EXPECT_TRUE(EngineStringToPlatform(text).units.empty()) << text;
    // The cast selects the overload for C strings, where null counts as text without a form.
    EXPECT_TRUE(EngineStringToPlatform((const char*)nullptr).units.empty());

    // Keys and values are both converted, so the second value arrives as one UTF-16 unit made from
    // two bytes.
    Foundation::Dictionary headers = StringMapToPlatformDictionary({{"Accept", "*/*"}, {"X-Name", "\xC3\xA9"}});
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[Foundation::String{u"Accept"}].units, u"*/*");
    EXPECT_EQ(headers[Foundation::String{u"X-Name"}].units, u"\u00E9");
    EXPECT_TRUE(StringMapToPlatformDictionary({}).empty());
}
}  // namespace
