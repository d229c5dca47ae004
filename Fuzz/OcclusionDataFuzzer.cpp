// An occlusion data set: whatever it holds, loading refuses it or gives a
// set every query can run over without reading past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Platform/OcclusionKit/OcclusionKit.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/OcclusionBaker.h"
#include "Runtime/Camera/OcclusionModule.h"

// Bakes seed data sets with the engine's own baker and writer, then has the fuzz entry load
// arbitrary bytes and run one camera's whole culling sequence on them. A set that loads goes
// through two portal query jobs, a merge, a shadow caster query and a portal change. The object
// count read from the set sizes the index storage and bounds the merged result. Wrong sizes or
// indices abort, while the results of the other calls are dropped, as making the calls is the
// test.
void VantuFuzzStartRuntime();

void VantuFuzzWriteSeeds(const char* folder)
{
    VantuFuzzStartRuntime();
    // Two rooms parted by a wall with a door that is a portal, and a crate.
    OcclusionBakeInput input;
    // The two wall boxes leave z 1.5 to 2.5 open. The portal below, centred at z 2 with extent
    // 0.5, fills just that gap and the wall's thickness, x 3.9 to 4.1.
    input.objects.push_back(MakeOcclusionBoxObject(Vector3f(3.9f, 0, 0), Vector3f(4.1f, 3, 1.5f)));
    input.objects.push_back(MakeOcclusionBoxObject(Vector3f(3.9f, 0, 2.5f), Vector3f(4.1f, 3, 4)));
    input.objects.push_back(MakeOcclusionBoxObject(Vector3f(6, 0, 1), Vector3f(7, 1, 2)));
    input.objects.push_back(OcclusionBakeObject());
    OcclusionBakeVolume volume;
    volume.bounds.m_Center = Vector3f(4, 1.5f, 2);
    volume.bounds.m_Extent = Vector3f(4, 1.5f, 2);
    input.viewVolumes.push_back(volume);
    OcclusionBakePortal portal;
    portal.bounds.m_Center = Vector3f(4, 1, 2);
    portal.bounds.m_Extent = Vector3f(0.1f, 1, 0.5f);
    input.portals.push_back(portal);
    OcclusionBakeSettings settings;
    settings.cellSize = 1.0f;
    settings.cellsPerClusterSide = 2;
    OcclusionBakeResult baked;
    std::string error;
    // A refused bake writes no seed and drops its message; the empty set below is still written.
    if (BakeOcclusionData(input, settings, baked, error))
        VantuFuzzWriteSeed(folder, "two-rooms", baked.data.data(), baked.data.size());
    OcclusionKit::DataSetDescription empty;
    const std::vector<uint8_t> nothing = OcclusionKit::WriteDataSet(empty);
    VantuFuzzWriteSeed(folder, "empty", nothing.data(), nothing.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = false;
    if (!started)
    {
        VantuFuzzStartRuntime();
        started = true;
    }
    OcclusionModule module;
    OcclusionKit::DataSet* set = module.LoadOcclusionData(data, size);
    if (set == nullptr)
        return 0;
    if (module.GetOcclusionDataSize(set) > size)
        abort();
    const int objects = module.GetStaticObjectCount(set);
    for (int i = 0; i < objects; ++i)
        module.GetStaticObjectUserIndex(set, i);

    // A query from the middle of the first cell's neighbourhood, with every
    // portal closed, through two jobs merged into one.
    SceneCullingParameters parameters;
    parameters.occlusionData = set;
    // A set without portal state leaves this empty, and null is then passed, since data() of an
    // empty vector is unspecified.
    std::vector<uint8_t> states(OcclusionKit::GetPortalStateSize(*set), 0);
    parameters.portalStates = states.empty() ? nullptr : states.data();
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
    parameters.worldToClipMatrix = projection;
    parameters.position = Vector3f(1.0f, 1.0f, 1.0f);
    // The extra element keeps the pointer valid when the set has no objects.
    std::vector<int32_t> storage(size_t(objects) + 1);
    OcclusionKit::Visibility* visibilities[2] = {module.CreateVisibility(set, storage.data(), kMemTempAlloc),
                                                 module.CreateVisibility(set, nullptr, kMemTempAlloc)};
    bool failed = false;
    // The query stands left of || so that the second job runs even after the first has failed.
    for (int job = 0; job < 2; ++job)
        failed = module.QueryPortalVisibility(visibilities[job], parameters, 0, job, 2) || failed;
    if (!failed)
    {
        CullingOutput output;
        // The merge writes to the same array that the first visibility was given. Its room is the
        // object count, without the spare element.
        output.visible[kStaticRenderers].indices = storage.data();
        output.visible[kStaticRenderers].reservedSize = objects;
        module.MergeVisibilities(output, set, visibilities, 2);
        for (int32_t i = 0; i < output.visible[kStaticRenderers].size; ++i)
            if (storage[size_t(i)] < 0 || storage[size_t(i)] >= objects)
                abort();
        void* caster = module.CreateShadowCasterBuffer();
        const Vector3f point[2] = {Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
        module.QueryShadowCasterVisibility(caster, visibilities[0], parameters, Vector3f(0, -1, 0), point, 1);
        module.DestroyShadowCasterBuffer(caster);
    }
    module.SetPortalState(set, states.empty() ? nullptr : states.data(), 0, true);
    // The second visibility was created without storage, so its list is destroyed with it. The
    // first one's list belongs to the vector above, hence no flag. The set goes last, after both
    // visibilities made from it.
    module.DestroyVisibility(visibilities[1], kOcclusionDestroyObjectList, kMemTempAlloc);
    module.DestroyVisibility(visibilities[0], 0, kMemTempAlloc);
    module.UnloadOcclusionData(set);
    return 0;
}
