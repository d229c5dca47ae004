// The reading kinds of script fields and the reference remap against the
// plain work they stand in for.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// The data every reading pair reads: the 200 basic fields of one instance.
struct ManyFieldsData
{
    ScriptAssetCache record;
    ScriptingObject* instance = nullptr;
    TypeTree tree;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> swapped;

    bool Make()
    {
        if (!StartSharedScriptingRuntime())
            return false;
        record.klass = FixtureClass("ManyFields");
        instance = NewFixtureInstance("ManyFields");
        ScriptingGCHandleNew(instance);
        BuildScriptFieldTree(tree, record.klass, instance, &record);
        bytes = WriteScriptFields(instance, &record);
        swapped = SwapStoredBytes(tree, bytes);
        return true;
    }
};

// Made on first use and kept for the process, as the player keeps its class
// records; null when the script runtime did not start.
template <class Data>
Data* GetData(benchmark::State& state)
{
    static Data* s_Data = nullptr;
    if (s_Data == nullptr)
    {
        s_Data = new Data();
        if (!s_Data->Make())
            s_Data = nullptr;
    }
    if (s_Data == nullptr)
        state.SkipWithError("the script runtime did not start");
    return s_Data;
}

void StreamReadManyFields(benchmark::State& state)
{
    ManyFieldsData* data = GetData<ManyFieldsData>(state);
    if (data == nullptr)
        return;
    SerializeTestBytes source(data->bytes, 4096);
    for (auto _ : state)
    {
        StreamReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, data->bytes.size());
        TransferScriptInstance(transfer, data->instance, data->record.klass, &data->record);
        benchmark::DoNotOptimize(data->instance);
    }
}

// Safe read of data whose stored tree is the current layout.
void ScriptSafeRead_Ours(benchmark::State& state)
{
    ManyFieldsData* data = GetData<ManyFieldsData>(state);
    if (data == nullptr)
        return;
    SerializeTestBytes source(data->bytes, 4096);
    for (auto _ : state)
    {
        SafeReadTransfer transfer(data->tree.Root(), 0, data->bytes.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, data->bytes.size());
        transfer.BeginTransfer("Base", "ManyFields", nullptr, false);
        TransferScriptInstance(transfer, data->instance, data->record.klass, &data->record);
        transfer.EndTransfer();
        benchmark::DoNotOptimize(data->instance);
    }
}
BENCHMARK(ScriptSafeRead_Ours);

void ScriptSafeRead_Peer(benchmark::State& state)
{
    StreamReadManyFields(state);
}
BENCHMARK(ScriptSafeRead_Peer);

// Swapped read of big-endian data; its list is built for every transfer.
void ScriptSwappedRead_Ours(benchmark::State& state)
{
    ManyFieldsData* data = GetData<ManyFieldsData>(state);
    if (data == nullptr)
        return;
    SerializeTestBytes source(data->swapped, 4096);
    for (auto _ : state)
    {
        SwappedReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, data->swapped.size());
        TransferScriptInstance(transfer, data->instance, data->record.klass, &data->record);
        benchmark::DoNotOptimize(data->instance);
    }
}
BENCHMARK(ScriptSwappedRead_Ours);

void ScriptSwappedRead_Peer(benchmark::State& state)
{
    StreamReadManyFields(state);
}
BENCHMARK(ScriptSwappedRead_Peer);

// The engine's functors live in other files than their callers, so neither
// side may inline this one: without noinline the peer's loop guesses the type
// behind the interface and inlines the body, which the remap never can.
struct CountingFunctor : GenerateIDFunctor
{
    int64_t sum = 0;
    [[gnu::noinline]] int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        sum += instanceID;
        return instanceID;
    }
};

// 10,000 references: 5,000 in an array, 5,000 in embedded objects of an array.
struct ManyReferencesData
{
    ScriptAssetCache record;
    ScriptingObject* instance = nullptr;
    ScriptingArray* assets = nullptr;
    ScriptingArray* inners = nullptr;
    size_t targetOffset = 0;

    bool Make()
    {
        if (!StartSharedScriptingRuntime())
            return false;
        record.klass = FixtureClass("ManyReferences");
        instance = NewFixtureInstance("ManyReferences");
        Object* asset = Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault);
        ScriptingObject* wrapper = ScriptingWrapperFor(asset);
        ScriptingGCHandleNew(instance);
        const size_t count = 5000;
        // Locals until the instance holds them: the collector does not look
        // into this record.
        ScriptingArray* assetArray = ScriptingArrayNew(ScriptingObjectGetClass(wrapper), 0, count);
        SetFixtureField(instance, "assets", assetArray);
        ScriptingArray* innerArray = ScriptingArrayNew(FixtureClass("RemapInner"), 0, count);
        SetFixtureField(instance, "inners", innerArray);
        for (size_t i = 0; i < count; ++i)
        {
            SetScriptingArrayObjectElement(assetArray, i, wrapper);
            ScriptingObject* inner = NewFixtureInstance("RemapInner");
            SetFixtureField(inner, "target", wrapper);
            SetScriptingArrayObjectElement(innerArray, i, inner);
        }
        assets = assetArray;
        inners = innerArray;
        ScriptingObject* first = GetScriptingArrayObjectElement(inners, 0);
        targetOffset = (size_t)(FixtureFieldAddress(first, "target") - reinterpret_cast<uint8_t*>(first));
        return true;
    }
};

void ScriptRemap_Ours(benchmark::State& state)
{
    ManyReferencesData* data = GetData<ManyReferencesData>(state);
    if (data == nullptr)
        return;
    CountingFunctor functor;
    for (auto _ : state)
    {
        RemapPPtrTransfer transfer(0, false);
        transfer.SetGenerateIDFunctor(&functor);
        TransferScriptInstance(transfer, data->instance, data->record.klass, &data->record);
    }
    benchmark::DoNotOptimize(functor.sum);
}
BENCHMARK(ScriptRemap_Ours)->Unit(benchmark::kMicrosecond);

// What a caller who knows the instance's layout would write for the same job:
// every reference is still read from the managed object that holds it, handed
// to the functor and stored back when its id changed.
void RemapSlot(GenerateIDFunctor* call, ScriptingObject** slot)
{
    ScriptingObject* wrapper = *slot;
    int32_t instanceID = 0;
    if (wrapper != nullptr)
        std::memcpy(&instanceID, reinterpret_cast<const uint8_t*>(wrapper) + kScriptingWrapperInstanceIDOffset,
                    sizeof(instanceID));
    const int32_t remapped = call->GenerateInstanceID(instanceID, 0x800);
    if (remapped != instanceID)
        *slot = ScriptingObjectForInstanceID(remapped, false);
}

void ScriptRemap_Peer(benchmark::State& state)
{
    ManyReferencesData* data = GetData<ManyReferencesData>(state);
    if (data == nullptr)
        return;
    CountingFunctor functor;
    // Called through its interface, as the remap calls it.
    GenerateIDFunctor* call = &functor;
    benchmark::DoNotOptimize(call);
    for (auto _ : state)
    {
        ScriptingObject** assets = ScriptingArrayObjectElementAddress(data->assets, 0);
        const size_t assetCount = GetScriptingArrayLength(data->assets);
        for (size_t i = 0; i < assetCount; ++i)
            RemapSlot(call, &assets[i]);
        ScriptingObject** inners = ScriptingArrayObjectElementAddress(data->inners, 0);
        const size_t innerCount = GetScriptingArrayLength(data->inners);
        for (size_t i = 0; i < innerCount; ++i)
        {
            if (inners[i] != nullptr)
                RemapSlot(call, reinterpret_cast<ScriptingObject**>(reinterpret_cast<uint8_t*>(inners[i]) +
                                                                    data->targetOffset));
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(functor.sum);
}
BENCHMARK(ScriptRemap_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
