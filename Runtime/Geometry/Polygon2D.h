#pragma once

#include <vector>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Math/Vector2.h"

class Sprite;

// The point paths a 2D polygon collider is built from. Paths may be empty and
// nothing bounds their number or length.
class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> Path;
    typedef std::vector<Path, stl_allocator<Path, kMemSTL>> PathList;

    // One path: the default square.
    Polygon2D();

    // Exactly one path: (-1, -1), (-1, 1), (1, 1), (1, -1).
    void Reset();
    // Grows with empty paths or drops paths from the back. A negative count is
    // refused with an error and changes nothing.
    void SetPathCount(int count);
    // Replaces one path with a copy of points. Index 0 on an empty list adds
    // the path first; any other index outside the list is refused with an error.
    void SetPath(int index, const Path& points);
    // Replaces every path with the sprite's outline, moved by offset. When no
    // outline can be made the list is left empty.
    void GenerateFromSprite(Sprite* sprite, const Vector2f& offset, int alphaThreshold, int holeFlag, float detail);

    int GetPathCount() const { return (int)m_Paths.size(); }
    const Path& GetPath(int index) const { return m_Paths[index]; }
    PathList& GetPaths() { return m_Paths; }
    const PathList& GetPaths() const { return m_Paths; }

private:
    // Shrinks or grows the list; surplus paths go from the last one backwards.
    void ResizePaths(size_t count);

    PathList m_Paths;
};
