#pragma once

#include <cstdint>

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector3.h"

struct AgentMotionParams;
class Transform;

// Puts its game object into the crowd: holds the agent's settings, keeps the
// crowd agent's parameters in step with them and the transform's scale,
// follows moves made by hand and, after each crowd step, writes the crowd
// position and a turned rotation back into the transform.
class NavMeshAgent : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshAgent, Behaviour, NavMeshAgent)

public:
    NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void PostReset() override;
    void CheckConsistency() override;
    void OnAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Change-mask bits ApplyCrowdResult reports.
    enum : uint32_t
    {
        kWrotePosition = 1u << 0,
        kWroteRotation = 1u << 1,
    };

    bool InCrowd() const { return m_AgentHandle != -1; }
    int GetAgentHandle() const { return m_AgentHandle; }
    int& ManagerIndex() { return m_ManagerIndex; }
    int GetManagerIndex() const { return m_ManagerIndex; }

    AgentMotionParams BuildMotionParams() const;
    void UpdateCrowdParams();
    // Joins the crowd while the runtime plays and the component is enabled;
    // reports why it could not.
    void CreateCrowdAgent();
    void EnsureCrowdAgent();
    void ReleaseCrowdAgent();
    void OnTransformChanged(int mask);
    // Writes the crowd's result into the transform, without notifications;
    // returns what actually changed. Safe on a worker for agents whose
    // transforms do not nest under one another.
    uint32_t ApplyCrowdResult(float dt);
    uint64_t GetCurrentOffMeshLink() const;
    void SetCurrentOffMeshLink(uint64_t ref);

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    float GetBaseOffset() const { return m_BaseOffset; }
    void SetBaseOffset(float value);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float degreesPerSecond);
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float acceleration);
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float distance);
    int GetAvoidancePriority() const { return m_AvoidancePriority; }
    void SetAvoidancePriority(int priority);
    int GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int type);
    uint32_t GetWalkableMask() const { return m_WalkableMask; }
    void SetWalkableMask(uint32_t mask);
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool value);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool value);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool value);
    // Radians; +infinity until the next write-back reads it from the transform.
    float GetCurrentYaw() const { return m_CurrentYaw; }

private:
    Transform* OwnTransform() const;
    Vector3f FeetPoint(const Transform& transform) const;

    float m_Radius;
    float m_Height;
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    float m_CurrentYaw;
    float m_Acceleration;
    float m_StoppingDistance;
    int m_AgentHandle;
    int m_ManagerIndex;
    int m_ObstacleAvoidanceType;
    uint32_t m_WalkableMask;
    int m_AvoidancePriority;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
};
