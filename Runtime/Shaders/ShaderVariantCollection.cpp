#include "Runtime/Shaders/ShaderVariantCollection.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ShaderVariantCollection::ShaderVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
}

VANTU_IMPLEMENT_OBJECT_CLASS(ShaderVariantCollection, "ShaderVariantCollection")

VANTU_CORE_CLASS_REGISTRATION(ShaderVariantCollection)
{
    RegisterClassCallbacks(ClassID(ShaderVariantCollection), &ShaderVariantCollection::RegisterClassRecord, nullptr,
                           nullptr, nullptr);
}
