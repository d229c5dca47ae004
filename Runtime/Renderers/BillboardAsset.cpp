/*
 * Moves a billboard asset's fields through one templated Transfer and registers the class with the
 * engine. The order, names and alignment of the calls form the stored layout, so reordering them
 * changes how existing data is read. Array contents are not checked against each other here.
 */
#include "Runtime/Renderers/BillboardAsset.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Renderers/RendererBounds.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"

BillboardAsset::BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Data(label) {}

template <class TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    // The NamedObject part, written out here: its body is compiled with the
    // object transfers, not where derived classes could instantiate it.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_Data.width, "width");
    transfer.Transfer(m_Data.bottom, "bottom");
    transfer.Transfer(m_Data.height, "height");
    // Runs only for transfers that read, so writing puts out the three values exactly as they are
    // in memory.
    if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
        for (float* value : {&m_Data.width, &m_Data.bottom, &m_Data.height})
            KeepFiniteStoredValue(*value);
    transfer.Transfer(m_Data.imageTexCoords, "imageTexCoords");
    transfer.Transfer(m_Data.rotated, "rotated");
    // Single-byte flags can end at an odd offset, so the alignment is restored before the vertex
    // floats.
    transfer.Align();
    transfer.Transfer(m_Data.vertices, "vertices");
    transfer.Align();
    transfer.Transfer(m_Data.indices, "indices");
    transfer.Align();
    transfer.Transfer(m_Data.material, "material");
}

VANTU_INSTANTIATE_TRANSFER(BillboardAsset)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(BillboardAsset)

VANTU_IMPLEMENT_OBJECT_CLASS(BillboardAsset, "BillboardAsset")

VANTU_CORE_CLASS_REGISTRATION(BillboardAsset)
{
    RegisterClassCallbacks(ClassID(BillboardAsset), &BillboardAsset::RegisterClassRecord, nullptr, nullptr, nullptr);
}
