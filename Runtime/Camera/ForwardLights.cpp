/*
 * Sorts the lights that affect an object into a main light, per-pixel lights, up to four
 * per-vertex lights and spherical harmonics, and hands the outcome to the graphics device. The two
 * block builders append a header and a list of light pointers to a byte buffer and return the
 * offset of what they wrote. The setup functions then turn those lights into builtin shader
 * values, keywords and textures, or into fixed-function light records. The lists point into the
 * ActiveLights array, so it must stay in place for as long as a block is in use. The shader values
 * and keywords are shared global state: what one light sets stays until something overwrites it.
 */
#include "Runtime/Camera/ForwardLights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Slots in the device's builtin vector and matrix arrays, together with the list limits and a
// keyword mask. The slot numbers have to agree with the builtin parameter layout.
enum
{
    // First of four consecutive slots: the base setup writes one vertex light color to each of 0
    // to 3.
    kVecLightColor0 = 0,
    kVecWorldSpaceLightPos0 = 33,
    kVecLightColorMain = 34,
    kVec4LightPosX0 = 73,
    kVec4LightPosY0 = 74,
    kVec4LightPosZ0 = 75,
    kVec4LightAtten0 = 76,
    // Indexes the matrix array, not the vector array that the slots above refer to.
    kMatLightMatrix0 = 14,
    kMaxForwardVertexLights = 4,
    kMaxVertexLitLights = 8,
    // The low five bits of the first global keyword word, of which SetLightKeyword leaves just one
    // set.
    kLightTypeKeywordMask = 0x1F,
};

// Above this an Important light's bias dominates and no fade applies.
const float kImportantBias = 1000.0f;

int DeviceLightLimit()
{
    // A negative value after the conversion to int becomes zero, so the callers can use the result
    // as a count.
    return std::max(0, int(GetGraphicsCaps().maxLights));
}

// Tells how far the entry at this rank stands above the next one, relative to the gap between its
// two neighbours. Importances 4, 3, 2 give (3 - 2) / (4 - 2 + 0.001), about 0.5; with 4, 2, 2 the
// result is 0, so a light has faded out by the time it would swap ranks with the next. Reads one
// entry on each side, so callers must make sure that both exist.
float FadeBetween(const LightEntry* entries, int at)
{
    const float p = entries[at - 1].importance;
    const float q = entries[at].importance;
    const float s = entries[at + 1].importance;
    // The negative result means "no fade" and is distinct from a fade of 0; callers test for it
    // and keep their default of 1.
    if (p - s >= kImportantBias)
        return -1.0f;
    return std::clamp((q - s) / (p - s + 0.001f), 0.0f, 1.0f);
}

// World direction of the light's local +z, from its cached world-to-light
// rotation (whose third row it is).
Vector3f LightForward(const Light& light)
{
    const Matrix4x4f& w = light.GetWorldToLightMatrix();
    Vector3f d(w.Get(2, 0), w.Get(2, 1), w.Get(2, 2));
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A zero-length row is returned as it is, which avoids a division by zero.
    return length > 0.0f ? d * (1.0f / length) : d;
}

void SetVector(GfxDevice& device, int index, float x, float y, float z, float w)
{
    device.GetBuiltinParamValues().vectors[index] = Vector4f(x, y, z, w);
}

// Goes through a ShaderKeywordSet so that the bit arithmetic stays in one place; both words are
// read and written back, which leaves the other keywords as they were.
void SetGlobalKeywordBit(int keyword, bool on)
{
    ShaderGlobalState& state = GetShaderGlobalState();
    ShaderKeywordSet keywords;
    keywords.words[0] = state.globalKeywords[0];
    keywords.words[1] = state.globalKeywords[1];
    if (on)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
    state.globalKeywords[0] = keywords.words[0];
    state.globalKeywords[1] = keywords.words[1];
}

// 108 bytes as six 16-byte moves and three floats: a plain copy of that size
// is a library call.
void CopyCoefficients(float* to, const float* from)
{
    for (int i = 0; i < 24; i += 4)
        std::memcpy(to + i, from + i, sizeof(float) * 4);
    // The loop covers indices 0 to 23; these three are the rest of the 27.
    to[24] = from[24];
    to[25] = from[25];
    to[26] = from[26];
}

// The pointer is good only until the buffer is resized, since growth may move the storage. That is
// why the builders return offsets.
ForwardLightsBlock* BlockAt(dynamic_array<uint8_t>& buffer, size_t offset)
{
    return reinterpret_cast<ForwardLightsBlock*>(buffer.data() + offset);
}

// The light list starts directly behind the block header, at the same offset that BlockAt takes.
const ActiveLight** LightsAt(dynamic_array<uint8_t>& buffer, size_t offset)
{
    return reinterpret_cast<const ActiveLight**>(buffer.data() + offset + sizeof(ForwardLightsBlock));
}
}  // namespace

int GetLightCookieTexturePropertyID()
{
    // Looked up at each use: a restarted shader system numbers its names anew.
    return FastPropertyName::Intern("_LightCookieTexture");
}

namespace
{
// Folds into the 27 coefficients in place: the block's own, so that no set is
// copied in and out per object.
inline void AddLightToHarmonics(const VisibleNode& node, const Light& light, float sh[27], float weight)
{
    const ColorRGBAf& color = light.GetFinalColor();
    if (light.GetType() == kLightDirectional)
    {
        // Negated because the harmonics take the direction towards the light, while LightForward
        // gives the direction the light shines in.
        const Vector3f direction = LightForward(light) * -1.0f;
        SphericalHarmonicsL2::AddDirectionalLight(
            sh, direction, ColorRGBAf(color.r * weight, color.g * weight, color.b * weight, color.a * weight));
        return;
    }
    const AABB& bounds = node.transformInfo.worldAABB;
    const Vector3f v = light.GetWorldPosition() - bounds.m_Center;
    const float d2 = v.x * v.x + v.y * v.y + v.z * v.z;
    const float length = std::sqrt(d2);
    // A light practically at the center of the bounds has no usable direction, so a zero vector
    // stands in and the division is avoided.
    const Vector3f direction = length > 0.00001f ? v * (1.0f / length) : Vector3f(0, 0, 0);
    const Vector3f& extent = bounds.m_Extent;
    const float e2 = extent.x * extent.x + extent.y * extent.y + extent.z * extent.z;
    const float range2 = light.GetRange() * light.GetRange();
    // The distance is never taken as less than the object's own half diagonal, so a light inside
    // the bounds does not become extremely bright. With extents (1, 2, 2) e2 is 9, and a light at
    // distance 1 is still evaluated at squared distance 9. With a range of 2 the step below scales
    // that by a further 4/9.
    float attenuation = light.AttenuationAtSquaredDistance(std::max(d2, e2));
    // An object larger than the light's reach gets its share over its size.
    if (e2 > range2)
        attenuation *= range2 / e2;
    const float scale = attenuation * weight;
    SphericalHarmonicsL2::AddDirectionalLight(
        sh, direction, ColorRGBAf(color.r * scale, color.g * scale, color.b * scale, color.a * scale));
}
}  // namespace

// Adds to the coefficients that are already there, so the caller has to initialize all 27 first.
void AddLightToSH(const VisibleNode& node, const Light& light, float sh[27], float weight)
{
    AddLightToHarmonics(node, light, sh, weight);
}

// Appends one object's block and returns its offset. The entries are walked once in order of rank:
// each light becomes the main light, a pixel light, a vertex light or part of the harmonics. After
// that the last automatic pixel light and the last vertex light get fades, so that lights change
// class gradually. Probe coefficients are added at the end.
size_t BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, const LightEntry* entries, int count,
                               const ActiveLights& lights, const VisibleNode& node, const ForwardLightsParams& params)
{
    const BaseRenderer& renderer = *node.renderer;
    const int layer = renderer.GetLayer();
    const bool usesProbes = RendererUsesLightProbes(renderer, params.bakedProbesPresent, params.realtimeProbesPresent);
    // Applies to objects lit by probes outside the lightmaps mode; it is tested below when the
    // first active light is considered as the main light.
    const bool skipMixedMain = usesProbes && (params.flags & kForwardLightsLightmapsMode) == 0;
    const bool lightmapped = (params.flags & kForwardLightsLightmapped) != 0;
    const bool noAdditive = (params.flags & kForwardLightsNoAdditive) != 0;

    // Off-screen lights only light vertex-lit objects.
    dynamic_array<LightEntry> filtered(kMemTempAlloc);
    if ((params.flags & kForwardLightsVertexLit) == 0 && node.hasOffscreenLights != 0)
    {
        filtered.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            if (lights.lights[size_t(entries[i].activeLightIndex)].isOffScreen == 0)
                filtered.push_back(entries[i]);
        // From here on entries points into filtered, which therefore has to live until the
        // function returns. Every rank used below, including those for the fades, refers to the
        // filtered list.
        entries = filtered.data();
        count = int(filtered.size());
    }

    // Room for every entry plus the one a fade may duplicate; trimmed at the end.
    const size_t offset = buffer.size();
    buffer.resize_uninitialized(offset + sizeof(ForwardLightsBlock) + sizeof(ActiveLight*) * size_t(count + 1));
    // Both pointers are taken after the resize, and the buffer does not grow again before the
    // function returns.
    ForwardLightsBlock* block = BlockAt(buffer, offset);
    const ActiveLight** list = LightsAt(buffer, offset);
    block->mainLight = nullptr;
    block->pixelLightCount = 0;
    block->vertexLightCount = 0;
    block->pixelLightFade = 1.0f;
    block->vertexLightFade = 1.0f;

    // Cuts the reserved space down to the pointers in use, so the next block starts right behind
    // this one.
    const auto finish = [&](int listed)
    {
        buffer.resize_uninitialized(offset + sizeof(ForwardLightsBlock) + sizeof(ActiveLight*) * size_t(listed));
        return offset;
    };
    const auto record = [&](int entry) -> const ActiveLight&
    { return lights.lights[size_t(entries[entry].activeLightIndex)]; };

    // Vertex-lit objects get no main light and no harmonics: the leading entries are listed as
    // they come, up to the shader and device limits. With 10 entries and a device limit of 4, 4
    // are listed.
    if ((params.flags & kForwardLightsVertexLit) != 0)
    {
        std::fill(block->sh, block->sh + 27, 0.0f);
        const int n = std::min({count, int(kMaxVertexLitLights), DeviceLightLimit()});
        for (int i = 0; i < n; ++i)
            list[i] = &record(i);
        block->vertexLightCount = n;
        return finish(n);
    }

    // The first active light is tried before the loop, since it may be the main light whatever its
    // rank among this object's entries. It must include the object's layer in its culling mask and
    // have no cookie.
    const ActiveLight* first = lights.lights.empty() ? nullptr : &lights.lights[0];
    if (lights.hasMainLight && first != nullptr && (first->cullingMask & (1u << layer)) != 0 && first->hasCookie == 0 &&
        !(skipMixedMain && first->lightmappingMode == kActiveLightMixed))
        block->mainLight = first;

    // Without probes the harmonics start from the ambient light. With probes they start from zero,
    // and the probe values are added at the end.
    float* const harmonics = block->sh;
    if (usesProbes)
        std::fill(harmonics, harmonics + 27, 0.0f);
    else
        CopyCoefficients(harmonics, params.ambientSH);

    // Pixel lights go to the front of the list; vertex lights are gathered
    // apart and appended after them.
    const ActiveLight* vertexLights[kMaxForwardVertexLights + 1] = {};
    // Rank in entries, not in the pixel list, because FadeBetween needs the neighbours by rank.
    // Stays at -1 unless an automatic light takes the last slot within the limit.
    int lastAutoPixel = -1;
    for (int j = 0; j < count; ++j)
    {
        const ActiveLight& a = record(j);
        // A realtime light on a lightmapped object is neither left out as the main light nor
        // promoted to it in this loop; it goes on to the pixel test.
        const bool realtimeOnLightmapped = lightmapped && a.lightmappingMode == kActiveLightRealtime;
        if (&a == first && block->mainLight != nullptr && !realtimeOnLightmapped)
            continue;
        // When no main light has been chosen yet, the highest-ranked suitable directional light
        // takes the place. Later directional lights then go through the normal classification.
        if (block->mainLight == nullptr && a.lightType == kLightDirectional &&
            a.renderMode != kLightRenderNotImportant && a.hasCookie == 0 && !realtimeOnLightmapped)
        {
            block->mainLight = &a;
            continue;
        }
        // Important lights ignore the limit but still count towards it. With a limit of 2, the
        // order auto, important, auto gives two pixel lights and the last one moves on; auto,
        // auto, important gives three.
        const bool pixel =
            !noAdditive && (a.renderMode == kLightRenderImportant ||
                            (a.renderMode == kLightRenderAuto && block->pixelLightCount < params.pixelLightLimit));
        if (pixel)
        {
            list[block->pixelLightCount++] = &a;
            if (block->pixelLightCount == params.pixelLightLimit && a.renderMode != kLightRenderImportant)
                lastAutoPixel = j;
            continue;
        }
        // A lightmapped object takes nothing from the lights that did not become pixel lights, so
        // its vertex light count stays zero.
        if (lightmapped)
            continue;
        // Vertex slots hold positions, so directional lights go into the harmonics, as do
        // positional lights once the four slots are taken.
        if (a.lightType == kLightDirectional || block->vertexLightCount == kMaxForwardVertexLights)
            AddLightToHarmonics(node, *a.light, harmonics, 1.0f);
        else
            vertexLights[block->vertexLightCount++] = &a;
    }

    // Rank of the last vertex light, worked out before a faded pixel light may join the list. Two
    // pixel and four vertex lights give 5.
    int k = block->pixelLightCount + block->vertexLightCount - 1;
    // A fade needs a neighbour on both sides, so the first and the last entry are never faded.
    if (lastAutoPixel >= 1 && lastAutoPixel < count - 1)
    {
        const float fade = FadeBetween(entries, lastAutoPixel);
        if (fade >= 0.0f)
        {
            // With a limit of 2 and importances 4, 3, 2 the light at rank 1 gets a fade of about
            // 0.5. The remaining half is added below as a harmonics or vertex light, so the total
            // stays the same while the light changes class.
            block->pixelLightFade = fade;
            const ActiveLight& faded = record(lastAutoPixel);
            if (!lightmapped)
            {
                // The rest of the faded light's share goes where the next
                // rank would put it.
                if (faded.lightType == kLightDirectional)
                    AddLightToHarmonics(node, *faded.light, harmonics, 1.0f - fade);
                else
                {
                    // With all four slots taken, the shift pushes the last light off the end, so
                    // the last vertex light is now one rank higher: with two pixel lights k
                    // becomes 4 instead of 5. With a free slot k already fits.
                    if (block->vertexLightCount == kMaxForwardVertexLights)
                        k = block->pixelLightCount + block->vertexLightCount - 2;
                    // A fixed shift of the whole array (slots past the count are
                    // never read): a sized move here was a library call.
                    const int kept = std::min(block->vertexLightCount, kMaxForwardVertexLights - 1);
                    for (int i = kMaxForwardVertexLights - 1; i > 0; --i)
                        vertexLights[i] = vertexLights[i - 1];
                    // The faded light has to be in slot 0, because SetupForwardBaseLights gives
                    // that slot the weight 1 - pixelLightFade. It is now in both the pixel and the
                    // vertex list, which is the extra pointer reserved at the top.
                    vertexLights[0] = &faded;
                    block->vertexLightCount = kept + 1;
                }
            }
        }
    }

    if (block->vertexLightCount >= 1)
    {
        block->vertexLightFade = 1.0f;
        // If the last vertex light is also the last entry, nothing is waiting to replace it and it
        // keeps its full weight.
        if (k >= 1 && k < count - 1)
        {
            const float fade = FadeBetween(entries, k);
            if (fade >= 0.0f)
                block->vertexLightFade = fade;
        }
    }
    // At most four: tested each, which keeps the copy inline.
    for (int i = 0; i < kMaxForwardVertexLights; ++i)
        if (i < block->vertexLightCount)
            list[block->pixelLightCount + i] = vertexLights[i];

    // The probe is read into a local array and then added, so the light shares gathered above are
    // kept. If no coefficients are found, the block holds those shares alone.
    if (usesProbes)
    {
        float probe[27];
        if (GetLightProbeCoefficients(*node.renderer, params.lightProbes, node.transformInfo.worldAABB,
                                      params.lightProbeRealtimeWeight, probe))
            for (int i = 0; i < 27; ++i)
                block->sh[i] += probe[i];
    }
    return finish(block->pixelLightCount + block->vertexLightCount);
}

// The short form for vertex-lit drawing: the leading entries in their given order, without
// harmonics, fades or a main light. The final count is known up front, so the buffer grows by the
// exact size and needs no trimming.
size_t BuildVertexLitLightBlock(dynamic_array<uint8_t>& buffer, const LightEntry* entries, int count,
                                const ActiveLights& lights)
{
    const int n = std::max(0, std::min({count, int(kMaxVertexLitLights), DeviceLightLimit()}));
    const size_t offset = buffer.size();
    buffer.resize_uninitialized(offset + sizeof(VertexLitLightBlock) + sizeof(ActiveLight*) * size_t(n));
    VertexLitLightBlock* block = reinterpret_cast<VertexLitLightBlock*>(buffer.data() + offset);
    block->count = n;
    block->padding = 0;
    const ActiveLight** list = reinterpret_cast<const ActiveLight**>(block + 1);
    for (int i = 0; i < n; ++i)
        list[i] = &lights.lights[size_t(entries[i].activeLightIndex)];
    return offset;
}

// Builds the matrix from world space to the light's texture space. Returns false and leaves out
// untouched for kinds without a matrix, so callers must check the result before using it.
bool ComputeLightMatrix(const Light& light, Matrix4x4f& out)
{
    const Matrix4x4f& w = light.GetWorldToLightMatrix();
    // A zero range gives a zero scale instead of a division by zero.
    const float inverseRange = light.GetRange() != 0.0f ? 1.0f / light.GetRange() : 0.0f;
    Matrix4x4f scale;
    switch (light.GetLightMatrixKind())
    {
        case kLightMatrixSpot:
        {
            Matrix4x4f projection;
            projection.SetIdentity();
            // Makes w grow with the distance along the light's axis, for the perspective divide.
            // With cotangent 1 and range 10, the light-space point (5, 0, 5) scales to (0.5, 0,
            // 0.5), w becomes 0.5 * 2 = 1, and x / w is 0.5.
            projection.Get(3, 2) = 2.0f / light.GetSpotCotangent();
            // Clears the identity's 1, so that w depends on z alone.
            projection.Get(3, 3) = 0.0f;
            scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
            Matrix4x4f scaled;
            MultiplyMatrices4x4(scale, w, scaled);
            MultiplyMatrices4x4(projection, scaled, out);
            return true;
        }
        case kLightMatrixPoint:
            // Positions end up in units of the range: a point exactly at the range has length 1.
            scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
            MultiplyMatrices4x4(scale, w, out);
            return true;
        case kLightMatrixDirectionalCookie:
        {
            const float inverseSize = light.GetCookieSize() != 0.0f ? 1.0f / light.GetCookieSize() : 0.0f;
            Matrix4x4f translate;
            // Moves the cookie's center from 0 to 0.5. With a cookie size of 10, light-space x
            // from -5 to 5 maps to 0 to 1; z is flattened to 0 by the scale.
            translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
            scale.SetScale(Vector3f(inverseSize, inverseSize, 0.0f));
            Matrix4x4f scaled;
            MultiplyMatrices4x4(scale, w, scaled);
            MultiplyMatrices4x4(translate, scaled, out);
            return true;
        }
        default:
            return false;
    }
}

void SetLightKeyword(const Light& light)
{
    ShaderGlobalState& state = GetShaderGlobalState();
    // The previous light's type bit has to go first, or two types would be enabled together. The
    // mask on the shift keeps it below the width of the word.
    state.globalKeywords[0] &= ~uint64_t(kLightTypeKeywordMask);
    state.globalKeywords[0] |= uint64_t(1) << (light.GetLightKeyword() & 63);
}

void SetLightColorAndTexture(GfxDevice& device, const Light& light, float multiplier)
{
    const ColorRGBAf& color = light.GetFinalColor();
    // Set before the texture lookup, so a light without a texture still gets its color. The
    // multiplier scales alpha as well.
    SetVector(device, kVecLightColorMain, color.r * multiplier, color.g * multiplier, color.b * multiplier,
              color.a * multiplier);
    const Texture* texture = PPtr<Texture>(light.GetLightTextureID());
    if (texture == nullptr)
        return;
    TextureBindingSource source;
    source.textureID = texture->GetTextureID();
    source.dimension = texture->GetDimension();
    source.texelWidth = texture->GetTexelSizeX();
    source.texelHeight = texture->GetTexelSizeY();
    GetShaderGlobalState().globalProperties.SetTexture(GetLightCookieTexturePropertyID(), &source);
}

namespace
{
// Shared by the base and the additive setup, so both give a light the same position, matrix,
// keyword, color and texture.
void SetupLightPositionAndTexture(GfxDevice& device, const Light& light, float multiplier)
{
    if (light.GetType() == kLightDirectional)
    {
        const Vector3f direction = LightForward(light) * -1.0f;
        // The last component tells the two cases apart: 0 marks a direction towards the light, 1
        // below marks a position.
        SetVector(device, kVecWorldSpaceLightPos0, direction.x, direction.y, direction.z, 0.0f);
    }
    else
    {
        const Vector3f& position = light.GetWorldPosition();
        SetVector(device, kVecWorldSpaceLightPos0, position.x, position.y, position.z, 1.0f);
    }
    Matrix4x4f matrix;
    // Kinds without a matrix leave the slot as it was.
    if (ComputeLightMatrix(light, matrix))
        std::memcpy(device.GetBuiltinParamValues().matrices[kMatLightMatrix0], matrix.GetPtr(), sizeof(float) * 16);
    SetLightKeyword(light);
    SetLightColorAndTexture(device, light, multiplier);
}
}  // namespace

void SetupForwardBaseLights(GfxDevice& device, const ForwardLightsBlock& block)
{
    const ActiveLight* const* vertexLights = block.GetVertexLights();
    // The positions are stored by axis, one vector each for the four x, y and z values. Unused
    // slots keep a black color and an attenuation factor of 1.
    float x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0}, z[4] = {0, 0, 0, 0}, atten[4] = {1, 1, 1, 1};
    ColorRGBAf colors[4] = {ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0),
                            ColorRGBAf(0, 0, 0, 0)};
    const int n = std::min(block.vertexLightCount, int(kMaxForwardVertexLights));
    for (int i = 0; i < n; ++i)
    {
        const Light& light = *vertexLights[i]->light;
        float weight = 1.0f;
        // Slot 0 takes what the pixel fade leaves over: a fade of 0.3 gives 0.7. Otherwise the
        // last slot in use takes the vertex fade. With a single light the first test wins whenever
        // the pixel fade is not 1.
        if (i == 0 && block.pixelLightFade != 1.0f)
            weight = 1.0f - block.pixelLightFade;
        else if (i == n - 1)
            weight = block.vertexLightFade;
        const Vector3f& position = light.GetWorldPosition();
        x[i] = position.x;
        y[i] = position.y;
        z[i] = position.z;
        atten[i] = QuadraticAttenuationFactor(light.GetRange());
        const ColorRGBAf& color = light.GetFinalColor();
        colors[i] = ColorRGBAf(color.r * weight, color.g * weight, color.b * weight, color.a * weight);
    }
    if (n > 0)
    {
        SetVector(device, kVec4LightPosX0, x[0], x[1], x[2], x[3]);
        SetVector(device, kVec4LightPosY0, y[0], y[1], y[2], y[3]);
        SetVector(device, kVec4LightPosZ0, z[0], z[1], z[2], z[3]);
        SetVector(device, kVec4LightAtten0, atten[0], atten[1], atten[2], atten[3]);
        // All four colors are written even for fewer lights, so none is left over from the
        // previous object.
        for (int i = 0; i < 4; ++i)
            SetVector(device, kVecLightColor0 + i, colors[i].r, colors[i].g, colors[i].b, colors[i].a);
    }
    // Also runs without vertex lights, because the keyword may still be on from an earlier object.
    SetGlobalKeywordBit(GetVertexLightKeyword(), n > 0);

    if (block.mainLight == nullptr)
    {
        // A black color switches the main light off; its position, matrix and keyword are left
        // alone.
        SetVector(device, kVecLightColorMain, 0, 0, 0, 0);
        return;
    }
    SetupLightPositionAndTexture(device, *block.mainLight->light, 1.0f);
}

void SetupForwardAddLight(GfxDevice& device, const Light& light, float weight)
{
    SetupLightPositionAndTexture(device, light, weight);
}

// The light keeps its own record: geometry is filled in once and reused until it is marked
// invalid, while the color is written on each call because the multiplier can differ.
void SetupFixedFunctionLight(GfxDevice& device, Light& light, int index, float multiplier)
{
    GfxVertexLight& data = light.GetFixedFunctionRecord();
    if (!light.IsFixedFunctionDataValid())
    {
        const int type = light.GetType();
        const Vector3f forward = LightForward(light);
        const Vector3f& position = light.GetWorldPosition();
        switch (type)
        {
            case kLightSpot:
            case kLightPoint:
                data.position[0] = position.x;
                data.position[1] = position.y;
                data.position[2] = position.z;
                data.spotDirection[0] = type == kLightSpot ? forward.x : 1.0f;
                data.spotDirection[1] = type == kLightSpot ? forward.y : 0.0f;
                data.spotDirection[2] = type == kLightSpot ? forward.z : 0.0f;
                data.quadAtten = QuadraticAttenuationFactor(light.GetRange());
                // A spot angle of -1 marks a light without a cone; point and directional lights
                // both use it.
                data.spotAngle = type == kLightSpot ? light.GetSpotAngle() : -1.0f;
                break;
            case kLightDirectional:
                // Directional lights store the direction they shine in, not negated as it is for
                // the shader vector.
                data.position[0] = forward.x;
                data.position[1] = forward.y;
                data.position[2] = forward.z;
                data.spotDirection[0] = 1.0f;
                data.spotDirection[1] = 0.0f;
                data.spotDirection[2] = 0.0f;
                data.quadAtten = 0.0f;
                data.spotAngle = -1.0f;
                break;
            case kLightArea:
                break;
            default:
                ErrorStringObject("Unsupported light type", light.GetInstanceID());
                break;
        }
        data.range = light.GetRange();
        data.type = type;
        // Set for unsupported types too, so the error is not logged again until the record is
        // marked invalid.
        light.SetFixedFunctionDataValid();
    }
    const ColorRGBAf& color = light.GetFinalColor();
    data.color[0] = color.r * multiplier;
    data.color[1] = color.g * multiplier;
    data.color[2] = color.b * multiplier;
    data.color[3] = 1.0f;
    device.SetLight(index, data);
}

void SetupFixedFunctionLights(GfxDevice& device, int count, const ActiveLight* const* lights)
{
    const int n = std::max(0, std::min(count, DeviceLightLimit()));
    for (int i = 0; i < n; ++i)
        SetupFixedFunctionLight(device, *lights[i]->light, i, lights[i]->fade);
    // Runs for a count of zero as well, so lights from an earlier draw do not stay on.
    device.DisableLights(n);
}

// Turns a light's rectangle, given as fractions of the viewport, into a pixel scissor. A rectangle
// with x 0.25 and width 0.5 in a viewport with x 100 and width 800 gives x 200 + 100 = 300 and
// width 400. With bit 0 of flags set, the viewport's origin is not added.
void SetLightScissorRect(GfxDevice& device, const Rectf& lightScreenRect, const Rectf& viewport, int flags)
{
    Rectf r{lightScreenRect.x * viewport.width, lightScreenRect.y * viewport.height,
            lightScreenRect.width * viewport.width, lightScreenRect.height * viewport.height};
    if ((flags & 1) == 0)
    {
        r.x += viewport.x;
        r.y += viewport.y;
    }
    int rect[4];
    RoundToPixelRect(r, rect);
    // Works on the rounded pixel rectangle, so it has to come after the rounding and before the
    // rectangle reaches the device.
    FlipRectForRenderTarget(device, rect);
    device.SetScissorRect(rect);
}

// Puts back a scissor state the caller saved earlier; rect is read only when the scissor was
// enabled.
void RestoreScissorRect(GfxDevice& device, bool enabled, const int rect[4])
{
    if (enabled)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}
