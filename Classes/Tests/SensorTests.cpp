#include <gtest/gtest.h>

#include <cmath>

#include "Classes/VantuSensors.h"
#include "Platform/GameController/GameController.h"
#include "Platform/Motion/Motion.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/TouchInput.h"

namespace
{
int s_SensorOrientation = 1;
int SensorTestOrientation()
{
    return s_SensorOrientation;
}

// The shell's sensor and controller state over the engine's receivers: an
// input manager and player settings in a manager table of the test's own.
class ClassesSensors : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        VantuResetSensorState();
        MotionKit::ResetSensors();
        GameControllerKit::DisconnectAll();
        GameControllerKit::SetFrameworkAvailable(true);
        TouchTableReset();
        s_SensorOrientation = 1;
        VantuSetSensorOrientationSource(SensorTestOrientation);
        m_Input = MakeLiveObject<InputManager>();
        SetManagerSlot(kInputManagerSlot, m_Input);
        m_Settings = static_cast<PlayerSettings*>(
            Object::Produce(ClassID(PlayerSettings), 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
        m_Settings->CheckConsistency();
        SetManagerSlot(kPlayerSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        VantuResetSensorState();
        VantuSetSensorOrientationSource(nullptr);
        MotionKit::ResetSensors();
        GameControllerKit::DisconnectAll();
        TouchInputCleanup();
    }
    bool ButtonKey(int joystick, int button) const
    {
        char name[48];
        std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
        return m_Input->GetKey(InputManager::KeyCodeForName(name));
    }

    ManagerTableScope m_Scope;
    InputManager* m_Input = nullptr;
    PlayerSettings* m_Settings = nullptr;
};

TEST_F(ClassesSensors, VectorsAttitudesAndHeadingsTurnWithTheOrientation)
{
    struct VectorCase
    {
        int orientation;
        SensorVector expected;
    };
    for (const VectorCase& c :
         {VectorCase{1, {1, 2, 3}}, {2, {-1, -2, 3}}, {3, {-2, 1, 3}}, {4, {2, -1, 3}}, {0, {1, 2, 3}}, {5, {1, 2, 3}}})
    {
        const SensorVector got = RemapSensorVector(SensorVector{1.0f, 2.0f, 3.0f}, c.orientation);
        EXPECT_EQ(got.x, c.expected.x) << c.orientation;
        EXPECT_EQ(got.y, c.expected.y) << c.orientation;
        EXPECT_EQ(got.z, c.expected.z) << c.orientation;
    }

    // a x c with the attitude on the left: (0.1, 0.2, 0.3, 0.9) times each
    // correction, by the Hamilton product written out.
    const SensorQuaternion a{0.1f, 0.2f, 0.3f, 0.9f};
    const float h = 0.70710677f;
    struct AttitudeCase
    {
        int orientation;
        SensorQuaternion expected;
    };
    for (const AttitudeCase& c :
         {AttitudeCase{1, a},
          {2, {0.2f, -0.1f, 0.9f, -0.3f}},
          {3, {0.1f * -h + 0.2f * h, 0.2f * -h - 0.1f * h, 0.9f * h + 0.3f * -h, 0.9f * -h - 0.3f * h}},
          {4, {0.1f * -h - 0.2f * h, 0.2f * -h + 0.1f * h, -0.9f * h + 0.3f * -h, 0.9f * -h + 0.3f * h}}})
    {
        const SensorQuaternion got = RemapAttitude(a, c.orientation);
        EXPECT_NEAR(got.x, c.expected.x, 1e-6f) << c.orientation;
        EXPECT_NEAR(got.y, c.expected.y, 1e-6f) << c.orientation;
        EXPECT_NEAR(got.z, c.expected.z, 1e-6f) << c.orientation;
        EXPECT_NEAR(got.w, c.expected.w, 1e-6f) << c.orientation;
    }

    struct HeadingCase
    {
        float heading;
        int orientation;
        float expected;
    };
    for (const HeadingCase& c : {HeadingCase{350.0f, 4, 260.0f},
                                 {350.0f, 1, 350.0f},
                                 {10.0f, 2, 190.0f},
                                 {200.0f, 2, 20.0f},
                                 {10.0f, 3, 100.0f},
                                 {0.0f, 1, 0.0f},
                                 {90.0f, 4, 0.0f}})
        EXPECT_FLOAT_EQ(RemapHeading(c.heading, c.orientation), c.expected) << c.heading << " in " << c.orientation;
}

TEST_F(ClassesSensors, TheAccelerometerStartsWithTheManagerAtTheSettingsFrequency)
{
    m_Settings->accelerometerFrequency = 60;
    VantuSensorsStart();
    ASSERT_NE(VantuMotionManager(), nullptr);
    ASSERT_NE(VantuSensorQueue(), nullptr);
    EXPECT_TRUE(VantuMotionManager()->IsAccelerometerActive());
    EXPECT_EQ(VantuMotionManager()->AccelerometerUpdateInterval(), (double)(1.0f / 60.0f));
    EXPECT_EQ(MotionKit::AccelerometerStartCount(), 1);

    // A second start while the manager exists leaves the updates alone.
    MotionKit::MotionManager* first = VantuMotionManager();
    VantuSensorsStart();
    EXPECT_EQ(VantuMotionManager(), first);
    EXPECT_EQ(MotionKit::AccelerometerStartCount(), 1);

    // Stop releases it; the next start makes a new one and starts again.
    VantuSensorsStop();
    EXPECT_EQ(VantuMotionManager(), nullptr);
    EXPECT_EQ(VantuSensorQueue(), nullptr);
    VantuSensorsStart();
    EXPECT_NE(VantuMotionManager(), nullptr);
    EXPECT_EQ(MotionKit::AccelerometerStartCount(), 2);
    VantuSensorsStop();

    for (int frequency : {0, -5})
    {
        m_Settings->accelerometerFrequency = frequency;
        VantuSensorsStart();
        EXPECT_FALSE(VantuMotionManager()->IsAccelerometerActive()) << frequency;
        VantuSensorsStop();
    }
    MotionKit::SensorAvailability none;
    none.accelerometer = false;
    MotionKit::SetSensorAvailability(none);
    m_Settings->accelerometerFrequency = 60;
    VantuSensorsStart();
    EXPECT_FALSE(VantuMotionManager()->IsAccelerometerActive()) << "no accelerometer, no updates";
}

TEST_F(ClassesSensors, AccelerometerSamplesArriveFromTheQueueThreadRemappedAndNotAfterStop)
{
    m_Settings->accelerometerFrequency = 60;
    s_SensorOrientation = 3;
    VantuSensorsStart();
    MotionKit::AccelerometerData sample;
    sample.acceleration = MotionKit::Vector3{1.0, 2.0, 3.0};
    sample.timestamp = 10.0;
    MotionKit::PushAcceleration(sample);
    sample.timestamp = 10.5;
    MotionKit::PushAcceleration(sample);
    VantuSensorQueue()->WaitUntilAllOperationsAreFinished();
    ASSERT_EQ(GetAccelerationCount(), 2u);
    Acceleration got;
    ASSERT_TRUE(GetAcceleration(1, got));
    EXPECT_EQ(got.x, -2.0f);
    EXPECT_EQ(got.y, 1.0f);
    EXPECT_EQ(got.z, 3.0f);
    EXPECT_FLOAT_EQ(got.deltaTime, 0.5f);

    VantuSensorsStop();
    MotionKit::PushAcceleration(sample);
    EXPECT_EQ(GetAccelerationCount(), 2u) << "nothing arrives after stop";
}

TEST_F(ClassesSensors, ThePollHandsOverRemappedReadingsAndDefaultsWithoutThem)
{
    // Before any start: zero vectors and the identity attitude.
    PlayerSetGravity(5.0f, 5.0f, 5.0f);
    PlayerSetAttitude(0.5f, 0.5f, 0.5f, 0.5f);
    VantuSensorsPoll();
    const MotionSensorState& state = GetMotionSensorState();
    EXPECT_EQ(state.gravity[0], 0.0f);
    EXPECT_EQ(state.attitude[0], 0.0f);
    EXPECT_EQ(state.attitude[3], 1.0f);

    MotionKit::GyroData gyro;
    gyro.rotationRate = MotionKit::Vector3{1.0, 2.0, 3.0};
    MotionKit::SetGyroReading(gyro);
    MotionKit::DeviceMotion motion;
    motion.rotationRate = MotionKit::Vector3{4.0, 5.0, 6.0};
    motion.userAcceleration = MotionKit::Vector3{7.0, 8.0, 9.0};
    motion.gravity = MotionKit::Vector3{0.0, -1.0, 0.5};
    motion.attitude = MotionKit::Quaternion{0.1, 0.2, 0.3, 0.9};
    MotionKit::SetDeviceMotionReading(motion);

    // The gyroscope switched off by the process entry: nothing starts, the
    // poll keeps its defaults whatever the hardware reads.
    s_SensorOrientation = 4;
    VantuDisableGyroscope();
    VantuSensorsStart();
    EXPECT_FALSE(VantuMotionManager()->IsGyroActive());
    VantuSensorsPoll();
    EXPECT_EQ(state.rotationRate[0], 0.0f);
    EXPECT_EQ(state.userAcceleration[1], 0.0f);
    EXPECT_EQ(state.attitude[2], 0.0f);
    EXPECT_EQ(state.attitude[3], 1.0f);
    VantuResetSensorState();

    VantuSensorsStart();
    EXPECT_TRUE(VantuMotionManager()->IsGyroActive());
    EXPECT_TRUE(VantuMotionManager()->IsDeviceMotionActive());
    EXPECT_EQ(VantuMotionManager()->GyroUpdateInterval(), 0.0);
    VantuSensorsPoll();
    EXPECT_EQ(state.rotationRate[0], 2.0f);
    EXPECT_EQ(state.rotationRate[1], -1.0f);
    EXPECT_EQ(state.rotationRateUnbiased[0], 5.0f);
    EXPECT_EQ(state.rotationRateUnbiased[1], -4.0f);
    EXPECT_EQ(state.userAcceleration[0], 8.0f);
    EXPECT_EQ(state.userAcceleration[1], -7.0f);
    EXPECT_EQ(state.userAcceleration[2], 9.0f);
    EXPECT_EQ(state.gravity[0], -1.0f);
    EXPECT_EQ(state.gravity[1], 0.0f);
    const SensorQuaternion expected = RemapAttitude(SensorQuaternion{0.1f, 0.2f, 0.3f, 0.9f}, 4);
    EXPECT_EQ(state.attitude[0], expected.x);
    EXPECT_EQ(state.attitude[2], expected.z);
    EXPECT_EQ(state.attitude[3], expected.w);
}

// One row per element: where the test sets it, and the axis or button it
// must reach, for each profile.
TEST_F(ClassesSensors, ControllersReportTheirProfilesAxesAndButtons)
{
    VantuInitGameControllers();
    GameControllerKit::Controller* extended = GameControllerKit::Connect(true);
    GameControllerKit::Controller* plain = GameControllerKit::Connect(false);
    GameControllerKit::ExtendedGamepad& e = *extended->GetExtendedGamepad();
    e.leftThumbstick = {0.25f, 0.5f};
    e.rightThumbstick = {-0.75f, -1.0f};
    e.dpad.x = 1.0f;
    e.dpad.y = 1.0f;
    for (GameControllerKit::Gamepad* pad : {(GameControllerKit::Gamepad*)&e, plain->GetGamepad()})
    {
        pad->dpad.up.Set(1.0f);
        pad->dpad.left.Set(0.3f);
        pad->rightShoulder.Set(1.0f);
        pad->buttonY.Set(1.0f);
        pad->buttonX.Set(0.6f);
    }
    e.rightTrigger.Set(0.6f, 0.5f);
    e.leftTrigger.Set(0.4f, 0.5f);
    GameControllerKit::Gamepad& p = *plain->GetGamepad();
    p.dpad.x = -1.0f;
    p.dpad.y = 0.5f;
    EXPECT_EQ(plain->GetExtendedGamepad(), nullptr);

    VantuGameControllersPoll();
    struct AxisCase
    {
        int joystick, axis;
        float expected;
    };
    for (const AxisCase& c : {AxisCase{1, 0, 0.25f},
                              {1, 1, -0.5f},
                              {1, 2, -0.75f},
                              {1, 3, 1.0f},
                              {2, 0, -1.0f},
                              {2, 1, -0.5f},
                              {2, 2, 0.0f},
                              {2, 3, 0.0f},
                              // Buttons as axes: 1 for any value, 0 for none.
                              {1, 4, 1.0f},
                              {1, 5, 0.0f},
                              {1, 7, 1.0f},
                              {1, 9, 1.0f},
                              {1, 8, 0.0f},
                              {1, 10, 1.0f},
                              {1, 11, 1.0f},
                              {1, 12, 1.0f},
                              {1, 15, 1.0f},
                              {1, 14, 0.0f},
                              {2, 4, 1.0f},
                              {2, 7, 1.0f},
                              {2, 9, 1.0f},
                              {2, 12, 1.0f},
                              {2, 15, 1.0f},
                              {2, 10, 0.0f},
                              {2, 11, 0.0f}})
        EXPECT_EQ(m_Input->JoystickValue(c.joystick, c.axis), c.expected) << c.joystick << " axis " << c.axis;
    struct ButtonCase
    {
        int joystick, button;
        bool pressed;
    };
    for (const ButtonCase& c : {ButtonCase{1, 4, true},
                                {1, 5, false},
                                {1, 7, true},
                                {1, 9, true},
                                {1, 10, false},
                                {1, 11, true},
                                {1, 12, true},
                                {1, 13, false},
                                {1, 15, true},
                                {2, 4, true},
                                {2, 7, true},
                                {2, 9, true},
                                {2, 12, true},
                                {2, 10, false},
                                {2, 11, false}})
        EXPECT_EQ(ButtonKey(c.joystick, c.button), c.pressed) << c.joystick << " button " << c.button;
    // The numberless name carries every controller's buttons.
    EXPECT_TRUE(m_Input->GetKey(InputManager::KeyCodeForName("joystick button 11")));
    EXPECT_FALSE(m_Input->GetKey(InputManager::KeyCodeForName("joystick button 13")));
}

TEST_F(ClassesSensors, PauseShowsAsButtonZeroForOnePollAndTwicePressedCancels)
{
    VantuInitGameControllers();
    EXPECT_TRUE(VantuGameControllersTried());
    std::vector<GameControllerKit::Controller*> controllers;
    for (int i = 0; i < 5; ++i)
        controllers.push_back(GameControllerKit::Connect(i % 2 == 0));
    // The poll installs the paused handler on each controller.
    VantuGameControllersPoll();
    for (GameControllerKit::Controller* controller : controllers)
        EXPECT_TRUE((bool)controller->GetControllerPausedHandler());

    controllers[1]->PressPause();
    controllers[2]->PressPause();
    controllers[2]->PressPause();
    controllers[4]->PressPause();
    VantuGameControllersPoll();
    EXPECT_FALSE(ButtonKey(1, 0));
    EXPECT_TRUE(ButtonKey(2, 0));
    EXPECT_FALSE(ButtonKey(3, 0)) << "two presses between polls cancel out";
    EXPECT_FALSE(ButtonKey(5, 0)) << "a fifth controller has no pause flag";
    EXPECT_EQ(m_Input->JoystickValue(2, 0), 0.0f) << "pause is a key only";
    VantuGameControllersPoll();
    EXPECT_FALSE(ButtonKey(2, 0)) << "one poll only";
    // The fifth controller's elements still arrive as joystick 5.
    controllers[4]->GetExtendedGamepad()->buttonA.Set(1.0f);
    VantuGameControllersPoll();
    EXPECT_TRUE(ButtonKey(5, 14));
}

TEST_F(ClassesSensors, WithoutTheControllerKitThePollReportsNothing)
{
    GameControllerKit::SetFrameworkAvailable(false);
    VantuInitGameControllers();
    GameControllerKit::SetFrameworkAvailable(true);
    // Looked for once: the kit turning up later changes nothing.
    VantuInitGameControllers();
    GameControllerKit::Controller* controller = GameControllerKit::Connect(true);
    controller->GetExtendedGamepad()->buttonA.Set(1.0f);
    controller->GetExtendedGamepad()->leftThumbstick.x = 1.0f;
    VantuGameControllersPoll();
    EXPECT_FALSE(ButtonKey(1, 14));
    EXPECT_EQ(m_Input->JoystickValue(1, 0), 0.0f);
    EXPECT_FALSE((bool)controller->GetControllerPausedHandler());
}

TEST_F(ClassesSensors, LocationHeadingAndFailureSetTheStatuses)
{
    LocationServiceRecord& record = GetLocationService();
    EXPECT_EQ(record.locationStatus, 0);
    EXPECT_EQ(record.headingStatus, 0);
    EXPECT_EQ(record.desiredAccuracy, 1000.0f);
    EXPECT_EQ(record.distanceFilter, 500.0f);

    MotionKit::LocationManager manager;
    LocationServiceDelegate delegate;
    manager.SetDelegate(&delegate);
    EXPECT_FALSE(delegate.ShouldDisplayHeadingCalibration(manager));
    MotionKit::Location first, last;
    first.latitude = 1.0;
    last.latitude = 52.5;
    last.longitude = 13.25;
    last.altitude = 34.0;
    last.horizontalAccuracy = 5.0;
    last.verticalAccuracy = 8.0;
    last.timestamp = 1700000000.5;
    manager.DeliverLocations({first, last});
    EXPECT_EQ(record.locationStatus, 2);
    EXPECT_EQ(record.headingStatus, 0);
    const LocationState& location = GetLocationState();
    EXPECT_EQ(location.timestamp, 1700000000.5);
    EXPECT_EQ(location.latitude, 52.5f);
    EXPECT_EQ(location.longitude, 13.25f);
    EXPECT_EQ(location.altitude, 34.0f);
    EXPECT_EQ(location.horizontalAccuracy, 5.0f);
    EXPECT_EQ(location.verticalAccuracy, 8.0f);

    s_SensorOrientation = 4;
    MotionKit::Heading heading;
    heading.magneticHeading = 350.0;
    heading.trueHeading = 80.0;
    heading.x = 1.0;
    heading.y = 2.0;
    heading.z = 3.0;
    heading.timestamp = 1700000001.0;
    manager.DeliverHeading(heading);
    EXPECT_EQ(record.headingStatus, 2);
    const HeadingState& got = GetHeadingState();
    EXPECT_FLOAT_EQ(got.magneticHeading, 260.0f);
    EXPECT_FLOAT_EQ(got.trueHeading, 350.0f);
    EXPECT_EQ(got.raw[0], 2.0f);
    EXPECT_EQ(got.raw[1], -1.0f);
    EXPECT_EQ(got.raw[2], 3.0f);
    EXPECT_EQ(got.timestamp, 1700000001.0);

    manager.Fail(1);
    EXPECT_EQ(record.locationStatus, 3);
    EXPECT_EQ(record.headingStatus, 3);
}
}  // namespace
