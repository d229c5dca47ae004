// Reading serialized objects: a stream read of a large float array against a
// plain copy of its bytes, and a safe read of an unchanged layout against the
// stream read of the same object.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Files/CacheReaderBase.h"
#include "Runtime/Files/CacheWriterBase.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
const size_t kFloatCount = 1000000;

struct FloatHolder
{
    int32_t m_Flags = 0;
    dynamic_array<float> m_Values{kMemTempAlloc};
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Flags, "m_Flags");
        t.Transfer(m_Values, "m_Values");
    }
};

// A contiguous stream seen as large blocks, as a loaded file is.
struct Stream
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
    std::unique_ptr<MemoryCacherReadBlocks> cacher;
    static const uint64_t kBlockSize = 1 << 16;

    template <class T>
    explicit Stream(T& object)
    {
        BlockMemoryCacheWriter writer(kMemTempAlloc);
        StreamWriteTransfer transfer(0);
        transfer.GetCachedWriter().Init(&writer);
        object.Transfer(transfer);
        uint64_t length = transfer.GetCachedWriter().GetPosition();
        transfer.GetCachedWriter().Complete();
        bytes.resize(((length + kBlockSize) / kBlockSize) * kBlockSize);
        MemoryCacherReadBlocks source(writer.GetBlocks(), length, BlockMemoryCacheWriter::kBlockSize);
        source.DirectRead(bytes.data(), 0, length);
        for (size_t i = 0; i < bytes.size(); i += kBlockSize)
            blocks.push_back(bytes.data() + i);
        cacher.reset(new MemoryCacherReadBlocks(blocks.data(), length, kBlockSize));
        size = length;
    }
    uint64_t size = 0;
};

template <class T>
void StreamRead(T& object, Stream& stream)
{
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(stream.cacher.get(), 0, stream.size);
    object.Transfer(transfer);
    transfer.GetCachedReader().End();
}

template <class T>
void SafeRead(T& object, Stream& stream, const TypeTree& tree)
{
    SafeReadTransfer transfer(tree.Root(), 0, stream.size, 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(stream.cacher.get(), 0, stream.size);
    transfer.BeginTransfer("Base", "Record", nullptr, false);
    object.Transfer(transfer);
    transfer.EndTransfer();
    transfer.GetCachedReader().End();
}

FloatHolder MakeFloats()
{
    FloatHolder holder;
    holder.m_Values.ResizeFilled(kFloatCount, 0.0f);
    for (size_t i = 0; i < kFloatCount; ++i)
        holder.m_Values[i] = (float)i;
    return holder;
}

// The tests' record grown to the size of a loaded asset: an array of 20000
// small structs and a list of 60000 indices.
SerializeTestRecord MakeMixed()
{
    SerializeTestRecord record;
    record.name = "mixed";
    record.items.resize(20000);
    for (size_t i = 0; i < record.items.size(); ++i)
        record.items[i].id = (int32_t)i;
    record.nested.assign(1, std::vector<int16_t>(60000, 0));
    return record;
}

void StreamRead1MFloats_Ours(benchmark::State& state)
{
    FloatHolder source = MakeFloats();
    Stream stream(source);
    FloatHolder target;
    for (auto _ : state)
    {
        StreamRead(target, stream);
        benchmark::DoNotOptimize(target.m_Values.data());
    }
}
BENCHMARK(StreamRead1MFloats_Ours);

void StreamRead1MFloats_Bound(benchmark::State& state)
{
    FloatHolder source = MakeFloats();
    Stream stream(source);
    std::vector<float> target(kFloatCount);
    for (auto _ : state)
    {
        std::memcpy(target.data(), stream.bytes.data() + 8, kFloatCount * sizeof(float));
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(StreamRead1MFloats_Bound);

void SafeReadIdentical_Ours(benchmark::State& state)
{
    SerializeTestRecord source = MakeMixed();
    Stream stream(source);
    const TypeTree& tree = SerializeTestRecordTree();
    SerializeTestRecord target;
    for (auto _ : state)
    {
        SafeRead(target, stream, tree);
        benchmark::DoNotOptimize(target.items.data());
    }
}
BENCHMARK(SafeReadIdentical_Ours);

// The peer: the stream read of the same object, which trusts the layout the
// safe read has to check first.
void SafeReadIdentical_Peer(benchmark::State& state)
{
    SerializeTestRecord source = MakeMixed();
    Stream stream(source);
    SerializeTestRecord target;
    for (auto _ : state)
    {
        StreamRead(target, stream);
        benchmark::DoNotOptimize(target.items.data());
    }
}
BENCHMARK(SafeReadIdentical_Peer);

// A bound, not a competitor: a copy of the same bytes.
void SafeReadIdentical_Bound(benchmark::State& state)
{
    SerializeTestRecord source = MakeMixed();
    Stream stream(source);
    std::vector<uint8_t> target(stream.size);
    for (auto _ : state)
    {
        std::memcpy(target.data(), stream.bytes.data(), stream.size);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SafeReadIdentical_Bound);
}  // namespace
