#pragma once

#include "Runtime/BaseClasses/EditorExtension.h"

namespace Vantu
{
// Registered by id, name and base; its data and behaviour belong with the object model.
class Component : public EditorExtension
{
    VANTU_DECLARE_OBJECT_CLASS(Component, EditorExtension, Component)

public:
    Component(MemLabelIdentifier label, ObjectCreationMode mode);
};
}  // namespace Vantu
