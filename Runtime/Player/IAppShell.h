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
    virtual void VantuNotifyGfxInited() = 0;
    // Every present; the shell only reads the record.
    virtual void VantuNotifyPresent(const FrameStatistics& statistics) = 0;
    virtual void VantuNotifyFramerateChange(int frameRate) = 0;
    virtual void VantuSensorsStart() = 0;
    virtual void VantuSensorsPoll() = 0;
    // Sets up rendering for the main display; may call PlayerRequestResolution.
    virtual void VantuInitMainDisplayRendering() = 0;
    // The shell's main context, or null; made current on the calling thread.
    virtual void* VantuGetMainGLESContext() = 0;
    virtual void VantuMakeContextCurrent(void* context) = 0;
    virtual int VantuDisplayCount() = 0;
    virtual bool VantuDisplayAvailable(int screen) = 0;
    virtual void VantuAttemptRotation() = 0;
    virtual float VantuScreenDPI() = 0;
    // The platform application object's idle timer.
    virtual void VantuSetIdleTimerDisabled(bool disabled) = 0;
    virtual bool VantuIsIdleTimerDisabled() = 0;

protected:
    ~IAppShell() = default;
};
