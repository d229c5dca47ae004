#pragma once

#include "Runtime/Physics/Collider.h"

// One tire friction curve: rising from 0 to the extremum, easing to the
// asymptote, flat beyond it; the stiffness scales the force it gives.
struct WheelFrictionCurve
{
    float extremumSlip;
    float extremumValue;
    float asymptoteSlip;
    float asymptoteValue;
    float stiffness;
};

// The curve's value at a slip (its magnitude is what counts). A curve whose
// segments have no length skips them: no division by zero.
float EvaluateWheelFrictionCurve(const WheelFrictionCurve& curve, float slip);

// The wheel's two curves, as the tire model reads them.
struct WheelTireCurves
{
    WheelFrictionCurve forward;
    WheelFrictionCurve sideways;
};

// The wheel collider's tire model, in the kit's tire-force signature: the
// shader data is a WheelTireCurves. Slips that are not finite give no force;
// a curve whose extremum value is 0 gives no force and no term of the
// friction ellipse.
void WheelTireForce(const void* shaderData, float tireFriction, float longSlip, float latSlip, float camber,
                    float wheelOmega, float wheelRadius, float recipWheelRadius, float restTireLoad,
                    float normalisedTireLoad, float tireLoad, float gravity, float recipGravity, float& wheelTorque,
                    float& tireLongForceMag, float& tireLatForceMag, float& tireAlignMoment);

// Registered by id, name and base; its vehicle is not built yet.
class WheelCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(WheelCollider, Collider, WheelCollider)

public:
    WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void CreateShape(Rigidbody*) override {}
    void RefitToScale() override {}
};
