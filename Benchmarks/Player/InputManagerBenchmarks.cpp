/*
 * Times one input step and one lookup by name on the engine's input manager, each against a plain
 * loop over flat records. MakeAxes runs before each benchmark but fills the file-wide state once:
 * it sets up the manager first and then copies its axes, keys and joystick values into the peer,
 * so both sides start from the same input. The step benchmarks change the axis values in place,
 * and the lookups read whatever values the earlier runs left behind. Nothing is torn down between
 * benchmarks.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"

namespace
{
// The input manager's per-frame axis update and its named lookup over 200
// axes (the 18 defaults, then 182 key, mouse and joystick axes), against the
// same rules written as a plain loop over a flat array of records.
const int kExtraAxes = 182;

// One axis as a hand-written table would keep it: every field of an axis,
// in a plain record without the virtual update.
struct PeerAxis
{
    std::string name;
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    // Key codes; a code of 0 or less counts as unassigned, because Pressed answers false for it.
    int positive, negative, altPositive, altNegative;
    int joyNum, type, axis;
    float value, rawValue, gravity, dead, sensitivity;
    bool snap, invert;
};

struct PeerInput
{
    // One bit for each key code, 32 to a word: code 100 is bit 4 of word 3.
    uint32_t held[InputManager::kKeyWords];
    uint32_t down[InputManager::kKeyWords];
    // Row 0 is not a device of its own: PeerStep rebuilds it on each step from the other rows.
    float joysticks[InputManager::kJoystickRows][InputManager::kJoystickAxes];
    float mouseX, mouseY, scrollX, scrollY;
    std::vector<PeerAxis> axes;

    // The range test has to come first, as it keeps the word index inside the arrays. A key counts
    // when either its held bit or its down bit is set.
    bool Pressed(int code) const
    {
        return code > 0 && code < InputManager::kKeyCodeCount &&
               ((held[code / 32] | down[code / 32]) & (1u << (code % 32))) != 0;
    }
};

InputManager* s_Input = nullptr;
PeerInput s_Peer;
// The step length the peer falls back on when there is no time manager.
float s_DeltaTime = 1.0f / 60.0f;

void MakeAxes(const benchmark::State&)
{
    // Setup runs again for each benchmark; without this test the extra axes would be appended a
    // second time and the peer would no longer hold the same table.
    if (s_Input != nullptr)
        return;
    s_Input = static_cast<InputManager*>(ConstructObjectWithLabel<InputManager>(kMemBaseObject, kCreateObjectDefault));
    for (int i = 0; i < kExtraAxes; ++i)
    {
        InputAxis axis;
        axis.m_Name = "Axis " + std::to_string(i);
        // Types 0, 1 and 2 take turns, giving 61 button, 61 mouse and 60 joystick axes out of 182.
        axis.type = i % 3;
        axis.positiveButton = 97 + i % 26;
        axis.negativeButton = 48 + i % 10;
        axis.altPositiveButton = 330 + i % 240;
        axis.axis = i % 20;
        // Since 12 is a multiple of 3, the joystick axes made here (i % 3 == 2) get only the
        // numbers 2, 5, 8 and 11.
        axis.joyNum = i % 12;
        axis.gravity = 3.0f;
        axis.sensitivity = axis.type == 1 ? 0.1f : 3.0f;
        axis.dead = axis.type == 2 ? 0.19f : 0.001f;
        axis.snap = i % 2 == 0;
        axis.invert = i % 5 == 0;
        s_Input->GetAxes().push_back(axis);
    }
    // Picked so that several branches of the step run: axis 3 has positive key 100 and negative
    // key 51, both pressed here, while axis 33 has only its negative key 51 pressed.
    for (int code : {100, 119, 306, 97 + 5, 48 + 3})
        s_Input->ApplyKeyEvent(code, true);
    // A fixed sine pattern gives repeatable values of both signs within 0.8 of zero.
    for (int row = 1; row < InputManager::kJoystickRows; ++row)
        for (int axis = 0; axis < InputManager::kJoystickAxes; ++axis)
            s_Input->SetJoystickValue(row, axis, std::sin((float)(row * 20 + axis)) * 0.8f);
    s_Input->mouseDelta = Vector2f(2.0f, -1.0f);
    s_Input->scrollDelta = Vector2f(0.0f, 1.0f);

    std::memset(s_Peer.held, 0, sizeof(s_Peer.held));
    std::memset(s_Peer.down, 0, sizeof(s_Peer.down));
    for (int code = 1; code < InputManager::kKeyCodeCount; ++code)
        if (s_Input->GetKey(code))
            s_Peer.held[code / 32] |= 1u << (code % 32);
    for (int row = 0; row < InputManager::kJoystickRows; ++row)
        for (int axis = 0; axis < InputManager::kJoystickAxes; ++axis)
            s_Peer.joysticks[row][axis] = s_Input->JoystickValue(row, axis);
    s_Peer.mouseX = 2.0f;
    s_Peer.mouseY = -1.0f;
    s_Peer.scrollX = 0.0f;
    s_Peer.scrollY = 1.0f;
    // Copied only after the extra axes are in, so that the peer has the same axes in the same
    // order. Values start at zero.
    for (const InputAxis& axis : s_Input->GetAxes())
        s_Peer.axes.push_back(PeerAxis{axis.m_Name, axis.descriptiveName, axis.descriptiveNegativeName,
                                       axis.positiveButton, axis.negativeButton, axis.altPositiveButton,
                                       axis.altNegativeButton, axis.joyNum, axis.type, axis.axis, 0.0f, 0.0f,
                                       axis.gravity, axis.dead, axis.sensitivity, axis.snap, axis.invert});
    if (const TimeManager* time = GetTimeManagerPtr())
        s_DeltaTime = time->GetDeltaTime();
}

// Advances every peer axis by dt in place. The joystick rows are merged first, because an axis
// with joyNum 0 reads the merged row 0.
void PeerStep(PeerInput& input, float dt)
{
    float* merged = input.joysticks[0];
    std::memset(merged, 0, sizeof(input.joysticks[0]));
    // The value furthest from zero wins and keeps its sign: 0.3 on one row and -0.5 on another
    // merge to -0.5. On a tie the lower row stays.
    for (int row = 1; row < InputManager::kJoystickRows; ++row)
        for (int axis = 0; axis < InputManager::kJoystickAxes; ++axis)
            if (std::fabs(input.joysticks[row][axis]) > std::fabs(merged[axis]))
                merged[axis] = input.joysticks[row][axis];
    for (PeerAxis& a : input.axes)
    {
        // The stored value is already inverted, so the inversion is undone before the rules below
        // look at its sign. With sensitivity 3 and dt 1/60, a stored -0.05 becomes 0.05, grows to
        // 0.10 and is stored as -0.10.
        if (a.invert)
            a.value = -a.value;
        if (a.type == 0)
        {
            const bool pos = input.Pressed(a.positive) || input.Pressed(a.altPositive);
            const bool neg = input.Pressed(a.negative) || input.Pressed(a.altNegative);
            a.rawValue = 0.0f;
            if (pos && !neg)
            {
                // With snap, a press against the current direction spends this step going to zero;
                // the value starts to rise on the next one.
                if (a.snap && a.value < 0.0f)
                    a.value = 0.0f;
                else
                {
                    // Without snap, a value still negative after the sensitivity step is pulled
                    // back by gravity too: with both at 3 and dt 1/60, -0.5 goes to -0.45 and then
                    // to -0.40.
                    a.value += a.sensitivity * dt;
                    if (a.value < 0.0f)
                        a.value += a.gravity * dt;
                }
                a.value = std::min(a.value, 1.0f);
                a.rawValue = 1.0f;
            }
            else if (neg && !pos)
            {
                if (a.snap && a.value > 0.0f)
                    a.value = 0.0f;
                else
                {
                    a.value -= a.sensitivity * dt;
                    if (a.value > 0.0f)
                        a.value -= a.gravity * dt;
                }
                a.value = std::max(a.value, -1.0f);
                a.rawValue = -1.0f;
            }
            else if (!pos && a.gravity != 0.0f)
            {
                // Reached only with no key pressed on either side; with both sides pressed the
                // value stays as it was. The max and min stop the fall at zero, so 0.03 less 0.05
                // gives 0 and not a swing to the other side.
                const float g = a.gravity * dt;
                if (a.value > 0.0f)
                    a.value = std::max(a.value - g, 0.0f);
                else if (a.value < 0.0f)
                    a.value = std::min(a.value + g, 0.0f);
            }
        }
        else if (a.type == 1)
        {
            // Axis 2 and everything from 4 up read the vertical scroll. The movement is not
            // multiplied by dt and the result is not clamped.
            const float r = a.axis == 0   ? input.mouseX
                            : a.axis == 1 ? input.mouseY
                            : a.axis == 3 ? input.scrollX
                                          : input.scrollY;
            a.rawValue = r;
            a.value = a.sensitivity * r;
        }
        else if (a.type == 2)
        {
            // The bounds are tested before indexing; a joystick or axis number outside the table
            // reads as zero.
            const float r = a.joyNum >= 0 && a.joyNum < InputManager::kJoystickRows && a.axis >= 0 &&
                                    a.axis < InputManager::kJoystickAxes
                                ? input.joysticks[a.joyNum][a.axis]
                                : 0.0f;
            a.rawValue = r;
            // Past the dead zone the rest is stretched so that output starts from 0 at its edge:
            // with sensitivity 3 and dead 0.19, a reading of 0.2 gives v = 0.6 and then 0.41 /
            // 0.81, about 0.51.
            const float v = a.sensitivity * r;
            if (v > 1.0f)
                a.value = 1.0f;
            else if (v < -1.0f)
                a.value = -1.0f;
            else if (-a.dead < v && v < a.dead)
                a.value = 0.0f;
            else
                a.value = (v > 0.0f ? 1.0f : -1.0f) * (std::fabs(v) - a.dead) / (1.0f - a.dead);
        }
        // The raw value is computed afresh on each step, so it is negated only here, while the
        // value was also negated on entry.
        if (a.invert)
        {
            a.value = -a.value;
            a.rawValue = -a.rawValue;
        }
    }
}

void InputStepAxes200_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_Input->StepInput();
        benchmark::DoNotOptimize(s_Input->GetAxes().back().value);
    }
}
BENCHMARK(InputStepAxes200_Ours)->Setup(MakeAxes);

void InputStepAxes200_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The time manager is asked once a frame, as StepInput does.
        const TimeManager* time = GetTimeManagerPtr();
        PeerStep(s_Peer, time != nullptr ? time->GetDeltaTime() : s_DeltaTime);
        benchmark::DoNotOptimize(s_Peer.axes.back().value);
    }
}
BENCHMARK(InputStepAxes200_Peer)->Setup(MakeAxes);

void InputAxisValueHorizontal200_Ours(benchmark::State& state)
{
    const char* name = "Horizontal";
    for (auto _ : state)
    {
        // Hides the constant pointer from the optimizer, so the lookup cannot be worked out once
        // for the known name.
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(s_Input->AxisValue(name));
    }
}
BENCHMARK(InputAxisValueHorizontal200_Ours)->Setup(MakeAxes);

void InputAxisValueHorizontal200_Peer(benchmark::State& state)
{
    const char* name = "Horizontal";
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(name);
        const size_t length = std::strlen(name);
        float best = 0.0f;
        // Axes may share a name, so the whole table is walked and the value furthest from zero is
        // kept with its sign. An unknown name gives 0.
        for (const PeerAxis& a : s_Peer.axes)
            if (a.name.size() == length && std::memcmp(a.name.data(), name, length) == 0 &&
                std::fabs(a.value) > std::fabs(best))
                best = a.value;
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(InputAxisValueHorizontal200_Peer)->Setup(MakeAxes);
}  // namespace
