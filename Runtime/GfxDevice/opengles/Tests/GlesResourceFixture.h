#pragma once

// Buffers, programs and textures run on Mesa's real context; a few entries
// are wrapped so that tests see exactly which calls reached GL.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/TemporaryCachePath.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/GfxDevice/opengles/Tests/RecordingGles.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace GlesTest
{
inline std::vector<std::string>& WrappedCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// Pointers are logged as addresses.
template <typename T>
auto Loggable(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<const void*>(value);
    else
        return value;
}
template <typename... Args>
std::string LogCall(const char* name, Args... args)
{
    return Call(name, Loggable(args)...);
}

// Wraps the table entry `field`: every call is logged as Call(name, args...)
// and forwarded to the entry that was there before. Install after loading.
#define GLES_TEST_WRAP(field, Ret, params, ...)                                             \
    struct Wrap_##field                                                                     \
    {                                                                                       \
        static decltype(gGles.field)& Real()                                                \
        {                                                                                   \
            static decltype(gGles.field) s_Real = nullptr;                                  \
            return s_Real;                                                                  \
        }                                                                                   \
        static Ret GL_APIENTRY Forward params                                               \
        {                                                                                   \
            ::GlesTest::WrappedCalls().push_back(::GlesTest::LogCall(#field, __VA_ARGS__)); \
            return Real()(__VA_ARGS__);                                                     \
        }                                                                                   \
        static void Install()                                                               \
        {                                                                                   \
            Real() = gGles.field;                                                           \
            gGles.field = &Forward;                                                         \
        }                                                                                   \
    }

// The real OpenGL ES 3.0 context with the tables loaded from the platform.
class RealGlesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!VantuTesting::MakeHeadlessGlesContextCurrent())
            GTEST_SKIP() << "no surfaceless EGL context";
        // The program binary cache folder sits in the test's cache folder
        // (set by CTest; a run by hand uses one under /tmp), never at home.
        setenv("XDG_CACHE_HOME", "/tmp/vantu-gles-test-cache", 0);
        mkdir(getenv("XDG_CACHE_HOME"), 0700);
        CreateFileSystem();
        mkdir(GetTemporaryCachePath().c_str(), 0700);
        // The loader prints the context's strings: not what these tests read.
        ConsoleCapture quiet;
        LoadGlesEntryPoints(kGfxRendererOpenGLES30, GetGraphicsCaps());
        InitGLES30Caps(GetGraphicsCaps());
        WrappedCalls().clear();
    }
    void TearDown() override { WrappedCalls().clear(); }

    static size_t CountCalls(const std::string& prefix)
    {
        size_t count = 0;
        for (const std::string& call : WrappedCalls())
            count += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return count;
    }
};
}  // namespace GlesTest
