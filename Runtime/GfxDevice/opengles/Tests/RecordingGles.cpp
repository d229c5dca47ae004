/*
 * Stands between the GL loader and a driver: InstallFakeGles resets one shared FakeGles and hands
 * FakeResolve to the loader, which then receives pointers to the fakes below instead of real entry
 * points. Queries are answered from that shared state, object creation draws on a running counter,
 * and recorded state calls are turned into text that TakeCalls hands to the test. The order
 * matters: install first, then set strings, limits and symbols through Fake(), then load the entry
 * tables, because installing wipes earlier settings and symbols decide what resolves. Nothing is
 * locked, so one thread has to do all of this.
 */
#include "Runtime/GfxDevice/opengles/Tests/RecordingGles.h"

#include <cstring>

#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"

namespace GlesTest
{
namespace
{
FakeGles s_Fake;
// Starts at 1 because GL reserves 0 for "no object". InstallFakeGles does not reset it, so names
// keep climbing from test to test and a test should compare with the name it was given, not with a
// fixed number. Buffers, textures, programs and shaders share the counter, so two kinds of object
// do not get the same name.
GLuint s_NextName = 1;

// The text comes from Call, the same helper tests use to build their expectations, so both sides
// format arguments alike.
template <typename... Args>
void Record(const char* name, Args... args)
{
    s_Fake.calls.push_back(Call(name, args...));
}

// Leaves no trace in the recorded calls, so a test cannot tell from TakeCalls that such an entry
// was used.
void GL_APIENTRY Noop() {}

// The pointer returned leads into the string held by s_Fake. It goes stale when a test assigns
// that string or reinstalls the fake, so a caller that needs the text for longer has to copy it.
const GLubyte* GL_APIENTRY FakeGetString(GLenum name)
{
    const std::string* text = nullptr;
    switch (name)
    {
        case GL_RENDERER:
            text = &s_Fake.renderer;
            break;
        case GL_VENDOR:
            text = &s_Fake.vendor;
            break;
        case GL_VERSION:
            text = &s_Fake.version;
            break;
        case GL_EXTENSIONS:
            // A null answer is a different case from a list without entries: the caller has to
            // cope with having no string at all.
            if (s_Fake.noExtensionString)
                return nullptr;
            text = &s_Fake.extensions;
            break;
        default:
            return nullptr;
    }
    return reinterpret_cast<const GLubyte*>(text->c_str());
}

void GL_APIENTRY FakeGetIntegerv(GLenum name, GLint* value)
{
    // Looks up with find, not operator[], so that asking for an unset limit gives 0 without adding
    // it to the map. Just one value is written, whatever the name asked for.
    auto found = s_Fake.integers.find(name);
    *value = found != s_Fake.integers.end() ? found->second : 0;
}

// Ignores which parameter is asked for: each query gets the textureImmutable setting.
void GL_APIENTRY FakeGetTexParameteriv(GLenum, GLenum, GLint* value)
{
    *value = s_Fake.textureImmutable;
}

GLenum GL_APIENTRY FakeGetError()
{
    // A constant answer lets loops that drain pending errors end at once.
    return GL_NO_ERROR;
}
GLenum GL_APIENTRY FakeCheckFramebufferStatus(GLenum)
{
    return s_Fake.framebufferStatus;
}
// Serves four glGen functions, which share this signature. With the counter at 5 and a count of 3
// it hands out 5, 6 and 7; a count of 0 writes nothing.
void GL_APIENTRY FakeGenNames(GLsizei count, GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i)
        names[i] = s_NextName++;
}
GLuint GL_APIENTRY FakeCreate()
{
    return s_NextName++;
}
GLuint GL_APIENTRY FakeCreateShader(GLenum)
{
    return s_NextName++;
}

// The FAKE macros define one recorder per GL function, the digit being its number of arguments.
// The name is stringized without the Fake_ prefix, so the text reads "glEnable(3042)". The
// argument types must match the GL prototype, since the pointer is later called through that
// prototype and no compiler check survives the cast to void*.
#define FAKE1(name, T1)                \
    void GL_APIENTRY Fake_##name(T1 a) \
    {                                  \
        Record(#name, a);              \
    }
#define FAKE2(name, T1, T2)                  \
    void GL_APIENTRY Fake_##name(T1 a, T2 b) \
    {                                        \
        Record(#name, a, b);                 \
    }
#define FAKE3(name, T1, T2, T3)                    \
    void GL_APIENTRY Fake_##name(T1 a, T2 b, T3 c) \
    {                                              \
        Record(#name, a, b, c);                    \
    }
#define FAKE4(name, T1, T2, T3, T4)                      \
    void GL_APIENTRY Fake_##name(T1 a, T2 b, T3 c, T4 d) \
    {                                                    \
        Record(#name, a, b, c, d);                       \
    }
#define FAKE5(name, T1, T2, T3, T4, T5)                        \
    void GL_APIENTRY Fake_##name(T1 a, T2 b, T3 c, T4 d, T5 e) \
    {                                                          \
        Record(#name, a, b, c, d, e);                          \
    }
#define FAKE6(name, T1, T2, T3, T4, T5, T6)                          \
    void GL_APIENTRY Fake_##name(T1 a, T2 b, T3 c, T4 d, T5 e, T6 f) \
    {                                                                \
        Record(#name, a, b, c, d, e, f);                             \
    }

FAKE1(glActiveTexture, GLenum)
FAKE2(glBindBuffer, GLenum, GLuint)
FAKE2(glBindFramebuffer, GLenum, GLuint)
FAKE2(glBindRenderbuffer, GLenum, GLuint)
FAKE2(glBindTexture, GLenum, GLuint)
FAKE2(glBlendEquationSeparate, GLenum, GLenum)
FAKE4(glBlendFuncSeparate, GLenum, GLenum, GLenum, GLenum)
FAKE1(glClear, GLbitfield)
FAKE4(glClearColor, GLfloat, GLfloat, GLfloat, GLfloat)
FAKE1(glClearDepthf, GLfloat)
FAKE1(glClearStencil, GLint)
FAKE4(glColorMask, GLboolean, GLboolean, GLboolean, GLboolean)
FAKE1(glCullFace, GLenum)
FAKE1(glDepthFunc, GLenum)
FAKE1(glDepthMask, GLboolean)
FAKE1(glDisable, GLenum)
FAKE1(glDisableVertexAttribArray, GLuint)
FAKE3(glDrawArrays, GLenum, GLint, GLsizei)
FAKE1(glEnable, GLenum)
FAKE1(glEnableVertexAttribArray, GLuint)
FAKE5(glFramebufferTexture2D, GLenum, GLenum, GLenum, GLuint, GLint)
FAKE1(glFrontFace, GLenum)
FAKE1(glGenerateMipmap, GLenum)
FAKE2(glPolygonOffset, GLfloat, GLfloat)
FAKE4(glRenderbufferStorage, GLenum, GLenum, GLsizei, GLsizei)
FAKE4(glScissor, GLint, GLint, GLsizei, GLsizei)
FAKE3(glStencilFunc, GLenum, GLint, GLuint)
FAKE4(glStencilFuncSeparate, GLenum, GLenum, GLint, GLuint)
FAKE1(glStencilMask, GLuint)
FAKE3(glStencilOp, GLenum, GLenum, GLenum)
FAKE4(glStencilOpSeparate, GLenum, GLenum, GLenum, GLenum)
FAKE3(glTexParameteri, GLenum, GLenum, GLint)
FAKE1(glUseProgram, GLuint)
FAKE4(glViewport, GLint, GLint, GLsizei, GLsizei)
FAKE1(glBindVertexArray, GLuint)
FAKE5(glTexStorage2D, GLenum, GLsizei, GLenum, GLsizei, GLsizei)
FAKE5(glRenderbufferStorageMultisample, GLenum, GLsizei, GLenum, GLsizei, GLsizei)
FAKE2(glAlphaFuncQCOM, GLenum, GLfloat)
FAKE6(glFramebufferTexture2DMultisample, GLenum, GLenum, GLenum, GLuint, GLint, GLsizei)

void GL_APIENTRY Fake_glDeleteBuffers(GLsizei count, const GLuint* names)
{
    // Records one line per name instead of one per call, so deleting 3 and 4 together gives
    // "glDeleteBuffers(3)" and "glDeleteBuffers(4)". Tests can look for a name without knowing how
    // deletions were batched.
    for (GLsizei i = 0; i < count; ++i)
        Record("glDeleteBuffers", names[i]);
}
// Shared by framebuffers, textures and renderbuffers. Their deletion is not recorded, so a test
// cannot check it through TakeCalls.
void GL_APIENTRY Fake_glDeleteNames(GLsizei, const GLuint*) {}
// The offset is recorded as a plain number through the const void* overload of AppendArgument: an
// offset of 12 into the index buffer reads "12".
void GL_APIENTRY Fake_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* offset)
{
    Record("glDrawElements", mode, count, type, offset);
}
// The normalized flag passes through the integer template of AppendArgument and prints as 0 or 1,
// not as a raw character.
void GL_APIENTRY Fake_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                            const void* pointer)
{
    Record("glVertexAttribPointer", index, size, type, normalized, stride, pointer);
}
// The border and the pixel pointer are left out of the record, so an expectation built with Call
// must list seven arguments, ending with format and type.
void GL_APIENTRY Fake_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                   GLint, GLenum format, GLenum type, const void*)
{
    Record("glTexImage2D", target, level, internalFormat, width, height, format, type);
}
void GL_APIENTRY Fake_glLabelObject(GLenum type, GLuint object, GLsizei, const GLchar* label)
{
    // The label follows the closing bracket, as in "glLabelObjectEXT(5890, 7) Shadow". The length
    // argument is ignored and the label is read up to its terminating null.
    s_Fake.calls.push_back(Call("glLabelObjectEXT", type, object) + " " + label);
}
// Writes to neither the length nor the text buffer, so the caller keeps whatever it put there
// beforehand.
void GL_APIENTRY Fake_glGetObjectLabel(GLenum, GLuint, GLsizei, GLsizei*, GLchar*) {}
void GL_APIENTRY Fake_glPushGroupMarker(GLsizei, const GLchar*) {}
void GL_APIENTRY Fake_glPopGroupMarker() {}
void GL_APIENTRY Fake_glResolveMultisample() {}

struct NamedFunction
{
    const char* name;
    // Stored without its type; whoever calls it has to cast back to the exact signature.
    void* function;
};

// Builds the lookup name and the function from one token, so the two cannot drift apart. Functions
// whose fake is shared or named differently are written out by hand in the table.
#define ENTRY(name)                \
    {                              \
#name, (void*)&Fake_##name \
    }
// These resolve whatever the test puts in symbols, because FakeResolve searches this table before
// it looks at the symbols.
const NamedFunction kFunctions[] = {
    ENTRY(glActiveTexture),
    ENTRY(glBindBuffer),
    ENTRY(glBindFramebuffer),
    ENTRY(glBindRenderbuffer),
    ENTRY(glBindTexture),
    ENTRY(glBlendEquationSeparate),
    ENTRY(glBlendFuncSeparate),
    ENTRY(glClear),
    ENTRY(glClearColor),
    ENTRY(glClearDepthf),
    ENTRY(glClearStencil),
    ENTRY(glColorMask),
    ENTRY(glCullFace),
    ENTRY(glDepthFunc),
    ENTRY(glDepthMask),
    ENTRY(glDisable),
    ENTRY(glDisableVertexAttribArray),
    ENTRY(glDrawArrays),
    ENTRY(glDrawElements),
    ENTRY(glEnable),
    ENTRY(glEnableVertexAttribArray),
    ENTRY(glFramebufferTexture2D),
    ENTRY(glFrontFace),
    ENTRY(glGenerateMipmap),
    ENTRY(glPolygonOffset),
    ENTRY(glRenderbufferStorage),
    ENTRY(glScissor),
    ENTRY(glStencilFunc),
    ENTRY(glStencilFuncSeparate),
    ENTRY(glStencilMask),
    ENTRY(glStencilOp),
    ENTRY(glStencilOpSeparate),
    ENTRY(glTexParameteri),
    ENTRY(glUseProgram),
    ENTRY(glViewport),
    ENTRY(glDeleteBuffers),
    ENTRY(glVertexAttribPointer),
    ENTRY(glTexImage2D),
    {"glGetString", (void*)&FakeGetString},
    {"glGetIntegerv", (void*)&FakeGetIntegerv},
    {"glGetTexParameteriv", (void*)&FakeGetTexParameteriv},
    {"glGetError", (void*)&FakeGetError},
    {"glCheckFramebufferStatus", (void*)&FakeCheckFramebufferStatus},
    {"glGenBuffers", (void*)&FakeGenNames},
    {"glGenFramebuffers", (void*)&FakeGenNames},
    {"glGenRenderbuffers", (void*)&FakeGenNames},
    {"glGenTextures", (void*)&FakeGenNames},
    {"glCreateProgram", (void*)&FakeCreate},
    {"glCreateShader", (void*)&FakeCreateShader},
    {"glDeleteFramebuffers", (void*)&Fake_glDeleteNames},
    {"glDeleteTextures", (void*)&Fake_glDeleteNames},
    {"glDeleteRenderbuffers", (void*)&Fake_glDeleteNames},
};

// Optional entries: present only when the test names them in the fake's
// symbols. Families that share a signature share a recorder.
const NamedFunction kOptional[] = {
    {"glBindVertexArray", (void*)&Fake_glBindVertexArray},
    {"glTexStorage2D", (void*)&Fake_glTexStorage2D},
    {"glTexStorage2DEXT", (void*)&Fake_glTexStorage2D},
    {"glRenderbufferStorageMultisample", (void*)&Fake_glRenderbufferStorageMultisample},
    {"glRenderbufferStorageMultisampleAPPLE", (void*)&Fake_glRenderbufferStorageMultisample},
    {"glRenderbufferStorageMultisampleNV", (void*)&Fake_glRenderbufferStorageMultisample},
    {"glRenderbufferStorageMultisampleIMG", (void*)&Fake_glRenderbufferStorageMultisample},
    {"glRenderbufferStorageMultisampleEXT", (void*)&Fake_glRenderbufferStorageMultisample},
    {"glFramebufferTexture2DMultisampleIMG", (void*)&Fake_glFramebufferTexture2DMultisample},
    {"glFramebufferTexture2DMultisampleEXT", (void*)&Fake_glFramebufferTexture2DMultisample},
    {"glResolveMultisampleFramebufferAPPLE", (void*)&Fake_glResolveMultisample},
    {"glAlphaFuncQCOM", (void*)&Fake_glAlphaFuncQCOM},
    {"glLabelObjectEXT", (void*)&Fake_glLabelObject},
    {"glGetObjectLabelEXT", (void*)&Fake_glGetObjectLabel},
    {"glPushGroupMarkerEXT", (void*)&Fake_glPushGroupMarker},
    {"glPopGroupMarkerEXT", (void*)&Fake_glPopGroupMarker},
};

// Declared ahead because FakeResolve uses it before its definition.
bool IsCoreName(const char* name);

// Null means that there is no recorder for the name, not that the name fails to resolve;
// FakeResolve decides that before it asks.
const NamedFunction* FindOptional(const char* name)
{
    for (const NamedFunction& entry : kOptional)
    {
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

// Plays the library's symbol lookup in three steps: the fixed table, then the check whether the
// name exists, then a recorder or Noop. For example, "glBindVertexArray" has no vendor suffix and
// gets its recorder without being listed. "glBindVertexArrayOES" gives null until a test adds it
// to symbols, and then gets Noop, as kOptional has no such entry.
void* FakeResolve(const char* name)
{
    for (const NamedFunction& entry : kFunctions)
    {
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    }
    // The unsuffixed names are a linked core (2.0 or 3.0): never missing.
    if (s_Fake.symbols.count(name) != 0 || IsCoreName(name))
    {
        const NamedFunction* optional = FindOptional(name);
        // A present entry the fake does not model answers nothing.
        return optional != nullptr ? optional->function : (void*)&Noop;
    }
    return nullptr;
}

// Tells core from extension by the ending of the name alone: "glTexStorage2D" is core,
// "glTexStorage2DEXT" is not. A vendor suffix missing from this list would make its functions
// count as core and resolve without being asked for.
bool IsCoreName(const char* name)
{
    static const char* const kSuffixes[] = {"OES", "EXT", "NV", "APPLE", "IMG", "QCOM", "KHR", "AMD"};
    size_t length = std::strlen(name);
    for (const char* suffix : kSuffixes)
    {
        size_t suffixLength = std::strlen(suffix);
        // The length test comes first because it keeps the offset to the last characters from
        // going below the start of the name.
        if (length > suffixLength && std::strcmp(name + length - suffixLength, suffix) == 0)
            return false;
    }
    // The debug-message pair is looked up by name on 3.0 too: present only
    // when the test says so.
    return std::strncmp(name, "glDebugMessage", 14) != 0;
}
}  // namespace

// Gives out the live object, so changes take effect at the next GL query or symbol lookup.
FakeGles& Fake()
{
    return s_Fake;
}

void InstallFakeGles()
{
    // Assigning a fresh object also drops recorded calls, symbols and limits from the test before.
    s_Fake = FakeGles();
    // Limits not set here answer 0, so code that reads another limit needs it added here or in its
    // test.
    s_Fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    s_Fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 16;
    s_Fake.integers[GL_MAX_TEXTURE_SIZE] = 4096;
    s_Fake.integers[GL_MAX_CUBE_MAP_TEXTURE_SIZE] = 4096;
    s_Fake.integers[GL_MAX_RENDERBUFFER_SIZE] = 4096;
    s_Fake.integers[GL_MAX_COLOR_ATTACHMENTS] = 4;
    s_Fake.integers[GL_MAX_SAMPLES] = 4;
    SetGlesSymbolResolver(&FakeResolve);
}

void UninstallFakeGles()
{
    // The settings and the recorded calls stay in place until the next install, so they can still
    // be read after this.
    SetGlesSymbolResolver(nullptr);
}

std::vector<std::string> TakeCalls()
{
    std::vector<std::string> calls;
    // Swapping leaves the shared list empty, so the next take starts from here and a test can
    // check its steps one at a time.
    calls.swap(s_Fake.calls);
    return calls;
}
}  // namespace GlesTest
