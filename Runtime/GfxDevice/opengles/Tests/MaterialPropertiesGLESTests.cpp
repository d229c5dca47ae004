/*
 * Draws one flat-coloured triangle with a real GLES device and reads the pixels back to see which
 * uniform values the draw used. A test binds the program with the pass's values, may lay a
 * MaterialPropertyBlock over them, then draws and compares one pixel. Binding has to come before
 * the block, because the block replaces values of the program bound at that moment. Binding again
 * brings the pass's values back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesResourceFixture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const int kSize = VantuTesting::kHeadlessGlesSize;

// A full-surface triangle whose colour is _Tint * _Scale + the first column
// of _Shift: one vector, one float and one matrix uniform.
const char* const kProgramText =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "void main() {\n"
    "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "  gl_Position = vec4(p, 0.5, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform lowp vec4 _Tint;\n"
    "uniform highp float _Scale;\n"
    "uniform highp mat4 _Shift;\n"
    "out lowp vec4 fragColor;\n"
    "void main() { fragColor = _Tint * _Scale + _Shift[0]; }\n"
    "#endif\n";

class openglesMaterialProperties : public GlesTest::RealGlesFixture
{
protected:
    void SetUp() override
    {
        RealGlesFixture::SetUp();
        // A skip in the base set-up returns only from that function, so it must be checked here
        // before a device is made without a context.
        if (IsSkipped())
            return;
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(nullptr, m_Device);
        m_Device->BeginFrame();
        // Culling is off so that the triangle's winding cannot hide it.
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
        const float black[4] = {0, 0, 0, 0};
        m_Device->Clear(7, black, 1.0f, 0);
        m_Program = VANTU_NEW(GlslGpuProgramGLES, kMemGfxDevice, std::string(kProgramText), m_Output);
        ASSERT_TRUE(m_Program->IsSupported());
        // The shader makes its positions from gl_VertexID, so this vertex array stays without
        // attributes or buffers.
        gGles.genVertexArrays(1, &m_VertexArray);
    }
    void TearDown() override
    {
        // SetUp may have stopped early, so each object is checked first. The program goes before
        // the device, and both go before the base fixture is torn down.
        if (m_VertexArray != 0)
            gGles.deleteVertexArrays(1, &m_VertexArray);
        if (m_Program != nullptr)
            VANTU_DELETE(m_Program, kMemGfxDevice);
        if (m_Device != nullptr)
            VANTU_DELETE(m_Device, kMemGfxDevice);
        RealGlesFixture::TearDown();
    }
    // Binds the program with the pass's own values: tint (0, 0, 1, 1),
    // scale 1 and a zero matrix.
    void BindWithPassValues()
    {
        // Packs the values in the order of m_ValueParams. A matrix is a 4-byte count of 16 and
        // then 16 floats, 68 bytes; the others take four floats, 16 bytes, even the single float
        // _Scale. For this program that makes 68 + 16 + 16 = 100 bytes.
        m_Values.clear();
        for (const GpuProgramParameters::ValueParameter& param : m_Output.params->m_ValueParams)
        {
            const std::string name = FastPropertyName::GetName(param.nameId);
            if (param.isMatrix)
            {
                uint32_t count = 16;
                Push(&count, 4);
                float zero[16] = {};
                Push(zero, sizeof(zero));
            }
            else
            {
                const float value[4] = {name == "_Scale" ? 1.0f : 0.0f, 0, name == "_Tint" ? 1.0f : 0.0f, 1};
                Push(value, sizeof(value));
            }
        }
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* params[kShaderTypeCount] = {};
        const uint8_t* values[kShaderTypeCount] = {};
        programs[1] = m_Program;
        params[1] = m_Output.params;
        // Taken after the last Push, since growing the vector can move its data.
        values[1] = m_Values.data();
        m_Device->SetShadersThreadable(programs, params, values);
    }
    void Push(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Values.insert(m_Values.end(), bytes, bytes + size);
    }
    std::vector<uint8_t> Draw()
    {
        gGles.bindVertexArray(m_VertexArray);
        gGles.glDrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        ImageRef image(kSize, kSize, kSize * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(m_Device->ReadbackImage(0, 0, kSize, kSize, image));
        return pixels;
    }
    // Checks the first pixel alone, which is enough because the triangle covers the surface in one
    // colour. The tolerance of 2 allows for rounding.
    static void ExpectPixel(const std::vector<uint8_t>& pixels, int r, int g, int b, int a, const char* what)
    {
        EXPECT_NEAR(pixels[0], r, 2) << what;
        EXPECT_NEAR(pixels[1], g, 2) << what;
        EXPECT_NEAR(pixels[2], b, 2) << what;
        EXPECT_NEAR(pixels[3], a, 2) << what;
    }

    GfxDeviceGLES30* m_Device = nullptr;
    GlslGpuProgramGLES* m_Program = nullptr;
    CreateGpuProgramOutput m_Output;
    std::vector<uint8_t> m_Values;
    GLuint m_VertexArray = 0;
};

TEST_F(openglesMaterialProperties, ABlockOverridesThePassValuesForOneDraw)
{
    const int32_t tint = FastPropertyName::Intern("_Tint");
    const int32_t scale = FastPropertyName::Intern("_Scale");
    const int32_t shift = FastPropertyName::Intern("_Shift");

    BindWithPassValues();
    ExpectPixel(Draw(), 0, 0, 255, 255, "the pass's own values");

    MaterialPropertyBlock red;
    const float redTint[4] = {1, 0, 0, 1};
    red.AddVector(tint, redTint);
    // (1, 0, 0, 1) * 0.5 gives (0.5, 0, 0, 0.5), about 128 in red and alpha.
    red.AddFloat(scale, 0.5f);
    BindWithPassValues();
    m_Device->SetMaterialProperties(red);
    ExpectPixel(Draw(), 128, 0, 0, 128, "vector and float overridden");

    // Next draw: the pass's values again, then a matrix and a property of a
    // name the program lacks and one of the wrong kind, which are skipped.
    MaterialPropertyBlock shifted;
    Matrix4x4f matrix;
    matrix.SetIdentity();  // first column (1, 0, 0, 0)
    shifted.AddMatrix(shift, matrix);
    shifted.AddFloat(FastPropertyName::Intern("_NotInTheProgram"), 1.0f);
    // _Tint is a vector, so a matrix under its name has to be ignored. The pass's blue then
    // remains, and adding the first column (1, 0, 0, 0) gives (1, 0, 1, 1).
    shifted.AddMatrix(tint, matrix);
    BindWithPassValues();
    m_Device->SetMaterialProperties(shifted);
    ExpectPixel(Draw(), 255, 0, 255, 255, "matrix overridden, the rest skipped");

    // Without the pass's zero matrix being sent again, red would still read 255 here.
    BindWithPassValues();
    ExpectPixel(Draw(), 0, 0, 255, 255, "nothing left behind");
    // GL keeps an error until it is asked for, so this also covers the draws above; a matrix sent
    // to the vector uniform would have left GL_INVALID_OPERATION.
    EXPECT_EQ((GLenum)GL_NO_ERROR, gGles.glGetError());
}

TEST_F(openglesMaterialProperties, WithoutABoundProgramNothingIsSent)
{
    MaterialPropertyBlock block;
    block.AddFloat(FastPropertyName::Intern("_Scale"), 3.0f);
    // Null entries for every stage leave no program bound. Setting a uniform in that state raises
    // GL_INVALID_OPERATION, so a clear error flag shows that the block sent nothing.
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* values[kShaderTypeCount] = {};
    m_Device->SetShadersThreadable(programs, params, values);
    m_Device->SetMaterialProperties(block);
    EXPECT_EQ((GLenum)GL_NO_ERROR, gGles.glGetError());
}
}  // namespace
