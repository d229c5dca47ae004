/*
 * Plays the part of the motion and location hardware from scripted input. A pushed acceleration
 * sample goes to each registered manager, which queues a copy with its handler, and the handler
 * then runs on the operation queue's thread. Gyroscope and device-motion readings are instead
 * stored once and looked up by the managers. That shared source has no lock and belongs to the
 * main thread, while locks guard the operation list and each manager's handler. Location events
 * skip the queue and call the delegate directly.
 */
#include "Platform/Motion/Motion.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace MotionKit
{
namespace
{
// The scripted hardware: main thread only.
struct SensorSource
{
    SensorAvailability availability;
    // Borrowed pointers: a manager adds itself when constructed and removes itself when destroyed.
    std::vector<MotionManager*> managers;
    GyroData gyro;
    DeviceMotion deviceMotion;
    // Tells a reading that never came from one that is all zeros.
    bool hasGyro = false;
    bool hasDeviceMotion = false;
    int accelerometerStarts = 0;
};

// Built on first use, so a manager constructed during static initialisation still finds it ready.
SensorSource& Source()
{
    static SensorSource source;
    return source;
}
}  // namespace

OperationQueue::OperationQueue() : m_Quit(false), m_ThreadId(0)
{
    m_Thread.SetName("MotionQueue");
    // Started in the body, when the lock, semaphore and list that the thread uses have all been
    // constructed.
    m_Thread.Run(Run, this);
}

OperationQueue::~OperationQueue()
{
    {
        ScopedMutexLock lock(m_Lock);
        m_Quit = true;
    }
    // Wakes a thread that may be asleep with nothing queued; without it the join would not end.
    m_Wake.Signal();
    m_Thread.WaitForExit();
}

// Empty functions are dropped here, since calling one on the queue's thread would throw.
void OperationQueue::AddOperation(std::function<void()> operation)
{
    if (!operation)
        return;
    {
        ScopedMutexLock lock(m_Lock);
        m_Operations.push_back(std::move(operation));
    }
    m_Wake.Signal();
}

void OperationQueue::WaitUntilAllOperationsAreFinished()
{
    // Waiting on the queue's own thread would wait for itself.
    VANTU_ASSERT(!IsCurrentQueue());
    Semaphore finished;
    // A marker at the end of the list: its turn comes after everything added earlier. Operations
    // added behind it are not waited for.
    AddOperation([&finished]() { finished.Signal(); });
    finished.WaitForSignal();
}

// The id is 0 until the thread has stored its own, so other callers get false even during
// start-up.
bool OperationQueue::IsCurrentQueue() const
{
    return AtomicLoad<kAtomicAcquire>(&m_ThreadId) == CurrentThreadID();
}

void* OperationQueue::Run(void* self)
{
    OperationQueue& queue = *static_cast<OperationQueue*>(self);
    // Published before the first operation, so code running in one already sees itself as on the
    // queue.
    AtomicStore<kAtomicRelease>(&queue.m_ThreadId, CurrentThreadID());
    std::vector<std::function<void()>> batch;
    for (;;)
    {
        // One wake can take several operations: if two were added before the swap, the first pass
        // runs both and the second signal finds an empty list.
        queue.m_Wake.WaitForSignal();
        bool quit = false;
        {
            ScopedMutexLock lock(queue.m_Lock);
            // Operations run outside the lock, so they can add further ones without deadlock.
            batch.swap(queue.m_Operations);
            // Read under the same lock as the swap, so whatever was added before the quit is in
            // this batch or an earlier one.
            quit = queue.m_Quit;
        }
        for (std::function<void()>& operation : batch)
            operation();
        // Needed before the next swap, which would otherwise put finished operations back in the
        // list.
        batch.clear();
        // Operations added before the quit ran above; none come after it.
        if (quit)
            break;
    }
    return nullptr;
}

MotionManager::MotionManager()
    : m_AccelerometerInterval(0.0),
      m_GyroInterval(0.0),
      m_DeviceMotionInterval(0.0),
      m_GyroActive(false),
      m_DeviceMotionActive(false),
      m_Queue(nullptr)
{
    Source().managers.push_back(this);
}

MotionManager::~MotionManager()
{
    StopAccelerometerUpdates();
    auto& managers = Source().managers;
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

bool MotionManager::IsAccelerometerAvailable() const
{
    return Source().availability.accelerometer;
}

bool MotionManager::IsGyroAvailable() const
{
    return Source().availability.gyro;
}

bool MotionManager::IsDeviceMotionAvailable() const
{
    return Source().availability.deviceMotion;
}

// Starting again replaces the queue and handler, and counts as another start. A null queue is
// counted too but leaves the updates inactive.
void MotionManager::StartAccelerometerUpdates(OperationQueue* queue, AccelerometerHandler handler)
{
    ScopedMutexLock lock(m_Lock);
    m_Queue = queue;
    m_Handler = std::move(handler);
    ++Source().accelerometerStarts;
}

// No sample is queued after this, but those already queued still reach the handler. Wait for the
// queue if the handler's captures are about to go.
void MotionManager::StopAccelerometerUpdates()
{
    ScopedMutexLock lock(m_Lock);
    m_Queue = nullptr;
    m_Handler = nullptr;
}

bool MotionManager::IsAccelerometerActive() const
{
    ScopedMutexLock lock(m_Lock);
    return m_Queue != nullptr;
}

// Points into the shared source, so all managers see the same object and the next reading
// overwrites it. A reading set before the updates start is returned as soon as they do.
const GyroData* MotionManager::LatestGyroData() const
{
    return m_GyroActive && Source().hasGyro ? &Source().gyro : nullptr;
}

const DeviceMotion* MotionManager::LatestDeviceMotion() const
{
    return m_DeviceMotionActive && Source().hasDeviceMotion ? &Source().deviceMotion : nullptr;
}

void MotionManager::Deliver(const AccelerometerData& sample)
{
    // Held until the operation is added, so a stop cannot clear the queue between the check and
    // its use.
    ScopedMutexLock lock(m_Lock);
    if (m_Queue == nullptr || !m_Handler)
        return;
    // The handler is copied into the operation: stopping the updates later
    // does not pull it from under a sample already queued.
    AccelerometerHandler handler = m_Handler;
    m_Queue->AddOperation([handler, sample]() { handler(sample); });
}

// Changes only what the availability queries report; samples and readings are delivered
// regardless.
void SetSensorAvailability(const SensorAvailability& availability)
{
    Source().availability = availability;
}

void PushAcceleration(const AccelerometerData& sample)
{
    for (MotionManager* manager : Source().managers)
        manager->Deliver(sample);
}

void SetGyroReading(const GyroData& reading)
{
    Source().gyro = reading;
    Source().hasGyro = true;
}

void SetDeviceMotionReading(const DeviceMotion& reading)
{
    Source().deviceMotion = reading;
    Source().hasDeviceMotion = true;
}

int AccelerometerStartCount()
{
    return Source().accelerometerStarts;
}

// Managers stay registered with their updates running; availability goes back to all sensors
// present.
void ResetSensors()
{
    SensorSource& source = Source();
    source.availability = SensorAvailability();
    source.gyro = GyroData();
    source.deviceMotion = DeviceMotion();
    source.hasGyro = source.hasDeviceMotion = false;
    source.accelerometerStarts = 0;
}

// An empty list is not passed on, so a delegate can count on at least one location.
void LocationManager::DeliverLocations(const std::vector<Location>& locations)
{
    if (m_Delegate != nullptr && !locations.empty())
        m_Delegate->DidUpdateLocations(*this, locations);
}

void LocationManager::DeliverHeading(const Heading& heading)
{
    if (m_Delegate != nullptr)
        m_Delegate->DidUpdateHeading(*this, heading);
}

void LocationManager::Fail(int error)
{
    if (m_Delegate != nullptr)
        m_Delegate->DidFailWithError(*this, error);
}
}  // namespace MotionKit
