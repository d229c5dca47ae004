#include "Runtime/Physics/WheelCollider.h"

#include <cmath>
#include <type_traits>

#include "Platform/PhysicsKit/PhysicsKitVehicle.h"
#include "Runtime/BaseClasses/ClassRegistration.h"

float EvaluateWheelFrictionCurve(const WheelFrictionCurve& curve, float slip)
{
    const float x = std::fabs(slip);
    const float xe = curve.extremumSlip, ye = curve.extremumValue;
    const float xa = curve.asymptoteSlip, ya = curve.asymptoteValue;
    // Each branch is taken only where its span is not empty, so neither
    // division can be by zero.
    if (x < xe)
    {
        const float u = x / xe;
        return ye * (u + u * u - u * u * u);
    }
    if (x < xa)
    {
        const float u = (x - xe) / (xa - xe);
        return ye + (ya - ye) * (3.0f * u * u - 2.0f * u * u * u);
    }
    return ya;
}

void WheelTireForce(const void* shaderData, float, float longSlip, float latSlip, float, float, float wheelRadius,
                    float, float, float, float tireLoad, float, float, float& wheelTorque, float& tireLongForceMag,
                    float& tireLatForceMag, float& tireAlignMoment)
{
    wheelTorque = 0.0f;
    tireLongForceMag = 0.0f;
    tireLatForceMag = 0.0f;
    tireAlignMoment = 0.0f;
    if (shaderData == nullptr || !std::isfinite(longSlip) || !std::isfinite(latSlip))
        return;
    const WheelTireCurves& curves = *static_cast<const WheelTireCurves*>(shaderData);
    const float forwardPeak = curves.forward.extremumValue;
    const float sidewaysPeak = curves.sideways.extremumValue;
    // A curve without a peak has nothing to give and nothing to share in the ellipse.
    const float L = forwardPeak != 0.0f
                        ? (longSlip < 0.0f ? -1.0f : 1.0f) * EvaluateWheelFrictionCurve(curves.forward, longSlip)
                        : 0.0f;
    const float S = sidewaysPeak != 0.0f
                        ? -(latSlip < 0.0f ? -1.0f : 1.0f) * EvaluateWheelFrictionCurve(curves.sideways, latSlip)
                        : 0.0f;
    float forward = L * tireLoad;
    float sideways = S * tireLoad;
    float q = 0.0f;
    if (forwardPeak != 0.0f)
        q += (L / forwardPeak) * (L / forwardPeak);
    if (sidewaysPeak != 0.0f)
        q += (S / sidewaysPeak) * (S / sidewaysPeak);
    if (q > 1.0f)
    {
        const float root = std::sqrt(q);
        forward /= root;
        sideways /= root;
    }
    tireLongForceMag = forward * curves.forward.stiffness;
    tireLatForceMag = sideways * curves.sideways.stiffness;
    wheelTorque = -(tireLongForceMag * wheelRadius);
    if (!std::isfinite(tireLongForceMag) || !std::isfinite(tireLatForceMag) || !std::isfinite(wheelTorque))
        wheelTorque = tireLongForceMag = tireLatForceMag = 0.0f;
}

static_assert(std::is_same_v<decltype(&WheelTireForce), PhysicsKitVehicleComputeTireForce>,
              "the tire model has the kit's tire-force signature");

WheelCollider::WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(WheelCollider, "WheelCollider")
