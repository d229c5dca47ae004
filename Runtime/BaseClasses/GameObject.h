#pragma once

#include "Runtime/BaseClasses/EditorExtension.h"

namespace Vantu
{
// Registered by id, name and base; its data and behaviour belong with the object model.
class GameObject : public EditorExtension
{
    VANTU_DECLARE_OBJECT_CLASS(GameObject, EditorExtension, GameObject)

public:
    GameObject(MemLabelIdentifier label, ObjectCreationMode mode);
};
}  // namespace Vantu
