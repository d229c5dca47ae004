/*
 * Holds a procedural package's bytes, which are serialized, and a map of linked blocks by
 * prototype name, which are not. The linking code saves a block when a material links alone and
 * later reads it back by the same name. The archive owns those blocks until it dies, and before
 * that the procedural kit system must drop the materials that use it. The system itself is created
 * and destroyed by the class callbacks registered at the end.
 */
#include "Runtime/Graphics/ProceduralKitArchive.h"

#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

ProceduralKitArchive::ProceduralKitArchive(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Pushed(false), m_PackageData(kMemDynamicArray)
{
}

ProceduralKitArchive::~ProceduralKitArchive()
{
    // An archive freed without its clean-up (never registered) still leaves
    // no material pointing at it.
    if (!m_PackageRemoved)
        if (ProceduralKitSystem* system = GetProceduralKitSystem())
            system->RemovePackage(this);
    FreeLinkedData();
}

void ProceduralKitArchive::CleanupBeforeDestroy()
{
    // The worker takes the object-table lock while it reads image inputs
    // under the system's job lock: the removal must not hold the table.
    if (ProceduralKitSystem* system = GetProceduralKitSystem())
    {
        // The object-table lock must be held on entry; it is open only during the removal and is
        // held again before the base class clean-up runs.
        UnlockObjectTable();
        system->RemovePackage(this);
        LockObjectTable();
    }
    // Keeps the destructor from asking the system a second time.
    m_PackageRemoved = true;
    Super::CleanupBeforeDestroy();
}

void ProceduralKitArchive::FreeLinkedData()
{
    for (auto& entry : m_LinkedData)
        VANTU_FREE(kMemProceduralKit, entry.second);
    m_LinkedData.clear();
}

int ProceduralKitArchive::SaveLinkedData(const std::string& prototypeName, const void* data, size_t size)
{
    // The first block stays: a handle record may still point at it, so it is neither replaced nor
    // freed here.
    if (m_LinkedData.find(prototypeName) != m_LinkedData.end())
    {
        WarningString("Trying to save linked procedural kit data to a package that already has it");
        return 0;
    }
    void* block = AllocateWithLabel(size, 32, kMemProceduralKit, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (block == nullptr)
    {
        WarningString("Could not allocate memory for a procedural kit package linked data");
        return 0;
    }
    memcpy(block, data, size);
    // From here the map owns the block. Its size is not stored, so GetLinkedData can return only
    // the pointer.
    m_LinkedData[prototypeName] = block;
    return 1;
}

bool ProceduralKitArchive::HasLinkedData(const std::string& prototypeName) const
{
    return m_LinkedData.find(prototypeName) != m_LinkedData.end();
}

void* ProceduralKitArchive::GetLinkedData(const std::string& prototypeName) const
{
    auto it = m_LinkedData.find(prototypeName);
    return it == m_LinkedData.end() ? nullptr : it->second;
}

void ProceduralKitArchive::PostInitializeClass()
{
    CreateProceduralKitSystem(true);
}

void ProceduralKitArchive::CleanupClass()
{
    DestroyProceduralKitSystem();
}

template <class TransferFunction>
void ProceduralKitArchive::Transfer(TransferFunction& transfer)
{
    // The two fields are a name and raw bytes, with no object references to remap.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_PackageData, "m_PackageData");
        transfer.Align();
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ProceduralKitArchive)
VANTU_INSTANTIATE_TRANSFER(ProceduralKitArchive)

VANTU_IMPLEMENT_OBJECT_CLASS(ProceduralKitArchive, "ProceduralKitArchive")

VANTU_CORE_CLASS_REGISTRATION(ProceduralKitArchive)
{
    RegisterClassCallbacks(ClassID(ProceduralKitArchive), &ProceduralKitArchive::RegisterClassRecord, nullptr,
                           &ProceduralKitArchive::PostInitializeClass, &ProceduralKitArchive::CleanupClass);
}
