// The reading kinds of script fields and the reference remap against the
// plain work they stand in for.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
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

struct CountingFunctor : GenerateIDFunctor
{
    int64_t sum = 0;
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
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
    std::vector<int32_t> ids;

    bool Make()
    {
        if (!StartSharedScriptingRuntime())
            return false;
        record.klass = FixtureClass("ManyReferences");
        instance = NewFixtureInstance("ManyReferences");
        Object* asset = Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault);
        ScriptingObject* wrapper = ScriptingWrapperFor(asset);
        const size_t count = 5000;
        ScriptingArray* assets = ScriptingArrayNew(ScriptingObjectGetClass(wrapper), 0, count);
        ScriptingArray* inners = ScriptingArrayNew(FixtureClass("RemapInner"), 0, count);
        for (size_t i = 0; i < count; ++i)
        {
            SetScriptingArrayObjectElement(assets, i, wrapper);
            ScriptingObject* inner = NewFixtureInstance("RemapInner");
            SetFixtureField(inner, "target", wrapper);
            SetScriptingArrayObjectElement(inners, i, inner);
        }
        SetFixtureField(instance, "assets", assets);
        SetFixtureField(instance, "inners", inners);
        ids.assign(2 * count, asset->GetInstanceID());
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

void ScriptRemap_Peer(benchmark::State& state)
{
    ManyReferencesData* data = GetData<ManyReferencesData>(state);
    if (data == nullptr)
        return;
    CountingFunctor functor;
    // Called through its interface, as the remap calls it: a loop the
    // compiler sees the functor's type in would inline the call away.
    GenerateIDFunctor* call = &functor;
    benchmark::DoNotOptimize(call);
    for (auto _ : state)
    {
        for (int32_t& id : data->ids)
            id = call->GenerateInstanceID(id, 0x800);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(functor.sum);
}
BENCHMARK(ScriptRemap_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
