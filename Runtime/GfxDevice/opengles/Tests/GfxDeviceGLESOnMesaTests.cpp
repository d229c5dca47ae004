/*
 * Runs the GLES device on a live headless context and judges it by results: pixels read back,
 * glGetError and console text. The fixture makes the context current, creates an ES 3.0 device and
 * opens a frame. Its tests set state through the device, draw through raw gGles calls and read the
 * surface back through the device, so what lands in the pixels is the state the device really sent
 * to GL. The creation tests work without the fixture, because they create devices themselves or
 * need the context to be absent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

namespace
{
const int kSize = VantuTesting::kHeadlessGlesSize;

// A full-surface triangle in one colour, drawn with the test's own program
// (the device's state decides how it lands).
const char* const kVertexShader =
    "#version 300 es\n"
    "void main() {\n"
    "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "  gl_Position = vec4(p, 0.5, 1.0);\n"
    "}\n";
const char* const kFragmentShader =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform vec4 colour;\n"
    "out vec4 result;\n"
    "void main() { result = colour; }\n";

// The caller owns the returned shader name; DrawColour deletes it once the program is linked.
GLuint Compile(GLenum type, const char* source)
{
    GLuint shader = gGles.glCreateShader(type);
    gGles.glShaderSource(shader, 1, &source, nullptr);
    gGles.glCompileShader(shader);
    return shader;
}

// If an ASSERT in SetUp fails, gtest skips the test body but still runs TearDown, which is why
// TearDown checks each member before releasing it.
class openglesDeviceOnMesa : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VantuTesting::MakeHeadlessGlesContextCurrent());
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(m_Device, nullptr);
        m_Device->BeginFrame();
        // The test's triangle winds counter-clockwise, the engine's back face.
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
    }
    void TearDown() override
    {
        if (m_Program != 0)
            gGles.glDeleteProgram(m_Program);
        if (m_VertexArray != 0)
            gGles.deleteVertexArrays(1, &m_VertexArray);
        if (m_Device != nullptr)
            VANTU_DELETE(m_Device, kMemGfxDevice);
    }
    // Draws over the whole surface without telling the device, so the blend, depth, scissor and
    // cull state set before the call decides the result. The first call builds the program and
    // later calls reuse it.
    void DrawColour(float r, float g, float b, float a)
    {
        if (m_Program == 0)
        {
            GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
            GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
            m_Program = gGles.glCreateProgram();
            gGles.glAttachShader(m_Program, vs);
            gGles.glAttachShader(m_Program, fs);
            gGles.glLinkProgram(m_Program);
            // A shader attached to a program is only marked for deletion here; GL frees it when
            // the program goes.
            gGles.glDeleteShader(vs);
            gGles.glDeleteShader(fs);
            // The vertex shader works from gl_VertexID and reads no attributes, so this array
            // stays empty. It keeps the draw apart from any attribute arrays the device has set
            // up.
            gGles.genVertexArrays(1, &m_VertexArray);
        }
        gGles.bindVertexArray(m_VertexArray);
        gGles.glUseProgram(m_Program);
        const GLfloat colour[4] = {r, g, b, a};
        // glUniform writes to the program in use, so glUseProgram has to come first.
        gGles.glUniform4fv(gGles.glGetUniformLocation(m_Program, "colour"), 1, colour);
        gGles.glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    // Returns the whole surface as tightly packed RGBA bytes, kSize * 4 to a row, so pixel i
    // starts at byte i * 4. A failed readback is reported but does not stop the test.
    std::vector<uint8_t> Read()
    {
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        ImageRef image(kSize, kSize, kSize * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(m_Device->ReadbackImage(0, 0, kSize, kSize, image));
        return pixels;
    }
    // Allows two steps of rounding per channel: 0.5 becomes 127.5 in 8 bits, which may be stored
    // as 127 or 128.
    static void ExpectNear(const uint8_t* pixel, int r, int g, int b, int a)
    {
        EXPECT_NEAR(pixel[0], r, 2);
        EXPECT_NEAR(pixel[1], g, 2);
        EXPECT_NEAR(pixel[2], b, 2);
        EXPECT_NEAR(pixel[3], a, 2);
    }

    GfxDeviceGLES30* m_Device = nullptr;
    GLuint m_Program = 0;
    GLuint m_VertexArray = 0;
};

TEST_F(openglesDeviceOnMesa, BlendStatesBlendTheDrawnColour)
{
    const float blue[4] = {0, 0, 1, 1};
    m_Device->Clear(7, blue, 1.0f, 0);
    GfxBlendState alpha;
    alpha.srcBlend = alpha.srcBlendAlpha = kBlendSrcAlpha;
    alpha.dstBlend = alpha.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    m_Device->SetBlendState(m_Device->CreateBlendState(alpha), 0.0f);
    DrawColour(1, 0, 0, 0.5f);
    std::vector<uint8_t> pixels = Read();
    // Red is 1 * 0.5 = 0.5 (128) and blue 1 * 0.5 = 0.5 (127). Alpha uses the same factors: 0.5 *
    // 0.5 + 1 * 0.5 = 0.75 (191).
    ExpectNear(&pixels[0], 128, 0, 127, 191);

    // Colour writes off: the draw changes nothing.
    GfxBlendState noWrites;
    noWrites.renderTargetWriteMask = 0;
    m_Device->SetBlendState(m_Device->CreateBlendState(noWrites), 0.0f);
    DrawColour(0, 1, 0, 1);
    // Compared byte for byte, without the tolerance, since no pixel may have been written.
    EXPECT_EQ(Read(), pixels);
    // GL keeps an error flag until it is read, so this one check covers the earlier calls of the
    // test as well.
    EXPECT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(openglesDeviceOnMesa, DepthAndScissorStatesKeepPixels)
{
    const float black[4] = {0, 0, 0, 1};
    m_Device->Clear(7, black, 0.25f, 0);
    GfxDepthState less;
    less.depthFunc = kFuncLess;
    m_Device->SetDepthState(m_Device->CreateDepthState(less));
    // The triangle's depth (0.75 in window space) is behind the cleared 0.25,
    // and in front of a clear to 1.
    DrawColour(1, 1, 1, 1);
    // The vector returned by Read lives until the end of this statement, so the pointer into it
    // stays valid for the call.
    ExpectNear(&Read()[0], 0, 0, 0, 255);
    // Flag 2 clears depth alone; 7 clears colour, depth and stencil together, and 1 colour alone.
    m_Device->Clear(2, black, 1.0f, 0);
    DrawColour(1, 1, 1, 1);
    ExpectNear(&Read()[0], 255, 255, 255, 255);

    // x, y, width, height. GL clears obey the scissor, so the green clear reaches the first pixel,
    // while the last one, in the opposite corner, keeps the white of the draw.
    const int corner[4] = {0, 0, 4, 4};
    m_Device->SetScissorRect(corner);
    const float green[4] = {0, 1, 0, 1};
    m_Device->Clear(1, green, 1.0f, 0);
    std::vector<uint8_t> pixels = Read();
    ExpectNear(&pixels[0], 0, 255, 0, 255);
    ExpectNear(&pixels[(kSize * kSize - 1) * 4], 255, 255, 255, 255);
    m_Device->DisableScissor();
}

// The end of a frame discards the back buffer's depth. The app shell binds
// its own framebuffer for the screen behind the device's back, so the names
// handed over must suit the framebuffer really bound, whichever kind it is.
TEST_F(openglesDeviceOnMesa, DiscardingNamesAttachmentsOfTheBoundFramebuffer)
{
    GLuint renderbuffers[2] = {0, 0};
    gGles.glGenRenderbuffers(2, renderbuffers);
    gGles.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    gGles.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    gGles.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    gGles.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    GLuint shellFramebuffer = 0;
    gGles.glGenFramebuffers(1, &shellFramebuffer);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, shellFramebuffer);
    gGles.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    gGles.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    ASSERT_EQ(gGles.glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    // glGetError hands out one flag at a time, so the loop drains them all; the checks below then
    // report only errors raised by the discards and frame calls.
    while (gGles.glGetError() != GL_NO_ERROR)
    {
    }

    // GL names the attachments of framebuffer 0 differently (GL_DEPTH) from those of a framebuffer
    // object (GL_DEPTH_ATTACHMENT), and the wrong kind raises an error. Both kinds are therefore
    // tried.
    for (GLuint framebuffer : {shellFramebuffer, 0u})
    {
        gGles.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        DiscardAttachmentsGLES(1, true);
        EXPECT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR) << "framebuffer " << framebuffer;
        DiscardAttachmentsGLES(0, true);
        EXPECT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR) << "framebuffer " << framebuffer;
        m_Device->EndFrame();
        EXPECT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR) << "framebuffer " << framebuffer;
        // Reopens the frame, so the next round's EndFrame has one to close and the test leaves the
        // device as SetUp did.
        m_Device->BeginFrame();
    }
    gGles.glDeleteFramebuffers(1, &shellFramebuffer);
    gGles.glDeleteRenderbuffers(2, renderbuffers);
}

TEST(openglesDeviceCreation, EachVersionNamesItselfAfterTheCapabilities)
{
    ASSERT_TRUE(VantuTesting::MakeHeadlessGlesContextCurrent());
    struct Case
    {
        GfxRenderer renderer;
        const char* line;
    };
    const Case cases[] = {{kGfxRendererOpenGLES20, "Creating OpenGLES2.0 graphics device\n"},
                          {kGfxRendererOpenGLES30, "Creating OpenGL ES 3.0 graphics device\n"}};
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        // The casts give both arms of the conditional one pointer type.
        GfxDeviceGLES* device = c.renderer == kGfxRendererOpenGLES30
                                    ? static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES30())
                                    : static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES20());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetRenderer(), c.renderer);
        // OpenGL ES has no polygon mode, so the request is dropped and the getter keeps reporting
        // false.
        device->SetWireframe(true);
        EXPECT_FALSE(device->GetWireframe());
        std::string text = console.Text();
        // Both cases run on the same context, so the capability text shows 3 either way; the
        // creation line and shader language version follow the requested renderer.
        size_t caps = text.find("GLES:     3\n");
        size_t line = text.find(c.line);
        EXPECT_NE(caps, std::string::npos);
        EXPECT_NE(line, std::string::npos) << text.substr(0, 200);
        EXPECT_LT(caps, line);
        // Searches on from just past the first match to show that the line is printed once.
        EXPECT_EQ(text.find(c.line, line + 1), std::string::npos);
        EXPECT_EQ(GetGraphicsCapsGLES().shaderLanguageVersion, c.renderer == kGfxRendererOpenGLES30 ? 300 : 200);
        VANTU_DELETE(device, kMemGfxDevice);
    }
}

// Uses EXPECT rather than ASSERT for the creations, so a failure still reaches the last line,
// which makes the context current again for whatever runs next.
TEST(openglesDeviceCreation, FailsWithoutACurrentContext)
{
    VantuTesting::ClearCurrentGlesContext();
    ConsoleCapture console;
    EXPECT_EQ(CreateGfxDeviceGLES30(), nullptr);
    EXPECT_NE(console.Text().find("gfx device initialization failed"), std::string::npos) << console.Text();
    EXPECT_EQ(CreateGfxDeviceGLES20(), nullptr);
    ASSERT_TRUE(VantuTesting::MakeHeadlessGlesContextCurrent());
}
}  // namespace
