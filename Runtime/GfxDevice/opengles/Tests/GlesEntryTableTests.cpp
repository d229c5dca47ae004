/*
 * Checks which GL functions the loader puts into the entry tables for each renderer, and the call
 * filter that sits in front of the driver and drops redundant binds and attribute changes. On the
 * fake driver a test names the extensions and symbols on offer, loads, and then compares table
 * pointers or the log of calls that got through. The last test loads both renderers from the real
 * library.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/GfxDevice/opengles/Tests/RecordingGles.h"

using GlesTest::Call;
using GlesTest::Fake;
using GlesTest::TakeCalls;

namespace
{
// Passes its own GraphicsCaps to the loader, while the GLES part is still read from the
// process-wide record.
class openglesEntryTable : public ::testing::Test
{
protected:
    void SetUp() override { GlesTest::InstallFakeGles(); }
    void TearDown() override
    {
        // The filter may hold the address of a test's local variable. Clearing it here keeps later
        // binds from writing through a dangling pointer.
        SetGlesCallFilterDirtyWord(nullptr);
        GlesTest::UninstallFakeGles();
    }
    void Load(GfxRenderer renderer)
    {
        LoadGlesEntryPoints(renderer, m_Caps);
        // Drops the calls made while loading, so each log comparison starts empty.
        TakeCalls();
    }
    // Not reset between loads, so the loader has to write false as well as true. The multisampling
    // table relies on this when a row without support follows one that has it.
    GraphicsCaps m_Caps;
};

// Both ends are included. A false result says that at least one entry in the range is set, not
// that all are; where each entry matters, the caller loops over them itself.
bool EntriesNull(int first, int last)
{
    for (int i = first; i <= last; ++i)
    {
        if (*GlesEntryAt(gGles, i) != nullptr)
            return false;
    }
    return true;
}

TEST_F(openglesEntryTable, TheRendererDecidesWhichOptionalEntriesExist)
{
    Fake().symbols = {"glMapBufferOES", "glTexStorage2DEXT"};
    Load(kGfxRendererOpenGLES20);
    EXPECT_FALSE(EntriesNull(0, 93));
    EXPECT_TRUE(EntriesNull(109, 124));
    EXPECT_NE(gGles.mapBuffer, nullptr);
    EXPECT_NE(gGles.texStorage2D, nullptr);
    // The 3D function was not among the offered symbols, so finding the 2D one does not bring it
    // along.
    EXPECT_EQ(gGles.texStorage3D, nullptr);

    Load(kGfxRendererOpenGLES30);
    // glMapBufferOES is still on offer, but 3.0 does not take it, and the pointer from the load
    // before must not survive.
    EXPECT_EQ(gGles.mapBuffer, nullptr);
    EXPECT_FALSE(EntriesNull(95, 95));
    for (int i = 95; i <= 129; ++i)
        EXPECT_NE(*GlesEntryAt(gGles, i), nullptr) << i;
}

TEST_F(openglesEntryTable, DrawBuffersFallsBackToTheCoreNameOnlyWithoutTheNVEntry)
{
    Fake().symbols = {"glDrawBuffers"};
    Load(kGfxRendererOpenGLES20);
    EXPECT_EQ((void*)gGles.drawBuffers, ResolveGlesEntry("glDrawBuffers"));
    // Needed beside the comparison above, which would also hold if both sides were null.
    EXPECT_NE(gGles.drawBuffers, nullptr);
}

TEST_F(openglesEntryTable, DebugEntriesTakeTheCoreNamesOnlyWhenBothSuffixedOnesAreMissing)
{
    // The core callback is offered too, so its entry staying null can only come from the rule that
    // both functions are taken from one family.
    Fake().symbols = {"glDebugMessageControlKHR", "glDebugMessageControl", "glDebugMessageCallback"};
    Load(kGfxRendererOpenGLES30);
    EXPECT_NE(gGlesExt.debugMessageControl, nullptr);
    // One suffixed entry was found: the pair does not mix families.
    EXPECT_EQ(gGlesExt.debugMessageCallback, nullptr);

    Fake().symbols = {"glDebugMessageControl", "glDebugMessageCallback"};
    Load(kGfxRendererOpenGLES30);
    EXPECT_NE(gGlesExt.debugMessageControl, nullptr);
    EXPECT_NE(gGlesExt.debugMessageCallback, nullptr);
}

// One row gives the driver's offer, as extensions and symbols, followed by what the loader should
// make of it.
struct MultisampleCase
{
    const char* extensions;
    std::set<std::string> symbols;
    const char* storageName;  // null: entry 106 stays null
    const char* textureName;  // extension entry 4
    // The enum for querying the sample limit, or 0 when the row ends up without multisampling.
    uint32_t samplesQuery;
    // These can be true together: the last row expects both apple and nv, although the NV function
    // replaces the Apple one in the table.
    bool apple, nv, renderToTexture;
};

TEST_F(openglesEntryTable, MultisamplingUnderOpenGLES20FollowsTheExtensionOrder)
{
    const MultisampleCase cases[] = {
        // Both render-to-texture families: IMG wins.
        {"GL_IMG_multisampled_render_to_texture GL_EXT_multisampled_render_to_texture",
         {"glRenderbufferStorageMultisampleIMG", "glFramebufferTexture2DMultisampleIMG",
          "glRenderbufferStorageMultisampleEXT", "glFramebufferTexture2DMultisampleEXT"},
         "glRenderbufferStorageMultisampleIMG",
         "glFramebufferTexture2DMultisampleIMG",
         0x9135,
         false,
         false,
         true},
        {"GL_EXT_multisampled_render_to_texture",
         {"glRenderbufferStorageMultisampleEXT", "glFramebufferTexture2DMultisampleEXT"},
         "glRenderbufferStorageMultisampleEXT",
         "glFramebufferTexture2DMultisampleEXT",
         0x8D57,
         false,
         false,
         true},
        // A missing half clears the pair.
        {"GL_APPLE_framebuffer_multisample",
         {"glRenderbufferStorageMultisampleAPPLE"},
         nullptr,
         nullptr,
         0,
         false,
         false,
         false},
        {"GL_APPLE_framebuffer_multisample",
         {"glRenderbufferStorageMultisampleAPPLE", "glResolveMultisampleFramebufferAPPLE"},
         "glRenderbufferStorageMultisampleAPPLE",
         nullptr,
         0x8D57,
         true,
         false,
         false},
        // NV needs the blit extension too; a later family replaces its entry.
        {"GL_NV_framebuffer_multisample",
         {"glRenderbufferStorageMultisampleNV"},
         nullptr,
         nullptr,
         0,
         false,
         false,
         false},
        {"GL_APPLE_framebuffer_multisample GL_NV_framebuffer_multisample GL_NV_framebuffer_blit",
         {"glRenderbufferStorageMultisampleAPPLE", "glResolveMultisampleFramebufferAPPLE",
          "glRenderbufferStorageMultisampleNV"},
         "glRenderbufferStorageMultisampleNV",
         nullptr,
         0x8D57,
         true,
         true,
         false},
    };
    for (const MultisampleCase& c : cases)
    {
        SCOPED_TRACE(c.extensions);
        // Extensions and symbols are both replaced before each load, so nothing offered in one row
        // reaches the next.
        Fake().extensions = c.extensions;
        Fake().symbols = c.symbols;
        Load(kGfxRendererOpenGLES20);
        // Resolving the expected name gives the pointer to compare with, which shows which
        // family's function was taken and not just that some function was.
        void* storage = c.storageName != nullptr ? ResolveGlesEntry(c.storageName) : nullptr;
        void* texture = c.textureName != nullptr ? ResolveGlesEntry(c.textureName) : nullptr;
        EXPECT_EQ((void*)gGles.renderbufferStorageMultisample, storage);
        EXPECT_EQ((void*)gGlesExt.framebufferTexture2DMultisample, texture);
        const GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
        EXPECT_EQ(gles.maxSamplesQuery, c.samplesQuery);
        EXPECT_EQ(gles.hasAppleMultisample, c.apple);
        EXPECT_EQ(gles.hasNVMultisample, c.nv);
        EXPECT_EQ(gles.hasMultisampledRenderToTexture, c.renderToTexture);
        // Any one of the three routes is enough for multisampled render targets.
        EXPECT_EQ(m_Caps.hasMultisampleRenderTargets, c.apple || c.nv || c.renderToTexture);
    }
}

// Multisampled renderbuffer storage is core in 3.0, so just the texture attachment needs an
// extension. IMG again wins over EXT, but the sample limit is asked with the core enum instead of
// the extension's.
TEST_F(openglesEntryTable, OpenGLES30LooksUpOnlyTheMultisampledTextureAttachment)
{
    Fake().extensions = "GL_IMG_multisampled_render_to_texture GL_EXT_multisampled_render_to_texture";
    Fake().symbols = {"glFramebufferTexture2DMultisampleIMG", "glFramebufferTexture2DMultisampleEXT"};
    Load(kGfxRendererOpenGLES30);
    EXPECT_EQ((void*)gGlesExt.framebufferTexture2DMultisample,
              ResolveGlesEntry("glFramebufferTexture2DMultisampleIMG"));
    EXPECT_TRUE(GetGraphicsCapsGLES().hasMultisampledRenderToTexture);
    EXPECT_EQ(GetGraphicsCapsGLES().maxSamplesQuery, (uint32_t)GL_MAX_SAMPLES);
}

TEST_F(openglesEntryTable, BufferBindsReachTheDriverOnlyWhenTheyChangeABinding)
{
    Load(kGfxRendererOpenGLES30);
    uint32_t dirty = 0;
    // The filter sets bits in this word when a bind changes something. Clearing it before the
    // repeated bind shows that a dropped call leaves it alone.
    SetGlesCallFilterDirtyWord(&dirty);
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 5);
    EXPECT_EQ(dirty, 7u);
    dirty = 0;
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 5);
    EXPECT_EQ(dirty, 0u);
    // Each target is tracked by itself: buffer 5 is already the array buffer, yet binding it as
    // the element buffer must go through.
    gGles.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 5);
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Binding zero is not filtered, so the repeat reaches the driver as well. Of the five binds,
    // only the second bind of buffer 5 is missing from the log.
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               Call("glBindBuffer", GL_ARRAY_BUFFER, 5),
                               Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 5),
                               Call("glBindBuffer", GL_ARRAY_BUFFER, 0),
                               Call("glBindBuffer", GL_ARRAY_BUFFER, 0),
                           }));
}

// If the filter remembered only the last name bound, the copy-read bind of 4 would make the array
// bind of 4 look redundant, and later uploads would go to buffer 3. All four calls have to arrive.
TEST_F(openglesEntryTable, ACopyReadBindDoesNotHideALaterArrayBufferBind)
{
    Load(kGfxRendererOpenGLES30);
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 3);
    gGles.glBindBuffer(GL_COPY_READ_BUFFER, 4);
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 4);
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 3);
    EXPECT_EQ(TakeCalls().size(), 4u);
}

// Deleting a buffer must make the filter forget its name, both as a binding and as the source of
// attribute pointers. Otherwise the new buffer 7 would look as if it were bound already and the
// attribute would still refer to the deleted one. Of the six calls, just the repeated pointer call
// is dropped.
TEST_F(openglesEntryTable, DeletedBufferNamesAreBoundAndPointedIntoForRealWhenReused)
{
    Load(kGfxRendererOpenGLES30);
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 7);
    gGles.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    gGles.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    const GLuint name = 7;
    gGles.glDeleteBuffers(1, &name);
    // The driver hands out the same name again.
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 7);
    gGles.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               Call("glBindBuffer", GL_ARRAY_BUFFER, 7),
                               Call("glVertexAttribPointer", 0, 3, GL_FLOAT, 0, 12, (const void*)nullptr),
                               Call("glDeleteBuffers", 7),
                               Call("glBindBuffer", GL_ARRAY_BUFFER, 7),
                               Call("glVertexAttribPointer", 0, 3, GL_FLOAT, 0, 12, (const void*)nullptr),
                           }));
}

TEST_F(openglesEntryTable, AttributePointersAreComparedWithTheBufferTheyPointInto)
{
    Load(kGfxRendererOpenGLES30);
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 1);
    gGles.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, (const void*)12);
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 2);
    // The arguments equal those of the earlier call, but they now refer to buffer 2, so the call
    // is needed. The exact repeat after it is dropped, and changing only the normalized flag makes
    // the last one real: five of six arrive.
    gGles.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, (const void*)12);
    gGles.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, (const void*)12);
    gGles.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, 16, (const void*)12);
    EXPECT_EQ(TakeCalls().size(), 5u);
}

TEST_F(openglesEntryTable, AttributeEnablesAndAVertexArrayBindAreFiltered)
{
    Load(kGfxRendererOpenGLES30);
    gGles.glEnableVertexAttribArray(1);
    gGles.glEnableVertexAttribArray(1);
    gGles.glDisableVertexAttribArray(1);
    gGles.glDisableVertexAttribArray(1);
    // Attributes start out disabled, so disabling one that was never enabled is redundant from the
    // first call.
    gGles.glDisableVertexAttribArray(2);
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 9);
    gGles.bindVertexArray(0);
    // The vertex array has its own bindings: the next bind is real.
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 9);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               Call("glEnableVertexAttribArray", 1),
                               Call("glDisableVertexAttribArray", 1),
                               Call("glBindBuffer", GL_ARRAY_BUFFER, 9),
                               Call("glBindVertexArray", 0),
                               Call("glBindBuffer", GL_ARRAY_BUFFER, 9),
                           }));

    // A reset makes the filter forget the bound buffer but count attributes as disabled. The bind
    // of 9 and the enable therefore go through, while the disable is dropped.
    ResetGlesCallFilter();
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 9);
    gGles.glDisableVertexAttribArray(1);
    gGles.glEnableVertexAttribArray(1);
    EXPECT_EQ(TakeCalls().size(), 2u);
}

// On Mesa: the real library behind the tables.
TEST(openglesEntryTableOnMesa, BothRenderersLoadAndTheFilterStaysInFront)
{
    // Runs without the fixture, so the tables are filled from the real library and no fake stands
    // in between.
    ASSERT_TRUE(VantuTesting::MakeHeadlessGlesContextCurrent());
    GraphicsCaps caps;
    for (GfxRenderer renderer : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES30})
    {
        LoadGlesEntryPoints(renderer, caps);
        EXPECT_FALSE(EntriesNull(0, 93));
        // The table must hold the filter's function. Having the library's own address here would
        // mean that binds bypass the filter.
        EXPECT_NE((void*)gGles.glBindBuffer, (void*)&glBindBuffer);
        EXPECT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR);
    }
    // The loop ended with 3.0, so the tables now hold that renderer's entries.
    EXPECT_NE(gGles.bindVertexArray, nullptr);
    EXPECT_EQ(gGles.mapBuffer, nullptr);
    // Names that exist nowhere stay null (no stub pointer), and so do
    // extension entries of extensions the context does not list.
    EXPECT_EQ(LookupGlesSymbol("glNoSuchFunctionAnywhere"), nullptr);
    EXPECT_EQ(LookupGlesSymbol("glAlphaFuncQCOM"), nullptr);
    EXPECT_EQ(LookupGlesSymbol("glRenderbufferStorageMultisampleIMG"), nullptr);
    // The library does not export the debug label entries; the loader finds
    // them through EGL because the context lists their extension.
    ASSERT_TRUE(HasGLExtension("GL_EXT_debug_label"));
    EXPECT_TRUE(GetGraphicsCapsGLES().hasDebugLabels);
    ASSERT_NE(gGlesExt.labelObject, nullptr);
    ASSERT_NE(gGlesExt.getObjectLabel, nullptr);
    GLuint texture = 0;
    gGles.glGenTextures(1, &texture);
    // glGenTextures only reserves a name. The first bind creates the object, and a label can be
    // attached only to an existing one.
    gGles.glBindTexture(GL_TEXTURE_2D, texture);
    // The type is GL_TEXTURE, the kind of object, not a bind target. Length 0 tells the extension
    // that the text ends at its null character.
    gGlesExt.labelObject(GL_TEXTURE, texture, 0, "Stone");
    char label[16] = {};
    GLsizei length = 0;
    gGlesExt.getObjectLabel(GL_TEXTURE, texture, sizeof(label), &length, label);
    // The returned length leaves out the terminating null, so the string is built from exactly the
    // five characters of the label.
    EXPECT_EQ(std::string(label, size_t(length)), "Stone");
    gGles.glDeleteTextures(1, &texture);
}
}  // namespace
