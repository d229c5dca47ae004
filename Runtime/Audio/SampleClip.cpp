#include "Runtime/Audio/SampleClip.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

SampleClip::SampleClip(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(SampleClip, "SampleClip")
