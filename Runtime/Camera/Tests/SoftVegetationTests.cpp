/*
 * Checks that a shader pass tagged as needing soft vegetation is enabled exactly when the quality
 * options switch that feature on. A small two-pass shader is built from text and put on a
 * material, and the passes are then queried by index under different quality options. The fixture
 * sets up the shader system and a test device before the shader is parsed and takes them down in
 * the opposite direction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
const char* const kPrograms = ShaderPassTesting::kWhiteProgramsGLES3;

// Pass 0 has no options; pass 1 asks for soft vegetation.
std::string VegetationShaderText()
{
    // The text is joined from raw string pieces, with the same programs in both passes, so the tag
    // is the one difference between them.
    return std::string(R"(Shader "Tests/Vegetation" { SubShader {
    Pass { )") +
           kPrograms + R"( }
    Pass { Tags { "RequireOptions" = "SoftVegetation" } )" +
           kPrograms + R"( }
} })";
}

using VegetationDevice = ShaderPassTesting::CombinerProgramDevice;

class CameraSoftVegetation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(&m_Device);
        GetShaderGlobalState().keywordWordCount = 2;
    }
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        // Materials and shaders go first, while the shader system and the device they were made
        // with still exist.
        for (Object* object : m_Made)
            DestroySingleObject(object);
        // The shader system's registries go too, so that tags these tests
        // made do not change what later tests see.
        Shader::ShutdownShaderSystem();
        SetGfxDevice(nullptr);
        DestroyShaderGlobalState();
    }
    template <class T>
    T* Make()
    {
        T* object = MakeLiveObject<T>();
        // Remembered so that TearDown can destroy it, and tests must not do so themselves.
        m_Made.push_back(object);
        return object;
    }

    VegetationDevice m_Device;
    std::vector<Object*> m_Made;
};
}  // namespace

TEST_F(CameraSoftVegetation, PassesAskingForItFollowTheQualityLevel)
{
    Shader* shader = Make<Shader>();
    ASSERT_TRUE(shader->SetScriptTextAndApply(VegetationShaderText()));
    Vantu::Material* material = Make<Vantu::Material>();
    material->SetShader(shader);
    Vantu::Material* bare = Make<Vantu::Material>();

    CameraTestQuality quality;
    {
        // With no quality options registered the feature counts as off, so the tagged pass is
        // disabled.
        ScopedModuleInterface<IQualityOptions> none(nullptr);
        EXPECT_FALSE(GetSoftVegetation());
        EXPECT_FALSE(IsPassEnabledBySoftVegetation(1, *material));
    }
    ScopedModuleInterface<IQualityOptions> registered(&quality);
    for (bool soft : {false, true})
    {
        quality.softVegetation = soft;
        // The setting is read at each query: the change takes effect without applying the shader
        // again.
        EXPECT_EQ(GetSoftVegetation(), soft);
        EXPECT_TRUE(IsPassEnabledBySoftVegetation(0, *material));
        EXPECT_EQ(IsPassEnabledBySoftVegetation(1, *material), soft);
        // Passes the shader does not have, and materials without a shader,
        // carry no options.
        EXPECT_TRUE(IsPassEnabledBySoftVegetation(2, *material));
        EXPECT_TRUE(IsPassEnabledBySoftVegetation(-1, *material));
        EXPECT_TRUE(IsPassEnabledBySoftVegetation(1, *bare));
    }
}
