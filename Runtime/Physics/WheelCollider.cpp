#include "Runtime/Physics/WheelCollider.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

WheelCollider::WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(WheelCollider, "WheelCollider")
