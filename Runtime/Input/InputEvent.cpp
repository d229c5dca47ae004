/*
 * Gives InputEvent its value semantics: the plain fields are copied as they are, while the command
 * name gets a heap copy per event. CopyCommandName is the one place that allocates that text, so
 * the delete[] calls here match its new[].
 */
#include "Runtime/Input/InputEvent.h"

#include <cstring>

namespace
{
// Allocated at exactly the text's length plus its terminator, through the
// engine's array allocation.
char* CopyCommandName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    size_t length = std::strlen(name);
    // One char more than strlen reports, so "Copy" takes 5 bytes and the memcpy below brings the
    // terminator along.
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    return copy;
}
}  // namespace

InputEvent::InputEvent()
    : m_Type(kEventIgnore),
      m_MousePosition(0.0f, 0.0f),
      m_Delta(0.0f, 0.0f),
      m_Button(0),
      m_Modifiers(0),
      m_Pressure(0.0f),
      m_ClickCount(0),
      m_Character(0),
      m_KeyCode(0),
      m_CommandName(nullptr)
{
}

// Sharing the pointer instead would make two destructors delete the same text.
InputEvent::InputEvent(const InputEvent& other)
    : m_Type(other.m_Type),
      m_MousePosition(other.m_MousePosition),
      m_Delta(other.m_Delta),
      m_Button(other.m_Button),
      m_Modifiers(other.m_Modifiers),
      m_Pressure(other.m_Pressure),
      m_ClickCount(other.m_ClickCount),
      m_Character(other.m_Character),
      m_KeyCode(other.m_KeyCode),
      m_CommandName(CopyCommandName(other.m_CommandName))
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    m_Type = other.m_Type;
    m_MousePosition = other.m_MousePosition;
    m_Delta = other.m_Delta;
    m_Button = other.m_Button;
    m_Modifiers = other.m_Modifiers;
    m_Pressure = other.m_Pressure;
    m_ClickCount = other.m_ClickCount;
    m_Character = other.m_Character;
    m_KeyCode = other.m_KeyCode;
    // Copied before the old text goes, so that assigning an event to itself
    // keeps its name.
    char* name = CopyCommandName(other.m_CommandName);
    delete[] m_CommandName;
    m_CommandName = name;
    return *this;
}

InputEvent::~InputEvent()
{
    delete[] m_CommandName;
}

void InputEvent::SetCommandName(const char* name)
{
    // Copied before the delete, since name may point into this event's own m_CommandName.
    char* copy = CopyCommandName(name);
    delete[] m_CommandName;
    m_CommandName = copy;
}
