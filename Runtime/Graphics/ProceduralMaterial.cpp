#include "Runtime/Graphics/ProceduralMaterial.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ProceduralMaterial::ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ProceduralMaterial, "ProceduralMaterial")

VANTU_CORE_CLASS_REGISTRATION(ProceduralMaterial)
{
    RegisterClassCallbacks(ClassID(ProceduralMaterial), &ProceduralMaterial::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
