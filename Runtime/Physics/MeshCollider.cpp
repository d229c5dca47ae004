/*
 * Gives a mesh a physics shape, as triangles or as a convex hull. Loading, property changes and
 * transform changes all lead to CreateShape or RefitToScale, and both ask GetCollisionMesh for the
 * kit mesh. That method also sets m_SharedMeshData, which its two callers read afterwards to know
 * whether they hold a reference to release. While the collider is registered as a user of its
 * mesh, deletion of the mesh comes back as a message that runs Cleanup. A concave collider that
 * may not have a shape leaves a deferred message with the physics manager instead.
 */
#include "Runtime/Physics/MeshCollider.h"

#include <cmath>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
const char* const kConcaveTrigger = "Triggers on concave MeshColliders are not supported";
const char* const kConcaveAsTrigger =
    "Non-convex MeshCollider cannot be used as a trigger in Vantu 7.\nIf you want to use this mesh as a trigger you "
    "have to make the MeshCollider convex.";
const char* const kConcaveOnBody =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Vantu 7.\nIf you want to use a "
    "non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";

// The physics interface hands kit meshes over untyped.
PhysicsKitMeshBase* KitMeshOf(void* handle, bool convex)
{
    if (handle == nullptr)
        return nullptr;
    // The cast out of void* has to name the concrete mesh type. Casting straight to the base would
    // skip any pointer adjustment between the two, so convex must match the kind of mesh that was
    // requested.
    if (convex)
        return static_cast<PhysicsKitConvexMesh*>(handle);
    return static_cast<PhysicsKitTriangleMesh*>(handle);
}

// The cast is unchecked and relies on the handler being registered under the MeshCollider class
// ID.
void HandleMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->Cleanup();
}

}  // namespace

void InitializeMeshColliderClass()
{
    RegisterMessageHandler(ClassID(MeshCollider), kOnDidModifyMeshDelete, HandleMeshDeleted,
                           MessageIdentifier::kNoParameter);
}

// A m_MeshInUse of 0 is the ID of an empty mesh reference, so it stands for no mesh built yet.
MeshCollider::MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Convex(false), m_SharedMeshData(false), m_MeshInUse(0), m_MeshUser(this)
{
}

MeshCollider::~MeshCollider()
{
    LeaveLists();
}

// Runs from Cleanup, from CleanupBeforeDestroy and again from the destructor, so one object can
// pass through it several times. The physics manager may already be gone by then.
void MeshCollider::LeaveLists()
{
    m_MeshUser.Clear();
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveDeferredColliderMessage(*this);
}

void MeshCollider::CleanupBeforeDestroy()
{
    LeaveLists();
    Super::CleanupBeforeDestroy();
}

template <class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Convex, "m_Convex");
    // The flag is a single bool, so the stream is aligned before the mesh reference. The order of
    // these calls is the stored layout.
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(MeshCollider)

void MeshCollider::OnAfterLoad(int mode)
{
    if (GetShape() != nullptr)
    {
        // Loading has already overwritten m_Convex, so the live shape's geometry type is the only
        // record of what was built before.
        if (m_Convex != (GetShape()->getGeometryType() == PhysicsKitGeometryType::eCONVEXMESH))
            SetConvex(m_Convex);
        // Asked again because the rebuild in SetConvex can end without a shape, for example when
        // the mesh became concave on a non-kinematic body. If that rebuild did run, m_MeshInUse
        // already equals the loaded mesh and SetSharedMesh returns at once.
        if (GetShape() != nullptr)
            SetSharedMesh(m_Mesh);
    }
    Super::OnAfterLoad(mode);
}

void MeshCollider::Reset()
{
    Super::Reset();
    Vantu::GameObject* gameObject = GetGameObject();
    // A mesh that is already assigned is kept. Only an empty reference is filled from the object's
    // MeshFilter.
    if (m_Mesh.GetInstanceID() == 0 && gameObject != nullptr)
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Vantu::Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component == nullptr || !component->IsDerivedFromClassID(ClassID(MeshFilter)))
                continue;
            const PPtr<Mesh> mesh = static_cast<MeshFilter*>(component)->GetMeshPPtr();
            // m_Mesh is still empty here, so this asks whether the filter has a mesh at all. The
            // search ends at the first filter either way.
            if (mesh.GetInstanceID() != m_Mesh.GetInstanceID())
            {
                m_Mesh = mesh;
                if (gameObject->IsActiveInHierarchy())
                    CreateShape(nullptr);
            }
            break;
        }
    }
    m_Convex = false;
}

void MeshCollider::SetConvex(bool convex)
{
    // A trigger must stay convex, so the request is refused and the old flag stays.
    if (GetIsTrigger() && !convex)
    {
        ErrorStringObject(kConcaveTrigger, GetInstanceID());
        return;
    }
    // An unchanged value is not filtered out: OnAfterLoad passes m_Convex itself and depends on
    // the rebuild. On an inactive object only the flag is stored.
    m_Convex = convex;
    if (GetGameObject() != nullptr && GetGameObject()->IsActiveInHierarchy())
        CreateShape(nullptr);
}

void MeshCollider::SetSharedMesh(PPtr<Mesh> mesh)
{
    // Compared with the mesh the shape was built from, not with m_Mesh. OnAfterLoad passes m_Mesh
    // itself, so a comparison with the field would always match and the old shape would stay.
    if (mesh.GetInstanceID() == m_MeshInUse)
        return;
    m_Mesh = mesh;
    if (GetGameObject() != nullptr && GetGameObject()->IsActiveInHierarchy())
        CreateShape(nullptr);
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    // Only switching on is refused for a concave collider; switching off always reaches the base
    // class.
    if (trigger && !m_Convex)
    {
        ErrorStringObject(kConcaveTrigger, GetInstanceID());
        return;
    }
    Super::SetIsTrigger(trigger);
}

bool MeshCollider::NeedsBakedScale() const
{
    Transform* transform = GetOwnTransform();
    if (transform == nullptr)
        return false;
    Matrix4x4f scale;
    const int kind = transform->GetWorldScaleMatrix(scale);
    // Without either flag the shared mesh will do, and the matrix is not examined.
    if ((kind & (kNonUniformScaleTransform | kOddNegativeScaleTransform)) == 0)
        return false;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const float value = scale.Get(row, column);
            // The diagonal must not be negative and the other terms may be at most 0.01 in size.
            // With a flag set, a diagonal of 2, 1, 1 with a stray 0.005 returns false, while a
            // diagonal entry of -1 or a skew term of 0.02 returns true.
            if (row == column ? value < 0.0f : std::fabs(value) > 0.01f)
                return true;
        }
    return false;
}

PhysicsKitMeshBase* MeshCollider::GetCollisionMesh(PhysicsKitMeshScale& scale)
{
    Mesh* mesh = m_Mesh;
    Transform* transform = GetOwnTransform();
    // This exit leaves m_SharedMeshData as it was, so callers may read the flag only after a
    // non-null result.
    if (mesh == nullptr || transform == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    Matrix4x4f worldScale;
    const int kind = transform->GetWorldScaleMatrix(worldScale);
    // A baked mesh keeps this default scale, since its vertices already contain the world scale
    // and must not be scaled twice.
    scale = PhysicsKitMeshScale();
    if (NeedsBakedScale())
    {
        m_SharedMeshData = false;
        IPhysics* physics = GetPhysicsInterface();
        return physics != nullptr ? KitMeshOf(physics->CreateCollisionMesh(mesh, m_Convex, worldScale, kind), m_Convex)
                                  : nullptr;
    }
    m_SharedMeshData = true;
    // Only the diagonal fits into a mesh scale; the off-diagonal terms are dropped.
    scale.scale = {worldScale.Get(0, 0), worldScale.Get(1, 1), worldScale.Get(2, 2)};
    return m_Convex ? KitMeshOf(mesh->GetConvexCollisionMesh(), true)
                    : KitMeshOf(mesh->GetTriangleCollisionMesh(), false);
}

void MeshCollider::CreateShape(Rigidbody* ignore)
{
    if (GetShape() != nullptr)
        Cleanup();
    // Recorded before anything can fail, so even an attempt that yields no shape remembers which
    // mesh it was for.
    m_MeshInUse = m_Mesh.GetInstanceID();
    PhysicsKitMeshScale scale;
    PhysicsKitMeshBase* kitMesh = GetCollisionMesh(scale);
    if (kitMesh == nullptr)
        return;
    // A private mesh lives on in the shape that takes it, and no longer.
    const bool privateMesh = !m_SharedMeshData;
    // Registered before it is known whether a shape will be built, so a refused concave collider
    // also hears of its mesh's deletion.
    if (Mesh* mesh = m_Mesh)
        mesh->GetObjectUsers().AddUser(m_MeshUser);
    // A message from an earlier attempt is withdrawn, because the checks below decide afresh.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveDeferredColliderMessage(*this);
    if (m_Convex)
        BuildShape(PhysicsKitGeometry::ConvexMesh(static_cast<PhysicsKitConvexMesh*>(kitMesh), scale), ignore);
    else
    {
        // Triangle meshes are refused on a non-kinematic body and as triggers. When both apply,
        // the body's message is the one reported.
        Rigidbody* body = FindOwningRigidbody(ignore);
        const char* message = nullptr;
        if (body != nullptr && !body->GetIsKinematic())
            message = kConcaveOnBody;
        else if (GetIsTrigger())
            message = kConcaveAsTrigger;
        if (message == nullptr)
            BuildShape(PhysicsKitGeometry::TriangleMesh(static_cast<PhysicsKitTriangleMesh*>(kitMesh), scale), ignore);
        else if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AddDeferredColliderMessage(*this, message);
    }
    // Gives up the reference that came from GetCollisionMesh. This also runs when the shape was
    // refused and nothing else took the mesh.
    if (privateMesh)
        kitMesh->release();
}

void MeshCollider::RefitToScale()
{
    PhysicsKitShape* shape = GetShape();
    if (shape == nullptr)
        return;
    PhysicsKitMeshScale scale;
    PhysicsKitMeshBase* kitMesh = GetCollisionMesh(scale);
    // On failure the shape keeps its previous geometry and only a warning is logged.
    if (kitMesh == nullptr)
    {
        LogMessage("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.", 0, __FILE__,
                   __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    // The shape lets go of a private mesh it no longer uses.
    ReplaceGeometry(m_Convex ? PhysicsKitGeometry::ConvexMesh(static_cast<PhysicsKitConvexMesh*>(kitMesh), scale)
                             : PhysicsKitGeometry::TriangleMesh(static_cast<PhysicsKitTriangleMesh*>(kitMesh), scale));
    // Released only after ReplaceGeometry, so that the shape has taken the mesh before this
    // reference goes.
    if (!m_SharedMeshData)
        kitMesh->release();
}

void MeshCollider::Cleanup()
{
    LeaveLists();
    // The shape holds its kit mesh: a private one goes with it.
    Super::Cleanup();
}

void MeshCollider::TransformChanged(int mask)
{
    // An earlier attempt may have ended without a shape, so a transform change is used to try
    // again. A shape made here already uses the current scale and needs no refit.
    if (GetShape() == nullptr)
    {
        if (IsActiveAndEnabled())
            CreateShape(nullptr);
        return;
    }
    RefitAndRepose(mask);
}

VANTU_IMPLEMENT_OBJECT_CLASS(MeshCollider, "MeshCollider")
