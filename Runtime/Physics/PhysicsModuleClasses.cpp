// The classes of the module, registered when the module is linked.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/WheelCollider.h"

// Each entry names a class id, the function that registers the class record, and the class's
// callbacks: the third argument runs at initialize and the last at clean-up, with null for a class
// that needs none. A new class of this module needs its own entry here. Collider stands ahead of
// the specific colliders, and Joint ahead of the specific joints.
VANTU_MODULE_CLASS_LIST(Physics)
{
    RegisterClassCallbacks(ClassID(Rigidbody), &Rigidbody::RegisterClassRecord, &InitializeRigidbodyClass, nullptr,
                           nullptr);
    // These two callbacks start and stop the kit itself, so the scene and physics objects that the
    // rest of the module asks for depend on this entry. It is the only one in the list with a
    // clean-up callback.
    RegisterClassCallbacks(ClassID(PhysicsManager), &PhysicsManager::RegisterClassRecord, &InitializePhysics, nullptr,
                           &CleanupPhysics);
    RegisterClassCallbacks(ClassID(Collider), &Collider::RegisterClassRecord, &InitializeColliderClass, nullptr,
                           nullptr);
    // A class without callbacks, like this one, still needs its record registered.
    RegisterClassCallbacks(ClassID(Joint), &Joint::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(HingeJoint), &HingeJoint::RegisterClassRecord, nullptr, nullptr, nullptr);
    // Mesh colliders have an initialize callback of their own, apart from the one registered for
    // Collider.
    RegisterClassCallbacks(ClassID(MeshCollider), &MeshCollider::RegisterClassRecord, &InitializeMeshColliderClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(ClassID(BoxCollider), &BoxCollider::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(ConstantForce), &ConstantForce::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(PhysicMaterial), &PhysicMaterial::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(SphereCollider), &SphereCollider::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(CapsuleCollider), &CapsuleCollider::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(FixedJoint), &FixedJoint::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(CharacterController), &CharacterController::RegisterClassRecord,
                           &InitializeCharacterControllerClass, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(CharacterJoint), &CharacterJoint::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(SpringJoint), &SpringJoint::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(WheelCollider), &WheelCollider::RegisterClassRecord, &InitializeWheelColliderClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(ClassID(ConfigurableJoint), &ConfigurableJoint::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
    // The class lives in the Vantu namespace, so its function is named with the qualifier while
    // the class id is not.
    RegisterClassCallbacks(ClassID(Cloth), &Vantu::Cloth::RegisterClassRecord, nullptr, nullptr, nullptr);
}
