// The classes of the module, registered when the module is linked.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics2D/AnchoredJoint2D.h"
#include "Runtime/Physics2D/AreaEffector2D.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/DistanceJoint2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/HingeJoint2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PhysicsUpdateBehaviour2D.h"
#include "Runtime/Physics2D/PlatformEffector2D.h"
#include "Runtime/Physics2D/PointEffector2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/SurfaceEffector2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"

// Passes each class to the registry as a set of function pointers; none of these functions is
// called here. After the class ID come the record function, the initializer, a slot that is null
// for every class here, and the cleanup. Null means the class supplies nothing for that stage. A
// class added to the module needs its include above and a call in this list.
VANTU_MODULE_CLASS_LIST(Physics2D)
{
    // The one class here that supplies a cleanup function; the others end in null.
    RegisterClassCallbacks(ClassID(Physics2DSettings), &Physics2DSettings::RegisterClassRecord,
                           &Physics2DSettings::InitializeClass, nullptr, &Physics2DSettings::CleanupClass);
    // The manager uses this same class ID in Interpolate to silence the bodies' transform message
    // separately from the colliders'.
    RegisterClassCallbacks(ClassID(Rigidbody2D), &Rigidbody2D::RegisterClassRecord, &Rigidbody2D::InitializeClass,
                           nullptr, nullptr);
    // The manager's constructor looks up the classes derived from this ID to learn whose transform
    // messages to switch. A collider class left out of this list could not be found there, and
    // would go on hearing the manager's own pose writes.
    RegisterClassCallbacks(ClassID(Collider2D), &Collider2D::RegisterClassRecord, &Collider2D::InitializeClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(CircleCollider2D), &CircleCollider2D::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
    // Supplies its own initializer, unlike the circle, box and edge colliders, which pass null.
    RegisterClassCallbacks(ClassID(PolygonCollider2D), &PolygonCollider2D::RegisterClassRecord,
                           &PolygonCollider2D::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(BoxCollider2D), &BoxCollider2D::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(PhysicsMaterial2D), &PhysicsMaterial2D::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(EdgeCollider2D), &EdgeCollider2D::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AnchoredJoint2D), &AnchoredJoint2D::RegisterClassRecord, nullptr, nullptr, nullptr);
    // Among the joints only this class passes an initializer; the specific joints and the anchored
    // one register just their records.
    RegisterClassCallbacks(ClassID(Joint2D), &Joint2D::RegisterClassRecord, &Joint2D::InitializeClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(SpringJoint2D), &SpringJoint2D::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(DistanceJoint2D), &DistanceJoint2D::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(HingeJoint2D), &HingeJoint2D::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(SliderJoint2D), &SliderJoint2D::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(WheelJoint2D), &WheelJoint2D::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(PhysicsUpdateBehaviour2D), &PhysicsUpdateBehaviour2D::RegisterClassRecord, nullptr,
                           nullptr, nullptr);
    RegisterClassCallbacks(ClassID(ConstantForce2D), &ConstantForce2D::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(Effector2D), &Effector2D::RegisterClassRecord, nullptr, nullptr, nullptr);
    // The area and platform effectors pass initializers of their own, while the general, point and
    // surface effectors do not.
    RegisterClassCallbacks(ClassID(AreaEffector2D), &AreaEffector2D::RegisterClassRecord,
                           &AreaEffector2D::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(PointEffector2D), &PointEffector2D::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(PlatformEffector2D), &PlatformEffector2D::RegisterClassRecord,
                           &PlatformEffector2D::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(SurfaceEffector2D), &SurfaceEffector2D::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
