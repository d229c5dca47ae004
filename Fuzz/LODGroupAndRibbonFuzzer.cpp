// Stored LOD groups, line renderers and trail renderers come in every scene:
// their level lists, points and colours are outside input. The first byte
// picks the class; the rest is read through the three reading kinds and the
// safe reader in the other byte order. After the read a group holds at most
// eight levels and builds a record, a line's bounds are finite for points
// whose box cannot overflow a float, and the object writes back.
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"

namespace
{
// Made on the first call and kept for the life of the process, so all inputs share one manager and
// its records carry over until they are cleared.
LODGroupManager& FuzzManager()
{
    static LODGroupManager* manager = VANTU_NEW(LODGroupManager, kMemRenderer, kMemRenderer);
    return *manager;
}

void CheckGroup(LODGroup& group)
{
    if (group.GetLODCount() > kMaximumLODLevels)
        __builtin_trap();
    LODGroupManager& manager = FuzzManager();
    // Records of earlier inputs must go first: masks and fades below have room for two entries and
    // are indexed by record.
    manager.ClearLODGroupRecords();
    // An empty group has no level 0 to take the address of, so it is passed as null with a count
    // of 0.
    const LOD* levels = group.GetLODCount() > 0 ? &group.LevelAt(0) : nullptr;
    const int32_t index =
        manager.InsertRecord(nullptr, levels, group.GetLODCount(), group.GetLocalReferencePoint(), group.GetSize());
    uint8_t masks[2];
    float fades[2];
    // The same record is computed for a perspective camera (0) and an orthographic one (1).
    for (uint8_t orthographic = 0; orthographic < 2; ++orthographic)
    {
        CameraLODParameters camera;
        camera.orthographic = orthographic;
        manager.ComputeLODs(camera, masks, fades);
        if (std::isnan(fades[index]))
            __builtin_trap();
        // The masks cover the lowest bit, the second bit and both together (binary 01, 10 and 11).
        for (uint32_t rendererMask : {1u, 2u, 3u})
            if (std::isnan(LODGroupManager::RendererLODFade(index, rendererMask, masks, fades)))
                __builtin_trap();
    }
    WriteFuzzObject(group);
}

void CheckLine(LineRenderer& line)
{
    // Becomes false for good at the first coordinate of 1e18 or more, and also for NaN, whose
    // comparison is false. Below that limit even squared differences fit a float: 2e18 squared is
    // 4e36, against a maximum of about 3.4e38.
    bool finite = true;
    for (int i = 0; i < line.GetPositionCount(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            finite = finite && std::fabs(line.GetPositions()[i][axis]) < 1e18f;
    line.SetDirty();
    line.UpdateTransformInfo();
    const AABB& bounds = line.GetTransformInfo().worldAABB;
    // With a wild point the loop body is skipped, so the bounds are still computed but not judged.
    // An extent of zero is valid, as for a line whose points coincide.
    for (int axis = 0; axis < 3 && finite; ++axis)
        if (!std::isfinite(bounds.m_Center[axis]) || bounds.m_Extent[axis] < 0.0f)
            __builtin_trap();
    WriteFuzzObject(line);
}

// No consistency check is called here, so the read itself has to leave both values finite, also
// for the seed that stores a NaN lifetime.
void CheckTrail(TrailRenderer& trail)
{
    if (!std::isfinite(trail.GetLifetime()) || !std::isfinite(trail.GetMinVertexDistance()))
        __builtin_trap();
    trail.UpdateTransformInfo();
    WriteFuzzObject(trail);
}

// The tag must agree with the switch in LLVMFuzzerTestOneInput: 0 is a group, 1 a line, 2 a trail.
// The bytes are taken by value, so the caller's vector is not changed.
std::vector<uint8_t> Tagged(uint8_t tag, std::vector<uint8_t> bytes)
{
    bytes.insert(bytes.begin(), tag);
    return bytes;
}

std::vector<uint8_t> GroupSeed(int levelCount)
{
    LODGroup* group = NewFuzzObject<LODGroup>();
    for (int i = 0; i < levelCount; ++i)
    {
        LOD level;
        // Heights fall from level to level: 0.5, 0.25, then about 0.167. The fade modes below
        // repeat as 0, 1, 2.
        level.screenRelativeHeight = 0.5f / float(i + 1);
        level.fadeMode = i % 3;
        level.fadeTransitionWidth = 0.25f;
        level.renderers.push_back(LODRenderer{PPtr<Renderer>(1000 + i)});
        group->GetLODs().push_back(level);
    }
    group->SetSize(2.0f);
    std::vector<uint8_t> bytes = Tagged(0, WriteFuzzObject(*group));
    DeleteFuzzObject(group);
    return bytes;
}

// Point i lies at (i, i * i, -1), so seven points end at (6, 36, -1), far below the limit in
// CheckLine, and the bounds get judged.
std::vector<uint8_t> LineSeed(int points)
{
    LineRenderer* line = NewFuzzObject<LineRenderer>();
    std::vector<Vector3f> positions;
    for (int i = 0; i < points; ++i)
        positions.push_back(Vector3f(float(i), float(i * i), -1.0f));
    line->SetPositions(positions.data(), points);
    line->GetWritableParameters().startColor = ColorRGBA32(1, 2, 3, 4);
    std::vector<uint8_t> bytes = Tagged(1, WriteFuzzObject(*line));
    DeleteFuzzObject(line);
    return bytes;
}

// Non-finite points and widths.
std::vector<uint8_t> HostileLineSeed()
{
    LineRenderer* line = NewFuzzObject<LineRenderer>();
    // Each point has at least one coordinate beyond the limit in CheckLine. 3e38 is itself a valid
    // float, but doubling it overflows to infinity.
    const Vector3f positions[3] = {Vector3f(NAN, 0, 0), Vector3f(INFINITY, -3e38f, 1), Vector3f(3e38f, 0, -INFINITY)};
    line->SetPositions(positions, 3);
    line->GetWritableParameters().startWidth = NAN;
    line->GetWritableParameters().endWidth = INFINITY;
    std::vector<uint8_t> bytes = Tagged(1, WriteFuzzObject(*line));
    DeleteFuzzObject(line);
    return bytes;
}

std::vector<uint8_t> TrailSeed(float lifetime = 5.0f)
{
    TrailRenderer* trail = NewFuzzObject<TrailRenderer>();
    // Reset comes before the setters so that it cannot undo them.
    trail->Reset();
    trail->SetAutodestruct(true);
    trail->SetLifetime(lifetime);
    std::vector<uint8_t> bytes = Tagged(2, WriteFuzzObject(*trail));
    DeleteFuzzObject(trail);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    EnsureEngineClassesInitialized();
    // The group of nine levels is one over the limit of eight, so its read has to deal with the
    // surplus. The NaN trail is the counterpart for the lifetime test in CheckTrail.
    const std::vector<uint8_t> seeds[] = {GroupSeed(0), GroupSeed(3), GroupSeed(9),      LineSeed(2),
                                          LineSeed(7),  TrailSeed(),  HostileLineSeed(), TrailSeed(NAN)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "lodribbon" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureEngineClassesInitialized();
    // Must come before data[0] is read: an empty input has no class byte.
    if (size < 1)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    // The remainder gives every byte value a class: 0, 3 and 255 all select the group. Seeds use
    // the tags 0 to 2 directly.
    switch (data[0] % 3)
    {
        case 0:
            ReadFuzzObjectEveryWay<LODGroup>(bytes, CheckGroup);
            FuzzSafeReadObject<LODGroup>(bytes, FuzzTreeOf<LODGroup>(), TransferOption::SwapBytes, CheckGroup);
            break;
        case 1:
            ReadFuzzObjectEveryWay<LineRenderer>(bytes, CheckLine);
            FuzzSafeReadObject<LineRenderer>(bytes, FuzzTreeOf<LineRenderer>(), TransferOption::SwapBytes, CheckLine);
            break;
        default:
            ReadFuzzObjectEveryWay<TrailRenderer>(bytes, CheckTrail);
            FuzzSafeReadObject<TrailRenderer>(bytes, FuzzTreeOf<TrailRenderer>(), TransferOption::SwapBytes,
                                              CheckTrail);
            break;
    }
    return 0;
}
