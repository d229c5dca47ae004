#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/StoredMap.h"
#include "Runtime/Utilities/Hash128.h"

// A stored Vector3f element of the probe arrays.
struct LightProbeVector : Vector3f
{
    LightProbeVector() = default;
    LightProbeVector(float x, float y, float z) : Vector3f(x, y, z) {}
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Three rows of four; in memory by columns, element (r, c) at 3c + r.
struct Matrix3x4f
{
    float m_Data[12];

    float Get(int row, int column) const { return m_Data[3 * column + row]; }
    float& Get(int row, int column) { return m_Data[3 * column + row]; }
    static const char* GetTypeString() { return "Matrix3x4f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// An inner cell of four probes, or (indices[3] negative) an outer cell that
// extends a hull triangle outwards along the probes' hull rays.
struct Tetrahedron
{
    int32_t indices[4];
    int32_t neighbors[4];
    Matrix3x4f matrix;

    static const char* GetTypeString() { return "Tetrahedron"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ProbeSetIndex"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProbeSetTetrahedralization
{
    ProbeSetTetrahedralization() : m_Tetrahedra(kMemRenderer), m_HullRays(kMemRenderer) {}
    dynamic_array<Tetrahedron> m_Tetrahedra;
    dynamic_array<LightProbeVector> m_HullRays;

    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

typedef std::pair<Hash128, int32_t> ProbeSetMapEntry;

struct LightProbeData
{
    LightProbeData() : m_ProbeSets(kMemRenderer), m_Positions(kMemRenderer) {}
    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets;
    dynamic_array<LightProbeVector> m_Positions;
    TransferTraits::StoredMap<ProbeSetMapEntry> m_NonTetrahedralizedProbeSetIndexMap;

    static const char* GetTypeString() { return "LightProbeData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A stored coefficient set.
// The render settings store their ambient probes in the same form.
struct LightProbeCoefficients : SphericalHarmonicsL2
{
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[kTotalCoefficientCount] = {
            "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
            "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
            "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        float* coefficients = GetPtr();
        for (int i = 0; i < kTotalCoefficientCount; ++i)
            transfer.Transfer(coefficients[i], kNames[i]);
    }
};

// Global illumination's first-order probe results; not owned by the asset.
struct RealtimeProbeBlock
{
    int32_t probeCount = 0;
    // 12 floats per probe.
    const float* coefficients = nullptr;
};

// The key order of the probe-set tables: the hash's first eight bytes as an
// unsigned little-endian number, then its last eight.
bool ProbeSetHashLess(const Hash128& a, const Hash128& b);

// The walk of a point through the cells; the hint is the cell to start from
// and, on return, the last cell examined. Weights may be negative when the
// walk stopped without finding the point inside.
void FindProbeTetrahedron(const ProbeSetTetrahedralization& tetrahedralization, const LightProbeVector* positions,
                          int32_t positionCount, const Vector3f& point, int32_t& hint, float weights[4],
                          float& outsideDistance, int32_t& steps);
void ComputeOuterCellWeights(const Tetrahedron& cell, const Vector3f corners[3], const Vector3f rays[3],
                             const Vector3f& point, float weights[4], float& outsideDistance);
// Barycentric coordinates of the point for the triangle, from signed areas in
// the plane that drops the normal's largest axis; w2 = 1 - w0 - w1.
void TriangleBarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& point,
                                    float weights[3]);

// A scene's baked light probes: positions, coefficients and their
// precomputed tetrahedralization, grouped into probe sets by hash.
class LightProbes : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(LightProbes, NamedObject, LightProbes)

public:
    LightProbes(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetProbeCount() const { return int(m_Data.m_Positions.size()); }
    const LightProbeData& GetData() const { return m_Data; }
    LightProbeData& GetWritableData() { return m_Data; }
    dynamic_array<LightProbeCoefficients>& GetBakedCoefficients() { return m_BakedCoefficients; }

    void RebuildProbeSetLookup();
    // -1 for a hash that is not in the lookup.
    int32_t GetProbeSetOffset(const Hash128& hash) const;
    // (-1, 0) for a hash that is not in the map.
    void FindNonTetrahedralizedProbeSet(const Hash128& hash, int32_t& offset, int32_t& size) const;
    // Ignored unless the block's probe count is the asset's; null detaches.
    void SetRealtimeProbeData(const RealtimeProbeBlock* block);
    bool HasRealtimeProbeData() const { return m_RealtimeProbes != nullptr; }
    SphericalHarmonicsL2 GetProbeSH(int probeIndex, float realtimeWeight) const;

    void InterpolateProbes(const Vector3f& position, int32_t& hint, float weights[4], float& outsideDistance,
                           SphericalHarmonicsL2& result, float realtimeWeight) const;
    void AccumulateCellProbes(int32_t cell, const float weights[4], float realtimeWeight,
                              SphericalHarmonicsL2& result) const;

    // Checks the indices of loaded data against the probe count; damaged
    // data is dropped with an error, so interpolation answers zero light
    // and never reads out of bounds. True when the data was sound.
    bool ValidateLoadedData();

private:
    void AddProbeCoefficients(int probeIndex, float weight, float realtimeWeight, SphericalHarmonicsL2& result) const;

    LightProbeData m_Data;
    dynamic_array<std::pair<Hash128, ProbeSetIndex>> m_ProbeSetLookup;
    dynamic_array<LightProbeCoefficients> m_BakedCoefficients;
    const RealtimeProbeBlock* m_RealtimeProbes;
};
