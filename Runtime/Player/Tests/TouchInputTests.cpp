/*
 * Drives the player's touch table with scripted platform touches. Begin, Move, End and the like
 * change a touch, Deliver hands the changes to TouchTableIngest, and TouchFrameStep turns what has
 * arrived into the frame that GetTouch reports. Platform positions are points measured from the
 * top of a view; reported ones are screen pixels measured from the bottom. The same frame step
 * drives the mouse emulation, which writes to the input manager and the event queue, and it also
 * marks the frames by which acceleration samples are dropped.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "Platform/Touch/PlatformTouch.h"
#include "Platform/Touch/TouchScript.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Player/TouchInput.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

using TouchKit::PlatformTouch;
using TouchKit::PlatformView;

namespace
{
// A 320 x 480 point main view on a 640 x 960 pixel screen.
class FakeScreen : public IScreenSize
{
public:
    // Against the 320 x 480 main view this gives a scale of two on both axes, which the expected
    // positions rely on.
    void GetScreenSize(int& width, int& height) override
    {
        width = 640;
        height = 960;
    }
};

class PlayerTouchInput : public testing::Test
{
protected:
    // The engine classes have to be registered before SetUp can produce an InputManager by class
    // id.
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        m_Main.boundsWidth = 320.0f;
        m_Main.boundsHeight = 480.0f;
        // A different shape from the main view, so its scale is 4 across and 9.6 down and shows
        // which view a position was computed from.
        m_Keyboard.boundsWidth = 160.0f;
        m_Keyboard.boundsHeight = 100.0f;
        TouchKit::SetMainView(&m_Main);
        m_Input =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        // In place before the first frame step, because the mouse emulation works on this manager.
        SetManagerSlot(kInputManagerSlot, m_Input);
        TouchTableReset();
        // The mouse emulation remembers the last frame across resets: one
        // empty frame releases whatever an earlier test left pressed.
        TouchFrameStep();
        // Comes after the empty frame, because releasing leftover buttons can itself change key
        // states and queue events. Each test then starts with no key transitions and an empty
        // queue.
        m_Input->FinishInputFrame();
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        TouchInputCleanup();
        // The views are members of the fixture, so the global table and the main view setting must
        // let go of them before they are destroyed.
        TouchViewSetRemove(&m_Keyboard);
        TouchKit::SetMainView(nullptr);
        GetInputEventQueue().Clear();
    }

    // Reads the whole current frame, and also checks that the first index past the count is
    // refused.
    std::vector<Touch> Snapshot()
    {
        std::vector<Touch> touches(GetTouchCount());
        for (size_t i = 0; i < touches.size(); ++i)
            EXPECT_TRUE(GetTouch((unsigned)i, touches[i]));
        Touch beyond;
        EXPECT_FALSE(GetTouch((unsigned)touches.size(), beyond));
        return touches;
    }

    // Members are destroyed in reverse order. The screen's registration therefore ends before
    // m_Screen goes, and the manager table scope closes after both.
    ManagerTableScope m_Scope;
    FakeScreen m_Screen;
    ScopedModuleInterface<IScreenSize> m_RegisteredScreen{&m_Screen};
    PlatformView m_Main, m_Keyboard;
    InputManager* m_Input = nullptr;
    TouchKit::TouchScript m_Script{TouchTableIngest};
};

TEST_F(PlayerTouchInput, BeganAndEndedBeforeOneFrameShowsBothPhasesInTurn)
{
    PlatformTouch* touch = m_Script.Begin(&m_Main, 80.0f, 120.0f, 1.0);
    m_Script.Deliver();
    m_Script.End(touch, 1.01);
    m_Script.Deliver();

    // Began and Ended have both arrived, but a frame shows one phase per touch. Ended is held back
    // for the next step so that a quick tap is not missed.
    TouchFrameStep();
    std::vector<Touch> first = Snapshot();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].phase, TouchKit::kTouchBegan);
    EXPECT_EQ(first[0].fingerId, 0);
    // x is 80 * 640 / 320 = 160. y is flipped first: (480 - 120) * 960 / 480 = 720. The raw
    // position stays at 80 points.
    EXPECT_FLOAT_EQ(first[0].position.x, 160.0f);
    EXPECT_FLOAT_EQ(first[0].position.y, 720.0f);
    EXPECT_FLOAT_EQ(first[0].rawPosition.x, 80.0f);
    EXPECT_EQ(GetActiveTouchCount(), 1);

    TouchFrameStep();
    std::vector<Touch> second = Snapshot();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].phase, TouchKit::kTouchEnded);
    EXPECT_EQ(second[0].deltaPosition.x, 0.0f);
    EXPECT_EQ(second[0].deltaPosition.y, 0.0f);
    // The ended touch is still listed in this frame but no longer counts as active.
    EXPECT_EQ(GetActiveTouchCount(), 0);

    // The next event frees the slot; the table lets the platform touch go.
    TouchFrameStep();
    PlatformTouch* next = m_Script.Begin(&m_Main, 10.0f, 10.0f, 2.0);
    m_Script.Deliver();
    TouchFrameStep();
    ASSERT_EQ(Snapshot().size(), 1u);
    // The new touch takes over the freed slot and so gets finger id 0 again.
    EXPECT_EQ(Snapshot()[0].fingerId, 0);
    m_Script.End(next, 2.1);
    m_Script.Deliver();
}

TEST_F(PlayerTouchInput, WithoutAScreenManagerTouchesAreInPointsOfTheMainView)
{
    // Hides the fixture's screen until the end of this test. With no pixel size to scale to, x
    // stays 80 and y is only flipped: 480 - 120 = 360.
    ScopedModuleInterface<IScreenSize> none(nullptr);
    PlatformTouch* touch = m_Script.Begin(&m_Main, 80.0f, 120.0f, 1.0);
    m_Script.Deliver();
    TouchFrameStep();
    std::vector<Touch> touches = Snapshot();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_FLOAT_EQ(touches[0].position.x, 80.0f);
    EXPECT_FLOAT_EQ(touches[0].position.y, 360.0f);
    m_Script.End(touch, 1.1);
    m_Script.Deliver();
}

TEST_F(PlayerTouchInput, PhasesAcrossFrames)
{
    PlatformTouch* touch = m_Script.Begin(&m_Main, 100.0f, 100.0f, 1.0);
    m_Script.Deliver();
    TouchFrameStep();
    // No events: stationary.
    TouchFrameStep();
    EXPECT_EQ(Snapshot()[0].phase, TouchKit::kTouchStationary);

    // Stationary then moved in one frame reads as moved, with the deltas summed.
    m_Script.Hold(touch, 1.1);
    m_Script.Deliver();
    m_Script.Move(touch, 110.0f, 100.0f, 1.2);
    m_Script.Deliver();
    m_Script.Move(touch, 120.0f, 90.0f, 1.3);
    m_Script.Deliver();
    TouchFrameStep();
    Touch moved = Snapshot()[0];
    EXPECT_EQ(moved.phase, TouchKit::kTouchMoved);
    // From 100 to 120 is 20 points, or 40 pixels. Going from 100 up to 90 is 10 points, or +20
    // pixels, because y grows upwards. The time runs from the Begin at 1.0 to the last move at
    // 1.3.
    EXPECT_FLOAT_EQ(moved.deltaPosition.x, 40.0f);
    EXPECT_FLOAT_EQ(moved.deltaPosition.y, 20.0f);
    EXPECT_NEAR(moved.deltaTime, 0.3f, 1e-5f);

    // The first event of a new frame starts the deltas afresh.
    m_Script.Cancel(touch, 1.4);
    m_Script.Deliver();
    TouchFrameStep();
    Touch cancelled = Snapshot()[0];
    EXPECT_EQ(cancelled.phase, TouchKit::kTouchCancelled);
    // Counted from the last move: 1.4 - 1.3 = 0.1. The 0.3 of the frame before is not carried
    // over.
    EXPECT_NEAR(cancelled.deltaTime, 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(cancelled.deltaPosition.x, 0.0f);
}

TEST_F(PlayerTouchInput, MultiTouchIsTheMainViewsSetting)
{
    for (bool enabled : {true, false})
    {
        m_Main.multipleTouchEnabled = enabled;
        EXPECT_EQ(enabled, IsMultiTouchEnabled());
    }
    // The flag is set back to true first, so the false below can only come from having no main
    // view.
    m_Main.multipleTouchEnabled = true;
    TouchKit::SetMainView(nullptr);
    EXPECT_FALSE(IsMultiTouchEnabled());
    TouchKit::SetMainView(&m_Main);
}

TEST_F(PlayerTouchInput, ViewSetsAndViewsWithoutArea)
{
    // Set 2 is ignored; set 1 is located in the main view.
    TouchViewSetInsert(&m_Keyboard, 2);
    m_Script.Begin(&m_Keyboard, 10.0f, 10.0f, 1.0);
    m_Script.Deliver();
    TouchFrameStep();
    EXPECT_EQ(GetTouchCount(), 0);

    // The view is inserted a second time without being removed, and the new set number takes the
    // place of the old one.
    TouchViewSetInsert(&m_Keyboard, 1);
    m_Script.Begin(&m_Keyboard, 160.0f, 240.0f, 1.1);
    m_Script.Deliver();
    TouchFrameStep();
    ASSERT_EQ(GetTouchCount(), 1);
    // Scaled by the main view: 160 * 2 = 320 and (480 - 240) * 2 = 480. A y of 240 would lie
    // outside the keyboard view, which is 100 points high.
    EXPECT_FLOAT_EQ(Snapshot()[0].position.x, 320.0f);
    EXPECT_FLOAT_EQ(Snapshot()[0].position.y, 480.0f);

    // On a view of its own it is located in that view.
    TouchViewSetRemove(&m_Keyboard);
    m_Script.Begin(&m_Keyboard, 80.0f, 25.0f, 1.2);
    m_Script.Deliver();
    TouchFrameStep();
    ASSERT_EQ(GetTouchCount(), 2);
    EXPECT_EQ(Snapshot()[0].phase, TouchKit::kTouchStationary);
    // Scaled by the keyboard view: 80 * 640 / 160 = 320 and (100 - 25) * 960 / 100 = 720. The
    // earlier touch had no new event and reads as stationary.
    EXPECT_FLOAT_EQ(Snapshot()[1].position.x, 320.0f);
    EXPECT_FLOAT_EQ(Snapshot()[1].position.y, 720.0f);

    // A view without area would put the touch at infinity: it is skipped.
    PlatformView empty;
    empty.boundsWidth = 0.0f;
    empty.boundsHeight = 100.0f;
    m_Script.Begin(&empty, 1.0f, 1.0f, 1.3);
    m_Script.Deliver();
    TouchFrameStep();
    EXPECT_EQ(GetTouchCount(), 2);
    EXPECT_EQ(GetActiveTouchCount(), 2);
}

TEST_F(PlayerTouchInput, The129thTouchAndAStaleTouchAreReported)
{
    BaseClassesLogCapture log;
    std::vector<PlatformTouch*> touches;
    for (int i = 0; i < 128; ++i)
        touches.push_back(m_Script.Begin(&m_Main, (float)i, 1.0f, 1.0));
    m_Script.Deliver();
    EXPECT_TRUE(log.Errors().empty());
    // One touch more than the table holds. It is reported and dropped, and the 128 already there
    // stay active.
    m_Script.Begin(&m_Main, 5.0f, 5.0f, 1.0);
    m_Script.Deliver();
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Out of free touches!"});
    TouchFrameStep();
    EXPECT_EQ(GetActiveTouchCount(), 128);
    Touch last;
    ASSERT_TRUE(GetTouch(127, last));
    // Finger ids are slot numbers, so a full table runs from 0 to 127.
    EXPECT_EQ(last.fingerId, 127);

    // The platform forgets one finger: the next event cancels it.
    m_Script.Lose(touches[3]);
    // Losing a finger sends nothing by itself. It takes an event of another touch for the table to
    // notice that one of its entries is gone.
    m_Script.Move(touches[0], 2.0f, 2.0f, 1.1);
    m_Script.Deliver();
    EXPECT_EQ(log.Errors().back(), "Stale touch detected!");
    TouchFrameStep();
    EXPECT_EQ(GetActiveTouchCount(), 127);
}

TEST_F(PlayerTouchInput, TouchesDriveTheMouse)
{
    // The last argument is the tap count, which comes out below as the click count of the first
    // button.
    PlatformTouch* a = m_Script.Begin(&m_Main, 50.0f, 380.0f, 1.0, 2);
    PlatformTouch* b = m_Script.Begin(&m_Main, 150.0f, 280.0f, 1.0);
    m_Script.Deliver();
    TouchFrameStep();
    // Screen positions (100, 200) and (300, 400).
    EXPECT_FLOAT_EQ(m_Input->mousePosition.x, 200.0f);
    // The mouse sits midway between the two fingers: (100 + 300) / 2 = 200 and (200 + 400) / 2 =
    // 300.
    EXPECT_FLOAT_EQ(m_Input->mousePosition.y, 300.0f);
    EXPECT_TRUE(m_Input->GetKey(323));
    EXPECT_TRUE(m_Input->GetKey(324));
    // Two fingers hold two keys, 323 and 324; with no third finger the next key stays up.
    EXPECT_FALSE(m_Input->GetKey(325));
    InputEventQueue& queue = GetInputEventQueue();
    // One move, then one button press for each finger.
    ASSERT_EQ(queue.Count(), 3u);
    EXPECT_EQ(queue[0].m_Type, kEventMouseMove);
    EXPECT_EQ(queue[1].m_Type, kEventMouseDown);
    EXPECT_EQ(queue[1].m_Button, 0);
    // Events measure y from the top of the screen, the manager from the bottom, hence 960 - 300 =
    // 660.
    EXPECT_FLOAT_EQ(queue[1].m_MousePosition.y, 960.0f - 300.0f);
    EXPECT_EQ(queue[1].m_Pressure, 1.0f);
    EXPECT_EQ(queue[1].m_ClickCount, 2);
    EXPECT_EQ(queue[2].m_Type, kEventMouseDown);
    EXPECT_EQ(queue[2].m_Button, 1);
    // Emptied so that the search for button releases below sees nothing from the press.
    queue.Clear();
    m_Input->FinishInputFrame();

    m_Script.End(b, 1.1);
    m_Script.Deliver();
    TouchFrameStep();
    TouchFrameStep();
    EXPECT_TRUE(m_Input->GetKey(323));
    EXPECT_FALSE(m_Input->GetKey(324));
    EXPECT_TRUE(m_Input->GetKeyUp(324));
    std::vector<InputEvent> ups;
    // Picks out the releases, as the two frames may have queued other events as well.
    for (size_t i = 0; i < queue.Count(); ++i)
    {
        if (queue[i].m_Type == kEventMouseUp)
            ups.push_back(queue[i]);
    }
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[0].m_Button, 1);
    EXPECT_EQ(ups[0].m_Pressure, 1.0f);
    EXPECT_EQ(ups[1].m_Button, 0);
    // The second release, for button 0, carries FLT_MAX as its x and no pressure or clicks. Key
    // 323 is still held at this point, so a release in the queue does not by itself mean that the
    // key is up.
    EXPECT_EQ(ups[1].m_MousePosition.x, FLT_MAX);
    EXPECT_EQ(ups[1].m_Pressure, 0.0f);
    EXPECT_EQ(ups[1].m_ClickCount, 0);

    // With the flag off the keys are left alone.
    m_Input->touchesDriveMouse = false;
    m_Script.End(a, 1.2);
    m_Script.Deliver();
    // Finger a has ended, and the same two steps released key 324 earlier. Here 323 stays down
    // because the emulation no longer touches the keys.
    TouchFrameStep();
    TouchFrameStep();
    EXPECT_TRUE(m_Input->GetKey(323));
}

TEST_F(PlayerTouchInput, AccelerationFromAnotherThreadIsKeptForOneFrame)
{
    // A static member of a local struct converts to the plain function pointer that Run takes.
    struct Feeder
    {
        static void* Run(void*)
        {
            for (int i = 0; i < 100; ++i)
                QueueAcceleration((float)i, 0.0f, -1.0f, 10.0 + i * 0.01);
            return nullptr;
        }
    };
    Thread thread;
    thread.Run(Feeder::Run, nullptr, 0, -1);
    thread.WaitForExit(false);
    ASSERT_EQ(GetAccelerationCount(), 100u);
    Acceleration sample;
    ASSERT_TRUE(GetAcceleration(0, sample));
    // The first sample has none before it to measure from, so its delta is zero; later ones are
    // 0.01 apart, as they were fed.
    EXPECT_EQ(sample.deltaTime, 0.0f);
    ASSERT_TRUE(GetAcceleration(99, sample));
    EXPECT_EQ(sample.x, 99.0f);
    EXPECT_NEAR(sample.deltaTime, 0.01f, 1e-5f);
    EXPECT_FALSE(GetAcceleration(100, sample));

    // The first sample of a new frame drops the old ones.
    TouchFrameStep();
    QueueAcceleration(1.0f, 2.0f, 3.0f, 20.0);
    ASSERT_EQ(GetAccelerationCount(), 1u);
    ASSERT_TRUE(GetAcceleration(0, sample));
    // Zero and not 20.0 - 10.99 = 9.01: the delta is not measured from a sample that has been
    // dropped.
    EXPECT_EQ(sample.deltaTime, 0.0f);
    // The reset of the touch table empties the acceleration samples as well.
    TouchTableReset();
    EXPECT_EQ(GetAccelerationCount(), 0u);
}
}  // namespace
