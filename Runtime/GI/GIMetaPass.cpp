/*
 * Draws renderers and terrains through their shaders' Meta pass into a pooled render target, then
 * turns the result into an albedo or emission input image. Both public render functions go through
 * RenderAndCopy, which renders and reads back one image and hands it to GICopyMetaImage for
 * dilation and halving. The drawing depends on global shader properties set before the objects are
 * drawn, and on device state that the render function saves and puts back. Material, pass and
 * object lookups report failure as null or -1, so an object that cannot be drawn is skipped rather
 * than failing the image.
 */
#include "Runtime/GI/GIMetaPass.h"

#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GI/GIInputImage.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Startup/ITerrainManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Compared with GetCachedClassID() in the finders at the end. The match is what justifies their
// static_casts, so a number that disagrees with the engine's class would produce a pointer of the
// wrong type.
constexpr int kMeshRendererClassID = 23;
constexpr int kTerrainClassID = 218;
constexpr int kLightClassID = 108;
// Colour handling requested for the temporary target: sRGB for albedo, linear for emission.
constexpr int kReadWriteLinear = 1;
constexpr int kReadWriteSRGB = 2;
// Colour, depth and stencil.
constexpr uint32_t kClearAll = 7;

// The channel decides the target's colour handling, part of the fragment control vector and
// whether materials are filtered by their emission.
enum MetaChannel
{
    kMetaChannelAlbedo = 0,
    kMetaChannelEmission = 1,
};

// One sub-mesh to draw. The material is borrowed and may be null, in which case DrawEntries
// substitutes the fallback.
struct MetaDrawEntry
{
    Vantu::Material* material;
    int32_t subMesh;
};

// Writes properties shared by every shader, so it has to run before the draws that read them; the
// values stay in place afterwards.
void SetMetaGlobals(int flags, int channel)
{
    Shadrel::PropertySheet& globals = GetShaderGlobalState().globalProperties;
    // X wins when its flag is set. Without it the control is (0, 1, 0, 0), whatever the other
    // flags say.
    const Vector4f vertexControl = (flags & kGIMetaVertexControlX) != 0 ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0);
    // The albedo channel turns x on even without kGIMetaAlbedo. With only kGIMetaBakedEmissive
    // set, the emission channel gives (0, 1), while the albedo channel gives (1, 1).
    const float fragmentX = ((flags & kGIMetaAlbedo) != 0 || channel == kMetaChannelAlbedo) ? 1.0f : 0.0f;
    const float fragmentY = (flags & (kGIMetaRealtimeEmissive | kGIMetaBakedEmissive)) != 0 ? 1.0f : 0.0f;
    const LightmapSettings* lightmaps = GetLightmapSettingsIfExists();
    // Without lightmap settings the boost is 1 and the inverse below has no effect. A boost of 2
    // would give an inverse of 0.5.
    const float boost = lightmaps != nullptr ? lightmaps->GetGISettings().m_AlbedoBoost : 1.0f;
    globals.SetVector(FastPropertyName::Intern("vantu_AlbedoPassVertexControl"), vertexControl);
    globals.SetVector(FastPropertyName::Intern("vantu_AlbedoPassFragmentControl"),
                      Vector4f(fragmentX, fragmentY, 0, 0));
    globals.SetFloat(FastPropertyName::Intern("vantu_InverseOutputBoost"), 1.0f / boost);
    globals.SetFloat(FastPropertyName::Intern("vantu_OutputValueMax"), 0.97f);
    globals.SetFloat(FastPropertyName::Intern("vantu_LinearSpaceFlag"), GetShaderColorSpace() == 1 ? 1.0f : 0.0f);
}

// Albedo takes every material. Emission needs a flag and a material of the same kind: with only
// the baked flag set, a material that is only realtime emissive is skipped and adds no texels to
// the image.
bool ShouldDrawForChannel(const Vantu::Material& material, int flags, int channel)
{
    if (channel != kMetaChannelEmission)
        return true;
    return ((flags & kGIMetaRealtimeEmissive) != 0 && IsMaterialRealtimeEmissive(material)) ||
           ((flags & kGIMetaBakedEmissive) != 0 && IsMaterialBakedEmissive(material));
}

// Draws one object's entries with that object's lightmap scale and offset. A failing entry is
// skipped on its own, so the object's other sub-meshes still draw.
void DrawEntries(GfxDevice& device, const dynamic_array<MetaDrawEntry>& entries, Mesh* mesh, Mesh* extraStreams,
                 const GIMetaObject& object, int flags, int channel, Vantu::Material* fallback, int fallbackPass)
{
    device.SetLightmapST(object.lightmapScaleOffset);
    const float* st = object.lightmapScaleOffset;
    // The dynamic lightmap vector gets the same scale and offset, but only where the device has
    // such a built-in parameter.
    int dynamicIndex = -1;
    if (FindBuiltinVector("vantu_DynamicLightmapST", &dynamicIndex))
        device.GetBuiltinParamValues().vectors[dynamicIndex] = Vector4f(st[0], st[1], st[2], st[3]);

    for (const MetaDrawEntry& entry : entries)
    {
        Vantu::Material* material = entry.material;
        // Safe to ask with a null material, since FindMetaPass then gives -1. Material and pass
        // are replaced together below because a pass index only means something within its own
        // shader.
        int pass = FindMetaPass(material);
        if (material == nullptr || pass == -1)
        {
            material = fallback;
            pass = fallbackPass;
        }
        if (material == nullptr || pass == -1)
        {
            PrintConsole(
                "GI: material does not have Meta pass, and could not find default material. Object will "
                "not be affecting GI.\n");
            continue;
        }
        // Runs after the substitution, so for a replaced material it is the fallback's emission
        // that decides.
        if (!ShouldDrawForChannel(*material, flags, channel))
            continue;
        Shader* shader = material->GetShader();
        // This must be the sub-shader FindMetaPass searched, because the pass index counts within
        // it.
        const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
        const ChannelAssigns* channels = material->SetPass(pass, GetShaderGlobalState(), subShader);
        if (channels == nullptr)
            continue;
        DrawMeshSubMesh(*channels, mesh, entry.subMesh, extraStreams);
    }
}

// Draws every object once with the current device state; an image calls it twice, filled and then
// as wireframe. Instance IDs that match neither a loaded renderer nor a terrain are passed over
// silently.
void GIDrawObjectsWithMetaPass(GfxDevice& device, int flags, const GIMetaObject* objects, size_t objectCount,
                               int channel)
{
    Vantu::Material* fallback = Vantu::Material::GetDefaultStandard();
    const int fallbackPass = FindMetaPass(fallback);
    SetMetaGlobals(flags, channel);

    // One array serves all objects and is cleared for each, so entries never carry over from the
    // previous object.
    dynamic_array<MetaDrawEntry> entries(kMemTempAlloc);
    for (size_t i = 0; i < objectCount; ++i)
    {
        const GIMetaObject& object = objects[i];
        entries.clear();
        Mesh* mesh = nullptr;
        Mesh* extraStreams = nullptr;
        Vantu::Material* terrainMaterial = nullptr;
        int32_t mainTex = -1;
        if (MeshRenderer* renderer = FindMeshRendererIfLoaded(object.instanceId))
        {
            // Null materials are kept here so that their sub-meshes are still drawn with the
            // fallback.
            for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
                entries.push_back(MetaDrawEntry{renderer->GetMaterial(slot), renderer->GetSubsetIndex(slot)});
            mesh = renderer->GetCachedMesh();
            extraStreams = renderer->GetAdditionalVertexStreams();
        }
        else if (Object* terrain = FindTerrainIfLoaded(object.instanceId))
        {
            ITerrainManager* terrains = GetTerrainManagerInterface();
            terrainMaterial = terrains != nullptr ? terrains->GetBasemapMaterial(*terrain) : nullptr;
            if (terrainMaterial != nullptr)
            {
                mainTex = terrains->GetMainTexPropertyID();
                // The tiling is written into the terrain's shared material, so it must be in place
                // before DrawEntries and undone after it.
                terrainMaterial->SetTextureScale(mainTex, Vector2f(object.textureScale[0], object.textureScale[1]));
                terrainMaterial->SetTextureOffset(mainTex, Vector2f(object.textureOffset[0], object.textureOffset[1]));
                entries.push_back(MetaDrawEntry{terrainMaterial, 0});
                mesh = terrains->GetUnitQuadMesh(*terrain);
            }
        }
        if (!entries.empty() && mesh != nullptr)
            DrawEntries(device, entries, mesh, extraStreams, object, flags, channel, fallback, fallbackPass);
        // Put the terrain material back even when there was nothing to draw
        // it with: it is the terrain's own, shared with its normal drawing.
        if (terrainMaterial != nullptr)
        {
            terrainMaterial->SetTextureScale(mainTex, Vector2f(1.0f, 1.0f));
            terrainMaterial->SetTextureOffset(mainTex, Vector2f(0.0f, 0.0f));
        }
    }
}

// On success the bytes in image are R, G, B, A, although its format still reads kTexFormatARGB32.
// A false result means the contents must not be used.
bool GIRenderMetaPassImage(int channel, int width, int height, const GIMetaObject* objects, size_t objectCount,
                           int flags, ImageBuffer& image)
{
    GfxDevice* device = GetGfxDevice();
    RenderTexturePool* pool = GetRenderTexturePool();
    if (device == nullptr || pool == nullptr || width <= 0 || height <= 0)
        return false;
    // Allocated before any device state changes, so a failure here has nothing to undo.
    image.Allocate(width, height, kTexFormatARGB32);
    if (!image.IsValid())
        return false;

    // The frame is ended here only if it was begun here; a caller already inside a frame keeps it
    // open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    RenderTexture* target =
        pool->GetTemporaryTexture(width, height, kDepthFormatNone, kRTFormatARGB32, 0,
                                  channel == kMetaChannelAlbedo ? kReadWriteSRGB : kReadWriteLinear, 1);
    if (target == nullptr)
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    // Both are read before the new target is bound, since the next two calls replace them.
    RenderTexture* previousTarget = RenderTexture::GetActive();
    const bool previousSRGBWrite = device->GetSRGBWrite();
    RenderTexture::SetActive(target, 0, -1);
    RenderTexture::ApplySRGBWrite(target);
    // Alpha starts at zero so that texels no chart covers count as empty, which is what lets
    // dilation fill them.
    const float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device->Clear(kClearAll, clearColor, 1.0f, 0);

    // The matrices are copied out because the device's own are overwritten below.
    Matrix4x4f savedWorld, savedView, savedProjection;
    std::memcpy(savedWorld.m_Data, device->GetWorldMatrix(), sizeof(savedWorld.m_Data));
    std::memcpy(savedView.m_Data, device->GetViewMatrix(), sizeof(savedView.m_Data));
    std::memcpy(savedProjection.m_Data, device->GetProjectionMatrix(), sizeof(savedProjection.m_Data));
    const bool savedInvert = device->GetInvertProjectionMatrix();
    device->SetInvertProjectionMatrix(false);
    Matrix4x4f projection;
    // With identity view and world matrices, the unit square fills the target: a position of (0.5,
    // 0.5) lands at its centre.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device->SetProjectionMatrix(projection.m_Data);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity.m_Data);
    device->SetWorldMatrix(identity.m_Data);

    GIDrawObjectsWithMetaPass(*device, flags, objects, objectCount, channel);
    // The wireframe pass widens thin charts by a line's width; a device
    // without wireframe draws them filled again.
    const bool savedWireframe = device->GetWireframe();
    device->SetWireframe(true);
    GIDrawObjectsWithMetaPass(*device, flags, objects, objectCount, channel);
    device->SetWireframe(savedWireframe);

    // Read into the alpha-first image, converted from whatever the target
    // holds; the swizzle below turns it alpha-last.
    const bool readBack = device->ReadbackImageToTexture(image, 0, 0, width, height, 0, 0);

    device->SetProjectionMatrix(savedProjection.m_Data);
    device->SetViewMatrix(savedView.m_Data);
    device->SetWorldMatrix(savedWorld.m_Data);
    device->SetInvertProjectionMatrix(savedInvert);
    pool->ReleaseTemporaryTexture(target);
    if (beganFrame)
        device->EndFrame();
    // Reorders in place: bytes (255, 10, 20, 30) become (10, 20, 30, 255), which puts coverage in
    // the fourth byte where the post-processing expects it.
    SwizzleARGBToRGBA(image.GetImageData(), width, height);
    RenderTexture::SetActive(previousTarget, 0, -1);
    device->SetSRGBWrite(previousSRGBWrite);
    return readBack;
}

// Width and height are the rendered size, before halving. If rendering fails, destination is left
// untouched.
bool RenderAndCopy(int channel, int width, int height, const GIMetaObject* objects, size_t objectCount,
                   uint8_t* destination, int downsampleCount, int dilateCount, int flags, bool postProcess,
                   const ChartMap* chartMask)
{
    ImageBuffer image;
    if (!GIRenderMetaPassImage(channel, width, height, objects, objectCount, flags, image))
        return false;
    GICopyMetaImage(image, destination, downsampleCount, dilateCount, postProcess, chartMask);
    return true;
}
}  // namespace

// A missing device is logged here; other failures return false without this message.
bool GIRenderAlbedo(int width, int height, const GIMetaObject* objects, size_t objectCount, uint8_t* destination,
                    int downsampleCount, int dilateCount, int flags, bool postProcess, const ChartMap* chartMask)
{
    if (GetGfxDevice() == nullptr)
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return RenderAndCopy(kMetaChannelAlbedo, width, height, objects, objectCount, destination, downsampleCount,
                         dilateCount, flags, postProcess, chartMask);
}

// A missing device also gives false here, through the check in GIRenderMetaPassImage, but logs
// nothing.
bool GIRenderEmission(int width, int height, const GIMetaObject* objects, size_t objectCount, uint8_t* destination,
                      int downsampleCount, int dilateCount, int flags, bool postProcess, const ChartMap* chartMask)
{
    return RenderAndCopy(kMetaChannelEmission, width, height, objects, objectCount, destination, downsampleCount,
                         dilateCount, flags, postProcess, chartMask);
}

// Destination must hold the full image without post-processing, or the halved one with it. For
// 1024 x 512 texels that is 2097152 bytes raw, or 524288 after one halving. Without
// post-processing the counts and the chart mask are ignored.
void GICopyMetaImage(const ImageRef& image, uint8_t* destination, int downsampleCount, int dilateCount,
                     bool postProcess, const ChartMap* chartMask)
{
    const int width = image.GetWidth(), height = image.GetHeight();
    if (!image.IsValid() || destination == nullptr)
        return;
    if (!postProcess)
    {
        // Copied row by row because source rows may be padded while destination rows are tightly
        // packed. The size_t casts keep the offset from overflowing int on large images.
        for (int row = 0; row < height; ++row)
            std::memcpy(destination + size_t(row) * size_t(width) * 4, image.GetRowPtr(row), size_t(width) * 4);
        return;
    }
    // PostProcessGIInputImage takes no row stride, so it can read the image directly only when
    // rows have no padding. A width of 100 needs rows of exactly 400 bytes.
    if (image.GetRowBytes() == width * 4)
    {
        PostProcessGIInputImage(image.GetImageData(), width, height, downsampleCount, dilateCount, destination,
                                chartMask);
        return;
    }
    // Padded rows are first blitted into a temporary of the same size and format.
    ImageBuffer packed(width, height, image.GetFormat());
    packed.BlitImage(image);
    PostProcessGIInputImage(packed.GetImageData(), width, height, downsampleCount, dilateCount, destination, chartMask);
}

// Gives the index of the Meta pass within the shader's active sub-shader, or -1 if the material,
// shader, runtime shader or pass is missing.
int FindMetaPass(Vantu::Material* material)
{
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    Shadrel::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return -1;
    const int subShaderIndex = shader->GetActiveSubShaderIndex();
    if (subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
        return -1;
    const Shadrel::SubShader& subShader = runtime->GetSubShader(subShaderIndex);
    // Searched from the end, so the last Meta pass wins: with Meta passes at 1 and 3, the result
    // is 3.
    for (int pass = subShader.GetPassCount() - 1; pass >= 0; --pass)
    {
        if (subShader.GetPass(pass)->GetLightMode() == Shadrel::kLightModeMeta)
            return pass;
    }
    return -1;
}

// An ID of 0 stands for no object and is never looked up.
Object* FindObjectIfLoaded(int32_t instanceId)
{
    return instanceId != 0 ? Object::IDToPointer(instanceId) : nullptr;
}

// Matches the class ID exactly, so an object of any other class gives null, even if it has a
// loaded instance.
MeshRenderer* FindMeshRendererIfLoaded(int32_t instanceId)
{
    Object* object = FindObjectIfLoaded(instanceId);
    return object != nullptr && object->GetCachedClassID() == kMeshRendererClassID ? static_cast<MeshRenderer*>(object)
                                                                                   : nullptr;
}

// Returned as a plain Object because terrain details are reached only through ITerrainManager,
// which takes it in this form.
Object* FindTerrainIfLoaded(int32_t instanceId)
{
    Object* object = FindObjectIfLoaded(instanceId);
    return object != nullptr && object->GetCachedClassID() == kTerrainClassID ? object : nullptr;
}

Light* FindLightIfLoaded(int32_t instanceId)
{
    Object* object = FindObjectIfLoaded(instanceId);
    return object != nullptr && object->GetCachedClassID() == kLightClassID ? static_cast<Light*>(object) : nullptr;
}
