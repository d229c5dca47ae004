#pragma once

// What the quality settings ask of the screen manager when a level changes
// the back buffer's anti-aliasing or vSync: its pending request (-1 where a
// part is not requested), its current state and a new request. The screen
// manager registers it in the module interface registry; without it nothing
// is asked.
class IScreenResolution
{
public:
    virtual void GetRequestedResolution(int& width, int& height, int& fullScreen, int& refreshRate) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual bool IsFullScreen() = 0;
    virtual int GetCurrentRefreshRate() = 0;
    virtual void RequestResolution(int width, int height, int fullScreen, int refreshRate) = 0;

protected:
    ~IScreenResolution() = default;
};
