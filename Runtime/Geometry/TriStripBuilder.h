#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

// Builds triangle strips from a list of 32-bit vertex indices. This builder
// keeps every triangle's winding and joins the triangles, in list order, into
// one strip with repeated indices between them: always exactly one strip,
// never the shortest one.
class TriStripBuilder
{
public:
    // The strips one after the other; valid while the builder lives.
    struct Result
    {
        uint32_t stripCount;
        const uint32_t* stripLengths;
        const uint32_t* indices;
    };

    TriStripBuilder();
    TriStripBuilder(const TriStripBuilder&) = delete;
    TriStripBuilder& operator=(const TriStripBuilder&) = delete;

    // False for a missing list or no triangles.
    bool Init(const uint32_t* indices, uint32_t triangleCount);
    bool BuildStrips(Result& result);

private:
    const uint32_t* m_Indices;
    uint32_t m_TriangleCount;
    dynamic_array<uint32_t> m_Strip;
    uint32_t m_StripLength;
};
