#include "Runtime/Graphics/ImageLoading.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
// clang-format on

#include <csetjmp>
#include <cstring>

#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// A white 8 x 8 picture with a red question mark, bottom row first, shown
// for bytes that decode as nothing.
const char* const kQuestionMarkRows[8] = {
    "...##...", "...##...", "........", "...##...", "....##..", ".##..##.", ".##..##.", "..####..",
};

void FillQuestionMark(const ImageRef& image)
{
    for (int y = 0; y < 8; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < 8; ++x)
        {
            const bool mark = kQuestionMarkRows[y][x] == '#';
            row[x * 3 + 0] = 255;
            row[x * 3 + 1] = mark ? 0 : 255;
            row[x * 3 + 2] = mark ? 0 : 255;
        }
    }
}

// ---- JPEG ----

struct JPEGErrorManager
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void JPEGErrorExit(j_common_ptr info)
{
    // The library's own text, through the log like every other error.
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    ErrorString(message);
    longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->jump, 1);
}

struct JPEGMemorySource
{
    jpeg_source_mgr manager;
    // A fake end-of-image marker for data that runs out early.
    JOCTET endMarker[2];
};

void JPEGInitSource(j_decompress_ptr) {}
void JPEGTermSource(j_decompress_ptr) {}

boolean JPEGFillInputBuffer(j_decompress_ptr info)
{
    JPEGMemorySource* source = reinterpret_cast<JPEGMemorySource*>(info->src);
    // A cut file decodes as far as its data goes.
    WARNMS(info, JWRN_JPEG_EOF);
    source->endMarker[0] = 0xFF;
    source->endMarker[1] = JPEG_EOI;
    source->manager.next_input_byte = source->endMarker;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
}

void JPEGSkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    while (count > long(source->bytes_in_buffer))
    {
        count -= long(source->bytes_in_buffer);
        JPEGFillInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void InstallJPEGMemorySource(j_decompress_ptr info, const uint8_t* data, size_t size)
{
    JPEGMemorySource* source = static_cast<JPEGMemorySource*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JPEGMemorySource)));
    source->manager.init_source = JPEGInitSource;
    source->manager.fill_input_buffer = JPEGFillInputBuffer;
    source->manager.skip_input_data = JPEGSkipInputData;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = JPEGTermSource;
    source->manager.next_input_byte = data;
    source->manager.bytes_in_buffer = size;
    info->src = &source->manager;
}

// ---- PNG ----

struct PNGMemoryReader
{
    const uint8_t* next;
    size_t remaining;
};

void PNGReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    PNGMemoryReader* reader = static_cast<PNGMemoryReader*>(png_get_io_ptr(png));
    // The library trusts every byte it asked for: a short read is an error,
    // never a partly filled buffer.
    if (length > reader->remaining)
        png_error(png, "Read error");
    std::memcpy(out, reader->next, length);
    reader->next += length;
    reader->remaining -= length;
}

// Whether the file's chunks before its image data include one of this
// type. The library answers a gamma for an sRGB chunk too, but only a stored
// gAMA chunk asks for correction here.
bool PNGHasChunkBeforeImageData(const uint8_t* data, size_t size, const char type[4])
{
    size_t at = 8;
    while (size - at >= 8)
    {
        const uint32_t length = png_get_uint_32(data + at);
        if (std::memcmp(data + at + 4, type, 4) == 0)
            return true;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0 || length > size - at - 8)
            return false;
        at += 8;
        // The chunk's data and its 4-byte check value.
        if (size - at < size_t(length) + 4)
            return false;
        at += size_t(length) + 4;
    }
    return false;
}

void PNGIgnoreWarning(png_structp, png_const_charp) {}
void PNGErrorQuietly(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}
}  // namespace

bool PrepareTextureForLoadedImage(Texture2D& texture, int format, int width, int height, bool compress,
                                  ImageRef& imageOut, uint8_t** temporaryImage)
{
    // No load-time compression on this host.
    if (compress)
        return false;
    const SharedTextureData* data = texture.GetTextureData();
    if (data == nullptr || data->GetWidth() != width || data->GetHeight() != height || data->GetFormat() != format)
    {
        const uint32_t flags = (texture.HasMipMap() ? uint32_t(kTextureInitMipMap) : 0u) | kTextureInitNoFill;
        if (!texture.InitTexture(width, height, format, flags, 1, 0))
            return false;
    }
    if (temporaryImage != nullptr)
        *temporaryImage = nullptr;
    return texture.GetWritableImage(imageOut, 0, 0);
}

bool LoadJPEGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, uint8_t** temporaryImage)
{
    if (compress || data == nullptr || size == 0)
        return false;
    jpeg_decompress_struct info;
    JPEGErrorManager errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JPEGErrorExit;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    InstallJPEGMemorySource(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // Starting the decoder allocates for the whole image (a progressive file
    // holds every coefficient at once), so a size no texture can take is
    // refused while only the header has been read.
    if (info.image_width > unsigned(kMaxTextureSide) || info.image_height > unsigned(kMaxTextureSide))
        ERREXIT1(&info, JERR_IMAGE_TOO_BIG, unsigned(kMaxTextureSide));
    // The coefficients of a full-resolution three-component image, plus room
    // for the decoder's buffers: more than that is a header lying about what
    // the file holds.
    info.mem->max_memory_to_use =
        long(uint64_t(info.image_width + 16) * uint64_t(info.image_height + 16) * 3u * sizeof(JCOEF) + (32u << 20));
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    ImageRef image;
    if (!PrepareTextureForLoadedImage(texture, kTexFormatRGB24, int(info.output_width), int(info.output_height), false,
                                      image, temporaryImage) ||
        image.GetHeight() == 0)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = image.GetRowPtr(image.GetHeight() - 1 - int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool LoadPNGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, uint8_t** temporaryImage)
{
    if (compress || data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct("1.6.10", nullptr, PNGErrorQuietly, PNGIgnoreWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Allocated before the jump point so the jump can free it.
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        if (rows != nullptr)
            VANTU_FREE(kMemTempAlloc, rows);
        return false;
    }
    PNGMemoryReader reader = {data, size};
    png_set_read_fn(png, &reader, PNGReadFromMemory);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);

    png_set_strip_16(png);
    png_set_packing(png);
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparency)
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_swap_alpha(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency)
        png_set_filler(png, 255, PNG_FILLER_BEFORE);
    double fileGamma = 0.0;
    if (PNGHasChunkBeforeImageData(data, size, "gAMA") && png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    ImageRef image;
    if (!PrepareTextureForLoadedImage(texture, kTexFormatARGB32, int(width), int(height), false, image,
                                      temporaryImage) ||
        png_get_rowbytes(png, info) != size_t(image.GetRowBytes()))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    rows = static_cast<png_bytep*>(VANTU_MALLOC(kMemTempAlloc, sizeof(png_bytep) * height));
    for (png_uint_32 i = 0; i < height; ++i)
        rows[i] = image.GetRowPtr(int(height - 1 - i));
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    VANTU_FREE(kMemTempAlloc, rows);
    return true;
}

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool, bool markNonReadable)
{
    texture.UnshareTextureData();
    bool loaded = false;
    if (size > 0 && data != nullptr)
    {
        if (data[0] == 0xFF)
            loaded = LoadJPEGIntoTexture(texture, data, size, false, nullptr);
        else if (data[0] == 0x89)
            loaded = LoadPNGIntoTexture(texture, data, size, false, nullptr);
    }
    if (!loaded)
    {
        if (!texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1, 0))
            return false;
        ImageRef image;
        if (texture.GetWritableImage(image, 0, 0))
            FillQuestionMark(image);
    }
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }
    texture.UpdateImageData();
    // The question mark is shown, but the caller learns that the bytes were
    // not an image.
    return loaded;
}
