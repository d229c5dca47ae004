// The display manager is one per process, and each shell benchmark rig needs
// its own screens and views on it: a rig makes it again for itself when
// another rig made it last (benchmarks of several rigs interleave).
#pragma once

#include <vector>

#include "Classes/DisplayManager.h"

// The rig the display manager was last made for.
inline const void*& ShellBenchmarkDisplayOwner()
{
    static const void* owner = nullptr;
    return owner;
}

// True when the manager was made again (the caller attaches its views);
// false when it already was the rig's.
inline bool MakeDisplayManagerFor(const void* rig, const std::vector<ScreenInfo>& screens)
{
    if (ShellBenchmarkDisplayOwner() == rig && DisplayManager::Exists())
        return false;
    if (DisplayManager::Exists())
        DisplayManager::Destroy();
    DisplayManager::Initialize(screens);
    ShellBenchmarkDisplayOwner() = rig;
    return true;
}
