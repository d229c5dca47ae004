/*
 * Defines the constructor of CGProgram and registers the class with the object system, adding no
 * behaviour of its own.
 */
#include "Runtime/Shaders/CGProgram.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

CGProgram::CGProgram(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(CGProgram, "CGProgram")

VANTU_CORE_CLASS_REGISTRATION(CGProgram)
{
    RegisterClassCallbacks(ClassID(CGProgram), &CGProgram::RegisterClassRecord, nullptr, nullptr, nullptr);
}
