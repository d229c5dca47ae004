#pragma once

#include <cstdint>

namespace Shadrel
{
// Once per start (later calls change nothing until CleanupShaderSystem):
// the global maximum shader LOD to 2147483647, the shader global state and
// the default texture slots. Engine start-up and every shader's construction
// call it.
void InitializeShaderSystem();
// At shutdown: the shader global state, the grab textures of the camera
// render in progress, the default slots, the property-name, tag and keyword
// registries; a later InitializeShaderSystem starts anew.
void CleanupShaderSystem();

// Shaders whose own maximum LOD is -1 use this one.
int32_t GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int32_t lod);
}  // namespace Shadrel

// Writes the built-in time vectors ("_Time", "_SinTime", "_CosTime",
// "_PiTime", "vantu_DeltaTime") from the time manager and the colour-space
// constants of the active colour space into the current device.
void SetBuiltinTimeAndColorSpaceValues();
