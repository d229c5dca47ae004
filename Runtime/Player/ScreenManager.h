#pragma once

#include <cstdint>

// The engine's one authority on screen size, requested rendering resolution,
// orientation, cursor state and sleep timeout. ScreenManager is the
// platform-neutral base; ScreenManagerIPhone is the implementation the player
// makes. Screen and orientation values the shell reports live in the process
// wide screen variables below, which the implementation reads.

struct Resolution
{
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};

// The lower-resolution blit texture's record: the size of the reduced target
// copied to the screen. The texture object itself belongs to the texture
// module; until it is there the record keeps the values the blit needs.
struct LowerResBlitTexture
{
    int32_t width = 0;
    int32_t height = 0;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    // Hidden, not editable, never saved, never unloaded.
    int32_t hideFlags = 61;
};

enum ScreenOrientation
{
    kOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5,
};

// Bits of the allowed-orientation mask.
enum
{
    kAllowPortrait = 1,
    kAllowPortraitUpsideDown = 2,
    kAllowLandscapeLeft = 4,
    kAllowLandscapeRight = 8,
};

class ScreenManager
{
public:
    ScreenManager();
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    virtual void RequestResolution(int width, int height, int fullScreen, int refreshRate);
    // Applies a pending request; false when none is pending.
    virtual bool ApplyPendingResolution();
    virtual bool SetResolutionImmediate(int width, int height, int fullScreen, int refreshRate);
    virtual int GetResolutionCount() const { return 0; }
    virtual Resolution GetDesktopResolution() const { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution() const;
    virtual bool GetCursorVisible() const { return true; }
    virtual void SetCursorVisible(bool) {}
    virtual int GetCursorLockState() const { return 0; }
    virtual void SetCursorLockState(int) {}
    virtual bool GetOptionA() const { return true; }
    virtual void SetOptionA(bool) {}
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int) {}
    virtual bool GetOptionB() const { return true; }
    virtual void SetOptionB(bool) {}
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() const { return m_Width; }
    virtual int GetHeight() const { return m_Height; }
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullScreen() const { return m_FullScreen; }
    virtual bool IsStereoscopic() const { return false; }
    virtual bool ReservedQuery() const { return false; }
    virtual void RequestOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // Rounds each to the nearest integer.
    virtual void SetScreenSize(float width, float height);
    virtual void SetAllowedOrientation(int bit, bool enabled);

    // The pending request, -1 for each part not requested.
    void GetRequestedResolution(int& width, int& height, int& fullScreen, int& refreshRate) const
    {
        width = m_RequestedWidth;
        height = m_RequestedHeight;
        fullScreen = m_RequestedFullScreen;
        refreshRate = m_RequestedRefreshRate;
    }
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_CursorLockAllowed; }
    int GetAllowedOrientations() const { return m_AllowedOrientations; }
    int GetRequestedOrientationField() const { return m_RequestedOrientation; }
    // Made on the first call, kept until the manager goes.
    LowerResBlitTexture& GetLowerResBlitTexture();

protected:
    int32_t m_RequestedWidth;
    int32_t m_RequestedHeight;
    int32_t m_RequestedFullScreen;
    int32_t m_RequestedRefreshRate;
    bool m_CursorVisible;
    bool m_CursorLockAllowed;
    bool m_CursorInsideWindow;
    bool m_FullScreen;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_AllowedOrientations;
    int32_t m_ScreenOrientation;
    int32_t m_RequestedOrientation;
    LowerResBlitTexture* m_LowerResBlitTexture;
};

class ScreenManagerIPhone : public ScreenManager
{
public:
    void RequestResolution(int width, int height, int fullScreen, int refreshRate) override;
    bool SetResolutionImmediate(int, int, int, int) override { return true; }
    Resolution GetCurrentResolution() const override;
    int GetSleepTimeout() const override;
    void SetSleepTimeout(int timeout) override;
    int GetWidth() const override;
    int GetHeight() const override;
    float GetDPI() const override;
    void RequestOrientation(int orientation) override;
    int GetScreenOrientation() const override;
    void SetScreenOrientation(int orientation) override;
    // Kept for the shell, whose desktop host holds the pointer while locked.
    int GetCursorLockState() const override { return m_CursorLockState; }
    void SetCursorLockState(int lockState) override { m_CursorLockState = lockState; }

private:
    int m_CursorLockState = 0;
};

// Made by engine initialisation, destroyed by its clean-up.
void CreateScreenManager();
void ReleaseScreenManager();
ScreenManager& GetScreenManager();
ScreenManager* GetScreenManagerPtr();

// The process-wide screen variables the shell's reports update.
struct ScreenVariables
{
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t requestedWidth = -1;
    int32_t requestedHeight = -1;
    int32_t currentOrientation = 0;
    int32_t requestedOrientation = 0;
};
ScreenVariables& GetScreenVariables();
// Back to the values at process start (tests and the runtime clean-up).
void ResetScreenVariables();

void UpdateScreenSize(int viewWidth, int viewHeight, int orientation);
void SetScreenSizeFromSurface(int width, int height);
int GetTargetOrientation();
bool IsAutoRotation();
void GetRequestedRenderingSize(int& width, int& height);
// Swaps a positive requested size whose shape does not fit the orientation.
void FitRequestedSizeToOrientation(int orientation);
