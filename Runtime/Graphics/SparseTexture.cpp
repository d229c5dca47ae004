#include "Runtime/Graphics/SparseTexture.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

SparseTexture::SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(SparseTexture, "SparseTexture")

VANTU_CORE_CLASS_REGISTRATION(SparseTexture)
{
    RegisterClassCallbacks(ClassID(SparseTexture), &SparseTexture::RegisterClassRecord, nullptr, nullptr, nullptr);
}
