#include "Runtime/Input/InputManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Managers/ManagerTable.h"

InputManager::InputManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      mouseDelta(0.0f, 0.0f),
      scrollDelta(0.0f, 0.0f),
      mousePosition(0.0f, 0.0f),
      touchesDriveMouse(true),
      quitRequested(false),
      inputResetFlag(false)
{
    std::memset(m_Joysticks, 0, sizeof(m_Joysticks));
    std::memset(m_KeysHeld, 0, sizeof(m_KeysHeld));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
}

void InputManager::ApplyKeyEvent(int keyCode, bool down)
{
    if (keyCode < 0 || keyCode >= kKeyCodeCount)
        return;
    const int word = keyCode / 32;
    const uint32_t bit = 1u << (keyCode % 32);
    if (down)
    {
        if ((m_KeysHeld[word] & bit) == 0)
            m_KeysDown[word] |= bit;
        m_KeysHeld[word] |= bit;
    }
    else
    {
        if ((m_KeysHeld[word] & bit) != 0)
            m_KeysUp[word] |= bit;
        m_KeysHeld[word] &= ~bit;
    }
}

void InputManager::FinishInputFrame()
{
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    mouseDelta = Vector2f(0.0f, 0.0f);
    scrollDelta = Vector2f(0.0f, 0.0f);
}

void InputManager::StepInput()
{
    float* merged = m_Joysticks[0];
    std::memset(merged, 0, sizeof(m_Joysticks[0]));
    for (int row = 1; row < kJoystickRows; ++row)
        for (int axis = 0; axis < kJoystickAxes; ++axis)
            if (std::fabs(m_Joysticks[row][axis]) > std::fabs(merged[axis]))
                merged[axis] = m_Joysticks[row][axis];
}

void InputManager::ClearInputState()
{
    std::memset(m_KeysHeld, 0, sizeof(m_KeysHeld));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    std::memset(m_Joysticks, 0, sizeof(m_Joysticks));
    mouseDelta = Vector2f(0.0f, 0.0f);
    scrollDelta = Vector2f(0.0f, 0.0f);
}

void InputManager::SetJoystickValue(int row, int axis, float value)
{
    if (row >= 0 && row < kJoystickRows && axis >= 0 && axis < kJoystickAxes)
        m_Joysticks[row][axis] = value;
}

float InputManager::JoystickValue(int row, int axis) const
{
    if (row >= 0 && row < kJoystickRows && axis >= 0 && axis < kJoystickAxes)
        return m_Joysticks[row][axis];
    return 0.0f;
}

namespace
{
// Built once on first use; the names are fixed for the life of the program.
struct KeyNameTable
{
    std::map<int, std::string> codeToName;
    std::map<std::string, int> nameToCode;

    void Add(int code, const std::string& name)
    {
        codeToName[code] = name;
        nameToCode[name] = code;
    }

    KeyNameTable()
    {
        static const struct
        {
            int code;
            const char* name;
        } kNamed[] = {
            {8, "backspace"},
            {9, "tab"},
            {12, "clear"},
            {13, "return"},
            {19, "pause"},
            {27, "escape"},
            {32, "space"},
            {33, "!"},
            {34, "\""},
            {35, "#"},
            {36, "$"},
            {38, "&"},
            {39, "'"},
            {40, "("},
            {41, ")"},
            {42, "*"},
            {43, "+"},
            {44, ","},
            {45, "-"},
            {46, "."},
            {47, "/"},
            {58, ":"},
            {59, ";"},
            {60, "<"},
            {61, "="},
            {62, ">"},
            {63, "?"},
            {64, "@"},
            {91, "["},
            {92, "\\"},
            {93, "]"},
            {94, "^"},
            {95, "_"},
            {96, "`"},
            {127, "delete"},
            {266, "[.]"},
            {267, "[/]"},
            {268, "[*]"},
            {269, "[-]"},
            {270, "[+]"},
            {271, "enter"},
            {272, "equals"},
            {273, "up"},
            {274, "down"},
            {275, "right"},
            {276, "left"},
            {277, "insert"},
            {278, "home"},
            {279, "end"},
            {280, "page up"},
            {281, "page down"},
            {300, "numlock"},
            {301, "caps lock"},
            {302, "scroll lock"},
            {303, "right shift"},
            {304, "left shift"},
            {305, "right ctrl"},
            {306, "left ctrl"},
            {307, "right alt"},
            {308, "left alt"},
            {309, "right cmd"},
            {310, "left cmd"},
            {311, "left super"},
            {312, "right super"},
            {313, "alt gr"},
            {314, "compose"},
            {315, "help"},
            {316, "print screen"},
            {317, "sys req"},
            {318, "break"},
            {319, "menu"},
            {320, "power"},
            {321, "euro"},
            {322, "undo"},
        };
        for (const auto& entry : kNamed)
            Add(entry.code, entry.name);
        char buffer[64];
        for (int digit = 0; digit <= 9; ++digit)
        {
            Add(48 + digit, std::string(1, (char)('0' + digit)));
            std::snprintf(buffer, sizeof(buffer), "[%d]", digit);
            Add(256 + digit, buffer);
        }
        for (int letter = 0; letter < 26; ++letter)
            Add(97 + letter, std::string(1, (char)('a' + letter)));
        for (int world = 0; world <= 95; ++world)
        {
            std::snprintf(buffer, sizeof(buffer), "world %d", world);
            Add(160 + world, buffer);
        }
        for (int f = 1; f <= 15; ++f)
        {
            std::snprintf(buffer, sizeof(buffer), "f%d", f);
            Add(281 + f, buffer);
        }
        for (int mouse = 0; mouse <= 6; ++mouse)
        {
            std::snprintf(buffer, sizeof(buffer), "mouse %d", mouse);
            Add(323 + mouse, buffer);
        }
        for (int button = 0; button < 20; ++button)
        {
            std::snprintf(buffer, sizeof(buffer), "joystick button %d", button);
            Add(330 + button, buffer);
        }
        for (int row = 1; row <= 11; ++row)
            for (int button = 0; button < 20; ++button)
            {
                std::snprintf(buffer, sizeof(buffer), "joystick %d button %d", row, button);
                Add(330 + 20 * row + button, buffer);
            }
    }
};

const KeyNameTable& GetKeyNameTable()
{
    static const KeyNameTable table;
    return table;
}
}  // namespace

float InputManager::AxisValue(const char*) const
{
    return 0.0f;
}

float InputManager::AxisRawValue(const char*) const
{
    return 0.0f;
}

bool InputManager::ButtonHeld(const char*) const
{
    return false;
}

bool InputManager::ButtonWentDown(const char*) const
{
    return false;
}

bool InputManager::ButtonWentUp(const char*) const
{
    return false;
}

int InputManager::KeyCodeForName(const char* name)
{
    if (name == nullptr)
        return 0;
    const KeyNameTable& table = GetKeyNameTable();
    auto found = table.nameToCode.find(name);
    return found != table.nameToCode.end() ? found->second : 0;
}

const char* InputManager::KeyNameForCode(int keyCode)
{
    const KeyNameTable& table = GetKeyNameTable();
    auto found = table.codeToName.find(keyCode);
    return found != table.codeToName.end() ? found->second.c_str() : "";
}

InputManager* GetInputManagerPtr()
{
    Object* manager = GetManagerSlot(kInputManagerSlot);
    return manager != nullptr && manager->IsDerivedFromClassID(ClassID(InputManager))
               ? static_cast<InputManager*>(manager)
               : nullptr;
}

VANTU_IMPLEMENT_OBJECT_CLASS(InputManager, "InputManager")

VANTU_CORE_CLASS_REGISTRATION(InputManager)
{
    RegisterClassCallbacks(ClassID(InputManager), &InputManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
