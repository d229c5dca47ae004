#include "Runtime/Shaders/PlatformFilter.h"

#include <cstring>

namespace Shadrel
{
namespace
{
// By renderer id; renderers without a text are never filtered.
const char* const kPlatformTexts[] = {
    "opengl", "d3d9",  "d3d11", "ps3",   nullptr, nullptr, "xbox360", nullptr,
    "gles ",  nullptr, nullptr, nullptr, "psp2",  "ps4",   "xboxone",
};
}  // namespace

bool IsOtherPlatform(int renderer, const char* platformList)
{
    if (renderer < 0 || renderer >= int(sizeof(kPlatformTexts) / sizeof(kPlatformTexts[0])))
        return false;
    const char* text = kPlatformTexts[renderer];
    return text != nullptr && platformList != nullptr && std::strstr(platformList, text) == nullptr;
}
}  // namespace Shadrel
