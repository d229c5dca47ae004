#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/IGUIPlayerServices.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
InputEvent MakeEvent(EventType type, uint16_t character = 0, int modifiers = 0)
{
    InputEvent event;
    event.m_Type = type;
    event.m_MousePosition = Vector2f(5, 6);
    event.m_Character = character;
    event.m_Modifiers = modifiers;
    return event;
}

// A component's set-up in a table: label, GUI layout on, the depth its
// OnGUI sets (kNoDepth: none), its focusable ids and the event it uses.
const int kNoDepth = INT32_MIN;
struct Probe
{
    const char* label;
    bool layout;
    int depth;
    int focusable;
    const char* useOn;
};

class PlayerServices final : public IGUIPlayerServices
{
public:
    int GetCursorLockState() override { return m_Locked ? 1 : 0; }
    Object* GetBuiltinResource(int, const char*) override { return nullptr; }
    ScriptBehaviour* GetAuthorizationDialogComponent() override { return m_Dialog; }

    bool m_Locked = false;
    ScriptBehaviour* m_Dialog = nullptr;
};

class IMGUIGUIDispatch : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        CreateGUIManager();
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        GetInputEventQueue().Clear();
        ScriptWorldTest::TearDown();
        DestroyGUIManager();
        Take();
    }

    ScriptBehaviour* Add(const Probe& probe)
    {
        ScriptBehaviour* behaviour = AddScript(*MakeGameObject(probe.label), "GUIDispatchProbe");
        EXPECT_NE(behaviour, nullptr);
        if (behaviour == nullptr)
            return nullptr;
        behaviour->SetUseGUILayout(probe.layout);
        ScriptingInvocation call(FixtureMethod("GUIDispatchProbe", "Configure"));
        call.arguments.AddObject(behaviour->GetInstance());
        call.arguments.AddString(probe.label);
        call.arguments.AddInt(probe.depth);
        call.arguments.AddInt(probe.focusable);
        call.arguments.AddString(probe.useOn);
        call.InvokeNoOut();
        return behaviour;
    }
    static void Leave(ScriptBehaviour* behaviour, const char* how, ScriptBehaviour* other = nullptr)
    {
        ScriptingInvocation call(FixtureMethod("GUIDispatchProbe", "SetLeave"));
        call.arguments.AddObject(behaviour->GetInstance());
        call.arguments.AddString(how);
        call.arguments.AddObject(other != nullptr ? other->GetInstance() : nullptr);
        call.InvokeNoOut();
    }
    static std::string Seen()
    {
        ScriptingInvocation call(FixtureMethod("GUIDispatchProbe", "Take"));
        ScriptingException* exception = nullptr;
        return ScriptingStringToUTF8(call.Invoke(&exception));
    }
    // The type the dispatch ended with.
    static int Send(const InputEvent& event, bool frontToBack = true)
    {
        InputEvent sent = event;
        GetGUIManager().DispatchEvent(sent, frontToBack);
        return (int)sent.m_Type;
    }
    static int Focus() { return GetGUIManager().GetKeyboardState().keyboardControl; }
};
}  // namespace

TEST_F(IMGUIGUIDispatch, ComponentsGetLayoutThenTheEventByDepthAndDrawBackToFront)
{
    struct Case
    {
        const char* name;
        std::vector<Probe> probes;
        EventType type;
        bool frontToBack;
        const char* seen;
        int result;
    };
    const Case cases[] = {
        {"depths 0, 5, 5: input front first, equal depths in registration order",
         {{"a", true, 5, 0, ""}, {"b", true, 0, 0, ""}, {"c", true, 5, 0, ""}},
         kEventMouseDown,
         true,
         "a:Layout b:Layout c:Layout b:MouseDown a:MouseDown c:MouseDown",
         kEventMouseDown},
        {"repaint back to front, equal depths reversed",
         {{"a", true, 5, 0, ""}, {"b", true, 0, 0, ""}, {"c", true, 5, 0, ""}},
         kEventRepaint,
         false,
         "a:Layout b:Layout c:Layout c:Repaint a:Repaint b:Repaint",
         kEventRepaint},
        {"a used event stops the input pass",
         {{"a", true, 5, 0, ""}, {"b", true, 0, 0, "MouseDown"}, {"c", true, 5, 0, ""}},
         kEventMouseDown,
         true,
         "a:Layout b:Layout c:Layout b:MouseDown",
         kEventUsed},
        {"a used repaint does not stop the drawing",
         {{"a", true, 5, 0, "Repaint"}, {"b", true, 0, 0, ""}},
         kEventRepaint,
         false,
         "a:Layout b:Layout a:Repaint b:Used",
         kEventUsed},
        {"layout off first, in registration order, without Layout",
         {{"a", true, kNoDepth, 0, ""}, {"x", false, 0, 0, ""}, {"y", false, 0, 0, ""}},
         kEventKeyDown,
         true,
         "x:KeyDown y:KeyDown a:Layout a:KeyDown",
         kEventKeyDown},
        // The layout pass still runs and gives the event its incoming type
        // back; the input pass is skipped.
        {"layout off using the event",
         {{"a", true, kNoDepth, 0, ""}, {"x", false, 0, 0, "KeyDown"}, {"y", false, 0, 0, ""}},
         kEventKeyDown,
         true,
         "x:KeyDown a:Layout",
         kEventKeyDown},
    };
    for (const Case& test : cases)
    {
        std::vector<Vantu::GameObject*> made;
        for (const Probe& probe : test.probes)
            made.push_back(Add(probe)->GetGameObject());
        Seen();
        EXPECT_EQ(Send(MakeEvent(test.type), test.frontToBack), test.result) << test.name;
        EXPECT_EQ(Seen(), test.seen) << test.name;
        for (Vantu::GameObject* gameObject : made)
            DestroyObjectHighLevel(gameObject);
    }
}

TEST_F(IMGUIGUIDispatch, TheQueueKeepsWhatNoControlUsedAndNeverDispatchesMoves)
{
    Add({"a", true, kNoDepth, 0, "MouseDown"});
    Add({"b", true, kNoDepth, 0, "MouseUp"});
    Seen();
    // An empty queue dispatches nothing and keeps the last event.
    GetGUIManager().ProcessEventQueue();
    EXPECT_EQ(Seen(), "");
    EXPECT_EQ(GetGUIManager().GetLastEvent().m_Type, 0);

    InputEventQueue& queue = GetInputEventQueue();
    queue.Push(MakeEvent(kEventMouseDown));
    queue.Push(MakeEvent(kEventMouseMove));
    queue.Push(MakeEvent(kEventKeyDown, 'k'));
    queue.Push(MakeEvent(kEventMouseUp));
    GetGUIManager().ProcessEventQueue();
    EXPECT_EQ(Seen(),
              "a:Layout b:Layout a:MouseDown a:Layout b:Layout a:KeyDown b:KeyDown a:Layout b:Layout "
              "a:MouseUp b:MouseUp");
    ASSERT_EQ(queue.Count(), 2u);
    EXPECT_EQ(queue.At(0).m_Type, kEventMouseMove);
    EXPECT_EQ(queue.At(1).m_Type, kEventKeyDown);
    EXPECT_EQ(GetGUIManager().GetLastEvent().m_Type, kEventMouseUp);

    // The repaint is the newest queued event made a Repaint.
    GetGUIManager().Repaint();
    EXPECT_EQ(Seen(), "a:Layout b:Layout b:Repaint a:Repaint");
    EXPECT_EQ(GetGUIManager().GetLastEvent().m_Type, kEventMouseUp);
}

TEST_F(IMGUIGUIDispatch, TheGUIHoldsTheMouseFromAUsedPressOrReleaseUntilTheRepaint)
{
    // No component: nothing changes but the mouse, which is free.
    GetGUIManager().SetMouseUsed(true);
    EXPECT_EQ(Send(MakeEvent(kEventMouseDown)), kEventMouseDown);
    EXPECT_FALSE(GetGUIManager().GetMouseUsed());

    ScriptBehaviour* a = Add({"a", true, kNoDepth, 0, "any"});
    Seen();
    EXPECT_EQ(Send(MakeEvent(kEventMouseDown)), kEventUsed);
    EXPECT_TRUE(GetGUIManager().GetMouseUsed());
    // It stays held through events that do not touch it.
    Send(MakeEvent(kEventKeyDown, 'q'));
    EXPECT_TRUE(GetGUIManager().GetMouseUsed());
    Send(MakeEvent(kEventRepaint), false);
    EXPECT_FALSE(GetGUIManager().GetMouseUsed());
    // A used key press leaves the mouse alone.
    EXPECT_EQ(Send(MakeEvent(kEventKeyDown, 'q')), kEventUsed);
    EXPECT_FALSE(GetGUIManager().GetMouseUsed());
    // A component on an inactive game object is out of the passes.
    a->GetGameObject()->SetActive(false);
    Seen();
    EXPECT_EQ(Send(MakeEvent(kEventMouseDown)), kEventMouseDown);
    EXPECT_EQ(Seen(), "");
}

TEST_F(IMGUIGUIDispatch, AClickBesideEveryControlClearsTheFocusAndAUsedOneKeepsIt)
{
    Add({"a", true, kNoDepth, 1, "MouseUp"});
    GetGUIManager().GetKeyboardState().keyboardControl = 77;
    Send(MakeEvent(kEventMouseUp));
    EXPECT_EQ(Focus(), 77);
    Send(MakeEvent(kEventMouseDown));
    EXPECT_EQ(Focus(), 0);
}

TEST_F(IMGUIGUIDispatch, TabMovesTheFocusAcrossComponentsInDepthOrderAndWraps)
{
    // Registered back first: the depths, not the order, decide.
    ScriptBehaviour* back = Add({"back", true, 3, 2, ""});
    ScriptBehaviour* front = Add({"front", true, 1, 2, ""});
    const InputEvent tab = MakeEvent(kEventKeyDown, 9);
    const InputEvent shiftTab = MakeEvent(kEventKeyDown, 9, kModifierShift);
    // The ids come with the first pass.
    Send(tab);
    ControlIDList& f = static_cast<ObjectGUIState*>(front->GetObjectGUIState())->ids;
    ControlIDList& b = static_cast<ObjectGUIState*>(back->GetObjectGUIState())->ids;
    ASSERT_EQ(f.Count(), 2u);
    ASSERT_EQ(b.Count(), 2u);
    const int f1 = f[0].id, f2 = f[1].id, b1 = b[0].id, b2 = b[1].id;
    EXPECT_EQ(Focus(), f1);

    struct Step
    {
        InputEvent event;
        int from;
        int to;
    };
    const Step steps[] = {
        {tab, f1, f2},
        {tab, f2, b1},
        {tab, b2, f1},
        {shiftTab, f1, b2},
        {shiftTab, b1, f2},
        {MakeEvent(kEventKeyDown, 25), f2, b1},
        {MakeEvent(kEventKeyDown, 25, kModifierShift), b1, f2},
        // A focus no component has: forward from the front's first, back from the back's last.
        {tab, 999, f1},
        {shiftTab, 999, b2},
        // Not Tab.
        {MakeEvent(kEventKeyDown, 'a'), f1, f1},
        {MakeEvent(kEventKeyUp, 9), f1, f1},
    };
    for (const Step& step : steps)
    {
        GetGUIManager().GetKeyboardState().keyboardControl = step.from;
        Send(step.event);
        EXPECT_EQ(Focus(), step.to) << step.from << " char " << step.event.m_Character << " mods "
                                    << step.event.m_Modifiers;
    }
}

TEST_F(IMGUIGUIDispatch, TabWithNothingFocusableOrAUsedTabLeavesNoFocusOrTheOldOne)
{
    Add({"a", true, 1, 0, ""});
    GetGUIManager().GetKeyboardState().keyboardControl = 12;
    Send(MakeEvent(kEventKeyDown, 9));
    EXPECT_EQ(Focus(), 0);
    Add({"user", true, 0, 1, "KeyDown"});
    GetGUIManager().GetKeyboardState().keyboardControl = 12;
    Send(MakeEvent(kEventKeyDown, 9));
    EXPECT_EQ(Focus(), 12);
}

TEST(IMGUIGUIManagerFocus, NextFocusOverListsAsTheTabBookkeepingLeftThem)
{
    // Lists made by a key press pass: ids handed out with the keyboard control given.
    auto pass = [](ControlIDList& list, std::initializer_list<int> hints, int keyboard)
    {
        GUIState state;
        InputEvent key;
        state.SetCurrentEvent(&key);
        key.m_Type = kEventKeyDown;
        state.m_KeyboardControl = keyboard;
        state.BeginOnGUI(&list);
        for (int hint : hints)
            state.GetControlID(hint, kFocusKeyboard);
        state.EndOnGUI();
        state.SetCurrentEvent(nullptr);
    };
    ControlIDList empty, one, two;
    pass(empty, {}, 0);
    pass(one, {1}, 0);
    pass(two, {1, 2}, 0);
    ControlIDList* onlyEmpty[] = {&empty};
    EXPECT_EQ(GUIManager::NextFocus(onlyEmpty, 1, true), 0);
    EXPECT_EQ(GUIManager::NextFocus(onlyEmpty, 1, false), 0);
    EXPECT_EQ(GUIManager::NextFocus(onlyEmpty, 0, true), 0);
    // Empty lists are stepped over both ways.
    ControlIDList* lists[] = {&empty, &one, &empty, &two};
    EXPECT_EQ(GUIManager::NextFocus(lists, 4, true), one[0].id);
    EXPECT_EQ(GUIManager::NextFocus(lists, 4, false), two[1].id);
    // Focus on the single one: forward wraps to the next list, backward to the one before.
    pass(one, {1}, one[0].id);
    EXPECT_EQ(GUIManager::NextFocus(lists, 4, true), two[0].id);
    EXPECT_EQ(GUIManager::NextFocus(lists, 4, false), two[1].id);
    ControlIDList* alone[] = {&one};
    EXPECT_EQ(GUIManager::NextFocus(alone, 1, true), one[0].id);
}

TEST_F(IMGUIGUIDispatch, APendingAuthorizationDialogAloneGetsTheEvents)
{
    Add({"a", true, kNoDepth, 0, ""});
    Add({"x", false, kNoDepth, 0, ""});
    ScriptBehaviour* dialog = Add({"dialog", false, kNoDepth, 0, ""});
    dialog->GetGameObject()->SetActive(false);
    PlayerServices services;
    ScopedModuleInterface<IGUIPlayerServices> registered(&services);
    Seen();
    services.m_Dialog = dialog;
    Send(MakeEvent(kEventMouseDown));
    // Its own layout flag does not matter: it gets the Layout pass too.
    EXPECT_EQ(Seen(), "dialog:Layout dialog:MouseDown");
    services.m_Dialog = nullptr;
    Send(MakeEvent(kEventMouseDown));
    EXPECT_EQ(Seen(), "x:MouseDown a:Layout a:MouseDown");
}

TEST_F(IMGUIGUIDispatch, ComponentsThatLeaveDuringAPassBreakNothing)
{
    ScriptBehaviour* a = Add({"a", true, kNoDepth, 0, ""});
    ScriptBehaviour* b = Add({"b", true, kNoDepth, 0, ""});
    ScriptBehaviour* c = Add({"c", true, kNoDepth, 0, ""});
    Seen();
    // Disabled in its Layout call: the dispatch's own list still has it.
    Leave(a, "disable");
    Send(MakeEvent(kEventMouseDown));
    EXPECT_EQ(Seen(), "a:Layout b:Layout c:Layout a:MouseDown b:MouseDown c:MouseDown");
    Send(MakeEvent(kEventMouseDown));
    EXPECT_EQ(Seen(), "b:Layout c:Layout b:MouseDown c:MouseDown");
    // Destroyed in its Layout call, or by another: skipped from then on.
    Leave(b, "destroy other", c);
    Send(MakeEvent(kEventMouseDown));
    EXPECT_EQ(Seen(), "b:Layout b:MouseDown");
    Leave(b, "destroy");
    Send(MakeEvent(kEventMouseDown));
    EXPECT_EQ(Seen(), "b:Layout");
    EXPECT_EQ(GetScriptGUIList().Next(), &GetScriptGUIList());

    // Layout off: one destroys the next before the walk reaches it.
    ScriptBehaviour* x = Add({"x", false, kNoDepth, 0, ""});
    ScriptBehaviour* y = Add({"y", false, kNoDepth, 0, ""});
    Add({"z", false, kNoDepth, 0, ""});
    Seen();
    Leave(x, "destroy other", y);
    Send(MakeEvent(kEventKeyDown));
    EXPECT_EQ(Seen(), "x:KeyDown z:KeyDown");
    Send(MakeEvent(kEventKeyDown));
    EXPECT_EQ(Seen(), "x:KeyDown z:KeyDown");
}

// OnGUI code may leave an event of its own current; the dispatch's Layout
// type, its restore and the type it answers still belong to the event it
// filled, which every pass starts on.
TEST_F(IMGUIGUIDispatch, AnEventLeftCurrentByOnGUIKeepsNoneOfTheDispatchTypes)
{
    struct Case
    {
        const char* name;
        Probe first;
        Probe second;
        const char* leaver;
        EventType type;
        bool frontToBack;
        const char* seen;
        int result;
    };
    const Case cases[] = {
        {"left by the last Layout call, then repaint",
         {"a", true, kNoDepth, 0, ""},
         {"b", true, kNoDepth, 0, ""},
         "b",
         kEventRepaint,
         false,
         "a:Layout b:Layout b:Repaint a:Repaint",
         kEventRepaint},
        {"left by the last Layout call, then input",
         {"a", true, kNoDepth, 0, ""},
         {"b", true, kNoDepth, 0, ""},
         "b",
         kEventMouseDown,
         true,
         "a:Layout b:Layout a:MouseDown b:MouseDown",
         kEventMouseDown},
        {"left by a component without layout, before the Layout pass",
         {"x", false, kNoDepth, 0, ""},
         {"a", true, kNoDepth, 0, ""},
         "x",
         kEventMouseDown,
         true,
         "x:MouseDown a:Layout a:MouseDown",
         kEventMouseDown},
    };
    for (const Case& test : cases)
    {
        ScriptBehaviour* first = Add(test.first);
        ScriptBehaviour* second = Add(test.second);
        ASSERT_TRUE(first != nullptr && second != nullptr) << test.name;
        Seen();
        Leave(std::strcmp(test.leaver, test.first.label) == 0 ? first : second, "foreign event");
        EXPECT_EQ(Send(MakeEvent(test.type), test.frontToBack), test.result) << test.name;
        EXPECT_EQ(Seen(), test.seen) << test.name;
        DestroyObjectHighLevel(first->GetGameObject());
        DestroyObjectHighLevel(second->GetGameObject());
    }
}

// Outside Layout events a pass's end is skipped when it has nothing to put
// back; what OnGUI changed there must still be put back.
TEST_F(IMGUIGUIDispatch, APassEndPutsBackTheLayoutAndEmptiesTheSharedContent)
{
    struct Case
    {
        const char* name;
        const char* leave;
        EventType type;
        bool frontToBack;
        const char* after;
    };
    const Case cases[] = {
        {"layout pointed elsewhere in the repaint", "layout elsewhere", kEventRepaint, false, "own tree -"},
        {"layout pointed elsewhere in the input pass", "layout elsewhere", kEventMouseDown, true, "own tree -"},
        {"shared content filled in the repaint", "temp content", kEventRepaint, false, "- content emptied"},
        {"nothing changed", "", kEventRepaint, false, "- -"},
    };
    for (const Case& test : cases)
    {
        ScriptBehaviour* probe = Add({"a", true, kNoDepth, 0, ""});
        ASSERT_TRUE(probe != nullptr) << test.name;
        // A first frame, so that the pass under test finds an end with
        // nothing else to do.
        Send(MakeEvent(kEventRepaint), false);
        Leave(probe, test.leave);
        Send(MakeEvent(test.type), test.frontToBack);
        Seen();
        ScriptingInvocation call(FixtureMethod("GUIDispatchProbe", "AfterPass"));
        ScriptingException* exception = nullptr;
        EXPECT_EQ(ScriptingStringToUTF8(call.Invoke(&exception)), test.after) << test.name;
        DestroyObjectHighLevel(probe->GetGameObject());
    }
}

TEST_F(IMGUIGUIDispatch, ALockedCursorMovesTheMouseOutOfEveryControl)
{
    Add({"a", true, kNoDepth, 0, ""});
    PlayerServices services;
    ScopedModuleInterface<IGUIPlayerServices> registered(&services);
    services.m_Locked = true;
    Send(MakeEvent(kEventMouseDown));
    EXPECT_EQ(GetGUIState().GetCurrentEvent().m_MousePosition, Vector2f(-10000, -10000));
    services.m_Locked = false;
    Send(MakeEvent(kEventMouseDown));
    EXPECT_EQ(GetGUIState().GetCurrentEvent().m_MousePosition, Vector2f(5, 6));
}

// Every pass starts on the master event and the default skin with its font,
// whatever the pass before left current and whoever changed the default font
// since: the pass's begin sets these with fewer calls than the setters.
TEST_F(IMGUIGUIDispatch, EachPassStartsWithTheMasterEventAndTheDefaultSkinAndFont)
{
    auto add = [this](const char* label, bool leave)
    {
        ScriptBehaviour* behaviour = AddScript(*MakeGameObject(label), "GUIPassStartProbe");
        EXPECT_NE(behaviour, nullptr);
        if (behaviour == nullptr)
            return behaviour;
        ScriptingInvocation call(FixtureMethod("GUIPassStartProbe", "Configure"));
        call.arguments.AddObject(behaviour->GetInstance());
        call.arguments.AddString(label);
        call.arguments.AddBoolean(leave);
        call.InvokeNoOut();
        return behaviour;
    };
    auto seen = []
    {
        ScriptingInvocation call(FixtureMethod("GUIPassStartProbe", "Take"));
        ScriptingException* exception = nullptr;
        return ScriptingStringToUTF8(call.Invoke(&exception));
    };
    // Repaint goes back to front: the later one first.
    ASSERT_NE(add("b", false), nullptr);
    ScriptBehaviour* leaver = add("a", false);
    ASSERT_NE(leaver, nullptr);

    const int savedDefault = GUIStyle::GetDefaultFontInstanceID();
    ScriptingInvocation skinFont(FixtureMethod("GUIPassStartProbe", "DefaultSkinFontID"));
    ScriptingException* exception = nullptr;
    ScriptingObject* boxed = skinFont.Invoke(&exception);
    ASSERT_NE(boxed, nullptr);
    int expectedFont = *static_cast<int32_t*>(ScriptingObjectUnbox(boxed));
    if (expectedFont == 0)
    {
        GUIStyle::SetDefaultFont(nullptr);
        expectedFont = GUIStyle::GetDefaultFontInstanceID();
    }
    Object* other = Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault);

    Send(MakeEvent(kEventRepaint), false);
    seen();
    Send(MakeEvent(kEventRepaint), false);
    EXPECT_EQ(seen(), "b:default,id a:default,id a:default,id b:default,id");
    // The skin stays the one made current last: its font must still be set.
    GUIStyle::SetDefaultFont(other);
    Send(MakeEvent(kEventRepaint), false);
    EXPECT_EQ(GUIStyle::GetDefaultFontInstanceID(), expectedFont);
    seen();

    ScriptingInvocation leave(FixtureMethod("GUIPassStartProbe", "Configure"));
    leave.arguments.AddObject(leaver->GetInstance());
    leave.arguments.AddString("a");
    leave.arguments.AddBoolean(true);
    leave.InvokeNoOut();
    Send(MakeEvent(kEventRepaint), false);
    EXPECT_EQ(seen(), "b:default,id a:default,id a:default,id b:default,id");
    EXPECT_EQ(GUIStyle::GetDefaultFontInstanceID(), expectedFont);

    DestroySingleObject(other);
    GUIStyle::SetDefaultFont(Object::IDToPointer(savedDefault));
}

// Outside Layout events a pass's begin is mostly left to the native side,
// which must still point the layout at the owner's own tree and leave the
// skin's change callback its call at every pass.
TEST_F(IMGUIGUIDispatch, PassesReadTheirOwnLayoutTreeAndTellOfTheSkinEachTime)
{
    auto add = [this](const char* label, int rects)
    {
        ScriptBehaviour* behaviour = AddScript(*MakeGameObject(label), "GUILayoutPassProbe");
        EXPECT_NE(behaviour, nullptr);
        if (behaviour == nullptr)
            return;
        ScriptingInvocation call(FixtureMethod("GUILayoutPassProbe", "Configure"));
        call.arguments.AddObject(behaviour->GetInstance());
        call.arguments.AddString(label);
        call.arguments.AddInt(rects);
        call.InvokeNoOut();
    };
    auto seen = []
    {
        ScriptingInvocation call(FixtureMethod("GUILayoutPassProbe", "Take"));
        ScriptingException* exception = nullptr;
        return ScriptingStringToUTF8(call.Invoke(&exception));
    };
    auto listen = [](bool on)
    {
        ScriptingInvocation call(FixtureMethod("GUILayoutPassProbe", "ListenForSkinChanges"));
        call.arguments.AddBoolean(on);
        call.InvokeNoOut();
    };
    auto skinChanges = []
    {
        ScriptingInvocation call(FixtureMethod("GUILayoutPassProbe", "TakeSkinChanges"));
        ScriptingException* exception = nullptr;
        ScriptingObject* boxed = call.Invoke(&exception);
        return boxed != nullptr ? *static_cast<int32_t*>(ScriptingObjectUnbox(boxed)) : -1;
    };
    add("a", 1);
    add("b", 2);
    // A first frame leaves the skin, its font and every tree as later
    // passes find them.
    Send(MakeEvent(kEventRepaint), false);
    EXPECT_EQ(seen(), "b:Repaint 12 22 a:Repaint 11");
    Send(MakeEvent(kEventMouseDown));
    Send(MakeEvent(kEventRepaint), false);
    EXPECT_EQ(seen(), "a:MouseDown 11 b:MouseDown 12 22 b:Repaint 12 22 a:Repaint 11");

    listen(true);
    Send(MakeEvent(kEventRepaint), false);
    Send(MakeEvent(kEventMouseDown));
    listen(false);
    // Two components, a Layout pass and one more in each dispatch.
    EXPECT_EQ(skinChanges(), 8);
    Send(MakeEvent(kEventRepaint), false);
    EXPECT_EQ(skinChanges(), 0);
    EXPECT_EQ(seen(), "b:Repaint 12 22 a:Repaint 11 a:MouseDown 11 b:MouseDown 12 22 b:Repaint 12 22 a:Repaint 11");
}

// Once the pools have grown, a frame of layout-using components that only
// ask control ids leaves no garbage: two Layout events a frame renew every
// component's layout tree. The collector counts its heap in blocks, and the
// runtime's own threads may take one meanwhile: a few kilobytes of slack,
// where a pass's garbage over 300 frames comes to hundreds.
TEST_F(IMGUIGUIDispatch, AWarmedFrameOfLayoutComponentsAllocatesNothing)
{
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(AddScript(*MakeGameObject("ids only"), "GUIBenchmarkProbe"), nullptr);
    auto frame = []
    {
        GetInputEventQueue().Push(MakeEvent(kEventMouseDown));
        GetGUIManager().ProcessEventQueue();
        GetGUIManager().Repaint();
        GetInputEventQueue().Clear();
    };
    auto usedHeap = []
    {
        ScriptingInvocation call(FixtureMethod("GUIBenchmarkProbe", "UsedHeap"));
        ScriptingException* exception = nullptr;
        ScriptingObject* boxed = call.Invoke(&exception);
        return boxed != nullptr ? *static_cast<int64_t*>(ScriptingObjectUnbox(boxed)) : -1;
    };
    for (int i = 0; i < 5; ++i)
        frame();
    const int64_t before = usedHeap();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 300; ++i)
        frame();
    EXPECT_LE(usedHeap(), before + 16 * 1024);
}

TEST_F(IMGUIGUIDispatch, AnExceptionInOnGUIIsLoggedOnceWithTheScriptsOwnTrace)
{
    ScriptBehaviour* thrower = Add({"t", true, kNoDepth, 0, ""});
    ASSERT_NE(thrower, nullptr);
    Leave(thrower, "throw");
    {
        LogEntryRecorder log;
        Send(MakeEvent(kEventMouseDown));
        std::vector<LogEntryRecorder::Entry> thrown;
        for (const LogEntryRecorder::Entry& entry : log.Entries())
            if (entry.text.find("probe failed") != std::string::npos)
                thrown.push_back(entry);
        ASSERT_EQ(thrown.size(), 1u) << log.Describe();
        const LogEntryRecorder::Entry& entry = thrown[0];
        EXPECT_EQ(entry.instanceID, thrower->GetInstanceID());
        // The trace is the one a runtime invoke gives: no frame of the
        // native entry the dispatch calls OnGUI through.
        EXPECT_EQ(entry.text.find("(wrapper native-to-managed)"), std::string::npos) << entry.text;
    }
    // The component is still dispatched to afterwards.
    Seen();
    Send(MakeEvent(kEventMouseDown));
    EXPECT_EQ(Seen(), "t:Layout t:MouseDown");
}
