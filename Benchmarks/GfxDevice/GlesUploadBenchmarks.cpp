// Vertex data and texture uploads through the OpenGL ES device's buffers and
// textures, against the bare GL calls that do the same work.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/TextureIdMap.h"

namespace
{
// 64 MiB per pass, sent as 256 updates of 256 KiB. It has to stay a multiple of the update size,
// or the loops would send more than the byte count they report.
const size_t kTotalVertexBytes = size_t(64) << 20;
const size_t kUpdateBytes = size_t(256) << 10;
const int kTextureSize = 2048;

// Both vertex benchmarks send this one block, filled on first use and kept until the program ends.
std::vector<uint8_t>& VertexBytes()
{
    static std::vector<uint8_t> s_Bytes(kUpdateBytes, 0x5A);
    return s_Bytes;
}

void UpdateVertexBuffer256K_Ours(benchmark::State& state)
{
    if (!MakeGlesContext())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    // Made once outside the loop, so creating and destroying the buffer is not timed, only
    // updating it.
    VertexBufferGLES buffer;
    const std::vector<uint8_t>& bytes = VertexBytes();
    for (auto _ : state)
    {
        for (size_t done = 0; done < kTotalVertexBytes; done += kUpdateBytes)
            buffer.Update(1, 0, bytes.size(), bytes.data());
        // Uploads may still be pending when the calls return, so each pass waits for them before
        // its time is taken.
        gGles.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotalVertexBytes));
}
BENCHMARK(UpdateVertexBuffer256K_Ours)->Unit(benchmark::kMillisecond);

void UpdateVertexBuffer256K_Peer(benchmark::State& state)
{
    if (!MakeGlesContext())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GLuint name = 0;
    glGenBuffers(1, &name);
    const std::vector<uint8_t>& bytes = VertexBytes();
    for (auto _ : state)
    {
        for (size_t done = 0; done < kTotalVertexBytes; done += kUpdateBytes)
        {
            glBindBuffer(GL_ARRAY_BUFFER, name);
            // Passing the data to glBufferData replaces the whole store. The driver may then
            // supply new memory instead of waiting for commands that still use the old contents.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_DYNAMIC_DRAW);
        }
        glFinish();
    }
    // GL may hand a deleted name out again, so a binding remembered from before could be mistaken
    // for a new buffer's. The reset therefore follows the delete.
    glDeleteBuffers(1, &name);
    // The device's call filter remembers bindings: tell it what changed here.
    ResetGlesCallFilter();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotalVertexBytes));
}
BENCHMARK(UpdateVertexBuffer256K_Peer)->Unit(benchmark::kMillisecond);

std::vector<uint8_t>& TexturePixels()
{
    // 2,048 * 2,048 texels of four bytes make 16 MiB. The benchmarks fetch the block before their
    // loops, so filling it is not timed.
    static std::vector<uint8_t> s_Pixels(size_t(kTextureSize) * kTextureSize * 4, 0x7F);
    return s_Pixels;
}

void UploadTexture2D_RGBA32_Ours(benchmark::State& state)
{
    if (!MakeGlesContext())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    TextureUnitsGLES& units = GetDeviceTextureUnitsGLES();
    // A fixed id rather than one from the device, so it must not be in use by any other texture.
    // All passes upload to it, and it is deleted after the loop.
    TextureID texture = 0x7FFF0001u;
    const std::vector<uint8_t>& pixels = TexturePixels();
    for (auto _ : state)
    {
        UploadTextureGLES(units, texture, 2, kTexFormatRGBA32, pixels.data(), pixels.size(), pixels.size(),
                          kTextureSize, kTextureSize, 1, 1, 0);
        gGles.glFinish();
    }
    DeleteTextureGLES(units, texture);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(UploadTexture2D_RGBA32_Ours)->Unit(benchmark::kMillisecond);

void UploadTexture2D_RGBA32_Peer(benchmark::State& state)
{
    if (!MakeGlesContext())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    const std::vector<uint8_t>& pixels = TexturePixels();
    for (auto _ : state)
    {
        glBindTexture(GL_TEXTURE_2D, name);
        // Rows are 8,192 bytes, so the default alignment of 4 would read the same data. The call
        // counts towards the peer's time.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glFinish();
    }
    // Deleting a bound texture sets its binding in the current context back to 0, behind the back
    // of the device's own record.
    glDeleteTextures(1, &name);
    // The device's texture units no longer know what unit 0 holds.
    GetDeviceTextureUnitsGLES().ResetAll();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(UploadTexture2D_RGBA32_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
