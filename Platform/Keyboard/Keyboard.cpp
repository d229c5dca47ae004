/*
 * Runs two keyboards side by side. The engine's calls go to the registered handler or, without
 * one, to a scripted state created on first use. The system keyboard is separate: it follows the
 * first responder of the attached view, keeps a shown flag and a frame, and posts each change as a
 * notification. Typed input goes to a focused text input first and reaches the scripted state only
 * when there is none, while Submit and Cancel look first for a toolbar on the attached view.
 * Everything is unguarded static state, so calls must stay on the main thread.
 */
#include "Platform/Keyboard/Keyboard.h"

#include <cstdlib>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/ViewKit/TextViews.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
// The keyboard the kit keeps when no shell handler is registered: the
// headless runs' and the engine tests' keyboard.
struct KeyboardState
{
    // Filled in even when a handler does the showing, so GetLastRequest works in both modes.
    KeyboardKit::KeyboardRequest request;
    std::string text;
    // Tells "no text" from "empty text": VantuKeyboardGetText returns null for the first and ""
    // for the second.
    bool hasText = false;
    bool active = false;
    bool done = false;
    bool canceled = false;
    bool inputHidden = false;
};

KeyboardState* s_State = nullptr;
// Borrowed, never deleted here. Whoever registers a handler must unregister it before destroying
// it.
KeyboardKit::KeyboardHandler* s_Handler = nullptr;
KeyboardKit::AssertionHandler s_AssertionHandler = nullptr;

// The system keyboard over the attached view.
ViewKit::View* s_AttachedView = nullptr;
// Its address also serves as the sender object of every notification, so observers can filter on
// it.
bool s_Shown = false;
ViewKit::Rect s_Frame;

KeyboardState& State()
{
    // Created on demand, so any call works without a setup step, even after CleanupKeyboard has
    // run.
    if (s_State == nullptr)
        s_State = VANTU_NEW(KeyboardState, kMemInput);
    return *s_State;
}

void CleanupKeyboard()
{
    VANTU_DELETE(s_State, kMemInput);
    s_State = nullptr;
}

// Only a cleanup is registered, because State() does the creating.
RegisterRuntimeInitializeAndCleanup s_KeyboardCallbacks(nullptr, CleanupKeyboard);

ViewKit::TextInput* FirstResponderTextInput()
{
    // Null when nothing has focus and also when the focused view does not take text. Callers use
    // that to choose between the text input and the scripted state.
    return dynamic_cast<ViewKit::TextInput*>(ViewKit::FirstResponder());
}

void Post(const char* name, const ViewKit::Rect& frameEnd)
{
    // The info lives on this stack frame, so an observer has to copy the frame if it wants it
    // after the post.
    KeyboardKit::KeyboardNotificationInfo info{frameEnd};
    Foundation::NotificationCenter::Default().Post(name, &s_Shown, &info);
}

// The keyboard's frame along the attached view's bottom edge, in window
// coordinates; below that edge when the keyboard is down.
ViewKit::Rect FrameOverView(bool up)
{
    // Reads the attached view without a check; every caller makes sure first that there is one.
    const ViewKit::Rect& bounds = s_AttachedView->Bounds();
    const double height = KeyboardKit::KeyboardHeight(bounds.width, bounds.height);
    // A 320 x 480 view gets a keyboard 216 high, so y is 480 - 216 = 264 when up and 480 when
    // down.
    ViewKit::Rect inView{0.0, up ? bounds.height - height : bounds.height, bounds.width, height};
    // The window's coordinates: the view's origin added up its superviews.
    const ViewKit::Rect origin = s_AttachedView->ConvertRectFromWindow(ViewKit::Rect{});
    // The window's zero point seen from the view is the view's offset negated. A view 20 points
    // down the window yields y = -20, and subtracting that moves the frame down by 20.
    inView.x -= origin.x;
    inView.y -= origin.y;
    return inView;
}

void ShowKeyboard()
{
    // Flag and frame are set before posting, so an observer that asks IsKeyboardShown or
    // KeyboardFrame sees the new state.
    s_Shown = true;
    s_Frame = FrameOverView(true);
    Post(KeyboardKit::KeyboardDidChangeFrame, s_Frame);
    Post(KeyboardKit::KeyboardDidShow, s_Frame);
}

void HideKeyboard()
{
    // "Will hide" goes out while the keyboard still counts as shown, and the frame change only
    // after the state is cleared. Both carry the frame below the edge, whereas KeyboardFrame is
    // empty by then.
    const ViewKit::Rect gone = FrameOverView(false);
    Post(KeyboardKit::KeyboardWillHide, gone);
    s_Shown = false;
    s_Frame = ViewKit::Rect{};
    Post(KeyboardKit::KeyboardDidChangeFrame, gone);
}

void OnFirstResponderChanged(ViewKit::View*, ViewKit::View* current)
{
    if (s_AttachedView == nullptr)
        return;
    // Moving focus from one text input to another matches neither branch below, so the keyboard
    // stays up and nothing is posted.
    const bool wantsKeyboard = dynamic_cast<ViewKit::TextInput*>(current) != nullptr;
    if (wantsKeyboard && !s_Shown)
        ShowKeyboard();
    else if (!wantsKeyboard && s_Shown)
        HideKeyboard();
}

// The frontmost toolbar among the attached view's subviews: the input bar.
const ViewKit::Toolbar* InputBar()
{
    if (s_AttachedView == nullptr)
        return nullptr;
    const auto& subviews = s_AttachedView->Subviews();
    // Walks backwards because later subviews lie in front. Only direct subviews are searched, not
    // toolbars nested deeper.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (const ViewKit::Toolbar* toolbar = dynamic_cast<const ViewKit::Toolbar*>(*it))
            return toolbar;
    return nullptr;
}
}  // namespace

const char* const KeyboardKit::KeyboardDidShow = "KeyboardDidShow";
const char* const KeyboardKit::KeyboardWillHide = "KeyboardWillHide";
const char* const KeyboardKit::KeyboardDidChangeFrame = "KeyboardDidChangeFrame";

void VantuKeyboardShow(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                       const char* placeholder)
{
    KeyboardState& state = State();
    state.request.keyboardType = keyboardType;
    state.request.autocorrection = autocorrection;
    state.request.multiline = multiline;
    state.request.secure = secure;
    state.request.alert = alert;
    state.request.placeholder = placeholder != nullptr ? placeholder : "";
    // The handler receives a null text as null, but a null placeholder as "". The scripted fields
    // below stay as they were.
    if (s_Handler != nullptr)
    {
        s_Handler->Show((unsigned)keyboardType, autocorrection ? 1u : 0u, multiline, secure, alert ? 1u : 0u, text,
                        placeholder != nullptr ? placeholder : "");
        return;
    }
    // Showing again without text keeps what was typed.
    if (text != nullptr)
    {
        state.text = text;
        state.hasText = true;
    }
    state.active = true;
    // A new showing must not report how the last one ended.
    state.done = false;
    state.canceled = false;
}

void VantuKeyboardHide()
{
    if (s_Handler != nullptr)
        s_Handler->Hide();
    else
        State().active = false;
}

bool VantuKeyboardIsActive()
{
    return s_Handler != nullptr ? s_Handler->IsActive() : State().active;
}

bool VantuKeyboardIsDone()
{
    return s_Handler != nullptr ? s_Handler->IsDone() : State().done;
}

bool VantuKeyboardWasCanceled()
{
    return s_Handler != nullptr ? s_Handler->WasCanceled() : State().canceled;
}

void VantuKeyboardSetInputHidden(bool hidden)
{
    // Recorded in both modes, since IsInputHidden answers from here and not from the handler.
    State().inputHidden = hidden;
    if (s_Handler != nullptr)
        s_Handler->SetInputHidden(hidden);
}

const char* VantuKeyboardGetText()
{
    if (s_Handler != nullptr)
        return s_Handler->GetText().c_str();
    const KeyboardState& state = State();
    // Points into the stored string, so it holds only until the text next changes.
    return state.hasText ? state.text.c_str() : nullptr;
}

void VantuKeyboardSetText(const char* text)
{
    if (s_Handler != nullptr)
    {
        // Null becomes "" for a handler, while the scripted keyboard below goes back to holding no
        // text.
        s_Handler->SetText(text != nullptr ? text : "");
        return;
    }
    KeyboardState& state = State();
    state.text = text != nullptr ? text : "";
    state.hasText = text != nullptr;
}

namespace KeyboardKit
{
const KeyboardRequest& GetLastRequest()
{
    return State().request;
}

bool IsInputHidden()
{
    return State().inputHidden;
}

void SetKeyboardHandler(KeyboardHandler* handler)
{
    s_Handler = handler;
}

KeyboardHandler* GetKeyboardHandler()
{
    return s_Handler;
}

void AttachToView(ViewKit::View* mainView)
{
    // The old view gets no hide notification: the state is simply reset, and a null view also
    // removes the observer.
    s_AttachedView = mainView;
    s_Shown = false;
    s_Frame = ViewKit::Rect{};
    ViewKit::SetFirstResponderObserver(mainView != nullptr ? OnFirstResponderChanged : nullptr);
}

ViewKit::View* AttachedView()
{
    return s_AttachedView;
}

bool IsKeyboardShown()
{
    return s_Shown;
}

ViewKit::Rect KeyboardFrame()
{
    return s_Frame;
}

// A 480 x 320 view is wide, so it starts from 162 but is capped at 320 / 2 = 160. A square view
// counts as upright.
double KeyboardHeight(double viewWidth, double viewHeight)
{
    // The platform's keyboard heights, never more than half the view.
    const double height = viewWidth > viewHeight ? 162.0 : 216.0;
    return height < viewHeight / 2.0 ? height : viewHeight / 2.0;
}

void MainViewDidResize()
{
    if (s_AttachedView == nullptr || !s_Shown)
        return;
    // Computed afresh from the bounds, so a frame set by MoveKeyboard is lost on a resize.
    s_Frame = FrameOverView(true);
    Post(KeyboardDidChangeFrame, s_Frame);
}

void MoveKeyboard(const ViewKit::Rect& frameInWindow)
{
    if (s_AttachedView == nullptr || !s_Shown)
        return;
    s_Frame = frameInWindow;
    Post(KeyboardDidChangeFrame, s_Frame);
}

void TypeText(const char* utf8)
{
    if (utf8 == nullptr)
        return;
    if (ViewKit::TextInput* input = FirstResponderTextInput())
    {
        input->InsertText(utf8);
        return;
    }
    KeyboardState& state = State();
    // Text typed while no input is open is dropped. Showing through a handler does not set this
    // flag.
    if (!state.active)
        return;
    state.text += utf8;
    state.hasText = true;
}

void DeleteBackward()
{
    if (ViewKit::TextInput* input = FirstResponderTextInput())
    {
        input->DeleteBackward();
        return;
    }
    KeyboardState& state = State();
    if (!state.active)
        return;
    ViewKit::DropLastCharacter(state.text);
    // Deleting leaves an empty text, not an absent one, even if none had been set.
    state.hasText = true;
}

void PressReturn()
{
    if (ViewKit::TextInput* input = FirstResponderTextInput())
        input->PressReturn();
    else if (s_Handler == nullptr && State().active)
        Submit();
}

void Submit()
{
    // The bar is tried before the handler check, so a shell with its own handler still gets its
    // Done button tapped.
    if (const ViewKit::Toolbar* bar = InputBar())
    {
        bar->TapSystemItem(ViewKit::BarButtonItem::kSystemItemDone);
        return;
    }
    if (s_Handler != nullptr)
        return;
    KeyboardState& state = State();
    state.done = true;
    state.active = false;
}

void Cancel()
{
    if (const ViewKit::Toolbar* bar = InputBar())
    {
        bar->TapSystemItem(ViewKit::BarButtonItem::kSystemItemCancel);
        return;
    }
    if (s_Handler != nullptr)
        return;
    KeyboardState& state = State();
    // A cancelled input is also done, so a caller that waits on done alone sees the end in either
    // case.
    state.done = true;
    state.canceled = true;
    state.active = false;
}

void ResetKeyboard()
{
    // Resets the scripted state only; the handler, the attached view and the shown flag stay.
    State() = KeyboardState();
}

void SetAssertionHandler(AssertionHandler handler)
{
    s_AssertionHandler = handler;
}

void ReportAssertion(const char* description)
{
    // With a handler installed this function returns, so callers must be ready to carry on after
    // it.
    if (s_AssertionHandler != nullptr)
    {
        s_AssertionHandler(description);
        return;
    }
    // The text alone: the platform's handler names no source place.
    LogMessage(description, 0, "", 0, kAssert, 0);
    std::abort();
}
}  // namespace KeyboardKit
