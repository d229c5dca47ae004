#pragma once

#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Strings/ConstString.h"

// What a level's shared-assets file preloads: its assets, and the names of
// the asset bundles whose assets the level needs.
class PreloadData : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(PreloadData, NamedObject, PreloadData)

public:
    PreloadData(MemLabelIdentifier label, ObjectCreationMode mode);
    bool ClassFlagQuery() const override { return true; }

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<PPtr<Object>> m_Assets;
    std::vector<ConstString> m_Dependencies;
};
