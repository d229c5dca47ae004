#pragma once

#include <string>

#include "Platform/ViewKit/View.h"

// The shell's on-screen keyboard, as the engine calls it. There is one
// keyboard per process. Main thread. The shell registers a handler at launch
// (KeyboardKit::SetKeyboardHandler) and every call goes to it; without one
// the kit keeps a scripted keyboard of its own (text, done, cancelled).
void VantuKeyboardShow(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                       const char* placeholder);
void VantuKeyboardHide();
bool VantuKeyboardIsActive();
bool VantuKeyboardIsDone();
bool VantuKeyboardWasCanceled();
void VantuKeyboardSetInputHidden(bool hidden);
// The current text; null when the keyboard holds none.
const char* VantuKeyboardGetText();
void VantuKeyboardSetText(const char* text);

namespace KeyboardKit
{
// What the keyboard was last shown with, for the host and for tests.
struct KeyboardRequest
{
    int keyboardType = 0;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
    std::string placeholder;
};
const KeyboardRequest& GetLastRequest();
bool IsInputHidden();

// The shell's side of the eight keyboard functions. The keyboard type,
// autocorrection and alert arrive as the engine's indices.
class KeyboardHandler
{
public:
    virtual void Show(unsigned keyboardType, unsigned autocorrection, bool multiline, bool secure, unsigned alert,
                      const char* text, const char* placeholder) = 0;
    virtual void Hide() = 0;
    virtual bool IsActive() = 0;
    virtual bool IsDone() = 0;
    virtual bool WasCanceled() = 0;
    virtual void SetInputHidden(bool hidden) = 0;
    virtual const std::string& GetText() = 0;
    virtual void SetText(const char* text) = 0;

protected:
    ~KeyboardHandler() = default;
};
// Null goes back to the scripted keyboard.
void SetKeyboardHandler(KeyboardHandler* handler);
KeyboardHandler* GetKeyboardHandler();

// The system keyboard. Attached to the main view, it comes up whenever a
// text input becomes the first responder and goes when none is: its frame
// lies along the main view's bottom edge, and each change is posted on the
// default notification centre with a KeyboardNotificationInfo (the end frame
// in window coordinates), the kit as object.
extern const char* const KeyboardDidShow;
extern const char* const KeyboardWillHide;
extern const char* const KeyboardDidChangeFrame;
struct KeyboardNotificationInfo
{
    ViewKit::Rect frameEnd;
};
// Null detaches (the keyboard goes without notifications).
void AttachToView(ViewKit::View* mainView);
ViewKit::View* AttachedView();
bool IsKeyboardShown();
// The keyboard's frame in window coordinates; empty while it is down.
ViewKit::Rect KeyboardFrame();
// The main view's size changed: a shown keyboard follows its bottom edge.
void MainViewDidResize();
// The keyboard moves (a hardware keyboard attached, an undocked keyboard):
// the change is posted; the keyboard stays up.
void MoveKeyboard(const ViewKit::Rect& frameInWindow);
// The keyboard's height over a main view of that size, in points.
double KeyboardHeight(double viewWidth, double viewHeight);

// The text source: typed text from the host's text input, or from a script
// when headless. With a text input as first responder the text goes into it;
// otherwise into the scripted keyboard while it is active.
void TypeText(const char* utf8);
// The keyboard's delete key: into the first responder, or the scripted
// keyboard's last character while it is active.
void DeleteBackward();
// The keyboard's return key: into the first responder (a newline in a text
// view, the delegate's return in a text field); without one it ends the
// scripted input as done.
void PressReturn();
// The input bar's Done and Cancel: the item of a visible toolbar over the
// attached view; without one the scripted input ends as done or cancelled.
void Submit();
void Cancel();
// Back to a hidden keyboard with no text (tests).
void ResetKeyboard();

// The kit's programming-error path: reports the text and ends the process.
// Tests install a handler that records instead; when it returns the caller
// goes on without doing what was wrong.
typedef void (*AssertionHandler)(const char* description);
void SetAssertionHandler(AssertionHandler handler);
void ReportAssertion(const char* description);
}  // namespace KeyboardKit
