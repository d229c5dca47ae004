#include "Runtime/Audio/BaseVideoTexture.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

BaseVideoTexture::BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(BaseVideoTexture, "BaseVideoTexture")
