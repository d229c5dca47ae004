/*
 * Registers EditorExtension as a class that can be produced by id, linked to Object's record,
 * which is made first if missing.
 */
#include "Runtime/BaseClasses/EditorExtension.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

EditorExtension::EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(EditorExtension, "EditorExtension")

VANTU_CORE_CLASS_REGISTRATION(EditorExtension)
{
    RegisterClassCallbacks(ClassID(EditorExtension), &EditorExtension::RegisterClassRecord, nullptr, nullptr, nullptr);
}
