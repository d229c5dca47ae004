#pragma once

// The instruction sets the world-collision bounce can run on; each gives the
// same bits. The fastest the build and the CPU offer is used unless a test
// picks another to check it against the rest.
enum class CollisionBounceCode
{
    kScalar,
    kSSE2,
    kAVX2,
};
CollisionBounceCode BestCollisionBounceCode();
// Uses code from now on, for every collision module; one the build or the
// CPU lacks is refused (false).
bool UseCollisionBounceCode(CollisionBounceCode code);
