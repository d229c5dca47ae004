/*
 * Expands triangle strips into index triples and, in the other direction, turns a triangle list
 * into a single strip. One template loop both counts and writes, so the size an append reserves
 * matches what it then fills.
 */
#include "Runtime/Geometry/TriangleStrip.h"

#include "Runtime/Geometry/TriangleStripper.h"

namespace
{
template <class T>
size_t WriteStripTriangles(const uint16_t* strip, size_t count, T* output)
{
    size_t written = 0;
    // Adding to i rather than subtracting from count keeps counts below two from wrapping round.
    for (size_t i = 0; i + 2 < count; ++i)
    {
        uint16_t a = strip[i];
        uint16_t b = strip[i + 1];
        uint16_t c = strip[i + 2];
        // A skipped triangle still advances i, so the winding of later ones follows their position
        // in the strip, not the number written.
        if (a == b || a == c || b == c)
            continue;
        if (output != nullptr)
        {
            // Strip 0 1 2 3 gives 0 1 2, then 2 1 3.
            T* triangle = output + written;
            // Odd positions run the other way round; swapping the first two
            // restores the strip's winding.
            triangle[0] = (i & 1) ? b : a;
            triangle[1] = (i & 1) ? a : b;
            triangle[2] = c;
        }
        written += 3;
    }
    return written / 3;
}

template <class T>
void AppendStrip(const uint16_t* strip, size_t count, dynamic_array<T>& output)
{
    size_t triangles = CountTrianglesInStrip(strip, count);
    size_t start = output.size();
    output.ResizeFilled(start + 3 * triangles, 0);
    // The pointer is taken after the resize, which may move the storage.
    WriteStripTriangles(strip, count, output.data() + start);
}
}  // namespace

size_t CountTrianglesInStrip(const uint16_t* strip, size_t count)
{
    // A null output carries no type to deduce, so the argument is spelled out.
    return WriteStripTriangles<uint16_t>(strip, count, nullptr);
}

void StripToTriangles(const uint16_t* strip, size_t count, uint16_t* output)
{
    WriteStripTriangles(strip, count, output);
}

void StripToTriangles32(const uint16_t* strip, size_t count, uint32_t* output)
{
    WriteStripTriangles(strip, count, output);
}

void AppendStripAsTriangles(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& output)
{
    AppendStrip(strip, count, output);
}

void AppendStripAsTriangles32(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& output)
{
    AppendStrip(strip, count, output);
}

bool Stripify(const uint32_t* indices, size_t indexCount, dynamic_array<uint32_t>& output)
{
    output.clear();
    size_t triangleCount = indexCount / 3;
    // The upper bound also keeps the cast to 32 bits below from losing bits.
    if (indices == nullptr || triangleCount == 0 || triangleCount > TriangleAdjacency::kMaxFaceCount)
        return false;
    TriangleStripper stripper;
    if (!stripper.Init((uint32_t)triangleCount, nullptr, indices))
        return false;
    TriangleStripper::Result result;
    if (!stripper.Compute(result) || result.stripCount != 1)
        return false;
    output.ClearAndFree();
    output.reserve(result.stripLengths[0]);
    // The indices belong to the local stripper, so they are copied before it goes.
    output.assign(result.indices, result.indices + result.stripLengths[0]);
    return true;
}
