#pragma once

#include "Runtime/Shaders/Material.h"

// Registered by id, name and base; its data and behaviour belong with textures.
class ProceduralMaterial : public Material
{
    VANTU_DECLARE_OBJECT_CLASS(ProceduralMaterial, Material, ProceduralMaterial)

public:
    ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
};
