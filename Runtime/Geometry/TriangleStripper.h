#pragma once

#include <cstdint>

#include "Runtime/Geometry/TriangleAdjacency.h"

// Turns an indexed triangle list into one triangle strip. Strips grow greedily
// from the least connected triangles, crossing only edges their two triangles
// run along in opposite directions; each strip's start and each join between
// strips (repeated indices, which make degenerate triangles) are placed so
// that the strip's alternating rule gives every triangle its own winding.
class TriangleStripper
{
public:
    struct Result
    {
        uint32_t stripCount;
        const uint32_t* stripLengths;
        const uint32_t* indices;
    };

    TriangleStripper();
    ~TriangleStripper();
    TriangleStripper(const TriangleStripper&) = delete;
    TriangleStripper& operator=(const TriangleStripper&) = delete;

    // Replaces everything and builds the adjacency of count triangles, read
    // from the 16-bit list when it is given, else the 32-bit one. False when
    // the adjacency cannot be built (an edge of three or more triangles).
    bool Init(uint32_t count, const uint16_t* indices16, const uint32_t* indices32);
    // Builds the strips and joins them into one. False without a successful
    // Init. The result's arrays belong to the stripper and stay valid until it
    // is initialised again or destroyed.
    bool Compute(Result& result);

    // A stripper leaves its working memory for the next one, so that
    // stripping mesh after mesh does not fault in fresh pages each time;
    // this gives the memory it left back.
    static void ReleaseSpareScratch();

private:
    struct Scratch;
    struct StripBuffers
    {
        uint32_t* strip;
        uint32_t* faces;
    };

    uint32_t ComputeBestStrip(uint32_t face, StripBuffers& current, StripBuffers& best);
    template <int kStep>
    uint32_t TrackStrip(uint32_t face, uint32_t oldest, uint32_t middle, uint32_t* strip, uint32_t* faces,
                        uint16_t stamp);
    uint16_t NextStamp();
    void AppendToJoined(const uint32_t* strip, uint32_t total, uint32_t forward);

    static Scratch* volatile s_SpareScratch;
    Scratch* m_Scratch;
    uint16_t m_Stamp;
    bool m_HasAdjacency;
    uint32_t m_JoinedLength;
};
