#pragma once

#include <cstdint>

// The status word of every tile-store operation: the top bits say how it
// ended, the low 24 bits why. Navigation never reports through messages; the
// nav-mesh manager turns statuses into them.
typedef uint32_t NavMeshStatus;

enum : uint32_t
{
    kNavMeshFailure = 0x80000000u,
    kNavMeshSuccess = 0x40000000u,
    kNavMeshInProgress = 0x20000000u,

    kNavMeshStatusDetailMask = 0x00FFFFFFu,
    kNavMeshWrongMagic = 0x1,
    kNavMeshWrongVersion = 0x2,
    kNavMeshOutOfMemory = 0x4,   // also: no tile slot can be had
    kNavMeshInvalidParam = 0x8,  // a bad or stale reference
    kNavMeshBufferTooSmall = 0x10,
    kNavMeshOutOfNodes = 0x20,
    kNavMeshPartialResult = 0x40,
};

// A failure has the top bit set: the word read as a signed 32-bit value is negative.
inline bool NavMeshStatusFailed(NavMeshStatus status)
{
    return int32_t(status) < 0;
}

inline bool NavMeshStatusSucceeded(NavMeshStatus status)
{
    return (status & kNavMeshSuccess) != 0;
}

inline bool NavMeshStatusDetail(NavMeshStatus status, uint32_t detail)
{
    return (status & detail) != 0;
}
