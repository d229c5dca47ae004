// The procedural kit computing a value-noise output against a hand-written
// loop computing the same noise, and reading a cached output with its mips
// against a bare read() of the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Platform/ProceduralTextureKit/Tests/PackageWriter.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Graphics/ProceduralKitArchive.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Two pairs of benchmarks share the image size given here as a power of two: 10 makes 1024 a side,
// 7 makes 128. For the noise, NoiseKit builds and links a package with one noise node before
// timing starts, and the loop pushes, starts and takes its output, while the peer fills a buffer
// from ReferenceValueNoise. For the cache, CachedFile writes a temporary file that both sides read
// in full on each iteration. Pixels are freed inside the timed loops, so that cost counts on both
// sides.
int SizeLog2()
{
    // 1024 a side; the smoke run takes a sixty-fourth of the pixels.
    return BenchmarkDataSize(64) == 64 ? 10 : 7;
}

// Serves the noise kit, through its callbacks, as well as the peer loops, so that neither side
// gains from a different heap. Blocks go back through BenchFree, which names the same memory
// label.
void* BenchMalloc(size_t bytes, size_t alignment)
{
    return VANTU_MALLOC_ALIGNED(kMemProceduralKit, bytes, (int)alignment);
}
void BenchFree(void* p)
{
    VANTU_FREE(kMemProceduralKit, p);
}

struct NoiseKit
{
    ProceduralKitContext* context = nullptr;
    ProceduralKitHandle* handle = nullptr;
    // The bytes handle was made from. As a member they outlive it, since the destructor body
    // releases handle before members are destroyed.
    std::vector<uint8_t> linked;

    NoiseKit()
    {
        PackageWriter writer;
        auto& g = writer.AddGraph("noise");
        // The kit takes its size as a log2 per side, where the peer shifts 1 by it. The seed 7 and
        // the 16 given to the noise node match the peer's seed and frequency, so change them
        // together.
        g.AddInput(1, kProceduralKitInputInteger2, "$outputsize", (float)SizeLog2(), (float)SizeLog2());
        g.AddInput(2, kProceduralKitInputInteger, "$randomseed", 7);
        g.AddOutput(100, g.AddNode(kProceduralKitNodeValueNoise, -1, -1, -1, {16, 0}));
        std::vector<uint8_t> package = writer.Write();
        ProceduralKitLinkerContext* linkerContext = nullptr;
        ProceduralKitLinkerHandle* linker = nullptr;
        proceduralKitLinkerContextInit(&linkerContext, 0x10001, 19);
        proceduralKitLinkerHandleInit(&linker, linkerContext);
        proceduralKitLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
        const void* data = nullptr;
        size_t size = 0;
        proceduralKitLinkerHandleLink(linker, &data, &size);
        // Copied while the linker handle that gave out data still exists; it is released next.
        linked.assign((const uint8_t*)data, (const uint8_t*)data + size);
        proceduralKitLinkerHandleRelease(linker);
        proceduralKitLinkerContextRelease(linkerContext);
        proceduralKitContextInit(&context, nullptr, 0x10004, 0);
        // Set before the handle is made, so that its output buffers come from BenchMalloc and the
        // benchmark can give them to BenchFree.
        proceduralKitContextSetCallback(context, kProceduralKitCallbackMalloc, (void*)&BenchMalloc);
        proceduralKitContextSetCallback(context, kProceduralKitCallbackFree, (void*)&BenchFree);
        proceduralKitHandleInit(&handle, context, linked.data(), 0, 0);
    }
    ~NoiseKit()
    {
        proceduralKitHandleRelease(handle);
        proceduralKitContextRelease(context);
    }
};

void ProceduralValueNoise_Ours(benchmark::State& state)
{
    NoiseKit kit;
    // The output id that NoiseKit passed to AddOutput.
    unsigned uid = 100;
    for (auto _ : state)
    {
        proceduralKitHandlePushOutputs(kit.handle, 2, &uid, 1, nullptr);
        proceduralKitHandleStart(kit.handle, 0);
        ProceduralKitTexture texture;
        if (proceduralKitHandleTakeOutputs(kit.handle, 2, uid, 1, &texture) != 0)
        {
            state.SkipWithError("no output");
            break;
        }
        benchmark::DoNotOptimize(texture.buffer);
        BenchFree(texture.buffer);
    }
}
BENCHMARK(ProceduralValueNoise_Ours)->Unit(benchmark::kMillisecond);

// The obvious loop: the same lattice, smoothing and quantisation straight
// into an RGBA buffer.
void ProceduralValueNoise_Peer(benchmark::State& state)
{
    const int size = 1 << SizeLog2();
    const float frequency = 16;
    const uint32_t seed = 7;
    for (auto _ : state)
    {
        uint8_t* pixels = (uint8_t*)BenchMalloc((size_t)size * size * 4, 16);
        for (int y = 0; y < size; ++y)
        {
            uint8_t* row = pixels + (size_t)y * size * 4;
            for (int x = 0; x < size; ++x)
            {
                float v = ReferenceValueNoise(x, y, size, size, frequency, seed);
                // The clamp keeps the product within a byte, as converting a float out of range is
                // undefined. Adding 0.5 before the fraction is cut rounds to nearest: 0.5 gives
                // 127.5 + 0.5 = 128.
                uint8_t b = (uint8_t)(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f);
                row[x * 4 + 0] = b;
                row[x * 4 + 1] = b;
                row[x * 4 + 2] = b;
                row[x * 4 + 3] = 255;
            }
        }
        benchmark::DoNotOptimize(pixels);
        BenchFree(pixels);
    }
}
BENCHMARK(ProceduralValueNoise_Peer)->Unit(benchmark::kMillisecond);

struct CachedFile
{
    std::string path;
    uint32_t bytes = 0;
    CachedFile()
    {
        CreateFileSystem();
        char pattern[] = "/tmp/vantu-procedural-bench-XXXXXX";
        int descriptor = mkstemp(pattern);
        // mkstemp has put the real name in place of the X's by now, so path must be taken after
        // it.
        path = pattern;
        const int size = 1 << SizeLog2();
        bytes = CalculateImageMipMapSize(size, size, kTexFormatRGBA32, CalculateMipMapCount3D(size, size, 1));
        std::vector<uint8_t> file(20 + bytes, 0x6B);
        ProceduralKitOutputRecord record{};
        record.width = record.height = (uint16_t)size;
        // The file holds the first 16 bytes of the record, 4 bytes with the size of the pixel
        // data, then the pixels, which makes the 20 added to bytes. In the record only width and
        // height are set; the rest is zero.
        memcpy(file.data(), &record, 16);
        memcpy(file.data() + 16, &bytes, 4);
        if (write(descriptor, file.data(), file.size()) != (ssize_t)file.size())
            abort();
        close(descriptor);
    }
    ~CachedFile() { unlink(path.c_str()); }
};

void ProceduralCacheRead_Ours(benchmark::State& state)
{
    CachedFile file;
    for (auto _ : state)
    {
        ProceduralKitOutputRecord record;
        if (!ReadProceduralKitCacheFile(file.path, kTexFormatRGBA32, record))
        {
            state.SkipWithError("not read");
            break;
        }
        benchmark::DoNotOptimize(record.pixels);
        // The pixels belong to the caller after a successful read, so each pass frees them.
        ProceduralKitSystem::OnFree(record.pixels);
    }
}
BENCHMARK(ProceduralCacheRead_Ours)->Unit(benchmark::kMicrosecond);

void ProceduralCacheRead_Peer(benchmark::State& state)
{
    CachedFile file;
    for (auto _ : state)
    {
        int descriptor = open(file.path.c_str(), O_RDONLY);
        uint8_t header[20];
        // The header goes to its own buffer, so that the pixels start at the aligned front of
        // their block. A short read ends the program, so a partial one is not timed as a full one.
        if (read(descriptor, header, 20) != 20)
            abort();
        void* pixels = BenchMalloc(file.bytes, 16);
        if (read(descriptor, pixels, file.bytes) != (ssize_t)file.bytes)
            abort();
        close(descriptor);
        benchmark::DoNotOptimize(pixels);
        BenchFree(pixels);
    }
}
BENCHMARK(ProceduralCacheRead_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
