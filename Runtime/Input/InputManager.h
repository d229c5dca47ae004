#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Math/Vector2.h"

// The input manager in the form the player's touch and mouse emulation needs:
// the key bit sets, the mouse position and deltas and the flag that lets
// touches drive the mouse. Axes and joysticks belong with the input manager's
// own work.
class InputManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager, InputManager)

public:
    // Key codes 0..569; mouse buttons 0..6 are 323..329.
    enum
    {
        kKeyCodeCount = 570,
        kKeyWords = 18,
        kMouseButton0KeyCode = 323,
    };

    InputManager(MemLabelIdentifier label, ObjectCreationMode mode);

    // A down event for a key not yet held marks it as gone down in this
    // frame, an up event for a held key as gone up; codes outside 0..569 are
    // ignored.
    void ApplyKeyEvent(int keyCode, bool down);
    bool GetKey(int keyCode) const { return TestBit(m_KeysHeld, keyCode); }
    bool GetKeyDown(int keyCode) const { return TestBit(m_KeysDown, keyCode); }
    bool GetKeyUp(int keyCode) const { return TestBit(m_KeysUp, keyCode); }
    // Clears the frame's gone-down and gone-up keys and the mouse and scroll deltas.
    void FinishInputFrame();
    // Once per frame before the scripts' updates: joystick row 0 becomes, per
    // axis, the value of largest magnitude over rows 1-11 (lowest row on ties).
    void StepInput();
    // Every key bit set, joystick value and the mouse and scroll deltas to
    // zero; the mouse position stays.
    void ClearInputState();
    // Row 0..11, axis 0..19; values outside the table are ignored (read as 0).
    void SetJoystickValue(int row, int axis, float value);
    float JoystickValue(int row, int axis) const;

    // The named axes and buttons. The axis table comes with the stored input
    // settings; until it is loaded every name matches no axis: 0 and false.
    float AxisValue(const char* name) const;
    float AxisRawValue(const char* name) const;
    bool ButtonHeld(const char* name) const;
    bool ButtonWentDown(const char* name) const;
    bool ButtonWentUp(const char* name) const;

    // The key-name table: exact lower-case names; 0 / "" when unknown.
    static int KeyCodeForName(const char* name);
    static const char* KeyNameForCode(int keyCode);

    Vector2f mouseDelta;
    Vector2f scrollDelta;
    // Screen pixels, origin bottom left.
    Vector2f mousePosition;
    // The player turns touches into mouse buttons 0-2 and the mouse position.
    bool touchesDriveMouse;
    // Set by a quit request; a script may clear it to veto the quit.
    bool quitRequested;
    // Cleared by the GUI repaint; the player loop resets the input state when
    // it became set during a frame.
    bool inputResetFlag;
    // The input method's composition: its mode (auto 0, on 1, off 2), the
    // text being composed and where its cursor is drawn.
    int imeCompositionMode = 0;
    std::string compositionString;
    Vector2f compositionCursorPos = Vector2f(0, 0);

    enum
    {
        kJoystickRows = 12,
        kJoystickAxes = 20,
    };

private:
    static bool TestBit(const uint32_t* bits, int keyCode)
    {
        return keyCode >= 0 && keyCode < kKeyCodeCount && (bits[keyCode / 32] & (1u << (keyCode % 32))) != 0;
    }

    uint32_t m_KeysHeld[kKeyWords];
    uint32_t m_KeysDown[kKeyWords];
    uint32_t m_KeysUp[kKeyWords];
    float m_Joysticks[kJoystickRows][kJoystickAxes];
};

// The manager in table slot 1, or null before the global managers exist.
InputManager* GetInputManagerPtr();
