#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Renderers/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

namespace
{
class RenderersGraphicsSettings : public ::testing::Test
{
protected:
    // Whether a shader's subshader runs depends on the device.
    void SetUp() override
    {
        if (!VantuTesting::MakeHeadlessGlesContextCurrent(16, 16))
            GTEST_SKIP() << "no surfaceless EGL context";
        EnsureEngineClassesInitialized();
        m_Caps = GetGraphicsCaps();
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        if (m_Device == nullptr)
            return;
        SetGfxDevice(nullptr);
        VANTU_DELETE(m_Device, kMemGfxDevice);
        GetGraphicsCaps() = m_Caps;
    }
    Shader* MakeShader(int passes)
    {
        std::string text = "Shader \"Tests/Light\" {\nSubShader {\n";
        for (int i = 0; i < passes; ++i)
            text += "  Pass { SetTexture [_Dummy] { combine primary } }\n";
        text += "}\n}\n";
        Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kCreateObjectDefault));
        m_Objects.push_back(shader);
        shader->SetScriptTextAndApply(text.c_str());
        return shader;
    }
    std::vector<Object*> m_Objects;
    GfxDeviceGLES30* m_Device = nullptr;
    GraphicsCaps m_Caps;
};

// Made when the slot is empty, switched to a new shader in place, refused
// with the error when the shader has too few passes, and left alone without
// a shader.
TEST_F(RenderersGraphicsSettings, BuiltinShaderMaterialFollowsTheSetting)
{
    Vantu::Material* slot = nullptr;
    UpdateBuiltinShaderMaterial(PPtr<Shader>(), slot, 2);
    EXPECT_EQ(nullptr, slot);

    Shader* first = MakeShader(2);
    UpdateBuiltinShaderMaterial(PPtr<Shader>(first), slot, 2);
    ASSERT_NE(nullptr, slot);
    m_Objects.push_back(slot);
    EXPECT_EQ(first, slot->GetShader());
    EXPECT_EQ(61, slot->GetHideFlags());

    Vantu::Material* made = slot;
    Shader* second = MakeShader(3);
    UpdateBuiltinShaderMaterial(PPtr<Shader>(second), slot, 2);
    EXPECT_EQ(made, slot);
    EXPECT_EQ(second, slot->GetShader());

    Shader* tooFew = MakeShader(1);
    ConsoleCapture console;
    UpdateBuiltinShaderMaterial(PPtr<Shader>(tooFew), slot, 2);
    EXPECT_EQ(made, slot);
    EXPECT_EQ(second, slot->GetShader());
    EXPECT_NE(std::string::npos, console.Text().find("This custom render path shader needs to have at least 2 passes."))
        << console.Text();

    Vantu::Material* empty = nullptr;
    UpdateBuiltinShaderMaterial(PPtr<Shader>(tooFew), empty, 2);
    EXPECT_EQ(nullptr, empty);
}
}  // namespace
