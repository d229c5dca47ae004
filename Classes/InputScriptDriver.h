#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Host/InputScript.h"
#include "Platform/Touch/PlatformTouch.h"
#include "Platform/Touch/TouchScript.h"

// A batch of touches to the engine as a platform sends it: one call per
// phase, each with the touches of that phase and every touch down.
void VantuDeliverTouchBatch(TouchKit::PlatformTouch* const* changed, size_t changedCount,
                            TouchKit::PlatformTouch* const* all, size_t allCount);

// Hands a scripted input file's events to the engine frame by frame, the way
// the host's own events reach it: keys through PlayerSetKeyState, touches
// through the touch script as window touches go, text through the keyboard
// kit's text source. Headless runs replay input with it.
class InputScriptDriver
{
public:
    InputScriptDriver();
    ~InputScriptDriver();
    InputScriptDriver(const InputScriptDriver&) = delete;
    InputScriptDriver& operator=(const InputScriptDriver&) = delete;

    // False with the reader's reason ("input script line N: ...").
    bool Load(const char* path, std::string& error);
    void SetScript(const Host::InputScript& script);
    bool IsLoaded() const { return m_Loaded; }
    // The folder capture records write into. False when the script captures
    // and the folder is not given or is no folder, with
    // "input script line N: " (the first capture's line) and the reason.
    bool SetCaptureFolder(const std::string& folder, std::string& error);

    // Before the frame of that number runs (the run's first frame is 0):
    // the events due by then, on a screen of the given size in pixels. The
    // script's capture rate is set as soon as the time manager exists.
    // A capture due at the frame asks for the engine's screen shot of it,
    // which the shell's prepare-to-present step takes once the frame is
    // finished.
    void DispatchFrame(int64_t frame, int screenWidth, int screenHeight);
    // After the frame DispatchFrame was last given has run: a capture asked
    // for then and still pending was never presented; it is dropped and
    // reported with its line, as an error.
    void FinishFrame();
    // At the end of a run of framesRun frames: each capture record not yet
    // handed over is reported with its line and frame, as an error. The
    // number of captures reported.
    int ReportCapturesNotTaken(int64_t framesRun) const;
    // The wait records that held the script for their whole limit without
    // their line being logged; each was reported with its line, as an error.
    int WaitsTimedOut() const { return m_WaitsTimedOut; }

    // The key lookup the reader uses: the engine's key-name table.
    static int LookUpKeyName(const char* name, size_t length);

private:
    friend void HearLogLine(const std::string& line);
    void DispatchTouch(const Host::InputScriptEvent& event, double timestamp, int screenWidth, int screenHeight);
    // Whether the wait record at m_Next lets the script go on this frame.
    bool PassWait(const Host::InputScriptEvent& event);
    // Listens for the wait record after the one at index from, if any.
    void ArmWaitAfter(size_t from);

    Host::InputScript m_Script;
    size_t m_Next;
    // Frames the wait records have held the script in all, and at the one
    // it stands at: the script's frame is the run's less the frames held.
    int64_t m_Held = 0;
    int64_t m_HeldHere = 0;
    int m_WaitsTimedOut = 0;
    // The text the next wait record asks for and whether a line logged since
    // the wait before it held it (both under the log listener's lock: lines
    // are logged on any thread).
    std::string m_WaitText;
    bool m_WaitHeard = false;
    std::string m_CaptureFolder;
    // The capture asked for before the frame that is running, if any.
    const Host::InputScriptEvent* m_CaptureAsked = nullptr;
    // The scripted Ctrl keys (left, right): Ctrl+Enter taps the keyboard's Done.
    bool m_CtrlDown[2] = {false, false};
    // Where the last mouse record put the desktop mouse.
    float m_MouseX = 0.0f, m_MouseY = 0.0f;
    bool m_MouseKnown = false;
    bool m_Loaded;
    bool m_RateApplied;
    TouchKit::TouchScript m_Touches;
    // The main view when the host has set none: one point per pixel.
    TouchKit::PlatformView m_OwnView;
    TouchKit::PlatformTouch* m_Fingers[Host::kInputScriptMaxFinger + 1];
};
