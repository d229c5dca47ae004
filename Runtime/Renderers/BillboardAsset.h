#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

namespace Vantu
{
class Material;
}

// Stored vector elements of the billboard arrays: the vector's components by
// name, one flow-style line each in the type tree.
template <class Vector>
struct BillboardStoredVector : Vector
{
    BillboardStoredVector() = default;
    BillboardStoredVector(const Vector& value) : Vector(value) {}
    static constexpr uint64_t kMinStoredBytes = sizeof(Vector);
    static const char* GetTypeString() { return sizeof(Vector) == 16 ? "Vector4f" : "Vector2f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (requires { transfer.AddMetaFlag(0u); })
            transfer.AddMetaFlag(0x200000u);
        transfer.Transfer(this->x, "x");
        transfer.Transfer(this->y, "y");
        if constexpr (sizeof(Vector) == 16)
        {
            transfer.Transfer(this->z, "z");
            transfer.Transfer(this->w, "w");
        }
    }
};
using BillboardRect = BillboardStoredVector<Vector4f>;
using BillboardVertex = BillboardStoredVector<Vector2f>;
static_assert(sizeof(BillboardRect) == 16 && sizeof(BillboardVertex) == 8, "the stored vectors are the plain ones");

// What a billboard is drawn from: its quad, its views in the atlas, its 2D
// outline and its material. The batch manager keeps a copy of it per asset,
// which the render thread may read after the batched draw was recorded.
struct BillboardData
{
    float width = 0.0f;
    float bottom = 0.0f;
    float height = 0.0f;
    dynamic_array<BillboardRect> imageTexCoords;
    dynamic_array<uint8_t> rotated;
    dynamic_array<BillboardVertex> vertices;
    dynamic_array<uint16_t> indices;
    PPtr<Vantu::Material> material;

    explicit BillboardData(MemLabelIdentifier label)
        : imageTexCoords(label), rotated(label), vertices(label), indices(label)
    {
    }
    BillboardData(const BillboardData&) = default;
    BillboardData& operator=(const BillboardData&) = default;
};

// A flat cut-out of an object seen from several horizontal directions. Pure
// data: the batch manager checks it when it places it and draws it.
class BillboardAsset : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(BillboardAsset, NamedObject, BillboardAsset)

public:
    BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const BillboardData& GetData() const { return m_Data; }
    BillboardData& GetWritableData() { return m_Data; }

private:
    BillboardData m_Data;
};
