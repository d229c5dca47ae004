#include "Runtime/Memory/MemoryLog.h"

#include <cstdio>

#include "Runtime/Startup/ModuleInterfaceRegistry.h"

void MemoryPrintConsole(const char* text)
{
    if (IMemoryLog* log = GetModuleInterface<IMemoryLog>())
        log->PrintConsole(text);
    else
        std::fprintf(stderr, "%s\n", text);
}

void MemoryLogError(const char* text, int line)
{
    if (IMemoryLog* log = GetModuleInterface<IMemoryLog>())
        log->LogError(text, line);
    else
        std::fprintf(stderr, "%s\n", text);
}

void MemoryLogOutOfMemory(const char* text, int line)
{
    if (IMemoryLog* log = GetModuleInterface<IMemoryLog>())
        log->LogOutOfMemory(text, line);
    else
        std::fprintf(stderr, "%s\n", text);
}
