#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

RenderTexture::RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(RenderTexture, "RenderTexture")

VANTU_CORE_CLASS_REGISTRATION(RenderTexture)
{
    RegisterClassCallbacks(ClassID(RenderTexture), &RenderTexture::RegisterClassRecord, nullptr, nullptr, nullptr);
}
