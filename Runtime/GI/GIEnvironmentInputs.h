#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Utilities/Hash128.h"

class Cubemap;
class Light;
class Texture2D;
namespace Vantu
{
class Material;
}

// The last piece of every environment and light hash; a change of what the
// hashes cover changes it, so that stored hashes no longer match.
constexpr int32_t kGIInputHashStamp = 201502261;

// The render settings' ambient colours times the ambient intensity (all four
// channels, no colour-space conversion); black without render settings.
ColorRGBAf GetGIAmbientSkyColor();
ColorRGBAf GetGIAmbientEquatorColor();
ColorRGBAf GetGIAmbientGroundColor();

// The whole ambient environment of the render settings as the GI sees it:
// zero when it gives no light.
Hash128 ComputeEnvironmentHash();
Hash128 ComputeSkyboxEnvironmentHash();
// The sky material with the direction the sun shines from.
Hash128 ComputeSkyboxMaterialHash(const Vantu::Material* material);

// The light's GI mode: 2 for an area light, else its lightmapping bits.
int GetLightGIMode(const Light& light);
// Appends, in the light manager's order, every light of the scene (not
// persistent, enabled, on an active game object) whose GI mode bits are all
// in mask; returns how many it appended.
int CollectGILights(std::vector<Light*>& list, int mask);
// What of the light reaches GI: type, placement (position left out for a
// directional light), range, spot angle, colour, intensities, shadow type.
Hash128 ComputeLightHash(const Light& light);

// Hidden (flags 61), zero-filled textures the GI runtime writes into.
Texture2D* CreateGITexture(int width, int height, int format, int lightmapFormat, const char* name);
// Named "Vantu GI cubemap", trilinear; mipmapFlags are the texture's
// creation flags.
Cubemap* CreateGICubemap(int size, int format, int lightmapFormat, uint32_t mipmapFlags);
