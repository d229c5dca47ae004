#pragma once

// Scenes the GI kit's tests and the GI area's tests precompute: a closed box
// with a red and a green wall, and a floor half under a roof.

#include <cstring>
#include <vector>

#include "Platform/GIKit/GIKitPrecompute.h"

namespace GIKitTestScenes
{
using GIKit::Precompute::Triangle;

// A quad p0 p1 p2 p3 (counter-clockwise seen from its front) mapped onto the
// chart rectangle [u0, u1] x [v0, v1].
inline void AddQuad(std::vector<Triangle>& out, const float p[4][3], float u0, float v0, float u1, float v1, int chart)
{
    const float uv[4][2] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : tris)
    {
        Triangle tri;
        for (int v = 0; v < 3; ++v)
        {
            std::memcpy(tri.position[v], p[t[v]], sizeof tri.position[v]);
            std::memcpy(tri.uv[v], uv[t[v]], sizeof tri.uv[v]);
        }
        tri.chart = chart;
        tri.instance = chart;
        out.push_back(tri);
    }
}

enum BoxWall
{
    kFloor = 0,
    kCeiling = 1,
    kRedWall = 2,    // x = 0
    kGreenWall = 3,  // x = size
    kBackWall = 4,   // z = 0
    kFrontWall = 5   // z = size
};

// The inside of a box [0, size]^3; each wall one chart of a 3 x 2 grid.
inline GIKit::Precompute::SystemInput MakeBox(const GIKit::Guid& guid, float size = 2.0f, int chartTexels = 8,
                                              int rays = 256)
{
    GIKit::Precompute::SystemInput input;
    input.guid = guid;
    input.inputWidth = 3 * chartTexels;
    input.inputHeight = 2 * chartTexels;
    input.outputWidth = 3 * chartTexels / 2;
    input.outputHeight = chartTexels;
    input.raysPerSample = rays;
    const float s = size;
    // Each wall's corners, counter-clockwise seen from inside.
    const float walls[6][4][3] = {
        {{0, 0, 0}, {0, 0, s}, {s, 0, s}, {s, 0, 0}},  // floor, normal +y
        {{0, s, 0}, {s, s, 0}, {s, s, s}, {0, s, s}},  // ceiling, -y
        {{0, 0, 0}, {0, s, 0}, {0, s, s}, {0, 0, s}},  // x = 0, +x
        {{s, 0, 0}, {s, 0, s}, {s, s, s}, {s, s, 0}},  // x = s, -x
        {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}},  // z = 0, +z
        {{0, 0, s}, {0, s, s}, {s, s, s}, {s, 0, s}},  // z = s, -z
    };
    for (int w = 0; w < 6; ++w)
    {
        const float u0 = float(w % 3) / 3.0f, v0 = float(w / 3) / 2.0f;
        AddQuad(input.triangles, walls[w], u0, v0, u0 + 1.0f / 3.0f, v0 + 0.5f, w);
    }
    for (int w = 0; w < 6; ++w)
    {
        std::array<uint8_t, 16> hash = {};
        hash[0] = uint8_t(w + 1);
        input.instanceHashes.push_back(hash);
    }
    return input;
}

// RGBA32 albedo at input size from the chart of each texel.
inline std::vector<uint8_t> BoxAlbedo(const GIKit::Precompute::SystemResult& result)
{
    std::vector<uint8_t> albedo(result.chartIds.size() * 4, 0);
    for (size_t t = 0; t < result.chartIds.size(); ++t)
    {
        uint8_t rgb[3] = {180, 180, 180};
        if (result.chartIds[t] == kRedWall)
            rgb[0] = 200, rgb[1] = 30, rgb[2] = 30;
        else if (result.chartIds[t] == kGreenWall)
            rgb[0] = 30, rgb[1] = 200, rgb[2] = 30;
        std::memcpy(&albedo[4 * t], rgb, 3);
        albedo[4 * t + 3] = 255;
    }
    return albedo;
}

// A 4 x 4 floor at y = 0; a roof at y = 0.25 over x < 2 facing down.
inline GIKit::Precompute::SystemInput MakeRoofedFloor(const GIKit::Guid& guid)
{
    GIKit::Precompute::SystemInput input;
    input.guid = guid;
    input.inputWidth = 32;
    input.inputHeight = 16;
    input.outputWidth = 16;
    input.outputHeight = 8;
    input.raysPerSample = 256;
    const float floorQuad[4][3] = {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}};
    const float roofQuad[4][3] = {{-2, 0.25f, -2}, {2, 0.25f, -2}, {2, 0.25f, 6}, {-2, 0.25f, 6}};
    AddQuad(input.triangles, floorQuad, 0.0f, 0.0f, 0.5f, 1.0f, 0);
    AddQuad(input.triangles, roofQuad, 0.5f, 0.0f, 1.0f, 1.0f, 1);
    return input;
}

inline GIKit::InputLight PointLight(float x, float y, float z, float range, float r, float g, float b)
{
    GIKit::InputLight light = {};
    light.type = GIKit::kLightPoint;
    light.enabled = 1;
    light.position[0] = x, light.position[1] = y, light.position[2] = z, light.position[3] = 1.0f;
    light.color[0] = r, light.color[1] = g, light.color[2] = b, light.color[3] = 1.0f;
    light.range = range;
    return light;
}
}  // namespace GIKitTestScenes
