/*
 * Checks Texture3D and SparseTexture against a device that records calls: what InitTexture accepts
 * and how many bytes it reserves, what an upload hands over, and how the stored form is written
 * and read back. The storage tests write an object to bytes, change single words at fixed offsets
 * and read the result into another object. Those offsets count on a name of one to four
 * characters; a longer one would move the words behind it. The 3D capability flag is shared state,
 * and one test leaves it cleared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Graphics/SparseTexture.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Records the volume uploads.
class VolumeDevice : public TextureRecordingDevice
{
public:
    // UploadTexture3D fills this by position, so the fields must keep the order of its braces; two
    // swapped ints would still compile.
    struct Upload
    {
        TextureID id;
        int dataSize, width, height, depth, format, mipCount;
        uint32_t flags;
    };
    void UploadTexture3D(TextureID id, const uint8_t*, int dataSize, int width, int height, int depth, int format,
                         int mipCount, uint32_t flags) override
    {
        volumes.push_back({id, dataSize, width, height, depth, format, mipCount, flags});
    }
    std::vector<Upload> volumes;
};

class GraphicsTexture3D : public ::testing::Test
{
protected:
    // Set before each test because UploadFlagsMipsAndMissingSupport ends with the flag false.
    void SetUp() override { GetGraphicsCaps().has3DTextures = true; }
    template <class T>
    T* Make()
    {
        return m_Made.template Make<T>();
    }

    // Declaration order matters: m_Scope needs a constructed m_Device, and m_Made, destroyed
    // first, goes while both still exist.
    VolumeDevice m_Device;
    ScopedTextureDevice m_Scope{m_Device};
    MadeTextureObjects m_Made;
};

TEST_F(GraphicsTexture3D, InitTextureChecksAndSizesTheBlock)
{
    struct Row
    {
        int width, height, depth, format;
        bool mipMap;
        uint32_t dataSize;
        const char* message;
    };
    // Sizes add up the mip chain, each side halving down to 1: 16x16x16 at 4 bytes gives 16384,
    // then 8x8x8 gives 2048, down to 4 bytes for 1x1x1. A side of 1024 passes the range check,
    // 2048 does not. Zero and negative sides get the power-of-two message.
    const Row rows[] = {
        {16, 16, 16, kTexFormatRGBA32, false, 16384, nullptr},
        {16, 16, 16, kTexFormatRGBA32, true, 16384 + 2048 + 256 + 32 + 4, nullptr},
        {4, 2, 1, kTexFormatAlpha8, true, 8 + 2 + 1, nullptr},
        {1024, 1, 1, kTexFormatR16, false, 2048, nullptr},
        {2048, 16, 16, kTexFormatRGBA32, false, 0, "Texture3D has out of range width / height / depth"},
        {16, 16, 2048, kTexFormatRGBA32, false, 0, "Texture3D has out of range width / height / depth"},
        {12, 16, 16, kTexFormatRGBA32, false, 0, "Texture3D has non-power of two size"},
        {16, 0, 16, kTexFormatRGBA32, false, 0, "Texture3D has non-power of two size"},
        {16, 16, -4, kTexFormatRGBA32, false, 0, "Texture3D has non-power of two size"},
        {16, 16, 16, kTexFormatDXT1, false, 0, "Invalid texture format for Texture3D"},
        {16, 16, 16, 0, false, 0, "Invalid texture format for Texture3D"},
    };
    for (const Row& row : rows)
    {
        Texture3D* texture = Make<Texture3D>();
        // A valid 2x2x2 block comes first, so a refused second call has something to leave intact
        // and an accepted one something to replace.
        ASSERT_TRUE(texture->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
        ConsoleCapture console;
        const bool ok = texture->InitTexture(row.width, row.height, row.depth, row.format, row.mipMap);
        EXPECT_EQ(row.message == nullptr, ok) << row.width << " " << row.format;
        if (row.message != nullptr)
        {
            EXPECT_NE(std::string::npos, console.Text().find(row.message)) << console.Text();
            // A refusal keeps the texture as it was.
            EXPECT_EQ(2, texture->GetDepth());
            EXPECT_EQ(8u, texture->GetDataSize());
            continue;
        }
        EXPECT_EQ(row.dataSize, texture->GetDataSize());
        EXPECT_EQ(row.dataSize, texture->GetMemorySize());
        EXPECT_EQ(row.width, texture->GetDataWidth());
        EXPECT_FLOAT_EQ(1.0f / float(row.height), texture->GetTexelSizeY());
        // The block is filled and padded by one pixel of the format.
        const uint32_t padding = GetBytesPerPixel(row.format);
        // GetDataSize leaves the padding out: for 16384 bytes of RGBA32 the last padding byte is
        // at 16384 + 4 - 1 = 16387.
        EXPECT_EQ(0xCD, texture->GetData()[row.dataSize + padding - 1]);
    }
}

TEST_F(GraphicsTexture3D, UploadFlagsMipsAndMissingSupport)
{
    Texture3D* texture = Make<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(8, 4, 2, kTexFormatRGBA32, true));
    texture->Apply(false);
    texture->UploadTexture(false);
    texture->UploadTexture(true);
    // Built-in volumes made on first use may reach the device too,
    // depending on which test ran first: count this texture's uploads.
    std::vector<VolumeDevice::Upload> own;
    for (const VolumeDevice::Upload& upload : m_Device.volumes)
        if (upload.id == texture->GetTextureID())
            own.push_back(upload);
    ASSERT_EQ(3u, own.size());
    EXPECT_EQ(2u, own[0].flags);
    EXPECT_EQ(0u, own[1].flags);
    EXPECT_EQ(2u, own[2].flags);
    // 8x4x2, 4x2x1, 2x1x1 and 1x1x1 make four levels, 256 + 32 + 8 + 4 = 300 bytes in all.
    EXPECT_EQ(4, own[0].mipCount);
    EXPECT_EQ(int(texture->GetDataSize()), own[0].dataSize);

    // Rebuilding mips averages level 0 into the levels after it.
    std::memset(texture->GetData(), 200, 8 * 4 * 2 * 4);
    // So far the 200s cover just the 256 bytes of level 0. Averages of equal values stay 200, so
    // finding it in the final 4 bytes shows that the rebuild reached the 1x1x1 level.
    texture->Apply(true);
    const uint8_t* last = texture->GetData() + texture->GetDataSize() - 4;
    EXPECT_EQ(200, last[0]);

    // Without volume support the pixels stay and nothing reaches the device.
    GetGraphicsCaps().has3DTextures = false;
    const size_t uploadsBefore = m_Device.volumes.size();
    Texture3D* kept = Make<Texture3D>();
    ASSERT_TRUE(kept->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
    kept->Apply(false);
    EXPECT_EQ(uploadsBefore, m_Device.volumes.size());
    EXPECT_FALSE(kept->IsUploaded());
    EXPECT_NE(nullptr, kept->GetData());
}

TEST_F(GraphicsTexture3D, StoredFormRoundTripsAndRefusesDamage)
{
    Texture3D* written = Make<Texture3D>();
    written->SetName("vol");
    ASSERT_TRUE(written->InitTexture(2, 2, 2, kTexFormatRGBA32, true));
    // Rising values make the 36 bytes all different, so a shifted or swapped pixel byte shows up.
    for (uint32_t i = 0; i < written->GetDataSize(); ++i)
        written->GetData()[i] = uint8_t(i);
    const std::vector<uint8_t> bytes = WriteStoredObject(*written);
    // name (4 + 4), three ints, format, bool + align, data size, four
    // settings words, count, 36 pixel bytes.
    const uint32_t size = 2 * 2 * 2 * 4 + 4;
    // The sides lie at 8, 12 and 16, the format at 20, the bool at 24, the data size at 28, the
    // settings from 32, the count at 48 and the pixels from 52 to the end at 88. The offsets used
    // below rest on this.
    ASSERT_EQ(8u + 12 + 4 + 4 + 4 + 16 + 4 + size, bytes.size());

    Texture3D* read = Make<Texture3D>();
    ReadStoredObject<StreamReadTransfer>(*read, bytes);
    ASSERT_EQ(size, read->GetDataSize());
    EXPECT_EQ(2, read->GetDepth());
    EXPECT_EQ(0, std::memcmp(written->GetData(), read->GetData(), size));

    // Pixel bytes are not swapped; the words around them are.
    const std::vector<uint8_t> swapped = SwapWordsAt(bytes, {0, 8, 12, 16, 20, 28, 32, 36, 40, 44, 48});
    Texture3D* other = Make<Texture3D>();
    ReadStoredObject<SwappedReadTransfer>(*other, swapped);
    ASSERT_EQ(size, other->GetDataSize());
    EXPECT_EQ(0, std::memcmp(written->GetData(), other->GetData(), size));

    struct Row
    {
        size_t at;
        uint32_t value;
        const char* message;
    };
    // Each row spoils one word. The last stores a width of 4, valid in itself, but 4x2x2 with mips
    // needs 64 + 8 + 4 = 76 bytes and 36 are stored. A depth of 0 gets the range message here,
    // unlike a zero side passed to InitTexture.
    const Row damage[] = {
        {8, 4096, "Texture3D has out of range width / height / depth"},
        {16, 0, "Texture3D has out of range width / height / depth"},
        {20, kTexFormatDXT5, "Invalid texture format for Texture3D"},
        {28, size + 4, "Texture3D image data does not match its size and format"},
        {48, size - 4, "Texture3D image data does not match its size and format"},
        {8, 4, "Texture3D image data does not match its size and format"},
    };
    for (const Row& row : damage)
    {
        std::vector<uint8_t> damaged = bytes;
        PutStoredWord(damaged, row.at, row.value);
        Texture3D* target = Make<Texture3D>();
        // The target's 64 bytes and depth of 4 differ from the stored 36 and 2, so a partly
        // applied read would be noticed.
        ASSERT_TRUE(target->InitTexture(4, 4, 4, kTexFormatAlpha8, false));
        ConsoleCapture console;
        ReadStoredObject<StreamReadTransfer>(*target, damaged);
        EXPECT_NE(std::string::npos, console.Text().find(row.message)) << row.at << ": " << console.Text();
        EXPECT_EQ(64u, target->GetDataSize());
        EXPECT_EQ(4, target->GetDepth());
    }
}

TEST_F(GraphicsTexture3D, SparseTextureDescribesItsMips)
{
    SparseTexture* sparse = Make<SparseTexture>();
    EXPECT_FALSE(sparse->HasMipMap());
    EXPECT_EQ(1, sparse->GetMipmapCount());
    sparse->SetName("s");
    std::vector<uint8_t> bytes = WriteStoredObject(*sparse);
    // name, then width, height, mip count, format, colour space, settings;
    // no alignment steps.
    ASSERT_EQ(8u + 20 + 16, bytes.size());
    // Offset 16 is the mip count and 8 the width. No mip flag is stored, so HasMipMap has to
    // follow from the count.
    PutStoredWord(bytes, 16, 5);
    PutStoredWord(bytes, 8, 512);
    SparseTexture* read = Make<SparseTexture>();
    ReadStoredObject<StreamReadTransfer>(*read, bytes);
    EXPECT_TRUE(read->HasMipMap());
    EXPECT_EQ(5, read->GetMipmapCount());
    EXPECT_EQ(512, read->GetDataWidth());
    EXPECT_EQ(kTextureDimension2D, read->GetDimension());

    // Its device texture goes with it, and only when one was made.
    read->MarkCreated();
    const TextureID id = read->GetTextureID();
    // m_Made has to let go of the object before the explicit destroy, or the fixture would be left
    // holding a dead pointer.
    m_Made.Forget(read);
    DestroySingleObject(read);
    ASSERT_EQ(1u, m_Device.deleted.size());
    EXPECT_EQ(id, m_Device.deleted[0]);
}
}  // namespace
