/*
 * Registers GameObject as a class that can be produced by id; its register callback makes
 * EditorExtension's record first if missing.
 */
#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Vantu::GameObject::GameObject(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Vantu::GameObject, "GameObject")

VANTU_CORE_CLASS_REGISTRATION(GameObject)
{
    RegisterClassCallbacks(ClassID(GameObject), &Vantu::GameObject::RegisterClassRecord, nullptr, nullptr, nullptr);
}
