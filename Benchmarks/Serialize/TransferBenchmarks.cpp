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
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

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

struct Point3
{
    float x = 0, y = 0, z = 0;
    static const char* GetTypeString() { return "Point3"; }
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(x, "x");
        t.Transfer(y, "y");
        t.Transfer(z, "z");
    }
};

// A mesh-like asset: a name, a few scalars, an array of points and indices.
struct MixedHolder
{
    std::string m_Name = "mixed";
    int32_t m_A = 1;
    float m_B = 2;
    uint8_t m_C = 3;
    dynamic_array<Point3> m_Points{kMemTempAlloc};
    dynamic_array<uint16_t> m_Indices{kMemTempAlloc};
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Name, "m_Name");
        t.Align();
        t.Transfer(m_A, "m_A");
        t.Transfer(m_B, "m_B");
        t.Transfer(m_C, "m_C");
        t.Align();
        t.Transfer(m_Points, "m_Points");
        t.Transfer(m_Indices, "m_Indices");
        t.Align();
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
    transfer.BeginTransfer("Base", "Mixed", nullptr, false);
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

MixedHolder MakeMixed()
{
    MixedHolder holder;
    holder.m_Points.ResizeFilled(20000, Point3());
    holder.m_Indices.ResizeFilled(60000, 0);
    for (size_t i = 0; i < holder.m_Points.size(); ++i)
        holder.m_Points[i].x = (float)i;
    return holder;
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

void StreamRead1MFloats_Peer(benchmark::State& state)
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
BENCHMARK(StreamRead1MFloats_Peer);

void SafeReadIdentical_Ours(benchmark::State& state)
{
    MixedHolder source = MakeMixed();
    Stream stream(source);
    TypeTree tree;
    {
        TypeTreeTransfer generate(tree, 0, &source, (int32_t)sizeof(source));
        generate.BeginTransfer("Base", "Mixed", &source, 0);
        source.Transfer(generate);
        generate.EndTransfer();
    }
    MixedHolder target;
    for (auto _ : state)
    {
        SafeRead(target, stream, tree);
        benchmark::DoNotOptimize(target.m_Points.data());
    }
}
BENCHMARK(SafeReadIdentical_Ours);

void SafeReadIdentical_Peer(benchmark::State& state)
{
    MixedHolder source = MakeMixed();
    Stream stream(source);
    MixedHolder target;
    for (auto _ : state)
    {
        StreamRead(target, stream);
        benchmark::DoNotOptimize(target.m_Points.data());
    }
}
BENCHMARK(SafeReadIdentical_Peer);
}  // namespace
