#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderObjectQueues.h"
#include "Runtime/Containers/dynamic_array.h"

class RenderLoop;
class Shader;
struct ActiveLights;
struct ForwardLightsBlock;

namespace Vantu
{
class Material;
}

// What decides whether the shader state must be set again between two
// records; shared by the forward and deferred loops.
struct DrawState
{
    const Vantu::Material* material = nullptr;
    const Shader* shader = nullptr;
    uint32_t propertyBlockHash = 0;
    int subShaderIndex = 0;
    bool mirrored = false;
    float lodFade = 0.0f;
    uint32_t lightmapIndices = 0;

    void Init(const RenderObjectData& record);
    // LOD fades count as equal within one sixteenth (or, negative, 1e-6).
    bool Differs(const DrawState& other) const;
};

// The forward loop's form: the pass and the object's lights too.
struct ForwardDrawState
{
    DrawState draw;
    int passType = -1;
    int passIndex = -1;
    const ForwardLightsBlock* lights = nullptr;
    bool receivesShadows = false;
    bool valid = false;

    bool Matches(const ForwardDrawState& other) const;
};

// Which passes a record draws with in each mode.
bool IsForwardPassUsed(int passType, bool hasAdditiveLights);
bool IsVertexPassUsed(int passType, bool lightmapped, bool rgbmLightmaps);

// Prepares and draws one queue with the forward loop; records whose shader
// has no forward subshader draw with their vertex-lit one.
void RenderForwardQueue(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, bool opaque, bool flushEveryObject,
                        const ActiveLights& lights, bool linearColor, bool clearFirst);
void RenderVertexLitQueue(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, bool opaque,
                          const ActiveLights& lights, bool linearColor, bool clearFirst);

// The current quality level's pixel light limit, 4 without quality settings.
int GetPixelLightCount();
