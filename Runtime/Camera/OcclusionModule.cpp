/*
 * Puts the occlusion kit behind the IOcclusion interface and publishes one instance of it between
 * the engine module's start and cleanup. A loaded data set sizes the portal states and the
 * visibilities; a camera query then fills a visibility, and MergeVisibilities folds several of
 * them into the first. The light cull reads a visibility's occlusion buffer, while shadow casters
 * are tested against a separate caster buffer. The methods keep nothing between calls: state lives
 * in the objects callers pass back in, and memory is released under the label it was allocated
 * with.
 */
#include "Runtime/Camera/OcclusionModule.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Platform/OcclusionKit/OcclusionKit.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
// Owns the instance. The interface slot holds a second pointer to it, so both have to be cleared
// when the module goes away.
OcclusionModule* s_OcclusionModule = nullptr;

// The kit takes boxes as two corners, so the box is passed on as its minimum and maximum.
OcclusionKit::Box ToKitBox(const AABB& box)
{
    const Vector3f low = box.GetMin(), high = box.GetMax();
    return OcclusionKit::Box{{low.x, low.y, low.z}, {high.x, high.y, high.z}};
}

// A query reads the parameters' data set and portal states.
OcclusionKit::Query MakeQuery(const SceneCullingParameters& parameters, void* workArea)
{
    OcclusionKit::Query query;
    query.data = static_cast<const OcclusionKit::DataSet*>(parameters.occlusionData);
    query.portalStates = parameters.portalStates;
    // May be null: CullLights passes none, while the camera and shadow caster queries allocate one
    // for the length of the call.
    query.workArea = workArea;
    return query;
}

// Copies the matrix, the position and any extra planes by value, so the kit's camera doesn't refer
// back to the parameters.
OcclusionKit::Camera MakeKitCamera(const SceneCullingParameters& parameters)
{
    OcclusionKit::Camera camera;
    // The byte count comes from the kit's array, so both matrices must share element type and
    // element order.
    std::memcpy(camera.worldToClip, parameters.worldToClipMatrix.m_Data, sizeof camera.worldToClip);
    camera.position[0] = parameters.position.x;
    camera.position[1] = parameters.position.y;
    camera.position[2] = parameters.position.z;
    // Planes beyond the camera's six are the cull's own extra clip planes.
    camera.extraPlaneCount = 0;
    // With 8 culling planes, planes 6 and 7 become extra planes 0 and 1. The kit's camera takes
    // four at most, so planes from index 10 on are left out, which can only make the cull keep
    // more.
    for (int i = kPlaneFrustumCount; i < parameters.cullingPlaneCount && camera.extraPlaneCount < 4; ++i)
    {
        const Plane& plane = parameters.cullingPlanes[i];
        float* out = camera.extraPlanes[camera.extraPlaneCount++];
        out[0] = plane.normal.x;
        out[1] = plane.normal.y;
        out[2] = plane.normal.z;
        out[3] = plane.d;
    }
    return camera;
}

// The table is handed back unchanged; the callback is run for its side effect alone.
EngineModuleCallbacks* InitializeOcclusionModule(EngineModuleCallbacks* table)
{
    CreateOcclusionModule();
    return table;
}

EngineModuleCallbacks* CleanupOcclusionModule(EngineModuleCallbacks* table)
{
    DestroyOcclusionModule();
    return table;
}
}  // namespace

void CreateOcclusionModule()
{
    // A repeated call keeps the first instance, so pointers already fetched stay valid.
    if (s_OcclusionModule != nullptr)
        return;
    s_OcclusionModule = VANTU_NEW(OcclusionModule, kMemCulling);
    SetOcclusionInterface(s_OcclusionModule);
}

void DestroyOcclusionModule()
{
    if (s_OcclusionModule == nullptr)
        return;
    // The slot is cleared before the delete, so nobody can fetch a dying module from it. If
    // another implementation has been set meanwhile, it stays in place.
    if (GetOcclusionInterface() == s_OcclusionModule)
        SetOcclusionInterface(nullptr);
    VANTU_DELETE(s_OcclusionModule, kMemCulling);
    // Back to null, so that a second destroy does nothing and a later create builds a new
    // instance.
    s_OcclusionModule = nullptr;
}

void RegisterOcclusionModule()
{
    AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializeOcclusionModule, DoNothingEngineModuleCallback,
                             CleanupOcclusionModule);
}

VANTU_MODULE_REGISTRATION(OcclusionCulling)
{
    RegisterOcclusionModule();
}

IOcclusion* GetIOcclusion()
{
    return GetOcclusionInterface();
}

void FreePortalStates(uint8_t* states)
{
    // The label has to match the one BuildPortalStates allocates with.
    if (states != nullptr)
        VANTU_FREE(kMemCulling, states);
}

// Asks the kit how much memory the set needs, allocates it and lets the kit load into it. Null or
// empty input gives null without a message, since a scene may have no baked data; a failed load
// gives null and logs why. The caller releases the result with UnloadOcclusionData.
OcclusionKit::DataSet* OcclusionModule::LoadOcclusionData(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    const size_t loadedSize = OcclusionKit::GetLoadedDataSetSize(bytes, size);
    // Status and reason start out as a damaged header, because a loaded size of 0 skips
    // LoadDataSet and nothing else would fill them in.
    OcclusionKit::Status status = OcclusionKit::kStatusDamaged;
    std::string reason = "the data's header is damaged or claims more bytes than it holds";
    void* memory = nullptr;
    OcclusionKit::DataSet* data = nullptr;
    if (loadedSize != 0)
    {
        memory = VANTU_MALLOC_ALIGNED(kMemCulling, loadedSize, 16);
        data = OcclusionKit::LoadDataSet(memory, bytes, size, status, reason);
    }
    else if (size >= OcclusionKit::kDataSetHeaderSize)
    {
        // The header alone says whether the set is of an older format.
        uint32_t head[2];
        // Copied out rather than read through a cast, since the bytes needn't be aligned for
        // uint32_t.
        std::memcpy(head, bytes, sizeof head);
        if (head[0] == OcclusionKit::kDataSetMagic && head[1] < OcclusionKit::kDataSetVersion)
            status = OcclusionKit::kStatusDeprecated;
    }
    if (data != nullptr)
        return data;
    // The load failed after the allocation, so the block is still ours to free.
    if (memory != nullptr)
        VANTU_FREE(kMemCulling, memory);
    if (status == OcclusionKit::kStatusDeprecated)
        WarningString(
            "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.");
    else
        ErrorString(
            Format("The occlusion culling data is damaged (%s): the scene is culled without it", reason.c_str()));
    return nullptr;
}

void OcclusionModule::UnloadOcclusionData(OcclusionKit::DataSet* data)
{
    // Frees the set's own address, which relies on LoadDataSet placing the set at the start of the
    // block it was given.
    if (data != nullptr)
        VANTU_FREE(kMemCulling, data);
}

// A set that fails the kit's validity check counts as 0 bytes, the same as no set.
size_t OcclusionModule::GetOcclusionDataSize(const OcclusionKit::DataSet* data)
{
    if (data == nullptr || !OcclusionKit::IsDataSetValid(*data))
        return 0;
    return OcclusionKit::GetDataSetSize(*data);
}

int OcclusionModule::GetStaticObjectCount(const OcclusionKit::DataSet* data)
{
    return data != nullptr ? int(OcclusionKit::GetObjectCount(*data)) : 0;
}

// Maps an object of the data to the index it was given at the bake; -1 means there is none. The
// kit's index is unsigned, so a value above INT32_MAX is also turned into -1 instead of wrapping
// to some other negative number.
int OcclusionModule::GetStaticObjectUserIndex(const OcclusionKit::DataSet* data, int objectIndex)
{
    if (data == nullptr || objectIndex < 0)
        return -1;
    const uint32_t user = OcclusionKit::GetObjectUserIndex(*data, uint32_t(objectIndex));
    return user > uint32_t(INT32_MAX) ? -1 : int(user);
}

void* OcclusionModule::CreateShadowCasterBuffer()
{
    void* buffer = VANTU_MALLOC_ALIGNED(kMemCulling, OcclusionKit::kShadowCasterBufferSize, 16);
    // Initialised here so that the buffer can go straight into a caster query or a cull.
    OcclusionKit::InitShadowCasterBuffer(buffer);
    return buffer;
}

void OcclusionModule::DestroyShadowCasterBuffer(void* buffer)
{
    if (buffer != nullptr)
        VANTU_FREE(kMemCulling, buffer);
}

// The pointer is borrowed: it belongs to the visibility and dies with it in DestroyVisibility.
void* OcclusionModule::GetOcclusionBuffer(OcclusionKit::Visibility* visibility)
{
    return visibility != nullptr ? visibility->occlusionBuffer : nullptr;
}

// Sizes both lists for the whole data set, so a query can report each object and cluster once
// without running out of room. A caller may lend the object storage, which must then hold as many
// entries as the data has objects. Null data gives a usable visibility with capacities of 0.
OcclusionKit::Visibility* OcclusionModule::CreateVisibility(const OcclusionKit::DataSet* data, int32_t* objectStorage,
                                                            MemLabelIdentifier label)
{
    const int32_t objects = data != nullptr ? int32_t(OcclusionKit::GetObjectCount(*data)) : 0;
    const int32_t clusters = data != nullptr ? int32_t(OcclusionKit::GetClusterCount(*data)) : 0;
    OcclusionKit::Visibility* visibility = VANTU_NEW(OcclusionKit::Visibility, label);
    // The extra entry keeps the allocation from being zero bytes when there are no objects; the
    // capacity below doesn't count it.
    visibility->objects = objectStorage != nullptr
                              ? objectStorage
                              : static_cast<int32_t*>(VANTU_MALLOC(label, sizeof(int32_t) * size_t(objects + 1)));
    visibility->objectCapacity = objects;
    visibility->clusters = static_cast<int32_t*>(VANTU_MALLOC(label, sizeof(int32_t) * size_t(clusters + 1)));
    visibility->clusterCapacity = clusters;
    visibility->occlusionBuffer = VANTU_MALLOC_ALIGNED(label, OcclusionKit::kOcclusionBufferSize, 16);
    OcclusionKit::InitOcclusionBuffer(visibility->occlusionBuffer);
    return visibility;
}

// Takes the label CreateVisibility was given. Pass kOcclusionDestroyObjectList when
// CreateVisibility allocated the object list; without the flag, lent storage is left to its owner.
void OcclusionModule::DestroyVisibility(OcclusionKit::Visibility* visibility, int flags, MemLabelIdentifier label)
{
    if (visibility == nullptr)
        return;
    VANTU_FREE(label, visibility->clusters);
    VANTU_FREE(label, visibility->occlusionBuffer);
    if ((flags & kOcclusionDestroyObjectList) != 0)
        VANTU_FREE(label, visibility->objects);
    VANTU_DELETE(visibility, label);
}

// Missing data or states are ignored quietly, as a scene without occlusion has nothing to set; an
// index outside the data's portals is reported and changes nothing.
void OcclusionModule::SetPortalState(const OcclusionKit::DataSet* data, uint8_t* portalStates, int portalIndex,
                                     bool open)
{
    if (data == nullptr || portalStates == nullptr)
        return;
    if (portalIndex < 0 || uint32_t(portalIndex) >= OcclusionKit::GetPortalCount(*data))
    {
        ErrorString("Invalid portal index");
        return;
    }
    OcclusionKit::SetPortalState(*data, portalStates, uint32_t(portalIndex), open);
}

// Builds the state buffer for the current scene settings and tells each portal it finds its index
// in the data, which later SetPortalState calls need. Returns null when the data or the settings
// list no portals. The caller owns the buffer and frees it with FreePortalStates.
uint8_t* OcclusionModule::BuildPortalStates()
{
    SceneSettings* settings = GetSceneSettings();
    if (settings == nullptr || settings->GetOcclusionData() == nullptr)
        return nullptr;
    const OcclusionKit::DataSet& data = *settings->GetOcclusionData();
    const uint32_t portals = OcclusionKit::GetPortalCount(data);
    const auto& portalArray = settings->GetPVSPortalsArray();
    if (portals == 0 || portalArray.empty())
        return nullptr;
    const size_t size = OcclusionKit::GetPortalStateSize(data);
    uint8_t* states = static_cast<uint8_t*>(VANTU_MALLOC(kMemCulling, size));
    // Portals skipped by the loop below keep this 0, the same value a closed portal gets.
    std::memset(states, 0, size);
    const uint64_t objectCount = settings->GetPVSObjectsArray().size();
    for (uint32_t i = 0; i < portals; ++i)
    {
        const uint64_t user = OcclusionKit::GetPortalUserIndex(data, i);
        // Portal user indices follow the object indices.
        if (user < objectCount || user - objectCount >= portalArray.size())
            continue;
        Object* object = Object::IDToPointer(portalArray[size_t(user - objectCount)].GetInstanceID());
        // The listed portal may no longer be loaded, or its ID may name an object of another
        // class; the cast below needs both ruled out.
        if (object == nullptr || !object->IsDerivedFromClassID(ClassID(OcclusionPortal)))
            continue;
        OcclusionPortal& portal = *static_cast<OcclusionPortal*>(object);
        portal.SetPortalIndex(int(i));
        states[i] = portal.IsOpen() ? 1 : 0;
    }
    return states;
}

// Filters the range's light indices in two passes and rewrites its count. Take lights 7, 3, 9, 4
// with 3 and 4 flagged and 9 hidden in the buffer: the first pass leaves 3, 4 in place and 7
// aside. If the data's light query then rejects 3, the range ends as 4, 7 with count 2. With data
// or visibility missing, the range stays as it was.
void OcclusionModule::CullLights(OcclusionLightCullData& data, OcclusionIndexRange& range)
{
    if (data.parameters == nullptr || data.parameters->occlusionData == nullptr || data.visibility == nullptr ||
        range.count <= 0)
        return;
    const void* buffer = data.visibility->occlusionBuffer;
    int32_t* indices = data.indices + range.start;
    // Lights seen through the buffer and flagged stay in place; the other
    // seen lights wait behind them; hidden lights are dropped.
    int32_t kept = 0, asideCount = 0;
    // Ranges of up to 64 lights use the stack; longer ones allocate, since all of them might end
    // up aside.
    int32_t aside[64];
    int32_t* asideList = aside;
    int32_t* allocated = nullptr;
    if (range.count > 64)
        asideList = allocated = static_cast<int32_t*>(VANTU_MALLOC(kMemTempJobAlloc, sizeof(int32_t) * range.count));
    for (int32_t i = 0; i < range.count; ++i)
    {
        const int32_t light = indices[i];
        // The sphere's xyz is its centre and w its radius, so the box tested is the cube around
        // it.
        const Vector4f& sphere = data.spheres[light];
        const OcclusionKit::Box box = {{sphere.x - sphere.w, sphere.y - sphere.w, sphere.z - sphere.w},
                                       {sphere.x + sphere.w, sphere.y + sphere.w, sphere.z + sphere.w}};
        if (!OcclusionKit::IsBoxVisible(buffer, box))
            continue;
        // Writing in place is sound because kept never passes i, so no unread index is
        // overwritten. Without a flag array every seen light goes aside and skips the second
        // query.
        if (data.flags != nullptr && data.flags[light] != 0)
            indices[kept++] = light;
        else
            asideList[asideCount++] = light;
    }
    const OcclusionKit::Query query = MakeQuery(*data.parameters, nullptr);
    int32_t survivors = 0;
    for (int32_t i = 0; i < kept; ++i)
    {
        const Vector4f& sphere = data.spheres[indices[i]];
        const OcclusionKit::Box box = {{sphere.x - sphere.w, sphere.y - sphere.w, sphere.z - sphere.w},
                                       {sphere.x + sphere.w, sphere.y + sphere.w, sphere.z + sphere.w}};
        if (OcclusionKit::IsLightVisible(query, *data.visibility, box))
            indices[survivors++] = indices[i];
    }
    // Survivors and aside lights together never exceed the range's count, so this stays within the
    // job's own part of the list.
    for (int32_t i = 0; i < asideCount; ++i)
        indices[survivors++] = asideList[i];
    if (allocated != nullptr)
        VANTU_FREE(kMemTempJobAlloc, allocated);
    range.count = survivors;
}

// Writes the kept node indices from the range's start and returns how many there are; the output's
// size is left to the caller. For start 10 and count 4 with nodes 10 and 12 visible, slots 10 and
// 11 receive 10 and 12 and the result is 2. Jobs with separate ranges therefore write to separate
// slots.
int OcclusionModule::CullShadowCasters(OcclusionShadowCasterCullData& data, const OcclusionIndexRange& range, int flags)
{
    if (data.output == nullptr || data.output->indices == nullptr || range.count <= 0)
        return 0;
    int32_t* out = data.output->indices + range.start;
    const OcclusionKit::DataSet* set = data.parameters != nullptr
                                           ? static_cast<const OcclusionKit::DataSet*>(data.parameters->occlusionData)
                                           : nullptr;
    const bool staticList = (flags & kOcclusionCastersStaticList) != 0 && set != nullptr;
    const uint32_t objects = set != nullptr ? OcclusionKit::GetObjectCount(*set) : 0;
    int32_t kept = 0;
    for (int32_t i = range.start; i < range.start + range.count; ++i)
    {
        bool visible = true;
        // Static node i is the data's object i: its baked box answers.
        if (data.shadowCasterBuffer == nullptr)
            visible = true;
        else if (staticList && uint32_t(i) < objects)
            visible = OcclusionKit::IsShadowCasterVisible(data.shadowCasterBuffer, OcclusionKit::GetObjectBox(*set, i));
        else if (data.bounds != nullptr)
            visible = OcclusionKit::IsShadowCasterVisible(data.shadowCasterBuffer, ToKitBox(data.bounds[i]));
        if (visible)
            out[kept++] = i;
    }
    return kept;
}

// Merges all visibilities into the first one, dropping repeated objects and clusters, then updates
// the static renderer list. The others are only read and remain the caller's to destroy.
void OcclusionModule::MergeVisibilities(CullingOutput& output, const OcclusionKit::DataSet* data,
                                        OcclusionKit::Visibility* const* visibilities, int count)
{
    if (visibilities == nullptr || count <= 0 || visibilities[0] == nullptr)
        return;
    OcclusionKit::Visibility& merged = *visibilities[0];
    const uint32_t objects = data != nullptr ? OcclusionKit::GetObjectCount(*data) : 0;
    const uint32_t clusters = data != nullptr ? OcclusionKit::GetClusterCount(*data) : 0;
    if (count > 1)
    {
        // Rounds up to whole 32-bit words: 70 objects take (70 + 31) / 32 = 3. One block holds the
        // object bits followed by the cluster bits.
        const size_t objectWords = (size_t(objects) + 31) / 32, clusterWords = (size_t(clusters) + 31) / 32;
        uint32_t* bits =
            static_cast<uint32_t*>(VANTU_MALLOC(kMemTempJobAlloc, sizeof(uint32_t) * (objectWords + clusterWords + 1)));
        std::memset(bits, 0, sizeof(uint32_t) * (objectWords + clusterWords + 1));
        uint32_t* objectBits = bits;
        uint32_t* clusterBits = bits + objectWords;
        // Returns true only the first time a valid value turns up. Value 37 is bit 5 of word 1, as
        // 37 >> 5 is 1 and 37 & 31 is 5. Negative values and those at or past the limit are
        // refused before the bit set is touched.
        auto mark = [](uint32_t* set, uint32_t limit, int32_t value)
        {
            if (value < 0 || uint32_t(value) >= limit || ((set[value >> 5] >> (value & 31)) & 1u))
                return false;
            set[value >> 5] |= 1u << (value & 31);
            return true;
        };
        int32_t objectCount = 0, clusterCount = 0;
        // The first visibility's own entries are marked and compacted first, so the others add
        // only what it lacks.
        for (int32_t i = 0; i < merged.objectCount; ++i)
            if (mark(objectBits, objects, merged.objects[i]))
                merged.objects[objectCount++] = merged.objects[i];
        for (int32_t i = 0; i < merged.clusterCount; ++i)
            if (mark(clusterBits, clusters, merged.clusters[i]))
                merged.clusters[clusterCount++] = merged.clusters[i];
        for (int v = 1; v < count; ++v)
        {
            const OcclusionKit::Visibility* other = visibilities[v];
            if (other == nullptr)
                continue;
            for (int32_t i = 0; i < other->objectCount && objectCount < merged.objectCapacity; ++i)
                if (mark(objectBits, objects, other->objects[i]))
                    merged.objects[objectCount++] = other->objects[i];
            for (int32_t i = 0; i < other->clusterCount && clusterCount < merged.clusterCapacity; ++i)
                if (mark(clusterBits, clusters, other->clusters[i]))
                    merged.clusters[clusterCount++] = other->clusters[i];
            OcclusionKit::CombineOcclusionBuffers(merged.occlusionBuffer, other->occlusionBuffer);
        }
        merged.objectCount = objectCount;
        merged.clusterCount = clusterCount;
        VANTU_FREE(kMemTempJobAlloc, bits);
    }
    IndexList& list = output.visible[kStaticRenderers];
    // When the list shares its storage with the merged objects, the indices are already there and
    // only the size must follow. A list with other storage isn't touched.
    if (list.indices == merged.objects)
        list.size = std::min(merged.objectCount, list.reservedSize);
}

// Note the sense of the result: true means the occlusion result can't be used, whether for lack of
// input or because the query didn't finish; false means the visibility is filled for this job.
bool OcclusionModule::QueryPortalVisibility(OcclusionKit::Visibility* visibility,
                                            const SceneCullingParameters& parameters, uint32_t queryFlags, int jobIndex,
                                            int jobCount)
{
    if (visibility == nullptr || parameters.occlusionData == nullptr)
        return true;
    void* workArea = VANTU_MALLOC_ALIGNED(kMemTempJobAlloc, OcclusionKit::kQueryWorkAreaSize, 16);
    const OcclusionKit::Query query = MakeQuery(parameters, workArea);
    const OcclusionKit::Camera camera = MakeKitCamera(parameters);
    const OcclusionKit::Status status = OcclusionKit::QueryPortalVisibility(
        query, queryFlags | OcclusionKit::kQueryUseOccluders, *visibility, camera, jobIndex, jobCount);
    VANTU_FREE(kMemTempJobAlloc, workArea);
    // Anything but a finished query leaves the camera to frustum culling.
    return status != OcclusionKit::kStatusOK;
}

int OcclusionModule::QueryShadowCasterVisibility(void* casterBuffer, const OcclusionKit::Visibility* visibility,
                                                 const SceneCullingParameters& parameters,
                                                 const Vector3f& negatedLightDirection, const Vector3f* casterPoints,
                                                 int pointPairCount)
{
    if (casterBuffer == nullptr)
        return OcclusionKit::kStatusBadInput;
    void* workArea = VANTU_MALLOC_ALIGNED(kMemTempJobAlloc, OcclusionKit::kQueryWorkAreaSize, 16);
    const OcclusionKit::Query query = MakeQuery(parameters, workArea);
    // Stands in when the caller has no camera visibility, since the kit takes a reference.
    OcclusionKit::Visibility empty;
    const float direction[3] = {negatedLightDirection.x, negatedLightDirection.y, negatedLightDirection.z};
    static_assert(sizeof(Vector3f) == sizeof(float) * 3, "points are packed float triples");
    const OcclusionKit::Status status = OcclusionKit::QueryShadowCasterVisibility(
        query, casterBuffer, visibility != nullptr ? *visibility : empty, direction,
        reinterpret_cast<const float(*)[3]>(casterPoints), casterPoints != nullptr ? pointPairCount : 0);
    VANTU_FREE(kMemTempJobAlloc, workArea);
    return int(status);
}

// Compacts the list in place and keeps its order. The list's entries, not their positions, index
// the bounds array.
void OcclusionModule::FilterBoxesByOcclusionBuffer(const AABB* bounds, const void* occlusionBuffer, IndexList& list)
{
    if (bounds == nullptr || occlusionBuffer == nullptr)
        return;
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
        if (OcclusionKit::IsBoxVisible(occlusionBuffer, ToKitBox(bounds[list.indices[i]])))
            list.indices[kept++] = list.indices[i];
    list.size = kept;
}
