// Tree wind assets, wind zones and tree components come in serialized
// files. The first byte picks the class, the rest is read through the three
// reading kinds. A wind asset's parameters, whatever they hold, drive a wind
// through a few eased frames and its shader table; a zone's values give a
// force on a few boxes. Each object is written back.
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeWindAsset.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
// The frames run on a wind local to this check, which takes its parameters from the asset. The
// asset itself is written back at the end, after the shader table has been read in each frame.
void CheckAsset(TreeWindAsset& asset)
{
    // The volatile store has to be performed, so the call that yields its value cannot be dropped
    // as unused.
    volatile uint32_t crc = asset.GetParamsCRC();
    (void)crc;
    TreeWind wind;
    wind.CopyParams(asset.m_Wind);
    float sum = 0.0f;
    // The fourth components are 1, 3, 0 and 0.5: the 3 lies above the range tested after the loop,
    // and the last input has a zero vector in its first three.
    const Vector4f inputs[] = {{0, 0, 1, 1}, {-1, 0, 0, 3}, {0, 1, 0, 0}, {0, 0, 0, 0.5f}};
    double time = 0.0;
    for (const Vector4f& input : inputs)
    {
        // Every round after the first starts at the time the last one ended on: the calls get 0,
        // 0.7, 0.7, 1.4, 1.4 and so on, so a step of zero length is run too.
        wind.Advance(time);
        wind.SetStrengthAndDirection(input);
        time += 0.7;
        wind.Advance(time);
        for (const Vector4f& v : wind.GetShaderTable().m_Vectors)
            sum += v.x + v.y + v.z + v.w;
    }
    // Written as a negated range test because every comparison with NaN is false: a NaN strength
    // traps here, while a test for below 0 or above 1 would let it pass.
    if (!(wind.m_EffectiveStrength >= 0.0f && wind.m_EffectiveStrength <= 1.0f))
        __builtin_trap();
    volatile float answers = sum;
    (void)answers;
    WriteFuzzObject(asset);
}

void CheckZone(WindZone& zone)
{
    AABB box;
    float sum = 0.0f;
    for (float x : {0.0f, 5.0f, 100.0f})
    {
        box.m_Center = Vector3f(x, 1.0f, -x);
        box.m_Extent = Vector3f(1.0f, 2.0f, 1.0f);
        const Vector4f force = zone.ComputeWindForce(box, 3.5f);
        // Zeroed first, so that the sum reads a defined value even if the call leaves the vector
        // unwritten.
        Vector4f direction(0, 0, 0, 0);
        zone.GetDirectionAndStrength(box, direction);
        sum += force.x + force.w + direction.w;
    }
    volatile float answers = sum;
    (void)answers;
    WriteFuzzObject(zone);
}

void CheckTree(Tree& tree)
{
    volatile int asset = tree.GetTreeWindAsset().GetInstanceID();
    (void)asset;
    WriteFuzzObject(tree);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    // Puts the class byte in front of the object's bytes, the layout the entry point takes apart.
    // The kinds 0, 1 and 2 must stay in step with its switch.
    auto seed = [&](const char* name, uint8_t kind, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> input(1, kind);
        input.insert(input.end(), bytes.begin(), bytes.end());
        VantuFuzzWriteSeed(folder, name, input.data(), input.size());
    };
    TreeWindAsset* asset = NewFuzzObject<TreeWindAsset>();
    asset->SetName("elm");
    for (int j = 0; j < kTreeWindCurveSamples; ++j)
        asset->m_Wind.m_Params.m_Oscillation[5][j] = 0.5f * float(j);
    asset->m_Wind.m_Options[kTreeWindBranchDirectional1] = true;
    asset->m_Wind.m_MaxBranchLevel1Length = 4.0f;
    seed("asset", 0, WriteFuzzObject(*asset));
    DeleteFuzzObject(asset);
    WindZone* zone = NewFuzzObject<WindZone>();
    zone->m_Mode = 1;
    zone->m_Radius = 8.0f;
    seed("zone", 1, WriteFuzzObject(*zone));
    DeleteFuzzObject(zone);
    Tree* tree = NewFuzzObject<Tree>();
    seed("tree", 2, WriteFuzzObject(*tree));
    DeleteFuzzObject(tree);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    // The remainder makes every byte value pick a class: 7 gives 1, a wind zone.
    switch (data[0] % 3)
    {
        case 0:
            ReadFuzzObjectEveryWay<TreeWindAsset>(bytes, CheckAsset);
            break;
        case 1:
            ReadFuzzObjectEveryWay<WindZone>(bytes, CheckZone);
            break;
        default:
            ReadFuzzObjectEveryWay<Tree>(bytes, CheckTree);
            break;
    }
    return 0;
}
