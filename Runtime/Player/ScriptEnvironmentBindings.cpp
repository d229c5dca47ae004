// The internal calls behind the scripting API's preferences, device facts,
// screen, cursor and displays.

#include <cstdint>

#include "Platform/Device/DeviceInfo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/ScreenManager.h"

// The key is converted to UTF-8 before it reaches the preference store, as in the calls below. The
// store's own success flag goes back to the script unchanged.
static bool PlayerPrefs_TrySetInt(ScriptingStringRef key, int32_t value)
{
    return PlayerPrefs::SetInt(key.ToUTF8(), value);
}
// The quoted text is the name script code binds by, so it has to change together with the script
// declaration, while the C++ function can be renamed freely.
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.PlayerPrefs::TrySetInt", PlayerPrefs_TrySetInt)

static bool PlayerPrefs_TrySetSetString(ScriptingStringRef key, ScriptingStringRef value)
{
    return PlayerPrefs::SetString(key.ToUTF8(), value.ToUTF8());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.PlayerPrefs::TrySetSetString", PlayerPrefs_TrySetSetString)

static int32_t PlayerPrefs_GetInt(ScriptingStringRef key, int32_t defaultValue)
{
    // The default goes along with the key, so whether it applies is decided in PlayerPrefs and not
    // here.
    return PlayerPrefs::GetInt(key.ToUTF8(), defaultValue);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.PlayerPrefs::GetInt", PlayerPrefs_GetInt)

static ScriptingString* PlayerPrefs_GetString(ScriptingStringRef key, ScriptingStringRef defaultValue)
{
    // The local keeps the bytes alive while the script string is made from them. The size is
    // passed too, so the end of the value does not depend on a terminating zero.
    std::string value = PlayerPrefs::GetString(key.ToUTF8(), defaultValue.ToUTF8());
    return ScriptingStringNewLength(value.data(), value.size());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.PlayerPrefs::GetString", PlayerPrefs_GetString)

static bool PlayerPrefs_HasKey(ScriptingStringRef key)
{
    return PlayerPrefs::HasKey(key.ToUTF8());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.PlayerPrefs::HasKey", PlayerPrefs_HasKey)

static void PlayerPrefs_DeleteKey(ScriptingStringRef key)
{
    PlayerPrefs::DeleteKey(key.ToUTF8());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.PlayerPrefs::DeleteKey", PlayerPrefs_DeleteKey)

static bool SystemInfo_get_supportsImageEffects()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Both conditions are needed: image effects draw into targets of the screen's size, and a size
    // such as 1920 x 1080 has no power-of-two sides. A support level of 0 therefore answers false
    // even where render textures exist.
    return caps.hasRenderTextures && caps.npotRenderTextureSupport > 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SystemInfo::get_supportsImageEffects", SystemInfo_get_supportsImageEffects)

static ScriptingString* SystemInfo_get_deviceName()
{
    return ScriptingStringNew(VantuDeviceName());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SystemInfo::get_deviceName", SystemInfo_get_deviceName)

static int32_t SystemInfo_get_deviceType()
{
    return (int32_t)VantuDeviceType();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SystemInfo::get_deviceType", SystemInfo_get_deviceType)

static int32_t Screen_get_width()
{
    ScreenManager* screen = GetScreenManagerPtr();
    // Without a manager the size is 0, so callers must be ready for a zero width before dividing
    // by it.
    return screen != nullptr ? screen->GetWidth() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Screen::get_width", Screen_get_width)

static int32_t Screen_get_height()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetHeight() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Screen::get_height", Screen_get_height)

static float Screen_get_dpi()
{
    // Asks the device layer directly instead of ScreenManager::GetDPI, so the answer does not need
    // a manager.
    return VantuScreenDPI();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Screen::get_dpi", Screen_get_dpi)

static Resolution Screen_get_currentResolution()
{
    // Built from the two getters above, not from ScreenManager::GetCurrentResolution, so it always
    // agrees with the width and height scripts read. The rate is a fixed 60; with no manager the
    // result is 0 x 0 at 60.
    return Resolution{Screen_get_width(), Screen_get_height(), 60};
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Screen::get_currentResolution", Screen_get_currentResolution)

static void Cursor_set_visible(bool visible)
{
    // ScreenManagerIPhone does not override SetCursorVisible, so there the call ends in the base
    // class's empty body.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetCursorVisible(visible);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Cursor::set_visible", Cursor_set_visible)

static void Cursor_set_lockState(int32_t lockState)
{
    // ScreenManagerIPhone stores the number as given, with no range check, and returns it from
    // GetCursorLockState.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetCursorLockState(lockState);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Cursor::set_lockState", Cursor_set_lockState)

// The player serves one display, the placeholder main one with handle 0; a
// handle the shell does not know answers zero sizes and null buffers and
// takes no requests.
namespace
{
bool IsMainDisplay(void* nativeDisplay)
{
    // The handle is only compared, never dereferenced, so an unknown value from a script does no
    // harm here.
    return nativeDisplay == nullptr;
}

// Filled in through pointers the script side passes, so the order and types of the fields must
// match the script's own struct. With 8-byte pointers, buffer sits at offset 8, after four bytes
// of padding.
struct ScriptingRenderBuffer
{
    int32_t renderTextureInstanceID;
    void* buffer;
};
}  // namespace

static void Display_GetRenderingExtImpl(void* nativeDisplay, int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    // The zeros written above stay in place for any other handle, so the script never reads unset
    // values.
    if (IsMainDisplay(nativeDisplay))
    {
        *width = Screen_get_width();
        *height = Screen_get_height();
    }
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Display::GetRenderingExtImpl", Display_GetRenderingExtImpl)

// The system size is the surface size on this player.
static void Display_GetSystemExtImpl(void* nativeDisplay, int32_t* width, int32_t* height)
{
    // Forwarding keeps both sizes equal, including the zeros for an unknown handle.
    Display_GetRenderingExtImpl(nativeDisplay, width, height);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Display::GetSystemExtImpl", Display_GetSystemExtImpl)

static void Display_GetRenderingBuffersImpl(void* nativeDisplay, ScriptingRenderBuffer* color,
                                            ScriptingRenderBuffer* depth)
{
    *color = ScriptingRenderBuffer{0, nullptr};
    *depth = ScriptingRenderBuffer{0, nullptr};
    if (IsMainDisplay(nativeDisplay))
    {
        color->buffer = GetDisplayRenderTarget(0);
        depth->buffer = GetDisplayRenderTarget(0);
    }
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Display::GetRenderingBuffersImpl", Display_GetRenderingBuffersImpl)

static void Display_SetRenderingResolutionImpl(void* nativeDisplay, int32_t width, int32_t height)
{
    ScreenManager* screen = GetScreenManagerPtr();
    // Sent as a full-screen request (1) at 60, the same rate Screen_get_currentResolution reports.
    // With another handle or no manager the request is dropped silently.
    if (IsMainDisplay(nativeDisplay) && screen != nullptr)
        screen->RequestResolution(width, height, 1, 60);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Display::SetRenderingResolutionImpl", Display_SetRenderingResolutionImpl)

static void Display_ActivateDisplayImpl(void* nativeDisplay, int32_t width, int32_t height, int32_t refreshRate)
{
    // From here on the display is named by index, so the null handle becomes display 0.
    if (IsMainDisplay(nativeDisplay))
        ActivateDisplay(0, width, height, refreshRate);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Display::ActivateDisplayImpl", Display_ActivateDisplayImpl)

static void Display_SetParamsImpl(void* nativeDisplay, int32_t width, int32_t height, int32_t x, int32_t y)
{
    if (IsMainDisplay(nativeDisplay))
        SetDisplayParams(0, width, height, x, y);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Display::SetParamsImpl", Display_SetParamsImpl)

static int32_t Display_RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* relativeX, int32_t* relativeY)
{
    // Starting at zero gives the outputs a defined value even if the call leaves them alone. The
    // casts below cut towards zero: 12.9 becomes 12 and -0.5 becomes 0.
    float rx = 0.0f, ry = 0.0f;
    int display = GetRelativeMousePosition((float)x, (float)y, rx, ry);
    *relativeX = (int32_t)rx;
    *relativeY = (int32_t)ry;
    return display;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Display::RelativeMouseAtImpl", Display_RelativeMouseAtImpl)
