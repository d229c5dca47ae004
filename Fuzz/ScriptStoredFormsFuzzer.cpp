// The script manager's and script assets' stored forms come from data files:
// every count and string length in them is outside input. Each input is read
// as both, through the stream read in either byte order and the safe read
// over the class's own tree, and as a script of the older layout whose
// assembly identifier is converted. A manager that was read keeps its
// scripts ascending, each once.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/Tests/ScriptAssetVersion1.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferOptions.h"

namespace
{
void Check(ScriptManager& manager)
{
    const auto& scripts = manager.GetScripts();
    for (size_t i = 1; i < scripts.size(); ++i)
    {
        if (scripts[i - 1].GetInstanceID() >= scripts[i].GetInstanceID())
            __builtin_trap();
    }
}
void Check(ScriptAsset&) {}

template <class T>
void ReadAll(const std::vector<uint8_t>& bytes)
{
    auto check = [](T& object) { Check(object); };
    FuzzReadObject(bytes, &T::VirtualTransferStreamRead, check);
    FuzzReadObject(bytes, &T::VirtualTransferSwappedRead, check);
    FuzzSafeReadObject<T>(bytes, FuzzTreeOf<T>(), 0, check);
    FuzzSafeReadObject<T>(bytes, FuzzTreeOf<T>(), TransferOption::SwapBytes, check);
}

const TypeTree& Version1Tree()
{
    static TypeTree tree;
    static bool made = false;
    if (!made)
    {
        ScriptAssetVersion1 old;
        old.GenerateTree(tree);
        made = true;
    }
    return tree;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    ScriptManager* manager = NewFuzzObject<ScriptManager>();
    manager->AddScript(10);
    manager->AddScript(4);
    manager->GetAssemblyNames() = {"VantuEngine.dll", "", "Assembly - CSharp.dll"};
    std::vector<uint8_t> bytes = WriteFuzzObject(*manager);
    VantuFuzzWriteSeed(folder, "manager", bytes.data(), bytes.size());
    DeleteFuzzObject(manager);

    ScriptAsset* script = NewFuzzObject<ScriptAsset>();
    script->SetName("Player");
    script->Init("", "PlayerMotor", "Game", "Assembly - CSharp.dll", false);
    script->SetExecutionOrder(-100);
    bytes = WriteFuzzObject(*script);
    VantuFuzzWriteSeed(folder, "script", bytes.data(), bytes.size());
    DeleteFuzzObject(script);

    ScriptAssetVersion1 old;
    old.identifier = "Vantu Engine Special";
    bytes = SerializeWrite(old);
    VantuFuzzWriteSeed(folder, "script-version1", bytes.data(), bytes.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadAll<ScriptManager>(bytes);
    ReadAll<ScriptAsset>(bytes);
    auto none = [](ScriptAsset&) {};
    FuzzSafeReadObject<ScriptAsset>(bytes, Version1Tree(), 0, none);
    FuzzSafeReadObject<ScriptAsset>(bytes, Version1Tree(), TransferOption::SwapBytes, none);
    return 0;
}
