/*
 * Declares the plain record that drawing code counts into, with the frame timer and the screen
 * memory estimate beside the counters. The members are public and written without locking, so
 * threads that share one object must take turns.
 */
#pragma once

#include <cstdint>

// The device's draw statistics of one frame, and the screen memory estimate.
class GfxDeviceStats
{
public:
    // The counters and the word block have no initialisers of their own, so this Reset gives them
    // their first values. A counter added to the class has to be added to Reset and
    // CopyCountersFrom as well.
    GfxDeviceStats() { Reset(); }
    virtual void SetScreenParams(int width, int height, int backBytesPerPixel, int frontBytesPerPixel,
                                 int depthBytesPerPixel, int antiAliasing);
    virtual ~GfxDeviceStats() = default;

    // Zeroes the counters; the screen estimate, render-texture bytes and the
    // timer stay.
    void Reset();
    void BeginFrameStats();
    void EndFrameStats();
    // Counters, the 64-bit counters, the word block and the elapsed time.
    void CopyCountersFrom(const GfxDeviceStats& other);

    // The primitive count goes into both triangles and primitives_, whatever the topology; batch
    // counters are left to the caller.
    void AddDrawCall(uint32_t primitives, uint32_t vertices)
    {
        ++drawCalls;
        triangles += primitives;
        primitives_ += primitives;
        vertices_ += vertices;
    }

    int32_t renderTargetChanges;
    int32_t vertexBufferUploads;
    int32_t vertexUploadBytes;
    int32_t indexBufferUploads;
    int32_t indexUploadBytes;
    int32_t furtherCounter;
    int32_t drawCallBatches;
    int32_t drawCalls;
    int32_t triangles;
    int32_t primitives_;
    int32_t vertices_;
    int32_t dynamicBatches;
    int32_t dynamicBatchedDrawCalls;
    int32_t dynamicBatchedTriangles;
    int32_t dynamicBatchedVertices;
    int32_t staticBatches;
    int32_t staticBatchedDrawCalls;
    int32_t staticBatchedTriangles;
    int32_t staticBatchedVertices;
    int32_t setPassCalls;
    int64_t timeCounter;
    int64_t dynamicBatchingTime;
    int32_t shadowCounters[8];
    int64_t counters64[2];

    int32_t screenWidth = 64;
    int32_t screenHeight = 64;
    int32_t frontBytesPerPixel = 4;
    int32_t backBytesPerPixel = 4;
    int32_t depthBytesPerPixel = 4;
    int32_t antiAliasing = 0;
    // Matches the defaults above: 64 * 64 * (4 + 4 + 4).
    int32_t screenBytes = 49152;
    int64_t renderTextureBytes = 0;
    int32_t wordBlock[16];

    double timerStart = 0.0;
    float elapsedTime = 0.0f;
    bool timerRunning = false;
};
