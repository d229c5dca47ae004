#pragma once

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Physics/PhysicsManager.h"

// The physics manager the benchmarks step: the one in the manager table, or
// one made and installed there once for the whole program.
inline PhysicsManager& BenchmarkPhysicsManager()
{
    static PhysicsManager* manager = nullptr;
    if (manager == nullptr)
    {
        EnsureEngineClassesInitialized();
        if (Object* existing = GetManagerFromTable(kPhysicsManagerSlot))
            manager = static_cast<PhysicsManager*>(existing);
        else
        {
            manager = MakeLiveObject<PhysicsManager>();
            SetManagerSlot(kPhysicsManagerSlot, manager);
            manager->OnAfterLoad(0);
        }
    }
    return *manager;
}
