#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Terrain/TreeWind.h"

// A tree's wind description as it comes from its asset file: the parameter
// part of a TreeWind (its state is never advanced here). Trees whose
// parameter bytes are equal share running winds, found by the CRC-32 the
// asset caches.
class TreeWindAsset : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(TreeWindAsset, NamedObject, TreeWindAsset)

public:
    TreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The CRC-32 of the 1376 parameter bytes, computed again after a read.
    uint32_t GetParamsCRC();
    // After writing m_Wind's parameters directly.
    void SetParamsChanged() { m_CRCStale = 1; }

    TreeWind m_Wind;

private:
    uint32_t m_ParamsCRC;
    uint8_t m_CRCStale;
};
