#include "Runtime/Image/ImageConversion.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "Runtime/Image/ImageReference.h"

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
