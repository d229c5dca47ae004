/*
 * Keeps a table from internal call names to native functions, which the runtime's lookups search
 * by full signature or by plain name. Registration fills the table and, once the runtime has
 * started, also passes the new call to it directly. The table is created on first use and
 * destroyed by the cleanup registered here; until then, and after it, lookups find nothing.
 */
#include "Runtime/Mono/ScriptingInternalCalls.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
typedef std::unordered_map<std::string, const void*, std::hash<std::string>, std::equal_to<std::string>,
                           stl_allocator<std::pair<const std::string, const void*>, kMemMono>>
    InternalCallTable;

// Made by the first registration, freed with the runtime.
InternalCallTable* s_InternalCalls = nullptr;

void DestroyInternalCallTable()
{
    VANTU_DELETE(s_InternalCalls, kMemMono);
    // Reset so that lookups after cleanup see no table and a later registration makes a new one.
    s_InternalCalls = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_InternalCallsRegistration(nullptr, DestroyInternalCallTable);
}  // namespace

void RegisterInternalCall(const char* name, const void* function)
{
    if (s_InternalCalls == nullptr)
        s_InternalCalls = VANTU_NEW(InternalCallTable, kMemMono);
    (*s_InternalCalls)[name] = function;
    // A call registered once the runtime runs goes straight to it as well.
    if (IsScriptingRuntimeStarted())
        AddInternalCallToRuntime(name, function);
}

const void* FindInternalCall(const char* name)
{
    if (s_InternalCalls == nullptr)
        return nullptr;
    InternalCallTable::const_iterator found = s_InternalCalls->find(name);
    return found == s_InternalCalls->end() ? nullptr : found->second;
}

const void* ResolveInternalCall(const char* signature)
{
    if (signature == nullptr)
        return nullptr;
    // The whole text goes first, so an overload registered with its parameters wins over the plain
    // name. For "A::B(int)" this tries "A::B(int)" and then "A::B".
    if (const void* function = FindInternalCall(signature))
        return function;
    const char* parameters = std::strchr(signature, '(');
    if (parameters == nullptr)
        return nullptr;
    return FindInternalCall(std::string(signature, (size_t)(parameters - signature)).c_str());
}

size_t GetInternalCallCount()
{
    return s_InternalCalls == nullptr ? 0 : s_InternalCalls->size();
}

// The order is unspecified. The callback must not register calls, since an insertion may rehash
// the table and invalidate the loop's iterator.
void ForEachInternalCall(void (*function)(const char* name, const void* call))
{
    if (s_InternalCalls == nullptr)
        return;
    for (const auto& entry : *s_InternalCalls)
        function(entry.first.c_str(), entry.second);
}
