#pragma once

// The occlusion module: the engine's one way to the occlusion kit. Callers
// fetch GetOcclusionInterface() and test it for null before every call; a
// null module means no occlusion anywhere.

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/NonCopyable.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace OcclusionKit
{
struct DataSet;
struct Visibility;
}  // namespace OcclusionKit
struct AABB;
struct CullingOutput;
struct IndexList;
struct SceneCullingParameters;

// Indices [start, start + count) of a job's list; culls rewrite the count.
struct OcclusionIndexRange
{
    int32_t start = 0;
    int32_t count = 0;
};

// One local-light job's view of the lights: a sphere per light index, a flag
// per light index (set: the light goes through the data's light query), and
// the range's light indices, filtered in place.
struct OcclusionLightCullData
{
    const SceneCullingParameters* parameters = nullptr;
    const OcclusionKit::Visibility* visibility = nullptr;
    const Vector4f* spheres = nullptr;
    const int32_t* flags = nullptr;
    int32_t* indices = nullptr;
};

// One shadow-caster job: the light's caster buffer, the list's boxes and the
// output the range's kept indices go to, from the range's start.
struct OcclusionShadowCasterCullData
{
    const SceneCullingParameters* parameters = nullptr;
    const void* shadowCasterBuffer = nullptr;
    const AABB* bounds = nullptr;
    IndexList* output = nullptr;
};

// CullShadowCasters flags: the range is of the static renderer list, whose
// node i is the data's object i.
enum
{
    kOcclusionCastersStaticList = 1,
};
// DestroyVisibility flags: also free the object list.
enum
{
    kOcclusionDestroyObjectList = 1,
};

class IOcclusion : public NonCopyable
{
public:
    virtual OcclusionKit::DataSet* LoadOcclusionData(const uint8_t* bytes, size_t size) = 0;
    virtual void UnloadOcclusionData(OcclusionKit::DataSet* data) = 0;
    virtual size_t GetOcclusionDataSize(const OcclusionKit::DataSet* data) = 0;
    virtual int GetStaticObjectCount(const OcclusionKit::DataSet* data) = 0;
    virtual int GetStaticObjectUserIndex(const OcclusionKit::DataSet* data, int objectIndex) = 0;
    virtual void* CreateShadowCasterBuffer() = 0;
    virtual void DestroyShadowCasterBuffer(void* buffer) = 0;
    virtual void* GetOcclusionBuffer(OcclusionKit::Visibility* visibility) = 0;
    virtual OcclusionKit::Visibility* CreateVisibility(const OcclusionKit::DataSet* data, int32_t* objectStorage,
                                                       MemLabelIdentifier label) = 0;
    virtual void DestroyVisibility(OcclusionKit::Visibility* visibility, int flags, MemLabelIdentifier label) = 0;
    virtual void SetPortalState(const OcclusionKit::DataSet* data, uint8_t* portalStates, int portalIndex,
                                bool open) = 0;
    virtual uint8_t* BuildPortalStates() = 0;
    virtual void CullLights(OcclusionLightCullData& data, OcclusionIndexRange& range) = 0;
    virtual int CullShadowCasters(OcclusionShadowCasterCullData& data, const OcclusionIndexRange& range, int flags) = 0;
    virtual void MergeVisibilities(CullingOutput& output, const OcclusionKit::DataSet* data,
                                   OcclusionKit::Visibility* const* visibilities, int count) = 0;
    virtual bool QueryPortalVisibility(OcclusionKit::Visibility* visibility, const SceneCullingParameters& parameters,
                                       uint32_t queryFlags, int jobIndex, int jobCount) = 0;
    virtual int QueryShadowCasterVisibility(void* casterBuffer, const OcclusionKit::Visibility* visibility,
                                            const SceneCullingParameters& parameters,
                                            const Vector3f& negatedLightDirection, const Vector3f* casterPoints,
                                            int pointPairCount) = 0;
    virtual void FilterBoxesByOcclusionBuffer(const AABB* bounds, const void* occlusionBuffer, IndexList& list) = 0;

protected:
    ~IOcclusion() = default;
};

// The implementation over our occlusion kit; it keeps no state.
class OcclusionModule final : public IOcclusion
{
public:
    OcclusionKit::DataSet* LoadOcclusionData(const uint8_t* bytes, size_t size) override;
    void UnloadOcclusionData(OcclusionKit::DataSet* data) override;
    size_t GetOcclusionDataSize(const OcclusionKit::DataSet* data) override;
    int GetStaticObjectCount(const OcclusionKit::DataSet* data) override;
    int GetStaticObjectUserIndex(const OcclusionKit::DataSet* data, int objectIndex) override;
    void* CreateShadowCasterBuffer() override;
    void DestroyShadowCasterBuffer(void* buffer) override;
    void* GetOcclusionBuffer(OcclusionKit::Visibility* visibility) override;
    OcclusionKit::Visibility* CreateVisibility(const OcclusionKit::DataSet* data, int32_t* objectStorage,
                                               MemLabelIdentifier label) override;
    void DestroyVisibility(OcclusionKit::Visibility* visibility, int flags, MemLabelIdentifier label) override;
    void SetPortalState(const OcclusionKit::DataSet* data, uint8_t* portalStates, int portalIndex, bool open) override;
    uint8_t* BuildPortalStates() override;
    void CullLights(OcclusionLightCullData& data, OcclusionIndexRange& range) override;
    int CullShadowCasters(OcclusionShadowCasterCullData& data, const OcclusionIndexRange& range, int flags) override;
    void MergeVisibilities(CullingOutput& output, const OcclusionKit::DataSet* data,
                           OcclusionKit::Visibility* const* visibilities, int count) override;
    bool QueryPortalVisibility(OcclusionKit::Visibility* visibility, const SceneCullingParameters& parameters,
                               uint32_t queryFlags, int jobIndex, int jobCount) override;
    int QueryShadowCasterVisibility(void* casterBuffer, const OcclusionKit::Visibility* visibility,
                                    const SceneCullingParameters& parameters, const Vector3f& negatedLightDirection,
                                    const Vector3f* casterPoints, int pointPairCount) override;
    void FilterBoxesByOcclusionBuffer(const AABB* bounds, const void* occlusionBuffer, IndexList& list) override;
};

// Enters the module's creation, an empty hook and its destruction into the
// engine-module callbacks.
void RegisterOcclusionModule();
// The module's creation and destruction, as the engine-module callbacks run them.
void CreateOcclusionModule();
void DestroyOcclusionModule();
// The registered module, or null.
IOcclusion* GetIOcclusion();
// The renderer scene owns the portal-state buffer BuildPortalStates returns.
void FreePortalStates(uint8_t* states);
