/*
 * Times one input poll of the shell, motion sensors plus four game controllers, against direct
 * calls that hand the engine values worked out in advance. MakeInput runs as the setup of both
 * benchmarks, fills the simulated motion and controller kits and, from the same numbers, the
 * s_Peer snapshot that the peer loop replays. The work of remapping axes and looking up key names
 * is therefore inside the timed loop at most on the shell's side. FinishPeerThreads ends the
 * sensor work that the setup started.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Classes/VantuSensors.h"
#include "Platform/GameController/GameController.h"
#include "Platform/Motion/Motion.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
// One frame's sensor poll and four controllers with every element set
// (extended profile), against a shell that hands the same values straight
// to the same engine entry points: the sensor values already in the
// orientation's axes and every key code looked up beforehand.
const int kControllers = 4;
const int kOrientation = 3;

// Handed to the shell as its orientation source, so the polled sensors turn by the same constant
// that the peer's values were remapped with.
int BenchmarkOrientation()
{
    return kOrientation;
}

// One button as the peer replays it: its axis number, the key code for its own controller, the key
// code for any controller, and the two values to send.
struct PeerButton
{
    int button;
    int keyCode;
    int anyKeyCode;
    bool pressed;
    float axis;
};
struct PeerController
{
    float axes[4];
    PeerButton buttons[12];
    int pauseKeyCode;
    int pauseAnyKeyCode;
};
// Everything the peer sends in one iteration; it is filled once in MakeInput and only read while
// timing.
struct PeerFrame
{
    SensorVector rotationRate, rotationRateUnbiased, userAcceleration, gravity;
    SensorQuaternion attitude;
    PeerController controllers[kControllers];
};
PeerFrame s_Peer;
bool s_Ready = false;

// Leaves every third element at rest. With the caller's b + c, controller 0 rests elements 0, 3, 6
// and 9, controller 1 rests 2, 5, 8 and 11, so the pads differ.
void SetButton(GameControllerKit::ButtonInput& button, int index)
{
    button.Set(index % 3 == 0 ? 0.0f : 0.75f);
}

void MakeInput(const benchmark::State&)
{
    // The library may call a setup several times, and two benchmarks share this one; a second pass
    // would connect four more controllers.
    if (s_Ready)
        return;
    if (GetInputManagerPtr() == nullptr)
        SetManagerSlot(kInputManagerSlot, ConstructObjectWithLabel<InputManager>(kMemBaseObject, kCreateObjectDefault));
    VantuSetSensorOrientationSource(BenchmarkOrientation);
    MotionKit::GyroData gyro;
    gyro.rotationRate = MotionKit::Vector3{0.1, 0.2, 0.3};
    MotionKit::SetGyroReading(gyro);
    MotionKit::DeviceMotion motion;
    motion.rotationRate = MotionKit::Vector3{0.4, 0.5, 0.6};
    motion.userAcceleration = MotionKit::Vector3{0.01, 0.02, 0.03};
    motion.gravity = MotionKit::Vector3{0.0, -0.98, 0.1};
    motion.attitude = MotionKit::Quaternion{0.1, 0.2, 0.3, 0.927};
    MotionKit::SetDeviceMotionReading(motion);
    VantuSensorsStart();
    VantuInitGameControllers();

    // These literals repeat the readings set above as floats and must change together with them,
    // or the two sides no longer send the same data.
    s_Peer.rotationRate = RemapSensorVector(SensorVector{0.1f, 0.2f, 0.3f}, kOrientation);
    s_Peer.rotationRateUnbiased = RemapSensorVector(SensorVector{0.4f, 0.5f, 0.6f}, kOrientation);
    s_Peer.userAcceleration = RemapSensorVector(SensorVector{0.01f, 0.02f, 0.03f}, kOrientation);
    s_Peer.gravity = RemapSensorVector(SensorVector{0.0f, -0.98f, 0.1f}, kOrientation);
    s_Peer.attitude = RemapAttitude(SensorQuaternion{0.1f, 0.2f, 0.3f, 0.927f}, kOrientation);

    char name[48];
    for (int c = 0; c < kControllers; ++c)
    {
        GameControllerKit::ExtendedGamepad& pad = *GameControllerKit::Connect(true)->GetExtendedGamepad();
        pad.leftThumbstick = {0.1f * (float)c, 0.2f};
        pad.rightThumbstick = {-0.3f, 0.4f * (float)c};
        // The order here pairs with kButtons: element 0, dpad.up, is button 4 and element 11,
        // buttonX, is button 15.
        GameControllerKit::ButtonInput* elements[12] = {
            &pad.dpad.up,     &pad.dpad.right,   &pad.dpad.down, &pad.dpad.left, &pad.leftShoulder, &pad.rightShoulder,
            &pad.leftTrigger, &pad.rightTrigger, &pad.buttonY,   &pad.buttonB,   &pad.buttonA,      &pad.buttonX};
        static const int kButtons[12] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        PeerController& peer = s_Peer.controllers[c];
        peer.axes[0] = pad.leftThumbstick.x;
        // Both vertical stick axes change sign: controller 2 has a right stick y of 0.8 and sends
        // -0.8.
        peer.axes[1] = -pad.leftThumbstick.y;
        peer.axes[2] = pad.rightThumbstick.x;
        peer.axes[3] = -pad.rightThumbstick.y;
        for (int b = 0; b < 12; ++b)
        {
            // Set comes before the snapshot below, which reads pressed and value back from the
            // element.
            SetButton(*elements[b], b + c);
            std::snprintf(name, sizeof(name), "joystick %d button %d", c + 1, kButtons[b]);
            const int keyCode = PlayerKeyCodeFromName(name);
            std::snprintf(name, sizeof(name), "joystick button %d", kButtons[b]);
            // The axis is all or nothing: a value of 0.75 is sent as 1, and 0 stays 0.
            peer.buttons[b] = PeerButton{kButtons[b], keyCode, PlayerKeyCodeFromName(name), elements[b]->pressed,
                                         elements[b]->value != 0.0f ? 1.0f : 0.0f};
        }
        std::snprintf(name, sizeof(name), "joystick %d button 0", c + 1);
        peer.pauseKeyCode = PlayerKeyCodeFromName(name);
        peer.pauseAnyKeyCode = PlayerKeyCodeFromName("joystick button 0");
    }
    s_Ready = true;
}

void ShellInputPoll_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        VantuSensorsPoll();
        VantuGameControllersPoll();
    }
    // Read after the loop, so the check on the result adds nothing to the time of an iteration.
    benchmark::DoNotOptimize(GetMotionSensorState().attitude[0]);
}
BENCHMARK(ShellInputPoll_Ours)->Setup(MakeInput);

void ShellInputPoll_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        const PeerFrame& frame = s_Peer;
        PlayerSetGyroRotationRate(frame.rotationRate.x, frame.rotationRate.y, frame.rotationRate.z);
        PlayerSetGyroRotationRateUnbiased(frame.rotationRateUnbiased.x, frame.rotationRateUnbiased.y,
                                          frame.rotationRateUnbiased.z);
        PlayerSetUserAcceleration(frame.userAcceleration.x, frame.userAcceleration.y, frame.userAcceleration.z);
        PlayerSetGravity(frame.gravity.x, frame.gravity.y, frame.gravity.z);
        PlayerSetAttitude(frame.attitude.x, frame.attitude.y, frame.attitude.z, frame.attitude.w);
        for (int c = 0; c < kControllers; ++c)
        {
            const PeerController& peer = frame.controllers[c];
            for (int axis = 0; axis < 4; ++axis)
                PlayerSetJoystickAxis(c + 1, axis, peer.axes[axis]);
            for (const PeerButton& button : peer.buttons)
            {
                PlayerSetJoystickButton(button.keyCode, button.pressed ? 1 : 0);
                PlayerSetJoystickButton(button.anyKeyCode, button.pressed ? 1 : 0);
                // Buttons are sent as axes too, on numbers 4 to 15, above the stick axes 0 to 3.
                PlayerSetJoystickAxis(c + 1, button.button, button.axis);
            }
            // Button 0 is sent as released on every iteration, since the setup never presses it.
            PlayerSetJoystickButton(peer.pauseKeyCode, 0);
            PlayerSetJoystickButton(peer.pauseAnyKeyCode, 0);
        }
    }
    benchmark::DoNotOptimize(GetMotionSensorState().attitude[0]);
}
BENCHMARK(ShellInputPoll_Peer)->Setup(MakeInput);
}  // namespace

// The sensor queue's thread ends before the runtime's memory goes (the shared
// main calls this first): a thread still starting at exit used the memory
// manager after its clean-up and crashed the program.
void FinishPeerThreads()
{
    // The sensors are started only in MakeInput, so a run whose filter leaves out both benchmarks
    // has nothing to stop.
    if (s_Ready)
        VantuSensorsStop();
}
