#pragma once

#include <cstdint>

#include "Runtime/Math/Vector2.h"

// The kinds of input event, by the values scripts see.
enum EventType : int64_t
{
    kEventMouseDown = 0,
    kEventMouseUp = 1,
    kEventMouseMove = 2,
    kEventMouseDrag = 3,
    kEventKeyDown = 4,
    kEventKeyUp = 5,
    kEventScrollWheel = 6,
    kEventRepaint = 7,
    kEventLayout = 8,
    kEventDragUpdated = 9,
    kEventDragPerform = 10,
    kEventIgnore = 11,
    kEventUsed = 12,
    kEventValidateCommand = 13,
    kEventExecuteCommand = 14,
    kEventDragExited = 15,
    kEventContextClick = 16,
};

// The modifier keys held during an event, as a bit set.
enum EventModifiers
{
    kModifierShift = 1,
    kModifierControl = 2,
    kModifierAlt = 4,
    kModifierCommand = 8,
    kModifierNumeric = 16,
    kModifierCapsLock = 32,
    kModifierFunctionKey = 64,
};

// One input event for the immediate-mode GUI and the scripts' Event. A value
// type: the command name is the record's own heap text, so copies duplicate
// it and destruction releases it. Users read and write the fields directly.
struct InputEvent
{
    // Always written as a whole 64-bit word.
    int64_t m_Type;
    Vector2f m_MousePosition;
    Vector2f m_Delta;
    int32_t m_Button;
    int32_t m_Modifiers;
    float m_Pressure;
    int32_t m_ClickCount;
    uint16_t m_Character;
    uint16_t m_KeyCode;
    // Null, or a text this record alone owns. Null and "" are different states.
    char* m_CommandName;

    // An Ignore event with every number 0 and no command name.
    InputEvent();
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Replaces the command name with a copy of name (null clears it).
    void SetCommandName(const char* name);
};
