#pragma once

#include "Runtime/BaseClasses/ObjectUserList.h"
#include "Runtime/Physics/Collider.h"

class Mesh;
class PhysicsKitMeshBase;
struct PhysicsKitMeshScale;

// Collides with the triangles of a mesh (static or on a kinematic body only)
// or with its convex hull (anywhere, also as a trigger). The kit mesh is the
// mesh's shared one with the transform's scale as its mesh scale, or, for a
// scale a mesh scale cannot express (negative or skewed), one cooked for this
// collider alone with the scale in its vertices, which goes with the shape.
class MeshCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(MeshCollider, Collider, MeshCollider)

public:
    MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshCollider() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void Reset() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetIsTrigger(bool trigger) override;
    void CreateShape(Rigidbody* ignore) override;
    void RefitToScale() override;
    void Cleanup() override;
    void TransformChanged(int mask) override;

    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    bool SharesMeshData() const { return m_SharedMeshData; }
    // The kit mesh the shape should use now (null: none) and its scale; a
    // private mesh comes with a reference the caller releases.
    PhysicsKitMeshBase* GetCollisionMesh(PhysicsKitMeshScale& scale);
    // Whether the world scale needs baking into a private mesh.
    bool NeedsBakedScale() const;

private:
    void LeaveLists();

    bool m_Convex;
    bool m_SharedMeshData;
    PPtr<Mesh> m_Mesh;
    int m_MeshInUse;
    ObjectUserNode m_MeshUser;
};

// The class's initialize callback: its message handlers.
void InitializeMeshColliderClass();
