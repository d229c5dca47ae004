#include "Classes/VantuSensors.h"

#include <cmath>
#include <cstdio>

#include "Classes/VantuAppController.h"
#include "Platform/GameController/GameController.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
const int kPausableControllers = 4;
const int kMaxButton = 15;

struct SensorState
{
    bool controllersTried = false;
    // Toggled by the paused handler wherever the kit runs it, read and
    // cleared by the main thread's poll: atomics.
    volatile int32_t pauseFlags[kPausableControllers] = {};
    float gyroUpdateInterval = 0.0f;
    bool controllerClass = false;
    MotionKit::MotionManager* motionManager = nullptr;
    MotionKit::OperationQueue* sensorQueue = nullptr;
};
SensorState g_Sensors;
bool g_GyroscopeEnabled = true;
const bool kOrientationRemapping = true;
// The orientation the accelerometer handler remaps with: the handler runs on
// the queue's thread, so it reads a copy the main thread keeps current.
volatile int32_t g_RemapOrientation = 1;
LocationServiceRecord g_Location;
int (*g_OrientationSource)() = nullptr;

int CurrentOrientation()
{
    const int orientation = g_OrientationSource != nullptr ? g_OrientationSource() : VantuCurrentOrientation();
    AtomicStore<kAtomicRelease>(&g_RemapOrientation, orientation);
    return orientation;
}

void AccelerometerHandler(const MotionKit::AccelerometerData& data)
{
    SensorVector vector{(float)data.acceleration.x, (float)data.acceleration.y, (float)data.acceleration.z};
    if (kOrientationRemapping)
        vector = RemapSensorVector(vector, AtomicLoad<kAtomicAcquire>(&g_RemapOrientation));
    PlayerQueueAcceleration(vector.x, vector.y, vector.z, data.timestamp);
}

SensorVector ToVector(const MotionKit::Vector3& vector, int orientation)
{
    const SensorVector converted{(float)vector.x, (float)vector.y, (float)vector.z};
    return kOrientationRemapping ? RemapSensorVector(converted, orientation) : converted;
}

// Key codes of the controller buttons: the names never change, so each is
// looked up once. Row 0 is the name without a joystick number.
struct ButtonKeyCodes
{
    int codes[kMaxButton + 1];
};
std::vector<ButtonKeyCodes> g_ButtonKeyCodes;

const int* ButtonKeyCodeRow(int joystick)
{
    if ((size_t)joystick >= g_ButtonKeyCodes.size())
    {
        const size_t first = g_ButtonKeyCodes.size();
        g_ButtonKeyCodes.resize((size_t)joystick + 1);
        char name[48];
        for (size_t number = first; number < g_ButtonKeyCodes.size(); ++number)
            for (int b = 0; b <= kMaxButton; ++b)
            {
                if (number == 0)
                    std::snprintf(name, sizeof(name), "joystick button %d", b);
                else
                    std::snprintf(name, sizeof(name), "joystick %d button %d", (int)number, b);
                g_ButtonKeyCodes[number].codes[b] = PlayerKeyCodeFromName(name);
            }
    }
    return g_ButtonKeyCodes[(size_t)joystick].codes;
}

// One controller's report: its joystick number and its rows of key codes.
struct ControllerReport
{
    int joystick;
    const int* keyCodes;
    const int* anyKeyCodes;

    void Key(int button, bool pressed) const
    {
        PlayerSetJoystickButton(keyCodes[button], pressed ? 1 : 0);
        PlayerSetJoystickButton(anyKeyCodes[button], pressed ? 1 : 0);
    }
    void Button(int button, const GameControllerKit::ButtonInput& input) const
    {
        Key(button, input.pressed);
        PlayerSetJoystickAxis(joystick, button, input.value != 0.0f ? 1.0f : 0.0f);
    }
    void DirectionButtons(const GameControllerKit::DirectionPad& dpad) const
    {
        Button(4, dpad.up);
        Button(5, dpad.right);
        Button(6, dpad.down);
        Button(7, dpad.left);
    }
    void Shoulders(const GameControllerKit::Gamepad& pad) const
    {
        Button(8, pad.leftShoulder);
        Button(9, pad.rightShoulder);
    }
    void FaceButtons(const GameControllerKit::Gamepad& pad) const
    {
        Button(12, pad.buttonY);
        Button(13, pad.buttonB);
        Button(14, pad.buttonA);
        Button(15, pad.buttonX);
    }
};

const std::vector<GameControllerKit::Controller*>& CurrentControllers()
{
    static const std::vector<GameControllerKit::Controller*> kNone;
    return g_Sensors.controllerClass ? GameControllerKit::Controllers() : kNone;
}

void ControllerPaused(GameControllerKit::Controller& controller)
{
    const auto& controllers = CurrentControllers();
    for (size_t i = 0; i < controllers.size() && i < (size_t)kPausableControllers; ++i)
        if (controllers[i] == &controller)
        {
            // A count of presses: its lowest bit is the toggled flag, so two
            // presses between polls cancel out.
            AtomicAdd(&g_Sensors.pauseFlags[i], 1);
            return;
        }
}
}  // namespace

SensorVector RemapSensorVector(SensorVector vector, int orientation)
{
    switch (orientation)
    {
        case 2:
            return SensorVector{-vector.x, -vector.y, vector.z};
        case 3:
            return SensorVector{-vector.y, vector.x, vector.z};
        case 4:
            return SensorVector{vector.y, -vector.x, vector.z};
        default:
            return vector;
    }
}

SensorQuaternion RemapAttitude(SensorQuaternion a, int orientation)
{
    SensorQuaternion c;
    switch (orientation)
    {
        case 2:
            c = SensorQuaternion{0.0f, 0.0f, 1.0f, 0.0f};
            break;
        case 3:
            c = SensorQuaternion{0.0f, 0.0f, 0.70710677f, -0.70710677f};
            break;
        case 4:
            c = SensorQuaternion{0.0f, 0.0f, -0.70710677f, -0.70710677f};
            break;
        default:
            return a;
    }
    // The Hamilton product a x c.
    return SensorQuaternion{
        a.w * c.x + a.x * c.w + a.y * c.z - a.z * c.y, a.w * c.y - a.x * c.z + a.y * c.w + a.z * c.x,
        a.w * c.z + a.x * c.y - a.y * c.x + a.z * c.w, a.w * c.w - a.x * c.x - a.y * c.y - a.z * c.z};
}

float RemapHeading(float heading, int orientation)
{
    float offset = 0.0f;
    switch (orientation)
    {
        case 2:
            offset = -180.0f;
            break;
        case 3:
            offset = -270.0f;
            break;
        case 4:
            offset = -90.0f;
            break;
        default:
            break;
    }
    return std::fmod(heading + 360.0f + offset, 360.0f);
}

void VantuSetSensorOrientationSource(int (*source)())
{
    g_OrientationSource = source;
}

void VantuDisableGyroscope()
{
    g_GyroscopeEnabled = false;
}

void VantuSensorsStart()
{
    CurrentOrientation();
    if (g_Sensors.sensorQueue == nullptr)
        g_Sensors.sensorQueue = VANTU_NEW(MotionKit::OperationQueue, kMemInput);
    const bool managerExisted = g_Sensors.motionManager != nullptr;
    if (!managerExisted)
        g_Sensors.motionManager = VANTU_NEW(MotionKit::MotionManager, kMemInput);
    MotionKit::MotionManager& manager = *g_Sensors.motionManager;
    if (g_GyroscopeEnabled)
    {
        if (manager.IsGyroAvailable())
        {
            manager.StartGyroUpdates();
            manager.SetGyroUpdateInterval(g_Sensors.gyroUpdateInterval);
        }
        if (manager.IsDeviceMotionAvailable())
        {
            manager.StartDeviceMotionUpdates();
            manager.SetDeviceMotionUpdateInterval(g_Sensors.gyroUpdateInterval);
        }
    }
    // The accelerometer starts with the manager only: a later start while
    // it exists leaves the running updates alone.
    const int frequency = PlayerAccelerometerFrequency();
    if (!managerExisted && manager.IsAccelerometerAvailable() && frequency > 0)
    {
        manager.StartAccelerometerUpdates(g_Sensors.sensorQueue, AccelerometerHandler);
        manager.SetAccelerometerUpdateInterval(1.0f / (float)frequency);
    }
}

void VantuSensorsStop()
{
    if (MotionKit::MotionManager* manager = g_Sensors.motionManager)
    {
        manager->StopGyroUpdates();
        manager->StopDeviceMotionUpdates();
        manager->StopAccelerometerUpdates();
    }
    // Samples already queued run before the queue goes; none follow.
    VANTU_DELETE(g_Sensors.sensorQueue, kMemInput);
    g_Sensors.sensorQueue = nullptr;
    VANTU_DELETE(g_Sensors.motionManager, kMemInput);
    g_Sensors.motionManager = nullptr;
}

void VantuSensorsPoll()
{
    const int orientation = CurrentOrientation();
    SensorVector rotationRate{0.0f, 0.0f, 0.0f};
    SensorVector rotationRateUnbiased{0.0f, 0.0f, 0.0f};
    SensorVector userAcceleration{0.0f, 0.0f, 0.0f};
    SensorVector gravity{0.0f, 0.0f, 0.0f};
    SensorQuaternion attitude{0.0f, 0.0f, 0.0f, 1.0f};
    if (const MotionKit::MotionManager* manager = g_Sensors.motionManager)
    {
        if (const MotionKit::GyroData* gyro = manager->LatestGyroData())
            rotationRate = ToVector(gyro->rotationRate, orientation);
        if (const MotionKit::DeviceMotion* motion = manager->LatestDeviceMotion())
        {
            rotationRateUnbiased = ToVector(motion->rotationRate, orientation);
            userAcceleration = ToVector(motion->userAcceleration, orientation);
            gravity = ToVector(motion->gravity, orientation);
            attitude = SensorQuaternion{(float)motion->attitude.x, (float)motion->attitude.y, (float)motion->attitude.z,
                                        (float)motion->attitude.w};
            if (kOrientationRemapping)
                attitude = RemapAttitude(attitude, orientation);
        }
    }
    PlayerSetGyroRotationRate(rotationRate.x, rotationRate.y, rotationRate.z);
    PlayerSetGyroRotationRateUnbiased(rotationRateUnbiased.x, rotationRateUnbiased.y, rotationRateUnbiased.z);
    PlayerSetUserAcceleration(userAcceleration.x, userAcceleration.y, userAcceleration.z);
    PlayerSetGravity(gravity.x, gravity.y, gravity.z);
    PlayerSetAttitude(attitude.x, attitude.y, attitude.z, attitude.w);
}

void VantuInitGameControllers()
{
    if (g_Sensors.controllersTried)
        return;
    // The kit may be missing; the attempt counts as made either way.
    g_Sensors.controllerClass = GameControllerKit::IsFrameworkAvailable();
    g_Sensors.controllersTried = true;
}

void VantuGameControllersPoll()
{
    const auto& controllers = CurrentControllers();
    for (size_t i = 0; i < controllers.size(); ++i)
    {
        GameControllerKit::Controller& controller = *controllers[i];
        const int joystick = (int)i + 1;
        // The numbered row first: growing the table moves every row.
        const int* keyCodes = ButtonKeyCodeRow(joystick);
        const int* anyKeyCodes = ButtonKeyCodeRow(0);
        const ControllerReport report{joystick, keyCodes, anyKeyCodes};
        if (!controller.GetControllerPausedHandler())
            controller.SetControllerPausedHandler(ControllerPaused);
        if (const GameControllerKit::ExtendedGamepad* pad = controller.GetExtendedGamepad())
        {
            PlayerSetJoystickAxis(joystick, 0, pad->leftThumbstick.x);
            PlayerSetJoystickAxis(joystick, 1, -pad->leftThumbstick.y);
            PlayerSetJoystickAxis(joystick, 2, pad->rightThumbstick.x);
            PlayerSetJoystickAxis(joystick, 3, -pad->rightThumbstick.y);
            report.DirectionButtons(pad->dpad);
            report.Shoulders(*pad);
            report.Button(10, pad->leftTrigger);
            report.Button(11, pad->rightTrigger);
            report.FaceButtons(*pad);
        }
        else if (const GameControllerKit::Gamepad* plain = controller.GetGamepad())
        {
            PlayerSetJoystickAxis(joystick, 0, plain->dpad.x);
            PlayerSetJoystickAxis(joystick, 1, -plain->dpad.y);
            report.DirectionButtons(plain->dpad);
            report.Shoulders(*plain);
            report.FaceButtons(*plain);
        }
        bool paused = false;
        // Read first: only a press since the last poll needs the exchange.
        if (i < (size_t)kPausableControllers && AtomicLoad<kAtomicAcquire>(&g_Sensors.pauseFlags[i]) != 0)
            paused = (AtomicExchange(&g_Sensors.pauseFlags[i], 0) & 1) != 0;
        report.Key(0, paused);
    }
}

MotionKit::MotionManager* VantuMotionManager()
{
    return g_Sensors.motionManager;
}

MotionKit::OperationQueue* VantuSensorQueue()
{
    return g_Sensors.sensorQueue;
}

float VantuGyroUpdateInterval()
{
    return g_Sensors.gyroUpdateInterval;
}

bool VantuGameControllersTried()
{
    return g_Sensors.controllersTried;
}

void VantuResetSensorState()
{
    VantuSensorsStop();
    g_Sensors.controllersTried = false;
    g_Sensors.controllerClass = false;
    for (volatile int32_t& flag : g_Sensors.pauseFlags)
        AtomicStore(&flag, 0);
    g_GyroscopeEnabled = true;
    g_Location = LocationServiceRecord();
}

LocationServiceRecord& GetLocationService()
{
    return g_Location;
}

void LocationServiceDelegate::DidUpdateLocations(MotionKit::LocationManager&,
                                                 const std::vector<MotionKit::Location>& locations)
{
    if (locations.empty())
        return;
    const MotionKit::Location& last = locations.back();
    g_Location.locationStatus = 2;
    PlayerSetLocation(last.timestamp, (float)last.latitude, (float)last.longitude, (float)last.altitude,
                      (float)last.horizontalAccuracy, (float)last.verticalAccuracy);
}

void LocationServiceDelegate::DidUpdateHeading(MotionKit::LocationManager&, const MotionKit::Heading& heading)
{
    g_Location.headingStatus = 2;
    const int orientation = CurrentOrientation();
    SensorVector raw{(float)heading.x, (float)heading.y, (float)heading.z};
    if (kOrientationRemapping)
        raw = RemapSensorVector(raw, orientation);
    PlayerSetHeading(RemapHeading((float)heading.magneticHeading, orientation),
                     RemapHeading((float)heading.trueHeading, orientation), raw.x, raw.y, raw.z, heading.timestamp);
}

void LocationServiceDelegate::DidFailWithError(MotionKit::LocationManager&, int)
{
    g_Location.locationStatus = 3;
    g_Location.headingStatus = 3;
}
