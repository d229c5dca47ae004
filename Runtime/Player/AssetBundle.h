#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with the player and asset loading.
class AssetBundle : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(AssetBundle, NamedObject, AssetBundle)

public:
    AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode);
    bool ClassFlagQuery() const override { return true; }
};
