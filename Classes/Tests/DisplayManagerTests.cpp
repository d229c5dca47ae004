/*
 * Drives the shell's display manager over a real headless OpenGL ES 3 device, so the framebuffers,
 * rebuild counts and pixels checked here are genuine GL results. The fixture opens the device,
 * installs hooks that write engine callbacks into a shared event list, then creates the main
 * display on a window and view it owns. One test walks a table of surface parameters and counts
 * what each step rebuilds, another takes a second screen through connection, first use, present
 * and disconnection, and the last reads pixels back to follow a frame from the engine's
 * framebuffer to the screen's.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/DisplayManager.h"
#include "Classes/Tests/HeadlessShellTestSupport.h"
#include "Classes/VantuAppController.h"
#include "Classes/VantuDisplaySurface.h"
#include "Platform/Host/HostDisplay.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Filled by the two hooks that SetUp installs. It is cleared before a step whose events matter, so
// a comparison sees the events since that clear, in order.
std::vector<std::string> g_Events;

class ClassesDisplayManager : public HeadlessShellTest
{
protected:
    // The device comes first because OpenDevice resets the shell's state and the surfaces need a
    // current context. The view gets its size before the main display is created on it.
    void SetUp() override
    {
        // The surfaces are real GL objects of a headless OpenGL ES 3 device.
        Host::DisplayOptions options;
        options.headless = true;
        ASSERT_NO_FATAL_FAILURE(OpenDevice(options));
        ResetScreenVariables();
        g_Events.clear();
        // The hook flattens the list of screens into one string, so screens 0 and 1 are recorded
        // as "displays 0 1" and a single comparison covers both the ids and their order.
        GetPlayerScriptingHooks().recreateDisplayList = [](const intptr_t* screens, int count)
        {
            std::string list = "displays";
            for (int i = 0; i < count; ++i)
                list += " " + std::to_string(screens[i]);
            g_Events.push_back(list);
        };
        GetPlayerEngineHooks().surfaceWillChange = [](RenderSurfaceBase*, RenderSurfaceBase*)
        { g_Events.push_back("surface will change"); };
        // 320 x 480 points at scale 2 make the 640 x 960 pixels that the tests expect of the main
        // screen's system surface.
        m_MainView.boundsWidth = 320;
        m_MainView.boundsHeight = 480;
        m_MainView.contentScaleFactor = 2.0;
        DisplayManager::Initialize({ScreenInfo{0, 320, 480, 2.0}});
        // The connection works on the fixture's own window and view through these pointers, which
        // is why a test can resize m_MainView later and have the next rebuild notice it.
        DisplayManager::Instance().MainDisplay()->CreateWithWindowAndView(&m_MainWindow, &m_MainView);
    }
    // CloseDevice destroys the display manager while the window and view it points to still exist.
    // The hooks are process-wide, so they are emptied to keep later tests from recording into
    // g_Events.
    void TearDown() override
    {
        CloseDevice();
        GetPlayerScriptingHooks().recreateDisplayList = nullptr;
        GetPlayerEngineHooks() = PlayerEngineHooks();
        ResetScreenVariables();
    }

    // Registers the shell's services: the engine counts the displays through them.
    VantuAppController m_Controller{m_Host};
    DisplayWindow m_MainWindow;
    DisplayView m_MainView;
};

// Each row of the table starts from the surface the row before it left behind, so the rows cannot
// be reordered, removed or run alone without changing the expected counts.
TEST_F(ClassesDisplayManager, ARebuildRemakesOnlyWhatItsChangesNeed)
{
    DisplayConnection& main = *DisplayManager::Instance().MainDisplay();
    EXPECT_EQ(main.ScreenWidth(), 640) << "the view's bounds in pixels";
    EXPECT_EQ(main.Surface(), nullptr) << "no record before the first rebuild";

    struct Case
    {
        const char* what;
        bool msaaSupported;
        // In order: samples, rendering width and height, sRGB, no depth and stencil, texture
        // cache. A size of -1 or 0 gives the screen's own size.
        RenderingSurfaceParams params;
        // How much each counter must grow in this row, not its total.
        int system, target, depth, engineBuffers;
        uint32_t renderWidth;
        int32_t sampleCount;
    };
    // Going from 0 to 4 samples shows the scheme: without multisampling support the request
    // changes nothing and the sample count stays 0; with support the target, depth and engine
    // buffers are each remade once, while the system surface is kept.
    const Case cases[] = {
        {"first build", false, {0, -1, -1, 0, 0, 0}, 1, 1, 1, 1, 640, 0},
        {"the same again", false, {0, -1, -1, 0, 0, 0}, 0, 0, 0, 0, 640, 0},
        {"the screen's size given explicitly", false, {0, 640, 960, 0, 0, 0}, 0, 0, 0, 0, 640, 0},
        {"samples without multisampling", false, {4, -1, -1, 0, 0, 0}, 0, 0, 0, 0, 640, 0},
        {"samples with multisampling", true, {4, -1, -1, 0, 0, 0}, 0, 1, 1, 1, 640, 4},
        // The engine's depth surface is rewrapped around the new storage.
        {"no depth and stencil", true, {4, -1, -1, 0, 1, 0}, 0, 0, 1, 1, 640, 4},
        {"sRGB alone", true, {4, -1, -1, 1, 1, 0}, 0, 0, 0, 0, 640, 4},
        {"a texture cache", true, {4, -1, -1, 1, 1, 1}, 0, 1, 0, 1, 640, 4},
        {"a smaller rendering size", true, {4, 320, 480, 1, 1, 1}, 0, 1, 1, 1, 320, 4},
        {"back to the screen's size", true, {4, 0, 0, 1, 1, 1}, 0, 1, 1, 1, 640, 4},
    };
    for (const Case& c : cases)
    {
        GetShellState().msaaSupported = c.msaaSupported;
        // Held as a copy, so these numbers stay put while RecreateSurface raises the connection's
        // own counters.
        const DisplayConnection::Rebuilds before = main.GetRebuilds();
        main.RecreateSurface(c.params);
        const DisplayConnection::Rebuilds& after = main.GetRebuilds();
        EXPECT_EQ(after.system - before.system, c.system) << c.what;
        EXPECT_EQ(after.target - before.target, c.target) << c.what;
        EXPECT_EQ(after.depth - before.depth, c.depth) << c.what;
        EXPECT_EQ(after.engineBuffers - before.engineBuffers, c.engineBuffers) << c.what;
        // Fatal, because the lines below dereference the record.
        ASSERT_NE(main.Surface(), nullptr);
        EXPECT_EQ(main.Surface()->renderWidth, c.renderWidth) << c.what;
        EXPECT_EQ(main.Surface()->sampleCount, c.sampleCount) << c.what;
        // The system surface keeps the screen's 640 x 960 pixels in every row, even when the
        // engine renders at 320 x 480.
        EXPECT_EQ(main.Surface()->systemWidth, 640u) << c.what;
        EXPECT_EQ(main.Surface()->systemHeight, 960u) << c.what;
    }
    // The state checked here is the last row's: 4 samples, a texture cache, no depth and stencil,
    // at the screen's size.
    const VantuDisplaySurfaceGLES& surface = *main.SurfaceGLES();
    EXPECT_EQ(surface.api, 3);
    EXPECT_NE(surface.msaaFramebuffer, 0u);
    EXPECT_NE(surface.targetFramebuffer, 0u) << "a texture cache needs a target even at the screen's size";
    EXPECT_EQ(surface.depthRenderbuffer, 0u) << "no depth and stencil";

    // The view grows: the system surface follows.
    m_MainView.boundsWidth = 480;
    const DisplayConnection::Rebuilds before = main.GetRebuilds();
    // The parameters repeat the last row's, so the wider view is the only change: 480 points at
    // scale 2 give 960 pixels, and the rendering width of 0 follows along.
    main.RecreateSurface({4, 0, 0, 1, 1, 1});
    EXPECT_EQ(main.GetRebuilds().system - before.system, 1);
    EXPECT_EQ(main.Surface()->systemWidth, 960u);
    EXPECT_EQ(main.Surface()->renderWidth, 960u);
}

TEST_F(ClassesDisplayManager, AnExternalScreenGetsItsSurfaceOnFirstUseAndItsResolutionAfterAPresent)
{
    DisplayManager& manager = DisplayManager::Instance();
    EXPECT_EQ(VantuDisplayCount(), 1);
    // At scale 1.0 the points equal the pixels, so the size query below must answer 800 x 600.
    manager.ScreenDidConnect(ScreenInfo{1, 800, 600, 1.0});
    EXPECT_EQ(g_Events, std::vector<std::string>{"displays 0 1"});
    EXPECT_EQ(VantuDisplayCount(), 2);
    EXPECT_TRUE(VantuDisplayAvailable(1));
    DisplayConnection& external = *manager.Display(1);
    EXPECT_EQ(external.View(), nullptr) << "a window and view only when the engine asks";

    int width = 0;
    int height = 0;
    // Asking for the size is what creates the window, view and surface of an external screen;
    // until then the connection is only listed.
    VantuDisplaySurfaceSize(1, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    ASSERT_NE(external.View(), nullptr);
    EXPECT_TRUE(external.View()->renderingView);
    EXPECT_FALSE(external.Window()->hidden) << "shown at once";
    const DisplayConnection::Rebuilds built = external.GetRebuilds();
    VantuDisplaySurfaceSize(1, &width, &height);
    EXPECT_EQ(external.GetRebuilds().system, built.system) << "asked again, nothing is rebuilt";

    // This only notes the request. The surface keeps its 800 pixels and is marked for recreation
    // until the next Present rebuilds it at 400 x 300.
    VantuDisplaySetRenderingResolution(1, 400, 300);
    EXPECT_EQ(external.Surface()->renderWidth, 800u) << "not before the next present";
    EXPECT_TRUE(external.NeedRecreateSurface());
    manager.Present();
    EXPECT_FALSE(external.NeedRecreateSurface());
    EXPECT_EQ(external.Surface()->renderWidth, 400u);
    EXPECT_EQ(external.Surface()->renderHeight, 300u);
    EXPECT_EQ(external.RequestedRenderingWidth(), 400.0);
    EXPECT_EQ(external.PresentCount(), 1);
    // This test never rebuilds the main display, so it has no surface record to present.
    EXPECT_EQ(manager.MainDisplay()->PresentCount(), 0) << "a display without a record presents nothing";

    // The main screen's resolution goes to the engine.
    testing::internal::CaptureStdout();
    VantuDisplaySetRenderingResolution(0, 160, 240);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Requesting Resolution: 160x240\n");
    EXPECT_FALSE(manager.MainDisplay()->NeedRecreateSurface());

    // Unknown screens give zeros and change nothing.
    width = height = 5;
    // A non-null address that is never dereferenced: the null found after the call proves that the
    // output was written.
    RenderSurfaceBase* color = reinterpret_cast<RenderSurfaceBase*>(&width);
    VantuDisplaySurfaceSize(3, &width, &height);
    VantuDisplaySurfaceBuffers(3, &color, nullptr);
    VantuDisplaySetRenderingResolution(3, 10, 10);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(color, nullptr);
    EXPECT_EQ(VantuDisplayCount(), 2);

    // Disconnection: the engine lets go first, then learns the new list.
    g_Events.clear();
    manager.ScreenDidDisconnect(1);
    EXPECT_EQ(g_Events, (std::vector<std::string>{"surface will change", "displays 0"}));
    EXPECT_FALSE(VantuDisplayAvailable(1));
    EXPECT_EQ(VantuDisplayCount(), 1);
    g_Events.clear();
    // Screen 0 is the main screen, and a disconnection naming it leaves the count at 1.
    manager.ScreenDidDisconnect(0);
    EXPECT_EQ(VantuDisplayCount(), 1) << "the main screen stays";
}
}  // namespace

namespace
{
// The colour at the middle of a framebuffer, as 0xRRGGBBAA.
uint32_t MiddlePixel(uint32_t framebuffer, int width, int height)
{
    // Starts at zero, so a read that GL rejects returns 0, which matches none of the expected
    // colours.
    uint8_t rgba[4] = {};
    // The framebuffer stays bound afterwards, here and in Complete, so the test calls
    // PrepareFrameRendering before each clear to direct drawing back to the engine's surface.
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gGles.glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return (uint32_t(rgba[0]) << 24) | (uint32_t(rgba[1]) << 16) | (uint32_t(rgba[2]) << 8) | rgba[3];
}

bool Complete(uint32_t framebuffer)
{
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return gGles.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
}  // namespace

TEST_F(ClassesDisplayManager, TheEngineRendersIntoTheSurfacesAndATargetIsCopiedToTheScreen)
{
    // OpenDevice left the shell's state at its defaults, so the capabilities have to be filled in
    // before the first surface is built: msaaSupported decides whether requested samples are
    // honoured.
    InitRenderingGLES();
    const ShellState& shell = GetShellState();
    EXPECT_TRUE(shell.msaaSupported && shell.discardSupported && shell.packedDepthStencilSupported)
        << "OpenGL ES 3 has all three";

    DisplayConnection& main = *DisplayManager::Instance().MainDisplay();
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};

    // At the screen's size the engine draws straight into the system surface.
    main.RecreateSurface({0, -1, -1, 0, 0, 0});
    // This reference is used through all the rebuilds below, so the test relies on the record
    // being updated in place rather than replaced.
    VantuDisplaySurfaceGLES& s = *main.SurfaceGLES();
    EXPECT_EQ(s.colorFormat, 0x8058u);
    EXPECT_EQ(s.depthFormat, 0x88F0u);
    EXPECT_EQ(s.targetFramebuffer, 0u);
    // With no separate target there is a single pair of engine buffers, the render pair. The
    // system pair appears once a target stands between the engine and the screen.
    EXPECT_EQ(s.systemColorBuffer, nullptr);
    EXPECT_EQ(s.systemDepthBuffer, nullptr);
    ASSERT_NE(s.renderColorBuffer, nullptr);
    ASSERT_NE(s.renderDepthBuffer, nullptr);
    EXPECT_EQ(s.renderColorBuffer->width, 640);
    EXPECT_TRUE(Complete(s.systemFramebuffer));
    DisplayManager::Instance().PrepareFrameRendering();
    m_Device->Clear(7, green, 1.0f, 0);
    EXPECT_EQ(MiddlePixel(s.systemFramebuffer, 640, 960), 0x00FF00FFu);

    // A smaller rendering size: the engine draws into the target, and the
    // present copies it, scaled, into the system surface.
    main.RecreateSurface({0, 320, 480, 0, 0, 0});
    ASSERT_NE(s.targetFramebuffer, 0u);
    EXPECT_TRUE(Complete(s.targetFramebuffer));
    ASSERT_NE(s.systemColorBuffer, nullptr);
    ASSERT_NE(s.systemDepthBuffer, nullptr);
    EXPECT_EQ(s.renderColorBuffer->width, 320);
    EXPECT_EQ(s.systemColorBuffer->width, 640);
    DisplayManager::Instance().PrepareFrameRendering();
    // Red, because the previous step left green in the system surface: old pixels cannot pass for
    // a successful copy. The multisampled step returns to green for the same reason.
    m_Device->Clear(7, red, 1.0f, 0);
    EXPECT_EQ(MiddlePixel(s.targetFramebuffer, 320, 480), 0xFF0000FFu);
    PreparePresentGLES(&s);
    EXPECT_EQ(MiddlePixel(s.systemFramebuffer, 640, 960), 0xFF0000FFu);

    // Multisampled with no depth: the engine gets a depth surface without
    // storage, and the resolve reaches the target.
    main.RecreateSurface({4, 320, 480, 0, 1, 0});
    EXPECT_EQ(s.depthRenderbuffer, 0u);
    ASSERT_NE(s.msaaFramebuffer, 0u);
    EXPECT_TRUE(Complete(s.msaaFramebuffer));
    DisplayManager::Instance().PrepareFrameRendering();
    m_Device->Clear(1, green, 1.0f, 0);
    PreparePresentGLES(&s);
    EXPECT_EQ(MiddlePixel(s.systemFramebuffer, 640, 960), 0x00FF00FFu);
    // GL holds an error until it is read, so this one check also reports errors raised by earlier
    // calls.
    EXPECT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR);
}
