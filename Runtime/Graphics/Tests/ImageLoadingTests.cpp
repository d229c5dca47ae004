/*
 * Encodes small PNG and JPEG files in memory with libpng and libjpeg, feeds them to
 * LoadImageIntoTexture and compares the resulting size, format and pixels with the source. A file
 * that cannot be decoded leaves an 8 pixel wide placeholder picture and a false result, so a width
 * of 8 marks failure in several tests. Textures keep the bottom row first while image files start
 * at the top; PixelFromTop hides that difference. The fixture installs a recording device for
 * uploads and gives each test one texture, which a test may load into repeatedly.
 */
#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <csetjmp>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/ImageLoading.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageConversion.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// A PNG written row by row with libpng, top row first, with optional
// palette, transparency and gamma chunks.
struct PNGPicture
{
    int width, height, bitDepth, colorType;
    Bytes rows;  // packed rows, top first
    std::vector<png_color> palette;
    // For a palette picture, one alpha byte per palette index; left empty, no transparency chunk
    // is written.
    Bytes transparency;
    // Zero means that no gamma chunk is written.
    double gamma = 0.0;
    bool srgb = false;
};

// libpng hands over the file in pieces, so each is appended to the vector registered with
// png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    Bytes& out = *static_cast<Bytes*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

Bytes WritePNG(const PNGPicture& picture)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a fatal error by jumping back to this point; the structures are freed and an
    // empty file is returned.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The optional chunks have to be set before png_write_info, which writes them out ahead of the
    // pixel rows.
    if (!picture.palette.empty())
        png_set_PLTE(png, info, picture.palette.data(), int(picture.palette.size()));
    if (!picture.transparency.empty())
        png_set_tRNS(png, info, picture.transparency.data(), int(picture.transparency.size()), nullptr);
    if (picture.gamma != 0.0)
        png_set_gAMA(png, info, picture.gamma);
    if (picture.srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    // The stride comes from the data, which covers packed depths: 4 x 2 pixels at 1 bit fill 2
    // bytes, so 1 byte per row.
    const size_t rowBytes = picture.rows.size() / picture.height;
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.rows.data() + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Encodes tightly packed RGB at quality 100; the result is still lossy, so callers compare with a
// tolerance.
Bytes WriteJPEG(int width, int height, const Bytes& rgbTopFirst, bool progressive = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates the output itself and sets the final pointer
    // and size in jpeg_finish_compress. The copy has to come after that call, and the buffer is
    // then freed here by the caller.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<uint8_t*>(rgbTopFirst.data()) + info.next_scanline * width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

// The same file with the frame header claiming another size.
Bytes WithClaimedJPEGSize(Bytes jpeg, int width, int height)
{
    // The marker is FF C0 for a baseline and FF C2 for a progressive frame. After it come two
    // length bytes and one precision byte, then height and width, high byte first, at offsets 5 to
    // 8; a width of 16385 is stored as 40 01. The loop bound keeps those offsets inside the file.
    for (size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2))
        {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            break;
        }
    return jpeg;
}

// ARGB32 pixel (x, y) of a loaded texture, y counted from the top.
const uint8_t* PixelFromTop(const Texture2D& texture, int x, int y)
{
    const SharedTextureData* data = texture.GetTextureData();
    // With a height of 8, y = 0 is memory row 7. Rows are taken to have no padding between them.
    const int row = data->GetHeight() - 1 - y;
    return data->GetData() + (row * data->GetWidth() + x) * GetBytesPerPixel(data->GetFormat());
}

class GraphicsImageLoading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        m_Texture =
            static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // Runs before the members are destroyed, so the texture goes while the recording device is
    // still installed.
    void TearDown() override { DestroySingleObject(m_Texture); }
    TextureRecordingDevice m_Device;
    ScopedTextureDevice m_Scope{m_Device};
    Texture2D* m_Texture = nullptr;
};

TEST_F(GraphicsImageLoading, UndecodableBytesShowTheQuestionMarkAndAnswerFalse)
{
    const Bytes inputs[] = {{}, {0x42, 0x4D, 1, 2}, {0x89, 'P', 'N', 'G'}, {0xFF, 0xD8, 0xFF}};
    for (const Bytes& input : inputs)
    {
        EXPECT_FALSE(LoadImageIntoTexture(*m_Texture, input.data(), input.size(), false, false));
        ASSERT_NE(nullptr, m_Texture->GetTextureData());
        EXPECT_EQ(8, m_Texture->GetDataWidth());
        EXPECT_EQ(kTexFormatRGB24, m_Texture->GetTextureFormat());
        // Top row "..####..": red at 2, white at 1.
        EXPECT_EQ(0, PixelFromTop(*m_Texture, 2, 0)[1]);
        EXPECT_EQ(255, PixelFromTop(*m_Texture, 1, 0)[1]);
        // Bottom row "...##...".
        EXPECT_EQ(0, PixelFromTop(*m_Texture, 3, 7)[2]);
        EXPECT_EQ(255, PixelFromTop(*m_Texture, 5, 7)[2]);
    }
    // It is still uploaded, so the picture shows.
    EXPECT_FALSE(m_Device.uploads.empty());
}

TEST_F(GraphicsImageLoading, PNGColourTypesLoadAsARGB32)
{
    // Grey, 1 bit: 0b10100000 -> white, black, white, black (top row), then black row.
    PNGPicture grey{4, 2, 1, PNG_COLOR_TYPE_GRAY, {0xA0, 0x00}, {}, {}};
    // Pointer and size come from two separate encodings; they hold identical bytes, and both live
    // until the call has returned.
    ASSERT_TRUE(LoadImageIntoTexture(*m_Texture, WritePNG(grey).data(), WritePNG(grey).size(), false, false));
    EXPECT_EQ(kTexFormatARGB32, m_Texture->GetTextureFormat());
    EXPECT_EQ((Bytes{255, 255, 255, 255}), Bytes(PixelFromTop(*m_Texture, 0, 0), PixelFromTop(*m_Texture, 0, 0) + 4));
    EXPECT_EQ((Bytes{255, 0, 0, 0}), Bytes(PixelFromTop(*m_Texture, 1, 0), PixelFromTop(*m_Texture, 1, 0) + 4));
    EXPECT_EQ(0, PixelFromTop(*m_Texture, 0, 1)[1]);

    // A palette with per-index alpha keeps it.
    PNGPicture palette{2, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, {{10, 20, 30}, {40, 50, 60}}, {128, 255}, 0.0};
    const Bytes paletteBytes = WritePNG(palette);
    ASSERT_TRUE(LoadImageIntoTexture(*m_Texture, paletteBytes.data(), paletteBytes.size(), false, false));
    // Alpha comes first in memory: index 0 has alpha 128 and colour 10, 20, 30.
    EXPECT_EQ((Bytes{128, 10, 20, 30}), Bytes(PixelFromTop(*m_Texture, 0, 0), PixelFromTop(*m_Texture, 0, 0) + 4));
    EXPECT_EQ((Bytes{255, 40, 50, 60}), Bytes(PixelFromTop(*m_Texture, 1, 0), PixelFromTop(*m_Texture, 1, 0) + 4));
}

TEST_F(GraphicsImageLoading, PNGGammaIsCorrectedOnlyWhenStored)
{
    PNGPicture plain{1, 1, 8, PNG_COLOR_TYPE_RGB, {128, 128, 128}, {}, {}};
    Bytes bytes = WritePNG(plain);
    ASSERT_TRUE(LoadImageIntoTexture(*m_Texture, bytes.data(), bytes.size(), false, false));
    EXPECT_EQ(128, PixelFromTop(*m_Texture, 0, 0)[1]);
    PNGPicture gamma = plain;
    gamma.gamma = 1.0 / 2.2;
    bytes = WritePNG(gamma);
    ASSERT_TRUE(LoadImageIntoTexture(*m_Texture, bytes.data(), bytes.size(), false, false));
    // 128 decoded with exponent 1 / (0.4545 x 2.0) = 1.1: (128/255)^1.1 x 255 = 120.
    EXPECT_NEAR(120, PixelFromTop(*m_Texture, 0, 0)[1], 1);

    // An sRGB chunk alone implies a gamma to the library, but stores none.
    PNGPicture srgb{1, 1, 8, PNG_COLOR_TYPE_RGB, {240, 15, 144}, {}, {}};
    srgb.srgb = true;
    bytes = WritePNG(srgb);
    ASSERT_EQ(std::string::npos, std::string(bytes.begin(), bytes.end()).find("gAMA"));
    ASSERT_TRUE(LoadImageIntoTexture(*m_Texture, bytes.data(), bytes.size(), false, false));
    // Exact values are expected: an exponent of 1.1 would pull 15 down to about 11.
    EXPECT_EQ((Bytes{255, 240, 15, 144}), Bytes(PixelFromTop(*m_Texture, 0, 0), PixelFromTop(*m_Texture, 0, 0) + 4));
}

TEST_F(GraphicsImageLoading, TruncatedPNGFailsAndTruncatedJPEGDecodesItsPart)
{
    PNGPicture image{16, 16, 8, PNG_COLOR_TYPE_RGB, Bytes(16 * 16 * 3, 77), {}, {}};
    Bytes png = WritePNG(image);
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the checksum and the last
    // bytes of the compressed pixel data.
    png.resize(png.size() - 20);
    EXPECT_FALSE(LoadImageIntoTexture(*m_Texture, png.data(), png.size(), false, false));
    EXPECT_EQ(8, m_Texture->GetDataWidth());

    Bytes rgb(32 * 32 * 3);
    // The first half of the bytes is the upper 16 rows. The edge falls between JPEG blocks, so the
    // checked rows 2 and 30 stay close to their flat colours.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i < rgb.size() / 2 ? 200 : 60);
    Bytes jpeg = WriteJPEG(32, 32, rgb);
    ASSERT_TRUE(LoadImageIntoTexture(*m_Texture, jpeg.data(), jpeg.size(), false, false));
    EXPECT_EQ(kTexFormatRGB24, m_Texture->GetTextureFormat());
    EXPECT_NEAR(200, PixelFromTop(*m_Texture, 5, 2)[0], 3);
    EXPECT_NEAR(60, PixelFromTop(*m_Texture, 5, 30)[0], 3);
    // Cut in the middle of the scan data, after the headers.
    size_t scan = 0;
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA))
        ++scan;
    jpeg.resize(scan + (jpeg.size() - scan) / 2);
    EXPECT_TRUE(LoadImageIntoTexture(*m_Texture, jpeg.data(), jpeg.size(), false, false));
    EXPECT_EQ(32, m_Texture->GetDataWidth());
    // Only an upper row is checked, since the scan data for the lower ones may be gone.
    EXPECT_NEAR(200, PixelFromTop(*m_Texture, 5, 2)[0], 3);
}

TEST_F(GraphicsImageLoading, JPEGLargerThanAnyTextureIsRefusedFromItsHeader)
{
    const Bytes small = WriteJPEG(16, 16, Bytes(16 * 16 * 3, 90), true);
    // Decoding the 65500 x 65500 claim would need 25 GB of coefficients.
    const struct
    {
        // Each side is held to 16384 on its own. The last case loads although the scan data covers
        // only 16 x 16 pixels, just as a cut JPEG does.
        int width, height;
        bool loads;
    } cases[] = {{65500, 65500, false}, {16385, 16, false}, {16, 16385, false}, {16384, 16, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const Bytes claimed = WithClaimedJPEGSize(small, c.width, c.height);
        ConsoleCapture console;
        EXPECT_EQ(c.loads, LoadImageIntoTexture(*m_Texture, claimed.data(), claimed.size(), false, false));
        EXPECT_EQ(c.loads ? c.width : 8, m_Texture->GetDataWidth());
        EXPECT_EQ(c.loads,
                  console.Text().find("Maximum supported image dimension is 16384 pixels") == std::string::npos);
    }
}

TEST_F(GraphicsImageLoading, MatchingTextureIsKeptAndMarkedNonReadable)
{
    // Same size and format as the decoded file, which lets the load reuse the existing storage and
    // keep the filter setting.
    ASSERT_TRUE(m_Texture->InitTexture(2, 1, kTexFormatARGB32, 0, 1));
    m_Texture->SetFilterMode(0);
    const SharedTextureData* before = m_Texture->GetTextureData();
    PNGPicture image{2, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6}, {}, {}};
    const Bytes bytes = WritePNG(image);
    ASSERT_TRUE(LoadImageIntoTexture(*m_Texture, bytes.data(), bytes.size(), false, false));
    EXPECT_EQ(before, m_Texture->GetTextureData());
    EXPECT_EQ(0, m_Texture->GetFilterMode());
    // The last argument gives up the pixels in memory once loaded, so the texture can no longer be
    // read afterwards.
    ASSERT_TRUE(LoadImageIntoTexture(*m_Texture, bytes.data(), bytes.size(), false, true));
    EXPECT_FALSE(m_Texture->IsReadable());
    EXPECT_EQ(nullptr, m_Texture->GetTextureData());
}

TEST_F(GraphicsImageLoading, EncodedPNGRoundTrips)
{
    // 3 x 2 RGB24, bottom row first in memory.
    Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    dynamic_array<uint8_t> encoded(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(ImageRef(3, 2, 9, kTexFormatRGB24, rgb.data()), encoded));
    // Byte 25 follows the 8 byte signature, chunk length, chunk type, width and height at 4 bytes
    // each, and the bit depth byte: 8 + 16 + 1. Type 2 is RGB, and 6 further down is RGB with
    // alpha.
    EXPECT_EQ(2, encoded[25]);  // colour type of the header
    ASSERT_TRUE(LoadImageIntoTexture(*m_Texture, encoded.data(), encoded.size(), false, false));
    // The image's top row (second in memory) is the file's first.
    EXPECT_EQ((Bytes{255, 10, 11, 12}), Bytes(PixelFromTop(*m_Texture, 0, 0), PixelFromTop(*m_Texture, 0, 0) + 4));
    EXPECT_EQ((Bytes{255, 1, 2, 3}), Bytes(PixelFromTop(*m_Texture, 0, 1), PixelFromTop(*m_Texture, 0, 1) + 4));

    Bytes argb = {9, 1, 2, 3};
    encoded.clear();
    ASSERT_TRUE(EncodeImageToPNG(ImageRef(1, 1, 4, kTexFormatARGB32, argb.data()), encoded));
    EXPECT_EQ(6, encoded[25]);
    ASSERT_TRUE(LoadImageIntoTexture(*m_Texture, encoded.data(), encoded.size(), false, false));
    EXPECT_EQ((Bytes{9, 1, 2, 3}), Bytes(PixelFromTop(*m_Texture, 0, 0), PixelFromTop(*m_Texture, 0, 0) + 4));
    encoded.clear();
    EXPECT_FALSE(EncodeImageToPNG(ImageRef(), encoded));
}
}  // namespace
