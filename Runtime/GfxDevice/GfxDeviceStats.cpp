/*
 * Keeps the draw counters, the frame timer and an estimate of the screen's memory. Counters are
 * zeroed by Reset and can be copied whole into another object, while the screen estimate changes
 * only through SetScreenParams. BeginFrameStats and EndFrameStats work as a pair around the
 * measured span.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <algorithm>
#include <cstring>

#include "Runtime/System/TimeSinceStartup.h"

// A negative byte count or antialias value keeps the stored one, so a caller can change the size
// alone; width and height are taken as they come.
void GfxDeviceStats::SetScreenParams(int width, int height, int backBytes, int frontBytes, int depthBytes,
                                     int antiAlias)
{
    screenWidth = width;
    screenHeight = height;
    if (backBytes >= 0)
        backBytesPerPixel = backBytes;
    if (frontBytes >= 0)
        frontBytesPerPixel = frontBytes;
    if (depthBytes >= 0)
        depthBytesPerPixel = depthBytes;
    if (antiAlias >= 0)
        antiAliasing = antiAlias;
    // The front buffer counts once, back and depth once per sample, with 0 samples counted as 1.
    // At 64 x 64 with 4 bytes each and no antialiasing this is 4096 * (4 + 1 * 8) = 49152; with 4
    // samples it is 4096 * (4 + 4 * 8) = 147456.
    screenBytes =
        width * height * (frontBytesPerPixel + std::max(1, antiAliasing) * (backBytesPerPixel + depthBytesPerPixel));
}

void GfxDeviceStats::Reset()
{
    renderTargetChanges = vertexBufferUploads = vertexUploadBytes = indexBufferUploads = indexUploadBytes = 0;
    furtherCounter = drawCallBatches = drawCalls = triangles = primitives_ = vertices_ = 0;
    dynamicBatches = dynamicBatchedDrawCalls = dynamicBatchedTriangles = dynamicBatchedVertices = 0;
    staticBatches = staticBatchedDrawCalls = staticBatchedTriangles = staticBatchedVertices = 0;
    setPassCalls = 0;
    timeCounter = dynamicBatchingTime = 0;
    std::memset(shadowCounters, 0, sizeof(shadowCounters));
    std::memset(counters64, 0, sizeof(counters64));
    std::memset(wordBlock, 0, sizeof(wordBlock));
}

void GfxDeviceStats::BeginFrameStats()
{
    timerRunning = true;
    timerStart = GetTimeSinceStartup();
}

void GfxDeviceStats::EndFrameStats()
{
    timerRunning = false;
    // Spans add up, and Reset does not clear the sum: two spans of 0.5 give 1.0. The difference is
    // taken before narrowing to float, which keeps short spans exact when the start time is large.
    elapsedTime += float(GetTimeSinceStartup() - timerStart);
}

void GfxDeviceStats::CopyCountersFrom(const GfxDeviceStats& other)
{
    renderTargetChanges = other.renderTargetChanges;
    vertexBufferUploads = other.vertexBufferUploads;
    vertexUploadBytes = other.vertexUploadBytes;
    indexBufferUploads = other.indexBufferUploads;
    indexUploadBytes = other.indexUploadBytes;
    furtherCounter = other.furtherCounter;
    drawCallBatches = other.drawCallBatches;
    drawCalls = other.drawCalls;
    triangles = other.triangles;
    primitives_ = other.primitives_;
    vertices_ = other.vertices_;
    dynamicBatches = other.dynamicBatches;
    dynamicBatchedDrawCalls = other.dynamicBatchedDrawCalls;
    dynamicBatchedTriangles = other.dynamicBatchedTriangles;
    dynamicBatchedVertices = other.dynamicBatchedVertices;
    staticBatches = other.staticBatches;
    staticBatchedDrawCalls = other.staticBatchedDrawCalls;
    staticBatchedTriangles = other.staticBatchedTriangles;
    staticBatchedVertices = other.staticBatchedVertices;
    setPassCalls = other.setPassCalls;
    timeCounter = other.timeCounter;
    dynamicBatchingTime = other.dynamicBatchingTime;
    std::memcpy(shadowCounters, other.shadowCounters, sizeof(shadowCounters));
    std::memcpy(counters64, other.counters64, sizeof(counters64));
    std::memcpy(wordBlock, other.wordBlock, sizeof(wordBlock));
    elapsedTime = other.elapsedTime;
}
