#pragma once

// What a class's source file needs to implement its registration:
//
//   VANTU_IMPLEMENT_OBJECT_CLASS(Camera, "Camera")
//
//   VANTU_CORE_CLASS_REGISTRATION(Camera)
//   {
//       RegisterClassCallbacks(ClassID(Camera), &Camera::RegisterClassRecord, nullptr, nullptr, nullptr);
//   }
//
// Classes of optional modules go into their module's VANTU_MODULE_CLASS_LIST
// instead (Runtime/Startup/RegistrationLists.h).

#include <new>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/RegistrationLists.h"

// Allocates an object of the class under the label and constructs it. The
// object is freed with the label kept in its header (Object::DeleteObject).
template <class T>
Object* ConstructObjectWithLabel(MemLabelIdentifier label, ObjectCreationMode mode)
{
    constexpr int align = alignof(T) > 16 ? (int)alignof(T) : 16;
    void* storage = AllocateWithLabel(sizeof(T), align, label, kAllocateOptionNone, "", __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) T(label, mode);
}

#define VANTU_IMPLEMENT_OBJECT_CLASS_WITH_FACTORY(Type, Name, IsAbstract, FactoryBody)                         \
    const char* Type::GetClassStringStatic()                                                                   \
    {                                                                                                          \
        return Name;                                                                                           \
    }                                                                                                          \
    Object* Type::Factory(MemLabelIdentifier label, ObjectCreationMode mode)                                   \
    {                                                                                                          \
        FactoryBody                                                                                            \
    }                                                                                                          \
    void Type::RegisterClassRecord()                                                                           \
    {                                                                                                          \
        if (Object::FindClassRecord(Super::kClassID) == nullptr)                                               \
            Super::RegisterClassRecord();                                                                      \
        Object::RegisterClass(kClassID, Super::kClassID, Name, (int)sizeof(Type), &Type::Factory, IsAbstract); \
    }

// A class whose objects can be produced by class id.
#define VANTU_IMPLEMENT_OBJECT_CLASS(Type, Name) \
    VANTU_IMPLEMENT_OBJECT_CLASS_WITH_FACTORY(Type, Name, false, return ConstructObjectWithLabel<Type>(label, mode);)

// An abstract class: registered, but producing it yields nothing.
#define VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Type, Name) \
    VANTU_IMPLEMENT_OBJECT_CLASS_WITH_FACTORY(Type, Name, true, (void)label; (void)mode; return nullptr;)
