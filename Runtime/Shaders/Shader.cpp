#include "Runtime/Shaders/Shader.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Shaders/ShaderSystem.h"

Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    Shadrel::InitializeShaderSystem();
}

VANTU_IMPLEMENT_OBJECT_CLASS(Shader, "Shader")

VANTU_CORE_CLASS_REGISTRATION(Shader)
{
    RegisterClassCallbacks(ClassID(Shader), &Shader::RegisterClassRecord, nullptr, nullptr, nullptr);
}
