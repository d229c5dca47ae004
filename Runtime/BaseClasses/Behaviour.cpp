/*
 * Registers Behaviour as an abstract class: its factory returns null, and its register callback
 * makes Component's record first if missing.
 */
#include "Runtime/BaseClasses/Behaviour.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Behaviour::Behaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Behaviour, "Behaviour")

VANTU_CORE_CLASS_REGISTRATION(Behaviour)
{
    RegisterClassCallbacks(ClassID(Behaviour), &Behaviour::RegisterClassRecord, nullptr, nullptr, nullptr);
}
