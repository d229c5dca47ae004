#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderObjectQueues.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class Light;
class Matrix4x4f;
class Mesh;
class RenderLoop;
class RenderTexture;
struct ActiveLight;
struct ActiveLights;
struct Vector3f;

namespace Vantu
{
class Material;
}

// The render loop's slots the deferred paths keep their textures in.
enum
{
    kBuiltinTextureDeferredDepth = 5,
    kBuiltinTextureDeferredBasePassDepth = 6,
};

// Per layer, the stencil channel a light can exclude it by: entry 0 the mask
// of layers some light excludes, entries 1-32 the channel of layer 0-31 (-1
// none), entry 33 how many layers are excluded (a fifth and further layer
// is counted but has no channel).
struct LightLayerTable
{
    int32_t entries[34];
};
const int kLightLayerChannelCount = 4;

// The layers that at least one light with a non-zero culling mask leaves out.
uint32_t CalculateLayersExcludedByLights();
// The mask's layers in ascending order take channels 3, 2, 1, 0.
LightLayerTable BuildLightLayerChannels(uint32_t excludedLayers);
// The channel bits of the layers missing from the light's culling mask.
uint32_t CalculateLightStencilMask(uint32_t lightCullingMask, const LightLayerTable& table);

enum LightShape
{
    kLightShapeCoarseSphere = 0,
    kLightShapeFineSphere = 1,
    kLightShapePyramid = 2,
    kLightShapeCount = 3,
};
// The meshes a light volume is drawn with: spheres that enclose the unit
// sphere and a pyramid from the origin to the square (+-1, +-1, 1). They are
// made once, by our own code, named as the built-in resources they stand for.
void LoadLightShapeMeshes();
Mesh* GetLightShapeMesh(int shape);
const char* GetLightShapeName(int shape);
// Which mesh a point light's volume takes for its screen rectangle height.
int ChoosePointLightShape(float screenRectHeight);

// The light's volume (point: sphere; spot: pyramid) or, for directional
// lights and with the full-screen flag, a quad over its screen rectangle at
// the near plane whose normals carry the camera-space corner directions.
void DrawLightShape(RenderLoop& loop, const ActiveLight& light, const Vector3f& lightPosition,
                    const Matrix4x4f& lightMatrix, bool fullScreen, const ChannelAssigns& pass);
// "_LightTexture0": the light's cookie, or a spot light's default cookie.
void SetLightCookie(const Light& light, Vantu::Material& material);

// OpenGL ES 3 only: a copy of the current depth buffer in slot 5.
RenderTexture* CreateDeferredDepthCopy(RenderLoop& loop, int depthFormat, TextureID& textureID, bool& depthAlone);
// The OpenGL ES 2 form: the records' deferred base passes into their own
// depth texture, in slot 6.
RenderTexture* RenderDeferredBasePassDepth(RenderLoop& loop, const dynamic_array<RenderObjectData>& records,
                                           const dynamic_array<int>& indices);
// The depth of the objects the forward loop draws after a deferred pass;
// without a camera depth texture only shadow receivers with a forward
// subshader, which the screen-space shadows need.
void RenderForwardObjectsDepth(RenderLoop& loop, RenderTexture* target, const dynamic_array<RenderObjectData>& records,
                               RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface,
                               bool cameraWantsDepth);
// Whether the deferred paths draw their leftovers' depth: the device reads
// depth textures, and the camera asks for one or its main light is a
// shadowed directional light (whose shadow is collected from the depth).
bool ForwardObjectsNeedDepth(const Camera& camera, const ActiveLights& lights);
// The deferred buffers combined into the camera's depth-normals texture
// (slot 4); null without the combine shader.
RenderTexture* RenderCombinedDepthNormals(RenderLoop& loop);
