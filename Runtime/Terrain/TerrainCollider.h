#pragma once

#include "Runtime/Physics/Collider.h"

// Registered by id, name and base; its data and behaviour belong with terrain, trees and wind.
class TerrainCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(TerrainCollider, Collider, TerrainCollider)

public:
    TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    // No height field is built until the terrain's collision lands.
    void CreateShape(Rigidbody*) override {}
    void RefitToScale() override {}
};
