/*
 * Drives the functions through which the shell controls the player and checks what they change in
 * the settings managers, the screen manager, the input manager and the shell itself. A counting
 * shell is registered for the length of each test, and the fixture resets the start-up, loop and
 * screen state around it. Tests then install just the managers they need, because several entry
 * points behave differently while a manager's slot is empty. With no build settings in place, for
 * example, the player counts as not started and ignores a pause.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Tests/ScopedConfigFolder.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/IAppShell.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerSettingsAccess.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/Utilities/VersionPacking.h"

namespace
{
// Stands in for the application shell. It counts or stores a few calls for the tests to read and
// answers the rest with nothing, zero or false, so no entry point depends on a real screen, sensor
// or graphics context.
class CountingShell : public IAppShell
{
public:
    void NotifyGfxInited() override {}
    void NotifyPresent(const FrameStatistics&) override { ++presents; }
    void NotifyFramerateChange(int frameRate) override { lastFrameRate = frameRate; }
    void StartSensors() override {}
    void PollSensors() override { ++polls; }
    void PollGameControllers() override {}
    void InitMainDisplayRendering() override {}
    void* MainGLESContext() override { return nullptr; }
    void MakeContextCurrent(void*) override {}
    int ScreenCount() override { return 0; }
    bool ScreenAvailable(int) override { return false; }
    void AttemptRotation() override { ++rotations; }
    float ScreenDPI() override { return 0.0f; }
    void SetIdleTimerDisabled(bool) override {}
    bool IdleTimerDisabled() override { return false; }

    int polls = 0;
    int presents = 0;
    int rotations = 0;
    int lastFrameRate = 0;
};

class PlayerEntryPoints : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetPlayerStartupState();
        ResetPlayerLoopState();
        ResetScreenVariables();
        CreateScreenManager();
    }
    void TearDown() override
    {
        // A fresh hook table replaces the lambdas a test installed, which would otherwise be
        // called by later tests.
        GetPlayerEngineHooks() = PlayerEngineHooks();
        ReleaseScreenManager();
        ResetPlayerStartupState();
        ResetPlayerLoopState();
    }
    // The build settings exist once the engine started.
    BuildSettings& StartEngine(const char* version = "7.1.3f1")
    {
        BuildSettings* build = static_cast<BuildSettings*>(
            Object::Produce(ClassID(BuildSettings), 0, kMemBaseObject, kCreateObjectDefault));
        // Stored packed, so the entry points can compare versions as numbers.
        // FocusMessagesFollowTheDataVersion passes its own texts through here.
        build->m_VersionNumber = (int32_t)PackVersion(version);
        // Filling this slot is what makes the engine count as started.
        SetManagerSlot(kBuildSettingsSlot, build);
        return *build;
    }
    // The settings managers as loading leaves them: defaults, checked.
    template <class Manager>
    Manager& InstallManager(int classID, int slot)
    {
        Manager* manager = static_cast<Manager*>(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        manager->CheckConsistency();
        // The manager is published last, when its defaults are in and checked.
        SetManagerSlot(slot, manager);
        return *manager;
    }

    ManagerTableScope m_Scope;
    CountingShell m_Shell;
    // Declared after m_Shell and so destroyed before it: the registration ends while the shell
    // still exists.
    ScopedModuleInterface<IAppShell> m_Registered{&m_Shell};
};

TEST_F(PlayerEntryPoints, SettingQueriesClampTheirValues)
{
    struct FrameRateCase
    {
        int target, expected;
    };
    // Zero and below fall back to 30 and anything above 60 is cut to 60, so 61 gives 60 while 45
    // and 1 stay. The shell, in contrast, is told the raw target: 120 arrives there as 120.
    for (const FrameRateCase& c : {FrameRateCase{-1, 30}, {0, 30}, {120, 60}, {45, 45}, {60, 60}, {61, 60}, {1, 1}})
    {
        SetTargetFrameRate(c.target);
        EXPECT_EQ(PlayerTargetFrameRate(), c.expected) << c.target;
        EXPECT_EQ(m_Shell.lastFrameRate, c.target) << "the shell hears of every change";
    }

    struct SamplesCase
    {
        int level, argument, expected;
    };
    // Without quality settings the argument stands.
    for (const SamplesCase& c : {SamplesCase{8, 3, 3}, {8, 9, 4}, {8, -3, 0}})
        EXPECT_EQ(PlayerAntiAliasingSamples(c.argument), c.expected) << c.argument;
    // With them the current level's count replaces it.
    QualitySettings& quality = InstallManager<QualitySettings>(ClassID(QualitySettings), kQualitySettingsSlot);
    // The level's count is limited to 0 to 4 just as the argument was: 8 gives 4 and -1 gives 0.
    // In the last case the argument 4 loses to the level's 2.
    for (const SamplesCase& c : {SamplesCase{8, 2, 4}, {-1, 2, 0}, {2, 4, 2}})
    {
        quality.m_QualitySettings[(size_t)quality.GetCurrentIndex()].antiAliasing = c.level;
        EXPECT_EQ(PlayerAntiAliasingSamples(c.argument), c.expected) << c.level << " " << c.argument;
    }
    // Moves to another level without telling anyone, to show that no sample count is cached.
    quality.m_CurrentQuality = 0;
    quality.m_QualitySettings[0].antiAliasing = 2;
    EXPECT_EQ(PlayerAntiAliasingSamples(4), 2) << "the current level is read each time";

    PlayerSettings& settings = InstallManager<PlayerSettings>(ClassID(PlayerSettings), kPlayerSettingsSlot);
    struct ApiCase
    {
        int target, api, allowed;
    };
    // A target of -1 allows both APIs tried. Otherwise an API is allowed when its number is not
    // above the target: target 4 admits 3, but target 2 refuses 3 and target 3 refuses 4.
    for (const ApiCase& c : {ApiCase{-1, 3, 1}, {3, 3, 1}, {2, 3, 0}, {4, 3, 1}, {2, 2, 1}, {-1, 4, 1}, {3, 4, 0}})
    {
        settings.targetIOSGraphics = c.target;
        EXPECT_EQ(PlayerIsRenderingAPIAllowed(c.api), c.allowed) << c.target << " " << c.api;
    }
    settings.SetActiveColorSpace(1);
    EXPECT_EQ(PlayerIsLinearColorSpace(), 1);
    settings.SetActiveColorSpace(0);
    EXPECT_EQ(PlayerIsLinearColorSpace(), 0);

    // The remaining queries hand the player settings' members on as stored.
    EXPECT_EQ(PlayerUseOSAutorotation(), 1);
    // These first two answers are the defaults left by Reset; below, each member gets a different
    // value to show that it is read afresh.
    EXPECT_EQ(PlayerDisableDepthAndStencil(), 0);
    settings.useOSAutorotation = false;
    settings.disableDepthAndStencilBuffers = true;
    settings.targetResolution = 6;
    settings.accelerometerFrequency = 15;
    settings.iosAppInBackgroundBehavior = 1;
    EXPECT_EQ(PlayerUseOSAutorotation(), 0);
    EXPECT_EQ(PlayerDisableDepthAndStencil(), 1);
    EXPECT_EQ(PlayerTargetResolution(), 6);
    EXPECT_EQ(PlayerAccelerometerFrequency(), 15);
    EXPECT_EQ(PlayerAppInBackgroundBehavior(), 1);
}

TEST_F(PlayerEntryPoints, DefaultOrientationSettingsMapToRequests)
{
    PlayerSettings& settings = InstallManager<PlayerSettings>(ClassID(PlayerSettings), kPlayerSettingsSlot);
    struct Case
    {
        int setting, requested;
    };
    // Settings 2 and 3 are easily swapped: 2 asks for landscape right and 3 for landscape left.
    // Values outside 0 to 4 request nothing and leave 0.
    for (const Case& c : {Case{0, kPortrait},
                          {1, kPortraitUpsideDown},
                          {2, kLandscapeRight},
                          {3, kLandscapeLeft},
                          {4, kAutoRotation},
                          {5, 0},
                          {-1, 0}})
    {
        // Without this reset, the request from the case before would still stand when 5 and -1 are
        // expected to leave 0.
        ResetScreenVariables();
        settings.defaultScreenOrientation = c.setting;
        ApplyInitialScreenSettings(GetPlayerOptions());
        EXPECT_EQ(GetScreenVariables().requestedOrientation, c.requested) << c.setting;
    }
    settings.allowedAutorotateToPortrait = false;
    settings.allowedAutorotateToLandscapeRight = false;
    // The loop above applied the settings seven times, so the count restarts here and the 4 below
    // belongs to a single call.
    m_Shell.rotations = 0;
    ApplyInitialScreenSettings(GetPlayerOptions());
    EXPECT_EQ(GetScreenManager().GetAllowedOrientations(), kAllowPortraitUpsideDown | kAllowLandscapeLeft);
    EXPECT_EQ(m_Shell.rotations, 4) << "each allowed-orientation change asks the shell to rotate";
}

TEST_F(PlayerEntryPoints, PauseStateRules)
{
    // Static, because the hook's lambda captures nothing. They are zeroed by hand since they keep
    // their values if the test is repeated in one process.
    static int s_AudioPauses;
    static int s_AudioResumes;
    s_AudioPauses = s_AudioResumes = 0;
    GetPlayerEngineHooks().pauseAudio = [](bool paused) { ++(paused ? s_AudioPauses : s_AudioResumes); };

    PlayerSetPauseState(2);
    EXPECT_EQ(PlayerGetPauseState(), 0) << "before the engine started nothing changes";
    EXPECT_EQ(s_AudioPauses, 0);

    StartEngine();
    // Set to true first, so the false after the pause shows that pausing cleared it.
    GetScreenManager().SetCursorInsideWindow(true);
    // Pausing leads to state 2. A second pause finds that state already set and does not touch the
    // audio again.
    PlayerSetPaused(1);
    PlayerSetPaused(1);
    EXPECT_EQ(PlayerIsPaused(), 1);
    EXPECT_EQ(s_AudioPauses, 1) << "pausing twice pauses audio once";
    EXPECT_FALSE(GetScreenManager().GetCursorInsideWindow());
    EXPECT_FALSE(GetScreenManager().GetAllowCursorLock());
    // State 1 can be entered from 0 but not from 2. The whole path here is 0, 2, 2 again, 0 on
    // resuming, then 1.
    PlayerSetPauseState(1);
    EXPECT_EQ(PlayerGetPauseState(), 2) << "1 while paused changes nothing";
    PlayerSetPaused(0);
    EXPECT_EQ(PlayerGetPauseState(), 0);
    EXPECT_EQ(s_AudioResumes, 1);
    PlayerSetPauseState(1);
    EXPECT_EQ(PlayerGetPauseState(), 1) << "1 is accepted from running";
}

TEST_F(PlayerEntryPoints, PausingAndResumingWriteThePreferencesToDisk)
{
    // Created before the path is asked for, so that the preferences land in a folder of the test's
    // own and the file is missing at first.
    ScopedConfigFolder config;
    const std::string path = Foundation::UserDefaults::StandardPath();
    struct stat file;
    StartEngine();
    PlayerPrefs::SetInt("Saved@Pause", 1);
    ASSERT_NE(stat(path.c_str(), &file), 0) << "a change alone stays in memory";
    PlayerSetPaused(1);
    ASSERT_EQ(stat(path.c_str(), &file), 0) << "the shell's pause synchronises";
    // The second write is recognised by the file's growth. A modification time might not differ
    // between two writes made this close together.
    const off_t pausedSize = file.st_size;
    PlayerPrefs::SetString("SavedOnResume", "a text long enough to grow the file");
    PlayerSetPaused(0);
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    EXPECT_GT(file.st_size, pausedSize) << "and so does the resume";
}

TEST_F(PlayerEntryPoints, InputIsNotPolledWhilePaused)
{
    StartEngine();
    PlayerUpdateInput();
    EXPECT_EQ(m_Shell.polls, 1);
    PlayerSetPaused(1);
    // The count stays at 1, so the paused player did not ask the shell for its sensors.
    PlayerUpdateInput();
    EXPECT_EQ(m_Shell.polls, 1);
}

TEST_F(PlayerEntryPoints, FocusMessagesFollowTheDataVersion)
{
    struct Case
    {
        const char* version;
        int enabled;
    };
    // The boundary lies between 2.6.1f3 and 2.6.1f4: the first stays off, the second is on.
    for (const Case& c : {Case{"2.6.1f3", 0}, {"2.6.0f7", 0}, {"1.0.0", 0}, {"2.6.1f4", 1}, {"7.1.3f1", 1}})
    {
        // The decision is kept once made, so each case has to return to the undecided -1.
        ResetPlayerStartupState();
        // Ends with each round and takes that round's build settings out of the table, so the next
        // round starts without any again.
        ManagerTableScope scope;
        PlayerSetFocus(true);
        EXPECT_EQ(GetFocusMessagesEnabled(), -1) << "no build settings, no decision";
        StartEngine(c.version);
        PlayerSetFocus(true);
        EXPECT_EQ(GetFocusMessagesEnabled(), c.enabled) << c.version;
    }
}

TEST_F(PlayerEntryPoints, AQuitWithoutPlayerSettingsStopsNothing)
{
    static int s_Stops;
    s_Stops = 0;
    GetPlayerEngineHooks().stopAudio = []() { ++s_Stops; };
    // Quitting is granted even with no player settings, but the audio hook is not called.
    EXPECT_TRUE(PlayerRequestQuit(false));
    EXPECT_EQ(s_Stops, 0);
}

TEST_F(PlayerEntryPoints, ShellValuesAreStoredAsGiven)
{
    // The attitude starts with 1 in its last place, the quaternion for no rotation.
    EXPECT_EQ(GetMotionSensorState().attitude[3], 1.0f);
    PlayerSetAttitude(0.5f, 0.25f, 0.125f, 0.0f);
    PlayerSetGravity(1, 2, 3);
    // The second argument becomes the true heading and the last the timestamp. The member named
    // unused keeps its 0 whatever is passed.
    PlayerSetHeading(10, 20, 1, 2, 3, 99.5);
    EXPECT_EQ(GetMotionSensorState().attitude[0], 0.5f);
    EXPECT_EQ(GetMotionSensorState().attitude[3], 0.0f);
    EXPECT_EQ(GetMotionSensorState().gravity[2], 3.0f);
    EXPECT_EQ(GetHeadingState().trueHeading, 20.0f);
    EXPECT_EQ(GetHeadingState().unused, 0.0f);
    EXPECT_EQ(GetHeadingState().timestamp, 99.5);
    // Leaves the attitude as the first check of this test expects to find it.
    PlayerSetAttitude(0, 0, 0, 1);

    // Compared with a starting count, so notifications received earlier in the process do not
    // matter.
    const size_t local = GetReceivedLocalNotificationCount();
    PlayerDidReceiveLocalNotification(Foundation::PropertyList::Text("alarm"));
    EXPECT_EQ(GetReceivedLocalNotificationCount(), local + 1);
    const uint8_t token[3] = {1, 2, 3};
    PlayerDidRegisterForRemoteNotifications(token, 3);
    // Passes the tail of the same array, two bytes from the second on, so a token that was
    // appended or merged would show.
    PlayerDidRegisterForRemoteNotifications(token + 1, 2);
    EXPECT_EQ(GetRemoteNotificationDeviceToken(), (std::vector<uint8_t>{2, 3})) << "the last token replaces the first";
    // A null message is replaced by a fixed text, so readers of the error get a string either way.
    PlayerDidFailToRegisterForRemoteNotifications(nullptr);
    EXPECT_EQ(GetRemoteNotificationRegistrationError(), "unknown error");
    PlayerDidFailToRegisterForRemoteNotifications("no network");
    EXPECT_EQ(GetRemoteNotificationRegistrationError(), "no network");

    ConsoleCapture console;
    PlayerRequestResolution(1024, 768);
    EXPECT_EQ(console.Text(), "Requesting Resolution: 1024x768\n");
    EXPECT_EQ(PlayerKeyCodeFromName("joystick 2 button 3"), 373);
    // Key names are matched with their case: the upper-case spelling is unknown and gives 0.
    EXPECT_EQ(PlayerKeyCodeFromName("LEFT CTRL"), 0);
    EXPECT_EQ(PlayerKeyCodeFromName("left ctrl"), 306);
}
}  // namespace

TEST_F(PlayerEntryPoints, TheDesktopMouseMovesTheEnginesMouseInScreenPixels)
{
    InputManager& input = InstallManager<InputManager>(ClassID(InputManager), kInputManagerSlot);
    UpdateScreenSize(640, 480, 1);
    // Fractions of the view from its top left; the engine's mouse space has
    // its origin at the bottom left. Movements of one frame add up.
    PlayerMouseMoved(0.25f, 0.25f, 0.1f, -0.05f);
    // The position is taken from the last call and the movements are summed: x is (0.1 + 0.1) *
    // 640 = 128 and y is (-0.05 + 0.25) * 480 = 96. The sign of y then turns, because the view
    // counts downwards and the engine upwards.
    PlayerMouseMoved(0.5f, 0.5f, 0.1f, 0.25f);
    EXPECT_FLOAT_EQ(input.mousePosition.x, 320.0f);
    EXPECT_FLOAT_EQ(input.mousePosition.y, 240.0f);
    EXPECT_FLOAT_EQ(input.mouseDelta.x, 128.0f);
    EXPECT_FLOAT_EQ(input.mouseDelta.y, -96.0f);
    // Scrolling is passed on without scaling or a change of sign, unlike the movement.
    PlayerMouseScrolled(0.0f, 2.0f);
    EXPECT_FLOAT_EQ(input.scrollDelta.y, 2.0f);
    // Buttons 0 to 2 are the mouse's key codes; others are nobody's.
    const int buttons[] = {0, 1, 2};
    for (int button : buttons)
    {
        PlayerMouseButton(button, 1);
        EXPECT_TRUE(input.GetKey(InputManager::kMouseButton0KeyCode + button)) << button;
        PlayerMouseButton(button, 0);
        EXPECT_FALSE(input.GetKey(InputManager::kMouseButton0KeyCode + button)) << button;
    }
    // A button beyond the third must not spill over into the key code that follows the mouse's
    // three.
    PlayerMouseButton(3, 1);
    EXPECT_FALSE(input.GetKey(InputManager::kMouseButton0KeyCode + 3));
    // Ends the frame by hand, as no player loop runs in this test.
    input.FinishInputFrame();
    EXPECT_FLOAT_EQ(input.mouseDelta.x, 0.0f) << "a frame's movement ends with it";
}

TEST_F(PlayerEntryPoints, TheCursorLockStateIsKeptForTheShell)
{
    EXPECT_EQ(PlayerGetCursorLockState(), 0);
    GetScreenManager().SetCursorLockState(1);
    EXPECT_EQ(PlayerGetCursorLockState(), 1);
    // Withdrawing permission changes the answer at once, although nobody set the lock state back.
    GetScreenManager().SetAllowCursorLock(false);
    EXPECT_EQ(PlayerGetCursorLockState(), 0) << "a refused lock frees the pointer";
}
