/*
 * Draws a debug overlay for one selected mesh renderer or terrain: a box around its bounds, and a
 * preview of one of its GI textures with the UV charts on top. DrawGIDebugView runs the whole
 * path: it steps the selection when cycling, asks GIRuntimeManager for a key, rebuilds the cached
 * texture when that key changes, then draws. The texture's pixels are assembled on the CPU from
 * the manager's system data or from an atlas, then put into a new texture. The material helpers
 * set a pass and leave its vertex channels in s_Channels, which the draw helpers read, so a
 * successful material call must come before each draw. The view state lives from the registered
 * create callback to its cleanup, and the entry points return early while it is null.
 */
#include "Runtime/GI/GIDebugView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GI/GIEnvironmentInputs.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GIRuntimeManager.h"
#include "Runtime/GI/GIUpdateManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/ITerrainManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Shared by the bounds box and the UV charts; the alpha of 95/255 is meant to let what lies below
// show through.
const ColorRGBAf kChartColor(125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f);
// The frame colour tells the two preview modes apart: this one for a scale above zero, the next
// for a texture shown at its own pixel size.
const ColorRGBAf kFrameZoomed(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBAf kFrameNative(242.0f / 255.0f, 184.0f / 255.0f, 68.0f / 255.0f, 1.0f);

ImageFilters::BuiltinMaterialSlot s_TextureSlot;
ImageFilters::BuiltinMaterialSlot s_ColorSlot;
ImageFilters::BuiltinMaterialSlot s_ChartSlot;

// Owned here: null before CreateGIDebugView and after DestroyGIDebugView, so users of the view
// test it first.
GIDebugViewState* s_DebugView = nullptr;
// The vertex channels of the pass last set, for the draws that follow it.
const ChannelAssigns* s_Channels = nullptr;

int32_t PropertyId(const char* name)
{
    return FastPropertyName::Intern(name);
}

// Scope guard for the viewport and the three matrices: the constructor copies them and the
// destructor puts them back however the scope ends. It holds the device by reference, so the
// device must outlive it. The sRGB write flag is not covered and has to be restored by hand.
struct SavedView
{
    explicit SavedView(GfxDevice& d) : device(d)
    {
        device.GetViewport(viewport);
        // The getters return pointers, so the values themselves are copied before the preview sets
        // its own matrices.
        std::memcpy(world.m_Data, device.GetWorldMatrix(), sizeof world.m_Data);
        std::memcpy(view.m_Data, device.GetViewMatrix(), sizeof view.m_Data);
        std::memcpy(projection.m_Data, device.GetProjectionMatrix(), sizeof projection.m_Data);
    }
    ~SavedView()
    {
        device.SetViewport(viewport);
        device.SetProjectionMatrix(projection.m_Data);
        device.SetViewMatrix(view.m_Data);
        device.SetWorldMatrix(world.m_Data);
    }
    GfxDevice& device;
    int viewport[4];
    Matrix4x4f world, view, projection;
};

// Draws the square from (0,0) to (1,1) with texture coordinates equal to positions, using the pass
// last set. Callers place it on screen through the viewport and a unit orthographic projection.
// Without channels it draws nothing.
void DrawUnitQuad(GfxDevice& device)
{
    if (s_Channels == nullptr)
        return;
    device.ImmediateBegin(kPrimitiveQuads, s_Channels);
    // The corners run around the outline; a crossed order would fold the quad.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners)
    {
        // In immediate mode the coordinate applies to the vertex that follows, so it has to be set
        // first.
        device.ImmediateTexCoordAll(c[0], c[1], 0.0f);
        device.ImmediateVertex(c[0], c[1], 0.0f);
    }
    device.ImmediateEnd();
}

void SetViewportRect(GfxDevice& device, const int rect[4])
{
    // The flip changes its argument in place, so it works on a copy and the caller's rectangle
    // stays as it was.
    int pixels[4] = {rect[0], rect[1], rect[2], rect[3]};
    FlipRectForRenderTarget(device, pixels);
    device.SetViewport(pixels);
}
}  // namespace

// ---------------------------------------------------------------- primitives

void ComputeGIDebugPreviewRects(int textureWidth, int textureHeight, const Rectf& window, float scale, int inner[4],
                                int outer[4])
{
    // A scale of zero or less, or a texture without width, keeps the texture's own pixel size.
    int width = textureWidth, height = textureHeight;
    if (scale > 0.0f && textureWidth > 0)
    {
        const float ratio = float(textureHeight) / float(textureWidth);
        // Two candidate heights: a is what the window's height allows, b is what its width allows
        // at the texture's aspect; the smaller one fits both ways. For a 256x128 texture in an
        // 800x600 window at scale 1, a is 590 and b is int(790 * 0.5) = 395, so the preview
        // becomes 790x395.
        const int a = int((float(int(window.height)) - 10.0f + 0.5f) * scale);
        const int b = int(float(int((float(int(window.width)) - 10.0f + 0.5f) * scale)) * ratio);
        height = std::min(a, b);
        // The width is derived back from the chosen height to keep the aspect; a texture of zero
        // height would divide by zero here, hence the test.
        width = ratio > 0.0f ? int(float(height) / ratio) : 0;
    }
    const int x = int(window.x);
    // The 5 pixel margin on both sides is the 10 taken off above. The outer rectangle starts one
    // pixel earlier and is two larger, which leaves a one pixel frame around the inner one.
    inner[0] = x + 5;
    inner[1] = 5;
    inner[2] = width;
    inner[3] = height;
    outer[0] = x + 4;
    outer[1] = 4;
    outer[2] = width + 2;
    outer[3] = height + 2;
}

void GetGIDebugWireBoxCorners(const AABB& box, float minimum[3], float maximum[3])
{
    const float c[3] = {box.m_Center.x, box.m_Center.y, box.m_Center.z};
    const float e[3] = {box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
    for (int k = 0; k < 3; ++k)
    {
        // Each side moves out by 1% of the half size, so the lines do not coincide with faces
        // lying exactly on the bounds. With centre 10 and extent 5 the box runs from 4.95 to
        // 15.05; an axis of zero extent stays flat.
        minimum[k] = c[k] - e[k] - 0.01f * e[k];
        maximum[k] = c[k] + e[k] + 0.01f * e[k];
    }
}

// Writes the same scale (x, y) and offset (z, w) to two neighbouring builtin vectors. Both callers
// do so before SetPass.
void SetLightmapSTBuiltins(const Vector4f& scaleOffset)
{
    if (GfxDevice* device = GetGfxDevice())
    {
        device->GetBuiltinParamValues().vectors[kShaderVecLightmapST] = scaleOffset;
        device->GetBuiltinParamValues().vectors[kShaderVecLightmapST + 1] = scaleOffset;
    }
}

// Sets the pass that shows a GI texture, with decoding chosen by texture kind. When the material
// is missing it returns false and s_Channels still holds the earlier pass, so callers must go by
// the return value.
bool GetGIDebugTextureMaterial(Texture2D* texture, int textureKind, const Vector4f& scaleOffset)
{
    Vantu::Material* material =
        ImageFilters::GetBuiltinMaterial(s_TextureSlot, "Hidden/GI/DebugTexture", "Internal-GIDebugTexture.shader");
    if (material == nullptr)
        return false;
    // Function statics, so each name is interned on the first call and not on every draw.
    static const int32_t mainTex = PropertyId("_MainTex");
    static const int32_t staticUV1 = PropertyId("_StaticUV1");
    static const int32_t decodeHDR = PropertyId("_Decode_HDR");
    static const int32_t toLinear = PropertyId("_ConvertToLinearSpace");
    material->SetTexture(mainTex, texture);
    material->SetFloat(staticUV1, textureKind == 5 || textureKind == 6 ? 1.0f : 0.0f);
    const float d = textureKind == 2 ? 97.0f : (textureKind == 3 || textureKind == 5) ? 5.0f : -1.0f;
    material->SetColor(decodeHDR, ColorRGBAf(d, 1.0f, 0.0f, 0.0f));
    // Kinds 2 and 3 alone ask for the conversion, and just while the shader colour space is 0.
    material->SetFloat(toLinear, (textureKind == 2 || textureKind == 3) && GetShaderColorSpace() == 0 ? 1.0f : 0.0f);
    SetLightmapSTBuiltins(scaleOffset);
    s_Channels = material->SetPass(0, GetShaderGlobalState());
    return s_Channels != nullptr;
}

bool GetUnlitColorMaterial(const ColorRGBAf& color)
{
    Vantu::Material* material =
        ImageFilters::GetBuiltinMaterial(s_ColorSlot, "Hidden/GI/DebugColor", "Internal-GIDebugColor.shader");
    if (material == nullptr)
        return false;
    static const int32_t colorId = PropertyId("_Color");
    material->SetColor(colorId, color);
    s_Channels = material->SetPass(0, GetShaderGlobalState());
    return s_Channels != nullptr;
}

// Sets the pass for the chart overlay. A lightmapKind of -1 means there is no chart to show and
// fails before anything is touched; kind 0 selects the static UV flag, other kinds clear it.
bool GetUVChartMaterial(const ColorRGBAf& color, const Vector4f& scaleOffset, int lightmapKind)
{
    if (lightmapKind == -1)
        return false;
    Vantu::Material* material = ImageFilters::GetBuiltinMaterial(s_ChartSlot, "Hidden/GI/DebugUVPositions",
                                                                 "Internal-GIDebugUVPositions.shader");
    if (material == nullptr)
        return false;
    static const int32_t colorId = PropertyId("_Color");
    static const int32_t staticUV1 = PropertyId("_StaticUV1");
    material->SetColor(colorId, color);
    material->SetFloat(staticUV1, lightmapKind == 0 ? 1.0f : 0.0f);
    SetLightmapSTBuiltins(scaleOffset);
    s_Channels = material->SetPass(0, GetShaderGlobalState());
    return s_Channels != nullptr;
}

void DrawWireBox(const AABB& box)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || s_Channels == nullptr)
        return;
    float lo[3], hi[3];
    GetGIDebugWireBoxCorners(box, lo, hi);
    // The index is a bit mask: bit 0 picks the high x, bit 1 the high y, bit 2 the high z. Corner
    // 5 (binary 101) is therefore high x, low y, high z.
    auto corner = [&](int i, float out[3])
    {
        out[0] = (i & 1) ? hi[0] : lo[0];
        out[1] = (i & 2) ? hi[1] : lo[1];
        out[2] = (i & 4) ? hi[2] : lo[2];
    };
    // Bottom face (min y), top face (max y), then the four verticals.
    static const int kEdges[12][2] = {{0, 1}, {1, 5}, {5, 4}, {4, 0}, {2, 3}, {3, 7},
                                      {7, 6}, {6, 2}, {0, 2}, {1, 3}, {5, 7}, {4, 6}};
    device->ImmediateBegin(kPrimitiveLines, s_Channels);
    for (const auto& edge : kEdges)
        for (int end = 0; end < 2; ++end)
        {
            float p[3];
            corner(edge[end], p);
            device->ImmediateVertex(p[0], p[1], p[2]);
        }
    device->ImmediateEnd();
}

void DrawGIDebugBounds(const AABB& box)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    Matrix4x4f saved;
    std::memcpy(saved.m_Data, device->GetWorldMatrix(), sizeof saved.m_Data);
    Matrix4x4f identity;
    identity.SetIdentity();
    // The corners are already in world space, so the world matrix must be identity; the current
    // view and projection still apply. The old matrix is put back below even when the material
    // fails.
    device->SetWorldMatrix(identity.m_Data);
    if (GetUnlitColorMaterial(kChartColor))
        DrawWireBox(box);
    device->SetWorldMatrix(saved.m_Data);
}

// Picks the transform that places a renderer's UVs in the previewed texture. Kind 1 takes the
// dynamic scale and offset within the system from the scene mapping; kind 0 takes the baked one
// unless the renderer is statically batched. In all other cases, such as a renderer without a
// mapping entry, it stays the identity (1, 1, 0, 0).
Vector4f GetRendererUVChartScaleOffset(int lightmapKind, Renderer& renderer)
{
    Vector4f st(1.0f, 1.0f, 0.0f, 0.0f);
    if (lightmapKind == 1)
    {
        const LightmapSettings* settings = GetLightmapSettingsIfExists();
        const GIRendererInformation* entry =
            settings != nullptr ? settings->GetGISceneMapping().GetRendererInformation(renderer.GetInstanceID())
                                : nullptr;
        if (entry != nullptr)
            st = entry->dynamicLightmapSTInSystem;
    }
    else if (lightmapKind == 0 && !renderer.IsStaticBatched())
        st = renderer.GetLightmapScaleOffset(kLightmapBaked);
    return st;
}

// Draws the renderer's submeshes as wireframe with the chart pass. It sets no viewport itself, so
// the charts land in the one DrawGIDebugTexture left active, the inner preview rectangle.
void DrawRendererUVCharts(int lightmapKind, Renderer& renderer)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !GetUVChartMaterial(kChartColor, GetRendererUVChartScaleOffset(lightmapKind, renderer),
                                                 lightmapKind))
        return;
    // The copy keeps the loop independent of s_Channels, which a later material call would
    // replace. A true result above guarantees that the pointer is not null.
    const ChannelAssigns channels = *s_Channels;
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(true);
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        renderer.Render(renderer.GetSubsetIndex(slot), channels);
    device->SetWireframe(wireframe);
}

// The terrain counterpart of DrawRendererUVCharts: the terrain manager's unit quad mesh stands in
// for submeshes. The scale and offset come from the mapping for kind 1 and stay the identity
// otherwise.
void DrawTerrainUVCharts(int lightmapKind, Object& terrain)
{
    GfxDevice* device = GetGfxDevice();
    ITerrainManager* terrains = GetTerrainManagerInterface();
    if (device == nullptr || terrains == nullptr)
        return;
    Vector4f st(1.0f, 1.0f, 0.0f, 0.0f);
    const LightmapSettings* settings = GetLightmapSettingsIfExists();
    const GIRendererInformation* entry =
        lightmapKind == 1 && settings != nullptr
            ? settings->GetGISceneMapping().GetRendererInformation(terrain.GetInstanceID())
            : nullptr;
    if (entry != nullptr)
        st = entry->dynamicLightmapSTInSystem;
    if (!GetUVChartMaterial(kChartColor, st, lightmapKind))
        return;
    Mesh* mesh = terrains->GetUnitQuadMesh(terrain);
    if (mesh == nullptr)
        return;
    const ChannelAssigns channels = *s_Channels;
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(true);
    DrawMeshSubMesh(channels, mesh, 0, nullptr);
    device->SetWireframe(wireframe);
}

void DrawGIDebugTexture(Texture2D* texture, int lightmapKind, Object* selected, int textureKind, float scale)
{
    GfxDevice* device = GetGfxDevice();
    if (texture == nullptr || device == nullptr)
        return;
    // Restores the caller's viewport and matrices at the end of the function, after the charts,
    // which also rely on the settings made here.
    SavedView saved(*device);
    const bool savedSRGB = device->GetSRGBWrite();
    device->SetSRGBWrite(GetShaderColorSpace() == 1);

    int inner[4], outer[4];
    ComputeGIDebugPreviewRects(texture->GetDataWidth(), texture->GetDataHeight(), GetRenderManager().GetWindowRect(),
                               scale, inner, outer);
    Matrix4x4f projection;
    // Maps the unit square of DrawUnitQuad onto the whole viewport, with the y limits given in
    // reverse.
    projection.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    device->SetProjectionMatrix(projection.m_Data);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity.m_Data);
    device->SetWorldMatrix(identity.m_Data);

    // The frame is a solid quad over the outer rectangle; the texture is then drawn over its
    // middle, so the order of the two quads matters.
    if (GetUnlitColorMaterial(scale > 0.0f ? kFrameZoomed : kFrameNative))
    {
        SetViewportRect(*device, outer);
        DrawUnitQuad(*device);
        if (GetGIDebugTextureMaterial(texture, textureKind, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)))
        {
            SetViewportRect(*device, inner);
            DrawUnitQuad(*device);
            // Charts appear just in the zoomed mode and with a selection.
            if (scale > 0.0f && selected != nullptr)
            {
                if (MeshRenderer* renderer = dynamic_cast<MeshRenderer*>(selected))
                    DrawRendererUVCharts(lightmapKind, *renderer);
                else if (FindTerrainIfLoaded(selected->GetInstanceID()) == selected)
                    DrawTerrainUVCharts(lightmapKind, *selected);
            }
        }
    }
    device->SetSRGBWrite(savedSRGB);
}

// ---------------------------------------------------------------- debug textures of the manager

Hash128 GIRuntimeManager::GetGIDebugTextureKey(const Hash128& systemHash, int kind) const
{
    Hash128 key = systemHash;
    const int32_t kindValue = kind;
    ChainHash128(key, &kindValue, 4);
    if (kind == 1 || kind == 2)
        ChainHash128(key, &m_InputSubmitCount, 4);
    else if (kind == 3 || kind == 4 || kind == 7)
        ChainHash128(key, &m_TextureUploadCount, 4);
    return key;
}

// Gives the size for one system; for a terrain that is one chunk, not the assembled picture. It
// fails when the system's data or core is not loaded, when the source is absent, or for an
// unlisted kind, and then leaves width and height as they were.
bool GIRuntimeManager::GetGIDebugTextureSize(const Hash128& systemHash, int kind, int& width, int& height)
{
    const GIKit::Guid guid = GuidFromHash(systemHash);
    auto known = m_DataHashByGuid.find(guid);
    GISystemData* data = known != m_DataHashByGuid.end() ? m_DataStore.FindSystemData(known->second) : nullptr;
    if (data == nullptr || data->core == nullptr)
        return false;
    switch (kind)
    {
        case 1:
        case 2:
            if ((kind == 1 ? data->albedoTextureData : data->emissiveTextureData) == nullptr)
                return false;
            width = data->core->header.inputWidth;
            height = data->core->header.inputHeight;
            return true;
        case 0:
        case 3:
        case 4:
            width = data->core->header.outputWidth;
            height = data->core->header.outputHeight;
            return true;
        case 7:
        {
            const int32_t n = data->inputWorkspace != nullptr ? GIKit::GetSampleCount(*data->inputWorkspace) : 0;
            if (n <= 0)
                return false;
            // Lays n samples out in a nearly square grid; the added 1 makes room for a partial
            // last row. For n = 10 the width is 3 and the height int(3.33 + 1) = 4, giving 12
            // texels. An exact square gets a spare row: n = 9 gives 3x4.
            width = std::max(1, int(std::sqrt(float(n))));
            height = int(float(n) / float(width) + 1.0f);
            return true;
        }
        default: return false;
    }
}

// Builds a new RGBA32 texture, or returns null when a source is missing. Kinds 3 and 4 are cut
// from an atlas; kinds 1, 2 and 7 are filled per system and, for a terrain, tiled from its chunks.
// For a terrain, systemHash must name the first chunk, since the others are counted from it.
Texture2D* GIRuntimeManager::CreateGIDebugTexture(const Hash128& systemHash, int kind)
{
    int width = 0, height = 0;
    const LightmapSettings* settings = GetLightmapSettingsIfExists();
    const GISceneMapping* mapping = settings != nullptr ? &settings->GetGISceneMapping() : nullptr;
    if (kind == 0 || !GetGIDebugTextureSize(systemHash, kind, width, height) || mapping == nullptr ||
        mapping->GetSystemInformation(systemHash) == nullptr)
        return nullptr;
    int32_t nx = 0, ny = 0;
    const bool terrain = mapping->GetTerrainChunkCounts(systemHash, nx, ny) && nx > 0 && ny > 0;
    std::vector<uint8_t> pixels;
    int outWidth = width, outHeight = height;
    if (kind == 3 || kind == 4)
    {
        if (terrain)
        {
            // In the atlas neighbouring chunks share their border texels, so each chunk after the
            // first adds width - 1: two chunks of 16 cover 31 texels. The tiled kinds below share
            // nothing and would cover 32.
            outWidth = nx * (width - 1) + 1;
            outHeight = ny * (height - 1) + 1;
        }
        Texture2D* atlas = GetAtlasTexture(systemHash, kind == 3 ? 0 : 1);
        const GISystemInformation* info = mapping->GetSystemInformation(systemHash);
        const SharedTextureData* data = atlas != nullptr ? atlas->GetTextureData() : nullptr;
        // The whole rectangle must lie inside the atlas before rows are copied. The sums are
        // 64-bit so that a large offset cannot wrap around and pass the test.
        if (data == nullptr || info->atlasOffsetX < 0 || info->atlasOffsetY < 0 ||
            int64_t(info->atlasOffsetX) + outWidth > data->GetWidth() ||
            int64_t(info->atlasOffsetY) + outHeight > data->GetHeight())
            return nullptr;
        pixels.resize(size_t(outWidth) * size_t(outHeight) * 4);
        // Copied row by row because the atlas is wider than the cut-out in general; the offsets
        // count four bytes per texel.
        for (int y = 0; y < outHeight; ++y)
            std::memcpy(&pixels[size_t(y) * size_t(outWidth) * 4],
                        data->GetData() + (size_t(info->atlasOffsetY + y) * size_t(data->GetWidth()) +
                                           size_t(info->atlasOffsetX)) *
                                              4,
                        size_t(outWidth) * 4);
    }
    else
    {
        // Writes one system's width x height RGBA texels to out, which must hold that many bytes.
        // The size is the one found for systemHash, so a terrain's chunks are all read at the
        // first chunk's size. False means the source is not available.
        auto fill = [&](const Hash128& system, uint8_t* out) -> bool
        {
            auto known = m_DataHashByGuid.find(GuidFromHash(system));
            GISystemData* data = known != m_DataHashByGuid.end() ? m_DataStore.FindSystemData(known->second) : nullptr;
            if (data == nullptr)
                return false;
            const size_t bytes = size_t(width) * size_t(height) * 4;
            if (kind == 1 || kind == 2)
            {
                const uint8_t* source = kind == 1 ? data->albedoTextureData : data->emissiveTextureData;
                if (source == nullptr)
                    return false;
                std::memcpy(out, source, bytes);
                return true;
            }
            // Texels beyond the last sample, and samples without a value, stay at zero alpha;
            // those with a value get 255 below.
            std::memset(out, 0, bytes);
            GIUpdateManager* kit = GetUpdateManager();
            if (kit == nullptr || data->inputWorkspace == nullptr)
                return false;
            const int32_t n = GIKit::GetSampleCount(*data->inputWorkspace);
            std::vector<float> buffer(size_t(std::max(n, 0)) * 4);
            int32_t written = 0;
            const GIKit::CopyInputLightingBufferInfo info = {GuidFromHash(system), buffer.data(), n, &written};
            if (!kit->CopyInputLighting(info))
                return false;
            // Stops at the last sample or the last whole texel, whichever comes first, as another
            // chunk may have more samples than the grid was sized for.
            for (int32_t i = 0; i < n && size_t(i) * 4 + 4 <= bytes; ++i)
            {
                float rgb[3];
                if (!GIKit::GetSampleValue(buffer.data(), n, i, rgb))
                    continue;
                // Clamps to 0..1 and rounds to the nearest byte: 0.5 becomes int(127.5 + 0.5) =
                // 128, and anything above 1 becomes 255.
                for (int c = 0; c < 3; ++c)
                    out[size_t(i) * 4 + size_t(c)] = uint8_t(std::min(1.0f, std::max(0.0f, rgb[c])) * 255.0f + 0.5f);
                out[size_t(i) * 4 + 3] = 255;
            }
            return true;
        };
        if (terrain)
        {
            outWidth = nx * width;
            outHeight = ny * height;
            pixels.assign(size_t(outWidth) * size_t(outHeight) * 4, 0);
            const GISystemInformation* first = mapping->GetSystemInformation(systemHash);
            const int32_t firstIndex = mapping->GetSystemIndex(systemHash);
            const GIRendererInformation* owner = mapping->GetRenderersOfSystem(firstIndex);
            std::vector<uint8_t> block(size_t(width) * size_t(height) * 4);
            for (int32_t j = 0; j < nx * ny && first != nullptr; ++j)
            {
                // A terrain's chunks occupy consecutive places in the system list, starting at its
                // first system.
                const size_t index = size_t(firstIndex + j);
                if (index >= mapping->GetSystems().size() || owner == nullptr)
                    return nullptr;
                const Hash128 chunk = mapping->GetSystems()[index].inputSystemHash;
                Vector4f st;
                if (!fill(chunk, block.data()) ||
                    !mapping->GetTerrainChunkST(owner->renderer.GetInstanceID(), chunk, st))
                    return nullptr;
                // The offset divided by the scale gives the chunk's cell, and adding a half before
                // the floor absorbs float error: scale 0.25 with offset 0.5 gives column 2. A cell
                // outside the grid ends the build, which keeps the copy below inside pixels.
                const int column = int(std::floor(st.z / st.x + 0.5f));
                const int row = int(std::floor(st.w / st.y + 0.5f));
                if (column < 0 || row < 0 || column >= nx || row >= ny)
                    return nullptr;
                // Places the block in its cell: with 16x16 chunks, row 1 and column 2 start at
                // texel row 16, column 32.
                for (int y = 0; y < height; ++y)
                    std::memcpy(&pixels[(size_t(row * height + y) * size_t(outWidth) + size_t(column * width)) * 4],
                                &block[size_t(y) * size_t(width) * 4], size_t(width) * 4);
            }
        }
        else
        {
            pixels.resize(size_t(width) * size_t(height) * 4);
            if (!fill(systemHash, pixels.data()))
                return nullptr;
        }
    }

    char name[64];
    snprintf(name, sizeof name, "Vantu GI textype:%d (%dx%d)", kind, outWidth, outHeight);
    Texture2D* texture =
        CreateGITexture(outWidth, outHeight, kTexFormatRGBA32, kind == 2 || kind == 3 ? 2 : 0, name);
    if (texture == nullptr || texture->GetTextureData() == nullptr)
        return texture;
    if (kind != 2 && kind != 3)
        texture->SetStoredColorSpace(1);
    // Has to precede the write, so that the pixels go into data belonging to this texture alone.
    texture->UnshareTextureData();
    // Bounded by the smaller of the two sizes, so neither buffer is overrun.
    std::memcpy(texture->GetTextureData()->GetData(), pixels.data(),
                std::min(pixels.size(), size_t(texture->GetTextureData()->GetImageSize())));
    texture->UpdateImageDataDontTouchMipmap();
    if (kind == 1 || kind == 2 || kind == 7)
        texture->GetSettings().m_FilterMode = 0;
    return texture;
}

// ---------------------------------------------------------------- the debug view

GIDebugViewState* GetGIDebugView()
{
    return s_DebugView;
}

// Moves the selection by step places, forwards or backwards, through the renderers that have a
// system. The list is rebuilt on each call, so index is a position in the current scene and may
// mean another object after the scene changes.
void AdvanceGIDebugSelection(int step)
{
    GIDebugViewState* view = s_DebugView;
    const LightmapSettings* settings = GetLightmapSettingsIfExists();
    if (view == nullptr || settings == nullptr)
        return;
    const GISceneMapping& mapping = settings->GetGISceneMapping();
    std::vector<std::pair<int32_t, Hash128>> list;
    for (const GIRendererInformation& entry : mapping.GetRenderers())
    {
        // Entries without a valid system have no hash to look textures up by.
        if (entry.systemId < 0 || size_t(entry.systemId) >= mapping.GetSystems().size())
            continue;
        const int32_t id = entry.renderer.GetInstanceID();
        // A terrain counts once: through its first chunk's entry.
        bool seen = false;
        for (const auto& item : list)
            seen = seen || item.first == id;
        if (!seen)
            list.emplace_back(id, mapping.GetSystems()[size_t(entry.systemId)].inputSystemHash);
    }
    const int n = int(list.size());
    // With nothing to select, the old selection stays in place.
    if (n <= 0)
        return;
    // Reducing step first keeps the sum small. The remainder of a negative number is negative in
    // C++, hence the correction: with n = 5 and index 0, a step of -1 gives -1 and then 4.
    int index = (step % n + view->index) % n;
    if (index < 0)
        index += n;
    index = std::min(std::max(index, 0), n - 1);
    view->index = index;
    view->renderer = list[size_t(index)].first;
    view->systemHash = list[size_t(index)].second;
}

void DrawGIDebugView(Camera& camera)
{
    (void)camera;
    GIDebugViewState* view = s_DebugView;
    GIRuntimeManager* manager = GetGIRuntimeManager();
    if (view == nullptr || manager == nullptr)
        return;
    if (view->cycle && !view->paused)
    {
        const TimeManager* time = GetTimeManagerPtr();
        const double now = time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
        if (now > view->nextTime)
        {
            // Counted from now and not from the previous deadline, so a long stall leads to one
            // step and not a burst of them.
            view->nextTime = now + view->interval;
            AdvanceGIDebugSelection(1);
        }
    }
    // The selection is kept as an instance ID and looked up for each draw, so an object that is
    // gone gives null here.
    Object* selected = FindObjectIfLoaded(view->renderer);
    if (selected == nullptr)
        return;
    const Hash128 key = manager->GetGIDebugTextureKey(view->systemHash, view->textureKind);
    if (key != view->textureKey)
    {
        if (view->texture != nullptr && Object::IDToPointer(view->texture->GetInstanceID()) == view->texture)
            DestroySingleObject(view->texture);
        view->texture = manager->CreateGIDebugTexture(view->systemHash, view->textureKind);
        // Stored even when the build returned null: a failed build is not repeated on each draw,
        // but tried again once the key changes.
        view->textureKey = key;
    }
    if (view->texture == nullptr)
        return;
    // The view's filter mode applies just during this draw; the texture gets its own back at the
    // end.
    const int savedFilter = view->texture->GetSettings().m_FilterMode;
    view->texture->GetSettings().m_FilterMode = view->filterMode;
    AABB bounds;
    if (MeshRenderer* renderer = dynamic_cast<MeshRenderer*>(selected))
    {
        renderer->GetWorldAABB(bounds);
        // Drawn before the preview, while the caller's view and projection are still set.
        DrawGIDebugBounds(bounds);
    }
    else if (ITerrainManager* terrains = GetTerrainManagerInterface())
    {
        if (terrains->GetTerrainBounds(*selected, bounds))
            DrawGIDebugBounds(bounds);
    }
    DrawGIDebugTexture(view->texture, 1, selected, view->textureKind, 1.0f);
    view->texture->GetSettings().m_FilterMode = savedFilter;
}

namespace
{
void CreateGIDebugView()
{
    if (s_DebugView == nullptr)
        s_DebugView = VANTU_NEW(GIDebugViewState, kMemGI);
}

// Frees the state under the same memory label it was allocated with and clears the pointer, so a
// later CreateGIDebugView can start afresh.
void DestroyGIDebugView()
{
    if (s_DebugView == nullptr)
        return;
    if (s_DebugView->texture != nullptr && Object::IDToPointer(s_DebugView->texture->GetInstanceID()) != nullptr)
        DestroySingleObject(s_DebugView->texture);
    VANTU_DELETE(s_DebugView, kMemGI);
    s_DebugView = nullptr;
}

// Ties the state's lifetime to runtime start and cleanup; without this registration s_DebugView
// would stay null and the overlay would never draw.
RegisterRuntimeInitializeAndCleanup s_GIDebugViewRegistration(CreateGIDebugView, DestroyGIDebugView, -8);
}  // namespace
