/*
 * Checks how the screen manager reconciles requested orientations, sizes and refresh rates with
 * what the view reports. Requests go in through GetScreenManager, view reports through
 * PlayerUpdateScreenSize, and the results are read from the shared screen variables, the manager
 * or the Player functions. This state is global, so the fixture resets it around each test, and
 * the two tests that loop over view or request cases reset it again for each case.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Player/IAppShell.h"
#include "Runtime/Player/IScreenResolution.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Resets the variables before the manager is created and again after it is released, so a test
// starts from the defaults whatever the one before it requested.
class PlayerScreenManager : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetScreenVariables();
        CreateScreenManager();
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        ResetScreenVariables();
    }
};

TEST_F(PlayerScreenManager, ResolutionRequestsFitTheTargetOrientation)
{
    struct Case
    {
        int orientation, width, height, expectedWidth, expectedHeight;
    };
    // The sides are swapped only when they contradict the target orientation: in portrait 1024 x
    // 768 becomes 768 x 1024, while 768 x 1024 stays. Nothing is swapped for an unknown
    // orientation, or when a side is zero or negative, so 1024 x -1 comes back unchanged.
    const Case cases[] = {
        {kPortrait, 1024, 768, 768, 1024},
        {kPortraitUpsideDown, 1024, 768, 768, 1024},
        {kPortrait, 768, 1024, 768, 1024},
        {kLandscapeLeft, 768, 1024, 1024, 768},
        {kLandscapeRight, 1024, 768, 1024, 768},
        {kOrientationUnknown, 768, 1024, 768, 1024},
        {kPortrait, 0, 768, 0, 768},
        {kPortrait, 1024, -1, 1024, -1},
    };
    for (const Case& c : cases)
    {
        ResetScreenVariables();
        GetScreenManager().RequestOrientation(c.orientation);
        GetScreenManager().RequestResolution(c.width, c.height, 1, -1);
        EXPECT_EQ(GetScreenVariables().requestedWidth, c.expectedWidth) << c.orientation << " " << c.width;
        EXPECT_EQ(GetScreenVariables().requestedHeight, c.expectedHeight) << c.orientation << " " << c.width;
    }
}

TEST_F(PlayerScreenManager, ViewReportsCorrectTheOrientationByAspect)
{
    struct Case
    {
        int width, height, reported, expected;
    };
    // A wide view cannot be portrait nor a tall one landscape, so a report that contradicts the
    // size is corrected. The correction is a quarter turn in one fixed direction: portrait,
    // landscape left, upside down, landscape right, and back to portrait. It is therefore not its
    // own inverse: portrait becomes landscape left, but landscape left becomes upside down.
    const Case cases[] = {
        {480, 320, kPortrait, kLandscapeLeft},
        {480, 320, kPortraitUpsideDown, kLandscapeRight},
        {320, 480, kLandscapeLeft, kPortraitUpsideDown},
        {320, 480, kLandscapeRight, kPortrait},
        {320, 480, kPortrait, kPortrait},
        {480, 320, kLandscapeRight, kLandscapeRight},
        {480, 320, kOrientationUnknown, kOrientationUnknown},
    };
    for (const Case& c : cases)
    {
        ResetScreenVariables();
        EXPECT_EQ(PlayerUpdateScreenSize(c.width, c.height, c.reported), c.expected) << c.reported;
        if (c.reported != kOrientationUnknown)
        {
            EXPECT_EQ(GetScreenVariables().requestedOrientation, c.expected);
            EXPECT_EQ(GetScreenManager().GetWidth(), c.width);
        }
        else
        {
            EXPECT_EQ(GetScreenManager().GetWidth(), 0) << "an unknown orientation stops before the size";
        }
    }
}

TEST_F(PlayerScreenManager, AutoRotationSurvivesViewReports)
{
    GetScreenManager().RequestOrientation(kAutoRotation);
    PlayerUpdateScreenSize(480, 320, kLandscapeRight);
    // The report moves the target orientation but leaves the request at auto rotation, whereas in
    // the test above the request takes on the corrected orientation.
    EXPECT_EQ(GetScreenVariables().requestedOrientation, kAutoRotation);
    EXPECT_EQ(PlayerGetTargetOrientation(), kLandscapeRight);
    EXPECT_EQ(PlayerIsAutoRotation(), 1);
}

TEST_F(PlayerScreenManager, ARequestedRenderingSizeReplacesTheViewSize)
{
    GetScreenManager().RequestOrientation(kLandscapeLeft);
    GetScreenManager().RequestResolution(320, 200, 1, -1);
    PlayerUpdateScreenSize(640, 400, kLandscapeLeft);
    int width = 0;
    int height = 0;
    PlayerGetSurfaceTargetSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    // The request passed -1 for the rate, which leaves it open; the current resolution then
    // reports 60.
    EXPECT_EQ(GetScreenManager().GetCurrentResolution().refreshRate, 60);
}

TEST_F(PlayerScreenManager, APendingResolutionAppliesExactlyOnce)
{
    ScreenManager& screen = GetScreenManager();
    EXPECT_FALSE(screen.ApplyPendingResolution());
    // One given part is enough to make a request pending; the parts passed as -1 stay open.
    // Applying consumes the request, so the second call finds none.
    screen.RequestResolution(800, -1, -1, -1);
    EXPECT_TRUE(screen.ApplyPendingResolution());
    EXPECT_FALSE(screen.ApplyPendingResolution());
}

TEST_F(PlayerScreenManager, AQualityLevelWithANewBackBufferRequestsTheResolutionAgain)
{
    EnsureEngineClassesInitialized();
    QualitySettings* quality = MakeLiveObject<QualitySettings>();
    quality->Reset();
    // This size supplies the width that the request below leaves open.
    SetScreenSizeFromSurface(480, 800);
    ScreenManager& screen = GetScreenManager();
    // Only the height is asked for. After the quality change the request reads 480 x 640, not full
    // screen, at 60.
    screen.RequestResolution(-1, 640, -1, -1);
    // Good (3) differs from Beautiful (4) in anti-aliasing: the pending
    // request is asked for again with its open parts filled from the screen.
    quality->m_CurrentQuality = 3;
    quality->ApplySettings(4, true);
    int width, height, fullScreen, refreshRate;
    screen.GetRequestedResolution(width, height, fullScreen, refreshRate);
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 640);
    EXPECT_EQ(fullScreen, 0);
    EXPECT_EQ(refreshRate, 60);
    EXPECT_TRUE(screen.ApplyPendingResolution());

    // Without a screen manager nothing is asked and nothing breaks.
    ReleaseScreenManager();
    EXPECT_EQ(GetModuleInterface<IScreenResolution>(), nullptr);
    quality->ApplySettings(4, true);
    // TearDown releases the screen manager, so the one released above is replaced before the test
    // ends.
    CreateScreenManager();
    DestroySingleObject(quality);
}

TEST_F(PlayerScreenManager, SleepTimeoutFollowsTheIdleTimer)
{
    ScreenManager& screen = GetScreenManager();
    EXPECT_EQ(screen.GetSleepTimeout(), 15);
    screen.SetSleepTimeout(-1);
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    screen.SetSleepTimeout(30);
    // The number passed is not kept: 30 reads back as the initial 15, while -1 reads back as
    // itself.
    EXPECT_EQ(screen.GetSleepTimeout(), 15);
}

TEST_F(PlayerScreenManager, OrientationMaskAndTheRefusedDirectSet)
{
    ScreenManager& screen = GetScreenManager();
    screen.SetAllowedOrientation(kAllowLandscapeLeft, true);
    screen.SetAllowedOrientation(kAllowPortrait, true);
    screen.SetAllowedOrientation(kAllowPortrait, false);
    // Indexed by orientation number. Only landscape left, at index 3, is still allowed, because
    // portrait was allowed and then withdrawn.
    const int expected[5] = {0, 0, 0, 1, 0};
    for (int orientation = 0; orientation <= 4; ++orientation)
        EXPECT_EQ(PlayerIsOrientationAllowed(orientation), expected[orientation]) << orientation;

    ConsoleCapture console;
    screen.SetScreenOrientation(kLandscapeRight);
    EXPECT_EQ(console.Text(), "DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
    // The direct set did nothing but log: the orientation is still the unknown one from the start
    // of the test.
    EXPECT_EQ(screen.GetScreenOrientation(), kOrientationUnknown);
}

TEST_F(PlayerScreenManager, CursorLockIsReleasedWhenDisallowed)
{
    ScreenManager& screen = GetScreenManager();
    screen.SetCursorInsideWindow(true);
    EXPECT_TRUE(screen.GetCursorInsideWindow());
    screen.SetAllowCursorLock(false);
    EXPECT_FALSE(screen.GetAllowCursorLock());
    EXPECT_EQ(screen.GetCursorLockState(), 0);
    screen.SetScreenSize(10.5f, 3.49f);
    // Sizes are rounded to the nearest whole pixel: 10.5 becomes 11 and 3.49 becomes 3. The
    // qualified calls bypass any override and read the base class's own values.
    EXPECT_EQ(screen.ScreenManager::GetWidth(), 11);
    EXPECT_EQ(screen.ScreenManager::GetHeight(), 3);
    LowerResBlitTexture& blit = screen.GetLowerResBlitTexture();
    // Repeated calls must return the same texture object, not a new one each time.
    EXPECT_EQ(&blit, &screen.GetLowerResBlitTexture());
    EXPECT_EQ(blit.hideFlags, 61);
}
}  // namespace
