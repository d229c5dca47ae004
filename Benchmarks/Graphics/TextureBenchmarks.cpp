// Image decoding into textures against the bare libraries doing the same
// decode, and a texture's apply against the bare GL upload.
#include <benchmark/benchmark.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <cstdlib>
#include <vector>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/ImageLoading.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageConversion.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"

namespace
{
// Edge length in pixels of every picture here: 2048 x 2048 is 4,194,304 pixels, or 16 MiB at four
// bytes each. The registered benchmark names spell 2048 out themselves, so they don't follow a
// change of this constant.
const int kSize = 2048;

// A picture that compresses like a photograph: smooth gradients with a
// little noise, so neither codec meets only flat runs.
ImageBuffer& SourceImage(int format)
{
    // Each picture is built on first use and kept for the whole run, so returned references stay
    // valid. Slot 1 takes whatever isn't RGBA32 and isn't keyed by format, which holds while RGB24
    // is the one other format asked for.
    static ImageBuffer* images[2] = {nullptr, nullptr};
    const int slot = format == kTexFormatRGBA32 ? 0 : 1;
    if (images[slot] == nullptr)
    {
        images[slot] = new ImageBuffer(kSize, kSize, format);
        // The fixed seed advances once per pixel whatever the format, so every run and both
        // formats get the same colours.
        uint32_t seed = 12345;
        const int bpp = int(GetBytesPerPixel(format));
        for (int y = 0; y < kSize; ++y)
        {
            uint8_t* row = images[slot]->GetRowPtr(y);
            for (int x = 0; x < kSize; ++x)
            {
                seed = seed * 1664525u + 1013904223u;
                // The top three bits give noise of 0 to 7. Red is x / 8 plus that: at x = 2047
                // with noise 7 it is 255 + 7 = 262, which the mask wraps to 6. Alpha stays within
                // 200 to 207.
                const int noise = int(seed >> 29);
                row[x * bpp + 0] = uint8_t((x / 8 + noise) & 255);
                row[x * bpp + 1] = uint8_t((y / 8 + noise) & 255);
                row[x * bpp + 2] = uint8_t(((x + y) / 16) & 255);
                if (bpp == 4)
                    row[x * bpp + 3] = uint8_t(200 + noise);
            }
        }
    }
    return *images[slot];
}

const std::vector<uint8_t>& PNGBytes()
{
    static std::vector<uint8_t> bytes;
    // Encoding happens on the first call; the benchmarks fetch the bytes ahead of their timed
    // loops, so it is never measured.
    if (bytes.empty())
    {
        dynamic_array<uint8_t> encoded(kMemTempAlloc);
        EncodeImageToPNG(SourceImage(kTexFormatRGBA32), encoded);
        bytes.assign(encoded.begin(), encoded.end());
    }
    return bytes;
}

const std::vector<uint8_t>& JPEGBytes()
{
    static std::vector<uint8_t> bytes;
    if (bytes.empty())
    {
        const ImageBuffer& image = SourceImage(kTexFormatRGB24);
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        // The error handler goes in before the create call, which can already report errors
        // through it.
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // With a null buffer and size 0, libjpeg allocates the output itself and leaves the caller
        // to free it.
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = kSize;
        info.image_height = kSize;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set first; they also install
        // quantisation tables, so the quality has to follow them.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height)
        {
            JSAMPROW row = image.GetRowPtr(int(info.next_scanline));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        // The pointer and size are final only once compression has finished, so the copy waits
        // until here.
        bytes.assign(buffer, buffer + size);
        jpeg_destroy_compress(&info);
        free(buffer);
    }
    return bytes;
}

// The caller owns the result and ends it with DestroySingleObject.
Texture2D* NewTexture()
{
    EnsureEngineClassesInitialized();
    return static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
}

// Decoding only: no device is current, so the load uploads nothing.
void DecodeImage(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    Texture2D* texture = NewTexture();
    for (auto _ : state)
    {
        if (!LoadImageIntoTexture(*texture, bytes.data(), bytes.size(), false, false))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(texture->GetTextureData());
    }
    DestroySingleObject(texture);
    // An item is one pixel. Widening to 64 bits comes first because 512 iterations already make
    // 2^31 pixels, one past the int range.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void DecodePNG2048_Ours(benchmark::State& state)
{
    DecodeImage(state, PNGBytes());
}
BENCHMARK(DecodePNG2048_Ours)->Unit(benchmark::kMillisecond);

void DecodePNG2048_Peer(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = PNGBytes();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        // libpng's simplified API wants the struct zeroed apart from its version before reading
        // begins.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        // Reading the header fills in the file's own format, so the wanted output format is set
        // after it. The negative stride of 8192 bytes below fills rows from the last back to the
        // first, though the pointer passed is still the buffer's start.
        image.format = PNG_FORMAT_ARGB;
        // Bottom row first, as the engine keeps images.
        png_image_finish_read(&image, nullptr, pixels.data(), -kSize * 4, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}
BENCHMARK(DecodePNG2048_Peer)->Unit(benchmark::kMillisecond);

void DecodeJPEG2048_Ours(benchmark::State& state)
{
    DecodeImage(state, JPEGBytes());
}
BENCHMARK(DecodeJPEG2048_Ours)->Unit(benchmark::kMillisecond);

void DecodeJPEG2048_Peer(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = JPEGBytes();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), bytes.size());
        jpeg_read_header(&info, TRUE);
        // Reading the header picks a default output colour space, so this override belongs between
        // it and the start of decompression.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            // Flips the picture: scanline 0 lands in row 2047, at byte 12,576,768, and scanline
            // 2047 at byte 0. Buffer and offsets come from kSize, not the header, so the JPEG must
            // be exactly that size.
            JSAMPROW row = pixels.data() + size_t(kSize - 1 - info.output_scanline) * kSize * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}
BENCHMARK(DecodeJPEG2048_Peer)->Unit(benchmark::kMillisecond);

// Both apply benchmarks share one device, created only after a context exists. A failure isn't
// remembered, so the next call tries again. The device isn't made current here.
GfxDevice* MakeDevice()
{
    static GfxDevice* s_Device = nullptr;
    if (s_Device == nullptr && MakeGlesContext())
        s_Device = CreateGfxDeviceGLES30();
    return s_Device;
}

void ApplyTexture2048_Ours(benchmark::State& state)
{
    GfxDevice* device = MakeDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    SetGfxDevice(device);
    Texture2D* texture = NewTexture();
    texture->InitTexture(kSize, kSize, kTexFormatRGBA32, 0, 1, 0);
    ImageRef pixels;
    texture->GetWritableImage(pixels, 0, 0);
    // Pixels are filled once before timing, leaving just the apply in the loop.
    pixels.BlitImage(SourceImage(kTexFormatRGBA32));
    for (auto _ : state)
    {
        texture->Apply(false, false);
        // Waits until GL has completed the upload; otherwise the loop could time little more than
        // queueing it. The peer waits the same way.
        gGles.glFinish();
    }
    DestroySingleObject(texture);
    // Decoding relies on no device being current, so it is unset again, after the texture has been
    // destroyed under it.
    SetGfxDevice(nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
BENCHMARK(ApplyTexture2048_Ours)->Unit(benchmark::kMillisecond);

void ApplyTexture2048_Peer(benchmark::State& state)
{
    if (MakeDevice() == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    const ImageBuffer& pixels = SourceImage(kTexFormatRGBA32);
    GLuint name = 0;
    glGenTextures(1, &name);
    for (auto _ : state)
    {
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.GetImageData());
        glFinish();
    }
    glDeleteTextures(1, &name);
    // The raw binds and the delete bypassed the engine's own texture unit tracking, so it is reset
    // before engine code uses the context again.
    GetDeviceTextureUnitsGLES().ResetAll();
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
BENCHMARK(ApplyTexture2048_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
