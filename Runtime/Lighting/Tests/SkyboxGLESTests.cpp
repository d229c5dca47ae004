/*
 * Renders skyboxes through the GLES test device and reads back the centre pixel to tell which
 * shader pass painted it. SkyShader builds shaders whose passes each write one flat colour from
 * kFaceColors, so a colour identifies its pass. The fixture puts a fresh RenderSettings into the
 * manager slot before a test and the previous one back afterwards, so a scene skybox set here does
 * not leak into other tests. The last test reads the built-in light values instead of pixels.
 */
#include <string>

#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Managers/ManagerTable.h"

namespace
{
// A pass that paints the sky one colour, behind everything.
std::string SkyPass(const std::string& tags, float r, float g, float b)
{
    // std::to_string prints six decimals, so 1 becomes 1.000000, a float literal in the shader
    // source.
    const std::string fragment = "void main() { _glesFragData = vec4(" + std::to_string(r) + ", " + std::to_string(g) +
                                 ", " + std::to_string(b) + ", 1.0); }";
    // Cull Off shows the sky geometry from the inside whatever its winding, and ZWrite Off leaves
    // the depth buffer as it was, so a later pass on the same geometry can paint over an earlier
    // one.
    return TestGLES3Pass(tags + " ZWrite Off Cull Off", TestMvpVertex(), fragment);
}

// All six are distinct, and their components are only 0 or 1, so they survive an 8-bit target
// exactly and cannot be mistaken for the grey clear colour.
const float kFaceColors[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};

// Pass i gets colour i, so passes must stay within 0 to 6, the size of kFaceColors. The same tags
// go on each pass.
std::string SkyShader(int passes, const std::string& tags)
{
    std::string text = "Shader \"Test/Sky\" { SubShader {\n";
    for (int i = 0; i < passes; ++i)
        text += SkyPass(tags, kFaceColors[i][0], kFaceColors[i][1], kFaceColors[i][2]);
    return text + "} }";
}

class LightingSkyboxGLES : public CameraGLESTest
{
protected:
    void SetUp() override
    {
        CameraGLESTest::SetUp();
        // Without a device no settings are installed. TearDown tests the same condition, so it
        // never writes an unset saved pointer into the slot.
        if (m_Device == nullptr)
            return;
        m_SavedSettings = GetManagerSlotOfClass(kRenderSettingsSlot, ClassID(RenderSettings));
        m_Settings = m_Made->Make<RenderSettings>();
        m_Settings->Reset();
        SetManagerSlot(kRenderSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        // The slot is restored before the base class tears down, so it no longer points at this
        // test's settings while that runs.
        if (m_Device != nullptr)
            SetManagerSlot(kRenderSettingsSlot, m_SavedSettings);
        CameraGLESTest::TearDown();
    }
    // The centre pixel of a skybox camera looking along the rotation.
    uint32_t RenderCentre(Vantu::Material* material, const Vector3f& euler)
    {
        Camera* camera = MakeCamera();
        camera->SetClearFlags(Camera::kClearFlagSkybox);
        // Grey matches none of the face colours, so a sky that was not drawn is distinguishable
        // from one that was.
        camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
        Transform* transform = camera->GetGameObject()->GetTransform();
        // The angles arrive in degrees and are converted to radians here: 180 becomes about
        // 3.14159.
        transform->SetRotation(EulerToQuaternion(euler * (3.14159265f / 180.0f)));
        // Instance id 0 makes an empty reference, which is how a scene without a skybox is set up.
        m_Settings->SetSkyboxMaterial(PPtr<Vantu::Material>(material != nullptr ? material->GetInstanceID() : 0));
        camera->StandaloneRender(Camera::kRenderFlagSetupTarget);
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(kCameraGLESTestWidth / 2, kCameraGLESTestHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // Red goes in the low byte, then green, then blue. Alpha is left out, so Packed must use
        // the same layout.
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
    }
    // Yellow {1, 1, 0} packs to 0x00FFFF. The conversion truncates, which is exact for the 0 and 1
    // components of kFaceColors.
    static uint32_t Packed(const float color[3])
    {
        return uint32_t(color[0] * 255) | uint32_t(color[1] * 255) << 8 | uint32_t(color[2] * 255) << 16;
    }

    Object* m_SavedSettings = nullptr;
    RenderSettings* m_Settings = nullptr;
};

// Face f is drawn with pass f: each direction the camera looks shows the
// colour of that side's pass.
TEST_F(LightingSkyboxGLES, ASixPassMaterialDrawsEachFaceWithItsPass)
{
    Vantu::Material* material = m_Made->Make<Vantu::Material>();
    material->SetShader(MakeShader(SkyShader(6, "").c_str()));
    struct Case
    {
        // With no rotation the camera looks along +z and sees face 0. A yaw of 180 turns it to -z,
        // face 1, a yaw of 90 to +x, face 2, and a pitch of -90 looks up to +y, face 4.
        Vector3f euler;
        int face;
    } cases[] = {{{0, 0, 0}, 0},   {{0, 180, 0}, 1}, {{0, 90, 0}, 2},
                 {{0, -90, 0}, 3}, {{-90, 0, 0}, 4}, {{90, 0, 0}, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(RenderCentre(material, c.euler), Packed(kFaceColors[c.face])) << c.face;
}

TEST_F(LightingSkyboxGLES, OtherMaterialsDrawTheirEligiblePassesOnTheSphere)
{
    // Five passes: the sphere, every pass in turn, so the last one shows.
    Vantu::Material* five = m_Made->Make<Vantu::Material>();
    five->SetShader(MakeShader(SkyShader(5, "").c_str()));
    // Straight ahead is the telling direction: face by face drawing would leave colour 0 here,
    // while the sphere's last pass leaves colour 4.
    EXPECT_EQ(RenderCentre(five, Vector3f(0, 0, 0)), Packed(kFaceColors[4]));
    EXPECT_EQ(RenderCentre(five, Vector3f(-90, 0, 0)), Packed(kFaceColors[4]));

    // A pass of another light mode is skipped: the sky keeps the clear.
    for (const char* mode : {"ForwardAdd", "ShadowCaster"})
    {
        Vantu::Material* other = m_Made->Make<Vantu::Material>();
        other->SetShader(MakeShader(SkyShader(1, TestLightMode(mode)).c_str()));
        const uint32_t centre = RenderCentre(other, Vector3f(0, 0, 0));
        // Comparing for inequality with the pass colour avoids depending on how the 0.5 grey of
        // the clear rounds to 8 bits.
        EXPECT_NE(centre, Packed(kFaceColors[0])) << mode;
    }
    // Forward base passes are drawn.
    Vantu::Material* base = m_Made->Make<Vantu::Material>();
    base->SetShader(MakeShader(SkyShader(1, TestLightMode("ForwardBase")).c_str()));
    EXPECT_EQ(RenderCentre(base, Vector3f(0, 0, 0)), Packed(kFaceColors[0]));
}

// The camera's own skybox overrides the scene's; the command buffers around
// the sky run only when there is one.
TEST_F(LightingSkyboxGLES, TheCameraSkyboxWinsAndSkyCommandsRunOnlyAroundASky)
{
    Vantu::Material* scene = m_Made->Make<Vantu::Material>();
    scene->SetShader(MakeShader(SkyShader(1, "").c_str()));
    Vantu::Material* own = m_Made->Make<Vantu::Material>();
    // Two passes make this sky end on colour 1, while the scene's single pass gives colour 0, so
    // the pixel says which material was used.
    own->SetShader(MakeShader(SkyShader(2, "").c_str()));
    const int32_t marker = FastPropertyName::Intern("_SkyCommandsRan");
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("Sky");
    // Executing the buffer leaves 1 in the global property. render sets it to 0 first, so ran
    // reports on the latest render only.
    buffer->SetGlobalFloat(marker, 1.0f);
    auto ran = [&]()
    {
        const float* value = GetShaderGlobalState().globalProperties.FindFloat(marker);
        return value != nullptr && *value == 1.0f;
    };
    auto render = [&](Vantu::Material* sceneSky, bool withOwn)
    {
        GetShaderGlobalState().globalProperties.SetFloat(marker, 0.0f);
        Camera* camera = MakeCamera();
        camera->SetClearFlags(Camera::kClearFlagSkybox);
        camera->AddCommandBuffer(kCameraEventBeforeSkybox, buffer);
        if (withOwn)
        {
            Skybox* skybox =
                static_cast<Skybox*>(AddComponent(*camera->GetGameObject(), ClassID(Skybox), nullptr, nullptr));
            skybox->SetCustomSkybox(PPtr<Vantu::Material>(own->GetInstanceID()));
        }
        m_Settings->SetSkyboxMaterial(PPtr<Vantu::Material>(sceneSky != nullptr ? sceneSky->GetInstanceID() : 0));
        camera->StandaloneRender(Camera::kRenderFlagSetupTarget);
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(kCameraGLESTestWidth / 2, kCameraGLESTestHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // The one buffer is shared by the cameras of all three renders, so it is detached from
        // each before the test finally releases it.
        camera->RemoveCommandBuffer(kCameraEventBeforeSkybox, buffer);
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
    };
    // Neither the scene nor the camera has a sky here, so the marker must still be 0 although the
    // buffer was attached.
    render(nullptr, false);
    EXPECT_FALSE(ran());
    EXPECT_EQ(render(scene, false), Packed(kFaceColors[0]));
    EXPECT_TRUE(ran());
    EXPECT_EQ(render(scene, true), Packed(kFaceColors[1]));
    buffer->Release();
}

TEST_F(LightingSkyboxGLES, TheSkyLightIsTheSunsButBlackDuringACapture)
{
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 0), ColorRGBAf(1, 0.5f, 0.25f, 1), 10);
    SetupSkyboxLighting();
    int position = -1, color = -1;
    ASSERT_TRUE(FindBuiltinVector("_WorldSpaceLightPos0", &position));
    ASSERT_TRUE(FindBuiltinVector("_LightColor0", &color));
    // This is a reference, so the checks below see what the second SetupSkyboxLighting writes
    // without fetching the values again.
    const BuiltinShaderValues& values = m_Device->GetBuiltinParamValues();
    // The vector points towards the light: an unrotated light shines along +z, which gives (0, 0,
    // -1). The w of 0 marks a direction rather than a position.
    EXPECT_EQ(values.vectors[position], Vector4f(0, 0, -1, 0));
    EXPECT_EQ(values.vectors[color], Vector4f(1, 0.5f, 0.25f, 1));
    {
        // The scope object lives for this block only, so just the second setup runs as part of a
        // capture. The values it wrote are checked after the block: the colour is cleared, the
        // direction stays.
        ReflectionProbeCaptureCountScope capturing;
        SetupSkyboxLighting();
    }
    EXPECT_EQ(values.vectors[color], Vector4f(0, 0, 0, 0));
    EXPECT_EQ(values.vectors[position], Vector4f(0, 0, -1, 0));
    (void)sun;
}
}  // namespace
