#include "Runtime/Image/ImageConversion.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"

namespace
{
// libpng reports through longjmp; nothing with a destructor lives between
// the setjmp and the calls that may jump.
bool WritePNG(FILE* file, const ImageRef& image, int colorType)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)image.GetWidth(), (png_uint_32)image.GetHeight(), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < image.GetHeight(); ++row)
        png_write_row(png, image.GetRowPtr(row));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace

bool EncodeImageToPNGFile(const ImageRef& image, const char* path)
{
    int colorType;
    if (image.GetFormat() == kTexFormatRGB24)
        colorType = PNG_COLOR_TYPE_RGB;
    else if (image.GetFormat() == kTexFormatRGBA32)
        colorType = PNG_COLOR_TYPE_RGBA;
    else
        return false;
    // PNG holds no empty image.
    if (path == nullptr || image.GetImageData() == nullptr || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return false;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool encoded = WritePNG(file, image, colorType);
    const bool closed = std::fclose(file) == 0;
    return encoded && closed;
}

namespace
{
void PNGWriteToArray(png_structp png, png_bytep data, png_size_t length)
{
    dynamic_array<uint8_t>& bytes = *static_cast<dynamic_array<uint8_t>*>(png_get_io_ptr(png));
    const size_t needed = bytes.size() + length;
    if (needed > bytes.capacity())
        bytes.reserve(std::max(needed, bytes.capacity() + bytes.capacity() / 2));
    const size_t at = bytes.size();
    bytes.resize_uninitialized(needed);
    std::memcpy(bytes.data() + at, data, length);
}

void PNGFlushNothing(png_structp) {}

// Kept apart so no object with a destructor lives in the frame libpng may
// jump back into.
bool WritePNGRows(const ImageRef& image, int colorType, dynamic_array<uint8_t>& bytes)
{
    png_structp png = png_create_write_struct("1.6.10", nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    bytes.reserve(4096);
    png_set_write_fn(png, &bytes, PNGWriteToArray, PNGFlushNothing);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(image.GetWidth()), png_uint_32(image.GetHeight()), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = image.GetHeight() - 1; row >= 0; --row)
        png_write_row(png, image.GetRowPtr(row));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace

bool EncodeImageToPNG(const ImageRef& image, dynamic_array<uint8_t>& bytes)
{
    if (!image.IsValid())
        return false;
    const bool alpha = HasAlphaTextureFormat(image.GetFormat());
    const TextureFormat target = alpha ? kTexFormatRGBA32 : kTexFormatRGB24;
    ImageBuffer converted;
    const ImageRef* source = &image;
    if (image.GetFormat() != target)
    {
        converted.Allocate(image.GetWidth(), image.GetHeight(), target);
        if (!converted.IsValid())
            return false;
        converted.BlitImage(image, kBlitCopy);
        source = &converted;
    }
    if (!WritePNGRows(*source, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, bytes))
        return false;
    return !bytes.empty();
}

bool WriteImageToPNGFile(const ImageRef& image, const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (path == nullptr || !EncodeImageToPNG(image, bytes))
        return false;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}
