#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ComputeShader::ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ComputeShader, "ComputeShader")

VANTU_CORE_CLASS_REGISTRATION(ComputeShader)
{
    RegisterClassCallbacks(ClassID(ComputeShader), &ComputeShader::RegisterClassRecord, nullptr, nullptr, nullptr);
}
