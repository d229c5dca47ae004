// The engine's own start-up and shutdown sequence behind the entry points:
// runtime start, engine start without and with graphics, the first level,
// pause and focus, the quit request with its veto by scripts, and the
// orderly clean-up.
#include <cstdlib>

#include "Runtime/BaseClasses/AfterLoadQueue.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/GameManager.h"
#include "Runtime/Managers/ManagerLoadingHooks.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/HardwareStats.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TouchInput.h"
#include "Runtime/Renderers/GraphicsSettings.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/ThreadUtility.h"
#include "Runtime/Utilities/VersionPacking.h"
#include "Runtime/WebRequest/WWW.h"

namespace
{
// 0 is running, 1 and 2 are paused. 2 is the stronger state: it also lets go of the cursor, and a
// request for 1 cannot lower it.
int g_PauseState = 0;
bool g_RuntimeInitialized = false;
// Filled in by SendHardwareStats and kept so that PlayerCleanup can release the request.
WWW* g_HardwareReportRequest = nullptr;
// -1 not computed yet, then 0 or 1 for the rest of the process.
int g_FocusMessagesEnabled = -1;
// Only the first hook has a function from the start. The others are null until another module sets
// them, so each is tested before it is called.
PlayerScriptingHooks g_ScriptingHooks = {InvokeStaticScriptMethod, nullptr, nullptr};
PlayerEngineHooks g_EngineHooks;

// Used joined to the data folder for the existence check and bare for loading, which works because
// the data folder has been made the current directory by then.
const char* kMainDataFile = "mainData";

void SendBoolToAllActiveGameObjects(const MessageIdentifier& message, bool value)
{
    MessageData data;
    data.SetData(value, MessageIdentifier::kBoolParameter);
    Vantu::SendMessageToAllActiveGameObjects(message, data);
}

// Checks the object's class before casting, so an empty slot or an object of another class gives
// null instead of a wrong pointer.
TimeManager* GetTimeManagerIfExists()
{
    Object* manager = GetManagerSlot(kTimeManagerSlot);
    return manager != nullptr && manager->IsDerivedFromClassID(ClassID(TimeManager))
               ? static_cast<TimeManager*>(manager)
               : nullptr;
}
}  // namespace

void InvokeStaticScriptMethod(const char* nameSpace, const char* className, const char* method)
{
    // Calls from native code may come before scripting has started or name a method the project
    // does not have. Both are ignored without a message.
    if (!IsScriptingRuntimeStarted())
        return;
    ScriptingInvocation invocation =
        ScriptingInvocation::ScriptingInvocationByName(nullptr, nameSpace, className, method);
    if (!invocation.method.IsNull())
        invocation.InvokeNoOut();
}

PlayerScriptingHooks& GetPlayerScriptingHooks()
{
    return g_ScriptingHooks;
}

PlayerEngineHooks& GetPlayerEngineHooks()
{
    return g_EngineHooks;
}

int GetFocusMessagesEnabled()
{
    return g_FocusMessagesEnabled;
}

// Setting the focus flag to -1 makes the next PlayerSetFocus work it out again from the build
// settings. Runtime initialisation and the hardware report are left alone.
void ResetPlayerStartupState()
{
    g_PauseState = 0;
    g_FocusMessagesEnabled = -1;
}

void* GetHardwareReportRequest()
{
    return g_HardwareReportRequest;
}

void PlayerInitRuntime()
{
    if (g_RuntimeInitialized)
        return;
    // Memory and the file system come up before the registered callbacks, which may use either.
    // Repeat calls have already returned above.
    SetMainThreadID();
    g_RuntimeInitialized = true;
    InitializeMainThreadMemory();
    CreateFileSystem();
    ExecuteInitCallbacks();
}

void PlayerCleanupRuntime()
{
    if (!g_RuntimeInitialized)
        return;
    g_RuntimeInitialized = false;
    // The reverse of start-up: callbacks run while the file system and memory still exist. As the
    // flag is already cleared, PlayerInitRuntime can start everything again afterwards.
    ExecuteCleanupCallbacks();
    DestroyFileSystem();
    ClearCurrentDirectory();
    CleanupMainThreadMemory();
}

bool IsPlayerRuntimeInitialized()
{
    return g_RuntimeInitialized;
}

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* bundlePath)
{
    const std::string mainData = JoinPath(dataFolder, kMainDataFile);
    // Tested before anything is created, so this early exit leaves nothing to tear down.
    if (!IsFileCreated(mainData))
    {
        PrintConsole("No mainData file was found, quitting player!\n");
        return false;
    }
    PathNamePersistentManager* persistent = CreatePersistentManager();
    InstallManagerLoadingHooks();
    SetCurrentDirectory(dataFolder);
    // Redirects the logical library name to a file under the bundle: with bundlePath "/app" it is
    // read from "/app/Data/vantu default resources". The second remap is relative and so depends
    // on the current directory set just above.
    persistent->SetPathRemap("library/vantu default resources", JoinPath(bundlePath, "Data/vantu default resources"));
    persistent->SetPathRemap("resources/vantu_builtin_extra", "Resources/vantu_builtin_extra");
    InitializeEngine();
    // An empty string means success, otherwise it is the reason to print. The loading hooks are
    // installed earlier so that they are in place for this load.
    std::string failure = PreloadGlobalManagers(kMainDataFile);
    if (!failure.empty())
    {
        PrintConsole("PlayerInitEngineNoGraphics settings: %s\n", failure.c_str());
        return false;
    }
    RunGlobalCallbacks(kAfterEngineNoGraphicsCallbacks);
    return true;
}

bool PlayerInitEngineGraphics()
{
    InitializeEngineGraphics();
    // The capabilities describe the device only after graphics initialisation. An unsupported GPU
    // stops the start here, before the remaining managers are loaded.
    std::string problem = GetGraphicsCaps().CheckGPUSupported();
    if (!problem.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", problem.c_str());
        return false;
    }
    SendHardwareStats(&g_HardwareReportRequest);
    std::string failure = PlayerLoadGlobalManagers(kMainDataFile);
    if (!failure.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: %s\n", failure.c_str());
        return false;
    }
    // The project's preloaded variant collections, once the managers exist.
    if (GraphicsSettings* graphics = GetGraphicsSettings())
        graphics->WarmUpPreloadedShaders();
    if (g_EngineHooks.shaderTimeValues != nullptr)
        g_EngineHooks.shaderTimeValues();
    if (g_EngineHooks.setDefaultGUIFont != nullptr)
        g_EngineHooks.setDefaultGUIFont();
    return true;
}

void PlayerLoadFirstLevel()
{
    // Managers are reset first so that the level loads against finished managers. The load-time
    // script methods come last and find the level hook already done.
    AfterLoadQueue queue(kMemTempAlloc);
    ResetManagersAfterLoad(queue);
    if (g_EngineHooks.loadFirstLevel != nullptr)
        g_EngineHooks.loadFirstLevel();
    if (g_ScriptingHooks.runLoadTimeMethods != nullptr)
        g_ScriptingHooks.runLoadTimeMethods();
}

void PlayerSetPauseState(int state)
{
    // Allowed changes are 0 to 1, 0 to 2, 1 to 2 and either pause back to 0. Asking for 1 while in
    // 2 is dropped, so a weaker pause cannot undo a stronger one.
    if (state == g_PauseState || (g_PauseState == 2 && state == 1))
        return;
    // Returns before the state is recorded, so the same request can succeed later, once build
    // settings exist.
    if (GetBuildSettingsPtr() == nullptr)
        return;
    if (g_EngineHooks.pauseAudio != nullptr)
        g_EngineHooks.pauseAudio(state != 0);
    // Done on pausing and on resuming alike, so that the time spent paused is not taken as one
    // long frame.
    if (TimeManager* time = GetTimeManagerIfExists())
        time->ResetTimeOnNextFrame();
    if (state == 2)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            screen->SetCursorInsideWindow(false);
            screen->SetAllowCursorLock(false);
        }
    }
    g_PauseState = state;
}

int PlayerGetPauseState()
{
    return g_PauseState;
}

void PlayerSetFocus(bool focus)
{
    BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr)
        return;
    // Decided once, at the first focus change with build settings present. The comparison is
    // strict: content built with exactly 2.6.1f3 gets no focus messages, anything newer does.
    if (g_FocusMessagesEnabled < 0)
        g_FocusMessagesEnabled = (uint32_t)build->m_VersionNumber > PackVersion("2.6.1f3") ? 1 : 0;
    if (g_FocusMessagesEnabled == 1)
        SendBoolToAllActiveGameObjects(kOnApplicationFocus, focus);
}

bool PlayerRequestQuit(bool forced)
{
    // Without player settings there is no loaded project to ask, so the quit is granted at once
    // and the steps below are skipped.
    if (!HasManagerInSlot(kPlayerSettingsSlot))
        return true;
    InputManager* input = GetInputManagerPtr();
    // Must be set before the message goes out: a script vetoes by clearing the flag while handling
    // it, and the test afterwards sees that. A forced quit sends the message too but ignores the
    // veto. Without an input manager an unforced request is refused.
    if (input != nullptr)
        input->quitRequested = true;
    MessageData none;
    Vantu::SendMessageToAllActiveGameObjects(kOnApplicationQuit, none);
    if (!forced && (input == nullptr || !input->quitRequested))
        return false;
    if (g_EngineHooks.stopAudio != nullptr)
        g_EngineHooks.stopAudio();
    const int networkSlots[] = {kNetworkManagerSlot, kMasterServerInterfaceSlot};
    for (int slot : networkSlots)
    {
        // An empty slot, or one holding something other than a GameManager, is passed over.
        Object* manager = GetManagerSlot(slot);
        if (manager != nullptr && manager->IsDerivedFromClassID(ClassID(GameManager)))
            static_cast<GameManager*>(manager)->CleanupOnQuit();
    }
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->SetCursorVisible(true);
        screen->SetCursorInsideWindow(false);
        screen->SetCursorLockState(0);
        screen->SetAllowCursorLock(false);
    }
    if (g_EngineHooks.stopLoadingThread != nullptr)
        g_EngineHooks.stopLoadingThread();
    return true;
}

bool PlayerCleanup(bool forced)
{
    // Set directly, not through PlayerSetPauseState, so scripts are asked to quit in the paused
    // state without its audio and cursor steps. A veto puts it back to 0.
    g_PauseState = 2;
    if (!PlayerRequestQuit(forced))
    {
        g_PauseState = 0;
        return false;
    }
    RunGlobalCallbacks(kPlayerCleanupCallbacks);
    if (g_EngineHooks.releasePreloadManager != nullptr)
        g_EngineHooks.releasePreloadManager();
    // Comes after the quit message so that preferences scripts save while handling it are written
    // too. The engine is cleaned up next, before the scripting runtime and the persistent manager.
    PlayerPrefs::Sync();
    CleanupEngine();
    CleanupScriptingRuntime();
    TouchInputCleanup();
    RemoveManagerLoadingHooks();
    DestroyPersistentManager();
    if (g_HardwareReportRequest != nullptr)
        g_HardwareReportRequest->Release();
    // Cleared so that a second clean-up does not release the same request twice.
    g_HardwareReportRequest = nullptr;
    return true;
}
