#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Classes/InputScriptDriver.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Platform/Touch/PlatformTouch.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/Player/TouchInput.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// The player loop with its managers, driven frame by frame the way the
// player's main loop does: the script's events, then the frame.
class ClassesInputScript : public testing::Test
{
protected:
    // The script runtime and its manager outlive every test's manager table.
    static void SetUpTestSuite()
    {
        EnsureEngineClassesInitialized();
        InitializeManagerClassIDs();
        if (StartSharedScriptingRuntime())
            s_ScriptManager = GetManagerFromTable(kScriptManagerSlot);
    }
    void SetUp() override
    {
        ASSERT_NE(s_ScriptManager, nullptr);
        SetManagerSlot(kScriptManagerSlot, s_ScriptManager);
        m_Time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, m_Time);
        SetManagerSlot(kDelayedCallManagerSlot, MakeLiveObject<DelayedCallManager>());
        m_Input = MakeLiveObject<InputManager>();
        SetManagerSlot(kInputManagerSlot, m_Input);
        LoadTimeSettings(*m_Time, 0.02f, 0.25f, 1.0f);
        CreateScreenManager();
        ResetScreenVariables();
        SetScreenSizeFromSurface(640, 480);
        ResetPlayerLoopState();
        GetPlayerLoopHooks() = PlayerLoopHooks();
        TouchTableReset();
        KeyboardKit::ResetKeyboard();
    }
    void TearDown() override
    {
        GetPlayerLoopHooks() = PlayerLoopHooks();
        TouchInputCleanup();
        KeyboardKit::ResetKeyboard();
        ReleaseScreenManager();
        ResetPlayerLoopState();
    }

    void Load(const std::string& text)
    {
        Host::InputScript script;
        std::string error;
        ASSERT_TRUE(Host::ParseInputScript(text.data(), text.size(), InputScriptDriver::LookUpKeyName, script, error))
            << error;
        m_Driver.SetScript(script);
    }
    void RunFrame(int64_t frame)
    {
        m_Driver.DispatchFrame(frame, 640, 480);
        m_Clock.Advance(0.5);
        PlayerUpdateInput();
        PlayerLoop(true, false);
    }
    static std::string Ask(const char* method)
    {
        ScriptingInvocation call(FixtureMethod("InputQueries", method));
        call.logException = false;
        ScriptingException* exception = nullptr;
        const std::string answer = ScriptingStringToUTF8(call.Invoke(&exception));
        EXPECT_EQ(exception, nullptr) << method;
        return answer;
    }

    static Object* s_ScriptManager;
    ManagerTableScope m_Scope;
    ManualRealClock m_Clock;
    TimeManager* m_Time = nullptr;
    InputManager* m_Input = nullptr;
    InputScriptDriver m_Driver;
};

Object* ClassesInputScript::s_ScriptManager = nullptr;

// What the frame's scripts see of the keys, recorded during the frame.
std::vector<std::string> g_Seen;
void RecordJump()
{
    const InputManager* input = GetInputManagerPtr();
    g_Seen.push_back(std::string(input->ButtonHeld("Jump") ? "held" : "-") +
                     (input->ButtonWentDown("Jump") ? " down" : " -") + (input->ButtonWentUp("Jump") ? " up" : " -"));
}
}  // namespace

TEST_F(ClassesInputScript, HoldingDForThirtyFramesMovesHorizontalAsScriptsReadIt)
{
    Load("rate 30\n0 key d down\n30 key a down\n");
    for (int64_t frame = 0; frame < 30; ++frame)
        RunFrame(frame);
    EXPECT_EQ(m_Time->GetCaptureFramerate(), 30);
    // 3 units a second at 1/30 s a frame, whatever the wall clock did: at
    // the axis's limit of 1 after ten advancing frames.
    EXPECT_EQ(Ask("Horizontal"), "1 1 True");
    // The run's last frame was 29: the press at frame 30 never arrives.
    EXPECT_FALSE(m_Input->GetKey(97));
}

TEST_F(ClassesInputScript, KeysArriveInOrderAndAPressAndReleaseInOneFrameIsSeenInIt)
{
    g_Seen.clear();
    GetPlayerLoopHooks().vegetationUpdate = RecordJump;
    Load("1 key space down\n1 key space up\n2 key space down\n3 key space up\n3 key space down\n");
    for (int64_t frame = 0; frame < 5; ++frame)
        RunFrame(frame);
    EXPECT_EQ(g_Seen, (std::vector<std::string>{"- - -", "held down up", "held down -", "held down up", "held - -"}));
}

TEST_F(ClassesInputScript, TouchesAndTextGoThroughTheirKits)
{
    VantuKeyboardShow(0, false, false, false, false, "", "");
    Load(
        "1 touch 3 begin 10 20\n2 touch 3 move 30 40\n2 touch 4 begin 600 240\n3 touch 3 end 30 40\n"
        "3 text hello\n");
    RunFrame(0);
    EXPECT_EQ(Ask("TouchList"), "0");
    RunFrame(1);
    // Screen pixels from the top left become positions from the bottom left.
    EXPECT_EQ(Ask("TouchList"), "1|0:10,460:Began");
    RunFrame(2);
    EXPECT_EQ(Ask("TouchList"), "2|0:30,440:Moved|1:600,240:Began");
    RunFrame(3);
    EXPECT_EQ(Ask("TouchList"), "2|0:30,440:Ended|1:600,240:Stationary");
    EXPECT_STREQ(VantuKeyboardGetText(), "hello");
}

TEST_F(ClassesInputScript, ACaptureNeedsAFolderThatIsOne)
{
    const std::string file = std::string(::testing::TempDir()) + "vantu-capture-" + std::to_string(getpid());
    FILE* created = std::fopen(file.c_str(), "w");
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    struct Case
    {
        std::string script, folder;
        std::string error;  // empty: accepted
    } cases[] = {
        {"1 key d down\n\n4 capture a.png\n5 capture b.png\n", "",
         "input script line 3: a capture needs a capture folder (--capture-dir DIR)"},
        {"4 capture a.png\n", "/nonexistent-folder",
         "input script line 1: the capture folder '/nonexistent-folder' is not a folder"},
        {"4 capture a.png\n", file, "input script line 1: the capture folder '" + file + "' is not a folder"},
        {"4 capture a.png\n", ::testing::TempDir(), ""},
        // A script that captures nothing needs no folder.
        {"1 key d down\n", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script + " in '" + c.folder + "'");
        Load(c.script);
        std::string error;
        EXPECT_EQ(m_Driver.SetCaptureFolder(c.folder, error), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
    std::remove(file.c_str());
}

TEST_F(ClassesInputScript, CapturesAskForTheirFrameAndEveryOneNotTakenIsReported)
{
    Load(
        "rate 60\n1 capture one.png\n2 key d down\n3 capture three.png\n# later\n9 capture nine.png\n"
        "12 capture twelve.png\n");
    std::string error;
    ASSERT_TRUE(m_Driver.SetCaptureFolder(::testing::TempDir(), error)) << error;
    ConsoleCapture console;

    m_Driver.DispatchFrame(0, 640, 480);
    EXPECT_FALSE(HasPendingScreenshot());
    m_Driver.FinishFrame();
    // Asked for before its frame runs; the frame's present step takes it.
    m_Driver.DispatchFrame(1, 640, 480);
    EXPECT_TRUE(HasPendingScreenshot());
    QueueScreenshot(nullptr, 0);
    m_Driver.FinishFrame();
    EXPECT_EQ(console.Text(), "");

    // A frame that was not presented leaves the shot pending: it is dropped,
    // not taken from a later frame under this one's name.
    m_Driver.DispatchFrame(2, 640, 480);
    m_Driver.DispatchFrame(3, 640, 480);
    EXPECT_TRUE(HasPendingScreenshot());
    m_Driver.FinishFrame();
    EXPECT_FALSE(HasPendingScreenshot());
    EXPECT_NE(console.Text().find("input script line 4: frame 3 was not presented, so 'three.png' was not captured"),
              std::string::npos)
        << console.Text();

    // The run ends after frame 7: the two later captures are reported.
    for (int64_t frame = 4; frame < 8; ++frame)
    {
        m_Driver.DispatchFrame(frame, 640, 480);
        m_Driver.FinishFrame();
    }
    EXPECT_EQ(m_Driver.ReportCapturesNotTaken(8), 2);
    const std::string text = console.Text();
    EXPECT_NE(text.find("input script line 6: frame 9 is past the run's last frame (7), so 'nine.png' was not "
                        "captured"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("input script line 7: frame 12 is past the run's last frame (7), so 'twelve.png' was not "
                        "captured"),
              std::string::npos)
        << text;
    m_Driver.DispatchFrame(12, 640, 480);
    QueueScreenshot(nullptr, 0);
    EXPECT_EQ(m_Driver.ReportCapturesNotTaken(13), 0);
}

TEST_F(ClassesInputScript, AWaitHoldsTheScriptUntilALineLoggedAfterTheWaitBeforeItHoldsItsText)
{
    Load("rate 60\n0 key d down\n2 wait the host is up\n2 key d up\n2 key a down\n4 wait second\n4 key a up\n");
    ConsoleCapture console;
    int64_t frame = 0;
    auto runUntil = [&](int64_t last) {
        for (; frame <= last; ++frame)
            m_Driver.DispatchFrame(frame, 640, 480);
    };
    runUntil(9);
    // Held at the first wait; a line of the second's text logged now is
    // before the first wait passed, so it does not count for the second.
    EXPECT_TRUE(m_Input->GetKey(100));
    EXPECT_FALSE(m_Input->GetKey(97));
    LogString("second");
    LogString("so the host is up now");
    runUntil(10);
    EXPECT_FALSE(m_Input->GetKey(100));
    EXPECT_TRUE(m_Input->GetKey(97));
    // The script's frames count on from the wait: its frame 4 is the run's 12.
    runUntil(40);
    EXPECT_TRUE(m_Input->GetKey(97));
    // A line logged before its wait is reached lets it pass at once.
    LogString("the second one");
    runUntil(41);
    EXPECT_FALSE(m_Input->GetKey(97));
    EXPECT_EQ(m_Driver.WaitsTimedOut(), 0);
}

TEST_F(ClassesInputScript, AWaitWhoseLineNeverComesGivesUpAfterItsLimitAndFailsTheRun)
{
    Load("0 wait never logged\n0 key d down\n");
    ConsoleCapture console;
    for (int64_t frame = 0; frame < Host::kInputScriptMaxWaitFrames; ++frame)
        m_Driver.DispatchFrame(frame, 640, 480);
    EXPECT_FALSE(m_Input->GetKey(100));
    m_Driver.DispatchFrame(Host::kInputScriptMaxWaitFrames, 640, 480);
    EXPECT_TRUE(m_Input->GetKey(100));
    EXPECT_EQ(m_Driver.WaitsTimedOut(), 1);
    EXPECT_NE(console.Text().find("input script line 1: no line holding 'never logged' was logged within 3600 frames"),
              std::string::npos)
        << console.Text();
}
