/*
 * Runs methods of the managed fixture class "Device" and compares the single string each returns
 * with text built from the player's native services. A test prepares the native side first, then
 * goes through Run, which turns a managed exception into a test failure. The graphics caps, the
 * touch flag and the screen manager are global and outlive a test, so the tests that change them
 * put them back or release them at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Platform/Device/DeviceInfo.h"
#include "Platform/Foundation/Tests/ScopedConfigFolder.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
// The scripting API's device classes over the player's services.
class PlayerScriptEnvironment : public ScriptWorldTest
{
protected:
    // A thrown exception is captured instead of logged, and the failure names the method. EXPECT
    // does not stop the function, so the string conversion still runs on whatever Invoke returned.
    std::string Run(const char* method)
    {
        ScriptingInvocation invocation(FixtureMethod("Device", method));
        invocation.logException = false;
        ScriptingException* exception = nullptr;
        ScriptingObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return ScriptingStringToUTF8(result);
    }
};

TEST_F(PlayerScriptEnvironment, PreferencesKeepTheirKindAndOutliveTheStoreInMemory)
{
    // Declared before the first script call so that it covers both the writes and the later read.
    ScopedConfigFolder folder;
    EXPECT_EQ(Run("StorePreferences"), "7|[]|dflt|True|9|False|");
    // Sync has to come before the reset: the second run can show only what was written out by
    // then.
    PlayerPrefs::Sync();
    // A new process reads the file again: drop what the store holds.
    Foundation::UserDefaults::ResetStandard();
    // The non-ASCII characters are spelled as UTF-8 bytes, so the comparison does not depend on
    // the encoding of this source file.
    EXPECT_EQ(Run("ReadPreferences"), "12|\xC3\x84rger \xE2\x9C\x93|-4");
}

TEST_F(PlayerScriptEnvironment, SystemInfoAnswersFromTheDeviceAndItsGraphicsCaps)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedRenderTextures = caps.hasRenderTextures;
    const int32_t savedNPOT = caps.npotRenderTextureSupport;
    const bool savedTouch = VantuUsesTouchInput();
    // Image effects need both render textures and non-power-of-two targets;
    // the device is a handheld only while touch drives the player.
    const struct
    {
        bool touch;
        bool renderTextures;
        int32_t npot;
        // The text that follows the device name. The number is 1 with touch and 3 without. Row
        // three has npot 2 but no render textures and gives False; row four has both and gives
        // True.
        const char* expected;
    } cases[] = {{false, false, 0, "|Desktop|3|False"},
                 {false, true, 0, "|Desktop|3|False"},
                 {true, false, 2, "|Handheld|1|False"},
                 {true, true, 1, "|Handheld|1|True"},
                 {false, true, 1, "|Desktop|3|True"}};
    for (const auto& c : cases)
    {
        VantuSetTouchInput(c.touch);
        caps.hasRenderTextures = c.renderTextures;
        caps.npotRenderTextureSupport = c.npot;
        EXPECT_EQ(Run("Facts"), std::string(VantuDeviceName()) + c.expected)
            << c.touch << " " << c.renderTextures << " " << c.npot;
    }
    // EXPECT failures do not leave the test early, so these lines run even when a row above has
    // failed.
    VantuSetTouchInput(savedTouch);
    caps.hasRenderTextures = savedRenderTextures;
    caps.npotRenderTextureSupport = savedNPOT;
}

TEST_F(PlayerScriptEnvironment, ScreenAndDisplaysAnswerForTheOneScreen)
{
    ResetScreenVariables();
    CreateScreenManager();
    UpdateScreenSize(320, 480, 1);
    // The size is read back from the manager instead of repeating 320 and 480, so the expected
    // text follows what the manager reports.
    const int width = GetScreenManager().GetWidth();
    const int height = GetScreenManager().GetHeight();
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    char dpi[32];
    std::snprintf(dpi, sizeof(dpi), "%g", VantuScreenDPI());
    EXPECT_EQ(Run("Screens"),
              size + "|" + dpi + "|" + size + "@60|1 True|" + size + " " + size + "|0x0 0x0|(0.0, 0.0, 0.0)");
    // Requests for a display the shell does not know change nothing.
    int requestedWidth = 0, requestedHeight = 0, fullScreen = 0, refreshRate = 0;
    GetScreenManager().GetRequestedResolution(requestedWidth, requestedHeight, fullScreen, refreshRate);
    // The variables start at 0, so the -1 was written by the manager: the script's calls left no
    // requested width behind.
    EXPECT_EQ(requestedWidth, -1);
    ReleaseScreenManager();
    ResetScreenVariables();
}

TEST_F(PlayerScriptEnvironment, TheDisplayListIsReplacedWholeAndItsListenersCalled)
{
    // The literals join into four fields. Fields one and three begin with the name of an exception
    // that the managed method handled itself, since Run fails on one that escapes.
    EXPECT_EQ(Run("Displays"),
              "NullReferenceException True True|ok 2 True True 1 0|IndexOutOfRangeException 0 True|"
              "fired 1");
}
}  // namespace
