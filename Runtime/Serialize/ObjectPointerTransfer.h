#pragma once

// Fields that hold live object pointers are stored as object references
// ("PPtr<Class>"). Heavy templates: include only where transfer bodies are
// instantiated.

#include <type_traits>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace ObjectPointerTransferDetail
{
template <class TransferFunction>
inline constexpr bool kIsReading =
    std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, SwappedReadTransfer> ||
    std::is_same_v<TransferFunction, SafeReadTransfer>;
template <class TransferFunction>
inline constexpr bool kIsRemapping = std::is_same_v<TransferFunction, RemapPPtrTransfer>;
}  // namespace ObjectPointerTransferDetail

// The object a reference read from stored data names, or null when it names
// nothing that can be had or an object of another class (damaged data). On the
// loading thread the persistent manager's threaded path answers.
template <class T>
T* ResolveObjectReference(int instanceID, uint32_t options)
{
    if (instanceID == 0)
        return nullptr;
    bool threaded = (options & TransferOption::FromFile) != 0 && (options & TransferOption::LoadingThread) != 0;
    Object* object = Object::ReadObjectByInstanceID(instanceID, threaded);
    if (object == nullptr || !Object::IsDerivedFrom(object->GetCachedClassID(), T::kClassID))
        return nullptr;
    return static_cast<T*>(object);
}

// One pointer field. Remapping stores the object of a changed id back.
template <class T, class TransferFunction>
void TransferObjectPointer(TransferFunction& transfer, T*& pointer, const char* name, uint32_t metaFlags)
{
    using namespace ObjectPointerTransferDetail;
    PPtr<T> reference(pointer);
    int before = reference.GetInstanceID();
    transfer.Transfer(reference, name, metaFlags);
    if constexpr (kIsReading<TransferFunction>)
        pointer = ResolveObjectReference<T>(reference.GetInstanceID(), transfer.GetOptions());
    else if constexpr (kIsRemapping<TransferFunction>)
    {
        if (reference.GetInstanceID() != before)
            pointer = ResolveObjectReference<T>(reference.GetInstanceID(), 0);
    }
}

// An array of pointer fields, stored as "vector" of references.
template <class T, class TransferFunction>
void TransferObjectPointerArray(TransferFunction& transfer, dynamic_array<T*>& pointers, const char* name,
                                uint32_t metaFlags)
{
    using namespace ObjectPointerTransferDetail;
    dynamic_array<PPtr<T>> references(kMemTempAlloc);
    if constexpr (!std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        references.reserve(pointers.size());
        for (T* pointer : pointers)
            references.push_back(PPtr<T>(pointer));
    }
    transfer.Transfer(references, name, metaFlags);
    if constexpr (kIsReading<TransferFunction>)
    {
        pointers.resize_uninitialized(references.size());
        for (size_t i = 0; i < references.size(); ++i)
            pointers[i] = ResolveObjectReference<T>(references[i].GetInstanceID(), transfer.GetOptions());
    }
    else if constexpr (kIsRemapping<TransferFunction>)
    {
        for (size_t i = 0; i < references.size(); ++i)
        {
            int id = references[i].GetInstanceID();
            if (id != (pointers[i] != nullptr ? pointers[i]->GetInstanceID() : 0))
                pointers[i] = ResolveObjectReference<T>(id, 0);
        }
    }
}
