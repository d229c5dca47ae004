/*
 * Serializes a named list of asset references with its dependency names and registers the class;
 * one Transfer template serves reading and writing, so its call order is the stored layout.
 */
#include "Runtime/Player/PreloadData.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/VirtualTransfers.h"

PreloadData::PreloadData(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Assets(kMemDynamicArray)
{
}

template <class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    // The name's length varies, so padding comes before the array.
    transfer.Align();
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(PreloadData)

VANTU_IMPLEMENT_OBJECT_CLASS(PreloadData, "PreloadData")

VANTU_CORE_CLASS_REGISTRATION(PreloadData)
{
    RegisterClassCallbacks(ClassID(PreloadData), &PreloadData::RegisterClassRecord, nullptr, nullptr, nullptr);
}
