/*
 * Maintains the path list of a 2D polygon; an invalid count or index is reported and leaves the
 * list unchanged.
 */
#include "Runtime/Geometry/Polygon2D.h"

#include "Runtime/Logging/LogAssert.h"

Polygon2D::Polygon2D()
{
    Reset();
}

void Polygon2D::ResizePaths(size_t count)
{
    while (m_Paths.size() > count)
        m_Paths.pop_back();
    m_Paths.resize(count);
}

void Polygon2D::Reset()
{
    ResizePaths(1);
    Path& square = m_Paths[0];
    // The first path can survive the resize with its old points, so it is emptied before the
    // corners are appended.
    square.ClearAndFree();
    square.reserve(4);
    square.push_back(Vector2f(-1.0f, -1.0f));
    square.push_back(Vector2f(-1.0f, 1.0f));
    square.push_back(Vector2f(1.0f, 1.0f));
    square.push_back(Vector2f(1.0f, -1.0f));
}

void Polygon2D::SetPathCount(int count)
{
    if (count < 0)
    {
        ErrorString("Failed setting path count. Count is negative.");
        return;
    }
    ResizePaths((size_t)count);
}

void Polygon2D::SetPath(int index, const Path& points)
{
    if (index == 0 && m_Paths.empty())
        ResizePaths(1);
    if (index < 0 || index >= (int)m_Paths.size())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    Path& path = m_Paths[index];
    // A caller may pass the stored path itself, as GetPath returns it; assign would then read the
    // storage it overwrites.
    if (&path == &points)
        return;
    path.assign(points.begin(), points.end());
}
