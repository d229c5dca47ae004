/*
 * Turns a world position into probe light by walking a mesh of tetrahedra to the cell around the
 * point and blending the spherical harmonics of that cell's corners. InterpolateProbes drives
 * this: FindProbeTetrahedron yields a cell and four weights, then AccumulateCellProbes sums baked
 * and realtime coefficients and converts the sum once. The walk and the blend index arrays without
 * checking each cell, so they rely on ValidateLoadedData having run on loaded data. The hash
 * tables are binary searched and must stay sorted by ProbeSetHashLess; the probe-set lookup is a
 * copy that RebuildProbeSetLookup must refresh after the sets change.
 */
#include "Runtime/Camera/LightProbes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// Assembles the number from its highest byte down, so the result is the same on any host byte
// order: bytes 01 02 followed by zeros give 0x0201, or 513.
uint64_t ReadLittleEndian64(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// Gamma projects see their probe light through the same conversion the
// other gamma-space light takes: the cubic fit of the gamma curve.
void ConvertToActiveColorSpace(SphericalHarmonicsL2& sh)
{
    if (GetShaderColorSpace() == 0)
        sh.ApplyCubicPolynomial();
}

// Zero counts as inside, so a point exactly on a shared face is accepted by whichever of the two
// cells the walk reaches first. A NaN weight fails the test.
bool AllWeightsInside(const float weights[4])
{
    return weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f;
}

// The real root of t^3 + A t^2 + B t + C; the outer cell's ray parameter.
double SolveCubic(double a, double b, double c)
{
    // Substituting t = s - A/3 removes the squared term and leaves s^3 + 3qs + 2r = 0; the sign of
    // d = q^3 + r^2 then tells one real root from three. For A = 0, B = 3, C = -4: q = 1, r = -2,
    // d = 5, u = 1.618 and the root is 1.618 - 0.618 = 1.
    const double third = a / 3.0;
    const double q = b / 3.0 - third * third;
    const double r = third * third * third - third * b / 2.0 + c / 2.0;
    const double d = q * q * q + r * r;
    if (d >= 0.0)
    {
        const double s = std::sqrt(d) - r;
        // pow gives NaN for a negative base with a fractional exponent, so the root is taken of
        // the magnitude and the sign put back.
        const double u = std::copysign(std::pow(std::fabs(s), 1.0 / 3.0), s);
        // u is 0 only when q and r are: the triple root -A/3.
        if (u == 0.0)
            return -third;
        return u - q / u - third;
    }
    // With d negative, q is negative too and all three roots are real. angle / 3 lies between 0
    // and 60 degrees, where the cosine picks the largest root: t^3 - 6t^2 + 11t - 6, with roots 1,
    // 2 and 3, gives 1.1547 * 0.866 + 2 = 3.
    const double m = std::sqrt(-q * q * q);
    // Rounding can leave -r / m just outside acos's domain.
    const double angle = std::acos(std::clamp(-r / m, -1.0, 1.0));
    const double k = std::cbrt(m);
    return (k - q / k) * std::cos(angle / 3.0) - third;
}

// Solves a t^2 + b t + c = 0. A tiny leading coefficient would blow up the division, so the
// equation is then treated as linear, and as 0 when b vanishes as well. Without a real root the
// answer is 0 too. For positive a the larger root is returned: 1, -3, 2 gives (1 + 3) / 2 = 2.
double SolveQuadratic(double a, double b, double c)
{
    if (std::fabs(a) < 0.00001)
        return std::fabs(b) > 0.00001 ? -c / b : 0.0;
    const double d = b * b - 4.0 * a * c;
    if (d < 0.0)
        return 0.0;
    return (std::sqrt(d) - b) / (2.0 * a);
}

// The sign is tested first because a negative index cast to size_t would become a huge number.
bool IsProbeIndex(int32_t index, size_t count)
{
    return index >= 0 && size_t(index) < count;
}
}  // namespace

template <class TransferFunction>
void LightProbeVector::Transfer(TransferFunction& transfer)
{
    // Compiled in just for transfer functions that have AddMetaFlag; the others see the three
    // floats alone.
    if constexpr (requires { transfer.AddMetaFlag(0u); })
        transfer.AddMetaFlag(0x200000);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}

template <class TransferFunction>
void Matrix3x4f::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[3][4] = {
        {"e00", "e01", "e02", "e03"}, {"e10", "e11", "e12", "e13"}, {"e20", "e21", "e22", "e23"}};
    // Goes row by row although memory is by columns: e01 is transferred second but sits at
    // m_Data[3]. Copying the twelve floats as one block would therefore scramble the stored
    // matrix.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(Get(row, column), kNames[row][column]);
}

template <class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    // Every array element is transferred as a field of its own, with the brackets as part of its
    // name, so these strings belong to the stored form.
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    transfer.Transfer(matrix, "matrix");
}

template <class TransferFunction>
void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Hash, "m_Hash");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

template <class TransferFunction>
void ProbeSetTetrahedralization::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    transfer.Transfer(m_HullRays, "m_HullRays");
}

template <class TransferFunction>
void LightProbeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
    transfer.Transfer(m_ProbeSets, "m_ProbeSets");
    transfer.Transfer(m_Positions, "m_Positions");
    transfer.Transfer(m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap");
}

// Sorting and both binary searches must share this order. It differs from a bytewise compare: a
// hash starting 01 00 reads as 1 and sorts before one starting 00 01, which reads as 256, if the
// other bytes are zero.
bool ProbeSetHashLess(const Hash128& a, const Hash128& b)
{
    const uint64_t a0 = ReadLittleEndian64(a.bytes), b0 = ReadLittleEndian64(b.bytes);
    if (a0 != b0)
        return a0 < b0;
    return ReadLittleEndian64(a.bytes + 8) < ReadLittleEndian64(b.bytes + 8);
}

// Each weight is the area of the triangle formed with the point in place of one corner, over the
// whole area. Dropping the normal's largest axis keeps a proper triangle from collapsing to a line
// in the projection. For corners (0,0,0), (1,0,0), (0,1,0) and point (0.25, 0.25, 0) the weights
// are 0.5, 0.25 and 0.25.
void TriangleBarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& point,
                                    float weights[3])
{
    const Vector3f normal = Cross(b - a, c - a);
    const float nx = std::fabs(normal.x), ny = std::fabs(normal.y), nz = std::fabs(normal.z);
    // The two axes that remain when the dominant one is dropped.
    int u = 1, v = 2;
    if (ny >= nx && ny >= nz)
        u = 2, v = 0;
    else if (nz >= nx && nz >= ny)
        u = 0, v = 1;
    // Twice the signed area; the factor and the winding's sign cancel in the divisions below.
    auto area = [u, v](const Vector3f& p, const Vector3f& q, const Vector3f& r)
    { return (q[u] - p[u]) * (r[v] - p[v]) - (r[u] - p[u]) * (q[v] - p[v]); };
    const float total = area(a, b, c);
    // A triangle without area gives its first corner full weight instead of dividing by zero.
    if (total == 0.0f)
    {
        weights[0] = 1.0f;
        weights[1] = weights[2] = 0.0f;
        return;
    }
    weights[0] = area(point, b, c) / total;
    weights[1] = area(a, point, c) / total;
    weights[2] = 1.0f - weights[0] - weights[1];
}

// Finds how far the hull triangle must slide along its corners' rays for its plane to reach the
// point, then weighs the point inside the moved triangle. On success outsideDistance is that ray
// parameter t, not a length in world units.
void ComputeOuterCellWeights(const Tetrahedron& cell, const Vector3f corners[3], const Vector3f rays[3],
                             const Vector3f& point, float weights[4], float& outsideDistance)
{
    const float side = Dot(point - corners[0], Cross(corners[2] - corners[0], corners[1] - corners[0]));
    outsideDistance = side;
    // The point is on the inner side of the hull triangle. Making the fourth weight the only
    // negative one sends the walk through neighbors[3].
    if (side < 0.0f)
    {
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[3] = -1.0f;
        return;
    }
    const Matrix3x4f& e = cell.matrix;
    double row[3];
    for (int r = 0; r < 3; ++r)
        row[r] = double(e.Get(r, 0)) * point.x + double(e.Get(r, 1)) * point.y + double(e.Get(r, 2)) * point.z +
                 double(e.Get(r, 3));
    // The matrix rows give the polynomial's coefficients for this point. An indices[3] of exactly
    // -1 means a cubic with leading coefficient 1; other negative values mean a quadratic whose
    // leading coefficient is row[0].
    const double t =
        cell.indices[3] == -1 ? SolveCubic(row[0], row[1], row[2]) : SolveQuadratic(row[0], row[1], row[2]);
    outsideDistance = float(t);
    Vector3f moved[3];
    for (int i = 0; i < 3; ++i)
        moved[i] = corners[i] + rays[i] * float(t);
    TriangleBarycentricCoordinates(moved[0], moved[1], moved[2], point, weights);
    // An outer cell has no fourth probe, so the first three weights alone decide whether the point
    // is inside.
    weights[3] = 0.0f;
}

// Steps from cell to cell across the face with the most negative weight until no weight is
// negative. Without cells the weights are left unwritten, so callers must handle that case.
// outsideDistance is set in outer cells alone and keeps the value of the last one visited.
void FindProbeTetrahedron(const ProbeSetTetrahedralization& tetrahedralization, const LightProbeVector* positions,
                          int32_t positionCount, const Vector3f& point, int32_t& hint, float weights[4],
                          float& outsideDistance, int32_t& steps)
{
    const dynamic_array<Tetrahedron>& cells = tetrahedralization.m_Tetrahedra;
    const int32_t count = int32_t(cells.size());
    steps = 0;
    outsideDistance = 0.0f;
    // A stale or -1 hint restarts at the first cell, so callers may keep a hint across a change of
    // data.
    if (hint < 0 || hint >= count)
        hint = 0;
    int32_t previous = -1, beforePrevious = -1;
    while (steps < count)
    {
        const int32_t current = hint;
        const Tetrahedron& cell = cells[size_t(current)];
        if (cell.indices[3] >= 0)
        {
            // Inner cells use the matrix's first three columns on the offset from the fourth
            // probe. At that probe the offset is zero and the weights come out as 0, 0, 0, 1.
            const Vector3f d = point - positions[cell.indices[3]];
            const Matrix3x4f& e = cell.matrix;
            for (int r = 0; r < 3; ++r)
                weights[r] = e.Get(r, 0) * d.x + e.Get(r, 1) * d.y + e.Get(r, 2) * d.z;
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        }
        else
        {
            const Vector3f corners[3] = {positions[cell.indices[0]], positions[cell.indices[1]],
                                         positions[cell.indices[2]]};
            const LightProbeVector* rays = tetrahedralization.m_HullRays.data();
            const Vector3f hullRays[3] = {rays[cell.indices[0]], rays[cell.indices[1]], rays[cell.indices[2]]};
            ComputeOuterCellWeights(cell, corners, hullRays, point, weights, outsideDistance);
        }
        // Rounding can make two neighbours each send the point to the other. In a walk over cells
        // 5, 8, 5 the third visit finds beforePrevious equal to 5 and stops, with a slightly
        // negative weight accepted.
        if (AllWeightsInside(weights) || current == beforePrevious)
            return;
        int next;
        // Picks the smallest weight, the later index on a tie: -0.2, 0.5, -0.6, 1.3 leads to
        // neighbors[2].
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            next = 0;
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            next = 1;
        else if (weights[2] < weights[3])
            next = 2;
        else
            next = 3;
        const int32_t neighbor = cell.neighbors[next];
        // No cell lies beyond this face, so the walk ends here with its negative weight kept.
        if (neighbor < 0 || neighbor >= count)
            return;
        beforePrevious = previous;
        previous = current;
        hint = neighbor;
        ++steps;
    }
    (void)positionCount;
}

LightProbes::LightProbes(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_ProbeSetLookup(kMemRenderer), m_BakedCoefficients(kMemRenderer), m_RealtimeProbes(nullptr)
{
}

template <class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    // NamedObject's own body: the name.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    // The probe data holds no object references, so a pass that remaps them has nothing to do
    // here.
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
        // Validation sorts and may drop data, so it is kept away from transfers that write or that
        // merely describe the type.
        if constexpr (!requires { transfer.GetCachedWriter(); } && !std::is_same_v<TransferFunction, TypeTreeTransfer>)
            ValidateLoadedData();
    }
}

bool LightProbes::ValidateLoadedData()
{
    // Stored pairs out of order would make lookups miss keys.
    auto& map = m_Data.m_NonTetrahedralizedProbeSetIndexMap;
    // The sort is stable, so among equal hashes the first stored pair stays first, and that is the
    // one lower_bound finds.
    std::stable_sort(map.begin(), map.end(),
                     [](const ProbeSetMapEntry& a, const ProbeSetMapEntry& b)
                     { return ProbeSetHashLess(a.first, b.first); });

    const size_t probes = m_Data.m_Positions.size();
    const size_t cells = m_Data.m_Tetrahedralization.m_Tetrahedra.size();
    const size_t rays = m_Data.m_Tetrahedralization.m_HullRays.size();
    std::string fault;
    for (size_t i = 0; i < cells && fault.empty(); ++i)
    {
        const Tetrahedron& cell = m_Data.m_Tetrahedralization.m_Tetrahedra[i];
        // The walk reads hull rays with the same indices as the corners, so an outer cell's three
        // corners must be valid in both arrays. Its negative fourth index is a marker and is not
        // checked.
        const bool outer = cell.indices[3] < 0;
        for (int k = 0; k < (outer ? 3 : 4); ++k)
            if (!IsProbeIndex(cell.indices[k], probes) || (outer && !IsProbeIndex(cell.indices[k], rays)))
                fault = Format("cell %d has a corner or hull ray out of range", int(i));
        for (int k = 0; k < 4; ++k)
            if (cell.neighbors[k] < -1 || cell.neighbors[k] >= int64_t(cells))
                fault = Format("cell %d has a neighbour out of range", int(i));
    }
    for (size_t i = 0; i < m_Data.m_ProbeSets.size() && fault.empty(); ++i)
    {
        const ProbeSetIndex& set = m_Data.m_ProbeSets[i];
        // Added in 64 bits, because an offset of 2147483647 plus a size of 1 would overflow
        // int32_t and could pass the test.
        if (set.m_Offset < 0 || set.m_Size < 0 || int64_t(set.m_Offset) + set.m_Size > int64_t(probes))
            fault = Format("probe set %d lies outside the probes", int(i));
    }
    for (size_t i = 0; i < map.size() && fault.empty(); ++i)
        if (!IsProbeIndex(map[i].second, m_Data.m_ProbeSets.size()))
            fault = Format("probe set entry %d names no probe set", int(i));
    if (fault.empty())
        return true;
    ErrorStringObject(Format("Light probe data is damaged (%s): the probes are dropped", fault.c_str()),
                      GetInstanceID());
    // Everything goes together: the lookup holds copies of the dropped sets and would still hand
    // out their offsets.
    m_Data = LightProbeData();
    m_BakedCoefficients.clear();
    m_ProbeSetLookup.clear();
    return false;
}

// Must run after the probe sets are loaded or edited, since GetProbeSetOffset searches this copy
// and not m_ProbeSets.
void LightProbes::RebuildProbeSetLookup()
{
    m_ProbeSetLookup.clear();
    for (const ProbeSetIndex& set : m_Data.m_ProbeSets)
        m_ProbeSetLookup.push_back(std::make_pair(set.m_Hash, set));
    std::sort(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(),
              [](const auto& a, const auto& b) { return ProbeSetHashLess(a.first, b.first); });
}

int32_t LightProbes::GetProbeSetOffset(const Hash128& hash) const
{
    const auto found = std::lower_bound(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(), hash,
                                        [](const std::pair<Hash128, ProbeSetIndex>& a, const Hash128& h)
                                        { return ProbeSetHashLess(a.first, h); });
    return found != m_ProbeSetLookup.end() && found->first == hash ? found->second.m_Offset : -1;
}

// Two steps: the map gives an index into m_ProbeSets, and that entry gives the range. The index is
// checked again here because GetWritableData lets callers change the data after validation.
void LightProbes::FindNonTetrahedralizedProbeSet(const Hash128& hash, int32_t& offset, int32_t& size) const
{
    const auto& map = m_Data.m_NonTetrahedralizedProbeSetIndexMap;
    const auto found =
        std::lower_bound(map.begin(), map.end(), hash,
                         [](const ProbeSetMapEntry& a, const Hash128& h) { return ProbeSetHashLess(a.first, h); });
    offset = -1;
    size = 0;
    if (found == map.end() || found->first != hash || !IsProbeIndex(found->second, m_Data.m_ProbeSets.size()))
        return;
    offset = m_Data.m_ProbeSets[size_t(found->second)].m_Offset;
    size = m_Data.m_ProbeSets[size_t(found->second)].m_Size;
}

// Just the pointer is kept, so the block must outlive its use here or be detached first. A block
// with the wrong count leaves the previous one attached.
void LightProbes::SetRealtimeProbeData(const RealtimeProbeBlock* block)
{
    // Null always detaches: the block's owner is going away.
    if (block == nullptr || block->probeCount == GetProbeCount())
        m_RealtimeProbes = block;
}

// The baked and realtime parts are bounds-checked separately, so a probe missing from one still
// receives the other, and one missing from both adds nothing. Probe 3's realtime floats start at
// 36; a corner weight of 0.25 with a realtime weight of 0.5 scales them by 0.125.
void LightProbes::AddProbeCoefficients(int probeIndex, float weight, float realtimeWeight,
                                       SphericalHarmonicsL2& result) const
{
    if (probeIndex >= 0 && size_t(probeIndex) < m_BakedCoefficients.size())
        result.AddWeighted(m_BakedCoefficients[size_t(probeIndex)], weight);
    if (m_RealtimeProbes != nullptr && probeIndex >= 0 && probeIndex < m_RealtimeProbes->probeCount &&
        m_RealtimeProbes->coefficients != nullptr)
        result.AddWeightedL1(m_RealtimeProbes->coefficients + size_t(probeIndex) * 12, weight * realtimeWeight);
}

SphericalHarmonicsL2 LightProbes::GetProbeSH(int probeIndex, float realtimeWeight) const
{
    SphericalHarmonicsL2 result;
    result.SetZero();
    AddProbeCoefficients(probeIndex, 1.0f, realtimeWeight, result);
    ConvertToActiveColorSpace(result);
    return result;
}

// Expects a valid cell index and a zeroed result: the conversion at the end covers all that result
// holds, so a second call on the same result would convert the first cell's light twice.
void LightProbes::AccumulateCellProbes(int32_t cell, const float weights[4], float realtimeWeight,
                                       SphericalHarmonicsL2& result) const
{
    const Tetrahedron& tetrahedron = m_Data.m_Tetrahedralization.m_Tetrahedra[size_t(cell)];
    const int corners = tetrahedron.indices[3] < 0 ? 3 : 4;
    for (int k = 0; k < corners; ++k)
        AddProbeCoefficients(tetrahedron.indices[k], weights[k], realtimeWeight, result);
    // The conversion is not linear, so it has to follow the sum; converting each probe before
    // blending would give different light.
    ConvertToActiveColorSpace(result);
}

void LightProbes::InterpolateProbes(const Vector3f& position, int32_t& hint, float weights[4], float& outsideDistance,
                                    SphericalHarmonicsL2& result, float realtimeWeight) const
{
    result.SetZero();
    outsideDistance = 0.0f;
    // Without cells or probes the answer is zero light, zero weights and a hint of -1, which a
    // later call accepts as a fresh start.
    if (m_Data.m_Tetrahedralization.m_Tetrahedra.empty() || m_Data.m_Positions.empty())
    {
        hint = -1;
        std::fill(weights, weights + 4, 0.0f);
        return;
    }
    int32_t steps = 0;
    // The hint is both input and output. Passing the same variable for an object on each call
    // starts the walk at its last cell, so small movements need few steps.
    FindProbeTetrahedron(m_Data.m_Tetrahedralization, m_Data.m_Positions.data(), GetProbeCount(), position, hint,
                         weights, outsideDistance, steps);
    if (hint >= 0 && size_t(hint) < m_Data.m_Tetrahedralization.m_Tetrahedra.size())
        AccumulateCellProbes(hint, weights, realtimeWeight, result);
}

VANTU_INSTANTIATE_TRANSFER(LightProbes)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(LightProbes)
VANTU_IMPLEMENT_OBJECT_CLASS(LightProbes, "LightProbes")

VANTU_CORE_CLASS_REGISTRATION(LightProbes)
{
    RegisterClassCallbacks(ClassID(LightProbes), &LightProbes::RegisterClassRecord, nullptr, nullptr, nullptr);
}
