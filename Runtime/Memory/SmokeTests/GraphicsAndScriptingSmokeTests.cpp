// The engine replaces the global operator new and delete for the whole process,
// so the C++ inside the libraries we call (Mesa's shader compiler and LLVM,
// GoogleTest) allocates from the memory manager too, on whichever thread it
// runs. These tests drive those libraries and the Mono runtime through a full
// start, some real work and a full stop with that allocator in place.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Runtime/Memory/MemoryManager.h"

// Exported by the runtime but left out of Debian's Mono headers. The embedding
// thread sits in the runtime's GC-safe state between API calls, and
// mono_gc_collect (unlike most of the API) does not switch out of it itself:
// called bare, the collector's stop-the-world aborts the process.
extern "C" void* mono_threads_enter_gc_unsafe_region(void** stackData);
extern "C" void mono_threads_exit_gc_unsafe_region(void* cookie, void** stackData);

// The engine replaces the sized delete too; a compiler that does not use
// sized deallocation (clang by default) leaves it undeclared in <new>.
#if !defined(__cpp_sized_deallocation)
void operator delete(void* p, std::size_t size) noexcept;
#endif

namespace
{
// A dynamic symbol lookup finds the first definition in the process's global
// scope. Only if that is the executable's own operator do the shared libraries
// (libstdc++, Mesa's driver and LLVM, which the EGL loader opens later) call it.
TEST(MemorySmoke, SharedLibrariesBindToTheEngineOperatorNewAndDelete)
{
    struct Operator
    {
        const char* symbol;
        void* ours;
    };
    const Operator operators[] = {
        {"_Znwm", reinterpret_cast<void*>(static_cast<void* (*)(std::size_t)>(&::operator new))},
        {"_Znam", reinterpret_cast<void*>(static_cast<void* (*)(std::size_t)>(&::operator new[]))},
        {"_ZnwmRKSt9nothrow_t",
         reinterpret_cast<void*>(static_cast<void* (*)(std::size_t, const std::nothrow_t&)>(&::operator new))},
        {"_ZdlPv", reinterpret_cast<void*>(static_cast<void (*)(void*)>(&::operator delete))},
        {"_ZdaPv", reinterpret_cast<void*>(static_cast<void (*)(void*)>(&::operator delete[]))},
        {"_ZdlPvm", reinterpret_cast<void*>(static_cast<void (*)(void*, std::size_t)>(&::operator delete))},
    };
    for (const Operator& op : operators)
    {
        void* bound = dlsym(RTLD_DEFAULT, op.symbol);
        Dl_info where = {};
        if (bound != nullptr)
            dladdr(bound, &where);
        EXPECT_EQ(bound, op.ours) << op.symbol << " resolves into " << (where.dli_fname ? where.dli_fname : "nothing");
    }

    // GoogleTest is a static library: its code allocates through the same
    // operator (a short key stays in the string's own buffer, so every call
    // counted here comes from GoogleTest's compiled code).
    size_t before = GetNewDeleteCallCount();
    RecordProperty("probe", 1);
    EXPECT_GT(GetNewDeleteCallCount(), before);
}

const char* const kVertexShader =
    "#version 300 es\n"
    "void main()\n"
    "{\n"
    "    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";
const char* const kFragmentShader =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform vec4 u_Color;\n"
    "out vec4 o_Color;\n"
    "void main()\n"
    "{\n"
    "    o_Color = u_Color;\n"
    "}\n";

const int kSurfaceSize = 16;

// Tears down whatever part of the headless context was made, in order, even
// when an assertion ends the run early.
struct HeadlessContext
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint shaders[2] = {0, 0};
    GLuint program = 0;

    ~HeadlessContext()
    {
        if (context != EGL_NO_CONTEXT)
        {
            glDeleteProgram(program);
            glDeleteShader(shaders[0]);
            glDeleteShader(shaders[1]);
            EXPECT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
            EXPECT_TRUE(eglDestroyContext(display, context));
        }
        if (surface != EGL_NO_SURFACE)
        {
            EXPECT_TRUE(eglDestroySurface(display, surface));
        }
        if (display != EGL_NO_DISPLAY)
        {
            EXPECT_TRUE(eglTerminate(display));
        }
        EXPECT_TRUE(eglReleaseThread());
        unsetenv("mesa_glthread");
    }
};

GLuint CompileShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    // With Mesa's worker on, this hands the queued compile to it; otherwise
    // the status query would drain the queue on this thread.
    glFlush();
    return shader;
}

// With mesaWorkerThread, Mesa's own worker thread ("gl0") runs the GL
// commands, compiler included.
void RenderWithMesa(bool mesaWorkerThread)
{
    // A shader-cache hit would skip the compiler whose allocations are watched
    // here, and tests must not write into the home folder. Mesa reads both
    // settings when the display is initialised.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    setenv("mesa_glthread", mesaWorkerThread ? "true" : "false", 1);

    HeadlessContext gles;
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    ASSERT_NE(clientExtensions, nullptr);
    // eglGetProcAddress returns a stub even for missing functions: the extension
    // string decides.
    ASSERT_NE(strstr(clientExtensions, "EGL_MESA_platform_surfaceless"), nullptr) << clientExtensions;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    ASSERT_NE(getPlatformDisplay, nullptr);
    gles.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_NE(gles.display, EGL_NO_DISPLAY) << std::hex << eglGetError();
    EGLint major = 0, minor = 0;
    ASSERT_TRUE(eglInitialize(gles.display, &major, &minor)) << std::hex << eglGetError();

    // clang-format off
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_NONE};
    // clang-format on
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    ASSERT_TRUE(eglChooseConfig(gles.display, configAttributes, &config, 1, &configCount));
    ASSERT_EQ(configCount, 1);
    const EGLint surfaceAttributes[] = {EGL_WIDTH, kSurfaceSize, EGL_HEIGHT, kSurfaceSize, EGL_NONE};
    gles.surface = eglCreatePbufferSurface(gles.display, config, surfaceAttributes);
    ASSERT_NE(gles.surface, EGL_NO_SURFACE) << std::hex << eglGetError();
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    gles.context = eglCreateContext(gles.display, config, EGL_NO_CONTEXT, contextAttributes);
    ASSERT_NE(gles.context, EGL_NO_CONTEXT) << std::hex << eglGetError();
    ASSERT_TRUE(eglMakeCurrent(gles.display, gles.surface, gles.surface, gles.context));

    // Mesa's GLSL compiler and linker are C++: if the process's operator new
    // were not the engine's, neither counter would move.
    size_t callsBefore = GetNewDeleteCallCount();
    size_t foreignBefore = GetNewDeleteForeignThreadCallCount();
    gles.shaders[0] = CompileShader(GL_VERTEX_SHADER, kVertexShader);
    gles.shaders[1] = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    gles.program = glCreateProgram();
    glAttachShader(gles.program, gles.shaders[0]);
    glAttachShader(gles.program, gles.shaders[1]);
    glLinkProgram(gles.program);
    glFlush();
    // The status queries wait for the worker, so the counts below are final.
    GLint compiled[2] = {GL_FALSE, GL_FALSE};
    glGetShaderiv(gles.shaders[0], GL_COMPILE_STATUS, &compiled[0]);
    glGetShaderiv(gles.shaders[1], GL_COMPILE_STATUS, &compiled[1]);
    GLint linked = GL_FALSE;
    glGetProgramiv(gles.program, GL_LINK_STATUS, &linked);
    size_t calls = GetNewDeleteCallCount() - callsBefore;
    size_t foreignCalls = GetNewDeleteForeignThreadCallCount() - foreignBefore;
    ASSERT_EQ(compiled[0], GL_TRUE);
    ASSERT_EQ(compiled[1], GL_TRUE);
    ASSERT_EQ(linked, GL_TRUE);
    EXPECT_GT(calls, 0u) << "Mesa's compiler did not call the engine's operator new";
    if (mesaWorkerThread)
    {
        EXPECT_GT(foreignCalls, 0u) << "Mesa's worker thread did not call the engine's operator new";
    }

    // The first draw makes llvmpipe generate the shaders' machine code with LLVM.
    glViewport(0, 0, kSurfaceSize, kSurfaceSize);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(gles.program);
    glUniform4f(glGetUniformLocation(gles.program, "u_Color"), 0.25f, 0.5f, 0.75f, 1.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    unsigned char pixels[kSurfaceSize * kSurfaceSize * 4] = {};
    glReadPixels(0, 0, kSurfaceSize, kSurfaceSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    const int expected[4] = {64, 128, 191, 255};
    int wrongPixels = 0;
    for (int i = 0; i < kSurfaceSize * kSurfaceSize; ++i)
    {
        const unsigned char* pixel = pixels + i * 4;
        bool matches = true;
        for (int channel = 0; channel < 4; ++channel)
            matches = matches && std::abs(pixel[channel] - expected[channel]) <= 2;
        if (!matches && wrongPixels++ == 0)
            ADD_FAILURE() << "pixel " << i % kSurfaceSize << "," << i / kSurfaceSize << " is " << (int)pixel[0] << " "
                          << (int)pixel[1] << " " << (int)pixel[2] << " " << (int)pixel[3];
    }
    EXPECT_EQ(wrongPixels, 0);
}

// Each run is one full start, compile, draw, read-back and stop.
TEST(MemorySmoke, MesaCompilesAndDrawsOnTheCallingThread)
{
    RenderWithMesa(false);
}

// Mesa's worker thread never met the engine's thread set-up: its allocations
// count as foreign.
TEST(MemorySmoke, MesaCompilesOnItsOwnWorkerThread)
{
#if VANTU_TSAN
    GTEST_SKIP() << "Mesa's worker hands work over through the driver's own futex locks, which ThreadSanitizer "
                    "cannot see inside the uninstrumented driver: it reports races that are not there.";
#endif
    RenderWithMesa(true);
}

#ifndef VANTU_SMOKE_PROBE_ASSEMBLY
#error "The build passes the path of the managed probe assembly."
#endif

std::string ExpectedProbeResult(int count)
{
    long long sum = 0;
    size_t textLength = 0;
    for (int i = 0; i < count; ++i)
    {
        sum += (long long)i * i;
        textLength += std::to_string(i).size() + 1;
    }
    return std::to_string(count) + " " + std::to_string(sum) + " " + std::to_string(textLength);
}

std::string InvokeProbe(MonoMethod* run, int count)
{
    void* arguments[1] = {&count};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(run, nullptr, arguments, &exception);
    if (exception != nullptr || result == nullptr)
        return "managed exception";
    char* text = mono_string_to_utf8(reinterpret_cast<MonoString*>(result));
    std::string copy = text;
    mono_free(text);
    return copy;
}

// The state switch copies the native stack from the runtime's own frame up to
// stackData. Keeping this frame free of AddressSanitizer's redzones keeps that
// copy clear of them.
__attribute__((noinline, no_sanitize_address)) void CollectFromNative()
{
    void* stackData = nullptr;
    void* cookie = mono_threads_enter_gc_unsafe_region(&stackData);
    mono_gc_collect(mono_gc_max_generation());
    mono_threads_exit_gc_unsafe_region(cookie, &stackData);
}

// The runtime can start only once per process, so one test does it all.
TEST(MemorySmoke, MonoRunsAndCollectsUnderTheEngineAllocator)
{
    mono_set_dirs("/usr/lib", "/etc");
    mono_config_parse(nullptr);
    MonoDomain* domain = mono_jit_init_version("AllocatorSmokeTests", "v4.0.30319");
    ASSERT_NE(domain, nullptr);
    struct Shutdown
    {
        MonoDomain* domain;
        ~Shutdown() { mono_jit_cleanup(domain); }
    } shutdown{domain};

    MonoAssembly* assembly = mono_domain_assembly_open(domain, VANTU_SMOKE_PROBE_ASSEMBLY);
    ASSERT_NE(assembly, nullptr) << VANTU_SMOKE_PROBE_ASSEMBLY;
    MonoClass* probe = mono_class_from_name(mono_assembly_get_image(assembly), "VantuSmoke", "AllocatorProbe");
    ASSERT_NE(probe, nullptr);
    MonoMethod* run = mono_class_get_method_from_name(probe, "Run", 1);
    ASSERT_NE(run, nullptr);

    const int count = 10000;
    const std::string expected = ExpectedProbeResult(count);
    EXPECT_EQ(InvokeProbe(run, count), expected);

    int collectionsBefore = mono_gc_collection_count(0);
    CollectFromNative();
    EXPECT_GT(mono_gc_collection_count(0), collectionsBefore);

    // The runtime still works after a collection started from native code.
    EXPECT_EQ(InvokeProbe(run, count), expected);
}
}  // namespace
