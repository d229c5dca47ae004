/*
 * Stores friction and bounce settings and mirrors them into a kit material. The first OnAfterLoad
 * with physics present creates that material, and later loads write the new values into the same
 * one, so its pointer stays valid for whoever holds it. If this asset is the manager's cached
 * default, the values also go into the kit's material at index 0. Reset changes the fields alone;
 * the kit material follows at the next ApplyProperties.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include <algorithm>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// 1.5 becomes 1 and -0.2 becomes 0. The argument order also turns a NaN into 1, because std::min
// returns its first argument when the comparison fails. The stored field is not changed, so
// GetBounciness can return a value outside the range.
float ClampedBounciness(float bounciness)
{
    return std::max(0.0f, std::min(1.0f, bounciness));
}
}  // namespace

PhysicMaterial::PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_FrictionDirection2(0.0f, 0.0f, 0.0f),
      m_FrictionCombine(0),
      m_BounceCombine(0),
      m_DynamicFriction(0.6f),
      m_StaticFriction(0.6f),
      m_Bounciness(0.0f),
      m_DynamicFriction2(0.0f),
      m_StaticFriction2(0.0f),
      m_KitMaterial(nullptr)
{
}

// These defaults repeat the constructor's and have to be kept in step with them.
void PhysicMaterial::Reset()
{
    Super::Reset();
    m_FrictionDirection2 = Vector3f(0.0f, 0.0f, 0.0f);
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
    m_DynamicFriction2 = 0.0f;
    m_StaticFriction2 = 0.0f;
}

void PhysicMaterial::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    PhysicsKitPhysics* physics = GetPxPhysics();
    if (physics == nullptr)
        return;
    if (m_KitMaterial == nullptr)
    {
        // Static friction comes before dynamic friction here, the reverse of the order used for
        // storage.
        m_KitMaterial = physics->createMaterial(m_StaticFriction, m_DynamicFriction, ClampedBounciness(m_Bounciness));
        if (m_KitMaterial == nullptr)
            ErrorStringObject(
                "Could not create Material. Maybe you have too many materials in your scene. Only "
                "65535 are allowed.",
                GetInstanceID());
    }
    // Needed for a new material too, since createMaterial receives no combine modes. If creation
    // failed, both the argument and the member are null and the call does nothing.
    ApplyProperties(m_KitMaterial);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->GetCachedDefaultMaterial() == this)
        ApplyToDefaultMaterial();
}

void PhysicMaterial::CleanupBeforeDestroy()
{
    ReleaseKitMaterial();
    Super::CleanupBeforeDestroy();
}

void PhysicMaterial::ApplyProperties(PhysicsKitMaterial* target)
{
    if (target == nullptr)
        target = m_KitMaterial;
    if (target == nullptr)
        return;
    target->setDynamicFriction(m_DynamicFriction);
    target->setStaticFriction(m_StaticFriction);
    target->setRestitution(ClampedBounciness(m_Bounciness));
    target->setFrictionCombineMode(m_FrictionCombine);
    target->setRestitutionCombineMode(m_BounceCombine);
}

// The material is checked before the call because ApplyProperties reads null as a request for the
// asset's own material.
void PhysicMaterial::ApplyToDefaultMaterial()
{
    if (PhysicsKitPhysics* physics = GetPxPhysics())
        if (PhysicsKitMaterial* first = physics->getMaterial(0))
            ApplyProperties(first);
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_KitMaterial == nullptr)
        return;
    m_KitMaterial->release();
    // Clearing the pointer makes a second release harmless and lets a later OnAfterLoad create a
    // new material.
    m_KitMaterial = nullptr;
}

template <class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    // The named object's part, written out here: its body is compiled with
    // the object transfers.
    transfer.Transfer(m_Name, "m_Name");
    // The name has variable length, so the stream is aligned before the floats.
    transfer.Align();
    transfer.Transfer(m_DynamicFriction, "dynamicFriction", 0x800);
    transfer.Transfer(m_StaticFriction, "staticFriction", 0x800);
    transfer.Transfer(m_Bounciness, "bounciness", 0x800);
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
    Vector3fField direction{m_FrictionDirection2};
    transfer.Transfer(direction, "frictionDirection2");
    transfer.Transfer(m_DynamicFriction2, "dynamicFriction2");
    transfer.Transfer(m_StaticFriction2, "staticFriction2");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(PhysicMaterial)
VANTU_IMPLEMENT_OBJECT_CLASS(PhysicMaterial, "PhysicMaterial")
