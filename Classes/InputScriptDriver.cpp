#include "Classes/InputScriptDriver.h"

#include <limits.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Classes/FullScreenMovie.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/Screenshot.h"

// A line of the player's log, read for the next wait record's text.
void HearLogLine(const std::string& line);

namespace
{
// The engine's key codes the on-screen keyboard answers while it is up.
constexpr int kBackspaceKey = 8;
constexpr int kReturnKey = 13;
constexpr int kEscapeKey = 27;
constexpr int kRightCtrlKey = 305;
constexpr int kLeftCtrlKey = 306;

bool KeyboardUp()
{
    return VantuKeyboardIsActive() || KeyboardKit::IsKeyboardShown();
}

// The driver whose wait records the log's lines are read for, and the lock
// over it and its wait state.
std::mutex s_ListenerLock;
InputScriptDriver* s_Listener = nullptr;

void OnLogLine(LogType, const char* format, va_list args)
{
    HearLogLine(VFormat(format, args));
}
}  // namespace

void HearLogLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(s_ListenerLock);
    InputScriptDriver* driver = s_Listener;
    if (driver != nullptr && !driver->m_WaitHeard && !driver->m_WaitText.empty() &&
        line.find(driver->m_WaitText) != std::string::npos)
        driver->m_WaitHeard = true;
}

using TouchKit::PlatformTouch;

void VantuDeliverTouchBatch(PlatformTouch* const* changed, size_t changedCount, PlatformTouch* const* all,
                            size_t allCount)
{
    // A full-screen movie's views take the touches while it shows.
    if (VantuFullScreenMovieHandleTouches(changed, changedCount))
        return;
    typedef void (*Entry)(PlatformTouch* const*, size_t, PlatformTouch* const*, size_t);
    struct PhaseEntry
    {
        int phase;
        Entry entry;
    };
    static const PhaseEntry kEntries[] = {
        {TouchKit::kTouchBegan, PlayerTouchesBegan},         {TouchKit::kTouchMoved, PlayerTouchesMoved},
        {TouchKit::kTouchStationary, PlayerTouchesMoved},    {TouchKit::kTouchEnded, PlayerTouchesEnded},
        {TouchKit::kTouchCancelled, PlayerTouchesCancelled},
    };
    std::vector<PlatformTouch*> ofPhase;
    for (const PhaseEntry& phase : kEntries)
    {
        ofPhase.clear();
        for (size_t i = 0; i < changedCount; ++i)
            if (changed[i]->phase == phase.phase)
                ofPhase.push_back(changed[i]);
        if (!ofPhase.empty())
            phase.entry(ofPhase.data(), ofPhase.size(), all, allCount);
    }
}

InputScriptDriver::InputScriptDriver()
    : m_Next(0), m_Loaded(false), m_RateApplied(false), m_Touches(VantuDeliverTouchBatch), m_Fingers()
{
}

InputScriptDriver::~InputScriptDriver()
{
    {
        std::lock_guard<std::mutex> lock(s_ListenerLock);
        if (s_Listener == this)
            s_Listener = nullptr;
    }
    if (TouchKit::GetMainView() == &m_OwnView)
        TouchKit::SetMainView(nullptr);
}

int InputScriptDriver::LookUpKeyName(const char* name, size_t length)
{
    return InputManager::KeyCodeForName(std::string(name, length));
}

bool InputScriptDriver::Load(const char* path, std::string& error)
{
    Host::InputScript script;
    if (!Host::ReadInputScriptFile(path, LookUpKeyName, script, error))
        return false;
    SetScript(script);
    return true;
}

void InputScriptDriver::SetScript(const Host::InputScript& script)
{
    m_Script = script;
    m_Next = 0;
    m_CaptureAsked = nullptr;
    m_Loaded = true;
    m_RateApplied = false;
    m_Held = m_HeldHere = 0;
    m_WaitsTimedOut = 0;
    for (const Host::InputScriptEvent& event : m_Script.events)
    {
        if (event.kind != Host::InputScriptEvent::kWait)
            continue;
        // The engine clears its log handlers when it shuts down: each script
        // with waits listens anew.
        {
            std::lock_guard<std::mutex> lock(s_ListenerLock);
            s_Listener = this;
        }
        AddLogHandler(OnLogLine);
        break;
    }
    ArmWaitAfter(0);
}

void InputScriptDriver::ArmWaitAfter(size_t from)
{
    std::string text;
    for (size_t i = from; i < m_Script.events.size(); ++i)
        if (m_Script.events[i].kind == Host::InputScriptEvent::kWait)
        {
            text = m_Script.events[i].text;
            break;
        }
    std::lock_guard<std::mutex> lock(s_ListenerLock);
    m_WaitText = text;
    m_WaitHeard = false;
}

bool InputScriptDriver::PassWait(const Host::InputScriptEvent& event)
{
    bool heard;
    {
        std::lock_guard<std::mutex> lock(s_ListenerLock);
        heard = m_WaitHeard;
    }
    if (!heard && ++m_HeldHere <= Host::kInputScriptMaxWaitFrames)
        return false;
    if (!heard)
    {
        ErrorString(Format("input script line %zu: no line holding '%s' was logged within %d frames", event.line,
                           event.text.c_str(), (int)Host::kInputScriptMaxWaitFrames));
        ++m_WaitsTimedOut;
    }
    m_HeldHere = 0;
    ArmWaitAfter(m_Next + 1);
    return true;
}

bool InputScriptDriver::SetCaptureFolder(const std::string& folder, std::string& error)
{
    const Host::InputScriptEvent* capture = m_Script.FirstCapture();
    struct stat status;
    const bool isFolder = !folder.empty() && stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    if (capture != nullptr && !isFolder)
    {
        error = "input script line " + std::to_string(capture->line) + ": " +
                (folder.empty() ? std::string("a capture needs a capture folder (--capture-dir DIR)")
                                : "the capture folder '" + folder + "' is not a folder");
        return false;
    }
    m_CaptureFolder = folder;
    // The engine changes its current folder to the data folder: a relative
    // capture folder would no longer name the same place.
    if (isFolder)
    {
        if (char* absolute = realpath(folder.c_str(), nullptr))
        {
            m_CaptureFolder = absolute;
            std::free(absolute);
        }
    }
    return true;
}

void InputScriptDriver::FinishFrame()
{
    const Host::InputScriptEvent* asked = m_CaptureAsked;
    m_CaptureAsked = nullptr;
    if (asked == nullptr || !PlayerHasPendingScreenshot())
        return;
    // Taken later, the shot would show another frame under this frame's name.
    QueueScreenshot(nullptr, 0);
    ErrorString(Format("input script line %zu: frame %lld was not presented, so '%s' was not captured", asked->line,
                       (long long)asked->frame, asked->text.c_str()));
}

int InputScriptDriver::ReportCapturesNotTaken(int64_t framesRun) const
{
    int reported = 0;
    if (!m_Loaded)
        return reported;
    for (size_t i = m_Next; i < m_Script.events.size(); ++i)
    {
        const Host::InputScriptEvent& event = m_Script.events[i];
        if (event.kind != Host::InputScriptEvent::kCapture)
            continue;
        ErrorString(
            Format("input script line %zu: frame %lld is past the run's last frame (%lld), so '%s' was "
                   "not captured",
                   event.line, (long long)event.frame, (long long)(framesRun - 1), event.text.c_str()));
        ++reported;
    }
    return reported;
}

void InputScriptDriver::DispatchFrame(int64_t frame, int screenWidth, int screenHeight)
{
    if (!m_Loaded)
        return;
    if (m_Script.rate > 0 && !m_RateApplied)
    {
        if (TimeManager* time = GetTimeManagerPtr())
        {
            time->SetCaptureFramerate(m_Script.rate);
            m_RateApplied = true;
        }
    }
    // Touch times follow the frames, so that a replay sees the same deltas.
    const double timestamp = (double)frame / (m_Script.rate > 0 ? m_Script.rate : 60);
    for (; m_Next < m_Script.events.size() && m_Script.events[m_Next].frame <= frame - m_Held; ++m_Next)
    {
        const Host::InputScriptEvent& event = m_Script.events[m_Next];
        switch (event.kind)
        {
            case Host::InputScriptEvent::kWait:
                // Held: this frame runs without the records after the wait.
                if (!PassWait(event))
                {
                    ++m_Held;
                    return;
                }
                break;
            case Host::InputScriptEvent::kKey:
                if (event.keyCode == kLeftCtrlKey || event.keyCode == kRightCtrlKey)
                    m_CtrlDown[event.keyCode == kLeftCtrlKey ? 0 : 1] = event.down;
                // While the on-screen keyboard is up its keys are the window's:
                // Backspace deletes, Ctrl+Enter taps Done, Enter is its return
                // key and Escape taps Cancel.
                if ((event.keyCode == kBackspaceKey || event.keyCode == kReturnKey || event.keyCode == kEscapeKey) &&
                    KeyboardUp())
                {
                    if (!event.down)
                        break;
                    if (event.keyCode == kBackspaceKey)
                        KeyboardKit::DeleteBackward();
                    else if (event.keyCode == kEscapeKey)
                        KeyboardKit::Cancel();
                    else if (m_CtrlDown[0] || m_CtrlDown[1])
                        KeyboardKit::Submit();
                    else
                        KeyboardKit::PressReturn();
                    break;
                }
                PlayerSetKeyState(event.keyCode, event.down ? 1 : 0);
                break;
            case Host::InputScriptEvent::kTouch:
                // One batch per event, as a platform sends them: a finger
                // that begins and ends in one frame is seen doing both.
                DispatchTouch(event, timestamp, screenWidth, screenHeight);
                m_Touches.Deliver();
                break;
            case Host::InputScriptEvent::kText:
                KeyboardKit::TypeText(event.text.c_str());
                break;
            case Host::InputScriptEvent::kMouse:
            {
                // The desktop mouse, as the window's motion events move it:
                // the motion is from the last mouse record (none before the
                // first), in fractions of the screen.
                const float width = screenWidth > 0 ? (float)screenWidth : 1.0f;
                const float height = screenHeight > 0 ? (float)screenHeight : 1.0f;
                const float dx = m_MouseKnown ? event.x - m_MouseX : 0.0f;
                const float dy = m_MouseKnown ? event.y - m_MouseY : 0.0f;
                PlayerMouseMoved(event.x / width, event.y / height, dx / width, dy / height);
                m_MouseX = event.x;
                m_MouseY = event.y;
                m_MouseKnown = true;
                break;
            }
            case Host::InputScriptEvent::kCapture:
                // Full size: the shot is the frame as the player sees it.
                QueueScreenshot(JoinPath(m_CaptureFolder, event.text).c_str(), 1);
                m_CaptureAsked = &event;
                break;
        }
    }
}

void InputScriptDriver::DispatchTouch(const Host::InputScriptEvent& event, double timestamp, int screenWidth,
                                      int screenHeight)
{
    TouchKit::PlatformView* view = TouchKit::GetMainView();
    if (view == nullptr)
    {
        m_OwnView.boundsWidth = (float)screenWidth;
        m_OwnView.boundsHeight = (float)screenHeight;
        TouchKit::SetMainView(&m_OwnView);
        view = &m_OwnView;
    }
    // Pixels to the view's points.
    const float x = screenWidth > 0 ? event.x * view->boundsWidth / (float)screenWidth : event.x;
    const float y = screenHeight > 0 ? event.y * view->boundsHeight / (float)screenHeight : event.y;
    PlatformTouch*& finger = m_Fingers[event.finger];
    switch (event.phase)
    {
        case Host::InputScriptEvent::kBegin:
            finger = m_Touches.Begin(view, x, y, timestamp);
            break;
        case Host::InputScriptEvent::kMove:
            if (finger != nullptr)
                m_Touches.Move(finger, x, y, timestamp);
            break;
        case Host::InputScriptEvent::kEnd:
        case Host::InputScriptEvent::kCancel:
            if (finger != nullptr)
            {
                if (event.phase == Host::InputScriptEvent::kEnd)
                    m_Touches.End(finger, timestamp);
                else
                    m_Touches.Cancel(finger, timestamp);
            }
            // The touch script lets the touch go once it is delivered.
            finger = nullptr;
            break;
    }
}
