// The internal calls behind the managed TouchScreenKeyboard. The keyboard is
// one per process; a record only keeps what a script asked it to show with,
// so calls on a handle without one answer as a closed keyboard.

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"
#include "Runtime/Player/PlatformServices.h"

namespace
{
// The managed TouchScreenKeyboard_InternalConstructorHelperArguments.
struct KeyboardArguments
{
    int32_t keyboardType;
    int32_t autocorrection;
    int32_t multiline;
    int32_t secure;
    int32_t alert;
};

KeyboardState* KeyboardRecordOf(ScriptingObject* self)
{
    return static_cast<KeyboardState*>(GetScriptWrapperValue(self));
}

void FreeKeyboardRecord(void* record)
{
    VANTU_DELETE(static_cast<KeyboardState*>(record), kMemDefault);
}

void TouchScreenKeyboard_InternalConstructorHelper(ScriptingObject* self, const KeyboardArguments* arguments,
                                                   ScriptingString* text, ScriptingString* placeholder)
{
    KeyboardState* record = VANTU_NEW(KeyboardState, kMemDefault);
    const std::string shown = ScriptingStringToUTF8(text);
    const std::string hint = ScriptingStringToUTF8(placeholder);
    KeyboardOpen(*record, shown.c_str(), arguments->keyboardType, arguments->autocorrection != 0,
                 arguments->multiline != 0, arguments->secure != 0, arguments->alert != 0, hint.c_str());
    StoreScriptWrapperValue(self, record, FreeKeyboardRecord);
}
// Also the finaliser's call: the record goes to the main thread to be freed.
void TouchScreenKeyboard_Destroy(ScriptingObject* self)
{
    if (self != nullptr)
        ReleaseScriptWrapperValue(self);
}
ScriptingString* TouchScreenKeyboard_get_text(ScriptingObject* self)
{
    if (KeyboardRecordOf(self) == nullptr)
        return ScriptingStringNew("");
    return ScriptingStringNew(KeyboardGetText().c_str());
}
void TouchScreenKeyboard_set_text(ScriptingObject* self, ScriptingString* value)
{
    if (KeyboardRecordOf(self) != nullptr)
        KeyboardSetText(ScriptingStringToUTF8(value));
}
void TouchScreenKeyboard_set_hideInput(bool hidden)
{
    KeyboardSetInputHidden(hidden);
}
bool TouchScreenKeyboard_get_active(ScriptingObject* self)
{
    return KeyboardRecordOf(self) != nullptr && KeyboardIsActive();
}
void TouchScreenKeyboard_set_active(ScriptingObject* self, bool active)
{
    if (const KeyboardState* record = KeyboardRecordOf(self))
        KeyboardSetActive(*record, active);
}
bool TouchScreenKeyboard_get_done(ScriptingObject* self)
{
    return KeyboardRecordOf(self) != nullptr && KeyboardIsDone();
}
bool TouchScreenKeyboard_get_wasCanceled(ScriptingObject* self)
{
    return KeyboardRecordOf(self) != nullptr && KeyboardWasCanceled();
}
}  // namespace

VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
                             TouchScreenKeyboard_InternalConstructorHelper)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TouchScreenKeyboard::Destroy", TouchScreenKeyboard_Destroy)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TouchScreenKeyboard::get_text", TouchScreenKeyboard_get_text)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TouchScreenKeyboard::set_text", TouchScreenKeyboard_set_text)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TouchScreenKeyboard::set_hideInput", TouchScreenKeyboard_set_hideInput)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TouchScreenKeyboard::get_active", TouchScreenKeyboard_get_active)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TouchScreenKeyboard::set_active", TouchScreenKeyboard_set_active)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TouchScreenKeyboard::get_done", TouchScreenKeyboard_get_done)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TouchScreenKeyboard::get_wasCanceled", TouchScreenKeyboard_get_wasCanceled)
