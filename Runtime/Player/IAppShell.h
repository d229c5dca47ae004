#pragma once

struct FrameStatistics;

// What the player asks of the app shell (Classes/). The shell implements it
// and registers its one instance in the module interface registry before it
// starts the engine; every caller tests for null and does without a shell
// (tests, tools).
class IAppShell
{
public:
    // Called once while the graphics start-up runs.
    virtual void NotifyGfxInited() = 0;
    // Every present; the shell only reads the record.
    virtual void NotifyPresent(const FrameStatistics& statistics) = 0;
    virtual void NotifyFramerateChange(int frameRate) = 0;
    virtual void StartSensors() = 0;
    virtual void PollSensors() = 0;
    // Every frame, after the touches: the controllers' axes and buttons.
    virtual void PollGameControllers() = 0;
    // Sets up rendering for the main display; may call PlayerRequestResolution.
    virtual void InitMainDisplayRendering() = 0;
    // The shell's main context, or null; made current on the calling thread.
    virtual void* MainGLESContext() = 0;
    virtual void MakeContextCurrent(void* context) = 0;
    virtual int ScreenCount() = 0;
    virtual bool ScreenAvailable(int screen) = 0;
    virtual void AttemptRotation() = 0;
    virtual float ScreenDPI() = 0;
    // The platform application object's idle timer.
    virtual void SetIdleTimerDisabled(bool disabled) = 0;
    virtual bool IdleTimerDisabled() = 0;

protected:
    ~IAppShell() = default;
};
