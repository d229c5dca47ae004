/*
 * Registers Component as a class that can be produced by id; its register callback makes
 * EditorExtension's record first if missing.
 */
#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Vantu::Component::Component(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Vantu::Component, "Component")

VANTU_CORE_CLASS_REGISTRATION(Component)
{
    RegisterClassCallbacks(ClassID(Component), &Vantu::Component::RegisterClassRecord, nullptr, nullptr, nullptr);
}
