/*
 * Writes small in-memory images through EncodeImageToPNGFile and reads the files back with libpng
 * itself, so the encoder is judged by an independent decoder. The fixture creates a temporary
 * folder before a test and removes it with its contents afterwards, which lets tests use fixed
 * file names. ReadPNG turns a file into a ReadBack that can be compared with the source bytes;
 * refused input is checked by its return value.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Image/ImageConversion.h"
#include "Runtime/Image/ImageReference.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

class ImageConversionPNG : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six trailing X characters inside the string's own buffer, so
        // m_Folder then holds the real path that TearDown removes.
        m_Folder = std::filesystem::temp_directory_path().string() + "/vantu-png-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(m_Folder.data()));
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    std::string m_Folder;
};

// What libpng reads back from the file: width, height, format and pixels.
struct ReadBack
{
    bool ok = false;
    png_uint_32 width = 0, height = 0, format = 0;
    Bytes pixels;
};

ReadBack ReadPNG(const std::string& path)
{
    ReadBack result;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return result;
    result.width = image.width;
    result.height = image.height;
    result.format = image.format;
    // The format is left as the file declares it, so a wrong channel count reaches the comparison
    // instead of being converted away. A 3x2 RGB file needs 18 bytes.
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    result.ok = png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) != 0;
    return result;
}

TEST_F(ImageConversionPNG, FilesHoldTheImageTopRowFirst)
{
    const struct
    {
        int format;
        int bytesPerPixel;
        png_uint_32 pngFormat;
    } rows[] = {{kTexFormatRGB24, 3, PNG_FORMAT_RGB}, {kTexFormatRGBA32, 4, PNG_FORMAT_RGBA}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.format);
        Bytes pixels(3 * 2 * row.bytesPerPixel);
        // The values run 1, 12, 23 and so on up to 254 for the 24 RGBA bytes, so none repeats and
        // swapped rows or channels show.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (uint8_t)(i * 11 + 1);
        const std::string path = m_Folder + "/image.png";
        ASSERT_TRUE(
            EncodeImageToPNGFile(ImageRef(3, 2, 3 * row.bytesPerPixel, row.format, pixels.data()), path.c_str()));
        ReadBack back = ReadPNG(path);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(3u, back.width);
        EXPECT_EQ(2u, back.height);
        EXPECT_EQ(row.pngFormat, back.format);
        // The image's bottom row is its first in memory and the file's last.
        const size_t rowBytes = 3 * size_t(row.bytesPerPixel);
        EXPECT_EQ(Bytes(pixels.begin() + rowBytes, pixels.end()),
                  Bytes(back.pixels.begin(), back.pixels.begin() + rowBytes));
        EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + rowBytes),
                  Bytes(back.pixels.begin() + rowBytes, back.pixels.end()));
    }
}

TEST_F(ImageConversionPNG, RefusesWhatAFileCannotHold)
{
    Bytes pixels(16, 9);
    const std::string path = m_Folder + "/refused.png";
    EXPECT_FALSE(EncodeImageToPNGFile(ImageRef(2, 2, 8, kTexFormatARGB32, pixels.data()), path.c_str()));
    EXPECT_FALSE(EncodeImageToPNGFile(ImageRef(2, 2, 8, kTexFormatRGBA32, pixels.data()), nullptr));
    EXPECT_FALSE(EncodeImageToPNGFile(ImageRef(0, 2, 0, kTexFormatRGBA32, pixels.data()), path.c_str()));
    EXPECT_FALSE(EncodeImageToPNGFile(ImageRef(2, 2, 8, kTexFormatRGBA32, nullptr), path.c_str()));
    // Three of the refused calls above named this path, and none of them may leave an empty or
    // partial file.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(EncodeImageToPNGFile(ImageRef(2, 2, 8, kTexFormatRGBA32, pixels.data()),
                                      (m_Folder + "/missing/refused.png").c_str()));
}
}  // namespace
