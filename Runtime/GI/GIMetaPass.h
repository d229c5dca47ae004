#pragma once

#include <cstddef>
#include <cstdint>

class ImageRef;
class Light;
class MeshRenderer;
class Object;
struct ChartMap;
namespace Vantu
{
class Material;
}

// One object of a GI system as its inputs are rendered: a mesh renderer or a
// terrain, placed in the system's chart space by its lightmap scale-offset.
struct GIMetaObject
{
    int32_t instanceId;
    float lightmapScaleOffset[4];
    // The terrain material's "_MainTex" scale and offset while it is drawn.
    float textureScale[2];
    float textureOffset[2];
};
static_assert(sizeof(GIMetaObject) == 36, "one GI input record is 36 bytes");

// Request flags of the Meta-pass renders.
enum
{
    kGIMetaAlbedo = 1,
    kGIMetaRealtimeEmissive = 2,
    kGIMetaBakedEmissive = 4,
    kGIMetaVertexControlX = 8,
};

// Renders the objects' albedo (or emission) through their materials' Meta
// passes into a width x height RGBA32 image and copies it to destination
// (GICopyMetaImage). False, with destination untouched, when nothing could
// be rendered or read back.
bool GIRenderAlbedo(int width, int height, const GIMetaObject* objects, size_t objectCount, uint8_t* destination,
                    int downsampleCount, int dilateCount, int flags, bool postProcess, const ChartMap* chartMask);
bool GIRenderEmission(int width, int height, const GIMetaObject* objects, size_t objectCount, uint8_t* destination,
                      int downsampleCount, int dilateCount, int flags, bool postProcess, const ChartMap* chartMask);
// The image's bytes as they are, or dilated and halved (PostProcessGIInputImage).
void GICopyMetaImage(const ImageRef& image, uint8_t* destination, int downsampleCount, int dilateCount,
                     bool postProcess, const ChartMap* chartMask);

// The last "META" pass of the material's active subshader; -1 for none.
int FindMetaPass(Vantu::Material* material);

// Live objects by instance id, never loaded; the typed forms answer only for
// exactly that class.
Object* FindObjectIfLoaded(int32_t instanceId);
MeshRenderer* FindMeshRendererIfLoaded(int32_t instanceId);
Object* FindTerrainIfLoaded(int32_t instanceId);
Light* FindLightIfLoaded(int32_t instanceId);
