#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/GLESContextServices.h"
#include "Classes/VantuAppController.h"
#include "Platform/Host/HostDisplay.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Tests/DataFolderTestWriter.h"

namespace
{
struct RunResult
{
    int status = -1;
    // Standard output, then standard error.
    std::string output;
    std::string errors;
};

std::string ReadWholeFile(const std::string& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, read);
        std::fclose(file);
    }
    return text;
}

// Runs the player program with its standard output on a pipe (or in a
// regular file) and collects what it printed.
RunResult RunPlayer(const std::string& arguments, const std::string& environment = std::string(),
                    bool outputToFile = false)
{
    RunResult result;
    const std::string errorsPath = "/tmp/vantu-shell-errors-" + std::to_string(getpid());
    const std::string outputPath = "/tmp/vantu-shell-output-" + std::to_string(getpid());
    const std::string command = (environment.empty() ? "" : "env " + environment + " ") + VANTU_PLAYER_PROGRAM + " " +
                                arguments + " 2>'" + errorsPath + "'" + (outputToFile ? " >'" + outputPath + "'" : "");
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, read);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (outputToFile)
        result.output = ReadWholeFile(outputPath);
    result.errors = ReadWholeFile(errorsPath);
    result.output += result.errors;
    std::remove(errorsPath.c_str());
    std::remove(outputPath.c_str());
    return result;
}

std::string TemporaryBundle(const char* name)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder =
        std::string(base != nullptr ? base : "/tmp") + "/vantu-shell-" + name + "-" + std::to_string(getpid());
    std::system(("rm -rf '" + folder + "'").c_str());
    return folder;
}

class ClassesPlayerProgram : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineClassesInitialized();
        InitializeManagerClassIDs();
    }
    std::string WriteBundle(const char* name, const DataFolderDescription& description)
    {
        std::string bundle = TemporaryBundle(name);
        std::string error;
        EXPECT_TRUE(WriteDataFolder(bundle, description, error)) << error;
        m_Bundles.push_back(bundle);
        return bundle;
    }
    void TearDown() override
    {
        for (const std::string& bundle : m_Bundles)
            std::system(("rm -rf '" + bundle + "'").c_str());
    }
    std::vector<std::string> m_Bundles;
};

TEST_F(ClassesPlayerProgram, AHeadlessRunOfNFramesEndsWithStatusZero)
{
    std::string bundle = WriteBundle("good", DataFolderDescription());
    RunResult run = RunPlayer("--headless --frames 3 --data '" + bundle + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Initialize engine version: 7.1.3f1 ("), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("-> applicationWillTerminate()"), std::string::npos) << run.output;

    // Standard output on a pipe: the console lines also reach the system log,
    // which is not standard error (a terminal shows each line once); in a
    // regular file they do not reach the log either.
    EXPECT_EQ(run.errors.find("applicationWillTerminate"), std::string::npos) << run.errors;
    run = RunPlayer("--headless --frames 3 --data '" + bundle + "'", std::string(), true);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\n-> applicationWillTerminate()"), std::string::npos) << run.output;
    EXPECT_EQ(run.errors.find("applicationWillTerminate"), std::string::npos) << run.errors;
}

TEST_F(ClassesPlayerProgram, TheScriptRuntimeRunsWhenTheBundleHoldsTheEngineAssembly)
{
    // The data-folder tool writes the bundle and copies the assembly in.
    std::string bundle = TemporaryBundle("scripts");
    m_Bundles.push_back(bundle);
    const std::string write =
        std::string(VANTU_DATA_WRITER_PROGRAM) + " '" + bundle + "' '" VANTU_MANAGED_DIR "/VantuEngine.dll' 2>&1";
    ASSERT_EQ(std::system(write.c_str()), 0);
    struct stat copied;
    ASSERT_EQ(stat((bundle + "/Data/Managed/VantuEngine.dll").c_str(), &copied), 0);

    // The runtime's own assembly log shows it starting on its class library;
    // the run still ends with status 0 after cleaning it up.
    RunResult run = RunPlayer("--headless --frames 3 --data '" + bundle + "'", "MONO_LOG_LEVEL=info MONO_LOG_MASK=asm");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("mscorlib"), std::string::npos) << run.output;
    const size_t terminated = run.output.find("-> applicationWillTerminate()");
    ASSERT_NE(terminated, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Unloading domain", terminated), std::string::npos) << "cleaned up at the end";

    // Without the assembly the player runs without the runtime.
    std::string plain = WriteBundle("noscripts", DataFolderDescription());
    run = RunPlayer("--headless --frames 3 --data '" + plain + "'", "MONO_LOG_LEVEL=info MONO_LOG_MASK=asm");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("mscorlib"), std::string::npos) << run.output;
    const std::string missing = "The engine assembly '" + plain +
                                "/Data/Managed/VantuEngine.dll' does not exist; the player runs without scripts.";
    // Once on the console (the output ends with the system log's copy).
    const std::string console = run.output.substr(0, run.output.size() - run.errors.size());
    const size_t said = console.find(missing);
    EXPECT_NE(said, std::string::npos) << run.output;
    EXPECT_EQ(console.find(missing, said + 1), std::string::npos) << "said once: " << run.output;
}

TEST_F(ClassesPlayerProgram, BrokenDataFoldersEndStartUpWithStatusOne)
{
    std::string missing = TemporaryBundle("missing");
    std::string garbage = WriteBundle("garbage", DataFolderDescription());
    {
        FILE* file = std::fopen((garbage + "/Data/mainData").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("not a data file", file);
        std::fclose(file);
    }
    DataFolderDescription noBuildSettings;
    noBuildSettings.omittedSlots = {kBuildSettingsSlot};
    std::string withoutBuild = WriteBundle("nobuild", noBuildSettings);
    // Settings that allow no OpenGL ES version at all.
    DataFolderDescription noAPI;
    noAPI.prepareManager = [](int slot, Object& manager)
    {
        if (slot == kPlayerSettingsSlot)
            static_cast<PlayerSettings&>(manager).targetIOSGraphics = 1;
    };
    std::string withoutAPI = WriteBundle("noapi", noAPI);

    struct Case
    {
        std::string bundle;
        std::string expected;
    };
    const Case cases[] = {
        {missing, "No mainData file was found, quitting player!\n   engine initialization failed\n"},
        {garbage,
         "PlayerInitEngineNoGraphics settings: Could..... not preload global game manager #0   i=0\n"
         "   engine initialization failed\n"},
        {withoutBuild,
         "PlayerInitEngineNoGraphics settings: Could..... not preload global game manager #10   i=2\n"
         "   engine initialization failed\n"},
        {withoutAPI,
         "   no rendering API is allowed: the player setting targetIOSGraphics is 1 and the display's "
         "context is OpenGL ES 3\n"},
    };
    for (const Case& c : cases)
    {
        RunResult run = RunPlayer("--headless --frames 3 --data '" + c.bundle + "'");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Initialize engine version"), std::string::npos) << run.output;
    }
}

TEST_F(ClassesPlayerProgram, AScriptedInputFileIsReplayedAndABadLineStopsTheStart)
{
    std::string bundle = WriteBundle("input", DataFolderDescription());
    const std::string script = bundle + "/input.txt";
    struct Case
    {
        std::string text;
        int status;
        std::string expected;
    };
    const Case cases[] = {
        {"rate 30\n0 key d down\n3 touch 0 begin 5 5\n4 touch 0 end 5 5\n5 text typed\n29 key d up\n"
         "500 key a down\n",
         0, "-> applicationWillTerminate()"},
        {"0 key d down\n\n3 key shift down\n", 1, "   input script line 3: unknown key name 'shift'\n"},
        {"0 touch 0 move 1 1\n", 1, "   input script line 1: finger 0 is not down\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        FILE* file = std::fopen(script.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(c.text.c_str(), file);
        std::fclose(file);
        RunResult run = RunPlayer("--headless --frames 30 --data '" + bundle + "' --input-script '" + script + "'");
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        if (c.status != 0)
        {
            EXPECT_EQ(run.output.find("Initialize engine version"), std::string::npos) << run.output;
        }
        // The stored input settings are loaded, not made from code.
        EXPECT_EQ(run.output.find("creating from code 13"), std::string::npos) << run.output;
    }
    RunResult missing = RunPlayer("--headless --frames 3 --data '" + bundle + "' --input-script '" + bundle + "/none'");
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find("input script '" + bundle + "/none' cannot be read"), std::string::npos)
        << missing.output;
}

// A scripted run may fix the scripts' random seed; a seed that is not a
// whole number from 0 to 2^32 - 1 stops the start with the usage line.
TEST_F(ClassesPlayerProgram, ARandomSeedMustBeAnUnsigned32BitNumber)
{
    std::string bundle = WriteBundle("seed", DataFolderDescription());
    struct Case
    {
        const char* seed;
        int status;
    };
    const Case cases[] = {{"0", 0}, {"4294967295", 0}, {"4294967296", 2}, {"-1", 2}, {"7x", 2}, {"", 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seed);
        RunResult run = RunPlayer("--headless --frames 3 --data '" + bundle + "' --random-seed '" + c.seed + "'");
        EXPECT_EQ(run.status, c.status) << run.output;
        const bool usage = run.output.find("usage: player ") != std::string::npos;
        EXPECT_EQ(usage, c.status == 2) << run.output;
    }
    RunResult last = RunPlayer("--headless --frames 3 --data '" + bundle + "' --random-seed");
    EXPECT_EQ(last.status, 2) << last.output;
}

TEST(ClassesFrameDriver, FrameIntervalFollowsTheTargetFrameRate)
{
    Host::HostDisplay display;
    VantuAppController controller(display);
    struct Case
    {
        int target, interval;
    };
    // At creation the rate is clamped for the display link first.
    for (const Case& c : {Case{0, 2}, {-1, 2}, {60, 1}, {45, 1}, {1, 60}, {120, 1}})
    {
        ResetPlayerLoopState();
        SetTargetFrameRate(c.target);
        controller.CreateDisplayLink();
        EXPECT_EQ(controller.GetFrameTimer().GetInterval(), c.interval) << c.target;
    }
    // Later changes reach the shell unclamped.
    for (const Case& c : {Case{0, 1}, {-4, 1}, {120, 1}, {30, 2}, {25, 2}, {7, 8}})
    {
        controller.CallbackFramerateChange(c.target);
        EXPECT_EQ(controller.GetFrameTimer().GetInterval(), c.interval) << c.target;
    }
    ResetPlayerLoopState();
}

TEST(ClassesLifeCycle, TheFirstActivationSchedulesOneStart)
{
    Host::HostDisplay display;
    VantuAppController controller(display);
    GetShellState() = ShellState();
    int activations = 0;
    LifeCycleListener listener;
    listener.didBecomeActive = [&]() { ++activations; };
    VantuRegisterLifeCycleListener(&listener);
    VantuRegisterLifeCycleListener(&listener);

    controller.DidBecomeActive();
    controller.WillResignActive();
    EXPECT_TRUE(GetShellState().appInactive);
    controller.DidBecomeActive();
    EXPECT_TRUE(GetShellState().startScheduled);
    EXPECT_FALSE(GetShellState().appInactive);
    EXPECT_FALSE(GetShellState().shellStarted);
    EXPECT_EQ(activations, 2) << "registered once, notified for each activation";

    // An inactive application presents nothing; neither does a frame that only fills a new surface.
    GetShellState().appInactive = true;
    controller.CallbackPresent();
    GetShellState().appInactive = false;
    GetShellState().skipPresent = true;
    controller.CallbackPresent();
    GetShellState().skipPresent = false;
    EXPECT_EQ(GetShellState().presentCount, 0);
    controller.CallbackPresent();
    EXPECT_EQ(GetShellState().presentCount, 1);
    VantuUnregisterLifeCycleListener(&listener);
    GetShellState() = ShellState();
}

TEST(ClassesMainView, SizeChangesMarkTheSurfaceAndRebuildsWaitForGraphics)
{
    GetShellState() = ShellState();
    ResetScreenVariables();
    VantuView view;
    view.SetContentScaleFactor(2.0);
    view.LayoutSubviews(160, 240);
    EXPECT_TRUE(view.NeedsRecreate());
    EXPECT_EQ(GetScreenVariables().screenWidth, 320) << "the engine gets pixels";
    EXPECT_EQ(GetScreenVariables().screenHeight, 480);

    view.RecreateGLESSurfaceIfNeeded();
    EXPECT_FALSE(view.NeedsRecreate()) << "before graphics a rebuild only clears the request";
    EXPECT_FALSE(view.GetSurface().exists);
    view.LayoutSubviews(160, 240);
    EXPECT_FALSE(view.NeedsRecreate()) << "the same size is reported again without a rebuild";

    GetShellState().gfxInited = true;
    view.RecreateGLESSurfaceIfNeeded();
    EXPECT_TRUE(view.GetSurface().exists);
    EXPECT_EQ(view.GetSurface().width, 320);
    EXPECT_EQ(view.GetSurface().height, 480);
    view.LayoutSubviews(240, 160);
    EXPECT_EQ(view.ContentOrientation(), kLandscapeLeft) << "a wide view turns portrait into landscape";
    view.RecreateGLESSurfaceIfNeeded();
    EXPECT_EQ(view.GetSurface().width, 480);
    GetShellState() = ShellState();
    ResetScreenVariables();
}

TEST(ClassesShellDevice, TheOpenGLESDeviceDrawsOnTheHostContextAndPresentsThroughTheShell)
{
    Host::HostDisplay display;
    Host::DisplayOptions options;
    options.headless = true;
    options.width = 4;
    options.height = 4;
    ASSERT_TRUE(display.Open(options)) << display.GetError();
    GLESContextServices services(&display);
    services.Register(true);
    GfxDeviceGLES30* device = CreateGfxDeviceGLES30();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGLES30);
    device->BeginFrame();
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device->Clear(7, red, 1.0f, 0);
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    ImageRef image(4, 4, 16, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(device->ReadbackImage(0, 0, 4, 4, image));
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        EXPECT_EQ(pixels[i + 0], 255) << i;
        EXPECT_EQ(pixels[i + 1], 0) << i;
        EXPECT_EQ(pixels[i + 3], 255) << i;
    }
    ImageRef wrongSize(3, 4, 12, kTexFormatRGBA32, pixels.data());
    EXPECT_FALSE(device->ReadbackImage(0, 0, 4, 4, wrongSize));
    device->EndFrame();
    device->PresentFrame();
    EXPECT_EQ(services.GetPresentCount(), 1);
    VANTU_DELETE(device, kMemGfxDevice);
}
}  // namespace
