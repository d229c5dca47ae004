#pragma once

#include "Runtime/Transform/Transform.h"

namespace UI
{
// Registered by id, name and base; its data and behaviour belong with the transform hierarchy.
class RectTransform : public Transform
{
    VANTU_DECLARE_OBJECT_CLASS(RectTransform, Transform, RectTransform)

public:
    RectTransform(MemLabelIdentifier label, ObjectCreationMode mode);
};
}  // namespace UI
