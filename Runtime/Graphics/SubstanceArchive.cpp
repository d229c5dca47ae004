/*
 * Holds a package's bytes and the linked blocks made from them, keyed by prototype name.
 * PackSubstances stores a block through SaveLinkedData and later takes it back through
 * GetLinkedData, so handles may point into memory this object owns. For that reason the system
 * drops the package's materials before the blocks are freed. The class callbacks tie the life of
 * the procedural-texture system to this class.
 */
#include "Runtime/Graphics/SubstanceArchive.h"

#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

SubstanceArchive::SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Pushed(false), m_PackageData(kMemDynamicArray)
{
}

SubstanceArchive::~SubstanceArchive()
{
    // An archive freed without its clean-up (never registered) still leaves
    // no material pointing at it.
    if (!m_PackageRemoved)
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->RemovePackage(this);
    // Comes after RemovePackage, because a material's handle may still read from these blocks
    // until then.
    FreeLinkedData();
}

void SubstanceArchive::CleanupBeforeDestroy()
{
    // The worker takes the object-table lock while it reads image inputs
    // under the system's job lock: the removal must not hold the table.
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        UnlockObjectTable();
        system->RemovePackage(this);
        // Taken again because the caller entered with the table locked and expects it locked on
        // return.
        LockObjectTable();
    }
    // Keeps the destructor from removing the package a second time.
    m_PackageRemoved = true;
    Super::CleanupBeforeDestroy();
}

void SubstanceArchive::FreeLinkedData()
{
    for (auto& entry : m_LinkedData)
        VANTU_FREE(kMemSubstance, entry.second);
    m_LinkedData.clear();
}

// Stores a copy, so the caller may release its linker memory afterwards. An existing block is
// never replaced, since a handle record may be using it.
int SubstanceArchive::SaveLinkedData(const std::string& prototypeName, const void* data, size_t size)
{
    if (m_LinkedData.find(prototypeName) != m_LinkedData.end())
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return 0;
    }
    // Asks for null on exhaustion, so that a failed allocation becomes a 0 answer and the caller
    // can fall back to a block of its own.
    void* block = AllocateWithLabel(size, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (block == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return 0;
    }
    memcpy(block, data, size);
    m_LinkedData[prototypeName] = block;
    return 1;
}

bool SubstanceArchive::HasLinkedData(const std::string& prototypeName) const
{
    return m_LinkedData.find(prototypeName) != m_LinkedData.end();
}

// The block stays owned by the archive and callers must not free it; null means none is stored.
void* SubstanceArchive::GetLinkedData(const std::string& prototypeName) const
{
    auto it = m_LinkedData.find(prototypeName);
    return it == m_LinkedData.end() ? nullptr : it->second;
}

void SubstanceArchive::PostInitializeClass()
{
    CreateSubstanceSystem(true);
}

void SubstanceArchive::CleanupClass()
{
    DestroySubstanceSystem();
}

template <class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    // The archive transfers no object references, so a remapping pass has nothing to visit.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        // The name is transferred here directly, without the base class's Transfer. The linked
        // blocks are left out, since linking can make them again from the package bytes.
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_PackageData, "m_PackageData");
        transfer.Align();
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(SubstanceArchive)
VANTU_INSTANTIATE_TRANSFER(SubstanceArchive)

VANTU_IMPLEMENT_OBJECT_CLASS(SubstanceArchive, "SubstanceArchive")

VANTU_CORE_CLASS_REGISTRATION(SubstanceArchive)
{
    RegisterClassCallbacks(ClassID(SubstanceArchive), &SubstanceArchive::RegisterClassRecord, nullptr,
                           &SubstanceArchive::PostInitializeClass, &SubstanceArchive::CleanupClass);
}
