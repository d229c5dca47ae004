#pragma once

// What touch input asks of the screen manager: the screen size in pixels that
// touches are scaled to. Implemented by the screen manager, which registers it
// in the module interface registry when it starts; tests register their own.
// Without it the main view's bounds serve, one pixel a point.
class IScreenSize
{
public:
    virtual void GetScreenSize(int& width, int& height) = 0;

protected:
    ~IScreenSize() = default;
};
