/*
 * Exercises TexEnv, the slot that ties a shader texture property to a texture. A slot starts from
 * a declaration and then takes a texture or a raw ID; a bound texture counts the slots that show
 * it, and changes of its mip bias and UV scale reach them. The tests follow that count through
 * binding, copying, rebinding and detaching. The others cover snapping of scale and offset,
 * dimension checks and the defaults an empty slot falls back to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/ShaderParseTree.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
using Shadrel::TexEnv;

class GraphicsTextureSlots : public ::testing::Test
{
protected:
    template <class T>
    T* Make()
    {
        return m_Made.template Make<T>();
    }
    static TexEnv Declared(int dimension, const char* defaultName = "")
    {
        Shadrel::ParserProperty declaration;
        declaration.type = Shadrel::kParserPropertyTexture;
        declaration.textureDimension = dimension;
        declaration.defaultTextureName = defaultName;
        TexEnv slot;
        slot.InitFromDeclaration(declaration);
        return slot;
    }

    TextureRecordingDevice m_Device;
    ScopedTextureDevice m_Scope{m_Device};
    MadeTextureObjects m_Made;
};

TEST_F(GraphicsTextureSlots, ScaleAndOffsetSnapOnlyWhenBothAreClose)
{
    struct Row
    {
        float x, y, expectX, expectY;
        bool offset;
    };
    // A pair snaps to 1 for scale or 0 for offset only as a whole: 1.0000005 snaps beside
    // 0.9999995 but stays as it is beside 2, and 1.00001 is already too far off.
    const Row rows[] = {
        {1.0000005f, 0.9999995f, 1.0f, 1.0f, false}, {1.00001f, 1.0f, 1.00001f, 1.0f, false},
        {1.0000005f, 2.0f, 1.0000005f, 2.0f, false}, {0.0000009f, -0.0000009f, 0.0f, 0.0f, true},
        {0.0000009f, 0.5f, 0.0000009f, 0.5f, true},
    };
    for (const Row& row : rows)
    {
        TexEnv slot = Declared(Shadrel::kTexDim2D);
        float vector[4] = {};
        slot.scaleOffsetVector = vector;
        if (row.offset)
            slot.SetTextureOffset(row.x, row.y);
        // Points into the slot, so it sees the scale that is set after this line.
        const float* stored = row.offset ? slot.offset : slot.scale;
        if (!row.offset)
            slot.SetTextureScale(row.x, row.y);
        // The comparison has to be exact: 1.0000005f is four float steps above 1, which
        // EXPECT_FLOAT_EQ would accept as equal.
        EXPECT_EQ(row.expectX, stored[0]);
        EXPECT_EQ(row.expectY, stored[1]);
    }
    TexEnv slot = Declared(Shadrel::kTexDim2D);
    // Components run on from scale to offset: 1 is the y scale and 2 the x offset.
    slot.SetScaleOffsetComponent(1, 3.0f);
    slot.SetScaleOffsetComponent(2, 0.25f);
    EXPECT_EQ(3.0f, slot.scale[1]);
    EXPECT_EQ(0.25f, slot.offset[0]);
}

TEST_F(GraphicsTextureSlots, BindingChecksDimensionsButKeepsTheTexture)
{
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0, 6));
    TexEnv declared2D = Declared(Shadrel::kTexDim2D);
    ConsoleCapture console;
    declared2D.SetTexture(cube->GetTextureID(), cube->GetDimension(), cube, nullptr);
    EXPECT_NE(std::string::npos,
              console.Text().find("Error assigning cubemap texture to 2D texture property: Dimensions must match"))
        << console.Text();
    // The mismatch is only reported: the slot still binds the cubemap and takes over its
    // dimension.
    EXPECT_EQ(cube->GetTextureID(), declared2D.effectiveTextureID);
    EXPECT_EQ(Shadrel::kTexDimCube, declared2D.dimension);

    TexEnv any = Declared(Shadrel::kTexDimAny);
    ConsoleCapture quiet;
    any.SetTexture(cube->GetTextureID(), cube->GetDimension(), cube, nullptr);
    EXPECT_EQ("", quiet.Text());
    EXPECT_EQ(2u, cube->GetTexEnvUserCount());
    // The slots are locals while the cubemap lives on in m_Made, so they leave its user list
    // before going out of scope.
    declared2D.DetachTexture();
    any.DetachTexture();
}

TEST_F(GraphicsTextureSlots, SlotsFollowTheTextureTheyShow)
{
    Texture2D* first = Make<Texture2D>();
    Texture2D* second = Make<Texture2D>();
    ASSERT_TRUE(first->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    ASSERT_TRUE(second->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    // Set before binding, so the slot must pick up both values in SetTexture.
    first->SetUVScale(0.5f, 0.25f);
    first->SetMipMapBias(-1.0f);

    Shadrel::PropertySheet sheet;
    TexEnv slot = Declared(Shadrel::kTexDim2D);
    slot.owner = &sheet;
    float vector[4] = {};
    slot.SetTexture(first->GetTextureID(), 2, first, vector);
    EXPECT_EQ(0.5f, slot.uvScale[0]);
    EXPECT_EQ(-1.0f, slot.mipBias);
    ASSERT_EQ(1u, first->GetTexEnvUserCount());

    // A changed mip bias reaches the slot and marks the material changed.
    sheet.TakeOwnerChanged();
    // A mark left by binding has been taken just before, so the true below stems from the bias
    // change.
    first->SetMipMapBias(0.5f);
    EXPECT_EQ(0.5f, slot.mipBias);
    EXPECT_TRUE(sheet.TakeOwnerChanged());
    first->SetUVScale(2.0f, 3.0f);
    first->NotifyUVScaleChanged();
    EXPECT_EQ(2.0f, vector[0]);
    EXPECT_EQ(3.0f, vector[1]);

    // A copy registers with the same texture; rebinding moves the slot.
    TexEnv copy;
    copy.CopyFrom(slot);
    EXPECT_EQ(2u, first->GetTexEnvUserCount());
    // The copy does not take over the vector pointer, so the two slots never write to the same
    // four floats.
    EXPECT_EQ(nullptr, copy.scaleOffsetVector);
    slot.SetTexture(second->GetTextureID(), 2, second, vector);
    // The count of first falls from 2 to 1 here, and to 0 once the copy takes a raw ID, which
    // comes without a texture object to register with.
    EXPECT_EQ(1u, first->GetTexEnvUserCount());
    EXPECT_EQ(1u, second->GetTexEnvUserCount());
    EXPECT_EQ(1.0f, slot.uvScale[0]);
    copy.SetRawTexture(77, 0.5f, 1.0f);
    EXPECT_EQ(0u, first->GetTexEnvUserCount());
    EXPECT_EQ(77u, copy.effectiveTextureID);
    EXPECT_EQ(0.5f, copy.uvScale[0]);
    slot.DetachTexture();
    EXPECT_EQ(0u, second->GetTexEnvUserCount());
}

TEST_F(GraphicsTextureSlots, EmptySlotsFallBackToTheirDefaults)
{
    // A plain default name reads the global sheet's slot of that name.
    const int32_t globalName = FastPropertyName::Intern("_SlotTestGlobal");
    Shadrel::PropertySheet& globals = GetShaderGlobalState().globalProperties;
    // The ID is planted directly in the slot; no texture object has to exist for it.
    globals.GetOrCreateTexEnv(globalName).slot->effectiveTextureID = 4242;
    TexEnv slot = Declared(Shadrel::kTexDim2D, "_SlotTestGlobal");
    slot.SetTexture(0, Shadrel::kTexDim2D, nullptr, nullptr);
    EXPECT_EQ(4242u, slot.effectiveTextureID);

    // A built-in default name reads the device's built-in slot.
    TexEnv builtin = Declared(Shadrel::kTexDim2D, "white");
    // With -1 the mask below would give index 0x3FFFFFFF, so the test has to stop here. Otherwise
    // the low 30 bits are the index into the device's textures.
    ASSERT_NE(-1, builtin.defaultTextureNameId);
    const uint32_t index = uint32_t(builtin.defaultTextureNameId) & 0x3FFFFFFFu;
    m_Device.GetBuiltinParamValues().textures[index].effectiveTextureID = 99;
    builtin.SetTexture(0, Shadrel::kTexDim2D, nullptr, nullptr);
    EXPECT_EQ(99u, builtin.effectiveTextureID);
    m_Device.GetBuiltinParamValues().textures[index].effectiveTextureID = 0;

    // Nothing at all: the device binds the default of the declared dimension.
    Shadrel::SetDefaultTextureIDForDimensionSlot(Shadrel::kTexDimCube, 555);
    TexEnv none = Declared(Shadrel::kTexDimCube);
    Shadrel::TextureBinding binding = {};
    // No SetTexture call came before, so the ID has to come from the default set for cubemaps. The
    // low four flag bits carry the dimension.
    none.GetBinding(binding);
    EXPECT_EQ(555u, binding.textureID);
    EXPECT_EQ(Shadrel::kTexDimCube, binding.flags & 0x0F);
    // This default belongs to the dimension and not to one slot, so it is put back before later
    // tests run.
    Shadrel::SetDefaultTextureIDForDimensionSlot(Shadrel::kTexDimCube, 0);

    GetGraphicsCaps().has3DTextures = false;
    EXPECT_FALSE(Shadrel::IsTextureDimensionSupported(Shadrel::kTexDim3D));
    EXPECT_TRUE(Shadrel::IsTextureDimensionSupported(Shadrel::kTexDimCube));
    GetGraphicsCaps().has3DTextures = true;
    EXPECT_TRUE(Shadrel::IsTextureDimensionSupported(Shadrel::kTexDim3D));
}
}  // namespace
