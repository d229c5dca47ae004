#include "Runtime/Animation/Avatar.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Avatar::Avatar(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Avatar, "Avatar")
