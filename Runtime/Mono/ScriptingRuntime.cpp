#include "Runtime/Mono/ScriptingRuntime.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-debug.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/LogPreprocessHook.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingComponentHooks.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingObjectHooks.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"
#include "Runtime/Startup/RegistrationLists.h"
#include "Runtime/Utilities/CommandLine.h"

// Exported by the runtime, absent from its installed headers.
extern "C" void* mono_threads_enter_gc_unsafe_region(void** stackData);
extern "C" void mono_threads_exit_gc_unsafe_region(void* cookie, void** stackData);

namespace
{
enum RuntimeState
{
    kRuntimeNotStarted,
    kRuntimeRunning,
    kRuntimeStopped,
};

RuntimeState s_State = kRuntimeNotStarted;
MonoDomain* s_RootDomain = nullptr;

std::string& DataDirectory()
{
    static std::string directory;
    return directory;
}

const char kRootDomainName[] = "Vantu Root Domain";

// Whether internal calls are handed over without the thread-state switch the
// runtime otherwise wraps around each one.
bool s_RawInternalCalls = false;

void AddEachInternalCall(const char* name, const void* function)
{
    AddInternalCallToRuntime(name, function);
}

// Managed number and date formatting follows the process locale unless told
// otherwise; texts the engine and the scripts write must not change with the
// machine's language.
bool SetInvariantCulture()
{
    MonoClass* cultureClass = mono_class_from_name(mono_get_corlib(), "System.Globalization", "CultureInfo");
    if (cultureClass == nullptr)
        return false;
    MonoMethod* getInvariant = mono_class_get_method_from_name(cultureClass, "get_InvariantCulture", 0);
    if (getInvariant == nullptr)
        return false;
    MonoObject* exception = nullptr;
    MonoObject* invariant = mono_runtime_invoke(getInvariant, nullptr, nullptr, &exception);
    if (exception != nullptr || invariant == nullptr)
        return false;

    // The current thread's culture, and the one every later thread starts with.
    const char* setters[] = {"set_CurrentCulture", "set_CurrentUICulture", "set_DefaultThreadCurrentCulture",
                             "set_DefaultThreadCurrentUICulture"};
    for (const char* setter : setters)
    {
        MonoMethod* method = mono_class_get_method_from_name(cultureClass, setter, 1);
        if (method == nullptr)
            return false;
        void* arguments[1] = {invariant};
        mono_runtime_invoke(method, nullptr, arguments, &exception);
        if (exception != nullptr)
            return false;
    }
    return true;
}

// Finds the offset of a 32-bit value in the first bytes of an object.
int FindInt32Offset(const void* object, int from, int to, uint32_t value)
{
    for (int offset = from; offset + 4 <= to; offset += 4)
    {
        uint32_t word;
        std::memcpy(&word, static_cast<const char*>(object) + offset, sizeof(word));
        if (word == value)
            return offset;
    }
    return -1;
}

bool IsPlainFileName(const char* name)
{
    return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr &&
           std::strstr(name, "..") == nullptr;
}
}  // namespace

ScriptingMemoryLayout GetExpectedScriptingMemoryLayout()
{
    ScriptingMemoryLayout layout;
    layout.objectHeaderSize = kScriptingObjectHeaderSize;
    layout.arrayHeaderSize = kScriptingArrayHeaderSize;
    layout.arrayLengthOffset = kScriptingArrayLengthOffset;
    layout.stringLengthOffset = kScriptingStringLengthOffset;
    layout.stringCharsOffset = kScriptingStringCharsOffset;
    layout.wrapperInstanceIDOffset = kScriptingWrapperInstanceIDOffset;
    layout.wrapperCachedPtrOffset = kScriptingWrapperCachedPtrOffset;
    return layout;
}

ScriptingMemoryLayout MeasureScriptingMemoryLayout(ScriptingClass* engineObjectClass)
{
    MonoDomain* domain = mono_domain_get();
    ScriptingMemoryLayout layout;

    int32_t value = 0x5EED;
    MonoObject* boxed = mono_value_box(domain, mono_get_int32_class(), &value);
    layout.objectHeaderSize = (int)(static_cast<char*>(mono_object_unbox(boxed)) - reinterpret_cast<char*>(boxed));

    // A length no pointer or header word will equal.
    const uint32_t arrayLength = 4093;
    MonoArray* array = mono_array_new(domain, mono_get_int32_class(), arrayLength);
    layout.arrayHeaderSize = (int)(mono_array_addr_with_size(array, 4, 0) - reinterpret_cast<char*>(array));
    layout.arrayLengthOffset = FindInt32Offset(array, layout.objectHeaderSize, layout.arrayHeaderSize, arrayLength);

    MonoString* string = mono_string_new(domain, "layout check");
    layout.stringCharsOffset =
        (int)(reinterpret_cast<char*>(mono_string_chars(string)) - reinterpret_cast<char*>(string));
    layout.stringLengthOffset = FindInt32Offset(string, layout.objectHeaderSize, layout.stringCharsOffset,
                                                (uint32_t)mono_string_length(string));

    layout.wrapperInstanceIDOffset = -1;
    layout.wrapperCachedPtrOffset = -1;
    if (MonoClass* klass = reinterpret_cast<MonoClass*>(engineObjectClass))
    {
        MonoClassField* instanceID = mono_class_get_field_from_name(klass, "m_InstanceID");
        MonoClassField* cachedPtr = mono_class_get_field_from_name(klass, "m_CachedPtr");
        layout.wrapperInstanceIDOffset = instanceID ? (int)mono_field_get_offset(instanceID) : -2;
        layout.wrapperCachedPtrOffset = cachedPtr ? (int)mono_field_get_offset(cachedPtr) : -2;
    }
    return layout;
}

std::string DescribeScriptingLayoutMismatch(const ScriptingMemoryLayout& measured,
                                            const ScriptingMemoryLayout& expected)
{
    struct Entry
    {
        const char* what;
        int measured;
        int expected;
        // Wrapper offsets are known only once the engine assembly is open.
        bool needsEngineAssembly;
    };
    const Entry entries[] = {
        {"object header size", measured.objectHeaderSize, expected.objectHeaderSize, false},
        {"array header size", measured.arrayHeaderSize, expected.arrayHeaderSize, false},
        {"array length offset", measured.arrayLengthOffset, expected.arrayLengthOffset, false},
        {"string length offset", measured.stringLengthOffset, expected.stringLengthOffset, false},
        {"string characters offset", measured.stringCharsOffset, expected.stringCharsOffset, false},
        {"VantuEngine.Object m_InstanceID offset", measured.wrapperInstanceIDOffset, expected.wrapperInstanceIDOffset,
         true},
        {"VantuEngine.Object m_CachedPtr offset", measured.wrapperCachedPtrOffset, expected.wrapperCachedPtrOffset,
         true},
    };
    std::string text;
    for (const Entry& entry : entries)
    {
        if (entry.needsEngineAssembly && entry.measured == -1)
            continue;
        if (entry.measured != entry.expected)
            text +=
                Format("The managed %s is %d, the engine expects %d.\n", entry.what, entry.measured, entry.expected);
    }
    return text;
}

void AddInternalCallToRuntime(const char* name, const void* function)
{
    if (s_RawInternalCalls)
        mono_dangerous_add_raw_internal_call(name, function);
    else
        mono_add_internal_call(name, function);
}

namespace
{
// Adds OPTION to the runtime's comma-separated debug options unless it is
// already named there; the options set from outside stay.
void AddRuntimeDebugOption(const char* option)
{
    const char* current = getenv("MONO_DEBUG");
    std::string options = current != nullptr ? current : "";
    size_t from = 0;
    while (from <= options.size())
    {
        size_t end = options.find(',', from);
        if (end == std::string::npos)
            end = options.size();
        if (options.compare(from, end - from, option) == 0)
            return;
        from = end + 1;
    }
    if (!options.empty())
        options += ',';
    options += option;
    setenv("MONO_DEBUG", options.c_str(), 1);
}
}  // namespace

void PrepareScriptingRuntimeEnvironment()
{
    // Under the runtime's default hybrid suspension every internal call saves
    // the thread's state and part of its stack on the way in (about 60 ns);
    // the Boehm collector stops threads by signal anyway, so the runtime is
    // told to do the same. Under preemptive suspension the runtime keeps no
    // safe points, and the switch into and out of the "safe" state that it
    // wraps around every internal call does nothing but cost a thread-local
    // look-up each way: the calls go in raw. A value set from outside is
    // kept.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
    // The collector marks with one thread per core by default. A player's
    // managed heap is a few megabytes: waking a dozen markers and handing
    // them work costs more than they mark, on every collection of a frame
    // that allocates (a script call's boxed arguments), and more still on a
    // loaded machine, where the main thread waits for markers not yet
    // scheduled. Two markers (this thread and one helper) keep the parallel
    // mark for a large heap. It is read once, when the runtime starts; a
    // value set from outside is kept.
    setenv("GC_MARKERS", "2", 0);
    // After a fault in native code the runtime's crash handler forks a
    // debugger (and a telemetry dump) to print every thread's stack. A fault
    // inside the C allocator (a corrupt heap found by free) happens with the
    // allocator's lock held, and fork takes that lock: the process then hangs
    // for ever instead of ending. The runtime's own native and managed traces
    // are still printed before it aborts.
    AddRuntimeDebugOption("no-gdb-backtrace");
#if VANTU_TSAN
    // Under the thread sanitizer the runtime's fault handler never turns the
    // fault of a null reference in managed code into the exception: the
    // process died instead. The code generator tests for null itself.
    AddRuntimeDebugOption("explicit-null-checks");
#endif
}

bool InitializeScriptingRuntime()
{
    VANTU_FAIL_IF(s_State != kRuntimeNotStarted, false, "The script runtime can only be started once per process.");

    PrepareScriptingRuntimeEnvironment();
    // Under another suspension policy set from outside, a call that blocks
    // must leave the runtime free to stop the thread, so the internal calls
    // keep the runtime's thread-state switch.
    const char* suspendPolicy = getenv("MONO_THREADS_SUSPEND");
    s_RawInternalCalls = suspendPolicy != nullptr && std::strcmp(suspendPolicy, "preemptive") == 0;
    mono_set_dirs("/usr/lib", "/etc");
    mono_config_parse(nullptr);
    // Stack traces name files and lines from the assemblies' debug information.
    mono_debug_init(MONO_DEBUG_FORMAT_MONO);
    s_RootDomain = mono_jit_init_version(kRootDomainName, "v4.0.30319");
    VANTU_FAIL_IF(s_RootDomain == nullptr, false, "The script runtime could not be started.");
    s_State = kRuntimeRunning;
    // The runtime makes its internal-call table while it starts; a call
    // handed over before then is dropped.
    RegisterAllInternalCalls();
    ForEachInternalCall(AddEachInternalCall);

    // The command line as the core runtime keeps it; the runtime copies it.
    static char programName[] = "vantu";
    static char* noArguments[] = {programName};
    if (GetArgc() > 0)
        mono_runtime_set_main_args(GetArgc(), const_cast<char**>(GetArgv()));
    else
        mono_runtime_set_main_args(1, noArguments);

    VANTU_FAIL_IF(!SetInvariantCulture(), false, "The script runtime could not be set to the invariant culture.");

    std::string mismatch =
        DescribeScriptingLayoutMismatch(MeasureScriptingMemoryLayout(nullptr), GetExpectedScriptingMemoryLayout());
    VANTU_FAIL_IF(!mismatch.empty(), false,
                  "The script runtime's memory layout differs from the one the engine reads:\n" + mismatch);

    InstallScriptingObjectHooks();
    return true;
}

bool IsScriptingRuntimeStarted()
{
    return s_State == kRuntimeRunning;
}

bool IsScriptingRuntimeRunning()
{
    return s_State == kRuntimeRunning;
}

bool SetScriptingDataDirectory(const char* path)
{
    DataDirectory() = path;
    return true;
}

const std::string& GetScriptingDataDirectory()
{
    return DataDirectory();
}

ScriptingImage* OpenScriptingAssembly(const char* fileName)
{
    if (s_State != kRuntimeRunning || fileName == nullptr)
        return nullptr;
    VANTU_FAIL_IF(!IsPlainFileName(fileName), nullptr,
                  Format("The assembly name '%s' is not a plain file name inside the managed folder; it is not loaded.",
                         fileName));
    std::string path = GetScriptingDataDirectory();
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += fileName;
    MonoAssembly* assembly = mono_domain_assembly_open(s_RootDomain, path.c_str());
    // The player runs on without the scripts of an assembly it cannot open,
    // so this is the one place that says why.
    VANTU_FAIL_IF(assembly == nullptr, nullptr,
                  Format("The assembly '%s' %s; its scripts cannot run.", path.c_str(),
                         !IsFileSystemCreated() ? "is missing or damaged"
                         : IsFileCreated(path)  ? "is damaged or is not an assembly"
                                                : "does not exist"));
    return reinterpret_cast<ScriptingImage*>(mono_assembly_get_image(assembly));
}

bool CheckEngineObjectWrapperLayout(ScriptingClass* engineObjectClass)
{
    if (engineObjectClass == nullptr)
        return true;
    std::string mismatch = DescribeScriptingLayoutMismatch(MeasureScriptingMemoryLayout(engineObjectClass),
                                                           GetExpectedScriptingMemoryLayout());
    VANTU_FAIL_IF(!mismatch.empty(), false,
                  "The script runtime's memory layout differs from the one the engine reads:\n" + mismatch);
    return true;
}

void CleanupScriptingRuntime()
{
    if (GetLogPreprocessHook() == ScriptingLogPreprocessHook)
        SetLogPreprocessHook(nullptr);
    if (s_State != kRuntimeRunning)
        return;
    RemoveScriptingObjectHooks();
    RemoveScriptingComponentHooks();
    mono_jit_cleanup(s_RootDomain);
    // No wrapper is used again: the values of those never collected go too.
    FreeAllScriptWrapperValues();
    s_RootDomain = nullptr;
    s_State = kRuntimeStopped;
}

ScriptingDomain* GetScriptingDomain()
{
    return reinterpret_cast<ScriptingDomain*>(s_RootDomain);
}

// The state switch copies the native stack from the runtime's own frame up to
// stackData: this frame stays free of AddressSanitizer's redzones so that
// copy does not read them.
__attribute__((noinline, no_sanitize_address)) ScriptingThread* GetCurrentScriptingThread()
{
    // A thread that is not attached has no current domain.
    if (s_State != kRuntimeRunning || mono_domain_get() == nullptr)
        return nullptr;
    // Native code runs outside the runtime's managed state, and the lookup may
    // take the runtime's own locks: entered from there it must switch to the
    // managed state first, or the runtime aborts the process (seen once the
    // finaliser thread runs script finalisers while the main thread logs).
    void* stackData = nullptr;
    void* cookie = mono_threads_enter_gc_unsafe_region(&stackData);
    MonoThread* thread = mono_thread_current();
    mono_threads_exit_gc_unsafe_region(cookie, &stackData);
    return reinterpret_cast<ScriptingThread*>(thread);
}

ScriptingThread* AttachCurrentThreadToScripting(ScriptingDomain*)
{
    if (s_State != kRuntimeRunning)
        return nullptr;
    if (ScriptingThread* thread = GetCurrentScriptingThread())
        return thread;
    return reinterpret_cast<ScriptingThread*>(mono_thread_attach(s_RootDomain));
}

void DetachScriptingThread(ScriptingThread* thread)
{
    if (thread != nullptr && s_State == kRuntimeRunning)
        mono_thread_detach(reinterpret_cast<MonoThread*>(thread));
}
