#include "Runtime/Terrain/TreeWindAsset.h"

#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/Serialize/VirtualTransfers.h"

TreeWindAsset::TreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_ParamsCRC(0), m_CRCStale(1)
{
}

template <class TransferFunction>
void TreeWindAsset::Transfer(TransferFunction& transfer)
{
    // The NamedObject part, written out here: its body is compiled with the
    // object transfers, not where derived classes could instantiate it.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_Wind, "m_Wind");
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Stored data without the record leaves the parameters, and so the CRC, as they were.
        if (transfer.DidReadLastProperty())
            m_CRCStale = 1;
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> ||
                       std::is_same_v<TransferFunction, SwappedReadTransfer>)
        m_CRCStale = 1;
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(TreeWindAsset)

uint32_t TreeWindAsset::GetParamsCRC()
{
    if (m_CRCStale != 0)
    {
        // In stored order: the record, the anchor, the maximum length, the options.
        const uint8_t* bytes = m_Wind.GetParameterBytes();
        uint32_t crc = CRC32Begin();
        crc = CRC32Update(crc, bytes, kTreeWindParamsBytes);
        crc = CRC32Update(crc, bytes + kTreeWindParamsBytes, 12);
        crc = CRC32Update(crc, bytes + kTreeWindParamsBytes + 12, 4);
        crc = CRC32Update(crc, bytes + kTreeWindParamsBytes + 16, kTreeWindOptionCount);
        m_ParamsCRC = CRC32Finish(crc);
        m_CRCStale = 0;
    }
    return m_ParamsCRC;
}

VANTU_IMPLEMENT_OBJECT_CLASS(TreeWindAsset, "TreeWindAsset")

VANTU_CORE_CLASS_REGISTRATION(TreeWindAsset)
{
    RegisterClassCallbacks(ClassID(TreeWindAsset), &TreeWindAsset::RegisterClassRecord, nullptr, nullptr, nullptr);
}
