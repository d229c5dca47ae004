/*
 * Rebuilds GI input hashes by hand and compares them with what ComputeEnvironmentHash and
 * ComputeLightHash return. The tests set ambient, sky and light values on the scene fixture, then
 * fold the same values into a Hash128 with Chain and ChainColor. Each step continues from the hash
 * so far, so the order and width of the calls spell out the byte layout under test. The remaining
 * tests cover which lights a mask selects and the state of newly created GI textures.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GI/GIEnvironmentInputs.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/Material.h"

namespace
{
class GIEnvironmentInputs : public ::testing::Test
{
protected:
    GISceneFixture m_Scene;
};

const ColorRGBAf kSky(0.25f, 0.5f, 0.75f, 1.0f), kEquator(0.1f, 0.2f, 0.3f, 1.0f), kGround(0.3f, 0.2f, 0.1f, 1.0f);

// The type of the argument decides how many bytes go in, which is why callers cast: int32_t(1)
// adds 4 bytes, int64_t(0) adds 8, and 1.5f must stay a float.
template <class T>
void Chain(Hash128& hash, const T& value)
{
    ChainHash128(hash, &value, sizeof(T));
}
// Alpha is scaled with the other channels, and the four floats go in as one 16-byte block: kSky at
// 2 gives 0.5, 1, 1.5, 2.
void ChainColor(Hash128& hash, const ColorRGBAf& c, float k)
{
    const float rgba[4] = {c.r * k, c.g * k, c.b * k, c.a * k};
    ChainHash128(hash, rgba, 16);
}
}  // namespace

TEST_F(GIEnvironmentInputs, TheEnvironmentHashFollowsTheAmbientMode)
{
    // Black here is (0, 0, 0, 1), so mode 3 must give the zero hash because of the colour
    // channels, although alpha times intensity is 1.
    const struct
    {
        int mode;
        float intensity;
        bool blackSky;
    } zeroCases[] = {{1, 0.0f, false}, {3, 0.0f, false}, {0, 0.0f, false}, {3, 1.0f, true}, {4, 2.0f, true}};
    for (const auto& c : zeroCases)
    {
        m_Scene.SetAmbient(c.mode, c.intensity, c.blackSky ? ColorRGBAf(0, 0, 0, 1) : kSky, kEquator, kGround);
        EXPECT_EQ(ComputeEnvironmentHash(), Hash128()) << "mode " << c.mode << " intensity " << c.intensity;
    }

    // Mode 1: the three colours times the intensity, the colour space, the stamp.
    m_Scene.SetAmbient(1, 2.0f, kSky, kEquator, kGround);
    for (int space : {0, 1})
    {
        m_Scene.colorSpace.space = space;
        Hash128 expected;
        ChainColor(expected, kSky, 2.0f);
        ChainColor(expected, kEquator, 2.0f);
        ChainColor(expected, kGround, 2.0f);
        Chain(expected, int32_t(space));
        Chain(expected, kGIInputHashStamp);
        EXPECT_EQ(ComputeEnvironmentHash(), expected) << "space " << space;
    }

    // Mode 3: the sky colour and the stamp, whatever the colour space.
    m_Scene.SetAmbient(3, 2.0f, kSky, kEquator, kGround);
    Hash128 flat;
    ChainColor(flat, kSky, 2.0f);
    Chain(flat, kGIInputHashStamp);
    m_Scene.colorSpace.space = 0;
    EXPECT_EQ(ComputeEnvironmentHash(), flat);
    m_Scene.colorSpace.space = 1;
    EXPECT_EQ(ComputeEnvironmentHash(), flat);
    // Mode 0 without a sky material is hashed as a flat sky.
    m_Scene.SetAmbient(0, 2.0f, kSky, kEquator, kGround);
    EXPECT_EQ(ComputeEnvironmentHash(), flat);
}

TEST_F(GIEnvironmentInputs, ASkyMaterialIsHashedWithTheSunDirectionIntensityAndColourSpace)
{
    Vantu::Material* sky = MakeLiveObject<Vantu::Material>();
    m_Scene.settings->SetSkyboxMaterial(PPtr<Vantu::Material>(sky->GetInstanceID()));
    m_Scene.SetAmbient(0, 1.5f, kSky, kEquator, kGround);
    m_Scene.colorSpace.space = 1;
    const float down[3] = {0.0f, 0.0f, -1.0f};
    // The chain starts from the material's own hash instead of zero. The ambient colours set above
    // are left out, and the intensity goes in as its own float instead of scaling a colour.
    Hash128 expected = HashMaterialForGI(sky);
    // -1 quantises to -999, since -1000 + 0.5 truncates toward zero; the vector enters as the 16
    // bytes of its own hash, not as floats.
    const Hash128 direction = HashQuantizedVector3(down);
    ChainHash128(expected, direction.bytes, 16);
    Chain(expected, 1.5f);
    Chain(expected, int32_t(1));
    Chain(expected, kGIInputHashStamp);
    EXPECT_EQ(ComputeEnvironmentHash(), expected) << "no sun: straight down -z";
    // The settings refer to the sky by instance ID, so the reference is cleared before the object
    // it names is destroyed.
    m_Scene.settings->SetSkyboxMaterial(PPtr<Vantu::Material>());
    DestroySingleObject(sky);
}

TEST_F(GIEnvironmentInputs, LightHashesFollowWhatReachesGI)
{
    Light& sun = m_Scene.AddLight(kLightDirectional, Vector3f(0, 0, 0), 0);
    Light& lamp = m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 0), 0);
    const Hash128 sunBefore = ComputeLightHash(sun), lampBefore = ComputeLightHash(lamp);
    sun.GetGameObject()->GetTransform()->SetPosition(Vector3f(10, 5, -3));
    lamp.GetGameObject()->GetTransform()->SetPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(ComputeLightHash(sun), sunBefore) << "a directional light moved without turning";
    EXPECT_NE(ComputeLightHash(lamp), lampBefore) << "a point light moved by one unit";
    sun.GetGameObject()->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0.5f, 0, 0)));
    EXPECT_NE(ComputeLightHash(sun), sunBefore) << "a directional light turned";

    // The whole byte sequence, for a light at the origin.
    Light& plain = m_Scene.AddLight(kLightSpot, Vector3f(0, 0, 0), 0);
    plain.SetRange(7.0f);
    plain.SetSpotAngle(45.0f);
    plain.SetIntensity(2.0f);
    plain.SetBounceIntensity(0.5f);
    plain.GetShadows().m_Type = 2;
    Hash128 expected;
    Chain(expected, int32_t(kLightSpot));
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Hash128 matrix = HashQuantizedMatrix(identity);
    ChainHash128(expected, matrix.bytes, 16);
    Chain(expected, 7.0f);
    Chain(expected, 45.0f);
    // The factor of 1 keeps the intensity out of the colour: it follows as a separate value,
    // unlike the ambient colours in modes 1 and 3.
    ChainColor(expected, plain.GetColor(), 1.0f);
    Chain(expected, 2.0f);
    Chain(expected, 0.5f);
    Chain(expected, int32_t(2));
    // These zeros are chained as 4, 4 and 8 bytes in separate steps; their count, order and widths
    // belong to the layout and have to be kept.
    Chain(expected, int32_t(0));
    Chain(expected, int32_t(0));
    Chain(expected, int64_t(0));
    Chain(expected, kGIInputHashStamp);
    EXPECT_EQ(ComputeLightHash(plain), expected);
}

TEST_F(GIEnvironmentInputs, LightsAreSelectedByTheirGIModeBits)
{
    Light& four = m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 0), 4);
    Light& two = m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 0), 2);
    Light& none = m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 0), 0);
    Light& area = m_Scene.AddLight(kLightArea, Vector3f(0, 0, 0), 4);
    Light& off = m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 0), 0);
    off.SetEnabled(false);
    Light& persistent = m_Scene.AddLight(kLightPoint, Vector3f(0, 0, 0), 0);
    persistent.SetIsPersistent(true);
    // A light passes when its bits meet the mask, and bits of 0 pass with every mask tested, even
    // 0. The area light was added with 4, yet it is expected under 2 and 7 and not under 4. The
    // disabled light has bits 0 but appears in no list.
    const struct
    {
        int mask;
        std::vector<Light*> expected;
    } cases[] = {{4, {&four, &none}}, {7, {&four, &two, &none, &area}}, {2, {&two, &none, &area}}, {0, {&none}}};
    for (const auto& c : cases)
    {
        std::vector<Light*> list;
        std::vector<Light*> mine;
        // The list may hold lights other than these, so only the known ones are kept, in list
        // order; the vector comparison then also requires the order in which they were added.
        CollectGILights(list, c.mask);
        for (Light* light : list)
            if (light == &four || light == &two || light == &none || light == &area || light == &off)
                mine.push_back(light);
        EXPECT_EQ(mine, c.expected) << "mask " << c.mask;
        EXPECT_EQ(std::find(list.begin(), list.end(), &persistent), list.end());
    }
    persistent.SetIsPersistent(false);
}

TEST_F(GIEnvironmentInputs, GITexturesAndCubemapsAreHiddenNamedAndZero)
{
    Texture2D* texture = CreateGITexture(8, 4, kTexFormatRGBA32, 2, "GI atlas");
    EXPECT_STREQ(texture->GetName(), "GI atlas");
    EXPECT_EQ(texture->GetHideFlags(), 61);
    EXPECT_EQ(texture->GetUsageMode(), 2);
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    SharedTextureData* data = texture->GetTextureData();
    ASSERT_NE(data, nullptr);
    for (size_t i = 0; i < size_t(8 * 4 * 4); ++i)
        ASSERT_EQ(data->GetData()[i], 0) << i;
    DestroySingleObject(texture);

    Cubemap* cube = CreateGICubemap(8, kTexFormatRGBA32, 2, kTextureInitMipMap);
    EXPECT_STREQ(cube->GetName(), "Vantu GI cubemap");
    EXPECT_EQ(cube->GetHideFlags(), 61);
    EXPECT_EQ(cube->GetFilterMode(), 2);
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_GT(cube->GetMipmapCount(), 1);
    SharedTextureData* faces = cube->GetTextureData();
    ASSERT_NE(faces, nullptr);
    // GetImageSize is taken per image, and the cubemap has six of them.
    const size_t bytes = size_t(faces->GetImageSize()) * 6;
    for (size_t i = 0; i < bytes; ++i)
        ASSERT_EQ(faces->GetData()[i], 0) << i;
    DestroySingleObject(cube);
}
