#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

class LODGroup;
struct LOD;

enum
{
    kMaximumLODLevels = 8,
};

// One group as the per-camera selection reads it: its distances are
// precomputed so that a camera pays one squared distance and a short walk.
struct LODGroupRecord
{
    Vector3f referencePoint;
    // Beyond the largest threshold nothing is active.
    float cullDistanceSquared;
    int32_t levelCount;
    // Per level: world size / screen-relative height.
    float thresholds[kMaximumLODLevels];
    // Per level: -1 fades across the level, > 0 is the length of the
    // cross-fade zone before the level's end, 0 no fade.
    float fadeParameters[kMaximumLODLevels];
    LODGroup* group;
};

// What a camera hands to the selection.
struct CameraLODParameters
{
    uint8_t orthographic = 0;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
};

// Turns the LOD groups into records and, once per camera, picks each
// record's active levels and fade. Record 0 is a placeholder that is never
// evaluated: index 0 stands for the renderers of disabled groups. Main
// thread only, except RendererLODFade, which reads finished arrays.
class LODGroupManager
{
public:
    explicit LODGroupManager(MemLabelIdentifier label);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    uint32_t GetHandle() const { return m_Handle; }

    // The new record's index.
    int32_t InsertRecord(LODGroup* group, const Vector3f& worldReferencePoint, float worldSize);
    void RebuildRecord(int32_t index, LODGroup* group, const Vector3f& worldReferencePoint, float worldSize);
    // The same from levels held elsewhere (tree prototypes); at most 8 are read.
    int32_t InsertRecord(LODGroup* group, const LOD* levels, int levelCount, const Vector3f& worldReferencePoint,
                         float worldSize);
    void RebuildRecord(int32_t index, LODGroup* group, const LOD* levels, int levelCount,
                       const Vector3f& worldReferencePoint, float worldSize);
    void SetReferencePoint(int32_t index, const Vector3f& worldReferencePoint);
    // The last record moves into the slot and its group learns its new index.
    void EraseRecord(int32_t index);
    void ReserveLODGroupRecords(size_t count);
    // Keeps only the placeholder.
    void ClearLODGroupRecords();
    size_t GetRecordCount() const { return m_Records.size(); }
    const LODGroupRecord& GetRecord(int32_t index) const { return m_Records[size_t(index)]; }

    // masks and fades hold GetRecordCount() entries; entry 0 is not written.
    void ComputeLODs(const CameraLODParameters& camera, uint8_t* masks, float* fades) const;
    // The fade a renderer of the record draws with: negative fades across one
    // level, positive cross-fades between two, 0 none.
    static float RendererLODFade(int32_t recordIndex, uint32_t rendererMask, const uint8_t* masks, const float* fades);

private:
    dynamic_array<LODGroupRecord> m_Records;
    uint32_t m_Handle = 0;
    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
};

// Null until CreateLODGroupManager and after DestroyLODGroupManager.
LODGroupManager* GetLODGroupManager();
void CreateLODGroupManager();
void DestroyLODGroupManager();
// The entries of the managers' handle pool: the per-manager slots a camera
// keeps (slot 0 is the global manager's). 0 before start-up.
uint32_t GetLODManagerHandleCount();
// The manager whose results go into the slot, or null.
LODGroupManager* GetLODGroupManagerOfSlot(uint32_t slot);
