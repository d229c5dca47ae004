/*
 * Turns a directional shadow map into a screen-sized texture by drawing one full-screen quad with
 * a collector material that is kept between calls. The caller hands over the shadow map, which
 * goes back to the render texture pool once the quad is drawn, and receives a temporary texture
 * from the same pool, or null. The global keywords in the shared shader state are switched twice:
 * first for the collecting draw, then for whatever reads the screen texture afterwards.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SubShader.h"

namespace
{
// Made at first use and kept for the process.
Vantu::Material* GetCollectorMaterial()
{
    // The reference is resolved again on each call, and both it and its shader are tested before
    // reuse.
    static PPtr<Vantu::Material> s_Material;
    Vantu::Material* material = s_Material;
    if (material != nullptr && static_cast<Shader*>(material->GetShaderPPtr()) != nullptr)
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/ScreenSpaceShadows") : nullptr;
    if (shader == nullptr)
        return nullptr;
    // A material whose shader was destroyed since (unloaded with the data
    // that held it) takes the one found now instead of drawing nothing.
    if (material != nullptr)
    {
        material->SetShader(shader);
        return material;
    }
    material = Vantu::Material::CreateMaterial(shader, Vantu::Material::kDefaultMaterialHideFlags);
    s_Material = material;
    return material;
}

// Returns the index of the first subshader whose ShadowFilter tag is Soft5x5. With the tag on
// subshader 1 the result is 1; with no match or no runtime shader it is 0, the subshader that
// unfiltered drawing uses as well.
int SoftFilterSubShader(const Shader& shader)
{
    const Shadrel::RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr)
        return 0;
    const int32_t tag = ShaderTag::GetOrCreate("ShadowFilter");
    const int32_t value = ShaderTag::GetOrCreate("Soft5x5");
    for (int i = 0; i < runtime->GetSubShaderCount(); ++i)
        if (runtime->GetSubShader(i).GetTag(tag) == value)
            return i > 0 ? i : 0;
    return 0;
}

// Edits a copy of the two global keyword words and writes both back, so the next SetPass with this
// context sees the change.
void SetKeywords(ShaderGlobalState& context, int shadowType, bool screen, bool soft)
{
    ShaderKeywordSet set;
    set.words[0] = context.globalKeywords[0];
    set.words[1] = context.globalKeywords[1];
    SetShadowKeywords(set, kLightDirectional, shadowType, screen, soft);
    context.globalKeywords[0] = set.words[0];
    context.globalKeywords[1] = set.words[1];
}
}  // namespace

// Without a pool it returns at once, with the keywords and the shadow map as they were. Past that
// point the map is released and the final keywords are set even when the result is null, so the
// caller must not use the map again.
RenderTexture* CollectScreenSpaceShadows(const Camera& camera, RenderTexture* shadowMap, int shadowType,
                                         ShaderGlobalState& context)
{
    GfxDevice* device = GetGfxDevice();
    RenderTexturePool* pool = GetRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    Vantu::Material* material = GetCollectorMaterial();
    SetKeywords(context, shadowType, false, false);
    RenderTexture* result = nullptr;
    if (device != nullptr && material != nullptr)
        result = pool->GetTemporaryTexture(-1, -1, kDepthFormatNone, kRTFormatARGB32, 0, 1, 1);
    if (result != nullptr)
    {
        result->SetName("Screenspace ShadowMap");
        RenderTexture::SetActive(result, 0, -1, 0);
        const float clear[4] = {1.0f, 0.0f, 1.0f, 0.0f};
        // If SetPass yields no channels below, the texture is still returned and holds just this
        // clear colour.
        device->Clear(1, clear, 1.0f, 0);
        // Maps 0 to 1 onto the whole target, so the viewport corners below serve directly as
        // vertex positions; their depth of 0.1 lies within -1 to 100.
        SetupUnitOrthoProjection(true, *device, -1.0f, 100.0f);
        // Looked up at each use: a restarted shader system numbers its names
        // anew.
        material->SetTexture(FastPropertyName::Intern("_LightShadowMap"), shadowMap);
        int subShader = 0;
        Shader* shader = material->GetShader();
        // The soft subshader needs shadow type 2, permission from the quality settings and shader
        // level 30; if one is lacking, subshader 0 draws.
        if (shadowType == 2 && IsSoftShadowAllowed() && GetGraphicsCaps().shaderLevel >= 30 && shader != nullptr)
            subShader = SoftFilterSubShader(*shader);
        if (const ChannelAssigns* channels = material->SetPass(0, context, subShader))
        {
            // View space looks down negative z. The flip makes the far corners come out at
            // positive depth: with a far plane of 100 their z is 100, not -100.
            Matrix4x4f flip, view;
            flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
            MultiplyMatrices4x4(flip, camera.GetWorldToCameraMatrix(), view);
            static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            device->ImmediateBegin(kPrimitiveQuads, channels);
            for (const auto& corner : kCorners)
            {
                // The corner's far-plane point in view space, depth positive:
                // the collector scales it by the pixel's linear depth.
                const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], camera.GetFar()));
                const Vector3f& v = world;
                // The normal channel carries the corner's ray and is left unnormalised, because
                // its length holds the far distance. Normal and texture coordinate go before
                // ImmediateVertex, which completes the vertex.
                device->ImmediateNormal(view[0] * v.x + view[4] * v.y + view[8] * v.z + view[12],
                                        view[1] * v.x + view[5] * v.y + view[9] * v.z + view[13],
                                        view[2] * v.x + view[6] * v.y + view[10] * v.z + view[14]);
                device->ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
                device->ImmediateVertex(corner[0], corner[1], 0.1f);
            }
            device->ImmediateEnd();
        }
    }
    // The map is done with whether or not the screen texture could be made.
    if (shadowMap != nullptr)
        pool->ReleaseTemporaryTexture(shadowMap);
    SetKeywords(context, shadowType, true, true);
    return result;
}
