#include <gtest/gtest.h>

#include <string>

#include "Platform/Touch/PlatformTouch.h"
#include "Platform/Touch/TouchScript.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Player/TouchInput.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// A 320 x 480 point main view on a 640 x 960 pixel screen.
class HalfPointScreen : public IScreenSize
{
public:
    void GetScreenSize(int& width, int& height) override
    {
        width = 640;
        height = 960;
    }
};

class PlayerInputBindings : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        m_PreviousInput = GetManagerFromTable(kInputManagerSlot);
        m_Input = MakeLiveObject<InputManager>();
        SetManagerSlot(kInputManagerSlot, m_Input);
        m_Main.boundsWidth = 320.0f;
        m_Main.boundsHeight = 480.0f;
        TouchKit::SetMainView(&m_Main);
        TouchTableReset();
        TouchFrameStep();
        m_Input->FinishInputFrame();
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        TouchInputCleanup();
        TouchKit::SetMainView(nullptr);
        GetInputEventQueue().Clear();
        SetManagerSlot(kInputManagerSlot, m_PreviousInput);
        DestroySingleObject(m_Input);
        ScriptWorldTest::TearDown();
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

    Object* m_PreviousInput = nullptr;
    InputManager* m_Input = nullptr;
    HalfPointScreen m_Screen;
    ScopedModuleInterface<IScreenSize> m_RegisteredScreen{&m_Screen};
    TouchKit::PlatformView m_Main;
    TouchKit::TouchScript m_Script{TouchTableIngest};
};
}  // namespace

TEST_F(PlayerInputBindings, KeysButtonsAxesAndTheMouseAsScriptsReadThem)
{
    // Space pressed and released within the frame; A held from before (no
    // axis step yet, so "Horizontal" is still 0); mouse 0 holds "Fire1".
    m_Input->ApplyKeyEvent(97, true);
    m_Input->FinishInputFrame();
    m_Input->ApplyKeyEvent(32, true);
    m_Input->ApplyKeyEvent(32, false);
    m_Input->ApplyKeyEvent(InputManager::kMouseButton0KeyCode, true);
    m_Input->mousePosition = Vector2f(12.5f, 40.0f);
    m_Input->scrollDelta = Vector2f(0.0f, -2.0f);
    m_Input->compositionString = "kana";
    EXPECT_EQ(Ask("Keys"),
              "False|True True True|True False|"
              "ArgumentException: Invalid KeyCode enum.|ArgumentException: Invalid KeyCode enum.|"
              "True True|ArgumentException: Invalid mouse button index.|"
              "ArgumentException: Invalid mouse button index.|0 0 True False|True|12.5,40,0 -2|"
              "False True|[kana]");
    EXPECT_EQ(m_Input->imeCompositionMode, 1);
    EXPECT_EQ(m_Input->compositionCursorPos, Vector2f(3, 4));
}

TEST_F(PlayerInputBindings, TouchesOfTheFrameAreCopiedWholeAndIndicesChecked)
{
    EXPECT_EQ(Ask("Touches"), "0|ArgumentException: Index out of bounds.|ArgumentException: Index out of bounds.|True");
    m_Script.Begin(&m_Main, 80.0f, 120.0f, 1.0);
    m_Script.Begin(&m_Main, 10.0f, 20.0f, 1.0);
    m_Script.Deliver();
    TouchFrameStep();
    EXPECT_EQ(Ask("Touches"),
              "2|0:160,720:Began|1:20,920:Began|ArgumentException: Index out of bounds.|"
              "ArgumentException: Index out of bounds.|True");
}
