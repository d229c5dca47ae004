#pragma once

#include <cstdint>

namespace TouchKit
{
// A view that receives touches: its bounds in points and whether it takes
// more than one touch at a time. Owned by whoever made it (the host layer or
// a test); touches only point at it.
struct PlatformView
{
    float boundsWidth = 0.0f;
    float boundsHeight = 0.0f;
    bool multipleTouchEnabled = true;
};

// The phases of a platform touch.
enum TouchPhase
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCancelled = 4,
};

// One finger on the screen, as the platform reports it: reference counted,
// so that the engine's touch table can keep it after the event is over.
// Made with a count of 1; Release at 0 frees it.
class PlatformTouch
{
public:
    static PlatformTouch* Create(PlatformView* view);
    void Retain();
    void Release();
    int32_t GetRetainCount() const;

    PlatformView* view;
    int32_t phase;
    // Location in the view, in points, now and at the previous event.
    float x, y;
    float previousX, previousY;
    // Seconds on the platform's event clock.
    double timestamp;
    int32_t tapCount;

    // Through Create and Release only.
    explicit PlatformTouch(PlatformView* touchView);
    ~PlatformTouch() = default;

private:
    int32_t m_RetainCount;
};

// Retains b, releases a, returns b: the assignment rule of retained pointers.
PlatformTouch* ReplaceRetained(PlatformTouch* a, PlatformTouch* b);

// The main engine view: touches on the shell's own views of set 1 are located
// relative to it. Set by the host layer, or by a test.
PlatformView* GetMainView();
void SetMainView(PlatformView* view);
}  // namespace TouchKit

// The shell's name for the query the engine makes.
TouchKit::PlatformView* VantuGetMainView();
