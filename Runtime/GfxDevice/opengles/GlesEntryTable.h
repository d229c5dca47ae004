#pragma once

// Every OpenGL ES call of the engine goes through these tables: one
// process-wide record of function pointers at fixed places, and a small
// record of optional extension entry points. Both are filled once per device
// creation by LoadGlesEntryPoints, before the device object is made.

#include <GLES3/gl3.h>
// The extension header after the 3.0 header: it adds the OES/EXT/NV types.
#include <GLES2/gl2ext.h>

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct GraphicsCaps;

// Entries 0-93 are the OpenGL ES 2.0 core and never null once loaded; entries
// 94-129 depend on the renderer and stay null when not available.
struct GlesEntryTable
{
    PFNGLACTIVETEXTUREPROC glActiveTexture;  // 0
    PFNGLATTACHSHADERPROC glAttachShader;
    PFNGLBINDATTRIBLOCATIONPROC glBindAttribLocation;
    PFNGLBINDBUFFERPROC glBindBuffer;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer;
    PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer;
    PFNGLBINDTEXTUREPROC glBindTexture;
    PFNGLBLENDEQUATIONSEPARATEPROC glBlendEquationSeparate;
    PFNGLBLENDFUNCSEPARATEPROC glBlendFuncSeparate;
    PFNGLBUFFERDATAPROC glBufferData;
    PFNGLBUFFERSUBDATAPROC glBufferSubData;  // 10
    PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus;
    PFNGLCLEARPROC glClear;
    PFNGLCLEARCOLORPROC glClearColor;
    PFNGLCLEARDEPTHFPROC glClearDepthf;
    PFNGLCLEARSTENCILPROC glClearStencil;
    PFNGLCOLORMASKPROC glColorMask;
    PFNGLCOMPILESHADERPROC glCompileShader;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC glCompressedTexImage2D;
    PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC glCompressedTexSubImage2D;
    PFNGLCOPYTEXSUBIMAGE2DPROC glCopyTexSubImage2D;  // 20
    PFNGLCREATEPROGRAMPROC glCreateProgram;
    PFNGLCREATESHADERPROC glCreateShader;
    PFNGLCULLFACEPROC glCullFace;
    PFNGLDELETEBUFFERSPROC glDeleteBuffers;
    PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers;
    PFNGLDELETEPROGRAMPROC glDeleteProgram;
    PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers;
    PFNGLDELETESHADERPROC glDeleteShader;
    PFNGLDELETETEXTURESPROC glDeleteTextures;
    PFNGLDEPTHFUNCPROC glDepthFunc;  // 30
    PFNGLDEPTHMASKPROC glDepthMask;
    PFNGLDISABLEPROC glDisable;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC glDisableVertexAttribArray;
    PFNGLDRAWARRAYSPROC glDrawArrays;
    PFNGLDRAWELEMENTSPROC glDrawElements;
    PFNGLENABLEPROC glEnable;
    PFNGLENABLEVERTEXATTRIBARRAYPROC glEnableVertexAttribArray;
    PFNGLFINISHPROC glFinish;
    PFNGLFLUSHPROC glFlush;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer;  // 40
    PFNGLFRAMEBUFFERTEXTURE2DPROC glFramebufferTexture2D;
    PFNGLFRONTFACEPROC glFrontFace;
    PFNGLGENBUFFERSPROC glGenBuffers;
    PFNGLGENERATEMIPMAPPROC glGenerateMipmap;
    PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers;
    PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers;
    PFNGLGENTEXTURESPROC glGenTextures;
    PFNGLGETACTIVEATTRIBPROC glGetActiveAttrib;
    PFNGLGETACTIVEUNIFORMPROC glGetActiveUniform;
    PFNGLGETATTRIBLOCATIONPROC glGetAttribLocation;  // 50
    PFNGLGETERRORPROC glGetError;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC glGetFramebufferAttachmentParameteriv;
    PFNGLGETINTEGERVPROC glGetIntegerv;
    PFNGLGETPROGRAMIVPROC glGetProgramiv;
    PFNGLGETPROGRAMINFOLOGPROC glGetProgramInfoLog;
    PFNGLGETSHADERIVPROC glGetShaderiv;
    PFNGLGETSHADERINFOLOGPROC glGetShaderInfoLog;
    PFNGLGETSTRINGPROC glGetString;
    PFNGLGETTEXPARAMETERIVPROC glGetTexParameteriv;
    PFNGLGETUNIFORMLOCATIONPROC glGetUniformLocation;  // 60
    PFNGLGETVERTEXATTRIBFVPROC glGetVertexAttribfv;
    PFNGLGETVERTEXATTRIBIVPROC glGetVertexAttribiv;
    PFNGLGETVERTEXATTRIBPOINTERVPROC glGetVertexAttribPointerv;
    PFNGLLINKPROGRAMPROC glLinkProgram;
    PFNGLPIXELSTOREIPROC glPixelStorei;
    PFNGLPOLYGONOFFSETPROC glPolygonOffset;
    PFNGLREADPIXELSPROC glReadPixels;
    PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage;
    PFNGLSCISSORPROC glScissor;
    PFNGLSHADERSOURCEPROC glShaderSource;  // 70
    PFNGLSTENCILFUNCPROC glStencilFunc;
    PFNGLSTENCILFUNCSEPARATEPROC glStencilFuncSeparate;
    PFNGLSTENCILMASKPROC glStencilMask;
    PFNGLSTENCILOPPROC glStencilOp;
    PFNGLSTENCILOPSEPARATEPROC glStencilOpSeparate;
    PFNGLTEXIMAGE2DPROC glTexImage2D;
    PFNGLTEXPARAMETERIPROC glTexParameteri;
    PFNGLTEXSUBIMAGE2DPROC glTexSubImage2D;
    PFNGLUNIFORM1FVPROC glUniform1fv;
    PFNGLUNIFORM1IPROC glUniform1i;  // 80
    PFNGLUNIFORM1IVPROC glUniform1iv;
    PFNGLUNIFORM2FVPROC glUniform2fv;
    PFNGLUNIFORM2IVPROC glUniform2iv;
    PFNGLUNIFORM3FVPROC glUniform3fv;
    PFNGLUNIFORM3IVPROC glUniform3iv;
    PFNGLUNIFORM4FVPROC glUniform4fv;
    PFNGLUNIFORM4IVPROC glUniform4iv;
    PFNGLUNIFORMMATRIX3FVPROC glUniformMatrix3fv;
    PFNGLUNIFORMMATRIX4FVPROC glUniformMatrix4fv;
    PFNGLUSEPROGRAMPROC glUseProgram;  // 90
    PFNGLVERTEXATTRIB4FPROC glVertexAttrib4f;
    PFNGLVERTEXATTRIBPOINTERPROC glVertexAttribPointer;
    PFNGLVIEWPORTPROC glViewport;
    // The renderer-dependent entries.
    PFNGLMAPBUFFEROESPROC mapBuffer;  // 94
    PFNGLREADBUFFERPROC readBuffer;
    PFNGLTEXIMAGE3DPROC texImage3D;
    PFNGLTEXSUBIMAGE3DPROC texSubImage3D;
    PFNGLGENQUERIESPROC genQueries;
    PFNGLDELETEQUERIESPROC deleteQueries;
    PFNGLBEGINQUERYPROC beginQuery;  // 100
    PFNGLENDQUERYPROC endQuery;
    PFNGLGETQUERYOBJECTUIVPROC getQueryObjectuiv;
    PFNGLUNMAPBUFFERPROC unmapBuffer;
    PFNGLDRAWBUFFERSPROC drawBuffers;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample;
    PFNGLMAPBUFFERRANGEPROC mapBufferRange;
    PFNGLFLUSHMAPPEDBUFFERRANGEPROC flushMappedBufferRange;
    PFNGLBINDVERTEXARRAYPROC bindVertexArray;
    PFNGLDELETEVERTEXARRAYSPROC deleteVertexArrays;  // 110
    PFNGLGENVERTEXARRAYSPROC genVertexArrays;
    PFNGLBEGINTRANSFORMFEEDBACKPROC beginTransformFeedback;
    PFNGLENDTRANSFORMFEEDBACKPROC endTransformFeedback;
    PFNGLBINDBUFFERBASEPROC bindBufferBase;
    PFNGLTRANSFORMFEEDBACKVARYINGSPROC transformFeedbackVaryings;
    PFNGLVERTEXATTRIBIPOINTERPROC vertexAttribIPointer;
    PFNGLGETACTIVEUNIFORMSIVPROC getActiveUniformsiv;
    PFNGLGETUNIFORMBLOCKINDEXPROC getUniformBlockIndex;
    PFNGLGETACTIVEUNIFORMBLOCKIVPROC getActiveUniformBlockiv;
    PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC getActiveUniformBlockName;  // 120
    PFNGLUNIFORMBLOCKBINDINGPROC uniformBlockBinding;
    PFNGLBINDTRANSFORMFEEDBACKPROC bindTransformFeedback;
    PFNGLDELETETRANSFORMFEEDBACKSPROC deleteTransformFeedbacks;
    PFNGLGENTRANSFORMFEEDBACKSPROC genTransformFeedbacks;
    PFNGLGETPROGRAMBINARYPROC getProgramBinary;
    PFNGLPROGRAMBINARYPROC programBinary;
    PFNGLINVALIDATEFRAMEBUFFERPROC invalidateFramebuffer;
    PFNGLTEXSTORAGE2DPROC texStorage2D;
    PFNGLTEXSTORAGE3DPROC texStorage3D;  // 129
};

enum
{
    kGlesEntryCount = 130,
    kGlesCoreEntryCount = 94,
    kGlesExtensionEntryCount = 11,
};
static_assert(sizeof(GlesEntryTable) == kGlesEntryCount * sizeof(void*), "one pointer per entry");

// The optional extension entry points, in their fixed order.
struct GlesExtensionTable
{
    PFNGLPUSHGROUPMARKEREXTPROC pushGroupMarker;  // 0
    PFNGLPOPGROUPMARKEREXTPROC popGroupMarker;
    PFNGLLABELOBJECTEXTPROC labelObject;
    PFNGLGETOBJECTLABELEXTPROC getObjectLabel;
    PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC framebufferTexture2DMultisample;
    PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC resolveMultisampleFramebuffer;
    PFNGLALPHAFUNCQCOMPROC alphaFunc;
    PFNGLDEBUGMESSAGECONTROLKHRPROC debugMessageControl;
    PFNGLDEBUGMESSAGECALLBACKKHRPROC debugMessageCallback;
    PFNGLQUERYCOUNTEREXTPROC queryCounter;
    PFNGLGETQUERYOBJECTUI64VEXTPROC getQueryObjectui64v;  // 10
};
static_assert(sizeof(GlesExtensionTable) == kGlesExtensionEntryCount * sizeof(void*), "one pointer per entry");

// The process-wide tables: one GL context at a time uses them.
extern GlesEntryTable gGles;
extern GlesExtensionTable gGlesExt;

// The table seen as its fixed places (for code and tests that go by index).
inline void** GlesEntryAt(GlesEntryTable& table, int index)
{
    return reinterpret_cast<void**>(&table) + index;
}
inline void** GlesExtensionEntryAt(GlesExtensionTable& table, int index)
{
    return reinterpret_cast<void**>(&table) + index;
}

// Entry point by name, or null: the running program opened as a library,
// then, for an extension entry whose extension the current context lists,
// the platform's EGL lookup.
void* LookupGlesSymbol(const char* name);

// Where the loader finds every entry point, the 2.0 core included. Null (the
// default) means the platform's library: the core as linked, the rest by
// LookupGlesSymbol. Tests put a recording GL behind the tables this way.
typedef void* (*GlesSymbolResolver)(const char* name);
void SetGlesSymbolResolver(GlesSymbolResolver resolver);
// An optional entry by name through the resolver in use; null when missing.
void* ResolveGlesEntry(const char* name);

// The loader's two table steps: the 2.0 core with the extension record
// (tables zeroed first), then the renderer's own entries 94-129.
void FillGlesCoreEntries();
void FillGlesRendererEntries(GfxRenderer renderer);

// Fills both tables for renderer 8 (OpenGL ES 2.0) or 11 (OpenGL ES 3.0),
// runs the capability detection into caps and installs the call filter
// (defined with the capability detection, which it drives).
void LoadGlesEntryPoints(GfxRenderer renderer, GraphicsCaps& caps);

// The redundant-call filter over glBindBuffer, glVertexAttribPointer,
// glDeleteBuffers, the vertex-array bind and the attribute enables. Sized by
// the maximum vertex attribute count; replaces each non-null entry by its
// wrapper.
void InstallGlesCallFilter(int maxVertexAttribs);
// Forgets every cached binding, attribute record and enable flag.
void ResetGlesCallFilter();
// The device's transform-dirty word: a real buffer bind sets bits 0-2 in it.
void SetGlesCallFilterDirtyWord(uint32_t* dirtyWord);
