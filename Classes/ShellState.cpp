/*
 * Holds the shell's process-wide state: the flags, the registered rotation handler and a queue of
 * work for the next loop turn. The system-level flags stay false until SetSystemVersionFlags runs,
 * so it has to come before code that branches on them.
 */
#include "Classes/ShellState.h"

#include <cstdlib>
#include <vector>

namespace
{
ShellState g_Shell;
InterfaceRotationHandler* g_RotationHandler = nullptr;
std::vector<std::function<void()>> g_NextLoopTurnWork;

// Numeric comparison part by part: "8.10" is above "8.2".
bool VersionAtLeast(const char* version, const char* minimum)
{
    const char* a = version;
    const char* b = minimum;
    // "8.10" against "8.2": 8 equals 8, the dots are skipped, then 10 > 2 gives true. A text that
    // has run out counts as 0, so "8" satisfies "8.0".
    while (*a != 0 || *b != 0)
    {
        char* endA = nullptr;
        char* endB = nullptr;
        const unsigned long partA = *a != 0 ? std::strtoul(a, &endA, 10) : 0;
        const unsigned long partB = *b != 0 ? std::strtoul(b, &endB, 10) : 0;
        if (partA != partB)
            return partA > partB;
        a = *a != 0 ? endA : a;
        b = *b != 0 ? endB : b;
        while (*a != 0 && (*a < '0' || *a > '9'))
            ++a;
        while (*b != 0 && (*b < '0' || *b > '9'))
            ++b;
    }
    return true;
}
}  // namespace

const char* const kHostSystemVersion = "8.2";

void SetSystemVersionFlags(const char* version)
{
    // Null becomes an empty text, which compares as 0 and leaves the four flags false.
    const char* text = version != nullptr ? version : "";
    g_Shell.isAtLeastIOS7 = VersionAtLeast(text, "7.0");
    g_Shell.isAtLeastIOS8 = VersionAtLeast(text, "8.0");
    g_Shell.isAtLeastIOS8_1 = VersionAtLeast(text, "8.1");
    g_Shell.isAtLeastIOS8_2 = VersionAtLeast(text, "8.2");
}

ShellState& GetShellState()
{
    return g_Shell;
}

InterfaceRotationHandler* GetInterfaceRotationHandler()
{
    return g_RotationHandler;
}

void SetInterfaceRotationHandler(InterfaceRotationHandler* handler)
{
    g_RotationHandler = handler;
}

void VantuPerformOnNextLoopTurn(std::function<void()> work)
{
    // Calling an empty std::function throws, so one is never queued.
    if (work)
        g_NextLoopTurnWork.push_back(std::move(work));
}

bool VantuRunNextLoopTurnWork()
{
    if (g_NextLoopTurnWork.empty())
        return false;
    std::vector<std::function<void()>> work;
    // Swapping first means work queued by an item waits for the next turn and cannot reallocate
    // the vector being iterated.
    work.swap(g_NextLoopTurnWork);
    for (std::function<void()>& item : work)
        item();
    return true;
}
