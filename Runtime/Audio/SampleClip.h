#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class SampleClip : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(SampleClip, NamedObject, SampleClip)

public:
    SampleClip(MemLabelIdentifier label, ObjectCreationMode mode);
};
