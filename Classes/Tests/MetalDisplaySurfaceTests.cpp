/*
 * Runs whole frames through the shell's displays and the engine's Metal device, and checks the
 * textures made, the order of the Metal calls and what each layer showed. MetalKit writes its
 * calls to a text trace, which the tests clear and then search. Frames are committed without
 * waiting, so WaitForFrames comes before a check on shown or completed frames. The shell state,
 * engine hooks and current device are global, and TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/DisplayManager.h"
#include "Classes/MetalShellServices.h"
#include "Classes/ShellState.h"
#include "Classes/VantuDisplaySurface.h"
#include "Platform/Metal/MetalKit.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// A global because the hook is a lambda without captures. It tells whether the engine was asked to
// let go of a display's surfaces.
int g_SurfaceWillChangeCalls = 0;

// The shell with Metal selected, a 64x32 main screen and a 40x20 external
// one, and the Metal device over the shell's kit objects.
class ClassesMetalDisplay : public testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from a default state, so that settings left by other tests cannot choose the
        // surfaces' format or samples.
        GetShellState() = ShellState();
        GetShellState().selectedRenderingAPI = apiMetal;
        GetShellState().msaaSupported = true;
        g_SurfaceWillChangeCalls = 0;
        GetPlayerEngineHooks().surfaceWillChange = [](RenderSurfaceBase*, RenderSurfaceBase*)
        { ++g_SurfaceWillChangeCalls; };
        // Must come before the device is created, since the device is built over the Metal objects
        // the shell makes here.
        VantuSetUpMetal();
        ConsoleCapture quiet;
        m_Device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        ASSERT_NE(m_Device, nullptr);
        // Kept so that TearDown can make the earlier device current again before this one is
        // deleted.
        m_Previous = GetRealGfxDevice();
        SetRealGfxDevice(m_Device);
        MakeDisplays();
    }
    void TearDown() override
    {
        // This is the main display's command queue, and it is null when no surface was made.
        // Frames still running use the textures and the device, so they must finish before
        // anything below is destroyed.
        if (VantuGetMainDisplaySurface() != nullptr)
            VantuGetMainDisplaySurface()->WaitIdle();
        // Displays first, then the device, then the shell's Metal objects: the reverse of SetUp,
        // because each is built on the one after it.
        DisplayManager::Destroy();
        SetRealGfxDevice(m_Previous);
        VANTU_DELETE(m_Device, kMemGfxDevice);
        VantuTearDownMetal();
        GetPlayerEngineHooks() = PlayerEngineHooks();
        GetShellState() = ShellState();
    }

    // Also called in the middle of a test to start over, hence the destroy first. New displays
    // mean new layers, so drawable names and shown counts begin at zero again.
    void MakeDisplays()
    {
        DisplayManager::Destroy();
        m_MainView = DisplayView();
        m_MainView.boundsWidth = 64;
        m_MainView.boundsHeight = 32;
        DisplayManager::Initialize({ScreenInfo{0, 64, 32, 1.0}, ScreenInfo{1, 40, 20, 1.0}});
        // Only the main screen gets a window and a view here. The external one stays out of the
        // frame until a test asks for its size.
        DisplayManager::Instance().MainDisplay()->CreateWithWindowAndView(&m_MainWindow, &m_MainView);
        // Last, so that the trace a test reads holds nothing from the set-up.
        MetalKit::ClearTrace();
    }
    DisplayConnection& Main() { return *DisplayManager::Instance().MainDisplay(); }
    DisplayConnection& External() { return *DisplayManager::Instance().Display(1); }

    // One frame as the frame driver runs it; the device starts the displays'
    // frames and presents through the shell.
    void RunFrame()
    {
        DisplayManager::Instance().PrepareFrameRendering();
        m_Device->BeginFrame();
        m_Device->EndFrame();
        m_Device->PresentFrame();
        DisplayManager::Instance().TeardownRendering();
    }
    // RunFrame returns once the frame is committed, not when it has completed. Shown counts and
    // completed frame numbers are settled only after this wait.
    void WaitForFrames() { VantuGetMainDisplaySurface()->WaitIdle(); }

    // Picks out the lines that begin with one of the prefixes, in trace order, so the result can
    // be compared as a sequence. A line that matched two prefixes would be listed twice.
    static std::vector<std::string> TraceOf(std::initializer_list<const char*> prefixes)
    {
        std::vector<std::string> found;
        for (const std::string& line : MetalKit::TraceLines())
            for (const char* prefix : prefixes)
                if (line.rfind(prefix, 0) == 0)
                    found.push_back(line);
        return found;
    }
    // Matches anywhere in a line and looks at everything since the last ClearTrace, so it proves
    // that a call was made but not when.
    static bool TraceHas(const std::string& text)
    {
        for (const std::string& line : MetalKit::TraceLines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    GfxDeviceMetal* m_Device = nullptr;
    GfxDevice* m_Previous = nullptr;
    DisplayWindow m_MainWindow;
    DisplayView m_MainView;
};

void ExpectTexture(const MetalKit::Texture* texture, uint32_t type, uint32_t format, uint32_t samples, uint32_t width,
                   uint32_t height, const char* what)
{
    // A fatal check in a helper returns from the helper alone. It guards the reads below, and the
    // calling test carries on.
    ASSERT_NE(texture, nullptr) << what;
    EXPECT_EQ(texture->TextureType(), type) << what;
    EXPECT_EQ(texture->GetPixelFormat(), format) << what;
    EXPECT_EQ(texture->SampleCount(), samples) << what;
    EXPECT_EQ(texture->Width(), width) << what;
    EXPECT_EQ(texture->Height(), height) << what;
}

TEST_F(ClassesMetalDisplay, SurfacesFollowSizeSamplesAndColourSpace)
{
    struct Case
    {
        const char* what;
        int width, height, samples, srgb;
    };
    // A width and height of -1 stand for the screen's own size. The rows cover rendering straight
    // to the drawable and through a smaller target, each with and without multisampling.
    const Case cases[] = {
        {"the screen's size", -1, -1, 0, 0},
        {"the screen's size, 4 samples", 64, 32, 4, 0},
        {"smaller, sRGB", 32, 16, 0, 1},
        {"smaller, 4 samples, sRGB", 32, 16, 4, 1},
    };
    for (const Case& c : cases)
    {
        // Fresh displays for each row, so that the drawable is number 0 and the layer has shown
        // exactly one frame every time.
        MakeDisplays();
        Main().RecreateSurface({c.samples, c.width, c.height, c.srgb, 0, 0});
        const VantuDisplaySurfaceMTL& s = *Main().SurfaceMTL();
        // Rendering at the screen's size needs no texture in between, so 32 wide is what calls for
        // targetColorRT and the separate system buffers.
        const bool smaller = c.width == 32;
        const uint32_t w = smaller ? 32 : 64, h = smaller ? 16 : 32;
        const uint32_t format = c.srgb ? MetalKit::kPixelFormatBGRA8UnormSRGB : MetalKit::kPixelFormatBGRA8Unorm;
        EXPECT_EQ(s.colorFormat, format) << c.what;
        ASSERT_TRUE(s.layer) << c.what;
        EXPECT_EQ(s.layer->GetPixelFormat(), format) << c.what;
        EXPECT_FALSE(s.layer->FramebufferOnly()) << c.what;
        EXPECT_TRUE(s.layer->DrawsAsynchronously()) << c.what;
        EXPECT_FALSE(s.layer->PresentsWithTransaction()) << c.what;
        EXPECT_EQ(s.layer->GetDevice(), VantuGetMetalDevice()) << c.what;
        EXPECT_EQ(s.layer->BackgroundColor()[3], 1.0) << c.what;
        // The drawable keeps the screen's 64 even when the engine renders 32 wide. The scaling
        // happens when the target is drawn into it.
        EXPECT_EQ(s.layer->DrawableWidth(), 64.0) << c.what;
        EXPECT_EQ(bool(s.targetColorRT), smaller) << c.what;
        if (smaller)
        {
            ExpectTexture(s.targetColorRT.Get(), MetalKit::kTextureType2D, format, 1, w, h, c.what);
            EXPECT_EQ(s.targetColorRT->GetLabel(), "targetColorRT");
        }
        EXPECT_EQ(bool(s.targetAAColorRT), c.samples == 4) << c.what;
        if (c.samples == 4)
        {
            ExpectTexture(s.targetAAColorRT.Get(), MetalKit::kTextureType2DMultisample, format, 4, w, h, c.what);
            EXPECT_EQ(s.targetAAColorRT->GetLabel(), "targetAAColorRT");
        }
        // Attachments of one pass must agree in sample count, so depth and stencil follow the
        // colour texture: 4 samples and the multisample type, or 1 and plain 2D.
        const uint32_t depthType = c.samples == 4 ? MetalKit::kTextureType2DMultisample : MetalKit::kTextureType2D;
        const uint32_t depthSamples = c.samples == 4 ? 4 : 1;
        ExpectTexture(s.depthTexture.Get(), depthType, MetalKit::kPixelFormatDepth32Float, depthSamples, w, h, c.what);
        ExpectTexture(s.stencilTexture.Get(), depthType, MetalKit::kPixelFormatStencil8, depthSamples, w, h, c.what);
        EXPECT_NE(s.renderColorBuffer, nullptr) << c.what;
        EXPECT_NE(s.renderDepthBuffer, nullptr) << c.what;
        EXPECT_EQ(s.systemColorBuffer != nullptr, smaller) << c.what;
        EXPECT_EQ(s.systemDepthBuffer != nullptr, smaller) << c.what;
        // Depth and stencil are two textures behind one engine surface: depth in the first slot,
        // stencil in the second.
        EXPECT_EQ(static_cast<RenderSurfaceMetal*>(s.renderDepthBuffer)->mainTexture, s.depthTexture) << c.what;
        EXPECT_EQ(static_cast<RenderSurfaceMetal*>(s.renderDepthBuffer)->secondTexture, s.stencilTexture) << c.what;

        RunFrame();
        WaitForFrames();
        const RenderSurfaceMetal& color = *static_cast<RenderSurfaceMetal*>(s.renderColorBuffer);
        if (smaller)
        {
            // The engine drew into the target; the drawable became the
            // system surface and the target was drawn into it.
            EXPECT_EQ(color.mainTexture, c.samples == 4 ? s.targetAAColorRT : s.targetColorRT) << c.what;
            EXPECT_EQ(static_cast<RenderSurfaceMetal*>(s.systemColorBuffer)->mainTexture->GetLabel(),
                      "display 0 drawableTexture0")
                << c.what;
            EXPECT_TRUE(TraceHas("renderCommandEncoder color0=display 0 drawableTexture0 level=0 slice=0 load=Clear"))
                << c.what;
            EXPECT_TRUE(TraceHas("setFragmentTexture targetColorRT index=0")) << c.what;
        }
        else if (c.samples == 4)
        {
            // At full size with 4 samples the engine draws to the multisampled texture, and the
            // drawable takes the second slot directly, with no target between them.
            EXPECT_EQ(color.mainTexture, s.targetAAColorRT) << c.what;
            EXPECT_EQ(color.secondTexture->GetLabel(), "display 0 drawableTexture0") << c.what;
        }
        else
        {
            EXPECT_EQ(color.mainTexture->GetLabel(), "display 0 drawableTexture0") << c.what;
        }
        // Can fail only for the full-size rows: there the extra draw from the target to the
        // drawable must not happen.
        EXPECT_FALSE(TraceHas("setFragmentTexture targetColorRT") && !smaller) << c.what;
        EXPECT_TRUE(TraceHas("presentDrawable display 0 drawable0")) << c.what;
        EXPECT_EQ(s.layer->LastShown().count, 1) << c.what;
        EXPECT_FALSE(s.drawable) << "let go at the end of the frame";
    }
}

TEST_F(ClassesMetalDisplay, FramesRunInOrderOverEveryDisplayAndReportTheirNumbers)
{
    int width = 0, height = 0;
    // Asking for the size is the one step the test takes to bring the external display up. Without
    // it frames would run on the main display alone.
    VantuDisplaySurfaceSize(1, &width, &height);
    EXPECT_EQ(width, 40);
    Main().RecreateSurface({0, -1, -1, 0, 0, 0});
    EXPECT_EQ(VantuGetMainDisplaySurface(), Main().SurfaceMTL()->commandQueue.Get());
    EXPECT_NE(Main().SurfaceMTL()->commandQueue, External().SurfaceMTL()->commandQueue);
    MetalKit::ClearTrace();

    // Read before the frame runs, so the number the frame should get is known beforehand and not
    // taken from the result.
    const int32_t first = CurrentFrameNumberMTL() + 1;
    RunFrame();
    // Both drawables are fetched before either is presented, and one commit covers both displays,
    // so they change together.
    const std::vector<std::string> expected = {
        "nextDrawable display 0 drawable0",
        "nextDrawable display 1 drawable0",
        "presentDrawable display 0 drawable0",
        "presentDrawable display 1 drawable0",
        "commit",
    };
    EXPECT_EQ(TraceOf({"nextDrawable", "presentDrawable", "commit"}), expected);
    EXPECT_EQ(CurrentFrameNumberMTL(), first);

    // Frames committed without waiting complete with their own numbers.
    for (int i = 0; i < 20; ++i)
        RunFrame();
    WaitForFrames();
    EXPECT_EQ(m_Device->GetConstantRing().CompletedFrame(), first + 20);
    EXPECT_EQ(External().SurfaceMTL()->layer->LastShown().count, 21);
    // Every display had a drawable in every frame, so the engine never had to drop a surface.
    EXPECT_EQ(g_SurfaceWillChangeCalls, 0);
}

TEST_F(ClassesMetalDisplay, ADisplayWithoutADrawableSitsTheFrameOut)
{
    int width = 0, height = 0;
    VantuDisplaySurfaceSize(1, &width, &height);
    Main().RecreateSurface({0, -1, -1, 0, 0, 0});
    MetalKit::Layer& layer = *External().SurfaceMTL()->layer.Get();
    // Three is the layer's whole pool. Holding the references leaves none for the frame, which is
    // how the display comes to miss it.
    MetalKit::Ref<MetalKit::Drawable> held[3] = {layer.NextDrawable(), layer.NextDrawable(), layer.NextDrawable()};
    MetalKit::ClearTrace();

    RunFrame();
    WaitForFrames();
    EXPECT_EQ(g_SurfaceWillChangeCalls, 1) << "the engine lets go of that display's surfaces";
    EXPECT_TRUE(TraceHas("nextDrawable none for display 1"));
    EXPECT_TRUE(TraceHas("presentDrawable display 0 drawable0"));
    EXPECT_FALSE(TraceHas("presentDrawable display 1"));
    // The main display still presents in the same frame, so one display without a drawable does
    // not hold up the other.
    EXPECT_EQ(layer.LastShown().count, 0);

    // A drawable back in the pool: the display takes part again.
    held[0].Reset();
    RunFrame();
    WaitForFrames();
    EXPECT_EQ(layer.LastShown().count, 1);
}

TEST_F(ClassesMetalDisplay, AResolutionRequestAppliesAfterThePresentAndDepthTogglesRewrap)
{
    int width = 0, height = 0;
    VantuDisplaySurfaceSize(1, &width, &height);
    Main().RecreateSurface({0, -1, -1, 0, 0, 0});
    DisplayConnection& external = External();

    // Only noted by this call. Changing the size at once would swap textures under a frame being
    // drawn, so the display still reports 40 until a frame has been presented.
    VantuDisplaySetRenderingResolution(1, 20, 10);
    EXPECT_EQ(external.Surface()->renderWidth, 40u) << "not before the next present";
    RunFrame();
    EXPECT_EQ(external.Surface()->renderWidth, 20u);
    EXPECT_EQ(external.Surface()->renderHeight, 10u);
    // 20 x 10 is smaller than the 40 x 20 screen, so the external display now needs a target of
    // its own.
    EXPECT_TRUE(external.SurfaceMTL()->targetColorRT);

    // The same size again rebuilds nothing.
    const DisplayConnection::Rebuilds before = external.GetRebuilds();
    VantuDisplaySetRenderingResolution(1, 20, 10);
    RunFrame();
    EXPECT_EQ(external.GetRebuilds().target, before.target);
    EXPECT_EQ(external.GetRebuilds().depth, before.depth);
    EXPECT_EQ(external.GetRebuilds().engineBuffers, before.engineBuffers);

    // Switching depth and stencil off remakes the depth storage and the
    // engine's depth surface wraps the new textures.
    external.RecreateSurface({0, 20, 10, 0, 1, 0});
    EXPECT_EQ(external.GetRebuilds().depth, before.depth + 1);
    EXPECT_EQ(external.GetRebuilds().engineBuffers, before.engineBuffers + 1);
    const VantuDisplaySurfaceMTL& s = *external.SurfaceMTL();
    // The engine's surface must point at the new texture. Keeping the old wrapper would leave it
    // drawing into depth storage the display has replaced.
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(s.renderDepthBuffer)->mainTexture, s.depthTexture);
    WaitForFrames();
}
}  // namespace
