#pragma once

#include <cstdint>
#include <string>

// Shader tag names and values ("Queue", "Geometry", "LightMode" ...) interned
// as small integers, so tag maps hold integers and a tag test is an integer
// comparison. Names and values share one registry; texts that differ only in
// ASCII letter case are the same tag, and the first spelling seen is kept.
class ShaderTag
{
public:
    // Ids run 0, 1, 2 ... in order of first registration.
    static int32_t GetOrCreate(const char* text);
    // The registered text, or "<unknown tag>" for an id never handed out.
    static std::string GetName(int32_t id);
    // Empties the registry; ids start again at 0.
    static void Cleanup();
};
