/*
 * Defines a Transform constructor that just forwards to its base, and registers the class with
 * RegisterClassRecord alone.
 */
#include "Runtime/Transform/Transform.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Transform, "Transform")

VANTU_CORE_CLASS_REGISTRATION(Transform)
{
    RegisterClassCallbacks(ClassID(Transform), &Transform::RegisterClassRecord, nullptr, nullptr, nullptr);
}
