#pragma once

// A recording stand-in for the GL library behind the entry tables: answers
// strings and integers the test sets (a renderer Mesa never is, extensions it
// never has) and records every state call as one line of text.

#include <GLES3/gl3.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace GlesTest
{
struct FakeGles
{
    std::string renderer = "Fake Renderer";
    std::string vendor = "Fake Vendor";
    std::string version = "OpenGL ES 3.0 Fake Driver";
    std::string extensions;
    bool noExtensionString = false;
    std::map<GLenum, GLint> integers;
    // Extension entry points that resolve; all others are missing.
    std::set<std::string> symbols;
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    GLint textureImmutable = 0;
    std::vector<std::string> calls;
};

// The fake in use; InstallFakeGles resets it to the defaults above.
FakeGles& Fake();
// Puts the fake behind the loader (SetGlesSymbolResolver); tests load the
// tables afterwards with LoadGlesEntryPoints.
void InstallFakeGles();
// Back to the platform's library.
void UninstallFakeGles();
// The calls recorded since the last take.
std::vector<std::string> TakeCalls();

inline void AppendArgument(std::ostringstream& out, float value)
{
    out << value;
}
inline void AppendArgument(std::ostringstream& out, double value)
{
    out << value;
}
inline void AppendArgument(std::ostringstream& out, const void* value)
{
    out << reinterpret_cast<uintptr_t>(value);
}
template <typename T>
void AppendArgument(std::ostringstream& out, T value)
{
    out << static_cast<long long>(value);
}

// One call as the fake records it: "glEnable(3042)".
template <typename... Args>
std::string Call(const char* name, Args... args)
{
    std::ostringstream out;
    out << name << '(';
    bool first = true;
    ((out << (first ? "" : ", "), AppendArgument(out, args), first = false), ...);
    out << ')';
    return out.str();
}
}  // namespace GlesTest
