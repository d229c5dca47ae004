/*
 * Checks the built-in textures by building them on a recording device and comparing their
 * settings, pixels and bindings with expected values. Each test calls Build first, which picks the
 * device caps that decide table formats and volume textures, and then finds textures by name
 * through Builtin and Pixels. Lookup tables are computed again from their formulas, mostly with a
 * tolerance of one step for rounding. TearDown destroys the named textures and unbinds the
 * device's slots, so that the tests stay independent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Image/TextureFormat.h"

namespace
{
// TearDown destroys just the names listed here, so a new built-in texture has to be added or it
// outlives its test.
const char* const kAllNames[] = {"VantuNormalMap",   "VantuWhite",        "VantuBlack",         "VantuRandomRotation",
                                 "VantuRed",         "VantuGrey",         "VantuGrayscaleRamp", "VantuHalo",
                                 "VantuAttenuation", "VantuBlackCube",    "VantuDefault2D",     "VantuDefault3D",
                                 "VantuDefaultCube", "VantuDitherMask2D", "VantuDitherMask3D",  "VantuNHxRoughness"};

// A checked cast: a missing object and one of another class both give null, so a test can assert
// on the result.
template <class T>
T* Builtin(const char* name)
{
    Object* object = Object::IDToPointer(GetBuiltinTextureInstanceID(name));
    return object != nullptr && object->IsDerivedFromClassID(T::kClassID) ? static_cast<T*>(object) : nullptr;
}

// Start of the first image, or null when the texture or its pixel data is missing.
const uint8_t* Pixels(const char* name)
{
    Texture2D* texture = Builtin<Texture2D>(name);
    return texture != nullptr && texture->GetTextureData() != nullptr ? texture->GetTextureData()->GetImage(0)
                                                                      : nullptr;
}

// Builds the textures once per test under the caps the test chose, and
// destroys them afterwards.
class GraphicsBuiltinTextures : public ::testing::Test
{
protected:
    void Build(bool volumes, bool r16)
    {
        // The caps must be in place before the textures are created, since they decide the formats
        // and whether volumes exist. The reset makes the creation start over instead of keeping an
        // earlier set.
        GetGraphicsCaps().has3DTextures = volumes;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatR16] = r16;
        ResetBuiltinTexturesForTests();
        CreateBuiltinTextures();
    }
    void TearDown() override
    {
        // Textures a test did not build, such as the volumes, resolve to no object and are
        // skipped.
        for (const char* name : kAllNames)
            if (Object* object = Object::IDToPointer(GetBuiltinTextureInstanceID(name)))
                DestroySingleObject(object);
        ResetBuiltinTexturesForTests();
        // The slots hold pointers to the textures destroyed above, so they are detached before
        // another test can read them.
        for (Shadrel::TexEnv& slot : m_Device.GetBuiltinParamValues().textures)
            slot.DetachTexture();
    }

    // Classes start before the device is set: their start-up must not make
    // the textures behind the test's back.
    bool m_ClassesReady = (EnsureEngineClassesInitialized(), true);
    TextureRecordingDevice m_Device;
    // Declared after the device, so it is destroyed first and ends its scope while the device
    // still exists.
    ScopedTextureDevice m_Scope{m_Device};
};

TEST_F(GraphicsBuiltinTextures, ColoursSizesAndSettings)
{
    Build(true, false);
    struct Row
    {
        const char* name;
        int width, height, format, colorSpace;
        uint8_t pixel[4];
        bool mips;
    };
    const Row rows[] = {
        {"VantuNormalMap", 4, 4, kTexFormatRGBA32, 0, {127, 127, 255, 127}, false},
        {"VantuWhite", 4, 4, kTexFormatRGBA32, 1, {255, 255, 255, 255}, false},
        {"VantuBlack", 4, 4, kTexFormatRGBA32, 1, {0, 0, 0, 0}, false},
        {"VantuRed", 4, 4, kTexFormatRGBA32, 1, {255, 0, 0, 0}, true},
        {"VantuGrey", 4, 4, kTexFormatRGBA32, 1, {127, 127, 127, 127}, false},
        {"VantuDefault2D", 16, 16, kTexFormatRGBA32, 1, {128, 128, 128, 128}, false},
    };
    for (const Row& row : rows)
    {
        Texture2D* texture = Builtin<Texture2D>(row.name);
        ASSERT_NE(nullptr, texture) << row.name;
        EXPECT_STREQ(row.name, texture->GetName());
        EXPECT_EQ(61, texture->GetHideFlags());
        EXPECT_EQ(row.width, texture->GetDataWidth());
        EXPECT_EQ(row.height, texture->GetDataHeight());
        EXPECT_EQ(row.format, texture->GetTextureFormat());
        EXPECT_EQ(row.colorSpace, texture->GetStoredColorSpace()) << row.name;
        EXPECT_EQ(row.mips, texture->CountMipmaps() > 1) << row.name;
        EXPECT_EQ(0, texture->GetAnisoLevel());
        const uint8_t* pixels = Pixels(row.name);
        // Compares every pixel of the first level, four bytes at a time, and stops at the first
        // difference, naming the texture and pixel index.
        for (int i = 0; i < row.width * row.height; ++i)
            ASSERT_EQ(0, std::memcmp(row.pixel, pixels + 4 * i, 4)) << row.name << " " << i;
    }
    for (const char* name : {"VantuGrayscaleRamp", "VantuHalo", "VantuAttenuation", "VantuNHxRoughness"})
        EXPECT_EQ(1, Builtin<Texture2D>(name)->GetWrapMode()) << name;

    Cubemap* blackCube = GetBlackCubeTexture();
    ASSERT_NE(nullptr, blackCube);
    EXPECT_EQ(blackCube->GetTextureID(), GetBlackCubeTextureID());
    EXPECT_EQ(1, blackCube->GetWrapMode());
    EXPECT_EQ(6, blackCube->GetImageCount());
    Cubemap* defaultCube = Builtin<Cubemap>("VantuDefaultCube");
    // Looks at the fourth byte of the first pixel on each of the six faces.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(128, defaultCube->GetTextureData()->GetImage(face)[3]);
    Texture3D* default3D = Builtin<Texture3D>("VantuDefault3D");
    ASSERT_NE(nullptr, default3D);
    EXPECT_EQ(128, default3D->GetData()[0]);

    EXPECT_EQ(GetBlackTexture()->GetTextureID(), GetBlackTextureID());
    EXPECT_EQ(GetWhiteTexture(), Builtin<Texture2D>("VantuWhite"));
    // Dimensions 0 and 1 have no default and answer 0, while 2, 3 and 4 have their own texture.
    // Dimension 5 shares the 2D default, which the last test relies on for slots of any dimension.
    const TextureID default2D = Builtin<Texture2D>("VantuDefault2D")->GetTextureID();
    EXPECT_EQ(0u, GetDefaultTextureIDForDimension(0));
    EXPECT_EQ(0u, GetDefaultTextureIDForDimension(1));
    EXPECT_EQ(default2D, GetDefaultTextureIDForDimension(2));
    EXPECT_EQ(default3D->GetTextureID(), GetDefaultTextureIDForDimension(3));
    EXPECT_EQ(defaultCube->GetTextureID(), GetDefaultTextureIDForDimension(4));
    EXPECT_EQ(default2D, GetDefaultTextureIDForDimension(5));

    // Building twice makes nothing new.
    const int white = GetBuiltinTextureInstanceID("VantuWhite");
    CreateBuiltinTextures();
    EXPECT_EQ(white, GetBuiltinTextureInstanceID("VantuWhite"));
}

TEST_F(GraphicsBuiltinTextures, LookupTablesMatchTheirFormulas)
{
    Build(true, false);
    const uint8_t* ramp = Pixels("VantuGrayscaleRamp");
    // Both rows of the 256 by 2 ramp hold the column number. Column 200 of row 1 is read at byte
    // (256 + 200) * 4 + 2 = 1826 and must be 200.
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(x, ramp[(row * 256 + x) * 4 + 2]);

    const uint8_t* halo = Pixels("VantuHalo");
    EXPECT_EQ(255, halo[32 * 64 + 32]);
    for (int corner : {0, 63, 63 * 64, 63 * 64 + 63})
        EXPECT_EQ(0, halo[corner]);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // The halo falls with the squared distance from texel (32, 32) and is 0 beyond a
            // radius of 32 texels. At (48, 32), fx is 0.5 and g is 0.25, so int(0.75 * 255 + 0.5)
            // gives 191.
            const double fx = (x - 32) / 32.0, fy = (y - 32) / 32.0, g = fx * fx + fy * fy;
            const int expected = g > 1.0 ? 0 : int((1.0 - g) * 255.0 + 0.5);
            ASSERT_NEAR(expected, halo[y * 64 + x], 1) << x << "," << y;
        }

    // The 8-bit attenuation starts at full strength and fades to nothing.
    const uint8_t* attenuation = Pixels("VantuAttenuation");
    EXPECT_EQ(kTexFormatAlpha8, Builtin<Texture2D>("VantuAttenuation")->GetTextureFormat());
    EXPECT_EQ(255, attenuation[0]);
    EXPECT_EQ(0, attenuation[1023]);
    for (int x = 0; x < 1024; ++x)
    {
        // The curve 1 / (25d + 1) holds up to d = 0.64, then a linear factor brings it down
        // towards 0 at d = 1. For x = 512, d is 0.5 and a is 1 / 13.5, or about 0.074, which is
        // stored as 19.
        const double d = x / 1024.0, a = 1.0 / (25.0 * d + 1.0);
        const double v = d < 0.64000005 ? a : a * (1.0 - (d - 0.64000005) / 0.35999995);
        ASSERT_NEAR(std::floor(v * 255.0 + 0.5), attenuation[x], 1) << x;
    }

    const uint8_t* rotation = Pixels("VantuRandomRotation");
    // State of a four-word xorshift generator. Each pixel uses exactly one draw, so a single extra
    // or missing draw would change all the pixels after it.
    uint32_t s[4] = {0, 1, 1812433254u, 1900727103u};
    for (int i = 0; i < 256; ++i)
    {
        const uint32_t t = s[0] ^ (s[0] << 11);
        s[0] = s[1];
        s[1] = s[2];
        s[2] = s[3];
        s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
        // The low 23 bits divided by 2^23 give a fraction from 0 up to but not including 1, which
        // is scaled to a full turn.
        const double angle = double(s[3] & 0x7FFFFF) / 8388608.0 * 6.283185307179586;
        const double c = std::cos(angle), sn = std::sin(angle);
        // A 2 by 2 rotation matrix, one entry per channel. The range -1 to 1 is mapped to 0 to
        // 255, so an entry of 0 is stored as 128.
        const double values[4] = {c, -sn, sn, c};
        for (int k = 0; k < 4; ++k)
            ASSERT_NEAR(std::floor((values[k] * 0.5 + 0.5) * 255.0 + 0.5), rotation[i * 4 + k], 1) << i;
    }

    uint8_t mask[256];
    CreateDitherMaskBytes(mask);
    // Each level is a pattern of 16 bytes, and its number of set bytes grows with the level but
    // skips 8: level 7 has 7, level 8 has 9, and level 15 has all 16.
    for (int level = 0; level < 16; ++level)
    {
        int set = 0;
        for (int j = 0; j < 16; ++j)
            set += mask[level * 16 + j] == 255;
        EXPECT_EQ(level < 8 ? level : level + 1, set) << level;
    }
    // The 2D and the volume texture must hold the same 256 bytes in the same order.
    EXPECT_EQ(0, std::memcmp(mask, Pixels("VantuDitherMask2D"), 256));
    EXPECT_EQ(0, std::memcmp(mask, Builtin<Texture3D>("VantuDitherMask3D")->GetData(), 256));
    EXPECT_EQ(0, Builtin<Texture2D>("VantuDitherMask2D")->GetFilterMode());

    // NHxRoughness: the top-right corner is the strongest highlight, the
    // first rows of the last column fade to black at r = 0.
    const uint8_t* roughness = Pixels("VantuNHxRoughness");
    EXPECT_EQ(0, roughness[255]);
    for (int y : {10, 40, 63})
        for (int x : {0, 128, 255})
        {
            // Row 63 gives r just below 1, and the added 0.03 keeps the logarithm finite there.
            // For x = 255 and y = 63, n is about 1.12 and v about 0.0011.
            const double b = std::pow(x / 255.0, 0.25), r = y / 63.5;
            const double l = std::log2((1.0 - r) * 0.968 + 0.03), n = (10.0 / l) * (10.0 / l) * 0.25;
            double v = std::min(1.0, std::max(0.0, (n + 2.0) / 6.2831855 * std::pow(b, n) / 445.72195));
            // Encodes the linear value with the sRGB curve: a straight line of slope 12.92 for
            // small values, a power above. The 0.0011 from the example becomes about 0.0144 and is
            // stored as 4.
            v = v <= 0.0 ? 0.0 : v <= 0.0031308 ? 12.92 * v : v < 1.0 ? 1.055 * std::pow(v, 0.41666) - 0.055 : v;
            ASSERT_NEAR(std::floor(v * 255.0 + 0.5), roughness[y * 256 + x], 1) << x << "," << y;
        }
}

TEST_F(GraphicsBuiltinTextures, SixteenBitTablesAndNoVolumes)
{
    Build(false, true);
    Texture2D* attenuation = Builtin<Texture2D>("VantuAttenuation");
    ASSERT_EQ(kTexFormatR16, attenuation->GetTextureFormat());
    // The image is a byte pointer, so the 16-bit texels are copied out; texel x starts at byte 2 *
    // x.
    uint16_t first = 0, last = 1;
    std::memcpy(&first, attenuation->GetTextureData()->GetImage(0), 2);
    std::memcpy(&last, attenuation->GetTextureData()->GetImage(0) + 2 * 1023, 2);
    // The 16-bit form keeps the faint tail the 8-bit one rounds to 0.
    EXPECT_EQ(65535, first);
    const double d = 1023 / 1024.0;
    // The last texel works out at about 0.0001, which is 7 out of 65535 but rounds to 0 out of
    // 255.
    const double tail = 1.0 / (25.0 * d + 1.0) * (1.0 - (d - 0.64000005) / 0.35999995);
    EXPECT_NEAR(std::floor(tail * 65535.0 + 0.5), last, 1);
    EXPECT_LT(0, last);
    uint16_t mid = 0;
    std::memcpy(&mid, attenuation->GetTextureData()->GetImage(0) + 2 * 100, 2);
    // Texel 100 lies before the linear fade, so only the first factor applies: 65535 / 3.4414 is
    // about 19043.
    EXPECT_NEAR(std::floor(65535.0 / (25.0 * 100 / 1024.0 + 1.0) + 0.5), mid, 1);
    EXPECT_EQ(kTexFormatR16, Builtin<Texture2D>("VantuNHxRoughness")->GetTextureFormat());

    // An instance ID of 0 means that the texture was not built.
    EXPECT_EQ(0, GetBuiltinTextureInstanceID("VantuDefault3D"));
    EXPECT_EQ(0, GetBuiltinTextureInstanceID("VantuDitherMask3D"));
    EXPECT_EQ(0u, GetDefaultTextureIDForDimension(3));
    // The volume dither property has no texture without volume support.
    int slot = -1;
    ASSERT_TRUE(FindBuiltinTexture("_DitherMaskLOD", &slot));
    EXPECT_EQ(0u, m_Device.GetBuiltinParamValues().textures[slot].effectiveTextureID);
}

TEST_F(GraphicsBuiltinTextures, DeviceBuiltinPropertiesAreBound)
{
    Build(true, false);
    BuiltinShaderValues& values = m_Device.GetBuiltinParamValues();
    struct Row
    {
        const char* property;
        const char* texture;
        const char* texelVector;
    };
    // A null texel vector means that the row checks only the texture binding.
    const Row rows[] = {
        {"white", "VantuWhite", "white_TexelSize"},
        {"bump", "VantuNormalMap", "bump_TexelSize"},
        {"lightmap", "VantuBlack", nullptr},
        {"vantu_RandomRotation16", "VantuRandomRotation", nullptr},
        {"vantu_SpecCube0", "VantuBlackCube", "vantu_SpecCube_TexelSize"},
    };
    for (const Row& row : rows)
    {
        int slot = -1;
        ASSERT_TRUE(FindBuiltinTexture(row.property, &slot)) << row.property;
        Texture* texture = Builtin<Texture>(row.texture);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(texture->GetTextureID(), values.textures[slot].effectiveTextureID) << row.property;
        EXPECT_EQ(texture, values.textures[slot].texture);
        int vector = -1;
        if (row.texelVector != nullptr && FindBuiltinVector(row.texelVector, &vector))
        {
            // The vector holds the reciprocal width in x and the width in z, so a texture 4 texels
            // wide gives 0.25 and 4.
            EXPECT_FLOAT_EQ(1.0f / float(texture->GetGLWidth()), values.vectors[vector].x) << row.property;
            EXPECT_FLOAT_EQ(float(texture->GetGLWidth()), values.vectors[vector].z) << row.property;
        }
    }
    // Slots without a texture bind the default texture of their dimension.
    Shadrel::TexEnv slot;
    slot.declaredDimension = Shadrel::kTexDimAny;
    slot.dimension = Shadrel::kTexDimAny;
    Shadrel::TextureBinding binding = {};
    // Flags set by the caller must survive: 0xA0 goes in and 0xA2 comes out, with only bit 0x02
    // added.
    binding.flags = 0xA0;
    slot.GetBinding(binding);
    EXPECT_EQ(GetDefaultTextureIDForDimension(5), binding.textureID);
    EXPECT_EQ(0xA2, binding.flags);
}
}  // namespace
