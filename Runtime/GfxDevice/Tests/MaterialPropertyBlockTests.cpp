/*
 * Checks a property block that keeps a list of headers beside one flat float array, where each
 * header's offset says where its values start. The tests fill blocks through adders and setters,
 * then read headers, values, finders and hashes back directly. Colour tests swap in a provider of
 * the active colour space, because conversion depends on it both when storing and when reading.
 * The last test sends blocks through a threaded client to a recording device, whose fields may be
 * read only after the client has finished rendering.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Searched for as a substring of the captured console text, so it must stay in step with the
// wording the setters log when they refuse a call.
const char* const kDifferentProperty = "The material property is different from already stored property.";

class FixedColorSpace : public IActiveColorSpaceProvider
{
public:
    explicit FixedColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};

// Returns a copy, so the result outlives the block. The array is copied raw: a texture contributes
// the bits of its id as two floats, which mean nothing as numbers.
std::vector<float> Values(const MaterialPropertyBlock& block)
{
    return std::vector<float>(block.GetValuesBegin(), block.GetValuesBegin() + block.GetValueCount());
}

TEST(GfxDeviceMaterialPropertyBlock, SettersReplaceOnlyAPropertyOfTheirOwnShape)
{
    // Each case starts from a fresh block, shapes property 7 with prepare, then makes one call
    // that must either replace the values in place, append a new property or be refused.
    struct Case
    {
        const char* what;
        void (*prepare)(MaterialPropertyBlock&);  // property 7 as it is before the call
        void (*call)(MaterialPropertyBlock&);
        bool refused;
        // What must follow the leading 42 afterwards. A refused case lists the old values, since a
        // refusal must leave them untouched. Empty means the values are not compared, as in the
        // cases that end with a texture id.
        std::vector<float> values;
    };
    // Static, so the lambdas can use the arrays without capturing them; a lambda with captures
    // would not convert to the plain function pointers in Case.
    static const float kVector[4] = {1, 2, 3, 4};
    static const float kOther[4] = {5, 6, 7, 8};
    // A setter succeeds when property 7 is absent or has the same shape. A component set on an
    // absent property creates the whole vector with zeros elsewhere: 4 columns, index 2 and value
    // 9 give {0, 0, 9, 0}. The column count is part of the shape, so a 1-column component is
    // refused over a 4-column vector.
    const Case cases[] = {
        {"float over vector",
         [](MaterialPropertyBlock& b) { b.AddVector(7, kVector); },
         [](MaterialPropertyBlock& b) { b.SetFloat(7, 9); },
         true,
         {1, 2, 3, 4}},
        {"float over float",
         [](MaterialPropertyBlock& b) { b.SetFloat(7, 1); },
         [](MaterialPropertyBlock& b) { b.SetFloat(7, 9); },
         false,
         {9}},
        {"new float", [](MaterialPropertyBlock&) {}, [](MaterialPropertyBlock& b) { b.SetFloat(7, 9); }, false, {9}},
        {"vector over vector",
         [](MaterialPropertyBlock& b) { b.AddVector(7, kVector); },
         [](MaterialPropertyBlock& b) { b.SetVector(7, kOther); },
         false,
         {5, 6, 7, 8}},
        {"vector over float",
         [](MaterialPropertyBlock& b) { b.AddFloat(7, 1); },
         [](MaterialPropertyBlock& b) { b.SetVector(7, kOther); },
         true,
         {1}},
        {"vector over matrix",
         [](MaterialPropertyBlock& b)
         {
             Matrix4x4f m;
             m.SetIdentity();
             b.AddMatrix(7, m);
         },
         [](MaterialPropertyBlock& b) { b.SetVector(7, kOther); },
         true,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"new component",
         [](MaterialPropertyBlock&) {},
         [](MaterialPropertyBlock& b) { b.SetVectorComponent(7, 4, 2, 9); },
         false,
         {0, 0, 9, 0}},
        {"component of vector",
         [](MaterialPropertyBlock& b) { b.AddVector(7, kVector); },
         [](MaterialPropertyBlock& b) { b.SetVectorComponent(7, 4, 3, 9); },
         false,
         {1, 2, 3, 9}},
        {"1-column component over vector",
         [](MaterialPropertyBlock& b) { b.AddVector(7, kVector); },
         [](MaterialPropertyBlock& b) { b.SetVectorComponent(7, 1, 0, 9); },
         true,
         {1, 2, 3, 4}},
        {"texture over texture",
         [](MaterialPropertyBlock& b) { b.AddTexture(7, 2, 0x0000000500000003ull); },
         [](MaterialPropertyBlock& b) { b.ReplaceProperty(7, 4, 0x11ull); },
         false,
         {}},
        {"texture over float",
         [](MaterialPropertyBlock& b) { b.AddFloat(7, 1); },
         [](MaterialPropertyBlock& b) { b.ReplaceProperty(7, 2, 0x11ull); },
         true,
         {1}},
        {"float over texture",
         [](MaterialPropertyBlock& b) { b.AddTexture(7, 2, 3); },
         [](MaterialPropertyBlock& b) { b.SetFloat(7, 1); },
         true,
         {}},
    };
    for (const Case& c : cases)
    {
        MaterialPropertyBlock block;
        block.AddFloat(3, 42);  // an earlier property keeps its place
        c.prepare(block);
        const size_t headersBefore = block.GetPropertyCount();
        // Capture starts after prepare, so only a message from the call under test can count as a
        // refusal.
        ConsoleCapture console;
        c.call(block);
        EXPECT_EQ(c.refused, console.Text().find(kDifferentProperty) != std::string::npos) << c.what;
        // Property 3 is always there, so a case with no earlier property 7 has one header before
        // the call and must have two after it. The others start with two and must keep two,
        // whether replaced or refused.
        ASSERT_EQ(std::max<size_t>(headersBefore, 2), block.GetPropertyCount()) << c.what;
        std::vector<float> values = Values(block);
        EXPECT_EQ(42, values[0]) << c.what;
        if (!c.values.empty())
        {
            EXPECT_EQ(c.values, std::vector<float>(values.begin() + 1, values.end())) << c.what;
        }
    }

    // A replaced texture takes the new id and dimension in place.
    MaterialPropertyBlock block;
    block.AddTexture(7, 2, 0x0000000500000003ull);
    block.ReplaceProperty(7, 4, 0x0000000100000011ull);
    ASSERT_EQ(1u, block.GetPropertyCount());
    uint64_t id;
    // The 64-bit id lies across two float slots, so its bytes are copied out rather than read as
    // floats. Its halves differ, so a replacement that wrote just one of them would fail.
    std::memcpy(&id, block.GetValuesBegin(), 8);
    EXPECT_EQ(0x0000000100000011ull, id);
    EXPECT_EQ(4, block.GetPropertiesBegin()->texDim);
    // For a texture this is the number of float slots the id takes, so it stays 2 when the
    // dimension changes from 2 to 4.
    EXPECT_EQ(2, block.GetPropertiesBegin()->arraySize);
}

TEST(GfxDeviceMaterialPropertyBlock, HeadersDescribeShapeAndOffsetAndFindersTakeTheFirst)
{
    MaterialPropertyBlock block;
    const float v[4] = {1, 2, 3, 4};
    block.AddFloat(5, 10);
    block.AddVector(6, v);
    Matrix4x4f m;
    m.SetIdentity();
    block.AddMatrix(8, m);
    block.AddTexture(9, 4, 77);
    // Adding does not look for an existing name: this appends a second property 5, which the
    // lookups below must pass over in favour of the first.
    block.AddFloat(5, 20);
    struct Expected
    {
        // Each offset is the sum of the sizes before it: 1 float, 4 for the vector, 16 for the
        // matrix and 2 for the texture id give 0, 1, 5, 21 and 23, with 24 values in all.
        int name, rows, cols, dim, count, offset;
    } expected[] = {
        {5, 1, 1, 0, 1, 0}, {6, 1, 4, 0, 1, 1}, {8, 4, 4, 0, 1, 5}, {9, 1, 1, 4, 2, 21}, {5, 1, 1, 0, 1, 23}};
    ASSERT_EQ(5u, block.GetPropertyCount());
    EXPECT_EQ(24u, block.GetValueCount());
    for (size_t i = 0; i < 5; ++i)
    {
        const MaterialPropertyBlock::Property& p = block.GetPropertiesBegin()[i];
        EXPECT_EQ(expected[i].name, p.nameIndex) << i;
        EXPECT_EQ(expected[i].rows, p.rows) << i;
        EXPECT_EQ(expected[i].cols, p.cols) << i;
        EXPECT_EQ(expected[i].dim, p.texDim) << i;
        EXPECT_EQ(expected[i].count, p.arraySize) << i;
        EXPECT_EQ(expected[i].offset, p.offset) << i;
    }
    ASSERT_NE(nullptr, block.GetFloat(5));
    EXPECT_EQ(10, *block.GetFloat(5));
    EXPECT_EQ(nullptr, block.GetFloat(6)) << "shape is part of the lookup";
    EXPECT_EQ(3, block.GetVector(6)[2]);
    EXPECT_NE(nullptr, block.FindProperty(9, 1, 1)) << "texture dimension and count are not compared";
    EXPECT_EQ(nullptr, block.GetVector(99));
}

TEST(GfxDeviceMaterialPropertyBlock, ColoursConvertInALinearProjectOnly)
{
    // Each colour channel takes a different branch of the conversion: 0.5 the power curve (about
    // 0.214), 0.02 the straight segment near black (about 0.00155), and 1.5 the plain 2.2 power
    // used above one (about 2.44).
    const ColorRGBAf gamma(0.5f, 0.02f, 1.5f, 0.5f);
    for (int space : {0, 1})
    {
        FixedColorSpace provider(space);
        // Must be in place before the block stores or reads a colour. It is declared after the
        // provider, so it ends before the provider is destroyed.
        ScopedModuleInterface<IActiveColorSpaceProvider> scope(&provider);
        MaterialPropertyBlock block;
        block.AddColor(1, gamma);
        const float* stored = block.GetVector(1);
        if (space == 1)
        {
            EXPECT_NEAR(std::pow((0.5 + 0.055) / 1.055, 2.4), stored[0], 1e-6);
            EXPECT_NEAR(0.02 / 12.92, stored[1], 1e-7);
            EXPECT_NEAR(std::pow(1.5, 2.2), stored[2], 1e-5);
        }
        else
            EXPECT_EQ(0.5f, stored[0]);
        EXPECT_EQ(0.5f, stored[3]) << "alpha is never converted";
        ColorRGBAf back;
        ASSERT_TRUE(block.GetColor(1, back));
        EXPECT_NEAR(0.5f, back.r, 1e-4);
        EXPECT_NEAR(0.02f, back.g, 1e-5);
        EXPECT_NEAR(1.5f, back.b, 1e-4);

        // A vector set without the colour path still converts on the way out.
        MaterialPropertyBlock plain;
        const float linear[4] = {0.2f, 0, 0, 0.2f};
        plain.SetVector(2, linear);
        ASSERT_TRUE(plain.GetColor(2, back));
        EXPECT_NEAR(space == 1 ? LinearToGammaSpace(0.2f) : 0.2f, back.r, 1e-6);
        EXPECT_EQ(0.2f, back.a);
        // Writes green alone, converting it on the way in as AddColor does.
        plain.SetColorComponent(2, 4, 1, 0.5f);
        EXPECT_NEAR(space == 1 ? GammaToLinearSpace(0.5f) : 0.5f, plain.GetVector(2)[1], 1e-6);
        EXPECT_FALSE(plain.GetColor(3, back));
    }
}

TEST(GfxDeviceMaterialPropertyBlock, HashCoversTheValuesOnly)
{
    MaterialPropertyBlock a, b;
    a.AddFloat(1, 0.25f);
    b.AddFloat(2, 0.25f);
    // The names differ but the values match, so equal hashes do not mean equal blocks. ComputeHash
    // also stores its result, which GetHash then returns.
    EXPECT_EQ(a.ComputeHash(), b.ComputeHash());
    EXPECT_EQ(a.GetHash(), b.GetHash());
    const float bits = 0.25f;
    EXPECT_EQ(MurmurHash2(&bits, 4, 0x9747b28c), a.GetHash());

    b.SetFloat(2, 0.5f);
    EXPECT_EQ(a.GetHash(), b.GetHash()) << "changes leave the stored hash until it is computed";
    EXPECT_NE(a.GetHash(), b.ComputeHash());

    MaterialPropertyBlock empty;
    // The stored hash is 0 until ComputeHash runs; after that an empty block has the seeded hash
    // of zero bytes.
    EXPECT_EQ(0u, empty.GetHash());
    EXPECT_EQ(GetEmptyMaterialPropertyBlockHash(), empty.ComputeHash());
    EXPECT_EQ(MurmurHash2("", 0, 0x9747b28c), GetEmptyMaterialPropertyBlockHash());
}

TEST(GfxDeviceMaterialPropertyBlock, AViewOverExternalArraysFreesNothing)
{
    // Both arrays are on the stack, so a view that tried to free them on destruction would corrupt
    // memory.
    MaterialPropertyBlock::Property headers[1] = {{4, 1, 4, 0, 0, 1, 0}};
    float values[4] = {1, 2, 3, 4};
    {
        MaterialPropertyBlock view(headers, 1, values, 4);
        EXPECT_FALSE(view.OwnsArrays());
        EXPECT_EQ(0u, view.GetHash());
        EXPECT_EQ(3, view.GetVector(4)[2]);
    }
    // Still readable: the view's end did not free them.
    EXPECT_EQ(4, headers[0].nameIndex);
    EXPECT_EQ(4, values[3]);
}

// Records the blocks the device is handed, on whatever thread it runs.
class BlockRecordingDevice : public RecordingGfxDevice
{
public:
    void SetMaterialProperties(const MaterialPropertyBlock& block) override
    {
        // Everything is copied during the call, because the block received here is a view whose
        // arrays belong to someone else.
        headers.assign(block.GetPropertiesBegin(), block.GetPropertiesEnd());
        values = Values(block);
        viewed = !block.OwnsArrays();
        ++calls;
    }
    std::vector<MaterialPropertyBlock::Property> headers;
    std::vector<float> values;
    bool viewed = false;
    int calls = 0;
};

GfxDevice* MakeBlockRecordingDevice()
{
    return VANTU_NEW(BlockRecordingDevice, kMemGfxDevice);
}

TEST(GfxDeviceMaterialPropertyBlock, TheRenderThreadSeesACopyOfTheBlock)
{
    // The factory has to be set before the client is created, so that the client's real device is
    // the recording one.
    SetRealGfxDeviceFactory(kGfxRendererMetal, MakeBlockRecordingDevice);
    GfxDeviceClient* client =
        static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kGfxRendererMetal, kGfxCreateRenderThread));
    ASSERT_NE(nullptr, client);
    {
        MaterialPropertyBlock block;
        const float v[4] = {1, 2, 3, 4};
        block.AddVector(11, v);
        block.AddTexture(12, 2, 0x1234567800000009ull);
        block.AddFloat(13, -1);
        client->SetMaterialProperties(block);
        // The caller may change or drop its block at once.
        block.SetFloat(13, 5);
    }
    // Waits for the render thread to run the queued call; the recorded fields have no lock of
    // their own.
    client->FinishRendering();
    BlockRecordingDevice& real = *static_cast<BlockRecordingDevice*>(client->GetRealDevice());
    EXPECT_EQ(1, real.calls);
    EXPECT_TRUE(real.viewed);
    ASSERT_EQ(3u, real.headers.size());
    EXPECT_EQ(12, real.headers[1].nameIndex);
    EXPECT_EQ(2, real.headers[1].texDim);
    // The vector fills slots 0 to 3 and the texture id 4 and 5, which puts the last float at 6.
    EXPECT_EQ(6, real.headers[2].offset);
    ASSERT_EQ(7u, real.values.size());
    // Still -1 although the caller wrote 5 right after the call, so the values were copied when
    // the call was made.
    EXPECT_EQ(-1, real.values[6]);
    uint64_t id;
    std::memcpy(&id, &real.values[4], 8);
    EXPECT_EQ(0x1234567800000009ull, id);

    // An empty block crosses too.
    client->SetMaterialProperties(MaterialPropertyBlock());
    client->FinishRendering();
    EXPECT_EQ(2, real.calls);
    // The three headers from the first call must be gone, which shows that the empty block really
    // arrived.
    EXPECT_TRUE(real.headers.empty());
    VANTU_DELETE(client, kMemGfxDevice);
    // The factory is global, so it is cleared to keep later tests from getting the recording
    // device.
    SetRealGfxDeviceFactory(kGfxRendererMetal, nullptr);
    SetGfxThreadingMode(0);
}
}  // namespace
