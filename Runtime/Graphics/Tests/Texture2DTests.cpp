/*
 * Tests 2D textures and cube maps on a device that records uploads, readbacks and deleted textures
 * instead of drawing. A texture gets its pixels from InitTexture or from stored bytes, passes them
 * to the device on upload, and may drop its own copy afterwards, so the tests compare the
 * texture's state with the device's records at each stage. Stored forms are written by the texture
 * itself, then damaged or byte-swapped at known offsets and read back. Refusals are checked twice
 * over: by their console message and by the texture keeping its earlier state. The tests own the
 * objects they make and destroy them explicitly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Makes an object through the engine's class registry by its class id. The cast is unchecked and
// relies on that id belonging to T. The caller owns the result and must pass it to
// DestroySingleObject.
template <class T>
T* MakeTexture()
{
    EnsureEngineClassesInitialized();
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

class GraphicsTexture2D : public ::testing::Test
{
protected:
    // The engine's classes start before this device is current: the built-in
    // textures they make would otherwise upload to it in the run's first test.
    bool m_ClassesStarted = (EnsureEngineClassesInitialized(), true);
    // Members are built in declaration order, so the device must stay below m_ClassesStarted. The
    // scope refers to the device, so it is declared after it and is gone before it.
    TextureRecordingDevice m_Device;
    ScopedTextureDevice m_Scope{m_Device};
};

TEST_F(GraphicsTexture2D, InitTextureChecksSizeAndFormat)
{
    // When ok is true the message is not looked at, so it stays empty.
    struct Row
    {
        int width, height, format;
        bool ok;
        const char* message;
    };
    // The size limit is inclusive: 16384 passes and 16385 fails, for width and height alike.
    const Row rows[] = {
        {16384, 1, kTexFormatRGBA32, true, ""},
        // An empty texture is a texture.
        {0, 4, kTexFormatRGBA32, true, ""},
        {4, 0, kTexFormatRGBA32, true, ""},
        {16385, 1, kTexFormatRGBA32, false, "Texture has out of range width / height"},
        {-1, 4, kTexFormatRGBA32, false, "Texture has out of range width / height"},
        {4, -1, kTexFormatRGBA32, false, "Texture has out of range width / height"},
        {4, 16385, kTexFormatRGBA32, false, "Texture has out of range width / height"},
        {4, 4, 23, false, "TextureFormat is invalid!"},
        {4, 4, 0, false, "TextureFormat is invalid!"},
        {4, 4, 41, true, ""},
        {4, 4, 59, true, ""},
    };
    for (const Row& row : rows)
    {
        Texture2D* texture = MakeTexture<Texture2D>();
        // Gives the texture a known state, 2 x 2 Alpha8, that a refused second InitTexture must
        // leave untouched.
        ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatAlpha8, 0, 1));
        ConsoleCapture console;
        EXPECT_EQ(row.ok, texture->InitTexture(row.width, row.height, row.format, 0, 1)) << row.width;
        if (!row.ok)
        {
            EXPECT_NE(std::string::npos, console.Text().find(row.message)) << console.Text();
            // A refusal leaves the texture as it was.
            EXPECT_EQ(2, texture->GetDataWidth());
            EXPECT_EQ(kTexFormatAlpha8, texture->GetTextureFormat());
        }
        else
            EXPECT_EQ(row.width, texture->GetDataWidth());
        DestroySingleObject(texture);
    }
}

TEST_F(GraphicsTexture2D, NewStoreIsFilledAndSizedWithPadding)
{
    Texture2D* texture = MakeTexture<Texture2D>();
    // 8 x 4 gives the levels 8 x 4, 4 x 2, 2 x 1 and 1 x 1. That is 43 pixels, or 172 bytes at 4
    // bytes a pixel.
    ASSERT_TRUE(texture->InitTexture(8, 4, kTexFormatRGBA32, kTextureInitMipMap, 1));
    const SharedTextureData* data = texture->GetTextureData();
    EXPECT_EQ(int(CalculateMipChainSize(8, 4, kTexFormatRGBA32)), data->GetImageSize());
    // The store holds 4 bytes more than the image needs, so the data size must not be used as the
    // image size.
    EXPECT_EQ(size_t(data->GetImageSize()) + 4, data->GetDataSize());
    // A new store is filled with a pattern, not with zeros, so callers must write their pixels
    // before relying on them.
    EXPECT_EQ(0xCD, data->GetData()[0]);
    EXPECT_EQ(4, texture->CountMipmaps());
    EXPECT_EQ(2, texture->GetDimension());
    EXPECT_EQ(1.0f / 8.0f, texture->GetTexelSizeX());
    DestroySingleObject(texture);
}

// On a device with restricted non-power-of-two support a texture without
// mips keeps its size and clamps; with mips it is uploaded scaled under the
// texture id and padded under the unscaled id.
TEST_F(GraphicsTexture2D, RestrictedNPOTMakesScaledAndPaddedCopies)
{
    // Has to be set before InitTexture, since the device sizes checked right after it depend on
    // this capability.
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* plain = MakeTexture<Texture2D>();
    ASSERT_TRUE(plain->InitTexture(100, 60, kTexFormatAlpha8, 0, 1));
    EXPECT_EQ(100, plain->GetGLWidth());
    EXPECT_EQ(60, plain->GetGLHeight());
    EXPECT_EQ(1, plain->GetWrapMode());
    DestroySingleObject(plain);

    Texture2D* texture = MakeTexture<Texture2D>();
    // With mips, 6 x 3 is rounded up to the next powers of two, 8 x 4, while the image itself
    // stays 6 x 3.
    ASSERT_TRUE(texture->InitTexture(6, 3, kTexFormatAlpha8, kTextureInitMipMap, 1));
    EXPECT_EQ(8, texture->GetGLWidth());
    EXPECT_EQ(4, texture->GetGLHeight());
    ImageRef level0;
    ASSERT_TRUE(texture->GetWritableImage(level0, 0, 0));
    // Each pixel's value encodes its position as 10 * y + x, so the copied bytes below can be
    // traced back: 25 is row 2, column 5.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            level0.GetRowPtr(y)[x] = uint8_t(10 * y + x);
    texture->UploadTexture(false);
    // One upload call yields two device textures, the scaled one first. Indexing the list below
    // depends on both being there.
    ASSERT_EQ(2u, m_Device.uploads.size());
    const TextureRecordingDevice::Upload& scaled = m_Device.uploads[0];
    const TextureRecordingDevice::Upload& padded = m_Device.uploads[1];
    EXPECT_EQ(texture->GetTextureID(), scaled.id);
    EXPECT_EQ(8, scaled.width);
    EXPECT_EQ(4, scaled.height);
    EXPECT_EQ(4, scaled.mipCount);
    EXPECT_EQ(texture->GetUnscaledTextureID(), padded.id);
    EXPECT_NE(texture->GetTextureID(), padded.id);
    EXPECT_EQ(8, padded.width);
    // Level 0 of the padded copy: the image in its corner, the last column
    // and row repeated out to the edges.
    const std::vector<uint8_t>& bytes = padded.bytes;
    // The padded copy is 8 bytes wide, so a pixel is at y * 8 + x. Columns 6 and 7 repeat column
    // 5, and row 3 repeats row 2, which gives 20 at its start and 25 at its end.
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(5, bytes[5]);
    EXPECT_EQ(5, bytes[6]);
    EXPECT_EQ(5, bytes[7]);
    EXPECT_EQ(25, bytes[2 * 8 + 5]);
    EXPECT_EQ(20, bytes[3 * 8 + 0]);
    EXPECT_EQ(25, bytes[3 * 8 + 7]);
    // Padded copies never carry the readable bit.
    EXPECT_EQ(0x10u, scaled.flags & 0x10u);
    EXPECT_EQ(0u, padded.flags & 0x10u);
    DestroySingleObject(texture);
}

TEST_F(GraphicsTexture2D, BlockFormatWithPartialBlocksIsAlwaysCopied)
{
    Texture2D* texture = MakeTexture<Texture2D>();
    // Blocks of this format cover 4 x 4 pixels, so 30 is not a whole number of blocks and the
    // device size becomes 32.
    ASSERT_TRUE(texture->InitTexture(30, 30, kTexFormatETC2_RGB, 0, 1));
    EXPECT_EQ(32, texture->GetGLWidth());
    // The first test of a run to make an object also starts the engine's
    // classes, whose built-in textures upload to this device.
    m_Device.uploads.clear();
    texture->UploadTexture(false);
    // The first upload carries the image unpacked to RGBA32, the second one keeps the block
    // format. This happens without restricting the device's non-power-of-two support.
    ASSERT_EQ(2u, m_Device.uploads.size());
    EXPECT_EQ(kTexFormatRGBA32, m_Device.uploads[0].format);
    EXPECT_EQ(kTexFormatETC2_RGB, m_Device.uploads[1].format);
    DestroySingleObject(texture);
}

TEST_F(GraphicsTexture2D, NonReadableTextureDropsItsPixelsAfterUpload)
{
    Texture2D* texture = MakeTexture<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureInitMipMap, 1));
    // After this call the pixels live on the device alone, so the null store below is the expected
    // result and not a failure.
    texture->Apply(true, true);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(nullptr, texture->GetTextureData());
    ConsoleCapture console;
    EXPECT_FALSE(texture->CheckReadable());
    EXPECT_NE(std::string::npos, console.Text().find("is not readable, the texture memory can not be accessed"));
    // Not reloadable: an unforced unload keeps the device texture.
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(m_Device.deleted.empty());
    // A forced unload deletes the device texture even though no pixels are left from which to
    // upload it again.
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(1u, m_Device.deleted.size());
    DestroySingleObject(texture);
}

std::vector<uint8_t> WriteTexture(Texture2D& texture)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { texture.VirtualTransferStreamWrite(transfer); });
}

// Kind selects the byte order: StreamReadTransfer reads words as they are, SwappedReadTransfer
// reverses them. Texture is changed in place, and a refused form shows up in the console and not
// as a return value.
template <class Kind>
void ReadTexture(Texture2D& texture, const std::vector<uint8_t>& bytes)
{
    // Declared before the transfer because the reader works from this source's cache, which must
    // outlive it.
    SerializeTestBytes source(bytes, 64);
    Kind transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    // The choice has to be made at compile time: each virtual function takes its own transfer
    // type, so the branch not taken would not compile.
    if constexpr (std::is_same_v<Kind, SwappedReadTransfer>)
        texture.VirtualTransferSwappedRead(transfer);
    else
        texture.VirtualTransferStreamRead(transfer);
    // Closes what Init opened, while the source still exists.
    transfer.GetCachedReader().End();
}

// The 4-byte fields of the stored form swapped, as a machine of the other
// byte order writes them: name length, ints, settings and the byte count.
std::vector<uint8_t> SwapStoredWords(std::vector<uint8_t> bytes, size_t nameLength)
{
    // Reverses four bytes by swapping the outer pair and then the inner pair: 1 2 3 4 becomes 4 3
    // 2 1.
    auto swap4 = [&](size_t at) { std::swap(bytes[at], bytes[at + 3]), std::swap(bytes[at + 1], bytes[at + 2]); };
    size_t at = 0;
    swap4(at);
    // Skips the length word and the name, rounded up to a multiple of four. A 3-letter name moves
    // on by 8 bytes, an empty one by 4.
    at += 4 + (nameLength + 3) / 4 * 4;
    for (int i = 0; i < 4; ++i, at += 4)
        swap4(at);
    at += 4;  // three bools and the alignment byte
    // Nine words: two ints, four settings, two more ints and the byte count. Changing the stored
    // layout means changing these loops as well.
    for (int i = 0; i < 9; ++i, at += 4)
        swap4(at);
    // The pixel bytes after the count are left as they were, so whatever swapping they show later
    // was done by the reader.
    return bytes;
}

TEST_F(GraphicsTexture2D, StoredFormRoundTripsInBothByteOrders)
{
    Texture2D* written = MakeTexture<Texture2D>();
    written->SetName("tex");
    ASSERT_TRUE(written->InitTexture(2, 2, kTexFormatRGB565, 0, 1));
    // Non-default settings, so a field that was skipped while reading cannot pass by matching its
    // default.
    written->GetSettings().m_FilterMode = 2;
    written->GetSettings().m_MipBias = -0.5f;
    written->SetUsageMode(3);
    // Points into the texture's own store and is used in the comparisons below, so written must
    // not be initialised again or destroyed before they are done.
    uint8_t* pixels = written->GetTextureData()->GetData();
    for (int i = 0; i < 8; ++i)
        pixels[i] = uint8_t(i + 1);
    const std::vector<uint8_t> bytes = WriteTexture(*written);
    // name (4 + 4), 4 ints, 3 bools + align, 2 ints, 4 settings, 2 ints, count, 8 bytes
    ASSERT_EQ(8u + 16 + 4 + 8 + 16 + 8 + 4 + 8, bytes.size());

    Texture2D* native = MakeTexture<Texture2D>();
    ReadTexture<StreamReadTransfer>(*native, bytes);
    // Must stop the test here, because a refused read would leave no store for the comparison
    // below.
    ASSERT_NE(nullptr, native->GetTextureData());
    EXPECT_EQ(2, native->GetDataWidth());
    EXPECT_EQ(kTexFormatRGB565, native->GetTextureFormat());
    EXPECT_EQ(2, native->GetFilterMode());
    EXPECT_EQ(-0.5f, native->GetMipMapBias());
    EXPECT_EQ(3, native->GetUsageMode());
    EXPECT_EQ(0, std::memcmp(pixels, native->GetTextureData()->GetData(), 8));

    // From the other byte order every 16-bit pixel word comes back swapped.
    Texture2D* swapped = MakeTexture<Texture2D>();
    ReadTexture<SwappedReadTransfer>(*swapped, SwapStoredWords(bytes, 3));
    ASSERT_NE(nullptr, swapped->GetTextureData());
    EXPECT_EQ(2, swapped->GetDataHeight());
    EXPECT_EQ(-0.5f, swapped->GetMipMapBias());
    const uint8_t* read = swapped->GetTextureData()->GetData();
    // Goes in steps of one 16-bit pixel: stored bytes 1, 2 must be read as 2, 1.
    for (int i = 0; i < 8; i += 2)
    {
        EXPECT_EQ(pixels[i], read[i + 1]);
        EXPECT_EQ(pixels[i + 1], read[i]);
    }

    // Float pixels come back with every 32-bit word swapped.
    Texture2D* floats = MakeTexture<Texture2D>();
    // The name has three letters again, to match the length of 3 passed to SwapStoredWords.
    floats->SetName("tex");
    ASSERT_TRUE(floats->InitTexture(1, 1, kTexFormatARGBFloat, 0, 1));
    uint8_t* floatPixels = floats->GetTextureData()->GetData();
    for (int i = 0; i < 16; ++i)
        floatPixels[i] = uint8_t(i + 1);
    Texture2D* swappedFloats = MakeTexture<Texture2D>();
    ReadTexture<SwappedReadTransfer>(*swappedFloats, SwapStoredWords(WriteTexture(*floats), 3));
    ASSERT_NE(nullptr, swappedFloats->GetTextureData());
    EXPECT_EQ(kTexFormatARGBFloat, swappedFloats->GetTextureFormat());
    const uint8_t* floatsRead = swappedFloats->GetTextureData()->GetData();
    // The index mirrors a byte within its own 32-bit word: byte 1 is found at 0 + 3 - 1 = 2, and
    // byte 6 at 4 + 3 - 2 = 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(floatPixels[i], floatsRead[i / 4 * 4 + 3 - i % 4]) << i;
    DestroySingleObject(written);
    DestroySingleObject(native);
    DestroySingleObject(swapped);
    DestroySingleObject(floats);
    DestroySingleObject(swappedFloats);
}

TEST_F(GraphicsTexture2D, DamagedStoredFormIsRefusedAndKeepsTheTexture)
{
    // The texture is left unnamed, so the name is just its zero length word and the offsets below
    // start at 4.
    Texture2D* written = MakeTexture<Texture2D>();
    ASSERT_TRUE(written->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    const std::vector<uint8_t> bytes = WriteTexture(*written);
    // Offsets after the empty name's 4 bytes.
    const size_t widthAt = 4, sizeAt = 12, formatAt = 16, countAt = 24, byteCountAt = 56;
    struct Row
    {
        size_t at;
        uint32_t value;
        const char* message;
    };
    // The intact form has one image of 64 bytes. Each row breaks one word, so the numbers no
    // longer agree: two images would need 128 bytes, for example. The count 0x40000000 times 64 is
    // 2 to the power of 36, which would wrap to 0 in 32 bits.
    const Row rows[] = {
        {widthAt, 16385, "Texture has out of range width / height"},
        {widthAt, 8, "does not match"},  // image size no longer fits the width
        {formatAt, 23, "TextureFormat is invalid!"},
        {sizeAt, 1u << 30, "does not match"},
        {countAt, 2, "does not match"},
        {countAt, 0x40000000, "does not match"},
        {byteCountAt, 32, "does not match"},
    };
    for (const Row& row : rows)
    {
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(damaged.data() + row.at, &row.value, 4);
        Texture2D* read = MakeTexture<Texture2D>();
        // The reader starts as a valid 1 x 1 texture, so the checks below can tell a refused read
        // from one that stopped halfway through its changes.
        ASSERT_TRUE(read->InitTexture(1, 1, kTexFormatAlpha8, 0, 1));
        ConsoleCapture console;
        ReadTexture<StreamReadTransfer>(*read, damaged);
        EXPECT_NE(std::string::npos, console.Text().find(row.message)) << row.at << ": " << console.Text();
        EXPECT_EQ(1, read->GetDataWidth());
        EXPECT_EQ(kTexFormatAlpha8, read->GetTextureFormat());
        DestroySingleObject(read);
    }
    DestroySingleObject(written);
}

TEST_F(GraphicsTexture2D, PendingUploadsFromALoadingThread)
{
    Texture2D* textures[3];
    for (Texture2D*& texture : textures)
    {
        texture = MakeTexture<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    }
    // The first test of a run to make an object also starts the engine's
    // classes, whose built-in textures upload to this device.
    m_Device.uploads.clear();
    Thread loader;
    // The lambda captures nothing and receives the array through its void pointer argument, so the
    // array must stay alive until the thread has ended.
    loader.Run(
        [](void* argument) -> void*
        {
            // This loads the textures in the order 0, 1, 2, and the uploads checked below have to
            // keep that order.
            for (int i = 0; i < 3; ++i)
                static_cast<Texture2D**>(argument)[i]->OnAfterLoadThreaded();
            return nullptr;
        },
        textures);
    // The thread must be finished before a texture is destroyed, or the test would race with the
    // loader over the same objects.
    loader.WaitForExit();
    // A texture destroyed while queued is skipped.
    DestroySingleObject(textures[1]);
    // The uploads are made here, on the test's own thread, and not by the loader.
    Texture2D::UploadPendingTextures();
    ASSERT_EQ(2u, m_Device.uploads.size());
    EXPECT_EQ(textures[0]->GetTextureID(), m_Device.uploads[0].id);
    EXPECT_EQ(textures[2]->GetTextureID(), m_Device.uploads[1].id);
    // The first call emptied the queue, so a second one must not upload anything again.
    Texture2D::UploadPendingTextures();
    EXPECT_EQ(2u, m_Device.uploads.size());
    DestroySingleObject(textures[0]);
    DestroySingleObject(textures[2]);
}

// ---- Pixel access ----

TEST_F(GraphicsTexture2D, Pixels32RoundTripAndRefusals)
{
    Texture2D* texture = MakeTexture<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(3, 2, kTexFormatARGB32, 0, 1));
    std::vector<ColorRGBA32> colours;
    // The four channels lie in separate ranges, 0 to 5, 10 to 15, 20 to 25 and 30 to 35, so
    // mixed-up channels cannot go unnoticed.
    for (int i = 0; i < 6; ++i)
        colours.push_back(ColorRGBA32(uint8_t(i), uint8_t(10 + i), uint8_t(20 + i), uint8_t(30 + i)));
    texture->SetPixels32(0, colours.data(), 6);
    std::vector<ColorRGBA32> read(6, ColorRGBA32(0, 0, 0, 0));
    ASSERT_TRUE(texture->GetPixels32(0, read.data(), 6));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(colours[i], read[i]) << i;
    // Stored as alpha first.
    EXPECT_EQ(30 + 1, texture->GetTextureData()->GetData()[4]);

    // One colour too few: nothing changes, nothing is logged.
    std::vector<ColorRGBA32> other(5, ColorRGBA32(9, 9, 9, 9));
    ConsoleCapture console;
    // The two directions differ: writing from a buffer that is too short is ignored silently,
    // while reading into one returns false and logs an error.
    texture->SetPixels32(0, other.data(), 5);
    EXPECT_EQ("", console.Text());
    ASSERT_TRUE(texture->GetPixels32(0, read.data(), 6));
    EXPECT_EQ(colours[0], read[0]);

    EXPECT_FALSE(texture->GetPixels32(0, read.data(), 5));
    EXPECT_NE(std::string::npos,
              console.Text().find("GetPixels32 failed: insufficent pixel buffer size (5), must be at least 3 x 2"));
    DestroySingleObject(texture);
}

TEST_F(GraphicsTexture2D, Pixels32OfBlockFormatsPadToWholeBlocks)
{
    Texture2D* texture = MakeTexture<Texture2D>();
    // The image has 900 pixels, but reading it needs room for whole blocks, 32 x 32 = 1024.
    ASSERT_TRUE(texture->InitTexture(30, 30, kTexFormatETC2_RGB, 0, 1));
    // Prefilled with alpha 4, so that entries the call did not write can be recognised afterwards.
    std::vector<ColorRGBA32> out(1024, ColorRGBA32(1, 2, 3, 4));
    ConsoleCapture console;
    EXPECT_FALSE(texture->GetPixels32(0, out.data(), 900));
    EXPECT_NE(std::string::npos, console.Text().find("insufficent pixel buffer size (900), must be at least 32 x 32"));
    EXPECT_TRUE(texture->GetPixels32(0, out.data(), 1024));
    // Although 1024 entries are required, only the 900 real pixels are written: entry 899 is
    // opaque and entry 900 still has the prefilled alpha.
    EXPECT_EQ(255, out[899].a);
    EXPECT_EQ(4, out[900].a);
    DestroySingleObject(texture);
}

TEST_F(GraphicsTexture2D, CheckReadableNamesTheTexture)
{
    // InitTexture is deliberately not called, as the message is about a texture without a store.
    Texture2D* texture = MakeTexture<Texture2D>();
    texture->SetName("Rock");
    ConsoleCapture console;
    // The call still returns a colour, with green at 1, so a caller cannot recognise the failure
    // from the result alone.
    EXPECT_EQ(1.0f, texture->GetPixelBilinear(0, 0.5f, 0.5f).g);
    EXPECT_NE(std::string::npos, console.Text().find("Texture 'Rock' has no data"));
    DestroySingleObject(texture);
}

// The device writes the whole rectangle, so it is clipped to the pixels
// from the destination corner on.
TEST_F(GraphicsTexture2D, ReadPixelsClipsToTheDestination)
{
    Texture2D* texture = MakeTexture<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(128, 16, kTexFormatRGB24, 0, 1));
    // The reads are kept between BeginFrame and EndFrame, so the refusals below also happen inside
    // a frame.
    m_Device.BeginFrame();
    // Asks for 100 x 100 pixels placed at 50, 4 in a 128 x 16 texture. What fits is 128 - 50 = 78
    // wide and 16 - 4 = 12 high.
    texture->ReadPixels(0, 0, 0, 100, 100, 50, 4, false, false);
    ASSERT_EQ(1u, m_Device.readbacks.size());
    EXPECT_EQ(78, m_Device.readbacks[0].width);
    EXPECT_EQ(12, m_Device.readbacks[0].height);
    // A negative source corner cuts the rectangle as well: 30 - 10 leaves 20 columns. Of the 30 -
    // 4 = 26 rows the texture has room for 16.
    texture->ReadPixels(0, -10, -4, 30, 30, 0, 0, false, false);
    ASSERT_EQ(2u, m_Device.readbacks.size());
    EXPECT_EQ(20, m_Device.readbacks[1].width);
    EXPECT_EQ(16, m_Device.readbacks[1].height);
    EXPECT_EQ(0, m_Device.readbacks[1].x);

    struct Row
    {
        int destX, width, format;
        const char* message;
    };
    // Column 128 is the first one past the right edge. A destination outside the texture is
    // refused with an error, whereas a rectangle that merely sticks out is clipped.
    const Row rows[] = {
        {128, 4, kTexFormatRGB24, "Trying to read pixels out of bounds"},
        {-1, 4, kTexFormatRGB24, "Trying to read pixels out of bounds"},
        {0, -4, kTexFormatRGB24, "Negative read pixels rectangle width|height"},
        {0, 4, kTexFormatRGBA32,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or "
         "RGBAHalf"},
    };
    for (const Row& row : rows)
    {
        // Initialised again for each row because the format is one of the things being varied.
        ASSERT_TRUE(texture->InitTexture(128, 16, row.format, 0, 1));
        ConsoleCapture console;
        texture->ReadPixels(0, 0, 0, row.width, 4, row.destX, 0, false, false);
        EXPECT_NE(std::string::npos, console.Text().find(row.message)) << console.Text();
    }
    // Still the two readbacks from before, so the refused calls never reached the device.
    EXPECT_EQ(2u, m_Device.readbacks.size());
    m_Device.EndFrame();
    DestroySingleObject(texture);
}

TEST_F(GraphicsTexture2D, ResizeRefusesBlockFormatsAndUploadsNothing)
{
    Texture2D* texture = MakeTexture<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    ConsoleCapture console;
    // The compressed format is refused before anything changes, and the same texture can then be
    // resized to an uncompressed one.
    EXPECT_FALSE(texture->Resize(8, 8, kTexFormatETC2_RGB, false));
    EXPECT_NE(std::string::npos, console.Text().find("Can't resize to a compressed texture format"));
    EXPECT_TRUE(texture->Resize(8, 2, kTexFormatRGBA32, true));
    EXPECT_EQ(8, texture->GetDataWidth());
    // Resize changes the store and leaves the device alone, so new pixels need an upload of their
    // own.
    EXPECT_TRUE(m_Device.uploads.empty());
    DestroySingleObject(texture);
}

// ---- Cube maps ----

TEST_F(GraphicsTexture2D, CubemapCreationAndUpload)
{
    Cubemap* cube = MakeTexture<Cubemap>();
    ConsoleCapture console;
    // 128 and 64 are both powers of two, so only the unequal sides are at fault. The 100 x 100
    // case below is square and fails on the other rule.
    EXPECT_FALSE(cube->InitTexture(128, 64, kTexFormatRGBA32, 0, 6));
    EXPECT_NE(std::string::npos, console.Text().find("Cubemap faces must be square"));
    EXPECT_FALSE(cube->InitTexture(100, 100, kTexFormatRGBA32, 0, 6));
    EXPECT_NE(std::string::npos, console.Text().find("Texture has non-power of two size"));

    // One image is asked for, but a cube map makes six regardless.
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, kTextureInitMipMap, 1));
    EXPECT_EQ(6, cube->GetImageCount());
    EXPECT_EQ(4, cube->GetDimension());
    // Sets repeat so that the clamp mode found after the upload is a real change and not the
    // default.
    cube->SetWrapMode(0);
    // The first test of a process also sees the built-in cube maps that the
    // engine classes upload as they start.
    m_Device.cubeUploads.clear();
    cube->UploadTexture(false);
    ASSERT_EQ(1u, m_Device.cubeUploads.size());
    const TextureRecordingDevice::Upload& upload = m_Device.cubeUploads[0];
    EXPECT_EQ(int(CalculateMipChainSize(8, 8, kTexFormatRGBA32)), upload.height);  // face bytes
    // All six faces go up in one block. A face with its mips has 64 + 16 + 4 + 1 = 85 pixels or
    // 340 bytes, so the block has 2040.
    EXPECT_EQ(6 * upload.height, upload.dataSize);
    EXPECT_EQ(8, upload.width);
    EXPECT_EQ(4, upload.mipCount);
    EXPECT_EQ(1, cube->GetWrapMode());
    EXPECT_NE(nullptr, cube->GetTextureData());
    DestroySingleObject(cube);
}

TEST_F(GraphicsTexture2D, CubemapStoredFormNeedsSixSquareFaces)
{
    Cubemap* written = MakeTexture<Cubemap>();
    ASSERT_TRUE(written->InitTexture(4, 4, kTexFormatAlpha8, 0, 6));
    // Marks the very last byte of the last face: a 4 x 4 Alpha8 face has 16 bytes. It survives
    // only if all six faces are stored and read in full.
    written->GetTextureData()->GetImage(5)[15] = 77;
    const std::vector<uint8_t> bytes = WriteTexture(*written);
    Cubemap* read = MakeTexture<Cubemap>();
    ReadTexture<StreamReadTransfer>(*read, bytes);
    ASSERT_NE(nullptr, read->GetTextureData());
    EXPECT_EQ(77, read->GetTextureData()->GetImage(5)[15]);
    // The source list has an entry for each face, even though this test never sets any.
    EXPECT_EQ(6u, read->GetSourceTextures().size());

    // One face stored: consistent counts, but not a cube map.
    Texture2D* flat = MakeTexture<Texture2D>();
    ASSERT_TRUE(flat->InitTexture(4, 4, kTexFormatAlpha8, 0, 1));
    std::vector<uint8_t> flatBytes = WriteTexture(*flat);
    // A Cubemap adds its source list: an empty one.
    flatBytes.insert(flatBytes.end(), {0, 0, 0, 0});
    ConsoleCapture console;
    // Reads into the cube map that was already loaded, so the refusal must also leave its six
    // faces in place.
    ReadTexture<StreamReadTransfer>(*read, flatBytes);
    EXPECT_NE(std::string::npos, console.Text().find("Cubemap must have 6 faces"));
    EXPECT_EQ(6, read->GetImageCount());
    DestroySingleObject(written);
    DestroySingleObject(read);
    DestroySingleObject(flat);
}
}  // namespace
