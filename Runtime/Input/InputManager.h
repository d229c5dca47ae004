#pragma once

#include <cstdint>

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

    Vector2f mouseDelta;
    Vector2f scrollDelta;
    // Screen pixels, origin bottom left.
    Vector2f mousePosition;
    // The player turns touches into mouse buttons 0-2 and the mouse position.
    bool touchesDriveMouse;

private:
    static bool TestBit(const uint32_t* bits, int keyCode)
    {
        return keyCode >= 0 && keyCode < kKeyCodeCount && (bits[keyCode / 32] & (1u << (keyCode % 32))) != 0;
    }

    uint32_t m_KeysHeld[kKeyWords];
    uint32_t m_KeysDown[kKeyWords];
    uint32_t m_KeysUp[kKeyWords];
};

// The manager in table slot 1, or null before the global managers exist.
InputManager* GetInputManagerPtr();
