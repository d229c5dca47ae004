#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with the player and asset loading.
class AssetBundleManifest : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(AssetBundleManifest, NamedObject, AssetBundleManifest)

public:
    AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode);
};
