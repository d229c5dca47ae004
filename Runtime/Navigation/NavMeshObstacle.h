#pragma once

#include <cstdint>

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Transform;
struct CarveShape;

// Marks its game object as an obstacle for agents: a capsule or a box in the
// object's local space. It tracks each frame whether the object moved,
// turned or rescaled beyond a threshold and whether it has stood still long
// enough to count as stationary; from that the manager either carves it out
// of the nav mesh or hands it to the crowd as a moving obstacle.
class NavMeshObstacle : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshObstacle, Behaviour, NavMeshObstacle)

public:
    enum Shape
    {
        kCapsule = 0,
        kBox = 1,
    };
    enum : uint32_t
    {
        kDirtyMoved = 1u << 0,
        kDirtyTurned = 1u << 1,
        kDirtyRescaled = 1u << 2,
        kDirtyForced = 1u << 3,
    };

    NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void PostReset() override;
    void CheckConsistency() override;
    void OnAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    uint32_t GetSupportedMessages() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnTransformChanged(int mask);
    void OnVelocityChanged(const Vector3f& velocity) { m_Velocity = velocity; }

    // Fits the shape to renderer bounds given as centre and extents, or to
    // the defaults without them (bounds null).
    void FitToBounds(const Vector3f* centre, const Vector3f* extents);
    bool HasMoved(float threshold) const;
    void StoreTransform();
    void UpdateState(float dt);

    Vector3f GetScaledExtents() const;
    void GetWorldShape(Vector3f& centre, Vector3f& axisX, Vector3f& axisY, Vector3f& axisZ) const;
    // The shape the carver cuts, from the current transform.
    void GetCarveShape(CarveShape& shape) const;

    int& ManagerIndex() { return m_ManagerIndex; }
    int GetManagerIndex() const { return m_ManagerIndex; }
    int GetShape() const { return m_Shape; }
    void SetShape(int shape);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& centre);
    const Vector3f& GetExtents() const { return m_Extents; }
    void SetExtents(const Vector3f& extents);
    bool GetCarving() const { return m_Carve; }
    void SetCarving(bool carve);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool value);
    float GetMoveThreshold() const { return m_MoveThreshold; }
    void SetMoveThreshold(float value);
    float GetTimeToStationary() const { return m_TimeToStationary; }
    void SetTimeToStationary(float value);
    const Vector3f& GetVelocity() const { return m_Velocity; }
    bool IsMoving() const { return m_Moving != 0; }
    int GetCarveVersion() const { return m_CarveVersion; }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }

private:
    Transform* OwnTransform() const;

    int m_ManagerIndex;
    int m_Shape;
    Vector3f m_Center;
    Vector3f m_Extents;
    bool m_Carve;
    bool m_CarveOnlyStationary;
    float m_MoveThreshold;
    float m_TimeToStationary;
    Vector3f m_Velocity;
    Vector3f m_StoredPosition;
    Quaternionf m_StoredRotation;
    Vector3f m_StoredScale;
    float m_StoredSize;
    uint32_t m_DirtyMask;
    int m_Moving;
    float m_StillTime;
    int m_CarveVersion;
};
