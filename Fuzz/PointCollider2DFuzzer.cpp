// The 2D polygon and edge colliders' point lists come in serialized files:
// path counts, point counts and every coordinate are outside input. Each
// input is read as both classes through the three reading kinds; a read
// polygon is cut into convex pieces as its fixtures would be, and every
// piece must be one the simulation library accepts. Both must write back.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"

namespace
{
void CheckPolygon(PolygonCollider2D& polygon)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    std::vector<Box2DAdapter::ShapeDefinition> pieces;
    PolygonCollider2D::Decompose(polygon.GetPolygon(), identity, Vector2f(0.0f, 0.0f), pieces);
    for (const Box2DAdapter::ShapeDefinition& piece : pieces)
        if (piece.pointCount < 3 || piece.pointCount > 8 || !IsValidPolygon(piece.points, piece.pointCount))
            __builtin_trap();
    WriteFuzzObject(polygon);
}

void CheckEdge(EdgeCollider2D& edge)
{
    WriteFuzzObject(edge);
}

template <class T>
std::vector<uint8_t> SeedOf(void (*fill)(T&))
{
    T* object = NewFuzzObject<T>();
    fill(*object);
    std::vector<uint8_t> bytes = WriteFuzzObject(*object);
    DeleteFuzzObject(object);
    return bytes;
}

void FillSquareWithHole(PolygonCollider2D& polygon)
{
    Polygon2D::Path outer, inner;
    for (Vector2f p : {Vector2f(-2, -2), Vector2f(2, -2), Vector2f(2, 2), Vector2f(-2, 2)})
        outer.push_back(p);
    for (Vector2f p : {Vector2f(-1, -1), Vector2f(-1, 1), Vector2f(1, 1), Vector2f(1, -1)})
        inner.push_back(p);
    polygon.GetPolygon().SetPathCount(2);
    polygon.GetPolygon().SetPath(0, outer);
    polygon.GetPolygon().SetPath(1, inner);
}

void FillPentagon(PolygonCollider2D& polygon)
{
    polygon.CreatePrimitive(5, false, Vector2f(1, 1), Vector2f(0, 0));
}

void FillLine(EdgeCollider2D& edge)
{
    edge.Reset();
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {SeedOf<PolygonCollider2D>(FillSquareWithHole),
                                          SeedOf<PolygonCollider2D>(FillPentagon), SeedOf<EdgeCollider2D>(FillLine)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "collider2d" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<PolygonCollider2D>(bytes, CheckPolygon);
    ReadFuzzObjectEveryWay<EdgeCollider2D>(bytes, CheckEdge);
    return 0;
}
