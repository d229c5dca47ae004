/*
 * Turns images into 8-bit PNG data in memory and, for two of the three entry points, writes that
 * data to a file. EncodeImageToPNGFile takes RGB24 and RGBA32 pixels as they are, while
 * EncodeImageToPNG first converts other formats through a temporary ImageBuffer. Both hand the
 * rows to WritePNGRows, where libpng pushes its output through PNGWriteToArray into a
 * dynamic_array. A file is opened only after encoding has succeeded.
 */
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
// Appends to the array registered with png_set_write_fn. libpng calls this for many small pieces,
// hence the growth by half: with 4000 bytes held, a capacity of 4096 and 200 more to write, 6144
// are reserved instead of 4200.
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

// Memory needs no flushing, but a null callback would make libpng fall back to its own flush,
// which expects a FILE pointer.
void PNGFlushNothing(png_structp) {}

// libpng reports through longjmp: kept apart so no object with a destructor
// lives in the frame it may jump back into. A compression level below 0 is
// zlib's default.
bool WritePNGRows(const ImageRef& image, int colorType, bool bottomRowFirst, int compressionLevel,
                  dynamic_array<uint8_t>& bytes)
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
    // An error in a later libpng call returns here with a nonzero value; bytes may then already
    // hold part of a PNG.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    bytes.reserve(4096);
    png_set_write_fn(png, &bytes, PNGWriteToArray, PNGFlushNothing);
    if (compressionLevel >= 0)
        png_set_compression_level(png, compressionLevel);
    png_set_IHDR(png, info, png_uint_32(image.GetWidth()), png_uint_32(image.GetHeight()), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores the top row first, so a bottom-up image of height 3 is written as rows 2, 1, 0.
    for (int i = 0; i < image.GetHeight(); ++i)
        png_write_row(png, image.GetRowPtr(bottomRowFirst ? image.GetHeight() - 1 - i : i));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WriteBytesToFile(const dynamic_array<uint8_t>& bytes, const char* path)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered data and can fail on a full disk, so its result counts too, and it
    // runs even after a short write.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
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
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    return WritePNGRows(image, colorType, true, -1, bytes) && WriteBytesToFile(bytes, path);
}

// The PNG is appended to bytes without clearing them, so a caller who wants nothing else in the
// array passes an empty one.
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
    if (!WritePNGRows(*source, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, true, 1, bytes))
        return false;
    return !bytes.empty();
}

bool WriteImageToPNGFile(const ImageRef& image, const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    return path != nullptr && EncodeImageToPNG(image, bytes) && WriteBytesToFile(bytes, path);
}
