#pragma once

#include "Runtime/Startup/ModuleInterfaceRegistry.h"

// Registers a test's own implementation of a module interface (or none, with
// null) for the life of the scope, and puts back what was registered before:
// a test that fails half-way leaves no fake behind for the next one.
template <class Interface>
class ScopedModuleInterface
{
public:
    explicit ScopedModuleInterface(Interface* instance) : m_Previous(GetModuleInterface<Interface>())
    {
        SetModuleInterface<Interface>(instance);
    }
    ~ScopedModuleInterface() { SetModuleInterface<Interface>(m_Previous); }
    ScopedModuleInterface(const ScopedModuleInterface&) = delete;
    ScopedModuleInterface& operator=(const ScopedModuleInterface&) = delete;

private:
    Interface* m_Previous;
};
