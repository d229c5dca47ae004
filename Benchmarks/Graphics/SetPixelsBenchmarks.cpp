// New pixels for a 512x512 texture with its mipmaps every frame: SetPixels32
// and Apply with the mipmaps rebuilt, against the developer's own copy, a
// plain 2x2 average per level and an upload of every level.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"

namespace
{
// Both benchmarks give a texture the same image on each iteration and end it with glFinish, so
// that the time includes the finished GL work and not just the queued calls. Device makes the
// context and the device for both; the peer needs it only for the context and then calls OpenGL ES
// itself. Throughput counts level 0 alone on both sides, 512 * 512 * 4 = 1048576 bytes an
// iteration.
const int kSide = 512;

GfxDevice* Device()
{
    static GfxDevice* s_Device = nullptr;
    // Without a context s_Device stays null: the benchmark skips itself, and the next call tries
    // again.
    if (s_Device == nullptr && MakeGlesContext())
        s_Device = CreateGfxDeviceGLES30();
    return s_Device;
}

std::vector<ColorRGBA32> FramePixels()
{
    std::vector<ColorRGBA32> pixels((size_t)kSide * kSide);
    // The casts wrap at 256, so x = 300 gives 44 in the first channel.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            pixels[(size_t)y * kSide + x] = ColorRGBA32((uint8_t)x, (uint8_t)y, (uint8_t)(x ^ y), 255);
    return pixels;
}

void SetPixelsMipmapped_Ours(benchmark::State& state)
{
    GfxDevice* device = Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    SetGfxDevice(device);
    EnsureEngineClassesInitialized();
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(kSide, kSide, kTexFormatRGBA32, kTextureInitMipMap, 1);
    const std::vector<ColorRGBA32> pixels = FramePixels();
    for (auto _ : state)
    {
        texture->SetPixels32(0, pixels.data(), (int)pixels.size());
        texture->Apply(true, false);
        glFinish();
    }
    // The texture goes while its device is still set; only then is the device cleared.
    DestroySingleObject(texture);
    SetGfxDevice(nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

// The 2x2 average of each channel, rounded down.
void HalveLevel(const uint8_t* source, int width, int height, uint8_t* target)
{
    // A side of 1 stays 1, and its single row or column is read twice, so the sum still has four
    // terms. Values 10, 11, 12 and 14 add up to 47, and 47 >> 2 gives 11.
    const int halfWidth = width > 1 ? width / 2 : 1, halfHeight = height > 1 ? height / 2 : 1;
    for (int y = 0; y < halfHeight; ++y)
    {
        const uint8_t* row0 = source + (size_t)(2 * y) * width * 4;
        const uint8_t* row1 = height > 1 ? row0 + (size_t)width * 4 : row0;
        for (int x = 0; x < halfWidth; ++x)
        {
            const int x0 = 2 * x * 4, x1 = width > 1 ? x0 + 4 : x0;
            for (int c = 0; c < 4; ++c)
                target[((size_t)y * halfWidth + x) * 4 + c] =
                    (uint8_t)((row0[x0 + c] + row0[x1 + c] + row1[x0 + c] + row1[x1 + c]) >> 2);
        }
    }
}

void SetPixelsMipmapped_Peer(benchmark::State& state)
{
    if (Device() == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    const std::vector<ColorRGBA32> pixels = FramePixels();
    // The whole chain in one block, level after level.
    std::vector<uint8_t> chain((size_t)kSide * kSide * 4 * 4 / 3 + 64);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // 512 halves nine times to reach 1, so levels becomes 10. glTexStorage2D fixes that count and
    // the sizes, after which the loop only fills the levels.
    int levels = 1;
    for (int side = kSide; side > 1; side /= 2)
        ++levels;
    glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, kSide, kSide);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        std::memcpy(chain.data(), pixels.data(), pixels.size() * 4);
        // The ten levels take 1398100 bytes in all; chain has room for 1398101 from the 4/3 rule,
        // and 64 more.
        uint8_t* level = chain.data();
        int side = kSide;
        glBindTexture(GL_TEXTURE_2D, name);
        for (int mip = 0; mip < levels; ++mip)
        {
            glTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, level);
            // The 1x1 level is the last: halving it would add another level behind the end of the
            // chain.
            if (side == 1)
                break;
            uint8_t* next = level + (size_t)side * side * 4;
            HalveLevel(level, side, side, next);
            level = next;
            side /= 2;
        }
        glFinish();
    }
    glDeleteTextures(1, &name);
    // The direct GL calls above changed bindings and pixel store state without going through the
    // device, so its tracking is reset before it is used again.
    GetDeviceTextureUnitsGLES().ResetAll();
    ResetGlesCallFilter();
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
}  // namespace

BENCHMARK(SetPixelsMipmapped_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(SetPixelsMipmapped_Peer)->Unit(benchmark::kMillisecond);
