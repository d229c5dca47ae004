/*
 * Checks the device queries at three levels: the model tables and resolution rule as plain
 * functions, the cached host answers with and without a registered display, and the identifier
 * file on disk. The host test clears the caches first and registers a HostDisplay on its own
 * stack, which it must unregister before returning. The identifier test works in a temporary
 * folder that it removes at the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Device/DeviceInfo.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
struct Generation
{
    // A null model is tested apart from these rows, because the failure message streams this
    // pointer.
    const char* model;
    unsigned generation;
    float dpi;
};

TEST(DeviceInfoTables, GenerationAndDensityFromTheModel)
{
    const Generation cases[] = {
        {"iPhone2,1", 3, 163.0f},
        {"iPhone2,2", 10001, 326.0f},
        {"iPhone3,3", 8, 326.0f},
        {"iPhone4,1", 11, 326.0f},
        {"iPhone5,2", 13, 326.0f},
        {"iPhone5,3", 17, 326.0f},
        {"iPhone6,2", 18, 326.0f},
        {"iPhone7,2", 21, 326.0f},
        {"iPhone7,1", 22, 401.0f},
        {"iPhone8,1", 10001, 326.0f},
        {"iPod4,1", 9, 326.0f},
        {"iPod4,2", 10003, 326.0f},
        {"iPod5,1", 14, 326.0f},
        {"iPad2,4", 10, 132.0f},
        {"iPad2,5", 15, 163.0f},
        {"iPad3,3", 12, 264.0f},
        {"iPad3,4", 16, 264.0f},
        {"iPad4,3", 19, 264.0f},
        {"iPad4,4", 20, 326.0f},
        {"iPad4,6", 20, 326.0f},
        {"iPad4,7", 23, 326.0f},
        {"iPad5,1", 10002, 264.0f},
        {"iPad5,3", 24, 264.0f},
        {"x86_64", 0, -1.0f},
        {"", 0, -1.0f},
    };
    // Both lookups are checked per row, the density from the expected generation and not from the
    // computed one, so a wrong generation does not also fail the density check.
    for (const Generation& c : cases)
    {
        EXPECT_EQ(DeviceGenerationForModel(c.model), c.generation) << c.model;
        EXPECT_EQ(DeviceDPIForGeneration(c.generation), c.dpi) << c.model;
    }
    EXPECT_EQ(DeviceGenerationForModel(nullptr), 0u);
}

TEST(DeviceInfoTables, RenderingResolutionFromTheSetting)
{
    struct Case
    {
        int setting;
        unsigned generation;
        int width, height;
    };
    // On the 640 x 960 screen, setting 3 scales by 0.6 for generation 8 (384 x 576) but by 0.75
    // for generation 11 (480 x 720). Setting 7 gives 768 x 1024 whatever the screen, and settings
    // 0 and 9 leave the size unchanged.
    const Case cases[] = {
        {3, 8, 384, 576}, {3, 11, 480, 720}, {4, 8, 512, 768}, {4, 11, 640, 960}, {5, 8, 320, 480},
        {6, 0, 640, 960}, {7, 0, 768, 1024}, {0, 8, 640, 960}, {9, 0, 640, 960},
    };
    for (const Case& c : cases)
    {
        int width = -1, height = -1;
        RenderingResolutionFor(c.setting, c.generation, 640, 960, &width, &height);
        EXPECT_EQ(width, c.width) << c.setting << " " << c.generation;
        EXPECT_EQ(height, c.height) << c.setting << " " << c.generation;
    }
    // Each side is truncated toward zero.
    int width, height;
    // At 0.75 the exact sides are 75.75 and 74.25, so rounding to nearest would give 76 for the
    // width.
    RenderingResolutionFor(3, 0, 101, 99, &width, &height);
    EXPECT_EQ(width, 75);
    EXPECT_EQ(height, 74);
}

class HostDisplay : public IDeviceDisplay
{
public:
    bool GetWindowDPI(float& dpi) override
    {
        dpi = windowDPI;
        return windowed;
    }
    void GetScreenSize(int& width, int& height) override
    {
        width = 1280;
        height = 720;
    }
    int GetTargetResolution() override { return 3; }
    bool windowed = true;
    float windowDPI = 96.0f;
};

TEST(DeviceInfoHost, AnswersComeFromTheHost)
{
    // Answers are kept for the whole process, so whatever ran earlier could otherwise show through
    // here.
    ResetDeviceInfoCaches();
    ASSERT_NE(VantuSystemName(), nullptr);
    EXPECT_STREQ(VantuSystemName(), "Linux");
    EXPECT_NE(VantuSystemVersion(), nullptr);
    EXPECT_NE(VantuDeviceModel(), nullptr);
    EXPECT_GE(VantuCPUCount(), 1);
    // The host's model is in no row of the table.
    EXPECT_EQ(VantuDeviceGeneration(), 0u);

    // This -1 must not be cached: the same call has to give 96 once a display is registered below.
    EXPECT_EQ(VantuScreenDPI(), -1.0f);
    HostDisplay host;
    SetModuleInterface<IDeviceDisplay>(&host);
    EXPECT_EQ(VantuScreenDPI(), 96.0f);
    int width, height;
    VantuGetRenderingResolution(&width, &height);
    // Setting 3 scales generation 0 by 0.75: 1280 becomes 960 and 720 becomes 540.
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 540);
    // The display still writes 96 but now returns false, so the result shows that the return value
    // decides.
    host.windowed = false;
    EXPECT_EQ(VantuScreenDPI(), -1.0f);
    SetModuleInterface<IDeviceDisplay>(nullptr);
}

std::string TemporaryFolder()
{
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/vantu-device-XXXXXX";
    return mkdtemp(pattern);
}

void WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

TEST(DeviceInfoIdentifier, MadeOnceKeptAndReplacedWhenDamaged)
{
    const std::string folder = TemporaryFolder();
    const std::string path = folder + "/device-identifier";
    const std::string first = LoadOrCreateDeviceIdentifier(path);
    EXPECT_TRUE(IsValidDeviceIdentifier(first)) << first;
    // Eight digits, a dash, four digits and a dash come first, so index 14 holds the UUID's
    // version digit.
    EXPECT_EQ(first[14], '4');
    EXPECT_EQ(LoadOrCreateDeviceIdentifier(path), first);
    EXPECT_NE(LoadOrCreateDeviceIdentifier(std::string()), first);

    // Wrong lengths (0, 17, 37 and 35), a letter in place of the first dash, a lower-case digit,
    // and an embedded zero that leaves the length at 36.
    const std::string damaged[] = {
        "",
        "not an identifier",
        first + "0",
        first.substr(0, 35),
        std::string(first).replace(8, 1, "X"),
        std::string(first).replace(0, 1, "a"),
        std::string(first).replace(20, 1, std::string(1, '\0')),
    };
    for (const std::string& text : damaged)
    {
        EXPECT_FALSE(IsValidDeviceIdentifier(text)) << text;
        WriteText(path, text);
        const std::string replaced = LoadOrCreateDeviceIdentifier(path);
        EXPECT_TRUE(IsValidDeviceIdentifier(replaced));
        EXPECT_EQ(LoadOrCreateDeviceIdentifier(path), replaced);
    }
    // rmdir removes only an empty folder, so the file goes first.
    unlink(path.c_str());
    rmdir(folder.c_str());
}
}  // namespace
