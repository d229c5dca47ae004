/*
 * Runs whole player frames against a hand-moved clock and checks which steps run, in which order
 * and under which conditions. Hooks and services are filled with functions that append their names
 * to g_Steps, so a frame leaves a list that can be compared in full. The fixture installs the
 * managers a frame needs and runs a few frames first, until time is regular, so a test can decide
 * by the clock how many fixed steps come due. Other tests cover frame pacing, deferred presenting,
 * the timings handed to the device, input resets and events forwarded to scripts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/IPlayerFrameTimings.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Shared by the recording hooks and services and kept between tests; SetUp empties it once its
// warm-up frames are done.
std::vector<std::string> g_Steps;

// One function is compiled for each slot, because a hook receives no argument that could tell it
// which slot it was called from.
template <int Slot>
void RecordHook()
{
    // The names follow the order of the members in the hook table, since FillEveryHook assigns by
    // position. A hook added or moved there needs the same change here, and the 29 also appears in
    // the tests that fill the table.
    static const char* const kNames[29] = {"navigationBeforeUpdate",
                                           "navigationAfterUpdate",
                                           "animatorFixedUpdateEnd",
                                           "animatorUpdateEnd",
                                           "animatorUpdateStart",
                                           "animatorFixedUpdateStart",
                                           "physicsFixedUpdate",
                                           "physicsAfterFixedSteps",
                                           "physicsTimeScaleZero",
                                           "physicsFinishFrame",
                                           "physicsBeforeFixedSteps",
                                           "physics2DAfterFixedSteps",
                                           "physics2DFixedUpdate",
                                           "animationUnused",
                                           "animationUpdate",
                                           "canvasUpdateA",
                                           "canvasUpdateB",
                                           "canvasRenderOverlay",
                                           "canvasEarlyUpdate",
                                           "canvasPrepareWillRender",
                                           "canvasSendWillRender",
                                           "reserved21",
                                           "reserved22",
                                           "textUpdate",
                                           "particlesUpdate",
                                           "particlesFinishUpdate",
                                           "legacyParticlesUpdate",
                                           "vegetationUpdate",
                                           "globalIlluminationUpdate"};
    g_Steps.push_back(kNames[Slot]);
}

// Treats the hook table as a row of equal entries and gives entry N the recorder for slot N. This
// holds as long as the table has nothing but hooks in it and at least as many as the sequence asks
// for.
template <int... Slots>
void FillEveryHook(std::integer_sequence<int, Slots...>)
{
    PlayerLoopHook* slots = reinterpret_cast<PlayerLoopHook*>(&GetPlayerLoopHooks());
    ((slots[Slots] = &RecordHook<Slots>), ...);
}

// Records the member's own name as text, so the expected lists cannot drift from the spelling in
// the table. It needs a local variable called services where it is used.
#define RECORD_SERVICE(name) services.name = []() { g_Steps.push_back(#name); }

void FillEveryService()
{
    PlayerLoopServices& services = GetPlayerLoopServices();
    RECORD_SERVICE(proceduralTextureUpdate);
    RECORD_SERVICE(rendererSceneBeginFrame);
    RECORD_SERVICE(renderTexturePoolUpdate);
    RECORD_SERVICE(audioFixedUpdate);
    RECORD_SERVICE(audioUpdate);
    RECORD_SERVICE(audioAfterRender);
    RECORD_SERVICE(guiInput);
    RECORD_SERVICE(particleSystemFrame);
    RECORD_SERVICE(renderersFrame);
    RECORD_SERVICE(updateSkinnedMeshes);
    RECORD_SERVICE(deliverQueuedMessages);
    RECORD_SERVICE(renderCameras);
    RECORD_SERVICE(guiRepaint);
    RECORD_SERVICE(rendererSceneEndFrame);
    RECORD_SERVICE(shaderFrameCleanup);
    RECORD_SERVICE(gameCenterCallback);
    RECORD_SERVICE(preloadUpdate);
    // These two are written out because one takes an argument and the other returns a value, which
    // the macro's lambda does neither of.
    services.sendMouseEvents = [](int) { g_Steps.push_back("sendMouseEvents"); };
    services.usesOnMouseEvents = []() { return true; };
}

// One frame's world: the time, delayed-call and input managers in their
// slots, a screen manager, a time source moved by hand and empty hook tables.
class PlayerLoopFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Time =
            static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kTimeManagerSlot, m_Time);
        SetManagerSlot(kDelayedCallManagerSlot,
                       Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Input =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kInputManagerSlot, m_Input);
        // The 0.02 is the fixed step in seconds. The tests count with it: 0.045 s gives two steps
        // and 0.065 s gives three.
        LoadTimeSettings(*m_Time, 0.02f, 0.25f, 1.0f);
        CreateScreenManager();
        ResetScreenVariables();
        ResetPlayerLoopState();
        // Empty tables from here on, so the warm-up frames below call no recorder.
        GetPlayerLoopHooks() = PlayerLoopHooks();
        GetPlayerLoopServices() = PlayerLoopServices();
        // The first frames after a reset only start the clock; from the third
        // one on frames follow it, and fixed time has caught up.
        PlayerLoop(true, false);
        for (int frame = 0; frame < 2; ++frame)
        {
            m_Clock.Advance(0.02);
            PlayerLoop(true, false);
        }
        m_Clock.Advance(0.02);
        PlayerLoop(true, false);
        // Drops what the test before left behind.
        g_Steps.clear();
    }
    void TearDown() override
    {
        // The hooks go first, as some of them reach state that is released further down or that
        // belonged to the finished test.
        GetPlayerLoopHooks() = PlayerLoopHooks();
        GetPlayerLoopServices() = PlayerLoopServices();
        // Playing is the normal state, and one test switches it off for the whole process.
        SetIsRuntimePlaying(true);
        // Devices are local variables of the tests, so the loop must forget them before another
        // frame runs.
        SetGfxDevice(nullptr);
        ReleaseScreenManager();
        ResetPlayerLoopState();
    }

    ManagerTableScope m_Scope;
    // The frames see no time passing unless a test advances this clock, which keeps the number of
    // fixed steps exact.
    ManualRealClock m_Clock;
    TimeManager* m_Time = nullptr;
    InputManager* m_Input = nullptr;
};

TEST_F(PlayerLoopFrame, EveryStepRunsInItsPlaceWithTwoFixedSteps)
{
    FillEveryHook(std::make_integer_sequence<int, 29>());
    FillEveryService();
    // Two steps of 0.02 s fit into 0.045 s, and the remaining 0.005 s is not enough for a third.
    m_Clock.Advance(0.045);
    // The first argument is batch mode and the second asks for rendering, so this is a full frame.
    PlayerLoop(false, true);

    // Inserted twice below. The animationUpdate hook serves the fixed step and the frame update
    // alike, so it is expected three times in this frame.
    const std::vector<std::string> fixedStep = {"audioFixedUpdate",     "animatorFixedUpdateStart",
                                                "animationUpdate",      "physicsFixedUpdate",
                                                "physics2DFixedUpdate", "animatorFixedUpdateEnd"};
    // The comparison covers the whole list, so an extra or missing step fails as well as a
    // misplaced one. Two of the 29 hooks are expected nowhere: animationUnused and
    // physicsTimeScaleZero.
    std::vector<std::string> expected = {"reserved22",
                                         "reserved21",
                                         "proceduralTextureUpdate",
                                         "preloadUpdate",
                                         "rendererSceneBeginFrame",
                                         "renderTexturePoolUpdate",
                                         "textUpdate",
                                         "canvasEarlyUpdate",
                                         "physicsBeforeFixedSteps"};
    expected.insert(expected.end(), fixedStep.begin(), fixedStep.end());
    expected.insert(expected.end(), fixedStep.begin(), fixedStep.end());
    const std::vector<std::string> rest = {"physicsAfterFixedSteps",
                                           "physics2DAfterFixedSteps",
                                           "guiInput",
                                           "sendMouseEvents",
                                           "navigationBeforeUpdate",
                                           "vegetationUpdate",
                                           "navigationAfterUpdate",
                                           "animatorUpdateStart",
                                           "animationUpdate",
                                           "animatorUpdateEnd",
                                           "particlesUpdate",
                                           "audioUpdate",
                                           "legacyParticlesUpdate",
                                           "physicsFinishFrame",
                                           "particlesFinishUpdate",
                                           "particleSystemFrame",
                                           "renderersFrame",
                                           "globalIlluminationUpdate",
                                           "updateSkinnedMeshes",
                                           "deliverQueuedMessages",
                                           "audioAfterRender",
                                           "canvasPrepareWillRender",
                                           "canvasSendWillRender",
                                           "canvasUpdateA",
                                           "canvasUpdateB",
                                           "renderCameras",
                                           "canvasRenderOverlay",
                                           "guiRepaint",
                                           "rendererSceneEndFrame",
                                           "shaderFrameCleanup",
                                           "gameCenterCallback"};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(g_Steps, expected);
    EXPECT_EQ(GetPlayerLoopTimings().fixedStepCount, 0u) << "the present clears the timings";
    EXPECT_TRUE(WasPresentedOnce());
}

TEST_F(PlayerLoopFrame, BatchModeAndNoRenderingSkipTheirSteps)
{
    FillEveryHook(std::make_integer_sequence<int, 29>());
    FillEveryService();
    // Less than one fixed step of 0.02 s, so the frame has no physics step to run.
    m_Clock.Advance(0.005);
    PlayerLoop(true, false);
    for (const char* skipped : {"rendererSceneBeginFrame", "physicsFinishFrame", "updateSkinnedMeshes",
                                "audioAfterRender", "renderCameras", "guiRepaint", "physicsBeforeFixedSteps"})
        EXPECT_EQ(std::count(g_Steps.begin(), g_Steps.end(), skipped), 0) << skipped;
    // No fixed step was due: the frame still runs its updates.
    EXPECT_EQ(GetPlayerLoopTimings().fixedStepCount, 0u);
    EXPECT_EQ(std::count(g_Steps.begin(), g_Steps.end(), "navigationBeforeUpdate"), 1);
    // Without rendering there was no present, and for the same reason the timings read above had
    // not been cleared.
    EXPECT_FALSE(WasPresentedOnce());
}

TEST_F(PlayerLoopFrame, NotPlayingCountsFixedStepsButRunsNoneOfTheirWork)
{
    FillEveryHook(std::make_integer_sequence<int, 29>());
    SetIsRuntimePlaying(false);
    m_Clock.Advance(0.065);
    PlayerLoop(true, false);
    // The count can be read after the frame because nothing is presented here; a present would
    // have set it back to 0.
    EXPECT_EQ(GetPlayerLoopTimings().fixedStepCount, 3u);
    for (const char* skipped : {"physicsBeforeFixedSteps", "physicsFixedUpdate", "animatorFixedUpdateStart",
                                "physicsAfterFixedSteps", "animatorUpdateStart"})
        EXPECT_EQ(std::count(g_Steps.begin(), g_Steps.end(), skipped), 0) << skipped;
    // The frame update itself goes on while not playing, so this hook still runs once.
    EXPECT_EQ(std::count(g_Steps.begin(), g_Steps.end(), "navigationBeforeUpdate"), 1);
}

TEST_F(PlayerLoopFrame, ARecursiveFrameIsRefusedAndTheOuterOneFinishes)
{
    GetPlayerLoopHooks().navigationBeforeUpdate = []()
    {
        g_Steps.push_back("inner");
        // The inner call comes back at once with an error. Had it run a frame, this hook would
        // have been entered again and "inner" recorded more than once.
        PlayerLoop(true, false);
    };
    GetPlayerLoopHooks().navigationAfterUpdate = []() { g_Steps.push_back("after"); };
    BaseClassesLogCapture log;
    PlayerLoop(true, false);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"PlayerLoop called recursively!"});
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"inner", "after"}));
    // The guard is cleared: the next frame runs (and recurses once more).
    GetPlayerLoopHooks().navigationBeforeUpdate = nullptr;
    PlayerLoop(true, false);
    EXPECT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(g_Steps.back(), "after");
}

// Has the shape of a thread entry point, so that the handle can be let go away from the main
// thread.
void* ReleaseHandleAsTheFinaliserWould(void* record)
{
    CoroutineRecord::ReleaseHandle(static_cast<CoroutineRecord*>(record));
    return nullptr;
}

TEST_F(PlayerLoopFrame, CoroutineHandlesReleasedOffTheMainThreadAreFreedByTheNextFrame)
{
    // A finished coroutine whose VantuEngine.Coroutine handle is the last holder.
    CoroutineRecord* record = VANTU_NEW(CoroutineRecord, kMemMono);
    // No reference is left apart from the handle, so letting the handle go makes the record due
    // for freeing.
    record->m_RefCount = 0;
    record->m_HasHandle = 1;
    Thread finaliser;
    finaliser.Run(ReleaseHandleAsTheFinaliserWould, record);
    // The count is read after the thread has ended. If the thread had freed the record itself,
    // that would already be in freedBefore and the final comparison would fail.
    finaliser.WaitForExit();
    const size_t freedBefore = GetFreedCoroutineRecordCount();
    m_Clock.Advance(0.02);
    PlayerLoop(true, false);
    EXPECT_EQ(GetFreedCoroutineRecordCount(), freedBefore + 1);
}

TEST_F(PlayerLoopFrame, MouseEventsHearWhetherTheGUIHoldsTheMouse)
{
    static std::vector<int> s_Sent;
    s_Sent.clear();
    GetPlayerLoopServices().usesOnMouseEvents = []() { return true; };
    GetPlayerLoopServices().sendMouseEvents = [](int mouseUsed) { s_Sent.push_back(mouseUsed); };
    // Three frames, three situations: no GUI manager gives 0, a manager that does not hold the
    // mouse gives 0, and one that holds it gives 1.
    PlayerLoop(true, false);
    CreateGUIManager();
    PlayerLoop(true, false);
    GetGUIManagerPtr()->SetMouseUsed(true);
    PlayerLoop(true, false);
    // Destroyed here because the fixture's TearDown does not do it.
    DestroyGUIManager();
    EXPECT_EQ(s_Sent, (std::vector<int>{0, 0, 1}));
}

TEST_F(PlayerLoopFrame, SlotThirteenNeverRunsAndTimeScaleZeroHasItsHook)
{
    GetPlayerLoopHooks().animationUnused = []() { g_Steps.push_back("animationUnused"); };
    GetPlayerLoopHooks().physicsTimeScaleZero = []() { g_Steps.push_back("zero"); };
    // Enough time for two fixed steps, so the empty list shows that neither hook belongs to an
    // ordinary frame.
    m_Clock.Advance(0.05);
    PlayerLoop(false, true);
    EXPECT_TRUE(g_Steps.empty());
    // Small enough to be treated as zero, so a scale need not be exactly 0 to reach the hook.
    m_Time->SetTimeScale(1e-7f);
    PlayerLoop(false, true);
    EXPECT_EQ(g_Steps, std::vector<std::string>{"zero"});
}

TEST(PlayerLoopFrameRate, TimeUpdateRateFromVSyncOrTarget)
{
    struct Case
    {
        int vSync, refresh, target, expected;
    };
    // With vSync on, the rate is the refresh rate divided by the count, 60 / 2 = 30, and the
    // target is ignored. A refresh rate of zero or less is taken as 60, so count 3 gives 20. With
    // vSync off, the target is used from 1 to 1000, and 0, -1 and 1001 all give 1000. In the last
    // case the division 2 / 4 comes to 0, which also ends as 1000.
    const Case cases[] = {
        {0, 60, -1, 1000}, {2, 60, -1, 30},  {1, 60, 45, 60},     {1, 0, -1, 60},      {3, -5, -1, 20},
        {0, 60, 30, 30},   {0, 60, 0, 1000}, {0, 60, 1001, 1000}, {0, 60, 1000, 1000}, {4, 2, -1, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeFrameRateForTimeUpdate(c.vSync, c.refresh, c.target), c.expected)
            << c.vSync << " " << c.refresh << " " << c.target;
}

TEST_F(PlayerLoopFrame, TheTimeManagerGetsTheVSyncRateOnlyWithVSync)
{
    PlayerLoop(true, false);
    EXPECT_EQ(m_Time->GetVSyncFrameRate(), 0) << "no quality settings: no vSync";
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::Produce(ClassID(QualitySettings), 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    SetManagerSlot(kQualitySettingsSlot, quality);
    // The current level's vSync count paces the frame: every second blank.
    quality->m_QualitySettings[(size_t)quality->GetCurrentIndex()].vSyncCount = 2;
    PlayerLoop(true, false);
    EXPECT_EQ(m_Time->GetVSyncFrameRate(), 30);
    // Turning vSync off has to clear the rate again; the 30 from the frame before must not stay
    // behind.
    quality->m_QualitySettings[(size_t)quality->GetCurrentIndex()].vSyncCount = 0;
    PlayerLoop(true, false);
    EXPECT_EQ(m_Time->GetVSyncFrameRate(), 0);
}

TEST_F(PlayerLoopFrame, CaptureRateAndTheFrameAfterAPauseIgnoreTheWallClock)
{
    m_Clock.Advance(0.1);
    PlayerLoop(true, false);
    // At 50 captured frames per second each frame lasts 1 / 50 = 0.02 s, whatever the clock says;
    // here it moved by 0.2 s.
    m_Time->SetCaptureFramerate(50);
    double before = m_Time->GetCurTime();
    m_Clock.Advance(0.2);
    PlayerLoop(true, false);
    EXPECT_NEAR(m_Time->GetCurTime() - before, 0.02, 1e-9);

    m_Time->SetCaptureFramerate(0);
    m_Time->SetTimeScale(2.0f);
    // The next frame takes a fixed 0.02 s in place of the 0.2 s that passed. The time scale of 2
    // still applies, which makes 0.04 s.
    m_Time->ResetTimeOnNextFrame();
    before = m_Time->GetCurTime();
    m_Clock.Advance(0.2);
    PlayerLoop(true, false);
    EXPECT_NEAR(m_Time->GetCurTime() - before, 0.04, 1e-6) << "0.02 s times the time scale";
}

// A device that defers presenting: the first frame, and the first after a
// resolution change, are still presented at their end; later ones at the
// start of the next frame.
TEST_F(PlayerLoopFrame, DeferredPresentsAndTheResolutionChange)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    // Answering false is what makes the loop defer its presents.
    GetPlayerLoopServices().presentsAtEndOfFrame = []() { return false; };
    auto presents = [&]() { return device.CountCalls("PresentFrame"); };

    // Nothing has been presented yet, so this frame is shown at once. The second frame then stays
    // pending, and the third presents it and becomes pending in turn.
    PlayerLoop(false, true);
    EXPECT_EQ(presents(), 1u);
    EXPECT_FALSE(IsFramePendingPresent());
    PlayerLoop(false, true);
    EXPECT_EQ(presents(), 1u);
    EXPECT_TRUE(IsFramePendingPresent());
    PlayerLoop(false, true);
    EXPECT_EQ(presents(), 2u) << "the pending frame is presented as the next one starts";

    // The change does not happen here but at the end of the next frame. That frame presents the
    // pending one, and its own picture is neither presented nor left pending. The loop then counts
    // as not having presented, which makes the frame after it present at its end.
    GetScreenManager().RequestResolution(800, 600, 1, -1);
    PlayerLoop(false, true);  // presents the pending frame, applies the change at its end
    EXPECT_EQ(presents(), 3u);
    EXPECT_FALSE(IsFramePendingPresent());
    EXPECT_FALSE(WasPresentedOnce());
    PlayerLoop(false, true);
    EXPECT_EQ(presents(), 4u) << "presented at its end again";
    EXPECT_FALSE(IsFramePendingPresent());
    EXPECT_TRUE(WasPresentedOnce());
}

// Seven sums and then the count, the same order as the overload for the loop's own timings, so
// that the two results can be compared directly.
std::vector<uint64_t> Figures(const PlayerFrameTimingsRecord& record)
{
    std::vector<uint64_t> figures(record.timingSums, record.timingSums + 7);
    figures.push_back(record.count);
    return figures;
}

// This order has to match the places in timingSums. A swapped pair would show in the last check of
// the timings test, which gives every figure a different value.
std::vector<uint64_t> Figures(const PlayerLoopTimings& t)
{
    return {t.fixedBehaviourUpdate, t.physicsFixedSteps, t.behaviourUpdate, t.delayedCalls,
            t.skinnedMeshUpdate,    t.animation,         t.rendering,       t.fixedStepCount};
}

// Asks the registered timings while presenting, as a device that builds the
// shell's present report does.
class TimingsReadingDevice : public RecordingGfxDevice
{
public:
    // Copies both sets of figures while the present is still going on, because the loop clears
    // them afterwards. The base is called first, so the call is recorded as usual.
    void PresentFrame() override
    {
        RecordingGfxDevice::PresentFrame();
        if (IPlayerFrameTimings* source = GetModuleInterface<IPlayerFrameTimings>())
        {
            answered = Figures(source->PlayerFrameTimings());
            measured = Figures(GetPlayerLoopTimings());
        }
    }
    std::vector<uint64_t> answered;
    std::vector<uint64_t> measured;
};

TEST_F(PlayerLoopFrame, TheRegisteredTimingsAnswerWhatTheLoopMeasuredForThePresentedFrame)
{
    IPlayerFrameTimings* source = GetModuleInterface<IPlayerFrameTimings>();
    ASSERT_NE(source, nullptr) << "the loop registers its timings at start-up";
    TimingsReadingDevice device;
    SetGfxDevice(&device);
    // Two fixed steps come due, which gives the count a value other than zero to carry across.
    m_Clock.Advance(0.045);
    PlayerLoop(false, true);
    // Also proves that PresentFrame ran and found the interface, so that index 7 below exists.
    ASSERT_EQ(device.answered.size(), 8u);
    EXPECT_EQ(device.answered, device.measured);
    EXPECT_EQ(device.answered[7], 2u) << "two fixed steps";
    // The present cleared the frame's figures (the rendering step's own time
    // lands after it, for the next report); the source reads them live.
    EXPECT_EQ(Figures(source->PlayerFrameTimings()), Figures(GetPlayerLoopTimings()));
    EXPECT_EQ(source->PlayerFrameTimings().count, 0u);

    // Each sum in its own place.
    PlayerLoopTimings& timings = GetPlayerLoopTimings();
    // Eight different values, so that two exchanged figures cannot pass unnoticed. The seventh
    // needs more than 32 bits; cut down to 32 it would read 7.
    timings = {1, 2, 3, 4, 5, 6, 0x100000007ull, 8};
    EXPECT_EQ(Figures(source->PlayerFrameTimings()), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 0x100000007ull, 8}));
}

TEST_F(PlayerLoopFrame, InputIsResetOnlyWhenTheFlagBecameSetDuringTheFrame)
{
    // The key stands for the input state: it stays down unless the loop resets the input.
    m_Input->ApplyKeyEvent(97, true);
    m_Input->inputResetFlag = true;
    PlayerLoop(true, false);
    EXPECT_TRUE(m_Input->GetKey(97)) << "the flag was already set when sampled";

    // Cleared so that the flag can go from unset to set within the next frame, which is the change
    // the loop looks for.
    m_Input->inputResetFlag = false;
    // The hook's lambda captures nothing, so it reaches the input manager through a static
    // pointer.
    static InputManager* s_Input;
    s_Input = m_Input;
    // This hook runs in the middle of the frame, after the loop has sampled the flag.
    GetPlayerLoopHooks().vegetationUpdate = []() { s_Input->inputResetFlag = true; };
    PlayerLoop(true, false);
    EXPECT_FALSE(m_Input->GetKey(97));
}

TEST_F(PlayerLoopFrame, ShellEventsFireOnceInFlagOrder)
{
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    // The fixture does not restore the scripting hooks, so the test keeps a copy and puts it back
    // itself.
    const PlayerScriptingHooks saved = GetPlayerScriptingHooks();
    GetPlayerScriptingHooks().invokeStatic = [](const char* nameSpace, const char* className, const char* method)
    { s_Calls.push_back(std::string(nameSpace) + "." + className + "::" + method); };
    // Set in the opposite order to the one expected, to show that the order of the flags decides
    // and not the order of setting them.
    SetShellEventFlag(kShellEventInterstitialWasLoaded);
    SetShellEventFlag(kShellEventDisplaysUpdated);
    PlayerLoop(true, false);
    // The second frame adds no calls, so a flag is cleared once its event has been fired.
    PlayerLoop(true, false);
    GetPlayerScriptingHooks() = saved;
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"VantuEngine.Display::FireDisplaysUpdated",
                                                 "VantuEngine.iOS.ADInterstitialAd::FireInterstitialWasLoaded"}));
}

TEST(PlayerScripting, ShellEventsReachTheScriptsThroughTheRuntime)
{
    // The hook has to hold its default here, so tests that replace it must restore it.
    ASSERT_EQ(GetPlayerScriptingHooks().invokeStatic, &InvokeStaticScriptMethod);
    ASSERT_TRUE(StartSharedScriptingRuntime());
    LogEntryRecorder log;
    // A call that succeeds logs nothing, so the single entry counted later comes from the method
    // that throws.
    InvokeStaticScriptMethod("Fixtures", "Calls", "Empty");
    EXPECT_TRUE(log.Entries().empty());
    // A method that throws is called, and its exception is logged.
    InvokeStaticScriptMethod("Fixtures", "Calls", "Throw");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].text.find("thrown on purpose"), std::string::npos) << log.Entries()[0].text;
    // Classes and methods the scripts lack are skipped without a word.
    InvokeStaticScriptMethod("VantuEngine.iOS", "ADBannerView", "FireBannerWasClicked");
    InvokeStaticScriptMethod("Fixtures", "Calls", "NoSuchMethod");
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST_F(PlayerLoopFrame, TheCursorIsInsideOnlyOnTheScreen)
{
    UpdateScreenSize(100, 50, kLandscapeLeft);
    struct Case
    {
        float x, y;
        bool inside;
    };
    // The edges belong to the screen: 100 by 50 is still inside, while half a pixel beyond the
    // width or below zero is outside.
    const Case cases[] = {{0, 0, true}, {100, 50, true}, {100.5f, 10, false}, {-0.5f, 10, false}, {10, 51, false}};
    for (const Case& c : cases)
    {
        // Written straight into the manager; the frame that follows compares it with the screen
        // size and updates the screen manager.
        m_Input->mousePosition = Vector2f(c.x, c.y);
        PlayerLoop(false, false);
        EXPECT_EQ(GetScreenManager().GetCursorInsideWindow(), c.inside) << c.x << "," << c.y;
    }
}
}  // namespace
