/*
 * Drives the motion kit through its public calls, with pushed samples in place of real sensors.
 * The first test shows that an operation queue runs its work one by one, in order, on its own
 * thread, and drains when destroyed. The second follows samples from the push functions through a
 * manager and a queue to a handler, and checks what a manager reports before, during and after
 * updates. Sensor state sits outside the managers, so that test resets it at both ends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Motion/Motion.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
TEST(MotionOperationQueue, RunsOperationsInOrderOnItsOwnThreadAndDrainsWhenDestroyed)
{
    Mutex lock;
    std::vector<int> order;
    // Each operation of the first batch ANDs its own answer in, so a single run on another thread
    // leaves this false for good.
    bool onQueueThread = true;
    {
        MotionKit::OperationQueue queue;
        EXPECT_FALSE(queue.IsCurrentQueue());
        for (int i = 0; i < 100; ++i)
            queue.AddOperation(
                [&, i]()
                {
                    ScopedMutexLock locked(lock);
                    onQueueThread = onQueueThread && queue.IsCurrentQueue();
                    order.push_back(i);
                });
        // Without this wait the size check below would race with operations still pending. The
        // second batch gets no wait, so the closing brace alone has to drain it.
        queue.WaitUntilAllOperationsAreFinished();
        {
            ScopedMutexLock locked(lock);
            EXPECT_EQ(order.size(), 100u);
        }
        for (int i = 100; i < 150; ++i)
            queue.AddOperation(
                [&, i]()
                {
                    ScopedMutexLock locked(lock);
                    order.push_back(i);
                });
    }
    ASSERT_EQ(order.size(), 150u) << "what was added runs before the queue goes";
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(order[(size_t)i], i);
    EXPECT_TRUE(onQueueThread);
}

TEST(MotionManager, SamplesReachTheHandlerOnlyWhileUpdatesRun)
{
    MotionKit::ResetSensors();
    MotionKit::OperationQueue queue;
    std::vector<double> seen;
    {
        MotionKit::MotionManager manager;
        EXPECT_EQ(manager.LatestGyroData(), nullptr);
        MotionKit::AccelerometerData sample;
        sample.timestamp = 1.0;
        // Pushed before any updates were started, so 1.0 must not turn up in seen.
        MotionKit::PushAcceleration(sample);
        manager.StartAccelerometerUpdates(&queue, [&](const MotionKit::AccelerometerData& data)
                                          { seen.push_back(data.timestamp); });
        EXPECT_TRUE(manager.IsAccelerometerActive());
        EXPECT_EQ(MotionKit::AccelerometerStartCount(), 1);
        sample.timestamp = 2.0;
        MotionKit::PushAcceleration(sample);
        // Waiting before the stop means the result does not hang on what a stop does with handlers
        // still queued.
        queue.WaitUntilAllOperationsAreFinished();
        manager.StopAccelerometerUpdates();
        sample.timestamp = 3.0;
        MotionKit::PushAcceleration(sample);

        // Readings show only for updates that run.
        MotionKit::GyroData gyro;
        gyro.rotationRate.x = 4.0;
        MotionKit::SetGyroReading(gyro);
        EXPECT_EQ(manager.LatestGyroData(), nullptr);
        manager.StartGyroUpdates();
        ASSERT_NE(manager.LatestGyroData(), nullptr);
        EXPECT_EQ(manager.LatestGyroData()->rotationRate.x, 4.0);
        EXPECT_EQ(manager.LatestDeviceMotion(), nullptr);
    }
    queue.WaitUntilAllOperationsAreFinished();
    // An exact comparison catches extra samples as well as missing ones: 1.0 came before the start
    // and 3.0 after the stop.
    EXPECT_EQ(seen, (std::vector<double>{2.0}));

    MotionKit::SensorAvailability availability;
    availability.gyro = false;
    MotionKit::SetSensorAvailability(availability);
    MotionKit::MotionManager manager;
    EXPECT_FALSE(manager.IsGyroAvailable());
    EXPECT_TRUE(manager.IsAccelerometerAvailable());
    // Puts the gyro back for whatever test runs next in this process.
    MotionKit::ResetSensors();
}
}  // namespace
