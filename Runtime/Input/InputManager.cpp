/*
 * Turns key, mouse and joystick state into the values of named axes and buttons. ApplyKeyEvent and
 * SetJoystickValue write that state, StepInput merges the joystick rows and moves the axes on, and
 * the axis and button queries then search the axes by name. FinishInputFrame belongs after
 * StepInput and the queries, because it wipes the gone-down and gone-up bits and the deltas they
 * read. Axes come from the default tables or from stored settings, and both turn button names into
 * key codes through one key-name table.
 */
#include "Runtime/Input/InputManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"

InputManager::InputManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      mouseDelta(0.0f, 0.0f),
      scrollDelta(0.0f, 0.0f),
      mousePosition(0.0f, 0.0f),
      touchesDriveMouse(true),
      quitRequested(false),
      inputResetFlag(false)
{
    // The joystick and key arrays have no initializers of their own, so they hold garbage until
    // these calls.
    std::memset(m_Joysticks, 0, sizeof(m_Joysticks));
    std::memset(m_KeysHeld, 0, sizeof(m_KeysHeld));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    BuildDefaultAxes();
}

InputManager::~InputManager() = default;

void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    // Also zeroes value and rawValue of each axis, which Transfer does not store.
    ClearInputState();
}

void InputManager::Reset()
{
    Super::Reset();
    // BuildDefaultAxes only appends, so without this clear the old axes would stay in front of the
    // defaults.
    m_Axes.clear();
    compositionString.clear();
    BuildDefaultAxes();
}

void InputManager::ApplyKeyEvent(int keyCode, bool down)
{
    // Code 0 is no key: were it held, every axis without a button would be.
    if (keyCode <= 0 || keyCode >= kKeyCodeCount)
        return;
    // Each word holds 32 keys: code 97 is bit 1 of word 3. The 18 words have room for 576 codes,
    // enough for all 570.
    const int word = keyCode / 32;
    const uint32_t bit = 1u << (keyCode % 32);
    if (down)
    {
        // Tested before the held bit is set below, so a repeated down event for a held key does
        // not count as a new press.
        if ((m_KeysHeld[word] & bit) == 0)
            m_KeysDown[word] |= bit;
        m_KeysHeld[word] |= bit;
    }
    else
    {
        // An up event for a key that is not held leaves no mark. A key pressed and released within
        // one frame ends with both its down and up bits set and its held bit clear; GetKeyPressed
        // still reports it through the down bit.
        if ((m_KeysHeld[word] & bit) != 0)
            m_KeysUp[word] |= bit;
        m_KeysHeld[word] &= ~bit;
    }
}

void InputManager::FinishInputFrame()
{
    // The held bits, joystick values and axis values carry over to the next frame; only what
    // describes a single frame is cleared.
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    mouseDelta = Vector2f(0.0f, 0.0f);
    scrollDelta = Vector2f(0.0f, 0.0f);
}

void InputManager::ClearInputState()
{
    // Held keys are dropped without setting their up bits, so no release is reported for them. The
    // real up event that may follow finds the key not held and is not reported either.
    std::memset(m_KeysHeld, 0, sizeof(m_KeysHeld));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    std::memset(m_Joysticks, 0, sizeof(m_Joysticks));
    mouseDelta = Vector2f(0.0f, 0.0f);
    scrollDelta = Vector2f(0.0f, 0.0f);
    for (InputAxis& entry : m_Axes)
        entry.value = entry.rawValue = 0.0f;
}

void InputManager::SetJoystickValue(int row, int axis, float value)
{
    // Row 0 can be written, but the next StepInput recomputes it from the other rows.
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
    // The two maps mirror each other. Each code and each name is added once, so a code turned into
    // its name and back gives the same code.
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
            // Digits have two codes each: "7" is 55 on the main row and "[7]" is 263 on the
            // keypad.
            Add(48 + digit, std::string(1, (char)('0' + digit)));
            std::snprintf(buffer, sizeof(buffer), "[%d]", digit);
            Add(256 + digit, buffer);
        }
        for (int letter = 0; letter < 26; ++letter)
            Add(97 + letter, std::string(1, (char)('a' + letter)));
        // Fills codes 160 to 255, ending just below the keypad digits.
        for (int world = 0; world <= 95; ++world)
        {
            std::snprintf(buffer, sizeof(buffer), "world %d", world);
            Add(160 + world, buffer);
        }
        for (int f = 1; f <= 15; ++f)
        {
            std::snprintf(buffer, sizeof(buffer), "f%d", f);
            // The loop starts at 1, so f1 is 282 and f15 is 296.
            Add(281 + f, buffer);
        }
        for (int mouse = 0; mouse <= 6; ++mouse)
        {
            std::snprintf(buffer, sizeof(buffer), "mouse %d", mouse);
            // Gives 323 to 329; "mouse 0" has to agree with kMouseButton0KeyCode.
            Add(323 + mouse, buffer);
        }
        for (int button = 0; button < 20; ++button)
        {
            std::snprintf(buffer, sizeof(buffer), "joystick button %d", button);
            // The buttons without a joystick number take 330 to 349, the block that row 0 would
            // have in the formula below.
            Add(330 + button, buffer);
        }
        // Twenty codes per joystick: "joystick 2 button 3" is 330 + 40 + 3 = 373. The last one,
        // row 11 button 19, is 569, the highest code below kKeyCodeCount.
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
    // A function-local static is built by the first call, even if that comes during another file's
    // static initialization, and C++ makes that construction happen once across threads.
    static const KeyNameTable table;
    return table;
}
}  // namespace

namespace
{
bool EqualNames(const std::string& axisName, const char* name, size_t length)
{
    // The sizes are compared first, so memcmp never reads past the end of either text.
    return axisName.size() == length && std::memcmp(axisName.data(), name, length) == 0;
}

// Asks the same question of all four buttons, with the query picking held, gone down or gone up.
// An unused button has code 0, which ApplyKeyEvent never sets, so it answers false.
bool HasKeyIn(const InputAxis& entry, bool (InputManager::*query)(int) const, const InputManager& input)
{
    return (input.*query)(entry.positiveButton) || (input.*query)(entry.negativeButton) ||
           (input.*query)(entry.altPositiveButton) || (input.*query)(entry.altNegativeButton);
}

// The name scan is a two-instruction loop bound by its loads: where it
// happens to straddle a 64-byte boundary it runs at half speed on the
// processors here, so GCC is asked to start it on one.
#if defined(__GNUC__) && !defined(__clang__)
#define VANTU_ALIGNED_LOOPS [[gnu::optimize("align-loops=64")]]
#else
#define VANTU_ALIGNED_LOOPS
#endif

// Of every axis with the name, the reading of largest magnitude; an earlier
// axis keeps its place on ties.
template <class Reading>
VANTU_ALIGNED_LOOPS float LargestReading(const InputManager::Axes& axes, const char* name, Reading reading)
{
    if (name == nullptr)
        return 0.0f;
    // Measured once here, so that the loop compares lengths and skips most text comparisons.
    const size_t length = std::strlen(name);
    float best = 0.0f;
    for (const InputAxis& entry : axes)
    {
        if (!EqualNames(entry.m_Name, name, length))
            continue;
        const float candidate = reading(entry);
        // Magnitudes are compared but the sign is kept: readings of 0.3 and -0.8 give -0.8. The
        // strict comparison lets the earlier of 0.5 and -0.5 win.
        if (std::fabs(candidate) > std::fabs(best))
            best = candidate;
    }
    return best;
}
}  // namespace

namespace
{
// The update itself, shared by the virtual call and by the per-frame step,
// where it is inlined into the loop over the axes.
[[gnu::always_inline]] inline void UpdateAxis(InputAxis& axisRecord, const InputManager& input, float deltaTime)
{
    float value = axisRecord.value;
    float rawValue = axisRecord.rawValue;
    const InputAxis& a = axisRecord;
    // The stored value already has its sign flipped for an inverted axis. It is flipped back here
    // so that the key steps below work in the buttons' own direction, and again at the end.
    if (a.invert)
        value = -value;
    switch ((InputAxisType)a.type)
    {
        case InputAxisType::Keys:
        {
            // GetKeyPressed also counts a key that went down and up within this frame, so a quick
            // tap still moves the axis by one step.
            const bool positive = input.GetKeyPressed(a.positiveButton) || input.GetKeyPressed(a.altPositiveButton);
            const bool negative = input.GetKeyPressed(a.negativeButton) || input.GetKeyPressed(a.altNegativeButton);
            rawValue = 0.0f;
            // Opposite buttons cancel out: rawValue is 0, and value stays where it was, neither
            // growing nor falling back.
            if (positive && negative)
                break;
            if (positive)
            {
                // With snap, a change of direction spends this frame on going to 0, and the climb
                // starts in the next one.
                if (a.snap && value < 0.0f)
                    value = 0.0f;
                else
                {
                    // Without snap, gravity helps until the value has crossed zero. With
                    // sensitivity 3, gravity 3 and a delta time of 0.1, a value of -0.5 first
                    // becomes -0.2 and then, still being negative, 0.1.
                    value += a.sensitivity * deltaTime;
                    if (value < 0.0f)
                        value += a.gravity * deltaTime;
                }
                value = std::min(value, 1.0f);
                rawValue = 1.0f;
            }
            else if (negative)
            {
                if (a.snap && value > 0.0f)
                    value = 0.0f;
                else
                {
                    // The mirror image of the positive case: gravity is added only while the value
                    // is still above zero.
                    value -= a.sensitivity * deltaTime;
                    if (value > 0.0f)
                        value -= a.gravity * deltaTime;
                }
                value = std::max(value, -1.0f);
                rawValue = -1.0f;
            }
            else if (a.gravity != 0.0f)
            {
                // Back toward rest, never past it.
                const float step = a.gravity * deltaTime;
                // With gravity 3 and a delta time of 0.1 the step is 0.3, so 0.5 falls to 0.2 and
                // then to 0. An axis with gravity 0 does not get here and keeps its last value
                // after release.
                if (value > 0.0f)
                    value = std::max(value - step, 0.0f);
                else if (value < 0.0f)
                    value = std::min(value + step, 0.0f);
            }
            break;
        }
        case InputAxisType::Mouse:
        {
            // Axis 0 and 1 are mouse movement and 3 is horizontal scroll; every other number, 2
            // among them, reads vertical scroll.
            float reading;
            if (a.axis == 0)
                reading = input.mouseDelta.x;
            else if (a.axis == 1)
                reading = input.mouseDelta.y;
            else if (a.axis == 3)
                reading = input.scrollDelta.x;
            else
                reading = input.scrollDelta.y;
            rawValue = reading;
            // The deltas are already movement per frame, so delta time plays no part, and the
            // result is not clamped to the range -1 to 1.
            value = a.sensitivity * reading;
            break;
        }
        case InputAxisType::Joystick:
        {
            const float reading = input.JoystickValue(a.joyNum, a.axis);
            // The raw reading is taken before sensitivity, clamp and dead zone.
            rawValue = reading;
            // Sensitivity applies before the clamp and the dead zone. What lies outside the dead
            // zone is rescaled to start from 0 at its edge: with sensitivity 1 and dead 0.19, a
            // reading of 0.1 gives 0, 0.595 gives 0.405 / 0.81 = 0.5, and 1 gives 1.
            const float scaled = a.sensitivity * reading;
            if (scaled > 1.0f)
                value = 1.0f;
            else if (scaled < -1.0f)
                value = -1.0f;
            else if (a.dead >= 1.0f)
                // A dead zone of the whole range: only a full deflection
                // counts (the rescaling below would divide by zero).
                value = scaled >= 1.0f ? 1.0f : (scaled <= -1.0f ? -1.0f : 0.0f);
            else if (-a.dead < scaled && scaled < a.dead)
                value = 0.0f;
            else
                value = (scaled > 0.0f ? 1.0f : -1.0f) * (std::fabs(scaled) - a.dead) / (1.0f - a.dead);
            break;
        }
        default:
            break;
    }
    if (a.invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
    // Written back only now, after the sign has been restored, so the record never holds a
    // half-updated pair.
    axisRecord.value = value;
    axisRecord.rawValue = rawValue;
}
}  // namespace

void InputAxis::UpdateValue(const InputManager& input, float deltaTime)
{
    UpdateAxis(*this, input, deltaTime);
}

void InputManager::StepInput()
{
    float* merged = m_Joysticks[0];
    // Zeroed first, because a larger value left from the last frame would otherwise win the
    // comparison and the axis would stick after the joystick is let go.
    std::memset(merged, 0, sizeof(m_Joysticks[0]));
    for (int row = 1; row < kJoystickRows; ++row)
        for (int axis = 0; axis < kJoystickAxes; ++axis)
            if (std::fabs(m_Joysticks[row][axis]) > std::fabs(merged[axis]))
                merged[axis] = m_Joysticks[row][axis];
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the time steps are zero: key axes neither climb nor fall, though snap
    // and rawValue still work, and mouse and joystick axes update as usual.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Has to follow the merge above, since axes with joyNum 0 read row 0.
    for (InputAxis& entry : m_Axes)
        UpdateAxis(entry, *this, deltaTime);
}

float InputManager::AxisValue(const char* name) const
{
    return LargestReading(m_Axes, name, [](const InputAxis& entry) { return entry.value; });
}

float InputManager::AxisRawValue(const char* name) const
{
    // Only key axes give their unsmoothed -1, 0 or 1. Mouse and joystick axes return value, with
    // sensitivity and dead zone applied.
    return LargestReading(m_Axes, name,
                          [](const InputAxis& entry)
                          { return entry.type == (int32_t)InputAxisType::Keys ? entry.rawValue : entry.value; });
}

bool InputManager::ButtonHeld(const char* name) const
{
    if (name == nullptr)
        return false;
    const size_t length = std::strlen(name);
    // The axis type is not checked here, unlike in ButtonWentDown and ButtonWentUp, so a button
    // set on a mouse or joystick axis counts as held but never as gone down or up.
    for (const InputAxis& entry : m_Axes)
        if (EqualNames(entry.m_Name, name, length) && HasKeyIn(entry, &InputManager::GetKeyPressed, *this))
            return true;
    return false;
}

bool InputManager::ButtonWentDown(const char* name) const
{
    if (name == nullptr)
        return false;
    const size_t length = std::strlen(name);
    // The cheap type test comes first, and the search goes on past a matching name whose buttons
    // do not answer, because several axes may share that name.
    for (const InputAxis& entry : m_Axes)
        if (entry.type == (int32_t)InputAxisType::Keys && EqualNames(entry.m_Name, name, length) &&
            HasKeyIn(entry, &InputManager::GetKeyDown, *this))
            return true;
    return false;
}

bool InputManager::ButtonWentUp(const char* name) const
{
    if (name == nullptr)
        return false;
    const size_t length = std::strlen(name);
    // Any one button going up is enough, even while another button of the same axis is still held.
    for (const InputAxis& entry : m_Axes)
        if (entry.type == (int32_t)InputAxisType::Keys && EqualNames(entry.m_Name, name, length) &&
            HasKeyIn(entry, &InputManager::GetKeyUp, *this))
            return true;
    return false;
}

namespace
{
// Picks the tuning that AppendDefaultAxes gives an axis. Keys and buttons both become
// InputAxisType::Keys and differ only in speed and snap.
enum DefaultAxisKind
{
    kKeysKind,
    kButtonKind,
    kMouseKind,
    kJoystickKind,
};

// One row of the default tables. Buttons are given by key name, and a null name means no button
// and becomes code 0.
struct DefaultAxis
{
    const char* name;
    DefaultAxisKind kind;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    int axis;
    bool invert;
};

void AppendDefaultAxes(InputManager::Axes& axes, const DefaultAxis* defaults, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const DefaultAxis& entry = defaults[i];
        // Starts from the member defaults, so what is not set below stays as declared: type Keys,
        // dead 0.001, and joyNum 0, the merged joystick row.
        InputAxis made;
        made.m_Name = entry.name;
        made.positiveButton = InputManager::KeyCodeForName(entry.positive);
        made.negativeButton = InputManager::KeyCodeForName(entry.negative);
        made.altPositiveButton = InputManager::KeyCodeForName(entry.altPositive);
        made.altNegativeButton = InputManager::KeyCodeForName(entry.altNegative);
        made.axis = entry.axis;
        made.invert = entry.invert;
        switch (entry.kind)
        {
            case kKeysKind:
                // Gravity and sensitivity of 3 take the axis from 0 to 1, or back, in a third of a
                // second.
                made.gravity = 3.0f;
                made.sensitivity = 3.0f;
                made.snap = true;
                break;
            case kButtonKind:
                // So steep that any frame of a millisecond or more covers the whole range: at a
                // delta time of 0.02 the step is 20, clamped to 1. The axis acts as an on/off
                // switch.
                made.gravity = 1000.0f;
                made.sensitivity = 1000.0f;
                break;
            case kMouseKind:
                made.type = (int32_t)InputAxisType::Mouse;
                made.dead = 0.0f;
                // A mouse movement of 10 in a frame gives a value of 1.
                made.sensitivity = 0.1f;
                break;
            case kJoystickKind:
                made.type = (int32_t)InputAxisType::Joystick;
                made.dead = 0.19f;
                made.sensitivity = 1.0f;
                break;
        }
        axes.push_back(made);
    }
}
}  // namespace

void InputManager::BuildDefaultAxes()
{
    // Names repeat on purpose: keyboard and joystick each have their own "Horizontal", and the
    // queries combine them. Keyboard rows come first and so win ties. The joystick's "Vertical" is
    // inverted, so a reading of 1 gives -1.
    static const DefaultAxis kDefaults[] = {
        {"Horizontal", kKeysKind, "right", "left", "d", "a", 0, false},
        {"Vertical", kKeysKind, "up", "down", "w", "s", 0, false},
        {"Fire1", kButtonKind, "left ctrl", nullptr, "mouse 0", nullptr, 0, false},
        {"Fire2", kButtonKind, "left alt", nullptr, "mouse 1", nullptr, 0, false},
        {"Fire3", kButtonKind, "left cmd", nullptr, "mouse 2", nullptr, 0, false},
        {"Jump", kButtonKind, "space", nullptr, nullptr, nullptr, 0, false},
        {"Mouse X", kMouseKind, nullptr, nullptr, nullptr, nullptr, 0, false},
        {"Mouse Y", kMouseKind, nullptr, nullptr, nullptr, nullptr, 1, false},
        {"Mouse ScrollWheel", kMouseKind, nullptr, nullptr, nullptr, nullptr, 2, false},
        {"Horizontal", kJoystickKind, nullptr, nullptr, nullptr, nullptr, 0, false},
        {"Vertical", kJoystickKind, nullptr, nullptr, nullptr, nullptr, 1, true},
        {"Fire1", kButtonKind, "joystick button 0", nullptr, nullptr, nullptr, 0, false},
        {"Fire2", kButtonKind, "joystick button 1", nullptr, nullptr, nullptr, 0, false},
        {"Fire3", kButtonKind, "joystick button 2", nullptr, nullptr, nullptr, 0, false},
        {"Jump", kButtonKind, "joystick button 3", nullptr, nullptr, nullptr, 0, false},
    };
    AppendDefaultAxes(m_Axes, kDefaults, sizeof(kDefaults) / sizeof(kDefaults[0]));
    // Kept as a separate step because Transfer also needs to add these axes without the rest.
    AddDefaultUIAxes();
}

void InputManager::AddDefaultUIAxes()
{
    // "Submit" appears twice because one axis has just two positive buttons, and four keys trigger
    // it. Using the negative slots instead would drive its value to -1.
    static const DefaultAxis kUIDefaults[] = {
        {"Submit", kButtonKind, "return", nullptr, "joystick button 0", nullptr, 0, false},
        {"Submit", kButtonKind, "enter", nullptr, "space", nullptr, 0, false},
        {"Cancel", kButtonKind, "escape", nullptr, "joystick button 1", nullptr, 0, false},
    };
    AppendDefaultAxes(m_Axes, kUIDefaults, sizeof(kUIDefaults) / sizeof(kUIDefaults[0]));
}

int InputManager::KeyCodeForName(const char* name)
{
    // The explicit std::string selects the other overload; passing name on as it is would call
    // this function again without end. Null is caught first because a std::string cannot be built
    // from it.
    return name != nullptr ? KeyCodeForName(std::string(name)) : 0;
}

int InputManager::KeyCodeForName(const std::string& name)
{
    const KeyNameTable& table = GetKeyNameTable();
    auto found = table.nameToCode.find(name);
    // The lookup is case-sensitive, so "Space" gives 0 while "space" gives 32.
    return found != table.nameToCode.end() ? found->second : 0;
}

namespace
{
// True for the three transfers that fill fields from stored data. TransferButton and
// InputManager::Transfer use it to drop the reading or writing half at compile time.
template <class TransferFunction>
inline constexpr bool kIsReadingTransfer =
    std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, SwappedReadTransfer> ||
    std::is_same_v<TransferFunction, SafeReadTransfer>;

// Buttons are stored by name, so that stored settings outlive a renumbering
// of the key codes; a name the table does not know reads as no key.
template <class TransferFunction>
void TransferButton(TransferFunction& transfer, int32_t& code, const char* field)
{
    // Holds the text in between: filled from the code before a write, and turned back into a code
    // after a read.
    std::string name;
    if constexpr (!kIsReadingTransfer<TransferFunction>)
        name = InputManager::KeyNameForCode(code);
    transfer.Transfer(name, field, 2048);
    transfer.Align();
    // When the property was not read, the code keeps the value it had instead of being replaced by
    // the lookup of a name that never arrived.
    if constexpr (kIsReadingTransfer<TransferFunction>)
        if (transfer.DidReadLastProperty())
            code = InputManager::KeyCodeForName(name);
}
}  // namespace

template <class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    // The stored fields follow the order of these calls. value and rawValue are left out, being
    // per-frame state. A field added or removed here also changes the sum behind kMinStoredBytes.
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Align();
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    transfer.Align();
    TransferButton(transfer, negativeButton, "negativeButton");
    TransferButton(transfer, positiveButton, "positiveButton");
    TransferButton(transfer, altNegativeButton, "altNegativeButton");
    TransferButton(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", 2048);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    // The two one-byte flags are padded here to four bytes before the integers follow.
    transfer.Align();
    transfer.Transfer(type, "type", 2048);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

// The manager bases store nothing, so the body starts with the own fields.
template <class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    // Raising this number needs a look at the IsVersionAtMost test below, which decides from the
    // stored version whether "Submit" and "Cancel" are added.
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes", 2048);
    // Settings stored before the user-interface axes existed gain them.
    if constexpr (kIsReadingTransfer<TransferFunction>)
        if (transfer.IsVersionAtMost(1))
            AddDefaultUIAxes();
}

VANTU_INSTANTIATE_TRANSFER(InputAxis)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(InputManager)

const char* InputManager::KeyNameForCode(int keyCode)
{
    const KeyNameTable& table = GetKeyNameTable();
    auto found = table.codeToName.find(keyCode);
    // The pointer leads into the static table, whose entries do not change once built, so callers
    // may keep it but must not free it.
    return found != table.codeToName.end() ? found->second.c_str() : "";
}

InputManager* GetInputManagerPtr()
{
    // The slot holds a plain Object, so its class is checked before the cast; an empty slot or an
    // object of another class gives null.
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
