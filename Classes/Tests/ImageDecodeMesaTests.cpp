// The software block decoders against an independent one: Mesa's. Each
// level is uploaded to a GL texture of its format, drawn texel for pixel into
// an RGBA8 target and read back.
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
// Debian ships the shared library, whose functions have C linkage.
#define ASTCENC_DYNAMIC_LIBRARY 1
#include <astcenc.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Host/HostDisplay.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureDecompression.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// Two by two blocks of 4 x 4 texels. The texture, render target and display share this size, so
// each pixel centre falls on one texel centre.
const int kSize = 8;

// Extension formats (their values from the extensions' specifications).
const GLenum kGLCompressedRGBS3TCDXT1 = 0x83F0;
const GLenum kGLCompressedRGBAS3TCDXT3 = 0x83F2;
const GLenum kGLCompressedRGBAS3TCDXT5 = 0x83F3;
const GLenum kGLETC1RGB8 = 0x8D64;
const GLenum kGLCompressedRGBAASTC4x4 = 0x93B0;

// Maps -1..1 to 0..1 without a flip: pixel 0 samples at 0.5 / 8, the centre of texel 0, and texel
// row 0 lands in the bottom row of the target.
const char* const kVertexShader = R"(#version 300 es
in vec2 position;
out vec2 uv;
void main() { uv = position * 0.5 + 0.5; gl_Position = vec4(position, 0.0, 1.0); }
)";

// remap 1 and 2 move signed red (and green) from -1..1 to 0..1, the way
// the decoder maps signed channels to bytes.
const char* const kFragmentShader = R"(#version 300 es
precision highp float;
uniform highp sampler2D level;
uniform int remap;
in vec2 uv;
out vec4 colour;
void main()
{
    vec4 v = texture(level, uv);
    if (remap >= 1) v.r = (v.r + 1.0) * 0.5;
    if (remap >= 2) v.g = (v.g + 1.0) * 0.5;
    colour = v;
}
)";

GLuint Compile(GLenum kind, const char* text)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // Not fatal: the shader is returned even when compilation fails, and the failure is recorded
    // against the running test.
    EXPECT_TRUE(ok);
    return shader;
}

class ClassesImageDecodeAgainstMesa : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the display is opened, so that the driver already finds it when the context
        // is made.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        Host::DisplayOptions options;
        options.headless = true;
        options.width = kSize;
        options.height = kSize;
        ASSERT_TRUE(m_Display.Open(options)) << m_Display.GetError();
        // Needs the current context that Open provides. The text is copied, so HasExtension makes
        // no GL call.
        m_Extensions = (const char*)glGetString(GL_EXTENSIONS);
        m_Program = glCreateProgram();
        glAttachShader(m_Program, Compile(GL_VERTEX_SHADER, kVertexShader));
        glAttachShader(m_Program, Compile(GL_FRAGMENT_SHADER, kFragmentShader));
        // A bound location takes effect only at the next link, so this must precede glLinkProgram.
        // MesaDecode feeds the positions through attribute 0.
        glBindAttribLocation(m_Program, 0, "position");
        glLinkProgram(m_Program);
        glGenFramebuffers(1, &m_Framebuffer);
        glGenRenderbuffers(1, &m_Target);
        glBindRenderbuffer(GL_RENDERBUFFER, m_Target);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        // Stays bound for the whole test; MesaDecode draws and reads without binding it again.
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Target);
        ASSERT_EQ((GLenum)GL_FRAMEBUFFER_COMPLETE, glCheckFramebufferStatus(GL_FRAMEBUFFER));
    }

    void TearDown() override
    {
        // googletest calls TearDown even after a fatal failure in SetUp, and without an open
        // display there is no context for the GL calls below.
        if (!m_Display.IsOpen())
            return;
        glDeleteFramebuffers(1, &m_Framebuffer);
        glDeleteRenderbuffers(1, &m_Target);
        glDeleteProgram(m_Program);
        m_Display.Close();
    }

    bool HasExtension(const char* name) const { return m_Extensions.find(name) != std::string::npos; }

    // Mesa's pixels of one kSize x kSize level, row 0 first.
    Bytes MesaDecode(GLenum glFormat, const Bytes& blocks, int remap)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Nearest filtering returns texels unblended. The default minifying filter also expects
        // mipmaps, and with only level 0 uploaded the texture would be incomplete and sample as
        // black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // GL rejects a byte count that does not fit the format and size, which the error check
        // after it catches. Four blocks take 32 bytes at 8 bytes a block, or 64 at 16.
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, glFormat, kSize, kSize, 0, (GLsizei)blocks.size(), blocks.data());
        EXPECT_EQ((GLenum)GL_NO_ERROR, glGetError());
        glViewport(0, 0, kSize, kSize);
        glUseProgram(m_Program);
        glUniform1i(glGetUniformLocation(m_Program, "level"), 0);
        glUniform1i(glGetUniformLocation(m_Program, "remap"), remap);
        const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // With no buffer bound, the attribute pointer refers to client memory, so quad has to stay
        // alive until the draw call.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        glEnableVertexAttribArray(0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        Bytes pixels(kSize * kSize * 4);
        // GL reads from the bottom row up, which is where the shader put texel row 0, so no flip
        // is needed. Rows of 32 bytes also meet the default pack alignment without padding.
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glDeleteTextures(1, &texture);
        return pixels;
    }

    Host::HostDisplay m_Display;
    std::string m_Extensions;
    GLuint m_Program = 0, m_Framebuffer = 0, m_Target = 0;
};

// A linear congruential generator with wrapping unsigned arithmetic, so a seed gives the same
// blocks on every run and a failure can be repeated from its trace.
Bytes RandomBlocks(size_t bytes, unsigned seed)
{
    Bytes out(bytes);
    for (uint8_t& b : out)
    {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the lowest bits of such a generator repeat after very
        // few steps. Seed 1 becomes 1103527590, whose first byte is 198.
        b = (uint8_t)(seed >> 16);
    }
    return out;
}

// Returns the same layout as MesaDecode, four bytes a pixel with row 0 first, so the results can
// be compared byte by byte.
Bytes OurDecode(int format, const Bytes& blocks)
{
    Bytes pixels(kSize * kSize * 4);
    EXPECT_TRUE(DecompressTextureData(format, kSize, kSize, 0, blocks.data(), kSize, kSize, pixels.data()));
    return pixels;
}

// The largest difference of the colour channels, or of alpha alone.
int MaxDifference(const Bytes& a, const Bytes& b, bool alpha = false)
{
    int worst = 0;
    // Every fourth byte is alpha, so the test picks either those bytes or the other three. The
    // bytes are promoted to int before subtracting, so 3 - 5 is -2 and counts as 2. Both images
    // must have the same length.
    for (size_t i = 0; i < a.size(); ++i)
        if ((i % 4 == 3) == alpha)
            worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// ETC1 leaves differential blocks whose second base colour leaves 0..31
// undefined (ETC2 gives them its extra modes); encoders never write them, so
// the fixtures drop the offending deltas.
void MakeETC1Defined(Bytes& blocks)
{
    for (size_t b = 0; b < blocks.size(); b += 8)
    {
        // This bit marks a differential block; the others hold two independent colours that cannot
        // leave the range.
        if (!(blocks[b + 3] & 2))
            continue;
        for (int c = 0; c < 3; ++c)
        {
            // The upper five bits are the base and the lower three a signed delta, where 4 to 7
            // mean -4 to -1. Byte 0xFB holds base 31 and delta 3, which makes 34, so it becomes
            // 0xF8: the same base with delta 0.
            int five = blocks[b + c] >> 3, delta = blocks[b + c] & 7;
            if (delta >= 4)
                delta -= 8;
            if (five + delta < 0 || five + delta > 31)
                blocks[b + c] &= 0xF8;
        }
    }
}

// Demands equality in all four channels, so our decoder must also fill channels the format lacks
// as GL does: 0 for green and blue, 255 for alpha. Differential blocks that overflow are valid
// ETC2 modes, so the random blocks are used untouched.
TEST_F(ClassesImageDecodeAgainstMesa, ETC2AndEACAreEqual)
{
    struct Row
    {
        int format;
        GLenum glFormat;
        // The number of signed channels the shader has to move to 0..1; unsigned formats pass 0.
        int remap;
    };
    const Row rows[] = {
        {kTexFormatETC2_RGB, GL_COMPRESSED_RGB8_ETC2, 0},
        {kTexFormatETC2_RGBA1, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0},
        {kTexFormatETC2_RGBA8, GL_COMPRESSED_RGBA8_ETC2_EAC, 0},
        {kTexFormatEAC_R, GL_COMPRESSED_R11_EAC, 0},
        {kTexFormatEAC_RG, GL_COMPRESSED_RG11_EAC, 0},
        {kTexFormatEAC_R_SIGNED, GL_COMPRESSED_SIGNED_R11_EAC, 1},
        {kTexFormatEAC_RG_SIGNED, GL_COMPRESSED_SIGNED_RG11_EAC, 2},
    };
    for (const Row& row : rows)
        for (unsigned seed = 1; seed <= 8; ++seed)
        {
            SCOPED_TRACE(testing::Message() << "format " << row.format << " seed " << seed);
            Bytes blocks = RandomBlocks(CalculateImageSize(kSize, kSize, row.format), seed);
            EXPECT_EQ(MesaDecode(row.glFormat, blocks, row.remap), OurDecode(row.format, blocks));
        }
}

TEST_F(ClassesImageDecodeAgainstMesa, DXTAndETC1AreWithinOneStep)
{
    struct Row
    {
        int format;
        GLenum glFormat;
        const char* extension;
        // Only alpha has a limit of its own; colour is held to 1 for every format.
        int alphaTolerance;
    };
    // llvmpipe interpolates DXT5 alpha with weights rounded from the exact
    // sevenths and fifths, which moves some values by 2 (34 where the
    // published formula and libsquish give 32); colour stays within 1.
    const Row rows[] = {
        {kTexFormatDXT1, kGLCompressedRGBS3TCDXT1, "GL_EXT_texture_compression_s3tc", 1},
        {kTexFormatDXT3, kGLCompressedRGBAS3TCDXT3, "GL_EXT_texture_compression_s3tc", 1},
        {kTexFormatDXT5, kGLCompressedRGBAS3TCDXT5, "GL_EXT_texture_compression_s3tc", 2},
        {kTexFormatETC_RGB4, kGLETC1RGB8, "GL_OES_compressed_ETC1_RGB8_texture", 1},
    };
    for (const Row& row : rows)
    {
        // A missing extension counts as a failure here, not a skip, but the remaining formats are
        // still compared.
        if (!HasExtension(row.extension))
        {
            ADD_FAILURE() << row.extension << " missing";
            continue;
        }
        for (unsigned seed = 1; seed <= 8; ++seed)
        {
            SCOPED_TRACE(testing::Message() << "format " << row.format << " seed " << seed);
            Bytes blocks = RandomBlocks(CalculateImageSize(kSize, kSize, row.format), seed);
            // Done before either decoder runs, so both see the same corrected blocks.
            if (row.format == kTexFormatETC_RGB4)
                MakeETC1Defined(blocks);
            Bytes mesa = MesaDecode(row.glFormat, blocks, 0), ours = OurDecode(row.format, blocks);
            EXPECT_LE(MaxDifference(mesa, ours), 1);
            EXPECT_LE(MaxDifference(mesa, ours, true), row.alphaTolerance);
        }
    }
}

TEST_F(ClassesImageDecodeAgainstMesa, ASTCAgrees)
{
    if (!HasExtension("GL_KHR_texture_compression_astc_ldr"))
        GTEST_SKIP() << "no ASTC in this driver";
    // Blocks made by libastcenc from a gradient: random bits would be error
    // blocks, whose colour the two decoders need not share.
    Bytes image(kSize * kSize * 4);
    // Red climbs to 252, green falls to 66 and alpha ends at 191, while blue wraps once i * i
    // passes 255: i = 16 gives 0. The blocks thus see both smooth ramps and sharp edges.
    for (int i = 0; i < kSize * kSize; ++i)
    {
        image[i * 4 + 0] = (uint8_t)(i * 4);
        image[i * 4 + 1] = (uint8_t)(255 - i * 3);
        image[i * 4 + 2] = (uint8_t)(i * i);
        image[i * 4 + 3] = (uint8_t)(128 + i);
    }
    astcenc_config config;
    ASSERT_EQ(ASTCENC_SUCCESS, astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FAST, 0, &config));
    astcenc_context* context = nullptr;
    // The context is made for one thread, so the compression below is a single call with thread
    // index 0.
    ASSERT_EQ(ASTCENC_SUCCESS, astcenc_context_alloc(&config, 1, &context));
    // The encoder reads the pixels through this pointer, so image must outlive the compression.
    void* slices[1] = {image.data()};
    astcenc_image source = {kSize, kSize, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // Four blocks of 16 bytes, 64 in all, which is the capacity handed to the encoder.
    Bytes blocks(CalculateImageSize(kSize, kSize, kTexFormatASTC_RGBA_4x4));
    ASSERT_EQ(ASTCENC_SUCCESS, astcenc_compress_image(context, &source, &identity, blocks.data(), blocks.size(), 0));
    astcenc_context_free(context);
    EXPECT_LE(
        MaxDifference(MesaDecode(kGLCompressedRGBAASTC4x4, blocks, 0), OurDecode(kTexFormatASTC_RGBA_4x4, blocks)), 1);
}
}  // namespace
