#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Motion/Motion.h"

// The engine's motion, controller and location input from the platform's
// kits. Every vector reaches the engine in the axes of the current interface
// orientation. Main thread, except the accelerometer handler, which runs on
// the sensor queue's thread.
void VantuSensorsStart();
void VantuSensorsStop();
void VantuSensorsPoll();
void VantuInitGameControllers();
void VantuGameControllersPoll();
void VantuDisableGyroscope();

// The orientation remaps, in single precision: x and y of a vector, and the
// attitude's product with the orientation's correction (the attitude on the
// left). Orientations other than 2, 3 and 4 leave both as they are.
struct SensorVector
{
    float x, y, z;
};
struct SensorQuaternion
{
    float x, y, z, w;
};
SensorVector RemapSensorVector(SensorVector vector, int orientation);
SensorQuaternion RemapAttitude(SensorQuaternion attitude, int orientation);
// A compass heading in degrees in the orientation's frame, within [0, 360).
float RemapHeading(float heading, int orientation);

// Where the orientation comes from: VantuCurrentOrientation, or a test's
// own source (null restores it).
void VantuSetSensorOrientationSource(int (*source)());

// What the shell's sensor state holds, for tests.
MotionKit::MotionManager* VantuMotionManager();
MotionKit::OperationQueue* VantuSensorQueue();
float VantuGyroUpdateInterval();
bool VantuGameControllersTried();
// Back to the process's first state: sensors stopped, controllers not yet
// looked for, the gyroscope enabled (tests).
void VantuResetSensorState();

// The location record's delegate: positions and headings to the engine.
class LocationServiceDelegate final : public MotionKit::LocationManagerDelegate
{
public:
    void DidUpdateLocations(MotionKit::LocationManager& manager,
                            const std::vector<MotionKit::Location>& locations) override;
    void DidUpdateHeading(MotionKit::LocationManager& manager, const MotionKit::Heading& heading) override;
    bool ShouldDisplayHeadingCalibration(MotionKit::LocationManager&) override { return false; }
    void DidFailWithError(MotionKit::LocationManager& manager, int error) override;
};

// The location record: statuses 0 stopped, 2 running, 3 failed.
struct LocationServiceRecord
{
    MotionKit::LocationManager* manager = nullptr;
    LocationServiceDelegate* delegate = nullptr;
    int32_t locationStatus = 0;
    int32_t headingStatus = 0;
    float desiredAccuracy = (float)MotionKit::kLocationAccuracyKilometer;
    float distanceFilter = 500.0f;
};
LocationServiceRecord& GetLocationService();
