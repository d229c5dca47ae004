// The frame budget of a menu screen, the game's canvas panels in miniature:
// an overlay canvas of 1920 x 1080 scaled from 800 x 600, six buttons in a
// vertical group, a masked scroll list of 100 rows (image, text and toggle)
// sized by a content size fitter with a vertical scrollbar, and a slider.
// One iteration is one frame of the UI's main-thread work: the event
// system's update with the touch module, the canvas's sizing, the registry's
// passes, the batch rebuild and the overlay's submission. The device draws into a 16 x 16
// target, so rasterisation stays out. A budget, not a pair: the time per
// frame is the figure, while one finger drags the list and while nothing
// changes.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/UI/ManagedBenchRunner.h"
#include "Platform/Touch/PlatformTouch.h"
#include "Platform/Touch/TouchScript.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TouchInput.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"

namespace
{
const UIBench::ManagedBench kMenuBench = {"UIMenuScreenBenchmarks.dll", "UIMenuScreenBenchmarks"};
const int kScreenWidth = 1920;
const int kScreenHeight = 1080;
// The list's centre on the screen: 100 reference units right of the middle
// at the canvas scale of 1920 / 800.
const float kListX = kScreenWidth / 2.0f + 100.0f * 2.4f;
const float kListY = kScreenHeight / 2.0f;

// The touch source and the input manager the menu's frames read, made once
// and kept for the program's life; the main view is the menu's only while
// its frames run.
struct MenuInput
{
    TouchKit::PlatformView view;
    TouchKit::TouchScript touches{TouchTableIngest};
    InputManager* input = nullptr;
    int32_t canvasID = 0;
};
MenuInput* s_MenuInput = nullptr;

void CallMenu(const char* method)
{
    ScriptingException* exception = nullptr;
    UIBench::BenchCall(kMenuBench, method).Invoke(&exception);
}

float ContentY()
{
    ScriptingException* exception = nullptr;
    ScriptingObject* result = UIBench::BenchCall(kMenuBench, "ContentY").Invoke(&exception);
    return result != nullptr ? *static_cast<float*>(ScriptingObjectUnbox(result)) : 0.0f;
}

// The screen, the main view and the current event system are the menu's
// while its frames run, and another benchmark's afterwards.
class MenuScope
{
public:
    MenuScope() : m_Width(GetScreenManager().GetWidth()), m_Height(GetScreenManager().GetHeight())
    {
        SetScreenSizeFromSurface(kScreenWidth, kScreenHeight);
        TouchKit::SetMainView(&s_MenuInput->view);
        TouchTableReset();
        CallMenu("Enter");
    }
    ~MenuScope()
    {
        CallMenu("Leave");
        TouchTableReset();
        TouchKit::SetMainView(nullptr);
        SetScreenSizeFromSurface(m_Width, m_Height);
    }
    MenuScope(const MenuScope&) = delete;
    MenuScope& operator=(const MenuScope&) = delete;

private:
    int m_Width;
    int m_Height;
};

// One frame as the player runs the UI's part of it.
void RunMenuFrame(ScriptingInvocation& updateEvents)
{
    MenuInput& in = *s_MenuInput;
    in.touches.Deliver();
    TouchFrameStep();
    in.input->StepInput();
    ScriptingException* exception = nullptr;
    updateEvents.Invoke(&exception);
    // The player's canvas hooks, for the menu's canvas alone: other
    // benchmarks' overlays are neither sized nor drawn in its frames.
    auto* canvas = static_cast<UI::Canvas*>(Object::IDToPointer(in.canvasID));
    if (canvas != nullptr)
        canvas->UpdateCanvasRectTransform(false);
    UI::CanvasManager::SendWillRenderCanvases();
    if (canvas != nullptr)
    {
        UI::SetCanvasOverlayViewport();
        UI::SetCanvasZTestMode(kCanvasZTestAlways);
        canvas->DrawOverlay();
    }
    in.input->FinishInputFrame();
}

bool MenuBenchReady(benchmark::State& state)
{
    static int s_Ready = -1;
    if (s_Ready == -1)
    {
        s_Ready = 0;
        if (ListSharedScriptingAssembly(kMenuBench.assembly) && VantuTesting::MakeHeadlessGlesContextCurrent(16, 16))
        {
            SetIsRuntimePlaying(true);
            // The masks and the default materials need shaders, which need a device.
            if (GetGfxDevice() == nullptr)
                SetGfxDevice(CreateGfxDeviceGLES30());
            GetShaderGlobalState().keywordWordCount = 2;
            if (GetScreenManagerPtr() == nullptr)
                CreateScreenManager();
            s_MenuInput = VANTU_NEW(MenuInput, kMemDefault);
            s_MenuInput->view.boundsWidth = float(kScreenWidth);
            s_MenuInput->view.boundsHeight = float(kScreenHeight);
            s_MenuInput->input = static_cast<InputManager*>(GetManagerFromTable(kInputManagerSlot));
            if (s_MenuInput->input == nullptr)
            {
                s_MenuInput->input = MakeLiveObject<InputManager>();
                SetManagerSlot(kInputManagerSlot, s_MenuInput->input);
            }
            // Touches stay touches: the touch module reads them.
            s_MenuInput->input->touchesDriveMouse = false;
            ScriptingException* exception = nullptr;
            ScriptingObject* canvas = UIBench::BenchCall(kMenuBench, "MakeCanvas").Invoke(&exception);
            if (auto* native =
                    canvas != nullptr ? static_cast<UI::Canvas*>(GetCachedPtrFromScriptingWrapper(canvas)) : nullptr)
            {
                native->SetRenderMode(UI::kScreenSpaceOverlay);
                s_MenuInput->canvasID = native->GetInstanceID();
            }
            Font* font = MakeDynamicTestFont("DejaVuSans.ttf", 16);
            if (font != nullptr &&
                UIBench::CallBenchSetup(kMenuBench, "Setup",
                                        {ScriptingWrapperFor(UIBench::MakeSlicedSprite()), ScriptingWrapperFor(font)}))
            {
                // One frame lays the menu out; a menu that did not build is
                // not measured.
                MenuScope scope;
                ScriptingInvocation updateEvents = UIBench::BenchCall(kMenuBench, "UpdateEvents");
                RunMenuFrame(updateEvents);
                ScriptingObject* built = UIBench::BenchCall(kMenuBench, "Built").Invoke(&exception);
                s_Ready = built != nullptr && *static_cast<bool*>(ScriptingObjectUnbox(built)) ? 1 : 0;
            }
        }
    }
    if (s_Ready != 1)
        state.SkipWithError("the menu screen benchmark did not start");
    return s_Ready == 1;
}

// The finger's height over the list at a frame: 3 pixels a frame, up for
// 50 frames and down for 50, so the content follows it and stays in range.
float FingerY(int64_t frame)
{
    const int64_t phase = frame % 100;
    return kListY + 3.0f * float(phase < 50 ? phase : 100 - phase);
}

void MenuScreenFrame(benchmark::State& state, bool dragging)
{
    if (!MenuBenchReady(state))
        return;
    MenuScope scope;
    ScriptingInvocation updateEvents = UIBench::BenchCall(kMenuBench, "UpdateEvents");
    ScriptingInvocation collections = UIBench::BenchCall(kMenuBench, "Collections");
    MenuInput& in = *s_MenuInput;
    // Frames before the timed ones: the layout settles and the finger is
    // down and past the drag threshold.
    TouchKit::PlatformTouch* finger = nullptr;
    if (dragging)
        finger = in.touches.Begin(&in.view, kListX, kScreenHeight - kListY, 1.0);
    for (int i = 0; i < 3; ++i)
    {
        if (finger != nullptr)
            in.touches.Move(finger, kListX, kScreenHeight - (kListY + 10.0f * float(i + 1)), 1.0);
        RunMenuFrame(updateEvents);
    }
    ScriptingException* exception = nullptr;
    int before = *static_cast<int*>(ScriptingObjectUnbox(collections.Invoke(&exception)));
    const auto passesBefore = GetGfxDevice()->GetFrameStats().setPassCalls;
    int64_t frame = 0;
    for (auto _ : state)
    {
        if (finger != nullptr)
            in.touches.Move(finger, kListX, kScreenHeight - (FingerY(++frame) + 30.0f), 1.0);
        RunMenuFrame(updateEvents);
    }
    int after = *static_cast<int*>(ScriptingObjectUnbox(collections.Invoke(&exception)));
    state.counters["collections"] = after - before;
    // What the overlay submitted per frame: none means nothing was measured.
    const double passes = double(GetGfxDevice()->GetFrameStats().setPassCalls - passesBefore);
    state.counters["passes"] = benchmark::Counter(passes, benchmark::Counter::kAvgIterations);
    if (passes == 0)
        state.SkipWithError("the overlay submitted nothing");
    // The finger still drags the list after the timed frames: one more step
    // moves it, or an idle screen was measured.
    if (finger != nullptr)
    {
        const float contentY = ContentY();
        in.touches.Move(finger, kListX, kScreenHeight - (FingerY(frame) + 60.0f), 1.0);
        RunMenuFrame(updateEvents);
        if (ContentY() == contentY)
            state.SkipWithError("the finger did not drag the list");
        in.touches.End(finger, 1.0);
        RunMenuFrame(updateEvents);
    }
}

void MenuScreenFrame_Dragging(benchmark::State& state)
{
    MenuScreenFrame(state, true);
}
BENCHMARK(MenuScreenFrame_Dragging)->Iterations(int64_t(BenchmarkDataSize(600)))->Unit(benchmark::kMillisecond);

void MenuScreenFrame_Idle(benchmark::State& state)
{
    MenuScreenFrame(state, false);
}
BENCHMARK(MenuScreenFrame_Idle)->Iterations(int64_t(BenchmarkDataSize(600)))->Unit(benchmark::kMillisecond);
}  // namespace
