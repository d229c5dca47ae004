#pragma once

#include <string>

// The shell's on-screen keyboard, as the engine calls it. There is one
// keyboard per process. Main thread.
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

// The text source: typed text from the host's text input, or from a script
// when headless. Typing changes the text only while the keyboard is active.
void TypeText(const char* utf8);
// Return ends the input (done); cancel ends it as cancelled. Both hide it.
void Submit();
void Cancel();
// Back to a hidden keyboard with no text (tests).
void ResetKeyboard();
}  // namespace KeyboardKit
