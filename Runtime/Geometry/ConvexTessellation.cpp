/*
 * Cuts contours into convex pieces with a limited number of vertices. GLU triangulates the
 * contours, and its callbacks collect vertices and triangle indices in a TessState. Merger then
 * joins triangles greedily across shared edges, working on indices into the same vertices, and the
 * surviving pieces are copied out as points and counts. All triangles must be wound
 * counter-clockwise and have their edges registered before the joining starts.
 */
#include "Runtime/Geometry/ConvexTessellation.h"

#include <GL/glu.h>

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace
{
struct TessVertex
{
    GLdouble coords[3];
    int index;
};

// What the tessellator's callbacks fill: its vertices (stable addresses, as
// it keeps pointers to them until the polygon ends) and the triangle list.
struct TessState
{
    std::deque<TessVertex> vertices;
    std::vector<int> triangles;
    bool failed = false;
};

TessVertex& AddVertex(TessState& state, double x, double y)
{
    TessVertex vertex;
    vertex.coords[0] = x;
    vertex.coords[1] = y;
    vertex.coords[2] = 0.0;
    vertex.index = (int)state.vertices.size();
    state.vertices.push_back(vertex);
    return state.vertices.back();
}

void GLAPIENTRY OnVertex(void* vertex, void* data)
{
    static_cast<TessState*>(data)->triangles.push_back(static_cast<TessVertex*>(vertex)->index);
}

// GLU asks for a new vertex where contour edges cross or points coincide. It gets the next index
// like an input vertex; the blend weights go unused because a vertex carries only its position.
void GLAPIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data)
{
    *out = &AddVertex(*static_cast<TessState*>(data), coords[0], coords[1]);
}

// A callback cannot return failure to the caller, so the flag is kept until the polygon has ended.
void GLAPIENTRY OnError(GLenum, void* data)
{
    static_cast<TessState*>(data)->failed = true;
}

// Having an edge-flag callback makes the tessellator emit plain triangles
// rather than fans and strips.
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}

double Cross(const TessVertex& a, const TessVertex& b, const TessVertex& c)
{
    // Twice the signed area, positive for a counter-clockwise turn: (0,0), (1,0), (0,1) gives 1.
    return (b.coords[0] - a.coords[0]) * (c.coords[1] - a.coords[1]) -
           (b.coords[1] - a.coords[1]) * (c.coords[0] - a.coords[0]);
}

uint64_t EdgeKey(int from, int to)
{
    // The key has a direction: 1 to 2 differs from 2 to 1. Two neighbours with the same winding
    // run along their shared edge in opposite directions, so the reversed key finds the piece on
    // the other side.
    return ((uint64_t)(uint32_t)from << 32) | (uint32_t)to;
}

// edgeOwner stores positions in pieces, so an absorbed piece is emptied and never erased, which
// would shift the others.
struct Merger
{
    const std::deque<TessVertex>& vertices;
    std::vector<std::vector<int>> pieces;
    std::unordered_map<uint64_t, int> edgeOwner;

    bool IsConvex(const std::vector<int>& piece) const
    {
        const size_t n = piece.size();
        for (size_t i = 0; i < n; ++i)
        {
            // Points in a straight line give 0 and are allowed; only a clockwise turn fails.
            if (Cross(vertices[piece[i]], vertices[piece[(i + 1) % n]], vertices[piece[(i + 2) % n]]) < 0.0)
                return false;
        }
        return true;
    }

    void Own(int piece)
    {
        const std::vector<int>& points = pieces[piece];
        for (size_t i = 0; i < points.size(); ++i)
            edgeOwner[EdgeKey(points[i], points[(i + 1) % points.size()])] = piece;
    }

    // Joins the piece across the edge that starts at its position 'at' with
    // the piece on the other side, when the union stays convex and small.
    bool TryMerge(int piece, size_t at, int maxVertices)
    {
        const std::vector<int>& own = pieces[piece];
        const int a = own[at];
        const int b = own[(at + 1) % own.size()];
        auto found = edgeOwner.find(EdgeKey(b, a));
        if (found == edgeOwner.end() || found->second == piece || pieces[found->second].empty())
            return false;
        const int other = found->second;
        const std::vector<int>& neighbour = pieces[other];
        // The two ends of the shared edge are counted once: two triangles make 3 + 3 - 2 = 4
        // vertices.
        if ((int)(own.size() + neighbour.size()) - 2 > maxVertices)
            return false;
        // For own {0, 1, 2} joined at position 1, a is 1 and b is 2. Starting from b gives 2, 0,
        // 1; the neighbour {2, 1, 3} adds 3, for {2, 0, 1, 3}.
        std::vector<int> merged;
        merged.reserve(own.size() + neighbour.size() - 2);
        // Ours from b round to a, then the neighbour's points strictly between a and b.
        for (size_t i = 0; i < own.size(); ++i)
            merged.push_back(own[(at + 1 + i) % own.size()]);
        size_t start = 0;
        // Ends because the neighbour owns the edge from b to a and so contains a.
        while (neighbour[start] != a)
            ++start;
        for (size_t i = 1; i + 1 < neighbour.size(); ++i)
            merged.push_back(neighbour[(start + i) % neighbour.size()]);
        if (!IsConvex(merged))
            return false;
        // The shared edge is now inside the piece, so neither direction may be found again. Own
        // then reassigns the edges taken over from the neighbour.
        edgeOwner.erase(EdgeKey(a, b));
        edgeOwner.erase(EdgeKey(b, a));
        pieces[piece] = std::move(merged);
        pieces[other].clear();
        Own(piece);
        return true;
    }
};
}  // namespace

bool TessellateConvexPieces(const TessellationContour* contours, int contourCount, int maxPieceVertices,
                            ConvexPieces& pieces)
{
    pieces.points.clear();
    pieces.counts.clear();
    // The output is already cleared, so each failure return leaves it empty.
    if (maxPieceVertices < 3)
        return false;
    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
        return false;
    TessState state;
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&OnVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&OnCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&OnError));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&OnEdgeFlag));
    // With the odd rule a contour inside another one cuts a hole, whichever way it is wound.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(tess, &state);
    for (int c = 0; c < contourCount; ++c)
    {
        const TessellationContour& contour = contours[c];
        if (contour.points == nullptr || contour.count < 3)
            continue;
        gluTessBeginContour(tess);
        for (int i = 0; i < contour.count; ++i)
        {
            TessVertex& vertex = AddVertex(state, contour.points[i].x, contour.points[i].y);
            gluTessVertex(tess, vertex.coords, &vertex);
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    if (state.failed || state.triangles.size() % 3 != 0)
        return false;

    Merger merger{state.vertices, {}, {}};
    for (size_t t = 0; t < state.triangles.size(); t += 3)
    {
        std::vector<int> triangle(state.triangles.begin() + (long)t, state.triangles.begin() + (long)t + 3);
        const double area =
            Cross(state.vertices[triangle[0]], state.vertices[triangle[1]], state.vertices[triangle[2]]);
        // A triangle without area has no winding to correct and adds nothing to the shape.
        if (area == 0.0)
            continue;
        // Swapping two corners reverses the winding, which both the convexity test and the
        // reversed-edge lookup rely on.
        if (area < 0.0)
            std::swap(triangle[1], triangle[2]);
        merger.pieces.push_back(std::move(triangle));
        merger.Own((int)merger.pieces.size() - 1);
    }
    for (int piece = 0; piece < (int)merger.pieces.size(); ++piece)
    {
        bool merged = true;
        // A merge replaces the piece's points, so the scan starts again from position 0 until no
        // edge can be joined. Absorbed pieces are empty and pass straight through.
        while (merged)
        {
            merged = false;
            for (size_t at = 0; at < merger.pieces[piece].size(); ++at)
            {
                if (merger.TryMerge(piece, at, maxPieceVertices))
                {
                    merged = true;
                    break;
                }
            }
        }
    }
    for (const std::vector<int>& piece : merger.pieces)
    {
        if (piece.empty())
            continue;
        for (int index : piece)
            pieces.points.push_back(
                Vector2f((float)state.vertices[index].coords[0], (float)state.vertices[index].coords[1]));
        // The counts divide the flat point list: 4 and 3 mean points 0 to 3 and then 4 to 6.
        pieces.counts.push_back((int)piece.size());
    }
    return true;
}
