/*
 * Holds the switching distances of LOD groups in a packed array and, for a camera, walks it once
 * to write a level mask and a fade per record. Field of view, orthographic size and bias go into
 * the measured distance, not into the records, so one set of records serves every camera.
 * RendererLODFade then combines those results with a renderer's own level mask. Erasing moves the
 * last record into the gap, so an index is good only until its group is told a new one. Managers
 * also number themselves in a shared handle pool that lives from the first manager to the last.
 */
#include "Runtime/Renderers/LODGroupManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Utilities/HandleAllocator.h"

namespace
{
LODGroupManager* s_LODGroupManager = nullptr;
// The handle pool and, by handle index, the manager holding it. Made with
// the first manager, so that a manager made before start-up still numbers
// itself.
HandleAllocator* s_HandlePool = nullptr;
dynamic_array<LODGroupManager*>* s_ManagersByHandle = nullptr;
size_t s_LiveManagers = 0;

const float kMinimumCrossFadeWidth = 0.00001f;

uint32_t TakeHandle(LODGroupManager* manager)
{
    if (s_HandlePool == nullptr)
    {
        s_HandlePool = VANTU_NEW(HandleAllocator, kMemRenderer, kMemRenderer);
        s_ManagersByHandle = VANTU_NEW(dynamic_array<LODGroupManager*>, kMemRenderer, kMemRenderer);
        // Slot 0 stays empty, because GetLODGroupManagerOfSlot answers it with the global manager.
        s_ManagersByHandle->push_back(nullptr);
    }
    const uint32_t handle = s_HandlePool->AllocateHandle();
    const uint32_t index = HandleAllocator::GetIndex(handle);
    if (handle != 0)
    {
        // Handle indices can run ahead of the table, so the gap is filled with nulls.
        while (s_ManagersByHandle->size() <= index)
            s_ManagersByHandle->push_back(nullptr);
        (*s_ManagersByHandle)[index] = manager;
    }
    // Counted even when the handle is 0, to match ReturnHandle, which counts down for every
    // manager.
    ++s_LiveManagers;
    return handle;
}

void ReturnHandle(uint32_t handle)
{
    if (s_HandlePool != nullptr && handle != 0)
    {
        (*s_ManagersByHandle)[HandleAllocator::GetIndex(handle)] = nullptr;
        s_HandlePool->FreeHandle(handle);
    }
    // The last manager takes the pool and the table with it; the next one to be made starts them
    // afresh.
    if (--s_LiveManagers == 0 && s_HandlePool != nullptr)
    {
        VANTU_DELETE(s_HandlePool, kMemRenderer);
        VANTU_DELETE(s_ManagersByHandle, kMemRenderer);
        s_HandlePool = nullptr;
        s_ManagersByHandle = nullptr;
    }
}

// A band of zero width (equal thresholds, or heights of 0 from data) has no
// fade: the division would give NaN or infinity, which the render loops
// would draw as a fade.
inline float SafeFade(float numerator, float width)
{
    // Written as a negated test so that a NaN width is caught too.
    if (!(width > 0.0f) || !std::isfinite(width))
        return 0.0f;
    const float fade = numerator / width;
    return std::isfinite(fade) ? fade : 0.0f;
}

// Keeps a fade within 0 to 0.999 and moves exactly 0.5 to 0.499: 1.2 gives 0.999 and -0.1 gives 0.
// Callers add the sign afterwards, since a negative input would be cut to 0.
inline float ClampFade(float value)
{
    if (value == 0.5f)
        return 0.499f;
    if (value < 0.0f)
        return 0.0f;
    if (value > 0.999f)
        return 0.999f;
    return value;
}

inline bool HasOneBit(uint32_t mask)
{
    // Taking away 1 flips the lowest set bit and those below it: 4 & 3 is 0, but 6 & 5 is 4, so 6
    // has more than one bit.
    return mask != 0 && (mask & (mask - 1)) == 0;
}
}  // namespace

LODGroupManager::LODGroupManager(MemLabelIdentifier label) : m_Records(label)
{
    m_Handle = TakeHandle(this);
    // Fills index 0, so the first real record gets index 1.
    LODGroupRecord placeholder;
    std::memset(&placeholder, 0, sizeof(placeholder));
    m_Records.push_back(placeholder);
}

LODGroupManager::~LODGroupManager()
{
    ReturnHandle(m_Handle);
}

int32_t LODGroupManager::InsertRecord(LODGroup* group, const Vector3f& worldReferencePoint, float worldSize)
{
    const int32_t index = int32_t(m_Records.size());
    // Only makes room: RebuildRecord clears the entry and fills in every value.
    m_Records.push_back(LODGroupRecord());
    RebuildRecord(index, group, worldReferencePoint, worldSize);
    return index;
}

int32_t LODGroupManager::InsertRecord(LODGroup* group, const LOD* levels, int levelCount,
                                      const Vector3f& worldReferencePoint, float worldSize)
{
    const int32_t index = int32_t(m_Records.size());
    m_Records.push_back(LODGroupRecord());
    RebuildRecord(index, group, levels, levelCount, worldReferencePoint, worldSize);
    return index;
}

void LODGroupManager::RebuildRecord(int32_t index, LODGroup* group, const Vector3f& worldReferencePoint,
                                    float worldSize)
{
    // LevelAt(0) needs at least one level, so an empty group passes null and gets a record that
    // selects nothing.
    const LOD* levels = group != nullptr && group->GetLODCount() > 0 ? &group->LevelAt(0) : nullptr;
    RebuildRecord(index, group, levels, group != nullptr ? group->GetLODCount() : 0, worldReferencePoint, worldSize);
}

void LODGroupManager::RebuildRecord(int32_t index, LODGroup* group, const LOD* levels, int levelCount,
                                    const Vector3f& worldReferencePoint, float worldSize)
{
    LODGroupRecord& record = m_Records[size_t(index)];
    // Also clears the entries of levels the group does not have.
    std::memset(&record, 0, sizeof(record));
    record.referencePoint = worldReferencePoint;
    record.group = group;
    // The record holds eight levels: more would write past it.
    record.levelCount = levels != nullptr ? std::clamp(levelCount, 0, int(kMaximumLODLevels)) : 0;
    float largest = 0.0f;
    for (int i = 0; i < record.levelCount; ++i)
    {
        const LOD& level = levels[i];
        const float height = level.screenRelativeHeight;
        // A negative or undefined distance (a negative size or height from
        // data) selects nothing; its square would select the level at any
        // distance.
        const float threshold = worldSize / height;
        // A height of 0 with a positive size gives infinity, a level without end. 0 / 0 gives NaN,
        // which fails the comparison and becomes 0.
        record.thresholds[i] = threshold >= 0.0f ? threshold : 0.0f;
        float parameter = 0.0f;
        if (level.fadeMode == 2 && level.fadeTransitionWidth > kMinimumCrossFadeWidth)
        {
            // Level 0 has no level before it and takes the full screen height, 1, as its upper
            // end.
            const float previous = i == 0 ? 1.0f : levels[i - 1].screenRelativeHeight;
            // The zone starts where the height is blended towards the previous level's. With world
            // size 1, height 0.25, previous height 0.5 and width 0.5, the level ends at 4, the
            // zone starts at 1 / 0.375 = 2.67 and the parameter is 1.33.
            parameter = record.thresholds[i] - worldSize / (height + (previous - height) * level.fadeTransitionWidth);
            // A zone of no finite length fades nothing.
            if (!std::isfinite(parameter))
                parameter = 0.0f;
        }
        else if (level.fadeMode == 1)
            parameter = -1.0f;
        record.fadeParameters[i] = parameter;
        // Heights from data need not fall from level to level, so the largest threshold is
        // searched for and not taken from the last level.
        if (i == 0 || record.thresholds[i] > largest)
            largest = record.thresholds[i];
    }
    record.cullDistanceSquared = record.levelCount > 0 ? largest * largest : 0.0f;
}

void LODGroupManager::SetReferencePoint(int32_t index, const Vector3f& worldReferencePoint)
{
    m_Records[size_t(index)].referencePoint = worldReferencePoint;
}

void LODGroupManager::EraseRecord(int32_t index)
{
    // The placeholder at 0 can't be erased, and an index outside the array is ignored.
    if (index <= 0 || size_t(index) >= m_Records.size())
        return;
    const size_t last = m_Records.size() - 1;
    if (size_t(index) != last)
    {
        // With records 1 to 4, erasing 2 puts record 4 into slot 2 and its group is told index 2.
        // A record without a group has no one to tell.
        m_Records[size_t(index)] = m_Records[last];
        if (LODGroup* moved = m_Records[size_t(index)].group)
            moved->AssignRecordIndex(index);
    }
    m_Records.pop_back();
}

void LODGroupManager::ReserveLODGroupRecords(size_t count)
{
    m_Records.reserve(count);
}

void LODGroupManager::ClearLODGroupRecords()
{
    // Only ever shrinks, as the constructor added the placeholder, so no entry is left without a
    // value.
    m_Records.resize_uninitialized(1);
}

namespace
{
// One camera kind's loop, so that neither kind tests the other's branches
// per record. For an orthographic camera the measure x is the same for every
// record and there is no cull distance.
template <bool kOrthographic>
void SelectLevels(const LODGroupRecord* records, size_t count, float c, int firstLevel, uint8_t firstBit,
                  const Vector3f& camera, uint8_t* masks, float* fades)
{
    const float cSquared = c * c;
    // Locals: the byte stores into masks may alias anything, and would make
    // the compiler read the camera again for every record.
    const float cameraX = camera.x, cameraY = camera.y, cameraZ = camera.z;
    // Starts past the placeholder.
    for (size_t r = 1; r < count; ++r)
    {
        const LODGroupRecord& record = records[r];
        uint8_t mask = 0;
        float fade = 0.0f;
        float x = c;
        if constexpr (!kOrthographic)
        {
            const float dx = record.referencePoint.x - cameraX;
            const float dy = record.referencePoint.y - cameraY;
            const float dz = record.referencePoint.z - cameraZ;
            // Stays squared, so a record that is culled costs no square root. With a field of view
            // of 60 and a bias of 1, c is 1.155; a group 10 away gives x = 133.3, which lies
            // within a threshold of 12 (144 squared) but not within 11 (121).
            x = (dx * dx + dy * dy + dz * dz) * cSquared;
        }
        if (kOrthographic || !(x > record.cullDistanceSquared))
        {
            uint8_t bit = firstBit;
            const int levelCount = record.levelCount;
            const float* thresholds = record.thresholds;
            for (int level = firstLevel; level < levelCount; ++level, bit = uint8_t(bit << 1))
            {
                const float threshold = thresholds[level];
                // The first level whose threshold lies beyond the distance wins. At exactly the
                // threshold the next level takes over.
                if (!(kOrthographic ? x < threshold : x < threshold * threshold))
                    continue;
                const float distance = kOrthographic ? x : std::sqrt(x);
                const float parameter = record.fadeParameters[level];
                // Thresholds are never negative (the record is built so):
                // the chosen level's lies beyond the distance, and only a
                // cross-fade zone, finite and above 0, passes this test.
                if (parameter > threshold - distance)
                {
                    mask = uint8_t(bit | (bit << 1));
                    // Falls from 1 at the start of the zone to 0 at the level's end. With
                    // threshold 4, zone 1.33 and distance 3 the fade is 0.75, and the bits of this
                    // level and the next are both set.
                    fade = (threshold - distance) / parameter;
                }
                else
                {
                    mask = bit;
                    if (parameter < 0.0f)
                    {
                        // A fade across the level grows from 0 where the level starts to 1 at its
                        // threshold. Level 0 starts at the group's world size, the distance at
                        // which its height would be 1; for an orthographic camera or a record
                        // without a group it starts at 0.
                        float previous = 0.0f;
                        if (level > 0)
                            previous = record.thresholds[level - 1];
                        else if (!kOrthographic && record.group != nullptr)
                            previous = record.group->WorldSize();
                        // From 4 to 8, a distance of 5 gives 0.25. A distance short of the start
                        // gives a negative value, which ClampFade later lifts to 0.
                        fade = SafeFade(distance - previous, threshold - previous);
                    }
                }
                break;
            }
        }
        // Written for culled records too, so the caller need not clear the arrays first.
        masks[r] = mask;
        fades[r] = fade;
    }
}
}  // namespace

void LODGroupManager::ComputeLODs(const CameraLODParameters& camera, uint8_t* masks, float* fades) const
{
    const bool orthographic = camera.orthographic != 0;
    // The angle is in degrees, and dividing by 360 gives half of it in radians.
    const float f = orthographic ? camera.orthographicSize : std::tan(camera.fieldOfView * 3.1415927f / 360.0f);
    // A higher bias shrinks the measured distance: a bias of 2 halves it, so each level lasts
    // twice as far.
    const float c = 2.0f * f / m_LODBias;
    const int firstLevel = std::max(m_MaximumLODLevel, 0);
    // From level 8 on the shift would leave the byte, and the level loop has nothing to run over
    // anyway.
    const uint8_t firstBit = firstLevel < 8 ? uint8_t(1u << firstLevel) : uint8_t(0);
    // The loops start at 1, so this entry is set here; masks[0] is left as it was.
    fades[0] = 0.0f;
    if (orthographic)
        SelectLevels<true>(m_Records.data(), m_Records.size(), c, firstLevel, firstBit, camera.position, masks, fades);
    else
        SelectLevels<false>(m_Records.data(), m_Records.size(), c, firstLevel, firstBit, camera.position, masks, fades);
}

float LODGroupManager::RendererLODFade(int32_t recordIndex, uint32_t rendererMask, const uint8_t* masks,
                                       const float* fades)
{
    // Record 0 is the disabled groups' entry: every level drawn, no fade.
    if (rendererMask == 0 || recordIndex <= 0)
        return 0.0f;
    const uint32_t active = masks[recordIndex];
    float fade = fades[recordIndex];
    const bool single = HasOneBit(active);
    // The renderer belongs to every active level. In a cross-fade it is drawn on both sides and
    // needs no fade; with one level active it takes that level's fade, negated. An active mask of
    // 0 also ends here and gives 0.
    if ((active & rendererMask) == active)
        return single ? -ClampFade(fade) : 0.0f;
    uint32_t shown = active;
    if (!single)
    {
        // Ends because active has at least two bits here. They are neighbours, so the bit below
        // the highest is the nearer level: for 6 the highest is 4 and shown is 2.
        uint32_t highest = 1u << 31;
        while ((highest & active) == 0)
            highest >>= 1;
        shown = highest >> 1;
    }
    // A renderer outside the shown level gets the other share: at a fade of 0.75 the nearer level
    // draws with 0.75 and the next with 0.25.
    if ((rendererMask & shown) == 0)
        fade = 1.0f - fade;
    fade = ClampFade(fade);
    return single ? -fade : fade;
}

LODGroupManager* GetLODGroupManager()
{
    return s_LODGroupManager;
}

void CreateLODGroupManager()
{
    if (s_LODGroupManager == nullptr)
        s_LODGroupManager = VANTU_NEW(LODGroupManager, kMemRenderer, kMemRenderer);
}

void DestroyLODGroupManager()
{
    if (s_LODGroupManager != nullptr)
        VANTU_DELETE(s_LODGroupManager, kMemRenderer);
    // Groups that unregister later see null and skip erasing their records.
    s_LODGroupManager = nullptr;
}

uint32_t GetLODManagerHandleCount()
{
    // Counts table entries, including the empty slot 0 and those of managers already gone.
    return s_ManagersByHandle != nullptr ? uint32_t(s_ManagersByHandle->size()) : 0u;
}

LODGroupManager* GetLODGroupManagerOfSlot(uint32_t slot)
{
    if (slot == 0)
        return s_LODGroupManager;
    if (s_ManagersByHandle == nullptr || slot >= s_ManagersByHandle->size())
        return nullptr;
    LODGroupManager* manager = (*s_ManagersByHandle)[slot];
    // The global manager's results sit at slot 0, never at its handle.
    return manager != s_LODGroupManager ? manager : nullptr;
}
