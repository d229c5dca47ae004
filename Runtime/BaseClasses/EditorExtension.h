#pragma once

#include "Runtime/BaseClasses/Object.h"

// The base of scene objects and assets. It adds nothing at run time.
class EditorExtension : public Object
{
    VANTU_DECLARE_OBJECT_CLASS(EditorExtension, Object, EditorExtension)

public:
    EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode);
};
