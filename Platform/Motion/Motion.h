#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

namespace MotionKit
{
struct Vector3
{
    double x = 0.0, y = 0.0, z = 0.0;
};
struct Quaternion
{
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};
// Seconds on the device's uptime clock.
struct AccelerometerData
{
    Vector3 acceleration;
    double timestamp = 0.0;
};
struct GyroData
{
    Vector3 rotationRate;
    double timestamp = 0.0;
};
struct DeviceMotion
{
    Vector3 rotationRate;
    Vector3 userAcceleration;
    Vector3 gravity;
    Quaternion attitude;
    double timestamp = 0.0;
};

// Runs operations one after the other on a thread of its own, in the order
// they were added. Destroying the queue runs what was added, then joins.
class OperationQueue
{
public:
    OperationQueue();
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void AddOperation(std::function<void()> operation);
    // Returns once every operation added before the call has run.
    void WaitUntilAllOperationsAreFinished();
    // True on the queue's own thread.
    bool IsCurrentQueue() const;

private:
    static void* Run(void* self);

    Thread m_Thread;
    Mutex m_Lock;
    Semaphore m_Wake;
    std::vector<std::function<void()>> m_Operations;
    bool m_Quit;
    volatile uintptr_t m_ThreadId;
};

typedef std::function<void(const AccelerometerData&)> AccelerometerHandler;

// The device's motion sensors: which are there, their update intervals, the
// latest gyroscope and device-motion readings of the updates started, and
// accelerometer samples handed to a queue as they arrive. Main thread,
// except the handler, which runs on the queue given at start.
class MotionManager
{
public:
    MotionManager();
    ~MotionManager();
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    bool IsAccelerometerAvailable() const;
    bool IsGyroAvailable() const;
    bool IsDeviceMotionAvailable() const;

    void SetAccelerometerUpdateInterval(double seconds) { m_AccelerometerInterval = seconds; }
    double AccelerometerUpdateInterval() const { return m_AccelerometerInterval; }
    void SetGyroUpdateInterval(double seconds) { m_GyroInterval = seconds; }
    double GyroUpdateInterval() const { return m_GyroInterval; }
    void SetDeviceMotionUpdateInterval(double seconds) { m_DeviceMotionInterval = seconds; }
    double DeviceMotionUpdateInterval() const { return m_DeviceMotionInterval; }

    // The queue is borrowed: stop the updates before it goes.
    void StartAccelerometerUpdates(OperationQueue* queue, AccelerometerHandler handler);
    void StopAccelerometerUpdates();
    bool IsAccelerometerActive() const;
    void StartGyroUpdates() { m_GyroActive = true; }
    void StopGyroUpdates() { m_GyroActive = false; }
    bool IsGyroActive() const { return m_GyroActive; }
    void StartDeviceMotionUpdates() { m_DeviceMotionActive = true; }
    void StopDeviceMotionUpdates() { m_DeviceMotionActive = false; }
    bool IsDeviceMotionActive() const { return m_DeviceMotionActive; }

    // The latest readings; null until updates run and a reading came.
    const GyroData* LatestGyroData() const;
    const DeviceMotion* LatestDeviceMotion() const;

    // The scripted source's way in.
    void Deliver(const AccelerometerData& sample);

private:
    double m_AccelerometerInterval;
    double m_GyroInterval;
    double m_DeviceMotionInterval;
    bool m_GyroActive;
    bool m_DeviceMotionActive;
    mutable Mutex m_Lock;
    OperationQueue* m_Queue;
    AccelerometerHandler m_Handler;
};

// The sensors' scripted source, in place of the hardware: which sensors the
// device has, accelerometer samples for every manager with updates running,
// and the latest gyroscope and device-motion readings. Main thread.
struct SensorAvailability
{
    bool accelerometer = true;
    bool gyro = true;
    bool deviceMotion = true;
};
void SetSensorAvailability(const SensorAvailability& availability);
void PushAcceleration(const AccelerometerData& sample);
void SetGyroReading(const GyroData& reading);
void SetDeviceMotionReading(const DeviceMotion& reading);
// How often accelerometer updates were started, over every manager.
int AccelerometerStartCount();
void ResetSensors();

// The location manager's record of one position: degrees, metres, and the
// time in seconds since 1970.
struct Location
{
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double horizontalAccuracy = 0.0;
    double verticalAccuracy = 0.0;
    double timestamp = 0.0;
};
// Degrees from north, the raw field in microtesla, seconds since 1970.
struct Heading
{
    double magneticHeading = 0.0;
    double trueHeading = 0.0;
    double x = 0.0, y = 0.0, z = 0.0;
    double timestamp = 0.0;
};
const double kLocationAccuracyKilometer = 1000.0;

class LocationManager;
class LocationManagerDelegate
{
public:
    virtual void DidUpdateLocations(LocationManager& manager, const std::vector<Location>& locations) = 0;
    virtual void DidUpdateHeading(LocationManager& manager, const Heading& heading) = 0;
    virtual bool ShouldDisplayHeadingCalibration(LocationManager& manager) = 0;
    virtual void DidFailWithError(LocationManager& manager, int error) = 0;

protected:
    ~LocationManagerDelegate() = default;
};

// Positions and headings for its delegate. Nothing here starts updates; the
// scripted source delivers straight to the delegate. Main thread.
class LocationManager
{
public:
    void SetDelegate(LocationManagerDelegate* delegate) { m_Delegate = delegate; }
    LocationManagerDelegate* Delegate() const { return m_Delegate; }
    void SetDesiredAccuracy(double metres) { m_DesiredAccuracy = metres; }
    double DesiredAccuracy() const { return m_DesiredAccuracy; }
    void SetDistanceFilter(double metres) { m_DistanceFilter = metres; }
    double DistanceFilter() const { return m_DistanceFilter; }

    // The scripted source.
    void DeliverLocations(const std::vector<Location>& locations);
    void DeliverHeading(const Heading& heading);
    void Fail(int error);

private:
    LocationManagerDelegate* m_Delegate = nullptr;
    double m_DesiredAccuracy = kLocationAccuracyKilometer;
    double m_DistanceFilter = 0.0;
};
}  // namespace MotionKit
