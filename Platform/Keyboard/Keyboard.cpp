#include "Platform/Keyboard/Keyboard.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
struct KeyboardState
{
    KeyboardKit::KeyboardRequest request;
    std::string text;
    bool hasText = false;
    bool active = false;
    bool done = false;
    bool canceled = false;
    bool inputHidden = false;
};

KeyboardState* s_State = nullptr;

KeyboardState& State()
{
    if (s_State == nullptr)
        s_State = VANTU_NEW(KeyboardState, kMemInput);
    return *s_State;
}

void CleanupKeyboard()
{
    VANTU_DELETE(s_State, kMemInput);
    s_State = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_KeyboardCallbacks(nullptr, CleanupKeyboard);
}  // namespace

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
    // Showing again without text keeps what was typed.
    if (text != nullptr)
    {
        state.text = text;
        state.hasText = true;
    }
    state.active = true;
    state.done = false;
    state.canceled = false;
}

void VantuKeyboardHide()
{
    State().active = false;
}

bool VantuKeyboardIsActive()
{
    return State().active;
}

bool VantuKeyboardIsDone()
{
    return State().done;
}

bool VantuKeyboardWasCanceled()
{
    return State().canceled;
}

void VantuKeyboardSetInputHidden(bool hidden)
{
    State().inputHidden = hidden;
}

const char* VantuKeyboardGetText()
{
    const KeyboardState& state = State();
    return state.hasText ? state.text.c_str() : nullptr;
}

void VantuKeyboardSetText(const char* text)
{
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

void TypeText(const char* utf8)
{
    KeyboardState& state = State();
    if (!state.active || utf8 == nullptr)
        return;
    state.text += utf8;
    state.hasText = true;
}

void Submit()
{
    KeyboardState& state = State();
    state.done = true;
    state.active = false;
}

void Cancel()
{
    KeyboardState& state = State();
    state.done = true;
    state.canceled = true;
    state.active = false;
}

void ResetKeyboard()
{
    State() = KeyboardState();
}
}  // namespace KeyboardKit
