#pragma once

#include <string>

#include "Runtime/Mono/ScriptingTypes.h"

// Start-up and shutdown of the managed-script runtime. The runtime can be
// started once per process: after CleanupScriptingRuntime it cannot start again.

// The managed memory layout as the running runtime lays it out.
struct ScriptingMemoryLayout
{
    int objectHeaderSize;
    int arrayHeaderSize;
    int arrayLengthOffset;
    int stringLengthOffset;
    int stringCharsOffset;
    // -1 until the engine assembly is loaded.
    int wrapperInstanceIDOffset;
    int wrapperCachedPtrOffset;
};

// The layout the engine's direct reads assume.
ScriptingMemoryLayout GetExpectedScriptingMemoryLayout();
// Measures the running runtime; the wrapper fields from VantuEngine.Object
// when a class is given.
ScriptingMemoryLayout MeasureScriptingMemoryLayout(ScriptingClass* engineObjectClass);
// Empty when they agree; else one line per difference. Wrapper offsets of -1
// in the measured layout are not compared.
std::string DescribeScriptingLayoutMismatch(const ScriptingMemoryLayout& measured,
                                            const ScriptingMemoryLayout& expected);

// Sets the environment the runtime reads when it starts (its suspension
// policy, collector markers, crash handling). Setting a variable can free the
// environment's table under a reader on another thread, so a program calls it
// before it starts any thread; InitializeScriptingRuntime calls it again,
// which then changes nothing.
void PrepareScriptingRuntimeEnvironment();
// Registers every internal call, starts the runtime with its root domain, hands
// it the command line, sets the invariant culture and checks the managed
// layout. False, after logging why, when the runtime cannot be used: the
// caller stops start-up.
bool InitializeScriptingRuntime();
bool IsScriptingRuntimeStarted();
// The folder of the managed assemblies (the player's "Data/Managed"). Always true.
bool SetScriptingDataDirectory(const char* path);
const std::string& GetScriptingDataDirectory();
// Removes the log hook and shuts the runtime down.
void CleanupScriptingRuntime();

// Opens an assembly of the data directory by its plain file name; null when it
// does not open. A name with a path separator or ".." is refused with an error.
ScriptingImage* OpenScriptingAssembly(const char* fileName);
// Checks the wrapper layout of VantuEngine.Object once the engine assembly is
// open; false, after logging why, when it differs.
bool CheckEngineObjectWrapperLayout(ScriptingClass* engineObjectClass);

// Domain and threads.
ScriptingDomain* GetScriptingDomain();
// Null when the calling thread is not attached.
ScriptingThread* GetCurrentScriptingThread();
ScriptingThread* AttachCurrentThreadToScripting(ScriptingDomain* domain);
void DetachScriptingThread(ScriptingThread* thread);

// Hands one internal call to the running runtime.
void AddInternalCallToRuntime(const char* name, const void* function);
