/*
 * Supplies a fixed downward gravity and curve or constant values ready for evaluation; both
 * setters end by building the cubic pairs from the fields they have just written.
 */
#pragma once

// What the particle benchmarks share: gravity without a physics world, and
// straight-line curves and constants set up for evaluation.
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/Startup/IPhysics.h"

class BenchmarkGravity : public IPhysics
{
public:
    bool GetGravity(Vector3f& gravity) override
    {
        gravity = Vector3f(0.0f, -9.81f, 0.0f);
        return true;
    }
    void* CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
};

inline AnimationCurve Line(float from, float to)
{
    Keyframe keys[2] = {Keyframe(0.0f, from), Keyframe(1.0f, to)};
    // The keys are one unit apart, so the slope equals the difference and the cubic becomes
    // straight: Line(2, 5) has slope 3 and gives 3.5 at 0.5.
    keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = to - from;
    AnimationCurve curve;
    curve.Assign(keys, keys + 2);
    return curve;
}

inline void SetCurve(MinMaxCurve& value, float from, float to)
{
    value.minMaxState = kMinMaxSingleCurve;
    value.scalar = 1.0f;
    value.maxCurve = Line(from, to);
    // Must come last, after the curve and scalar are set.
    value.cubicPairsValid = value.BuildCubicPairs();
}

inline void SetConstant(MinMaxCurve& value, float constant)
{
    value.minMaxState = kMinMaxConstant;
    value.scalar = constant;
    value.cubicPairsValid = value.BuildCubicPairs();
}
