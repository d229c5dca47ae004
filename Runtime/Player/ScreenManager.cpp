/*
 * Keeps the screen's size, orientation and cursor state and answers other modules' questions about
 * them. The base ScreenManager holds a pending resolution request in its members until
 * ApplyPendingResolution consumes it. ScreenManagerIPhone also copies requests into g_Screen, the
 * state it shares with the free functions at the end, where UpdateScreenSize combines them with
 * the view's size and orientation. CreateScreenManager must run before GetScreenManager or the two
 * interface objects are used, because they all go through the one global instance.
 */
#include "Runtime/Player/ScreenManager.h"

#include <cmath>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/IAppShell.h"
#include "Runtime/Player/IScreenResolution.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
ScreenVariables g_Screen;
ScreenManager* g_ScreenManager = nullptr;
// Without a shell the idle timer is only remembered here.
bool g_IdleTimerDisabled = false;

bool IsPortrait(int orientation)
{
    return orientation == kPortrait || orientation == kPortraitUpsideDown;
}

bool IsLandscape(int orientation)
{
    return orientation == kLandscapeLeft || orientation == kLandscapeRight;
}

// Touch input scales touches to the screen through this.
class ScreenSizeSource : public IScreenSize
{
public:
    void GetScreenSize(int& width, int& height) override
    {
        width = GetScreenManager().GetWidth();
        height = GetScreenManager().GetHeight();
    }
};
// Has no state of its own and forwards to GetScreenManager(), so it may be registered only while a
// manager exists.
ScreenSizeSource g_ScreenSizeSource;

// The quality settings ask the screen manager to set up its back buffer
// again through this when a level changes anti-aliasing or vSync.
class ScreenResolutionSource : public IScreenResolution
{
public:
    void GetRequestedResolution(int& width, int& height, int& fullScreen, int& refreshRate) override
    {
        GetScreenManager().GetRequestedResolution(width, height, fullScreen, refreshRate);
    }
    int GetWidth() override { return GetScreenManager().GetWidth(); }
    int GetHeight() override { return GetScreenManager().GetHeight(); }
    bool IsFullScreen() override { return GetScreenManager().IsFullScreen(); }
    int GetCurrentRefreshRate() override { return GetScreenManager().GetCurrentResolution().refreshRate; }
    void RequestResolution(int width, int height, int fullScreen, int refreshRate) override
    {
        GetScreenManager().RequestResolution(width, height, fullScreen, refreshRate);
    }
};
ScreenResolutionSource g_ScreenResolutionSource;
}  // namespace

// The four request fields start at -1, meaning nothing requested. Zero could not serve as that
// mark, since 0 is a real value for full screen: windowed.
ScreenManager::ScreenManager()
    : m_RequestedWidth(-1),
      m_RequestedHeight(-1),
      m_RequestedFullScreen(-1),
      m_RequestedRefreshRate(-1),
      m_CursorVisible(true),
      m_CursorLockAllowed(true),
      m_CursorInsideWindow(false),
      m_FullScreen(false),
      m_Width(0),
      m_Height(0),
      m_AllowedOrientations(0),
      m_ScreenOrientation(kPortrait),
      m_RequestedOrientation(0),
      m_LowerResBlitTexture(nullptr)
{
}

ScreenManager::~ScreenManager()
{
    VANTU_DELETE(m_LowerResBlitTexture, kMemRenderer);
}

void ScreenManager::RequestResolution(int width, int height, int fullScreen, int refreshRate)
{
    // Replaces the whole earlier request, including the parts now given as -1. After (1280, 720,
    // -1, -1) and then (-1, -1, 1, -1), only the full-screen change is still pending.
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreen = fullScreen;
    m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::ApplyPendingResolution()
{
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullScreen == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    Resolution current = GetCurrentResolution();
    // Parts left at -1 take the present value: a request of (1280, -1, -1, -1) on a 1920 by 1080
    // screen asks for 1280 by 1080.
    int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    int fullScreen = m_RequestedFullScreen != -1 ? m_RequestedFullScreen : (IsFullScreen() ? 1 : 0);
    int refresh = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : current.refreshRate;
    SetResolutionImmediate(width, height, fullScreen, refresh);
    // Cleared after the call, so a request made while SetResolutionImmediate runs is dropped too.
    // The true returned below means that a request was pending; the result of
    // SetResolutionImmediate is not passed on.
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreen = m_RequestedRefreshRate = -1;
    return true;
}

bool ScreenManager::SetResolutionImmediate(int, int, int, int)
{
    return false;
}

Resolution ScreenManager::GetCurrentResolution() const
{
    return Resolution{m_Width, m_Height, 0};
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // Applies the unchanged visibility again, now that the inside-window state it may depend on is
    // different.
    SetCursorVisible(GetCursorVisible());
}

void ScreenManager::SetScreenSize(float width, float height)
{
    // Rounds to the nearest pixel, halves away from zero: 1079.5 becomes 1080, where a plain cast
    // would give 1079.
    m_Width = (int32_t)std::lround(width);
    m_Height = (int32_t)std::lround(height);
}

void ScreenManager::SetAllowedOrientation(int bit, bool enabled)
{
    // The argument is a mask bit, not an orientation index: clearing 4 from a mask of 5 leaves 1.
    // The shell is asked to rotate even if the mask did not change.
    if (enabled)
        m_AllowedOrientations |= bit;
    else
        m_AllowedOrientations &= ~bit;
    if (IAppShell* shell = GetModuleInterface<IAppShell>())
        shell->AttemptRotation();
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_CursorLockAllowed = allow;
    // Withdrawing permission also resets the present lock state. Allowing it again later does not
    // bring the old state back.
    if (!allow)
        SetCursorLockState(0);
}

LowerResBlitTexture& ScreenManager::GetLowerResBlitTexture()
{
    // Created on first use and kept by the manager, so callers must not delete it or hold the
    // reference beyond the manager's lifetime. The destructor frees it with the same memory label.
    if (m_LowerResBlitTexture == nullptr)
        m_LowerResBlitTexture = VANTU_NEW(LowerResBlitTexture, kMemRenderer);
    return *m_LowerResBlitTexture;
}

void ScreenManagerIPhone::RequestResolution(int width, int height, int fullScreen, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullScreen, refreshRate);
    g_Screen.requestedWidth = width;
    g_Screen.requestedHeight = height;
    // Fits only the copy in g_Screen; the base class members keep the size as it was passed. With
    // a portrait target, 1280 by 720 becomes 720 by 1280 in g_Screen.
    FitRequestedSizeToOrientation(GetTargetOrientation());
}

Resolution ScreenManagerIPhone::GetCurrentResolution() const
{
    return Resolution{g_Screen.screenWidth, g_Screen.screenHeight, 60};
}

int ScreenManagerIPhone::GetSleepTimeout() const
{
    IAppShell* shell = GetModuleInterface<IAppShell>();
    bool disabled = shell != nullptr ? shell->IdleTimerDisabled() : g_IdleTimerDisabled;
    // Only the on or off state of the idle timer is kept, not the number of seconds: after
    // SetSleepTimeout(30) this returns 15, and after SetSleepTimeout(-1) it returns -1.
    return disabled ? -1 : 15;
}

void ScreenManagerIPhone::SetSleepTimeout(int timeout)
{
    // Remembered even when a shell exists, so the value is still there if the shell is later
    // absent.
    g_IdleTimerDisabled = timeout == -1;
    if (IAppShell* shell = GetModuleInterface<IAppShell>())
        shell->SetIdleTimerDisabled(g_IdleTimerDisabled);
}

int ScreenManagerIPhone::GetWidth() const
{
    return g_Screen.screenWidth;
}

int ScreenManagerIPhone::GetHeight() const
{
    return g_Screen.screenHeight;
}

float ScreenManagerIPhone::GetDPI() const
{
    IAppShell* shell = GetModuleInterface<IAppShell>();
    return shell != nullptr ? shell->ScreenDPI() : 0.0f;
}

void ScreenManagerIPhone::RequestOrientation(int orientation)
{
    ScreenManager::RequestOrientation(orientation);
    g_Screen.requestedOrientation = orientation;
    // Must follow the assignment above, because GetTargetOrientation reads the requested
    // orientation from g_Screen.
    FitRequestedSizeToOrientation(GetTargetOrientation());
}

int ScreenManagerIPhone::GetScreenOrientation() const
{
    return g_Screen.currentOrientation;
}

void ScreenManagerIPhone::SetScreenOrientation(int)
{
    PrintConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void CreateScreenManager()
{
    if (g_ScreenManager != nullptr)
        return;
    g_ScreenManager = VANTU_NEW(ScreenManagerIPhone, kMemRenderer);
    // Registered only once the manager exists, since a call through either interface reaches it at
    // once.
    SetModuleInterface<IScreenSize>(&g_ScreenSizeSource);
    SetModuleInterface<IScreenResolution>(&g_ScreenResolutionSource);
}

void ReleaseScreenManager()
{
    // Teardown goes in reverse: the interfaces are withdrawn first, then the global is cleared
    // before the delete, so code running during destruction finds null rather than a
    // half-destroyed manager.
    ClearModuleInterface<IScreenSize>(&g_ScreenSizeSource);
    ClearModuleInterface<IScreenResolution>(&g_ScreenResolutionSource);
    ScreenManager* manager = g_ScreenManager;
    g_ScreenManager = nullptr;
    VANTU_DELETE(manager, kMemRenderer);
}

ScreenManager& GetScreenManager()
{
    VANTU_ASSERT(g_ScreenManager != nullptr);
    return *g_ScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return g_ScreenManager;
}

ScreenVariables& GetScreenVariables()
{
    return g_Screen;
}

void ResetScreenVariables()
{
    // Assigned in place, so references handed out by GetScreenVariables stay valid and see the
    // default values.
    g_Screen = ScreenVariables();
    g_IdleTimerDisabled = false;
}

void FitRequestedSizeToOrientation(int orientation)
{
    int& width = g_Screen.requestedWidth;
    int& height = g_Screen.requestedHeight;
    // Both sides must be set before they can be swapped; otherwise a -1 would move to the other
    // side.
    if (width <= 0 || height <= 0)
        return;
    // For a landscape orientation, 720 by 1280 becomes 1280 by 720. Square sizes and orientations
    // in neither group are left alone, so repeated calls change nothing more.
    if ((IsPortrait(orientation) && height < width) || (IsLandscape(orientation) && width < height))
    {
        int swapped = width;
        width = height;
        height = swapped;
    }
}

void UpdateScreenSize(int viewWidth, int viewHeight, int orientation)
{
    g_Screen.viewWidth = viewWidth;
    g_Screen.viewHeight = viewHeight;
    g_Screen.currentOrientation = orientation;
    // The view size and the unknown orientation are stored by now, but the screen size and the
    // request keep their earlier values.
    if (orientation == kOrientationUnknown)
        return;
    // The view's shape wins over the reported orientation, which moves one step round the cycle
    // portrait, landscape left, upside down, landscape right. A kPortrait report with a 1920 by
    // 1080 view is stored as kLandscapeLeft.
    if (IsPortrait(orientation) && viewHeight < viewWidth)
        g_Screen.currentOrientation = orientation == kPortrait ? kLandscapeLeft : kLandscapeRight;
    else if (IsLandscape(orientation) && viewWidth < viewHeight)
        g_Screen.currentOrientation = orientation == kLandscapeLeft ? kPortraitUpsideDown : kPortrait;
    // Uses the corrected orientation and has to come before the screen size is taken from the
    // requested size below.
    FitRequestedSizeToOrientation(g_Screen.currentOrientation);
    // A fixed request is replaced by the orientation actually in effect, while auto-rotation must
    // survive or IsAutoRotation would turn false.
    if (g_Screen.requestedOrientation != kAutoRotation)
        g_Screen.requestedOrientation = g_Screen.currentOrientation;
    // Each side falls back by itself: a requested width of 800 without a height, in a view 1080
    // high, gives 800 by 1080.
    g_Screen.screenWidth = g_Screen.requestedWidth > 0 ? g_Screen.requestedWidth : viewWidth;
    g_Screen.screenHeight = g_Screen.requestedHeight > 0 ? g_Screen.requestedHeight : viewHeight;
}

void SetScreenSizeFromSurface(int width, int height)
{
    // Leaves the requested and view sizes alone, so the next UpdateScreenSize with a known
    // orientation overwrites these two values.
    g_Screen.screenWidth = width;
    g_Screen.screenHeight = height;
    GetRenderManager().SetWindowRect(Rectf{0.0f, 0.0f, (float)width, (float)height});
}

int GetTargetOrientation()
{
    return g_Screen.requestedOrientation == kAutoRotation ? g_Screen.currentOrientation : g_Screen.requestedOrientation;
}

bool IsAutoRotation()
{
    return g_Screen.requestedOrientation == kAutoRotation;
}

void GetRequestedRenderingSize(int& width, int& height)
{
    // Falls back to the screen size, not the view size, so a size set by SetScreenSizeFromSurface
    // counts here. Zero and -1 both mean no request.
    width = g_Screen.requestedWidth > 0 ? g_Screen.requestedWidth : g_Screen.screenWidth;
    height = g_Screen.requestedHeight > 0 ? g_Screen.requestedHeight : g_Screen.screenHeight;
}
