#pragma once

#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Player/AssetBundle.h"

// The operation behind a script's request to make a bundle from memory: the
// bundle once it is read (a reference that loads it on demand) and whether
// its data is checked against this player before it is used.
class AssetBundleCreateOperation : public AsyncOperation
{
public:
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }

    PPtr<AssetBundle> assetBundle;
    bool checkCompatibility = true;
};
