// The stored fields of script components read back through the native
// stream kind, the swapped kind and the safe kind (over the class's own type
// tree). Script components come from data files and bundles, so every count
// and length in them is outside input.
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// Classes that between them hold every field form: all element types as
// fields and arrays, embedded objects, structs, lists and object arrays.
const char* const kClasses[] = {"EveryType", "Embedded", "SmallArrays", "NullFields"};

ScriptAssetCache* ClassRecord(int index)
{
    // One record per class for the whole run, so the cached lists are the
    // ones every read shares, as in the player.
    static ScriptAssetCache s_Records[4];
    ScriptAssetCache& record = s_Records[index];
    if (record.klass == nullptr)
        record.klass = FixtureClass(kClasses[index]);
    return &record;
}
// The tree each class's safe read matches the bytes against.
const TypeTree& ClassTree(int index)
{
    static TypeTree* s_Trees[4] = {};
    if (s_Trees[index] == nullptr)
    {
        s_Trees[index] = new TypeTree();
        BuildScriptFieldTree(*s_Trees[index], FixtureClass(kClasses[index]));
    }
    return *s_Trees[index];
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    if (!StartSharedScriptingRuntime())
        return;
    for (int i = 0; i < 4; ++i)
    {
        ScriptingObject* instance = NewFixtureInstance(kClasses[i]);
        // A first write fills the null objects it meets, so the second holds more.
        WriteScriptFields(instance);
        std::vector<uint8_t> bytes = WriteScriptFields(instance);
        std::string name = std::string("fields-") + kClasses[i];
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!StartSharedScriptingRuntime())
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    // Every class reads the bytes; the one the first byte picks reads through
    // its cached lists, the others through lists built for the call.
    int index = size > 0 ? data[0] % 4 : 0;
    for (int i = 0; i < 4; ++i)
    {
        ScriptingObject* instance = NewFixtureInstance(kClasses[i]);
        ReadScriptFields(instance, bytes, i == index ? ClassRecord(i) : nullptr);
    }
    // The picked class also reads the bytes as data of the other byte order
    // and as data its own tree describes, in either byte order.
    ScriptingObject* instance = NewFixtureInstance(kClasses[index]);
    SwappedReadScriptFields(instance, bytes, ClassRecord(index));
    SafeReadScriptFields(instance, bytes, ClassTree(index), 0, ClassRecord(index));
    SafeReadScriptFields(instance, bytes, ClassTree(index), TransferOption::SwapBytes, ClassRecord(index));
    // The values of the wrappers collected meanwhile are freed, as in a frame of the player.
    ProcessReleasedScriptWrapperValues();
    return 0;
}
