// Script-field serialization against the work a hand-written copy would do.
#include <benchmark/benchmark.h>
#include <mono/metadata/object.h>

#include <cstring>
#include <vector>

#include "Runtime/Files/CacheWriterBase.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// The class records live for the process, as the player's do.
ScriptAssetCache* Record(ScriptAssetCache& record, const char* className)
{
    record.klass = FixtureClass(className);
    return &record;
}

// A memory stream of 1 MiB blocks kept from one run to the next, as a file
// cacher keeps its blocks: the stream's own cost stays out of the figure.
class ReusedBlocksWriter : public CacheWriterBase
{
public:
    enum
    {
        kBlockSize = 1 << 20,
        kBlockCount = 8
    };
    ReusedBlocksWriter() : m_Storage(kBlockSize * kBlockCount)
    {
        for (int i = 0; i < kBlockCount; ++i)
            m_Blocks[i] = m_Storage.data() + (size_t)i * kBlockSize;
    }
    bool SetWrittenLength(uint64_t length) override
    {
        m_Length = length;
        return true;
    }
    bool LockBlock(uint64_t block, uint8_t*& begin, uint8_t*& end) override
    {
        if (block >= kBlockCount)
        {
            begin = end = nullptr;
            return false;
        }
        begin = m_Blocks[block];
        end = begin + kBlockSize;
        return true;
    }
    void UnlockBlock(uint64_t) override {}
    uint64_t GetBlockSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "bench"; }
    uint64_t GetFileSize() const override { return m_Length; }
    uint8_t** GetBlocks() { return m_Blocks; }

private:
    std::vector<uint8_t> m_Storage;
    uint8_t* m_Blocks[kBlockCount];
    uint64_t m_Length = 0;
};

// A float[1 << 20] field written then read back.
void ScriptFloatArray_Ours(benchmark::State& state)
{
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return;
    }
    static ScriptAssetCache s_Record;
    ScriptAssetCache* record = Record(s_Record, "BigArray");
    ScriptingObject* instance = NewFixtureInstance("BigArray");
    ReusedBlocksWriter cacher;
    for (auto _ : state)
    {
        // Written into memory blocks and read back from the same blocks.
        StreamWriteTransfer write(0);
        write.GetCachedWriter().Init(&cacher);
        TransferScriptInstance(write, instance, record->klass, record);
        uint64_t length = write.GetCachedWriter().GetPosition();
        write.GetCachedWriter().Complete();
        MemoryCacherReadBlocks blocks(cacher.GetBlocks(), length, ReusedBlocksWriter::kBlockSize);
        StreamReadTransfer read(0, kMemTempAlloc);
        read.GetCachedReader().Init(&blocks, 0, length);
        TransferScriptInstance(read, instance, record->klass, record);
        benchmark::DoNotOptimize(instance);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 2 * (4 << 20));
}
BENCHMARK(ScriptFloatArray_Ours)->Unit(benchmark::kMicrosecond);

void ScriptFloatArray_Peer(benchmark::State& state)
{
    std::vector<float> managed(1 << 20, 1.0f);
    std::vector<uint8_t> bytes(managed.size() * sizeof(float));
    for (auto _ : state)
    {
        std::memcpy(bytes.data(), managed.data(), bytes.size());
        std::memcpy(managed.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(managed.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 2 * (4 << 20));
}
BENCHMARK(ScriptFloatArray_Peer)->Unit(benchmark::kMicrosecond);

// Reading 200 fields of basic types from a stream, against storing the same
// bytes straight at the fields' offsets, found once beforehand: what a
// hand-written reader that trusts the layout would do.
void ScriptManyFieldsRead_Ours(benchmark::State& state)
{
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return;
    }
    static ScriptAssetCache s_Record;
    ScriptAssetCache* record = Record(s_Record, "ManyFields");
    ScriptingObject* instance = NewFixtureInstance("ManyFields");
    std::vector<uint8_t> bytes = WriteScriptFields(instance, record);
    SerializeTestBytes source(bytes, 4096);
    for (auto _ : state)
    {
        StreamReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        TransferScriptInstance(transfer, instance, record->klass, record);
        benchmark::DoNotOptimize(instance);
    }
}
BENCHMARK(ScriptManyFieldsRead_Ours);

void ScriptManyFieldsRead_Peer(benchmark::State& state)
{
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return;
    }
    ScriptingClass* klass = FixtureClass("ManyFields");
    ScriptingObject* instance = NewFixtureInstance("ManyFields");
    std::vector<uint8_t> bytes = WriteScriptFields(instance);
    dynamic_array<ScriptingField*> fields(kMemTempAlloc);
    ScriptingClassGetFields(klass, fields);
    std::vector<int> sizes;
    std::vector<size_t> offsets;
    for (ScriptingField* field : fields)
    {
        offsets.push_back((size_t)ScriptingFieldGetOffset(field));
        int code = ScriptingTypeGetTypeCode(ScriptingFieldGetType(field));
        sizes.push_back(code == kScriptingTypeInt64 || code == kScriptingTypeDouble ? 8
                        : code == kScriptingTypeInt16                               ? 2
                        : code == kScriptingTypeByte                                ? 1
                                                                                    : 4);
    }
    SerializeTestBytes source(bytes, 4096);
    for (auto _ : state)
    {
        // The same reader, the same bytes, a direct store per field (basic
        // fields hold no references, so no write barrier is needed).
        CachedReader reader;
        reader.Init(source.Cacher(), 0, bytes.size());
        char* memory = reinterpret_cast<char*>(instance);
        for (size_t i = 0; i < fields.size(); ++i)
        {
            reader.Read(memory + offsets[i], (size_t)sizes[i]);
            if (sizes[i] < 4)
                reader.Align();
        }
        benchmark::DoNotOptimize(instance);
    }
}
BENCHMARK(ScriptManyFieldsRead_Peer);
}  // namespace
