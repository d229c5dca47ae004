// Light probes come with every baked scene: the probe data is outside input.
// Each input is read through the three reading kinds and the safe reader in
// the other byte order. Whatever survives the load checks must interpolate
// anywhere without reading out of bounds, and write back.
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Camera/LightProbes.h"

namespace
{
void CheckLightProbes(LightProbes& probes)
{
    // The first point lies inside the seed's inner cell, as 0.2 + 0.2 + 0.2 is below 1; the others
    // lie outside it, the last one very far away.
    const Vector3f points[] = {Vector3f(0.2f, 0.2f, 0.2f), Vector3f(-50.0f, 3.0f, 9.0f), Vector3f(1e6f, -1e6f, 0.0f)};
    for (const Vector3f& point : points)
    {
        // The hint may be absent (-1), usable, or far past the end of the cell list (1000).
        for (int32_t hint : {-1, 0, 1, 1000})
        {
            float weights[4], outside;
            SphericalHarmonicsL2 sh;
            probes.InterpolateProbes(point, hint, weights, outside, sh, 1.0f);
        }
    }
    // Runs from one below the first probe to one past the last: with four probes, from -1 to 4.
    // Both ends must be handled without a bad read.
    for (int probe = -1; probe <= probes.GetProbeCount(); ++probe)
        probes.GetProbeSH(probe, 0.5f);
    // The lookup has to match the sets just read before the hashes are searched below.
    probes.RebuildProbeSetLookup();
    int32_t offset, size;
    for (const ProbeSetIndex& set : probes.GetData().m_ProbeSets)
    {
        probes.GetProbeSetOffset(set.m_Hash);
        probes.FindNonTetrahedralizedProbeSet(set.m_Hash, offset, size);
        // A negative offset is not judged. Otherwise the range must end inside the probes: with
        // four probes, offset 1 and size 3 just fits, size 4 traps. Size is tested by itself
        // because a negative one would make the sum look small.
        if (offset >= 0 && (offset + size > probes.GetProbeCount() || size < 0))
            __builtin_trap();
    }
    WriteFuzzObject(probes);
}

// One inner cell of the unit corner and one outer cell on its face z = 0.
std::vector<uint8_t> SeedOf(bool withOuterCell, bool withSets)
{
    LightProbes* probes = NewFuzzObject<LightProbes>();
    LightProbeData& data = probes->GetWritableData();
    // The cells below name probes by their place in this list: 0, 1 and 2 are the axis corners, 3
    // is the origin.
    data.m_Positions.push_back(LightProbeVector(1, 0, 0));
    data.m_Positions.push_back(LightProbeVector(0, 1, 0));
    data.m_Positions.push_back(LightProbeVector(0, 0, 1));
    data.m_Positions.push_back(LightProbeVector(0, 0, 0));
    Tetrahedron inner = {{0, 1, 2, 3}, {-1, -1, -1, -1}, {}};
    // With probe 3 at the origin, a position is already the weights of probes 0 to 2, hence the
    // identity. (0.2, 0.2, 0.2) leaves 0.4 for the origin.
    for (int i = 0; i < 3; ++i)
        inner.matrix.Get(i, i) = 1.0f;
    data.m_Tetrahedralization.m_Tetrahedra.push_back(inner);
    for (int i = 0; i < 4; ++i)
    {
        data.m_Tetrahedralization.m_HullRays.push_back(LightProbeVector(0, 0, -1));
        LightProbeCoefficients coefficients;
        coefficients.SetZero();
        // The probes get the values 1 to 4, so they differ and a blend depends on its weights.
        coefficients.GetPtr()[0] = float(i + 1);
        probes->GetBakedCoefficients().push_back(coefficients);
    }
    if (withOuterCell)
    {
        // Probes 0, 3 and 1 span the face z = 0. The last neighbour entry, 0, leads back to the
        // inner cell.
        Tetrahedron outer = {{0, 3, 1, -2}, {-1, -1, -1, 0}, {}};
        outer.matrix.Get(1, 3) = 1.0f;
        outer.matrix.Get(2, 2) = 1.0f;
        data.m_Tetrahedralization.m_Tetrahedra.push_back(outer);
        // Slot 2 is the side opposite corner 2, the probe at (0, 0, 1), which is the face z = 0.
        // With this the two cells refer to each other.
        data.m_Tetrahedralization.m_Tetrahedra[0].neighbors[2] = 1;
    }
    if (withSets)
    {
        // Both lists get the same hash, so the searches in CheckLightProbes have an entry to meet.
        Hash128 hash;
        hash.bytes[3] = 9;
        data.m_ProbeSets.push_back(ProbeSetIndex{hash, 1, 3});
        data.m_NonTetrahedralizedProbeSetIndexMap.push_back({hash, 0});
    }
    std::vector<uint8_t> bytes = WriteFuzzObject(*probes);
    DeleteFuzzObject(probes);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {SeedOf(false, false), SeedOf(true, false), SeedOf(true, true)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "lightprobes" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<LightProbes>(bytes, CheckLightProbes);
    FuzzSafeReadObject<LightProbes>(bytes, FuzzTreeOf<LightProbes>(), TransferOption::SwapBytes, CheckLightProbes);
    return 0;
}
