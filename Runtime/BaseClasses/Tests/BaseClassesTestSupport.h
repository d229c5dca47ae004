#pragma once

#include <new>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/MemoryManager.h"

// Runs the start-up sequence of the class registry and the message table once
// per test process: the class list, InitializeAllClasses, the message ids, the
// initialize and post-initialize callbacks and the message table.
void EnsureEngineClassesInitialized();

// Collects the first line of every error logged while it exists.
class BaseClassesLogCapture
{
public:
    BaseClassesLogCapture();
    ~BaseClassesLogCapture();
    const std::vector<std::string>& Errors() const { return m_Errors; }

private:
    std::vector<std::string> m_Errors;
};

// Makes an object of a C++ class the way a factory does and gives it the next
// run-time id (tests use it for classes that override hooks).
template <class T>
T* MakeLiveObject()
{
    void* storage = AllocateWithLabel(sizeof(T), 16, kMemBaseObject, kAllocateOptionNone, "", __LINE__);
    T* object = new (storage) T(kMemBaseObject, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(object);
    return object;
}

// The same with a chosen id, as the persistent manager enters file objects.
template <class T>
T* MakeLiveObjectWithID(int instanceID)
{
    void* storage = AllocateWithLabel(sizeof(T), 16, kMemBaseObject, kAllocateOptionNone, "", __LINE__);
    T* object = new (storage) T(kMemBaseObject, kCreateObjectDefault);
    object->SetInstanceID(instanceID);
    LockObjectTable();
    Object::SetCachedClassIDAndInsert(object);
    UnlockObjectTable();
    return object;
}
