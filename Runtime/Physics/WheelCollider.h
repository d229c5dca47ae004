#pragma once

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"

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

class PhysicsKitVehicleNoDrive;
struct PhysicsKitWheelQueryResult;
class PhysicsKitScene;

// What a script reads of a wheel's ground contact.
struct WheelHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force;
    float forwardSlip;
    float sidewaysSlip;
    Collider* collider;
};

// One ray-cast wheel of the body above it: a slot of the body's kit vehicle
// with suspension, spin and the tire model over the two friction curves.
class WheelCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(WheelCollider, Collider, WheelCollider)

public:
    enum
    {
        kMaxWheels = 20
    };

    WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WheelCollider() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void PostReset() override;
    void Deactivate(int mode) override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool AcceptsMaterial() const override { return false; }
    Rigidbody* GetAttachedRigidbody() const override { return m_AttachedBody; }
    void CreateShape(Rigidbody* ignore) override;
    void RefitToScale() override {}
    void Cleanup() override;
    void CreateShapeIfActive() override;
    void TransformChanged(int mask) override;

    bool IsBuilt() const;
    int GetWheelIndex() const { return m_WheelIndex; }
    const Vector3f& GetCenter() const { return m_Center; }
    float GetRadius() const { return m_Radius; }
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    float GetMass() const { return m_Mass; }
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    const WheelFrictionCurve& GetForwardFriction() const { return m_Curves.forward; }
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_Curves.sideways; }

    void SetCenter(const Vector3f& center);
    void SetRadius(float radius);
    void SetSuspensionSpring(const JointSpring& spring);
    void SetSuspensionDistance(float distance);
    void SetForceAppPointDistance(float distance);
    void SetMass(float mass);
    void SetWheelDampingRate(float rate);
    void SetForwardFriction(const WheelFrictionCurve& curve);
    void SetSidewaysFriction(const WheelFrictionCurve& curve);

    void SetMotorTorque(float torque);
    float GetMotorTorque() const;
    void SetBrakeTorque(float torque);
    float GetBrakeTorque() const;
    void SetSteerAngle(float degrees);
    float GetSteerAngle() const;
    float GetRpm() const;
    bool GetGroundHit(WheelHit& hit) const;

    Rigidbody* FindWheelRigidbody(Rigidbody* ignore) const;
    void ApplyLayer();
    static void RecomputeSprungMasses(Rigidbody& body, PhysicsKitVehicleNoDrive& vehicle, float mass);

private:
    void GrowVehicle(Rigidbody& body);
    void SetupWheel(Rigidbody& body, PhysicsKitVehicleNoDrive& vehicle, int slot);
    void ComputeWheelOffsets(const Rigidbody& body, Vector3f& centre, Vector3f& forcePoint) const;
    void WriteSuspension(PhysicsKitVehicleNoDrive& vehicle) const;
    void WriteOffsets(PhysicsKitVehicleNoDrive& vehicle) const;
    void WriteCurves(PhysicsKitVehicleNoDrive& vehicle) const;
    float ScaledY() const;
    void WakeBody() const;

    Vector3f m_Center;
    float m_Radius;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance;
    float m_ForceAppPointDistance;
    float m_Mass;
    float m_WheelDampingRate;
    WheelTireCurves m_Curves;
    Rigidbody* m_AttachedBody;
    int m_WheelIndex;
};

// The vehicle list of the fixed step: each body's vehicle with its results.
int RegisterVehicle(PhysicsKitVehicleNoDrive* vehicle, uint32_t wheelCount, PhysicsKitWheelQueryResult* results);
void UnregisterVehicle(PhysicsKitVehicleNoDrive* vehicle, int index);
// The vehicle stage of one fixed step; answers the wheels it updated.
uint32_t UpdateVehicles(PhysicsKitScene& scene, float deltaTime);
uint32_t GetRegisteredWheelCount();
// How many suspension rays the stage's buffer holds (it grows, never shrinks).
uint32_t GetWheelRayCapacity();
// Frees the stage's ray batch, its buffer and the tire friction table (with the scene).
void ReleaseVehicleStage();

// The class's initialize callback: its message handlers.
void InitializeWheelColliderClass();
