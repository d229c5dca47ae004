/*
 * Checks on a GLES context which pixels a camera's clear touches and which viewport a camera
 * render leaves behind. SetUp makes a 32 x 32 headless context current, installs a new device and
 * gives the camera the left half of the window; TearDown undoes this and keeps the device alive
 * until the camera's object is gone. The clear test paints the window white, clears through the
 * camera and reads one pixel on each side of the rectangle's edge. The viewport test compares a
 * standalone render with a cull and render done by hand.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
const int kSize = 32;

class FixedColorSpace : public IActiveColorSpaceProvider
{
public:
    explicit FixedColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};

class CameraClearGLES : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!VantuTesting::MakeHeadlessGlesContextCurrent(kSize, kSize))
            GTEST_SKIP() << "no surfaceless EGL context";
        EnsureEngineClassesInitialized();
        // Copied before the device is created, so that TearDown puts back the values from before
        // this test's device.
        m_Caps = GetGraphicsCaps();
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        m_Device->BeginFrame();
        m_SavedWindow = GetRenderManager().GetWindowRect();
        GetRenderManager().SetWindowRect(Rectf{0, 0, float(kSize), float(kSize)});
        m_Object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        camera = static_cast<Camera*>(m_Object->GetComponentExactClassID(ClassID(Camera)));
        // The left half of the window.
        camera->SetNormalizedViewportRect(Rectf{0.0f, 0.0f, 0.5f, 1.0f});
        camera->SetBackgroundColor(ColorRGBAf{0.5f, 0.5f, 0.5f, 1.0f});
    }
    void TearDown() override
    {
        // gtest calls TearDown even after SetUp skipped or failed an assertion, and then there is
        // no device or object to undo.
        if (m_Device == nullptr)
            return;
        DestroyObjectHighLevel(m_Object);
        GetRenderManager().SetWindowRect(m_SavedWindow);
        m_Device->EndFrame();
        SetGfxDevice(nullptr);
        VANTU_DELETE(m_Device, kMemGfxDevice);
        GetGraphicsCaps() = m_Caps;
    }
    void Fill(const float color[4])
    {
        const int whole[4] = {0, 0, kSize, kSize};
        m_Device->SetViewport(whole);
        m_Device->Clear(7, color, 0.25f, 0);
    }
    static uint8_t RedAt(int x, int y)
    {
        uint8_t pixel[4] = {};
        // With an alignment of 1 the rows are packed without padding; the single RGBA pixel needs
        // exactly the four bytes of the array.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return pixel[0];
    }

    GraphicsCaps m_Caps;
    GfxDeviceGLES30* m_Device = nullptr;
    Vantu::GameObject* m_Object = nullptr;
    Camera* camera = nullptr;
    Rectf m_SavedWindow{};
};
}  // namespace

TEST_F(CameraClearGLES, TheClearFlagsPickWhatIsClearedInsideTheViewport)
{
    struct Case
    {
        uint32_t clearFlags;
        int colorSpace;
        bool onlyColor;
        int expectedRed;  // -1: the colour stays as it was
    };
    // Flags 0, 1 and 2 clear the colour, 3 and 4 leave it. In space 0 the grey 0.5 is stored as
    // 0.5 * 255, about 128; in space 1 it is converted from sRGB to linear first, about 0.214,
    // which gives 55.
    const Case cases[] = {
        {1, 0, false, 128}, {2, 0, false, 128}, {3, 0, false, -1}, {4, 0, false, -1},
        {0, 0, false, 128}, {1, 1, false, 55},  {2, 1, false, 55}, {1, 0, true, 128},
    };
    const float white[4] = {1, 1, 1, 1};
    for (const Case& c : cases)
    {
        FixedColorSpace space(c.colorSpace);
        // Declared after the provider it points to, so it is destroyed first and the interface
        // never refers to a dead object.
        ScopedModuleInterface<IActiveColorSpaceProvider> scope(&space);
        // Painted again for each case; otherwise a case that should leave the colour alone would
        // read the grey of the case before.
        Fill(white);
        camera->SetClearFlags(c.clearFlags);
        camera->Clear(c.onlyColor);
        // The camera covers x from 0 to 15, so x = 8 lies inside it and x = 24, read below, lies
        // outside.
        const int inside = RedAt(kSize / 4, kSize / 2);
        const int want = c.expectedRed < 0 ? 255 : c.expectedRed;
        EXPECT_LE(std::abs(inside - want), 2) << "flags " << c.clearFlags << " space " << c.colorSpace;
        // The scissor keeps the clear inside the camera's rectangle.
        EXPECT_EQ(RedAt(kSize * 3 / 4, kSize / 2), 255) << "flags " << c.clearFlags;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}

TEST_F(CameraClearGLES, ARenderSetsTheViewportAndAnExplicitRenderPutsItBack)
{
    const int before[4] = {1, 2, 3, 4};
    m_Device->SetViewport(before);
    // This call culls and renders by itself and must restore the odd rectangle set above, which no
    // camera here would produce.
    camera->StandaloneRender(Camera::kRenderFlagSetupTarget);
    int viewport[4];
    m_Device->GetViewport(viewport);
    EXPECT_EQ((std::vector<int>(viewport, viewport + 4)), (std::vector<int>(before, before + 4)));
    EXPECT_EQ(camera->GetShadowMapCache().GetCount(), 0u);

    CullResults results;
    camera->Cull(results);
    // Unlike the standalone call, this one leaves the camera's viewport set: half of 32 gives a
    // width of 16 at the full height.
    camera->Render(results, Camera::kRenderFlagSetupTarget);
    m_Device->GetViewport(viewport);
    EXPECT_EQ((std::vector<int>(viewport, viewport + 4)), (std::vector<int>{0, 0, kSize / 2, kSize}));
    const int* current = GetRenderManager().GetCurrentCameraPixelRect();
    EXPECT_EQ((std::vector<int>(current, current + 4)), (std::vector<int>{0, 0, kSize / 2, kSize}));
}
