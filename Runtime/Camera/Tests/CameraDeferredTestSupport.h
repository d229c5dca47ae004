#pragma once

// A fixture for the deferred cameras' renders on the headless OpenGL ES 3
// context: the device claims both deferred paths, the built-in deferred and
// light pre-pass shaders are made, and the test's renderers and target
// texture are kept and compared against the forward picture.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

class CameraDeferredGLESTest : public CameraGLESTest
{
protected:
    void SetUp() override
    {
        CameraGLESTest::SetUp();
        if (m_Device == nullptr || IsSkipped())
            return;
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderTextures = true;
        caps.supportsDeferredShading = true;
        caps.supportsDeferredLighting = true;
        m_DeferredShader = MakeShader(GetBuiltinShaderText("Internal-DeferredShading.shader"));
        m_PrePassShader = MakeShader(GetBuiltinShaderText("Internal-PrePassLighting.shader"));
        m_Services.deferred = m_DeferredShader;
        m_Services.prePass = m_PrePassShader;
        // After the engine's classes are set up, which register their own.
        if (m_RegisterServices)
            m_ScopedServices = std::make_unique<ScopedModuleInterface<IRendererServices>>(&m_Services);
        if (m_TargetInSetUp)
            MakeTarget(m_TargetFormat);
    }
    void TearDown() override
    {
        m_ScopedServices.reset();
        ClearScene();
        CameraGLESTest::TearDown();
    }
    void MakeTarget(int format)
    {
        m_Target = m_Made->Make<RenderTexture>();
        m_Target->SetWidth(kCameraGLESTestWidth);
        m_Target->SetHeight(kCameraGLESTestHeight);
        m_Target->SetColorFormat(format);
        m_Target->SetDepthFormat(kDepthFormat24);
        ASSERT_TRUE(m_Target->Create());
        m_TargetFormat = format;
    }
    void Add(BaseRenderer& renderer)
    {
        m_Handles.push_back(GetRendererScene().AddRenderer(renderer));
        renderer.SetSceneHandle(m_Handles.back());
    }
    // Before the test's renderers go out of scope; the scene moves its last
    // node into a removed one's place, so the last goes first.
    void ClearScene()
    {
        while (!m_Handles.empty())
        {
            GetRendererScene().RemoveNode(m_Handles.back());
            m_Handles.pop_back();
        }
    }
    // The camera's render by the path into the target.
    void RenderIntoTarget(Camera& camera, int path)
    {
        camera.SetRenderingPath(path);
        camera.SetTargetTexture(m_Target);
        CullResults results;
        camera.Cull(results);
        camera.Render(results, Camera::kRenderFlagSetupTarget);
        RenderTexture::SetActive(nullptr);
    }
    // The target's pixels as RGBA8, a half-float target's clamped.
    std::vector<uint8_t> ReadTarget()
    {
        RenderTexture::SetActive(m_Target);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<uint8_t> pixels;
        if (m_TargetFormat == kRTFormatARGB32)
        {
            pixels = ReadPixels();
        }
        else
        {
            std::vector<float> values(size_t(kCameraGLESTestWidth) * kCameraGLESTestHeight * 4);
            glReadPixels(0, 0, kCameraGLESTestWidth, kCameraGLESTestHeight, GL_RGBA, GL_FLOAT, values.data());
            pixels.resize(values.size());
            for (size_t i = 0; i < values.size(); ++i)
                pixels[i] = uint8_t(std::lround(std::fmin(std::fmax(values[i], 0.0f), 1.0f) * 255.0f));
        }
        RenderTexture::SetActive(nullptr);
        return pixels;
    }
    Vantu::Material* MakeMaterial(const std::string& shaderText, const ColorRGBAf& color)
    {
        return MakeShaderMaterial(shaderText.c_str(), color);
    }
    // The render over a target cleared to the colour, read back.
    std::vector<uint8_t> RenderOver(Camera& camera, int path, const float color[4])
    {
        RenderTexture::SetActive(m_Target);
        m_Device->Clear(1, color, 1.0f, 0);
        RenderIntoTarget(camera, path);
        return ReadTarget();
    }
    // How many pixels agree within 2/255 in every colour channel.
    static int Agreeing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int matching = 0;
        for (size_t p = 0; p + 3 < a.size(); p += 4)
        {
            bool close = true;
            for (int c = 0; c < 3; ++c)
                close = close && std::abs(int(a[p + c]) - int(b[p + c])) <= 2;
            matching += close ? 1 : 0;
        }
        return matching;
    }
    // The agreeing pixels of two pictures that match: all but one in 1,000.
    static int Required() { return int(std::ceil(0.999 * kCameraGLESTestWidth * kCameraGLESTestHeight)); }

    // A fixture sets these in its constructor: whether the fixture's
    // services answer the deferred settings for the whole test, and whether
    // an RGBA8 target is made before it.
    bool m_RegisterServices = false;
    bool m_TargetInSetUp = true;
    Shader* m_DeferredShader = nullptr;
    Shader* m_PrePassShader = nullptr;
    CameraTestRendererServices m_Services;
    std::unique_ptr<ScopedModuleInterface<IRendererServices>> m_ScopedServices;
    RenderTexture* m_Target = nullptr;
    int m_TargetFormat = kRTFormatARGB32;
    std::vector<SceneHandle> m_Handles;
};
