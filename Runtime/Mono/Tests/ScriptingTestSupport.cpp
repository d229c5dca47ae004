/*
 * Starts one script runtime for the whole test process, opens the engine's and the fixtures'
 * assemblies through a script manager, and hands tests the managed classes and methods to invoke.
 * StartSharedScriptingRuntime has to succeed before the fixture lookups find anything, because
 * they read the image list that the manager fills in OnAfterLoad. Log capture stands apart from
 * this: the engine's log callback reaches the living LogEntryRecorder through one static pointer.
 */
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

#include <algorithm>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
LogEntryRecorder* s_Recorder = nullptr;

// The runtime's finaliser thread frees wrapper values through the engine's
// allocators: it has to stop before the test program releases them, so the
// shared runtime is cleaned up before every other clean-up of the program.
RegisterRuntimeInitializeAndCleanup s_SharedRuntimeCleanup(nullptr, CleanupScriptingRuntime, 1 << 20);

void RecordEntry(const std::string& entry, int, const char* file, int line, int mode, int instanceID, int identifier,
                 void*)
{
    // Entries from other threads are dropped, because Add pushes into a vector without a lock.
    if (s_Recorder != nullptr && IsMainThread())
        s_Recorder->Add({entry, file != nullptr ? file : "", line, mode, instanceID, identifier});
}

ScriptingImage* FixtureImage()
{
    ScriptManager* manager = GetScriptManagerPtr();
    // Image 1 is the fixtures' assembly because the start-up list names it second; with fewer than
    // two images the result is null.
    return manager != nullptr && manager->GetImageCount() > 1 ? manager->GetImage(1) : nullptr;
}
}  // namespace

const char* ManagedTestFolder()
{
    return VANTU_MANAGED_DIR;
}

bool StartSharedScriptingRuntime()
{
    // -1 means not tried yet, 0 failed and 1 running.
    static int s_Result = -1;
    if (s_Result != -1)
        return s_Result == 1;
    // Set to failed before the work begins, so that an early return below is remembered and later
    // calls do not try to start the runtime again.
    s_Result = 0;
    // The class-id table and the message methods need the registered classes and messages.
    EnsureEngineClassesInitialized();
    if (!InitializeScriptingRuntime())
    {
        PrintConsole("The script runtime did not start.\n");
        return false;
    }
    SetScriptingDataDirectory(ManagedTestFolder());

    Object* object = Object::Produce(ClassID(ScriptManager), 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
    {
        PrintConsole("No script manager could be made.\n");
        return false;
    }
    ScriptManager* manager = static_cast<ScriptManager*>(object);
    // The order matters: FixtureImage takes the fixtures by their position in this list.
    manager->GetAssemblyNames() = {"VantuEngine.dll", "ScriptTestFixtures.dll"};
    SetManagerSlot(kScriptManagerSlot, manager);
    manager->OnAfterLoad(0);
    s_Result = 1;
    // A short image list and a null image both count as an assembly that did not open.
    for (size_t i = 0; i < manager->GetAssemblyNames().size(); ++i)
        if (i >= manager->GetImageCount() || manager->GetImage((int)i) == nullptr)
            s_Result = 0;
    if (s_Result != 1)
        PrintConsole("The test assemblies did not open from %s.\n", VANTU_MANAGED_DIR);
    return s_Result == 1;
}

bool ListSharedScriptingAssembly(const char* fileName)
{
    if (!StartSharedScriptingRuntime())
        return false;
    ScriptManager* manager = GetScriptManagerPtr();
    if (manager == nullptr)
        return false;
    std::vector<std::string>& names = manager->GetAssemblyNames();
    auto listed = std::find(names.begin(), names.end(), fileName);
    // Names and images share their indices, so the position in one list finds the entry in the
    // other.
    if (listed != names.end())
        return manager->GetImage((int)(listed - names.begin())) != nullptr;
    names.push_back(fileName);
    manager->OnAfterLoad(0);
    if (manager->GetImage((int)names.size() - 1) != nullptr)
        return true;
    // A name that does not open leaves the list as it was.
    names.pop_back();
    // Loads once more so that the images match the shortened list again.
    manager->OnAfterLoad(0);
    return false;
}

ScriptingClass* FixtureClass(const char* name)
{
    return ScriptingClassFromName(FixtureImage(), "Fixtures", name);
}

ScriptingMethod FixtureMethod(const char* className, const char* methodName)
{
    return ScriptingClassFindMethod(FixtureClass(className), methodName, -1, 0);
}

LogEntryRecorder::LogEntryRecorder()
{
    // The pointer is set before the callback is installed and cleared after it is removed. The
    // latest recorder made is the one that receives entries.
    s_Recorder = this;
    SetLogEntryCallback(RecordEntry);
}

LogEntryRecorder::~LogEntryRecorder()
{
    SetLogEntryCallback(nullptr);
    s_Recorder = nullptr;
}

std::string LogEntryRecorder::Describe() const
{
    std::string text;
    for (const Entry& entry : m_Entries)
        text += Format("[mode 0x%x id %d] %s\n", entry.mode, entry.instanceID, entry.text.c_str());
    return text;
}
