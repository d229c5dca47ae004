#include "Runtime/Graphics/ProceduralTexture.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ProceduralTexture::ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ProceduralTexture, "ProceduralTexture")

VANTU_CORE_CLASS_REGISTRATION(ProceduralTexture)
{
    RegisterClassCallbacks(ClassID(ProceduralTexture), &ProceduralTexture::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
