/*
 * Reduces ambient settings, the sky material and lights to 128-bit hashes, so equal inputs can be
 * recognised by comparing hashes, and creates the blank textures the GI writes to. Each hash is a
 * chain in which every value is hashed with the result so far as its seed, so the order, width and
 * number of the links are part of the result. The environment hash picks its links by ambient mode
 * and hands skyboxes on to the material hash. Settings and lights are read from the global
 * managers at the time of the call.
 */
#include "Runtime/GI/GIEnvironmentInputs.h"

#include <cstring>

#include "Runtime/Camera/Light.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Shaders/Material.h"

namespace
{
constexpr int kGIHideFlags = 61;

// Takes the colour getter as a member pointer so that the three public functions share one null
// check and one scaling rule.
ColorRGBAf ScaledAmbient(const ColorRGBAf& (RenderSettings::*colour)() const)
{
    const RenderSettings* settings = GetRenderSettingsIfExists();
    if (settings == nullptr)
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    const ColorRGBAf& c = (settings->*colour)();
    const float intensity = settings->GetAmbientIntensity();
    return ColorRGBAf(c.r * intensity, c.g * intensity, c.b * intensity, c.a * intensity);
}

void ChainColor(Hash128& hash, const ColorRGBAf& color)
{
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    ChainHash128(hash, rgba, sizeof(rgba));
}

// Hashes the raw bytes of the value, so T must have no padding and a fixed size; callers cast
// enums to int32_t for this reason. Floats go in unrounded, and the smallest change gives another
// hash.
template <class T>
void ChainValue(Hash128& hash, const T& value)
{
    ChainHash128(hash, &value, sizeof(T));
}

void ChainStamp(Hash128& hash)
{
    ChainValue(hash, kGIInputHashStamp);
}

int32_t LinearColorSpaceFlag()
{
    return GetShaderColorSpace() == 1 ? 1 : 0;
}

void ZeroFillAndUpload(Texture2D& texture)
{
    // Unsharing comes before the fill so that the zeros go into this texture's own data. The
    // upload follows the fill, or the device would not receive the zeros.
    texture.UnshareTextureData();
    if (SharedTextureData* data = texture.GetTextureData())
        std::memset(data->GetData(), 0, data->GetDataSize());
    texture.UpdateImageDataDontTouchMipmap();
}
}  // namespace

ColorRGBAf GetGIAmbientSkyColor()
{
    return ScaledAmbient(&RenderSettings::GetAmbientSkyColor);
}

ColorRGBAf GetGIAmbientEquatorColor()
{
    return ScaledAmbient(&RenderSettings::GetAmbientEquatorColor);
}

ColorRGBAf GetGIAmbientGroundColor()
{
    return ScaledAmbient(&RenderSettings::GetAmbientGroundColor);
}

Hash128 ComputeEnvironmentHash()
{
    const RenderSettings* settings = GetRenderSettingsIfExists();
    // The zero hash stands for no light. It is returned before the mode is looked at, so intensity
    // 0 gives the same hash for every mode.
    if (settings == nullptr || settings->GetAmbientIntensity() <= 0.0f)
        return Hash128();
    const int mode = settings->GetAmbientMode();
    // Skybox mode without a material is hashed as a flat colour, the same fallback the environment
    // capture takes.
    if (mode == 0 && static_cast<Vantu::Material*>(settings->GetSkyboxMaterial()) != nullptr)
        return ComputeSkyboxEnvironmentHash();
    Hash128 hash;
    if (mode == 1)
    {
        ChainColor(hash, GetGIAmbientSkyColor());
        ChainColor(hash, GetGIAmbientEquatorColor());
        ChainColor(hash, GetGIAmbientGroundColor());
        ChainValue(hash, LinearColorSpaceFlag());
        ChainStamp(hash);
        return hash;
    }
    const ColorRGBAf sky = GetGIAmbientSkyColor();
    // Only red, green and blue decide whether the flat sky is dark; alpha alone gives no light.
    // Three-colour mode has no such test, so its all-black case still gets a chained hash.
    if (sky.r == 0.0f && sky.g == 0.0f && sky.b == 0.0f)
        return Hash128();
    ChainColor(hash, sky);
    ChainStamp(hash);
    return hash;
}

Hash128 ComputeSkyboxEnvironmentHash()
{
    const RenderSettings* settings = GetRenderSettingsIfExists();
    if (settings == nullptr)
        return Hash128();
    Hash128 hash = ComputeSkyboxMaterialHash(settings->GetSkyboxMaterial());
    ChainValue(hash, settings->GetAmbientIntensity());
    ChainValue(hash, LinearColorSpaceFlag());
    ChainStamp(hash);
    return hash;
}

// A null material contributes a zero hash, but the sun direction is still chained on. The
// direction is quantised to thousandths so that tiny rotation noise keeps the hash: the default
// (0, 0, -1) is hashed as (0, 0, -999), since -1000 + 0.5 is cut toward zero.
Hash128 ComputeSkyboxMaterialHash(const Vantu::Material* material)
{
    Vector3f direction(0.0f, 0.0f, -1.0f);
    const RenderSettings* settings = GetRenderSettingsIfExists();
    if (Light* sun = settings != nullptr ? settings->GetSun() : nullptr)
    {
        Vantu::GameObject* gameObject = sun->GetGameObject();
        if (const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
            direction = transform->TransformDirection(direction);
    }
    Hash128 hash = HashMaterialForGI(material);
    const float d[3] = {direction.x, direction.y, direction.z};
    const Hash128 quantized = HashQuantizedVector3(d);
    ChainHash128(hash, quantized.bytes, sizeof(quantized.bytes));
    return hash;
}

int GetLightGIMode(const Light& light)
{
    return light.GetType() == kLightArea ? 2 : light.GetLightmapping();
}

// Appends without clearing the list, so the return value counts this call's lights and not the
// list's size.
int CollectGILights(std::vector<Light*>& list, int mask)
{
    int added = 0;
    for (Light* light : GetLightManager().GetAllLights())
    {
        if (light->IsPersistent() || !light->GetEnabled())
            continue;
        const Vantu::GameObject* gameObject = light->GetGameObject();
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
            continue;
        // Rejects a light with any mode bit outside the mask. With mask 4, mode 4 passes and mode
        // 2 does not; mode 0 has no bits and passes every mask.
        if ((GetLightGIMode(*light) & ~mask) != 0)
            continue;
        list.push_back(light);
        ++added;
    }
    return added;
}

Hash128 ComputeLightHash(const Light& light)
{
    Hash128 hash;
    ChainValue(hash, int32_t(light.GetType()));

    Vector3f position(0.0f, 0.0f, 0.0f);
    // A light without an object or transform is hashed as sitting unrotated at the origin.
    Quaternionf rotation = Quaternionf::Identity();
    const Vantu::GameObject* gameObject = light.GetGameObject();
    if (const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
    {
        position = transform->GetPosition();
        rotation = transform->GetRotation();
    }
    Matrix4x4f placement;
    placement.SetTR(position, rotation);
    // Clears the translation column, as moving a directional light does not change its light; only
    // its rotation remains in the hash.
    if (light.GetType() == kLightDirectional)
    {
        placement.Get(0, 3) = 0.0f;
        placement.Get(1, 3) = 0.0f;
        placement.Get(2, 3) = 0.0f;
        placement.Get(3, 3) = 1.0f;
    }
    // Placement is rounded to thousandths: a move from 0 to 0.0004 keeps the hash, one to 0.0006
    // changes it.
    const Hash128 matrixHash = HashQuantizedMatrix(placement.m_Data);
    ChainHash128(hash, matrixHash.bytes, sizeof(matrixHash.bytes));

    ChainValue(hash, light.GetRange());
    ChainValue(hash, light.GetSpotAngle());
    ChainColor(hash, light.GetColor());
    ChainValue(hash, light.GetIntensity());
    ChainValue(hash, light.GetBounceIntensity());
    ChainValue(hash, int32_t(light.GetShadowsType()));
    const int32_t zero4 = 0;
    const int64_t zero8 = 0;
    // Three separate links of constant zeros. They carry no information about the light, but each
    // one reseeds the chain, so dropping or merging them would change every light hash.
    ChainValue(hash, zero4);
    ChainValue(hash, zero4);
    ChainValue(hash, zero8);
    ChainStamp(hash);
    return hash;
}

// The storage must be initialised before the zero fill, which needs the data to exist. No
// reference is kept here; the caller receives the only pointer this function hands out.
Texture2D* CreateGITexture(int width, int height, int format, int lightmapFormat, const char* name)
{
    Texture2D* texture = CreateObjectFromCode<Texture2D>(kMemTexture, 4);
    texture->SetHideFlags(kGIHideFlags);
    texture->InitTexture(width, height, format, 0, 1);
    texture->SetName(name);
    texture->SetUsageMode(lightmapFormat);
    ZeroFillAndUpload(*texture);
    return texture;
}

Cubemap* CreateGICubemap(int size, int format, int lightmapFormat, uint32_t mipmapFlags)
{
    Cubemap* cubemap = CreateObjectFromCode<Cubemap>(kMemTexture, 4);
    cubemap->SetHideFlags(kGIHideFlags);
    // The size is passed as both width and height because cube faces are square, and the last
    // argument asks for six images, one per face.
    cubemap->InitTexture(size, size, format, mipmapFlags, 6);
    cubemap->GetSettings().m_FilterMode = 2;
    cubemap->SetName("Vantu GI cubemap");
    cubemap->SetUsageMode(lightmapFormat);
    ZeroFillAndUpload(*cubemap);
    return cubemap;
}
