// The internal calls behind the scripting API's application services:
// quitting, platform queries, external calls, opening addresses and the
// target frame rate.

#include <string>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Utilities/RuntimePlatform.h"

namespace
{
// The platform this player reports, and the two web-player platforms.
const int kPlatformThisPlayer = 8;

bool IsWebPlayerPlatform(int platform)
{
    return platform == 3 || platform == 5;
}
}  // namespace

static void Application_Quit()
{
    if (InputManager* input = GetInputManagerPtr())
        input->quitRequested = true;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Application::Quit", Application_Quit)

static bool Application_get_isPlaying()
{
    return IsRuntimePlaying();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Application::get_isPlaying", Application_get_isPlaying)

static bool Application_get_isEditor()
{
    return false;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Application::get_isEditor", Application_get_isEditor)

static bool Application_get_isWebPlayer()
{
    return IsWebPlayerPlatform(kPlatformThisPlayer);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Application::get_isWebPlayer", Application_get_isWebPlayer)

static int32_t Application_get_platform()
{
    return GetRuntimePlatform();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Application::get_platform", Application_get_platform)

// Nothing runs the text: there is no page around this player.
static void Application_Internal_ExternalCall(ScriptingStringRef script)
{
    LogString(Format("External Call: %s", script.ToUTF8().c_str()));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Application::Internal_ExternalCall", Application_Internal_ExternalCall)

// The platform layer takes only http and https addresses.
static void Application_OpenURL(ScriptingStringRef url)
{
    OpenURL(url.ToUTF8().c_str());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Application::OpenURL", Application_OpenURL)

static void Application_set_targetFrameRate(int32_t frameRate)
{
    SetTargetFrameRate(frameRate);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Application::set_targetFrameRate", Application_set_targetFrameRate)
