#include "Runtime/Physics/ConfigurableJoint.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ConfigurableJoint::ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ConfigurableJoint, "ConfigurableJoint")
