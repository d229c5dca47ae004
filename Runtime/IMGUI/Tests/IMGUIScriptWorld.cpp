#include "Runtime/IMGUI/Tests/IMGUIScriptWorld.h"

#include "Platform/Keyboard/Keyboard.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"

namespace
{
void World_EnterOnGUI()
{
    GetGUIState().BeginOnGUI(nullptr);
}
void World_LeaveOnGUI()
{
    GetGUIState().EndOnGUI();
}

// A pass as the GUI manager runs one for a script: ids from one list, so a
// control keeps its id from event to event, and a clip over the whole test
// screen, so the mouse is inside it.
ControlIDList* g_PassIDs = nullptr;
void World_EnterPass()
{
    GUIState& state = GetGUIState();
    state.BeginOnGUI(g_PassIDs);
    state.m_Clip.BeginOnGUI(state.GetCurrentEvent());
    state.m_Clip.Push(state.GetCurrentEvent(), Rectf{0, 0, 2000, 2000}, Vector2f(0, 0), Vector2f(0, 0), false);
}
void World_LeavePass()
{
    GUIState& state = GetGUIState();
    state.m_Clip.Clear();
    state.EndOnGUI();
}

// Scripts read a style's fixed size only; tests set it on the record.
void World_SetFixedSize(ScriptingObject* style, float width, float height)
{
    if (GUIStyle* record = static_cast<GUIStyle*>(GetScriptWrapperValue(style)))
    {
        record->m_FixedWidth = width;
        record->m_FixedHeight = height;
    }
}

// The real clock the time manager reads, moved by the tests alone.
double g_WorldNow = 0;
double WorldNow()
{
    return g_WorldNow;
}
void World_AdvanceRealTime(double milliseconds)
{
    g_WorldNow += milliseconds / 1000.0;
}
// The clip stack of a pass over the current event, as the GUI manager starts it.
void World_BeginClip()
{
    GUIState& state = GetGUIState();
    state.m_Clip.BeginOnGUI(state.GetCurrentEvent());
}
void World_EndClip()
{
    GUIState& state = GetGUIState();
    state.m_Clip.Clear();
}
void World_Fill(ScriptingObject* event, int32_t type, float x, float y, int32_t modifiers, int32_t character,
                int32_t keyCode)
{
    InputEvent* record = static_cast<InputEvent*>(GetScriptWrapperValue(event));
    if (record == nullptr)
        return;
    record->m_Type = static_cast<EventType>(type);
    record->m_MousePosition = Vector2f(x, y);
    record->m_Modifiers = modifiers;
    record->m_Character = static_cast<uint16_t>(character);
    record->m_KeyCode = static_cast<uint16_t>(keyCode);
}
// Scroll wheels and drags move the event's delta, which scripts only read.
void World_SetDelta(ScriptingObject* event, float x, float y)
{
    if (InputEvent* record = static_cast<InputEvent*>(GetScriptWrapperValue(event)))
        record->m_Delta = Vector2f(x, y);
}
// Word wrap and image placement decide how layout measures a style.
void World_SetWrapping(ScriptingObject* style, int32_t wordWrap, int32_t imagePosition)
{
    if (GUIStyle* record = static_cast<GUIStyle*>(GetScriptWrapperValue(style)))
    {
        record->m_WordWrap = static_cast<uint8_t>(wordWrap);
        record->m_ImagePosition = imagePosition;
    }
}
// Scripts only ever set the flag; tests read what a control left in it.
int32_t World_MouseUsed()
{
    return GetGUIState().m_MouseUsed;
}
void World_Queue(int32_t type, float x, float y)
{
    InputEvent event;
    event.m_Type = static_cast<EventType>(type);
    event.m_MousePosition = Vector2f(x, y);
    GetInputEventQueue().Push(event);
}

// The on-screen keyboard's text source, as the host's text input drives it.
void World_TypeText(ScriptingString* text)
{
    KeyboardKit::TypeText(ScriptingStringToUTF8(text).c_str());
}
void World_SubmitKeyboard()
{
    KeyboardKit::Submit();
}
void World_CancelKeyboard()
{
    KeyboardKit::Cancel();
}
// A bare font object for skins to name, and the default font's id.
ScriptingObject* World_MakeFont()
{
    Object* font = Object::Produce(Object::StringToClassID("Font"), 0, kMemBaseObject, kCreateObjectDefault);
    return font != nullptr ? ScriptingWrapperFor(font) : nullptr;
}
int32_t World_DefaultFontID()
{
    return GUIStyle::GetDefaultFontInstanceID();
}

void RegisterWorldCalls()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    AddInternalCallToRuntime("IMGUITests.World::EnterOnGUI", (const void*)World_EnterOnGUI);
    AddInternalCallToRuntime("IMGUITests.World::LeaveOnGUI", (const void*)World_LeaveOnGUI);
    AddInternalCallToRuntime("IMGUITests.World::EnterPass", (const void*)World_EnterPass);
    AddInternalCallToRuntime("IMGUITests.World::LeavePass", (const void*)World_LeavePass);
    AddInternalCallToRuntime("IMGUITests.World::SetFixedSize", (const void*)World_SetFixedSize);
    AddInternalCallToRuntime("IMGUITests.World::AdvanceRealTime", (const void*)World_AdvanceRealTime);
    AddInternalCallToRuntime("IMGUITests.World::BeginClip", (const void*)World_BeginClip);
    AddInternalCallToRuntime("IMGUITests.World::EndClip", (const void*)World_EndClip);
    AddInternalCallToRuntime("IMGUITests.World::Fill", (const void*)World_Fill);
    AddInternalCallToRuntime("IMGUITests.World::SetDelta", (const void*)World_SetDelta);
    AddInternalCallToRuntime("IMGUITests.World::SetWrapping", (const void*)World_SetWrapping);
    AddInternalCallToRuntime("IMGUITests.World::MouseUsed", (const void*)World_MouseUsed);
    AddInternalCallToRuntime("IMGUITests.World::Queue", (const void*)World_Queue);
    AddInternalCallToRuntime("IMGUITests.World::TypeText", (const void*)World_TypeText);
    AddInternalCallToRuntime("IMGUITests.World::SubmitKeyboard", (const void*)World_SubmitKeyboard);
    AddInternalCallToRuntime("IMGUITests.World::CancelKeyboard", (const void*)World_CancelKeyboard);
    AddInternalCallToRuntime("IMGUITests.World::MakeFont", (const void*)World_MakeFont);
    AddInternalCallToRuntime("IMGUITests.World::DefaultFontID", (const void*)World_DefaultFontID);
}
}  // namespace

void IMGUIScriptWorldTest::SetUp()
{
    ScriptWorldTest::SetUp();
    RegisterWorldCalls();
    KeyboardKit::ResetKeyboard();
    CreateGUIManager();
    GetInputEventQueue().Clear();
    g_PassIDs = VANTU_NEW(ControlIDList, kMemManager);
    // The world's clock starts one second after the time manager's zero, so
    // that its float readings keep millisecond steps exact enough.
    g_WorldNow = 0;
    SetTimeManagerClock(WorldNow);
    if (const auto* time = static_cast<const TimeManager*>(GetManagerFromTable(kTimeManagerSlot)))
        g_WorldNow = 1.0 - time->GetRealtimeSinceStartup();
}

void IMGUIScriptWorldTest::TearDown()
{
    GUIState& state = GetGUIState();
    while (state.m_GUIDepth > 0)
        state.EndOnGUI();
    state.GetEternal().hotControl = 0;
    state.m_KeyboardControl = 0;
    state.m_Enabled = 1;
    state.m_Clip.Clear();
    GetInputEventQueue().Clear();
    KeyboardKit::ResetKeyboard();
    SetTimeManagerClock(nullptr);
    VANTU_DELETE(g_PassIDs, kMemManager);
    g_PassIDs = nullptr;
    ScriptWorldTest::TearDown();
    DestroyGUIManager();
}
