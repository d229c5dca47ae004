/*
 * Looks up IMemoryLog afresh on each call, so a report goes to the log as soon as one is
 * registered; the standard error fallback adds its own newline and drops the line number.
 */
#include "Runtime/Memory/MemoryLog.h"

#include <cstdio>

#include "Runtime/Startup/ModuleInterfaceRegistry.h"

void MemoryPrintConsole(const char* text)
{
    if (IMemoryLog* log = GetModuleInterface<IMemoryLog>())
        log->Print(text);
    else
        std::fprintf(stderr, "%s\n", text);
}

void MemoryLogError(const char* text, int line)
{
    if (IMemoryLog* log = GetModuleInterface<IMemoryLog>())
        log->Error(text, line);
    else
        std::fprintf(stderr, "%s\n", text);
}

void MemoryLogOutOfMemory(const char* text, int line)
{
    if (IMemoryLog* log = GetModuleInterface<IMemoryLog>())
        log->OutOfMemory(text, line);
    else
        std::fprintf(stderr, "%s\n", text);
}
