#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Memory/MemoryLabels.h"

class Texture2D;
class Cubemap;
class Texture3D;

// The small textures no asset provides: plain colours, a flat normal map,
// lookup tables and default textures of every dimension. Made once at
// start-up, hidden, never saved, alive until shutdown.
void CreateBuiltinTextures();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
TextureID GetDefaultTextureIDForDimension(int dimension);
// The instance id of a built-in texture by its name; 0 when not made.
int GetBuiltinTextureInstanceID(const char* name);

// Pixel callbacks: (texture, pixel address, x, y, width, height).
typedef void (*BuiltinPixelFunction8)(Texture2D* texture, uint8_t* pixel, int x, int y, int width, int height);
typedef void (*BuiltinPixelFunction16)(Texture2D* texture, uint16_t* pixel, int x, int y, int width, int height);
// (pixel address, direction x, y, z)
typedef void (*BuiltinCubePixelFunction)(uint8_t* pixel, float x, float y, float z);
// (pixel address, x, y, z, width, height, depth)
typedef void (*BuiltinVoxelFunction)(uint8_t* pixel, int x, int y, int z, int width, int height, int depth);

Texture2D* BuildBuiltinTexture2D(const char* name, int width, int height, int format, BuiltinPixelFunction8 pixel,
                                 int colorSpace, bool mipMaps);
Texture2D* BuildBuiltinTexture2D(const char* name, int width, int height, int format, BuiltinPixelFunction16 pixel,
                                 int colorSpace, bool mipMaps);
Cubemap* BuildBuiltinCubemap(const char* name, int size, int format, BuiltinCubePixelFunction pixel, int colorSpace);
Texture3D* BuildBuiltinTexture3D(const char* name, int width, int height, int depth, int format,
                                 BuiltinVoxelFunction voxel, int colorSpace);

// A hidden object made by code rather than loaded: produced under the label,
// given a new instance id, reset and woken with the awake mode. Made for
// Texture2D.
template <class T>
T* CreateObjectFromCode(MemLabelIdentifier label, int awakeMode);
// A hidden texture filled texel by texel (rows outer, columns inner) by the
// pixel function and uploaded; named only when a name is given.
Texture2D* CreateTextureFromCode(const char* name, int width, int height, int format, BuiltinPixelFunction8 pixel,
                                 int colorSpace, bool mipMaps);

// The values the lookup textures hold, in [0, 1], before encoding.
float BuiltinAttenuationValue(int x);
float BuiltinNHxRoughnessValue(int x, int y, int width, int height);
// The 256 bytes of the dither masks: 16 levels of a 4 x 4 block.
void CreateDitherMaskBytes(uint8_t out[256]);

// Forgets the made textures (their objects belong to the object table); for
// tests that make them again.
void ResetBuiltinTexturesForTests();
