#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/DisplayManager.h"
#include "Classes/Tests/HeadlessShellTestSupport.h"
#include "Classes/RenderPluginHandler.h"
#include "Classes/VantuAppController.h"
#include "Classes/VantuDisplaySurface.h"
#include "Platform/Host/HostDisplay.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
std::vector<std::string> g_PluginCalls;

// A plug-in that records the calls it implements under its name.
struct RecordingPlugin : RenderPluginHandler
{
    explicit RecordingPlugin(std::string name, bool everything = true) : m_Name(std::move(name))
    {
        onFrameResolved = [this]() { g_PluginCalls.push_back(m_Name + " frameResolved"); };
        if (!everything)
            return;
        onBeforeMainDisplaySurfaceRecreate = [this](RenderingSurfaceParams*)
        { g_PluginCalls.push_back(m_Name + " before"); };
        onAfterMainDisplaySurfaceRecreate = [this]() { g_PluginCalls.push_back(m_Name + " after"); };
        didEnterBackground = [this]() { g_PluginCalls.push_back(m_Name + " background"); };
        willResignActive = [this]() { g_PluginCalls.push_back(m_Name + " resign"); };
    }
    void mainDisplayInited(VantuDisplaySurfaceBase* surface) override
    {
        g_PluginCalls.push_back(m_Name + " inited");
        RenderPluginHandler::mainDisplayInited(surface);
    }
    std::string m_Name;
};

// The controller over a headless OpenGL ES device and a 64x32 main display.
class ClassesRenderPlugin : public HeadlessShellTest
{
protected:
    void SetUp() override
    {
        Host::DisplayOptions options;
        options.headless = true;
        ASSERT_NO_FATAL_FAILURE(OpenDevice(options));
        ResetScreenVariables();
        g_PluginCalls.clear();
        m_Controller = VANTU_NEW(VantuAppController, kMemDefault, m_Host);
        VantuView& view = m_Controller->GetView();
        view.SetContentScaleFactor(1.0);
        view.OnUpdateSurfaceSize(64, 32);
        DisplayManager::Initialize({ScreenInfo{0, 64, 32, 1.0}});
        DisplayManager::Instance().MainDisplay()->CreateWithWindowAndView(&m_Controller->GetWindow(), &view);
        DisplayManager::Instance().MainDisplay()->SetHost(&m_Host);
    }
    void TearDown() override
    {
        VANTU_DELETE(m_Controller, kMemDefault);
        CloseDevice();
        ResetScreenVariables();
    }
    const VantuDisplaySurfaceBase* MainSurface() const { return DisplayManager::Instance().MainDisplay()->Surface(); }

    VantuAppController* m_Controller = nullptr;
};

TEST_F(ClassesRenderPlugin, ThePluginAttachedOnceGraphicsAreUpShapesTheMainSurface)
{
    RecordingPlugin plugin("p");
    bool halved = false;
    // Halves the width of the first rebuild only.
    plugin.onBeforeMainDisplaySurfaceRecreate = [&halved](RenderingSurfaceParams* params)
    {
        g_PluginCalls.push_back("p before");
        if (!halved)
            params->renderWidth /= 2;
        halved = true;
    };
    m_Controller->shouldAttachRenderDelegate = [this, &plugin]() { m_Controller->SetRenderDelegate(&plugin); };
    // The engine's rendering size, as the device's set-up requests it.
    GetScreenVariables().requestedWidth = 64;
    GetScreenVariables().requestedHeight = 32;
    m_Controller->CallbackGfxInited();
    ASSERT_NE(MainSurface(), nullptr);
    EXPECT_EQ(plugin.mainDisplaySurface, MainSurface()) << "the main record";
    EXPECT_TRUE(plugin.RegisteredForLifeCycle());
    EXPECT_EQ(g_PluginCalls, (std::vector<std::string>{"p inited", "p before", "p after"}));
    EXPECT_EQ(MainSurface()->renderWidth, 32u) << "the plug-in's width";
    EXPECT_EQ(MainSurface()->screenshotAllowed, 1);

    // The next check finds the engine's size differs and rebuilds with it.
    g_PluginCalls.clear();
    m_Controller->GetView().RecreateGLESSurfaceIfNeeded();
    EXPECT_EQ(MainSurface()->renderWidth, 64u);
    EXPECT_EQ(g_PluginCalls, (std::vector<std::string>{"p before", "p after"}));
    g_PluginCalls.clear();
    m_Controller->GetView().RecreateGLESSurfaceIfNeeded();
    EXPECT_TRUE(g_PluginCalls.empty()) << "nothing changed: no rebuild";

    // Each resolved frame is told.
    DisplayManager::Instance().Present();
    EXPECT_EQ(g_PluginCalls, std::vector<std::string>{"p frameResolved"});
    m_Controller->SetRenderDelegate(nullptr);
}

TEST_F(ClassesRenderPlugin, TheArrayForwardsInOrderOnlyWhatEachElementImplements)
{
    RecordingPlugin first("a");
    RecordingPlugin onlyFrames("b", false);
    RenderPluginHandlerArray array;
    array.delegateArray = {&first, &onlyFrames};
    EXPECT_FALSE(array.didFinishLaunching) << "attached after launch";
    m_Controller->SetRenderDelegate(&array);
    m_Controller->CallbackGfxInited();
    EXPECT_EQ(g_PluginCalls, (std::vector<std::string>{"a inited", "b inited", "a before", "a after"}));
    EXPECT_EQ(first.mainDisplaySurface, MainSurface());
    EXPECT_EQ(onlyFrames.mainDisplaySurface, MainSurface());

    g_PluginCalls.clear();
    DisplayManager::Instance().Present();
    m_Controller->DidEnterBackground();
    m_Controller->WillEnterForeground();
    // The first element is a listener itself too: it hears the notification
    // directly and through the array.
    EXPECT_EQ(g_PluginCalls,
              (std::vector<std::string>{"a frameResolved", "b frameResolved", "a background", "a background"}));
    m_Controller->SetRenderDelegate(nullptr);
}

TEST_F(ClassesRenderPlugin, AnEmptyArrayIsStillAListenerOfTheFiveNotifications)
{
    RenderPluginHandlerArray array;
    array.mainDisplayInited(nullptr);
    EXPECT_TRUE(array.RegisteredForLifeCycle());
    EXPECT_TRUE(array.didBecomeActive && array.willResignActive && array.didEnterBackground &&
                array.willEnterForeground && array.willTerminate);
    // An element added later hears them through the array; it may take
    // itself out of the array while being called.
    RecordingPlugin late("late");
    late.didEnterBackground = [&array]()
    {
        g_PluginCalls.push_back("late background");
        array.delegateArray.clear();
    };
    array.delegateArray = {&late, &late};
    m_Controller->DidEnterBackground();
    EXPECT_EQ(g_PluginCalls, (std::vector<std::string>{"late background", "late background"}))
        << "the walk goes over the array as it was";
}

TEST_F(ClassesRenderPlugin, AReplacedDelegateHearsNothingMore)
{
    RecordingPlugin replaced("old");
    RecordingPlugin current("new");
    m_Controller->SetRenderDelegate(&replaced);
    m_Controller->CallbackGfxInited();
    EXPECT_TRUE(replaced.RegisteredForLifeCycle());
    m_Controller->SetRenderDelegate(&current);
    EXPECT_FALSE(replaced.RegisteredForLifeCycle());
    current.mainDisplayInited(nullptr);
    g_PluginCalls.clear();
    m_Controller->WillResignActive();
    DisplayManager::Instance().Present();
    EXPECT_EQ(g_PluginCalls, (std::vector<std::string>{"new resign", "new frameResolved"}));
    m_Controller->SetRenderDelegate(nullptr);
    EXPECT_FALSE(current.RegisteredForLifeCycle());
}
}  // namespace
