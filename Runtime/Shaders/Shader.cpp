#include "Runtime/Shaders/Shader.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Shader, "Shader")

VANTU_CORE_CLASS_REGISTRATION(Shader)
{
    RegisterClassCallbacks(ClassID(Shader), &Shader::RegisterClassRecord, nullptr, nullptr, nullptr);
}
