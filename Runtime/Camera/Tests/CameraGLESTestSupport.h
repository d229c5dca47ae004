/*
 * Puts the shared GL context into its initial state, starts a device on it, and gives tests
 * helpers that build cameras, lights, shaders and materials and read pixels back. SetUp saves the
 * graphics caps and the window rect and notes whether a texture pool already existed; TearDown
 * uses these to put the process back as it was. Objects from the helpers are recorded in m_Objects
 * or m_Made, which TearDown empties of live objects while the device still exists. The GL reset
 * runs both before the device is made and after it is deleted.
 */
#pragma once

// A fixture for camera renders on the headless OpenGL ES 3 context: the
// device, the temporary-texture pool and the window rect, with game objects
// and made objects destroyed after each test.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

// The tests share one context, whose state outlives each test's device: a
// new device assumes the context's initial state, so put that back first.
inline void ResetGlesContextState(int width, int height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glUseProgram(0);
    // The element array binding belongs to the bound vertex array, so vertex array 0 must come
    // first; otherwise the unbind below would change some other vertex array.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // With a pack buffer bound, glReadPixels takes its pointer as an offset into that buffer, not
    // as client memory.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    for (GLenum capability : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST,
                              GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_RASTERIZER_DISCARD})
        glDisable(capability);
    // Dithering starts enabled in GL, unlike the capabilities above.
    glEnable(GL_DITHER);
    // The colour, depth and stencil masks also limit glClear, so one left off would keep old
    // contents through a clear.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDepthRangef(0.0f, 1.0f);
    glStencilMask(~0u);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glPolygonOffset(0.0f, 0.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    const GLenum back = GL_BACK;
    // GL_BACK is accepted only while framebuffer 0 is bound, which the first call of this function
    // sees to.
    glDrawBuffers(1, &back);
    glReadBuffer(GL_BACK);
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    // Counts down so that unit 0 is the active one at the end, as in a new context. With 32 or
    // more units it runs from 31 to 0.
    for (GLint unit = std::min(units, 32) - 1; unit >= 0; --unit)
    {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        glBindTexture(GL_TEXTURE_3D, 0);
        glBindSampler(GLuint(unit), 0);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Each call returns and clears one recorded error, so repeat until none is left.
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

// 64 by 32 gives 2048 pixels, or 8192 bytes of RGBA8. The pixel helpers use these constants, not
// m_Width and m_Height, so a fixture with another size still reads and indexes by 64 by 32.
const int kCameraGLESTestWidth = 64;
const int kCameraGLESTestHeight = 32;

class CameraGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp with m_Device still null, which tells TearDown that there is
        // nothing to undo.
        if (!VantuTesting::MakeHeadlessGlesContextCurrent(m_Width, m_Height))
            GTEST_SKIP() << "no surfaceless EGL context";
        ResetGlesContextState(m_Width, m_Height);
        EnsureEngineClassesInitialized();
        ClearLogOnceRegistry();
        // Copied before the device is made and before a derived fixture changes the caps, so
        // TearDown restores the earlier values.
        m_Caps = GetGraphicsCaps();
        {
            // The device lists the context's extensions as it starts.
            ConsoleCapture quiet;
            m_Device = CreateGfxDeviceGLES30();
        }
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        GetShaderGlobalState().keywordWordCount = 2;
        // Remembers whether the pool is the fixture's own; one that existed before the test is
        // left in place.
        m_OwnPool = GetRenderTexturePool() == nullptr;
        if (m_OwnPool)
            CreateRenderTexturePool();
        m_Device->BeginFrame();
        while (glGetError() != GL_NO_ERROR)
        {
        }
        m_SavedWindow = GetRenderManager().GetWindowRect();
        GetRenderManager().SetWindowRect(Rectf{0, 0, float(m_Width), float(m_Height)});
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        // The order matters: game objects, then made objects, then the pool, and the device last.
        // A render texture in m_Made would otherwise outlive the device it was created on.
        for (Vantu::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        m_Made.reset();
        // The test's cameras are destroyed by now, so none may stay current.
        GetRenderManager().SetCurrentCamera(nullptr);
        GetRenderManager().SetWindowRect(m_SavedWindow);
        if (m_OwnPool)
        {
            GetRenderTexturePool()->DestroyAllBuffers();
            DestroyRenderTexturePool();
        }
        m_Device->EndFrame();
        // Cleared before the delete so that the global never points at a deleted device.
        SetGfxDevice(nullptr);
        VANTU_DELETE(m_Device, kMemGfxDevice);
        // Tests of other areas start their devices on this context too.
        ResetGlesContextState(m_Width, m_Height);
        GetGraphicsCaps() = m_Caps;
        GetShaderGlobalState().globalKeywords[0] = GetShaderGlobalState().globalKeywords[1] = 0;
    }
    // A forward camera at (0, 0, -5) looking down +z, clearing to black.
    Camera* MakeCamera()
    {
        Vantu::GameObject* object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        static_cast<Transform*>(object->GetComponentExactClassID(ClassID(Transform)))->SetPosition(Vector3f(0, 0, -5));
        Camera* camera = static_cast<Camera*>(object->GetComponentExactClassID(ClassID(Camera)));
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera->SetClearFlags(2);
        camera->SetRenderingPath(Camera::kRenderPathForward);
        return camera;
    }
    // Takes the angles in degrees and converts them to radians: 90 becomes about 1.5708. TearDown
    // destroys the light with its game object.
    Light* MakeLight(int type, const Vector3f& position, const Vector3f& euler, const ColorRGBAf& color, float range)
    {
        Vantu::GameObject* object = CreateGameObject("Lamp", "Transform", "Light", nullptr);
        m_Objects.push_back(object);
        Transform* transform = static_cast<Transform*>(object->GetComponentExactClassID(ClassID(Transform)));
        transform->SetPosition(position);
        transform->SetRotation(EulerToQuaternion(euler * (3.14159265f / 180.0f)));
        Light* light = static_cast<Light*>(object->GetComponentExactClassID(ClassID(Light)));
        light->SetType(type);
        light->SetRange(range);
        light->SetIntensity(1.0f);
        light->SetColor(color);
        // Called by hand once the position, rotation and settings above are final.
        light->HandleTransformChanged();
        return light;
    }
    // m_Made keeps the shader, so the pointer is good until TearDown and the caller must not
    // destroy it.
    Shader* MakeShader(const char* text)
    {
        Shader* shader = m_Made->Make<Shader>();
        shader->SetScriptTextAndApply(text);
        return shader;
    }
    // Each call makes its own Shader, even for a text used before.
    Vantu::Material* MakeShaderMaterial(const char* shaderText, const ColorRGBAf& color)
    {
        Vantu::Material* material = m_Made->Make<Vantu::Material>();
        material->SetShader(MakeShader(shaderText));
        material->SetColor(FastPropertyName::Intern("_Color"), color);
        return material;
    }
    // A material whose pass paints each vertex's colour.
    Vantu::Material* MakeVertexColorMaterial()
    {
        Vantu::Material* material = m_Made->Make<Vantu::Material>();
        material->SetShader(MakeShader(TestVertexColorShader()));
        return material;
    }
    // The bottom-up RGBA8 pixels of the current target.
    static std::vector<uint8_t> ReadPixels()
    {
        // A row is 64 * 4 = 256 bytes, so rows are packed without padding at any pack alignment.
        std::vector<uint8_t> pixels(size_t(kCameraGLESTestWidth) * kCameraGLESTestHeight * 4);
        glReadPixels(0, 0, kCameraGLESTestWidth, kCameraGLESTestHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // Pixel (x, y) of ReadPixels' result is (r, g, b) within tolerance.
    static void ExpectPixelNear(const std::vector<uint8_t>& pixels, int x, int y, int r, int g, int b,
                                int tolerance = 2)
    {
        // Row 0 is the bottom one: pixel (10, 3) starts at byte (3 * 64 + 10) * 4 = 808. x must be
        // under 64 and y under 32. Alpha is not compared.
        const uint8_t* pixel = &pixels[(size_t(y) * kCameraGLESTestWidth + size_t(x)) * 4];
        const int expected[3] = {r, g, b};
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int(pixel[c]) - expected[c]), tolerance)
                << "pixel (" << x << ", " << y << ") channel " << c << " is " << int(pixel[c]);
    }
    // How many pixels have the channel above half.
    static size_t CountPixelsAboveHalf(const std::vector<uint8_t>& pixels, int channel)
    {
        size_t count = 0;
        // Starts at the channel's own byte and steps a whole pixel, so channel must be 0 to 3. A
        // value of 129 counts and 128 does not.
        for (size_t i = size_t(channel); i < pixels.size(); i += 4)
            count += pixels[i] > 128 ? 1 : 0;
        return count;
    }

    // A fixture that needs another size sets these in its constructor.
    int m_Width = kCameraGLESTestWidth;
    int m_Height = kCameraGLESTestHeight;
    GraphicsCaps m_Caps;
    GfxDeviceGLES30* m_Device = nullptr;
    bool m_OwnPool = false;
    Rectf m_SavedWindow{};
    std::vector<Vantu::GameObject*> m_Objects;
    // Reset by TearDown, not left to the fixture's destructor, which runs after the device is
    // gone.
    std::unique_ptr<MadeObjects> m_Made = std::make_unique<MadeObjects>();
};
