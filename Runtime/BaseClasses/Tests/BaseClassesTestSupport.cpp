/*
 * Starts the engine's classes once for the test process and collects logged errors while a capture
 * object lives. The capture works through one global pointer and one log callback, so two captures
 * must not overlap.
 */
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
std::vector<std::string>* g_CapturedErrors = nullptr;

void RecordEntry(const std::string& entry, int, const char*, int, int mode, int, int, void*)
{
    if (g_CapturedErrors != nullptr && (mode & kError) != 0)
        g_CapturedErrors->push_back(entry.substr(0, entry.find('\n')));
}
}  // namespace

void EnsureEngineClassesInitialized()
{
    static bool initialized = false;
    if (initialized)
        return;
    // Set ahead of the calls, so a nested call returns at once.
    initialized = true;
    RegisterAllClasses();
    InitializeAllClasses();
    CreateMessageHandlerTable();
    CallInitializeClassCallbacks();
    CallPostInitializeClassCallbacks();
    BuildMessageHandlerTable();
}

BaseClassesLogCapture::BaseClassesLogCapture()
{
    g_CapturedErrors = &m_Errors;
    SetLogEntryCallback(RecordEntry);
}

BaseClassesLogCapture::~BaseClassesLogCapture()
{
    SetLogEntryCallback(nullptr);
    g_CapturedErrors = nullptr;
}
