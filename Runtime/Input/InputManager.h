#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Math/Vector2.h"

class InputManager;

// What an axis reads: keys and buttons, mouse movement or a joystick axis.
enum class InputAxisType : int32_t
{
    Keys = 0,
    Mouse = 1,
    Joystick = 2,
};

// One configured axis of the project's input settings. Buttons are key codes
// here and key names in stored data.
struct InputAxis final
{
    InputAxis() = default;
    virtual ~InputAxis() = default;
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;

    // Moves value and rawValue on by one frame of deltaTime seconds.
    virtual void UpdateValue(const InputManager& input, float deltaTime);

    static const char* GetTypeString() { return "InputAxis"; }
    // What a stored axis takes at least: seven texts' lengths, three floats,
    // the two flags padded to four bytes and three integers.
    static constexpr uint64_t kMinStoredBytes = 56;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::string m_Name;
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    // Joystick row: 0 is any joystick.
    int32_t joyNum = 0;
    int32_t type = (int32_t)InputAxisType::Keys;
    float value = 0.0f;
    float rawValue = 0.0f;
    // Axis number of mouse and joystick axes.
    int32_t axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;
};

// The engine's global manager of keyboard, mouse and joystick input: the
// project's named axes, the per-frame state of every key code, the mouse
// fields and the joystick rows.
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

    typedef std::vector<InputAxis, stl_allocator<InputAxis, kMemInput>> Axes;

    // Starts with the default axes.
    InputManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~InputManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Every axis and key back to rest.
    void CheckConsistency() override;
    // The default axes alone, and no composition text.
    void Reset() override;

    // A down event for a key not yet held marks it as gone down in this
    // frame, an up event for a held key as gone up; code 0 (no key) and codes
    // outside 1..569 are ignored.
    void ApplyKeyEvent(int keyCode, bool down);
    bool GetKey(int keyCode) const { return TestBit(m_KeysHeld, keyCode); }
    bool GetKeyDown(int keyCode) const { return TestBit(m_KeysDown, keyCode); }
    bool GetKeyUp(int keyCode) const { return TestBit(m_KeysUp, keyCode); }
    // Held, or gone down in this frame (and maybe up again): pressed as far
    // as axes and buttons are concerned.
    bool GetKeyPressed(int keyCode) const
    {
        return keyCode >= 0 && keyCode < kKeyCodeCount &&
               ((m_KeysHeld[keyCode / 32] | m_KeysDown[keyCode / 32]) & (1u << (keyCode % 32))) != 0;
    }
    // Clears the frame's gone-down and gone-up keys and the mouse and scroll deltas.
    void FinishInputFrame();
    // Once per frame before the scripts' updates: joystick row 0 becomes, per
    // axis, the value of largest magnitude over rows 1-11 (lowest row on ties);
    // then every axis moves on by the frame's delta time.
    void StepInput();
    // Every key bit set, joystick value and the mouse and scroll deltas to
    // zero; the mouse position stays.
    void ClearInputState();
    // Row 0..11, axis 0..19; values outside the table are ignored (read as 0).
    void SetJoystickValue(int row, int axis, float value);
    float JoystickValue(int row, int axis) const;

    // The named axes and buttons, matched by exact name among every axis of
    // that name: the value of largest magnitude, or whether any has a button
    // pressed (gone down and up: of key axes only). 0 and false for a name
    // no axis has.
    float AxisValue(const char* name) const;
    float AxisRawValue(const char* name) const;
    bool ButtonHeld(const char* name) const;
    bool ButtonWentDown(const char* name) const;
    bool ButtonWentUp(const char* name) const;

    // Appends the default axes, then the user-interface ones.
    void BuildDefaultAxes();
    // Appends "Submit" (twice) and "Cancel".
    void AddDefaultUIAxes();
    Axes& GetAxes() { return m_Axes; }
    const Axes& GetAxes() const { return m_Axes; }

    // The key-name table: exact lower-case names; 0 / "" when unknown.
    static int KeyCodeForName(const char* name);
    static int KeyCodeForName(const std::string& name);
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

    Axes m_Axes;
    uint32_t m_KeysHeld[kKeyWords];
    uint32_t m_KeysDown[kKeyWords];
    uint32_t m_KeysUp[kKeyWords];
    float m_Joysticks[kJoystickRows][kJoystickAxes];
};

// The manager in table slot 1, or null before the global managers exist.
InputManager* GetInputManagerPtr();
