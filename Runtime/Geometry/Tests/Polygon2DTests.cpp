/*
 * Checks which paths a Polygon2D holds after it is built, reset, resized or given a new path.
 * PointsOf and PathsOf copy the polygon into plain vectors of float pairs, so a whole polygon
 * compares with one EXPECT_EQ, while MakePath builds the input the other way round. A refused call
 * is judged by two things together: the paths stay as they were, and the console text caught by
 * ConsoleCapture holds the error once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
typedef std::vector<std::pair<float, float>> Points;

Points PointsOf(const Polygon2D::Path& path)
{
    Points points;
    for (const Vector2f& p : path)
        points.push_back({p.x, p.y});
    return points;
}

std::vector<Points> PathsOf(const Polygon2D& polygon)
{
    std::vector<Points> paths;
    for (int i = 0; i < polygon.GetPathCount(); ++i)
        paths.push_back(PointsOf(polygon.GetPath(i)));
    return paths;
}

Polygon2D::Path MakePath(const Points& points)
{
    Polygon2D::Path path(kMemTempAlloc);
    for (const auto& p : points)
        path.push_back(Vector2f(p.first, p.second));
    return path;
}

// Comparison is exact and ordered, so the default polygon must give these corners in this order;
// the same square begun at another corner would fail.
const Points kSquare = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
const Points kTriangle = {{0, 0}, {3, 0}, {0, 2}};
const Points kLine = {{5, 5}, {6, 6}};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
}  // namespace

TEST(GeometryPolygon2D, StartsAndResetsAsTheDefaultSquare)
{
    Polygon2D polygon;
    EXPECT_EQ(PathsOf(polygon), std::vector<Points>{kSquare});

    // Path 1 stays empty, so Reset has to undo a larger count, a replaced first path and an empty
    // one at once.
    polygon.SetPathCount(3);
    polygon.SetPath(0, MakePath(kLine));
    polygon.SetPath(2, MakePath(kTriangle));
    polygon.Reset();
    EXPECT_EQ(PathsOf(polygon), std::vector<Points>{kSquare});

    // With no path left to overwrite, Reset has to create the square again.
    polygon.SetPathCount(0);
    polygon.Reset();
    EXPECT_EQ(PathsOf(polygon), std::vector<Points>{kSquare});
}

TEST(GeometryPolygon2D, PathCountKeepsExistingPaths)
{
    Polygon2D polygon;
    polygon.SetPathCount(3);
    // Growing appends empty paths behind the square, and the shrink below drops them from the end.
    EXPECT_EQ(PathsOf(polygon), (std::vector<Points>{kSquare, {}, {}}));
    EXPECT_EQ(polygon.GetPath(1).get_memory_label(), kMemDynamicArray);
    polygon.SetPathCount(1);
    EXPECT_EQ(PathsOf(polygon), std::vector<Points>{kSquare});
    polygon.SetPathCount(0);
    EXPECT_EQ(polygon.GetPathCount(), 0);

    // A negative count is refused and changes nothing.
    polygon.SetPathCount(2);
    ConsoleCapture console;
    polygon.SetPathCount(-1);
    EXPECT_EQ(polygon.GetPathCount(), 2);
    EXPECT_EQ(Count(console.Text(), "Failed setting path count. Count is negative."), 1u) << console.Text();
}

TEST(GeometryPolygon2D, SetPathReplacesOnePathWithinBounds)
{
    const std::string kOutOfBounds = "Failed setting path. Index is out of bounds.";
    struct Case
    {
        const char* name;
        int startCount;  // -1: the default square
        int index;
        std::vector<Points> expected;
        bool refused;
    };
    // Index 0 is accepted on an empty list and creates the first path, but index 1 there is
    // refused. With one path present, an index equal to the count is refused as well.
    const Case cases[] = {
        {"first path on an empty list", 0, 0, {kTriangle}, false},
        {"second path on an empty list", 0, 1, {}, true},
        {"replace the square", -1, 0, {kTriangle}, false},
        {"last of three", 3, 2, {kSquare, {}, kTriangle}, false},
        {"negative index", -1, -1, {kSquare}, true},
        {"index equal to the count", -1, 1, {kSquare}, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Polygon2D polygon;
        // A start count of 0 empties the list, while -1 skips the call and keeps the default
        // square.
        if (test.startCount >= 0)
            polygon.SetPathCount(test.startCount);
        ConsoleCapture console;
        polygon.SetPath(test.index, MakePath(kTriangle));
        EXPECT_EQ(PathsOf(polygon), test.expected);
        EXPECT_EQ(Count(console.Text(), kOutOfBounds), test.refused ? 1u : 0u) << console.Text();
    }

    // A path given itself stays as it was, and a copy grows or shrinks the path.
    Polygon2D polygon;
    polygon.SetPath(0, polygon.GetPath(0));
    EXPECT_EQ(PathsOf(polygon), std::vector<Points>{kSquare});
    polygon.SetPath(0, MakePath(kLine));
    EXPECT_EQ(PathsOf(polygon), std::vector<Points>{kLine});
    polygon.SetPath(0, MakePath(kSquare));
    EXPECT_EQ(PathsOf(polygon), std::vector<Points>{kSquare});
}
