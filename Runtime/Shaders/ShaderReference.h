#pragma once

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Shader.h"

// Shader references ordered by signed instance id, the order stored maps of
// shaders keep.
struct ShaderReferenceLess
{
    bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const
    {
        return a.GetInstanceID() < b.GetInstanceID();
    }
};
