// The internal calls behind the scripting API's input: keys, mouse buttons,
// named axes and buttons, the mouse, the frame's touches and the input
// method's composition.

#include <cstring>
#include <string>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Player/TouchInput.h"

namespace
{
enum KeyQuery
{
    kKeyHeld,
    kKeyWentDown,
    kKeyWentUp,
};

bool QueryKey(int keyCode, KeyQuery query)
{
    if (keyCode < 0 || keyCode >= InputManager::kKeyCodeCount)
    {
        RaiseArgumentExceptionFormat("Invalid KeyCode enum.");
        return false;
    }
    const InputManager* input = GetInputManagerPtr();
    if (keyCode == 0 || input == nullptr)
        return false;
    switch (query)
    {
        case kKeyHeld:
            // A key pressed and released within one frame still reads as held in it.
            return input->GetKey(keyCode) || input->GetKeyDown(keyCode);
        case kKeyWentDown:
            return input->GetKeyDown(keyCode);
        case kKeyWentUp:
            return input->GetKeyUp(keyCode);
    }
    return false;
}

bool QueryMouseButton(int button, KeyQuery query)
{
    if ((unsigned)button > 6u)
    {
        RaiseArgumentExceptionFormat("Invalid mouse button index.");
        return false;
    }
    return QueryKey(InputManager::kMouseButton0KeyCode + button, query);
}

// The named queries take the name as UTF-8; without an input manager or a
// name there is nothing to match.
template <class Result>
Result QueryName(ScriptingString* name, Result (InputManager::*query)(const char*) const)
{
    const InputManager* input = GetInputManagerPtr();
    if (input == nullptr || name == nullptr)
        return Result();
    return (input->*query)(ScriptingStringToUTF8(name).c_str());
}
}  // namespace

static bool Input_GetKeyInt(int key)
{
    return QueryKey(key, kKeyHeld);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::GetKeyInt", Input_GetKeyInt)

static bool Input_GetKeyDownInt(int key)
{
    return QueryKey(key, kKeyWentDown);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::GetKeyDownInt", Input_GetKeyDownInt)

static bool Input_GetKeyUpInt(int key)
{
    return QueryKey(key, kKeyWentUp);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::GetKeyUpInt", Input_GetKeyUpInt)

static bool Input_GetMouseButton(int button)
{
    return QueryMouseButton(button, kKeyHeld);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::GetMouseButton", Input_GetMouseButton)

static bool Input_GetMouseButtonDown(int button)
{
    return QueryMouseButton(button, kKeyWentDown);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::GetMouseButtonDown", Input_GetMouseButtonDown)

static bool Input_GetMouseButtonUp(int button)
{
    return QueryMouseButton(button, kKeyWentUp);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::GetMouseButtonUp", Input_GetMouseButtonUp)

static float Input_GetAxis(ScriptingString* name)
{
    return QueryName(name, &InputManager::AxisValue);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::GetAxis", Input_GetAxis)

static float Input_GetAxisRaw(ScriptingString* name)
{
    return QueryName(name, &InputManager::AxisRawValue);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::GetAxisRaw", Input_GetAxisRaw)

static bool Input_GetButton(ScriptingString* name)
{
    return QueryName(name, &InputManager::ButtonHeld);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::GetButton", Input_GetButton)

static bool Input_GetButtonDown(ScriptingString* name)
{
    return QueryName(name, &InputManager::ButtonWentDown);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::GetButtonDown", Input_GetButtonDown)

static bool Input_GetButtonUp(ScriptingString* name)
{
    return QueryName(name, &InputManager::ButtonWentUp);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::GetButtonUp", Input_GetButtonUp)

// Nothing to reset on this platform: axes follow the keys of each frame.
static void Input_ResetInputAxes() {}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::ResetInputAxes", Input_ResetInputAxes)

static Vector3f Input_get_mousePosition()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr ? Vector3f(input->mousePosition.x, input->mousePosition.y, 0.0f) : Vector3f(0, 0, 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::get_mousePosition", Input_get_mousePosition)

static Vector2f Input_get_mouseScrollDelta()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr ? input->scrollDelta : Vector2f(0, 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::get_mouseScrollDelta", Input_get_mouseScrollDelta)

static int Input_get_touchCount()
{
    return GetTouchCount();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::get_touchCount", Input_get_touchCount)

static Touch Input_GetTouch(int index)
{
    Touch touch;
    std::memset(&touch, 0, sizeof(touch));
    if (index < 0 || index >= GetTouchCount())
    {
        RaiseArgumentExceptionFormat("Index out of bounds.");
        return touch;
    }
    if (!GetTouch((unsigned)index, touch))
        RaiseVantuException("Internal error.");
    return touch;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::GetTouch", Input_GetTouch)

static bool Input_get_multiTouchEnabled()
{
    return IsMultiTouchEnabled();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::get_multiTouchEnabled", Input_get_multiTouchEnabled)

static void Input_set_imeCompositionMode(int mode)
{
    if (InputManager* input = GetInputManagerPtr())
        input->imeCompositionMode = mode;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::set_imeCompositionMode", Input_set_imeCompositionMode)

static ScriptingString* Input_get_compositionString()
{
    const InputManager* input = GetInputManagerPtr();
    return ScriptingStringNew(input != nullptr ? input->compositionString.c_str() : "");
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::get_compositionString", Input_get_compositionString)

static void Input_INTERNAL_set_compositionCursorPos(const Vector2f* position)
{
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr && position != nullptr)
        input->compositionCursorPos = *position;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Input::INTERNAL_set_compositionCursorPos",
                             Input_INTERNAL_set_compositionCursorPos)
