#pragma once

#include <cstdint>

// The instance ids of the engine's built-in resources, without loading them.
// The player registers it once its built-in resources are listed; areas
// below it (the render settings' default spot cookie) ask through it.
class IBuiltinResourceIDs
{
public:
    virtual ~IBuiltinResourceIDs() = default;
    // 0 when no such resource of that class is listed.
    virtual int32_t GetBuiltinResourceInstanceID(int classID, const char* fileName) = 0;
};
