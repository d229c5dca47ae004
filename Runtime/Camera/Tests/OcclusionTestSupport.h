/*
 * Builds box mazes as bake input and casts rays through them by brute force, so that a culling
 * result can be held against what a view really shows. BuildMaze fills one list of axis-aligned
 * boxes plus a view volume and, on request, portals. MakeView makes the camera, and FillParameters
 * copies its matrix, planes and position into culling parameters. RenderObjectPixels casts through
 * the same TestView, and the ids it reports are positions in the object list it was given, so that
 * list must not be reordered between the bake and the comparison.
 */
#pragma once

// Mazes of box walls baked by the engine's own baker, and a ray-cast object-id
// render of them that says which objects a camera really sees.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/OcclusionBaker.h"
#include "Runtime/Math/Matrix4x4.h"

// `low` must not exceed `high` on any axis, or the extent turns negative.
inline AABB BoxFromMinMax(const Vector3f& low, const Vector3f& high)
{
    AABB box;
    box.m_Center = (low + high) * 0.5f;
    box.m_Extent = (high - low) * 0.5f;
    return box;
}

// Inclusive on every face.
inline bool BoxesTouch(const AABB& a, const AABB& b)
{
    // One axis with a gap is enough to part the boxes. Centres 0 and 2 with half sizes 1 and 1
    // still touch, since 2 > 2 is false.
    for (int k = 0; k < 3; ++k)
        if (std::fabs(a.m_Center[k] - b.m_Center[k]) > a.m_Extent[k] + b.m_Extent[k])
            return false;
    return true;
}

// A grid of square rooms with walls between them; every inner wall has a
// doorway in its middle. Each room holds a floor tile and four crates.
struct Maze
{
    OcclusionBakeInput input;
    int rooms = 0;
    float roomSize = 6.0f;
    // Doorways that get a portal, as wall indices into `doorways`.
    std::vector<AABB> doorways;
};

// Objects come in a fixed order: walls along z, walls along x, then a floor and four crates per
// room, so equal arguments give equal indices. A 2 by 1 maze has 5 + 4 wall boxes, 2 floors and 8
// crates, 19 in all, and one doorway.
inline Maze BuildMaze(int roomsX, int roomsZ, float roomSize = 6.0f, bool doorsArePortals = false)
{
    Maze maze;
    maze.rooms = roomsX * roomsZ;
    maze.roomSize = roomSize;
    const float height = 3.0f, thickness = 0.2f, door = 1.2f, doorHeight = 2.2f;
    auto& objects = maze.input.objects;
    auto wallX = [&](float x, float z0, float z1, bool doorway)
    {
        // A wall along z at x, with an optional doorway in its middle.
        const float h = thickness * 0.5f;
        if (!doorway)
        {
            objects.push_back(MakeOcclusionBoxObject(Vector3f(x - h, 0, z0), Vector3f(x + h, height, z1)));
            return;
        }
        const float mid = 0.5f * (z0 + z1);
        // Two side pieces and a lintel leave the opening free. For a wall from 0 to 6 the middle
        // is 3, the gap runs from 2.4 to 3.6, and the lintel fills heights 2.2 to 3.
        objects.push_back(MakeOcclusionBoxObject(Vector3f(x - h, 0, z0), Vector3f(x + h, height, mid - door * 0.5f)));
        objects.push_back(MakeOcclusionBoxObject(Vector3f(x - h, 0, mid + door * 0.5f), Vector3f(x + h, height, z1)));
        objects.push_back(MakeOcclusionBoxObject(Vector3f(x - h, doorHeight, mid - door * 0.5f),
                                                 Vector3f(x + h, height, mid + door * 0.5f)));
        // Recorded whether or not portals are asked for; `doorsArePortals` only decides if the
        // list is copied into the bake input.
        maze.doorways.push_back(
            BoxFromMinMax(Vector3f(x - h, 0, mid - door * 0.5f), Vector3f(x + h, doorHeight, mid + door * 0.5f)));
    };
    auto wallZ = [&](float z, float x0, float x1, bool doorway)
    {
        const float h = thickness * 0.5f;
        if (!doorway)
        {
            objects.push_back(MakeOcclusionBoxObject(Vector3f(x0, 0, z - h), Vector3f(x1, height, z + h)));
            return;
        }
        const float mid = 0.5f * (x0 + x1);
        objects.push_back(MakeOcclusionBoxObject(Vector3f(x0, 0, z - h), Vector3f(mid - door * 0.5f, height, z + h)));
        objects.push_back(MakeOcclusionBoxObject(Vector3f(mid + door * 0.5f, 0, z - h), Vector3f(x1, height, z + h)));
        objects.push_back(MakeOcclusionBoxObject(Vector3f(mid - door * 0.5f, doorHeight, z - h),
                                                 Vector3f(mid + door * 0.5f, height, z + h)));
        maze.doorways.push_back(
            BoxFromMinMax(Vector3f(mid - door * 0.5f, 0, z - h), Vector3f(mid + door * 0.5f, doorHeight, z + h)));
    };
    // There is one more wall line than there are rooms, because neighbours share a wall. The first
    // and last lines are the outer walls and stay closed.
    for (int i = 0; i <= roomsX; ++i)
        for (int j = 0; j < roomsZ; ++j)
            wallX(float(i) * roomSize, float(j) * roomSize, float(j + 1) * roomSize, i > 0 && i < roomsX);
    for (int j = 0; j <= roomsZ; ++j)
        for (int i = 0; i < roomsX; ++i)
            wallZ(float(j) * roomSize, float(i) * roomSize, float(i + 1) * roomSize, j > 0 && j < roomsZ);
    for (int i = 0; i < roomsX; ++i)
        for (int j = 0; j < roomsZ; ++j)
        {
            const float x = float(i) * roomSize, z = float(j) * roomSize;
            // The tile's top face is at height 0, where walls and crates begin.
            objects.push_back(
                MakeOcclusionBoxObject(Vector3f(x, -0.1f, z), Vector3f(x + roomSize, 0.0f, z + roomSize)));
            const float offsets[4][2] = {{0.25f, 0.25f}, {0.7f, 0.3f}, {0.3f, 0.75f}, {0.75f, 0.7f}};
            for (const auto& o : offsets)
            {
                // Crate positions scale with the room but their half size stays 0.3. In a room of
                // 6 the first crate is centred at 1.5 and spans 1.2 to 1.8.
                const float cx = x + o[0] * roomSize, cz = z + o[1] * roomSize;
                objects.push_back(
                    MakeOcclusionBoxObject(Vector3f(cx - 0.3f, 0, cz - 0.3f), Vector3f(cx + 0.3f, 0.8f, cz + 0.3f)));
            }
        }
    OcclusionBakeVolume volume;
    volume.bounds =
        BoxFromMinMax(Vector3f(0, 0, 0), Vector3f(float(roomsX) * roomSize, height, float(roomsZ) * roomSize));
    maze.input.viewVolumes.push_back(volume);
    if (doorsArePortals)
        for (const AABB& doorway : maze.doorways)
        {
            OcclusionBakePortal portal;
            portal.bounds = doorway;
            maze.input.portals.push_back(portal);
        }
    return maze;
}

// A camera at `position` looking along `forward` (up is +y).
struct TestView
{
    Vector3f position, forward, right, up;
    float fovDegrees = 60.0f, nearPlane = 0.1f, farPlane = 200.0f;
    Matrix4x4f worldToClip;
};

inline TestView MakeView(const Vector3f& position, const Vector3f& forward)
{
    TestView view;
    view.position = position;
    view.forward = Normalize(forward);
    // `forward` must not be vertical: its cross product with +y would be zero and leave no right
    // vector.
    view.right = Normalize(Cross(view.forward, Vector3f(0, 1, 0)));
    view.up = Cross(view.right, view.forward);
    Matrix4x4f worldToView;
    worldToView.SetIdentity();
    // View space looks down -z.
    const Vector3f rows[3] = {view.right, view.up, -view.forward};
    for (int r = 0; r < 3; ++r)
    {
        worldToView.Get(r, 0) = rows[r].x;
        worldToView.Get(r, 1) = rows[r].y;
        worldToView.Get(r, 2) = rows[r].z;
        // Moves the camera to the origin. At (0, 0, 2) looking down -z the third row is (0, 0, 1),
        // so this entry is -2.
        worldToView.Get(r, 3) = -Dot(rows[r], position);
    }
    Matrix4x4f projection;
    // The aspect of 1 and this field of view must agree with the square image in
    // RenderObjectPixels, or the frustum and the rays cover different areas.
    projection.SetPerspective(view.fovDegrees, 1.0f, view.nearPlane, view.farPlane);
    MultiplyMatrices4x4(projection, worldToView, view.worldToClip);
    return view;
}

inline void FillParameters(const TestView& view, SceneCullingParameters& parameters)
{
    Plane planes[6];
    ExtractProjectionPlanes(view.worldToClip, planes);
    parameters.SetCullingPlanes(planes, 6);
    parameters.worldToClipMatrix = view.worldToClip;
    parameters.position = view.position;
}

inline bool RayHitsBox(const AABB& bounds, const Vector3f& from, const Vector3f& dir, float& entry)
{
    const Vector3f low = bounds.GetMin(), high = bounds.GetMax();
    // Starting at 0 cuts off everything behind the origin; a ray that starts inside the box gets
    // entry 0.
    float t0 = 0.0f, t1 = 1e30f;
    for (int k = 0; k < 3; ++k)
    {
        // A ray parallel to this pair of faces never crosses them, so the division is skipped and
        // the origin itself has to lie between them.
        if (std::fabs(dir[k]) < 1e-12f)
        {
            if (from[k] < low[k] || from[k] > high[k])
                return false;
            continue;
        }
        float a = (low[k] - from[k]) / dir[k], b = (high[k] - from[k]) / dir[k];
        // A negative direction meets the high face first. From 0 along -1, faces at -6 and -4 give
        // 6 and 4, which swap to enter at 4.
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    entry = t0;
    return true;
}

// What an object-id render of `resolution` squared pixels shows: per pixel
// the nearest box its centre ray meets (the maze is made of solid boxes)
// and the point it meets it at.
struct RenderedPixel
{
    // Index into the object list passed to the render.
    int object;
    Vector3f point;
};

inline std::vector<RenderedPixel> RenderObjectPixels(const std::vector<OcclusionBakeObject>& objects,
                                                     const TestView& view, int resolution)
{
    // Rays that hit nothing or are clipped add no entry, so a position in this list does not
    // identify a pixel.
    std::vector<RenderedPixel> pixels;
    const float tanHalf = std::tan(view.fovDegrees * 0.5f * 3.14159265f / 180.0f);
    for (int py = 0; py < resolution; ++py)
        for (int px = 0; px < resolution; ++px)
        {
            // Maps pixel centres to -1..1 before scaling. With a resolution of 4 they fall at
            // -0.75, -0.25, 0.25 and 0.75.
            const float x = ((float(px) + 0.5f) / float(resolution) * 2.0f - 1.0f) * tanHalf;
            const float y = ((float(py) + 0.5f) / float(resolution) * 2.0f - 1.0f) * tanHalf;
            // Left unnormalized on purpose of the depth test below: the part along `forward` is 1,
            // so the ray parameter is the view depth that the near and far planes are measured in.
            const Vector3f dir = view.forward + view.right * x + view.up * y;
            // On equal distances the strict comparison keeps the lower index.
            int best = -1;
            float bestT = 1e30f;
            for (size_t o = 0; o < objects.size(); ++o)
            {
                float t;
                if (RayHitsBox(objects[o].bounds, view.position, dir, t) && t < bestT)
                {
                    bestT = t;
                    best = int(o);
                }
            }
            // Only what lies between the clip planes is drawn.
            if (best >= 0 && bestT >= view.nearPlane && bestT <= view.farPlane)
                pixels.push_back({best, view.position + dir * bestT});
        }
    return pixels;
}

inline std::set<int> RenderObjectIDs(const std::vector<OcclusionBakeObject>& objects, const TestView& view,
                                     int resolution)
{
    std::set<int> seen;
    for (const RenderedPixel& pixel : RenderObjectPixels(objects, view, resolution))
        seen.insert(pixel.object);
    return seen;
}
