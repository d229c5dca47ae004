/*
 * Fills two process-wide tables of OpenGL ES function pointers, then puts wrappers that drop
 * repeated calls over some of them. Core entries come from linked addresses, or from a resolver
 * when one is set; optional entries are found by name, through the program's own symbols and then
 * EGL. The order matters: the core step zeroes both tables and supplies the glGetString that
 * extension lookups depend on, the renderer step adds its own entries, and the filter goes in last
 * because it wraps whatever the tables hold. The filter's caches and saved driver pointers are
 * file-level state shared by all wrappers.
 */
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"

#include <EGL/egl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"

// Callers read these pointers directly. Once the filter is installed, some of them lead to the
// wrappers below instead of the driver.
GlesEntryTable gGles;
GlesExtensionTable gGlesExt;

namespace
{
// Null selects the linked addresses and LookupGlesSymbol. The fill steps read it while they run,
// so a change does not touch tables that are already filled.
GlesSymbolResolver s_Resolver = nullptr;

// The 2.0 core as the platform's library links it, in table order.
void* const kLinkedCore[kGlesCoreEntryCount] = {
    (void*)&glActiveTexture,
    (void*)&glAttachShader,
    (void*)&glBindAttribLocation,
    (void*)&glBindBuffer,
    (void*)&glBindFramebuffer,
    (void*)&glBindRenderbuffer,
    (void*)&glBindTexture,
    (void*)&glBlendEquationSeparate,
    (void*)&glBlendFuncSeparate,
    (void*)&glBufferData,
    (void*)&glBufferSubData,
    (void*)&glCheckFramebufferStatus,
    (void*)&glClear,
    (void*)&glClearColor,
    (void*)&glClearDepthf,
    (void*)&glClearStencil,
    (void*)&glColorMask,
    (void*)&glCompileShader,
    (void*)&glCompressedTexImage2D,
    (void*)&glCompressedTexSubImage2D,
    (void*)&glCopyTexSubImage2D,
    (void*)&glCreateProgram,
    (void*)&glCreateShader,
    (void*)&glCullFace,
    (void*)&glDeleteBuffers,
    (void*)&glDeleteFramebuffers,
    (void*)&glDeleteProgram,
    (void*)&glDeleteRenderbuffers,
    (void*)&glDeleteShader,
    (void*)&glDeleteTextures,
    (void*)&glDepthFunc,
    (void*)&glDepthMask,
    (void*)&glDisable,
    (void*)&glDisableVertexAttribArray,
    (void*)&glDrawArrays,
    (void*)&glDrawElements,
    (void*)&glEnable,
    (void*)&glEnableVertexAttribArray,
    (void*)&glFinish,
    (void*)&glFlush,
    (void*)&glFramebufferRenderbuffer,
    (void*)&glFramebufferTexture2D,
    (void*)&glFrontFace,
    (void*)&glGenBuffers,
    (void*)&glGenerateMipmap,
    (void*)&glGenFramebuffers,
    (void*)&glGenRenderbuffers,
    (void*)&glGenTextures,
    (void*)&glGetActiveAttrib,
    (void*)&glGetActiveUniform,
    (void*)&glGetAttribLocation,
    (void*)&glGetError,
    (void*)&glGetFramebufferAttachmentParameteriv,
    (void*)&glGetIntegerv,
    (void*)&glGetProgramiv,
    (void*)&glGetProgramInfoLog,
    (void*)&glGetShaderiv,
    (void*)&glGetShaderInfoLog,
    (void*)&glGetString,
    (void*)&glGetTexParameteriv,
    (void*)&glGetUniformLocation,
    (void*)&glGetVertexAttribfv,
    (void*)&glGetVertexAttribiv,
    (void*)&glGetVertexAttribPointerv,
    (void*)&glLinkProgram,
    (void*)&glPixelStorei,
    (void*)&glPolygonOffset,
    (void*)&glReadPixels,
    (void*)&glRenderbufferStorage,
    (void*)&glScissor,
    (void*)&glShaderSource,
    (void*)&glStencilFunc,
    (void*)&glStencilFuncSeparate,
    (void*)&glStencilMask,
    (void*)&glStencilOp,
    (void*)&glStencilOpSeparate,
    (void*)&glTexImage2D,
    (void*)&glTexParameteri,
    (void*)&glTexSubImage2D,
    (void*)&glUniform1fv,
    (void*)&glUniform1i,
    (void*)&glUniform1iv,
    (void*)&glUniform2fv,
    (void*)&glUniform2iv,
    (void*)&glUniform3fv,
    (void*)&glUniform3iv,
    (void*)&glUniform4fv,
    (void*)&glUniform4iv,
    (void*)&glUniformMatrix3fv,
    (void*)&glUniformMatrix4fv,
    (void*)&glUseProgram,
    (void*)&glVertexAttrib4f,
    (void*)&glVertexAttribPointer,
    (void*)&glViewport,
};

// The 2.0 core's names, for a resolver that stands in for the library.
const char* const kCoreNames[kGlesCoreEntryCount] = {
    "glActiveTexture",
    "glAttachShader",
    "glBindAttribLocation",
    "glBindBuffer",
    "glBindFramebuffer",
    "glBindRenderbuffer",
    "glBindTexture",
    "glBlendEquationSeparate",
    "glBlendFuncSeparate",
    "glBufferData",
    "glBufferSubData",
    "glCheckFramebufferStatus",
    "glClear",
    "glClearColor",
    "glClearDepthf",
    "glClearStencil",
    "glColorMask",
    "glCompileShader",
    "glCompressedTexImage2D",
    "glCompressedTexSubImage2D",
    "glCopyTexSubImage2D",
    "glCreateProgram",
    "glCreateShader",
    "glCullFace",
    "glDeleteBuffers",
    "glDeleteFramebuffers",
    "glDeleteProgram",
    "glDeleteRenderbuffers",
    "glDeleteShader",
    "glDeleteTextures",
    "glDepthFunc",
    "glDepthMask",
    "glDisable",
    "glDisableVertexAttribArray",
    "glDrawArrays",
    "glDrawElements",
    "glEnable",
    "glEnableVertexAttribArray",
    "glFinish",
    "glFlush",
    "glFramebufferRenderbuffer",
    "glFramebufferTexture2D",
    "glFrontFace",
    "glGenBuffers",
    "glGenerateMipmap",
    "glGenFramebuffers",
    "glGenRenderbuffers",
    "glGenTextures",
    "glGetActiveAttrib",
    "glGetActiveUniform",
    "glGetAttribLocation",
    "glGetError",
    "glGetFramebufferAttachmentParameteriv",
    "glGetIntegerv",
    "glGetProgramiv",
    "glGetProgramInfoLog",
    "glGetShaderiv",
    "glGetShaderInfoLog",
    "glGetString",
    "glGetTexParameteriv",
    "glGetUniformLocation",
    "glGetVertexAttribfv",
    "glGetVertexAttribiv",
    "glGetVertexAttribPointerv",
    "glLinkProgram",
    "glPixelStorei",
    "glPolygonOffset",
    "glReadPixels",
    "glRenderbufferStorage",
    "glScissor",
    "glShaderSource",
    "glStencilFunc",
    "glStencilFuncSeparate",
    "glStencilMask",
    "glStencilOp",
    "glStencilOpSeparate",
    "glTexImage2D",
    "glTexParameteri",
    "glTexSubImage2D",
    "glUniform1fv",
    "glUniform1i",
    "glUniform1iv",
    "glUniform2fv",
    "glUniform2iv",
    "glUniform3fv",
    "glUniform3iv",
    "glUniform4fv",
    "glUniform4iv",
    "glUniformMatrix3fv",
    "glUniformMatrix4fv",
    "glUseProgram",
    "glVertexAttrib4f",
    "glVertexAttribPointer",
    "glViewport",
};

// Entries 95-129 under OpenGL ES 3.0, linked (94 stays null there).
const char* const kGles30Names[] = {
    "glReadBuffer",
    "glTexImage3D",
    "glTexSubImage3D",
    "glGenQueries",
    "glDeleteQueries",
    "glBeginQuery",
    "glEndQuery",
    "glGetQueryObjectuiv",
    "glUnmapBuffer",
    "glDrawBuffers",
    "glBlitFramebuffer",
    "glRenderbufferStorageMultisample",
    "glMapBufferRange",
    "glFlushMappedBufferRange",
    "glBindVertexArray",
    "glDeleteVertexArrays",
    "glGenVertexArrays",
    "glBeginTransformFeedback",
    "glEndTransformFeedback",
    "glBindBufferBase",
    "glTransformFeedbackVaryings",
    "glVertexAttribIPointer",
    "glGetActiveUniformsiv",
    "glGetUniformBlockIndex",
    "glGetActiveUniformBlockiv",
    "glGetActiveUniformBlockName",
    "glUniformBlockBinding",
    "glBindTransformFeedback",
    "glDeleteTransformFeedbacks",
    "glGenTransformFeedbacks",
    "glGetProgramBinary",
    "glProgramBinary",
    "glInvalidateFramebuffer",
    "glTexStorage2D",
    "glTexStorage3D",
};
// This guards the count only. The order must follow the table's fields by hand, since an entry's
// place is its position here plus 95.
static_assert(sizeof(kGles30Names) / sizeof(kGles30Names[0]) == 35, "entries 95-129");

// Same order as kGles30Names, so one index serves both arrays. The size is fixed at 35, so a
// shorter list would still compile and leave null pointers at its end.
void* const kLinkedGles30[35] = {
    (void*)&glReadBuffer,
    (void*)&glTexImage3D,
    (void*)&glTexSubImage3D,
    (void*)&glGenQueries,
    (void*)&glDeleteQueries,
    (void*)&glBeginQuery,
    (void*)&glEndQuery,
    (void*)&glGetQueryObjectuiv,
    (void*)&glUnmapBuffer,
    (void*)&glDrawBuffers,
    (void*)&glBlitFramebuffer,
    (void*)&glRenderbufferStorageMultisample,
    (void*)&glMapBufferRange,
    (void*)&glFlushMappedBufferRange,
    (void*)&glBindVertexArray,
    (void*)&glDeleteVertexArrays,
    (void*)&glGenVertexArrays,
    (void*)&glBeginTransformFeedback,
    (void*)&glEndTransformFeedback,
    (void*)&glBindBufferBase,
    (void*)&glTransformFeedbackVaryings,
    (void*)&glVertexAttribIPointer,
    (void*)&glGetActiveUniformsiv,
    (void*)&glGetUniformBlockIndex,
    (void*)&glGetActiveUniformBlockiv,
    (void*)&glGetActiveUniformBlockName,
    (void*)&glUniformBlockBinding,
    (void*)&glBindTransformFeedback,
    (void*)&glDeleteTransformFeedbacks,
    (void*)&glGenTransformFeedbacks,
    (void*)&glGetProgramBinary,
    (void*)&glProgramBinary,
    (void*)&glInvalidateFramebuffer,
    (void*)&glTexStorage2D,
    (void*)&glTexStorage3D,
};

// Entries 94-108 and 125-129 under OpenGL ES 2.0, by extension name; the
// multisampled storage (106) is decided by the multisampling rules.
struct NamedEntry
{
    // Place in GlesEntryTable. It is stored explicitly because the list has gaps, such as 104 and
    // 106.
    int index;
    const char* name;
};
const NamedEntry kGles20Names[] = {
    {94, "glMapBufferOES"},
    {95, "glReadBufferNV"},
    {96, "glTexImage3DOES"},
    {97, "glTexSubImage3DOES"},
    {98, "glGenQueriesEXT"},
    {99, "glDeleteQueriesEXT"},
    {100, "glBeginQueryEXT"},
    {101, "glEndQueryEXT"},
    {102, "glGetQueryObjectuivEXT"},
    {103, "glUnmapBufferOES"},
    {105, "glBlitFramebufferNV"},
    {107, "glMapBufferRangeEXT"},
    {108, "glFlushMappedBufferRangeEXT"},
    {125, "glGetProgramBinaryOES"},
    {126, "glProgramBinaryOES"},
    {127, "glDiscardFramebufferEXT"},
    {128, "glTexStorage2DEXT"},
    {129, "glTexStorage3DEXT"},
};

// A resolver replaces the platform lookup completely: when it answers null, LookupGlesSymbol is
// not tried as a second source.
void* Resolve(const char* name)
{
    return s_Resolver != nullptr ? s_Resolver(name) : LookupGlesSymbol(name);
}

// T is deduced from the table field, so the cast always yields that field's own function type.
// Nothing checks that the name matches the signature; a wrong pairing would compile and fail only
// when called.
template <typename T>
void ResolveInto(T& entry, const char* name)
{
    entry = reinterpret_cast<T>(Resolve(name));
}

// Tries the second name only when the first gives null. Both names must have the same signature,
// because callers cannot tell which one was found.
template <typename T>
void ResolveInto(T& entry, const char* name, const char* fallback)
{
    ResolveInto(entry, name);
    if (entry == nullptr)
        ResolveInto(entry, fallback);
}

// Needs the core entries in place, since the platform lookup calls gGles.glGetString to read the
// extension list. The two multisample fields of the record are not looked up here and keep the
// null from the zeroing.
void LoadExtensionEntries()
{
    ResolveInto(gGlesExt.pushGroupMarker, "glPushGroupMarkerEXT");
    ResolveInto(gGlesExt.popGroupMarker, "glPopGroupMarkerEXT");
    ResolveInto(gGlesExt.labelObject, "glLabelObjectEXT");
    ResolveInto(gGlesExt.getObjectLabel, "glGetObjectLabelEXT");
    ResolveInto(gGlesExt.alphaFunc, "glAlphaFuncQCOM");
    // The debug pair falls back to the core names only when neither
    // suffixed entry exists, so the two always come from one family.
    ResolveInto(gGlesExt.debugMessageControl, "glDebugMessageControlKHR");
    ResolveInto(gGlesExt.debugMessageCallback, "glDebugMessageCallbackKHR");
    // If just one suffixed entry was found, the other stays null and no core name is tried.
    if (gGlesExt.debugMessageControl == nullptr && gGlesExt.debugMessageCallback == nullptr)
    {
        ResolveInto(gGlesExt.debugMessageControl, "glDebugMessageControl");
        ResolveInto(gGlesExt.debugMessageCallback, "glDebugMessageCallback");
    }
    ResolveInto(gGlesExt.queryCounter, "glQueryCounterEXT", "glQueryCounterNV");
    ResolveInto(gGlesExt.getQueryObjectui64v, "glGetQueryObjectui64vEXT", "glGetQueryObjectui64vNV");
}

// Position i goes to entry 95 + i: glReadBuffer (0) lands at 95, glBindVertexArray (14) at 109 and
// glTexStorage3D (34) at 129.
void LoadGles30Entries()
{
    for (int i = 0; i < 35; ++i)
        *GlesEntryAt(gGles, 95 + i) = s_Resolver != nullptr ? s_Resolver(kGles30Names[i]) : kLinkedGles30[i];
    // With both extensions present the IMG one wins, and the EXT name is not tried even if the IMG
    // lookup gives null. With neither, the field stays null.
    if (HasGLExtension("GL_IMG_multisampled_render_to_texture"))
        ResolveInto(gGlesExt.framebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
    else if (HasGLExtension("GL_EXT_multisampled_render_to_texture"))
        ResolveInto(gGlesExt.framebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
}

// Entries 109-124, among them the vertex-array and transform-feedback calls, are not written here,
// so they stay null from the zeroing in FillGlesCoreEntries.
void LoadGles20Entries()
{
    for (const NamedEntry& entry : kGles20Names)
        *GlesEntryAt(gGles, entry.index) = Resolve(entry.name);
    // Entry 104 is handled apart from the list because it has two candidate names. The unsuffixed
    // one is not in kExtensionEntryNames, so the platform lookup finds it only as an exported
    // symbol.
    ResolveInto(gGles.drawBuffers, "glDrawBuffersNV", "glDrawBuffers");
}
}  // namespace

namespace
{
// Every entry the loader looks up by name that the library may not export,
// with the extensions (any one of them) that bring it.
struct ExtensionEntryName
{
    const char* name;
    // Space-separated, with no commas; ContextListsAnyOf splits on spaces alone.
    const char* extensions;
};
// A name that is neither exported by the program nor listed here resolves to null without EGL
// being asked. A new optional entry therefore needs a row here as well as its lookup.
const ExtensionEntryName kExtensionEntryNames[] = {
    {"glPushGroupMarkerEXT", "GL_EXT_debug_marker"},
    {"glPopGroupMarkerEXT", "GL_EXT_debug_marker"},
    {"glLabelObjectEXT", "GL_EXT_debug_label"},
    {"glGetObjectLabelEXT", "GL_EXT_debug_label"},
    {"glAlphaFuncQCOM", "GL_QCOM_alpha_test"},
    {"glDebugMessageControlKHR", "GL_KHR_debug"},
    {"glDebugMessageCallbackKHR", "GL_KHR_debug"},
    {"glDebugMessageControl", "GL_KHR_debug"},
    {"glDebugMessageCallback", "GL_KHR_debug"},
    {"glQueryCounterEXT", "GL_EXT_disjoint_timer_query"},
    {"glGetQueryObjectui64vEXT", "GL_EXT_disjoint_timer_query"},
    {"glQueryCounterNV", "GL_NV_timer_query"},
    {"glGetQueryObjectui64vNV", "GL_NV_timer_query"},
    {"glRenderbufferStorageMultisampleAPPLE", "GL_APPLE_framebuffer_multisample"},
    {"glResolveMultisampleFramebufferAPPLE", "GL_APPLE_framebuffer_multisample"},
    {"glRenderbufferStorageMultisampleNV", "GL_NV_framebuffer_multisample"},
    {"glRenderbufferStorageMultisampleIMG", "GL_IMG_multisampled_render_to_texture"},
    {"glFramebufferTexture2DMultisampleIMG", "GL_IMG_multisampled_render_to_texture"},
    {"glRenderbufferStorageMultisampleEXT", "GL_EXT_multisampled_render_to_texture"},
    {"glFramebufferTexture2DMultisampleEXT", "GL_EXT_multisampled_render_to_texture"},
    {"glMapBufferOES", "GL_OES_mapbuffer"},
    {"glUnmapBufferOES", "GL_OES_mapbuffer"},
    {"glReadBufferNV", "GL_NV_read_buffer"},
    {"glTexImage3DOES", "GL_OES_texture_3D"},
    {"glTexSubImage3DOES", "GL_OES_texture_3D"},
    {"glGenQueriesEXT", "GL_EXT_occlusion_query_boolean GL_EXT_disjoint_timer_query"},
    {"glDeleteQueriesEXT", "GL_EXT_occlusion_query_boolean GL_EXT_disjoint_timer_query"},
    {"glBeginQueryEXT", "GL_EXT_occlusion_query_boolean GL_EXT_disjoint_timer_query"},
    {"glEndQueryEXT", "GL_EXT_occlusion_query_boolean GL_EXT_disjoint_timer_query"},
    {"glGetQueryObjectuivEXT", "GL_EXT_occlusion_query_boolean GL_EXT_disjoint_timer_query"},
    {"glBlitFramebufferNV", "GL_NV_framebuffer_blit"},
    {"glMapBufferRangeEXT", "GL_EXT_map_buffer_range"},
    {"glFlushMappedBufferRangeEXT", "GL_EXT_map_buffer_range"},
    {"glGetProgramBinaryOES", "GL_OES_get_program_binary"},
    {"glProgramBinaryOES", "GL_OES_get_program_binary"},
    {"glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer"},
    {"glTexStorage2DEXT", "GL_EXT_texture_storage"},
    {"glTexStorage3DEXT", "GL_EXT_texture_storage"},
    {"glDrawBuffersNV", "GL_NV_draw_buffers"},
};

// Whether the current context lists one of the space-separated extensions.
bool ContextListsAnyOf(const char* extensions)
{
    // The core entries may not be filled yet. Without an extension list nothing counts as
    // supported, so the lookup answers null.
    if (gGles.glGetString == nullptr)
        return false;
    // Read again on each call rather than cached, so the answer follows the context that is
    // current now.
    const char* listed = reinterpret_cast<const char*>(gGles.glGetString(GL_EXTENSIONS));
    if (listed == nullptr)
        return false;
    char name[64];
    for (const char* at = extensions; *at != '\0';)
    {
        // For "GL_EXT_occlusion_query_boolean GL_EXT_disjoint_timer_query" the first length is 30;
        // skipping the one space puts the next name at offset 31, and after its 27 characters the
        // loop meets the terminator.
        size_t length = std::strcspn(at, " ");
        // Leaves room for the terminator, so names up to 63 characters are compared. A longer one
        // is skipped whole rather than cut short, as a cut name could match a different extension.
        if (length < sizeof(name))
        {
            std::memcpy(name, at, length);
            name[length] = '\0';
            if (FindGLExtension(listed, name))
                return true;
        }
        at += length;
        at += std::strspn(at, " ");
    }
    return false;
}
}  // namespace

void* LookupGlesSymbol(const char* name)
{
    // Opened on the first call and kept for the life of the process. A failed open is remembered
    // too, and every later lookup then returns null.
    static void* s_Program = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL);
    if (s_Program == nullptr || name == nullptr)
        return nullptr;
    // An exported symbol is returned without checking the extension list; only the EGL route below
    // is conditional.
    if (void* symbol = dlsym(s_Program, name))
        return symbol;
    // Drivers export little beyond the core: extension entries come from
    // eglGetProcAddress, which answers a stub even for names no driver has.
    // Such an entry counts only when the current context lists its extension.
    for (const ExtensionEntryName& entry : kExtensionEntryNames)
    {
        if (std::strcmp(entry.name, name) == 0)
            return ContextListsAnyOf(entry.extensions) ? reinterpret_cast<void*>(eglGetProcAddress(name)) : nullptr;
    }
    return nullptr;
}

// Gives code outside this file the same lookup the fill steps use, so a resolver that is set
// serves those requests too.
void* ResolveGlesEntry(const char* name)
{
    return Resolve(name);
}

// Set it before the fill steps. The pointer is kept until replaced, and null brings back the
// platform lookup.
void SetGlesSymbolResolver(GlesSymbolResolver resolver)
{
    s_Resolver = resolver;
}

// Starts every load afresh, so it must run before FillGlesRendererEntries and
// InstallGlesCallFilter, whose results it erases.
void FillGlesCoreEntries()
{
    // Without this, entries that the next renderer does not write would survive from the previous
    // device. After a 3.0 device, for example, a 2.0 one would still see a non-null
    // bindVertexArray at 109.
    std::memset(&gGles, 0, sizeof(gGles));
    std::memset(&gGlesExt, 0, sizeof(gGlesExt));
    // A resolver's answer is stored unchecked, so it has to know every name in kCoreNames; a null
    // would remain in an entry that callers use without testing.
    for (int i = 0; i < kGlesCoreEntryCount; ++i)
        *GlesEntryAt(gGles, i) = s_Resolver != nullptr ? s_Resolver(kCoreNames[i]) : kLinkedCore[i];
    LoadExtensionEntries();
}

void FillGlesRendererEntries(GfxRenderer renderer)
{
    // Any value other than the 3.0 renderer takes the 2.0 path; there is no error for an unknown
    // one.
    if (renderer == kGfxRendererOpenGLES30)
        LoadGles30Entries();
    else
        LoadGles20Entries();
}

// The redundant-call filter. Its caches are flat and unsynchronised: the one
// thread that owns the context makes every GL call.
namespace
{
// What one glVertexAttribPointer call sets for an attribute, including the array buffer bound at
// that moment. The all-zero record means nothing is known: its size of 0 cannot equal a valid
// call, whose size is 1 to 4.
struct AttributeRecord
{
    // A byte offset when buffer is nonzero, otherwise an address in client memory. It is only
    // compared, never followed.
    const void* pointer;
    GLsizei stride;
    GLuint buffer;
    GLint size;
    GLenum type;
    GLboolean normalized;

    // Compares field by field because the struct can end in padding, whose bytes a memcmp would
    // also compare.
    bool operator==(const AttributeRecord& other) const
    {
        return pointer == other.pointer && stride == other.stride && buffer == other.buffer && size == other.size &&
               type == other.type && normalized == other.normalized;
    }
};

enum
{
    // Must stay one above the highest slot BindingSlot returns, as that value indexes s_Bindings
    // directly.
    kBindingSlotCount = 8
};

// Last nonzero buffer passed on per target, or 0 when none is bound or the binding is not known.
GLuint s_Bindings[kBindingSlotCount];
AttributeRecord* s_Attributes = nullptr;
// One byte per attribute, 1 while enabled. It has the same usable length as s_Attributes, given by
// s_AttributeCount.
uint8_t* s_AttributeEnabled = nullptr;
int s_AttributeCount = 0;
uint32_t* s_DirtyWord = nullptr;

// The entries as they stood before wrapping. Wrap stores them before it publishes a wrapper, so a
// wrapper reached through the table has its target.
PFNGLBINDBUFFERPROC s_BindBuffer;
PFNGLVERTEXATTRIBPOINTERPROC s_VertexAttribPointer;
PFNGLDELETEBUFFERSPROC s_DeleteBuffers;
PFNGLBINDVERTEXARRAYPROC s_BindVertexArray;
PFNGLENABLEVERTEXATTRIBARRAYPROC s_EnableVertexAttribArray;
PFNGLDISABLEVERTEXATTRIBARRAYPROC s_DisableVertexAttribArray;

// One cache slot per target: were the copy-read or pixel targets to share
// the array buffer's slot, a bind to them would make a later real array bind
// look redundant and the draw would read the wrong buffer. Targets not named
// here are not cached at all.
int BindingSlot(GLenum target)
{
    switch (target)
    {
        case GL_ARRAY_BUFFER:
            return 0;
        case GL_ELEMENT_ARRAY_BUFFER:
            return 1;
        case GL_UNIFORM_BUFFER:
            return 2;
        case GL_TRANSFORM_FEEDBACK_BUFFER:
            return 3;
        case GL_COPY_WRITE_BUFFER:
            return 4;
        case GL_COPY_READ_BUFFER:
            return 5;
        case GL_PIXEL_PACK_BUFFER:
            return 6;
        case GL_PIXEL_UNPACK_BUFFER:
            return 7;
        default:
            return -1;
    }
}

// Binding buffer 5 twice to one target sends the first call and drops the second.
void GL_APIENTRY FilteredBindBuffer(GLenum target, GLuint buffer)
{
    int slot = BindingSlot(target);
    if (slot >= 0)
    {
        // Binding 0 is always passed on, because a cached 0 can also mean unknown, as after a
        // reset.
        if (buffer != 0 && s_Bindings[slot] == buffer)
            return;
        s_Bindings[slot] = buffer;
    }
    s_BindBuffer(target, buffer);
    // Only binds that reach the driver get here, those to uncached targets included. A dropped
    // bind leaves the word alone.
    if (s_DirtyWord != nullptr)
        *s_DirtyWord |= 7u;
}

// Attributes at or beyond the cache size are forwarded every time, so a cache that is empty or
// failed to grow costs speed, not calls.
void GL_APIENTRY FilteredVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                             GLsizei stride, const void* pointer)
{
    if (index < (GLuint)s_AttributeCount)
    {
        // The bound array buffer is part of the key: the same offset and layout with another
        // buffer bound is a different source and must reach the driver.
        AttributeRecord record = {pointer, stride, s_Bindings[0], size, type, normalized};
        if (record == s_Attributes[index])
            return;
        s_Attributes[index] = record;
    }
    s_VertexAttribPointer(index, size, type, normalized, stride, pointer);
}

// GL may hand a deleted name out again. If buffer 5 were deleted but still cached, a new buffer 5
// with the same layout would look already set, and its bind and pointer calls would be dropped.
void GL_APIENTRY FilteredDeleteBuffers(GLsizei count, const GLuint* names)
{
    // A null array or a negative count skips the cache work, but the call is still forwarded so
    // that the driver judges the arguments.
    for (GLsizei i = 0; names != nullptr && i < count; ++i)
    {
        GLuint name = names[i];
        // GL ignores name 0 here, and in the cache it marks client memory or an empty record, so
        // it must not clear anything.
        if (name == 0)
            continue;
        for (int a = 0; a < s_AttributeCount; ++a)
        {
            if (s_Attributes[a].buffer == name)
                s_Attributes[a] = AttributeRecord();
        }
        for (GLuint& bound : s_Bindings)
        {
            if (bound == name)
                bound = 0;
        }
    }
    s_DeleteBuffers(count, names);
}

// The element buffer binding and the attribute pointers belong to the vertex array object, so
// values cached under the previous one say nothing about the new one. The bind itself is never
// filtered.
void GL_APIENTRY FilteredBindVertexArray(GLuint array)
{
    std::memset(s_Bindings, 0, sizeof(s_Bindings));
    for (int a = 0; a < s_AttributeCount; ++a)
        s_Attributes[a] = AttributeRecord();
    s_BindVertexArray(array);
}

void GL_APIENTRY FilteredEnableVertexAttribArray(GLuint index)
{
    // The count is never negative, so the cast is exact; with a count of 0 no index is tracked.
    bool tracked = index < (GLuint)s_AttributeCount;
    if (tracked && s_AttributeEnabled[index])
        return;
    s_EnableVertexAttribArray(index);
    if (tracked)
        s_AttributeEnabled[index] = 1;
}

void GL_APIENTRY FilteredDisableVertexAttribArray(GLuint index)
{
    bool tracked = index < (GLuint)s_AttributeCount;
    if (tracked && !s_AttributeEnabled[index])
        return;
    s_DisableVertexAttribArray(index);
    if (tracked)
        s_AttributeEnabled[index] = 0;
}

// A null entry stays null, so callers can still test it for availability. The entry must not hold
// the wrapper already: saving it would make the wrapper call itself without end.
template <typename T>
void Wrap(T& entry, T& saved, T wrapper)
{
    if (entry == nullptr)
        return;
    saved = entry;
    entry = wrapper;
}
}  // namespace

// Run once after each fill of the tables, never twice on the same fill. The caches only grow:
// limits of 16, 8 and 32 in turn give sizes 16, 16 and 32.
void InstallGlesCallFilter(int maxVertexAttribs)
{
    // The caches outlive every device (the tables are process-wide); a new
    // device with more attributes gets larger ones.
    int count = maxVertexAttribs > 0 ? maxVertexAttribs : 0;
    if (count > s_AttributeCount)
    {
        // The results go to temporaries because a failed realloc returns null and leaves the old
        // block valid; assigning directly would lose that block.
        void* attributes = std::realloc(s_Attributes, sizeof(AttributeRecord) * count);
        void* enabled = std::realloc(s_AttributeEnabled, count);
        // Each pointer is taken over by itself, since a successful realloc may have freed the old
        // block even if the other one failed.
        if (attributes != nullptr)
            s_Attributes = static_cast<AttributeRecord*>(attributes);
        if (enabled != nullptr)
            s_AttributeEnabled = static_cast<uint8_t*>(enabled);
        // The count rises only when both arrays grew. Otherwise the old count still fits both, and
        // higher attributes go unfiltered.
        if (attributes != nullptr && enabled != nullptr)
            s_AttributeCount = count;
    }
    // Has to follow the growth, because realloc leaves the added records and flags uninitialised
    // and the wrappers compare against them.
    ResetGlesCallFilter();
    Wrap(gGles.glBindBuffer, s_BindBuffer, &FilteredBindBuffer);
    Wrap(gGles.glVertexAttribPointer, s_VertexAttribPointer, &FilteredVertexAttribPointer);
    Wrap(gGles.glDeleteBuffers, s_DeleteBuffers, &FilteredDeleteBuffers);
    // Null under OpenGL ES 2.0, where Wrap leaves it alone.
    Wrap(gGles.bindVertexArray, s_BindVertexArray, &FilteredBindVertexArray);
    Wrap(gGles.glEnableVertexAttribArray, s_EnableVertexAttribArray, &FilteredEnableVertexAttribArray);
    Wrap(gGles.glDisableVertexAttribArray, s_DisableVertexAttribArray, &FilteredDisableVertexAttribArray);
}

// Zero bindings and records let the next nonzero bind or valid pointer call through. A zero enable
// flag instead means disabled, so the next disable is dropped; the reset suits a context whose
// attribute arrays are off, as in a new one.
void ResetGlesCallFilter()
{
    std::memset(s_Bindings, 0, sizeof(s_Bindings));
    for (int a = 0; a < s_AttributeCount; ++a)
    {
        s_Attributes[a] = AttributeRecord();
        s_AttributeEnabled[a] = 0;
    }
}

// Only the address is kept, so the word must outlive its use here; pass null before it goes away.
// Neither a reset nor an install changes it.
void SetGlesCallFilterDirtyWord(uint32_t* dirtyWord)
{
    s_DirtyWord = dirtyWord;
}
