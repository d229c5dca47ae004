/*
 * Eases a tree's wind towards a target direction and strength and turns the result into the
 * vectors the vegetation shaders read. SetStrengthAndDirection only records a transition, timed
 * from the last advance; Advance then eases both values, reads every curve it needs at the one
 * clamped strength, steps the oscillation clocks and fills the table. AccumulateInstanceTimes
 * hands the increments of that same advance to an instance's own clocks, so it belongs after
 * Advance. The Transfer templates pass the authored parameters field by field, while CopyParams
 * moves them as one block, which is why the layout is checked at compile time.
 */
#include "Runtime/Terrain/TreeWind.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Serialize/VirtualTransfers.h"

// CopyParams writes raw bytes over a live object, which the language allows only for trivially
// copyable types. A member with its own copy constructor or destructor, such as a string, stops
// the build here.
static_assert(std::is_trivially_copyable_v<TreeWind>, "winds are copied by memory copy");
static_assert(std::is_standard_layout_v<TreeWind>, "the parameter part is addressed by offset");
// CopyParams and GetParameterBytes both start at the object's own address, so nothing may be
// placed ahead of m_Params.
static_assert(offsetof(TreeWind, m_Params) == 0, "the parameter part starts the record");
// The block is 1332 bytes of parameters, 12 of anchor, 4 of branch length and 28 one-byte options,
// 1376 in all. A field added before m_CurrentStrength must raise the constant too, or the copy
// would end short of it.
static_assert(offsetof(TreeWind, m_CurrentStrength) == kTreeWindParameterBytes,
              "the parameter part is one block of 1376 bytes");

namespace
{
// Indexed by TreeWindOption, so the order must match the enum. The names double as stored field
// names in TreeWind::Transfer; swapping two entries would load each flag into the other's slot. An
// entry left out still compiles and leaves a null pointer at the end.
const char* const kOptionNames[kTreeWindOptionCount] = {
    "GlobalWind",
    "GlobalPreserveShape",
    "BranchSimple1",
    "BranchDirectional1",
    "BranchDirectionalFrond1",
    "BranchTurbulence1",
    "BranchWhip1",
    "BranchOscillationComplex1",
    "BranchSimple2",
    "BranchDirectional2",
    "BranchDirectionalFrond2",
    "BranchTurbulence2",
    "BranchWhip2",
    "BranchOscillationComplex2",
    "LeafRippleVertexNormal1",
    "LeafRippleComputed1",
    "LeafTumble1",
    "LeafTwitch1",
    "LeafOcclusion1",
    "LeafRippleVertexNormal2",
    "LeafRippleComputed2",
    "LeafTumble2",
    "LeafTwitch2",
    "LeafOcclusion2",
    "FrondRippleOneSided",
    "FrondRippleTwoSided",
    "FrondRippleAdjustLighting",
    "Rolling",
};

// Joins adjacent string literals, so base must be a literal and not a variable. The ten suffixes
// are written out and have to keep step with kTreeWindCurveSamples.
#define VANTU_CURVE_NAMES(base)                                                                                      \
    {                                                                                                                \
        base "_0", base "_1", base "_2", base "_3", base "_4", base "_5", base "_6", base "_7", base "_8", base "_9" \
    }

// A curve is stored as ten fields with the suffixes "_0" .. "_9", no array node.
#define VANTU_TRANSFER_CURVE(transfer, curve, base)                                       \
    do                                                                                    \
    {                                                                                     \
        static const char* const kNames[kTreeWindCurveSamples] = VANTU_CURVE_NAMES(base); \
        for (int j = 0; j < kTreeWindCurveSamples; ++j)                                   \
            (transfer).Transfer((curve)[j], kNames[j]);                                   \
    } while (false)

// The oscillation curves are walked with a run-time index, which literal joining can't serve, so
// their names are laid out beforehand: entry [3][7] is "Oscillation3_7".
const char* const kOscillationNames[kTreeWindOscillationCount][kTreeWindCurveSamples] = {
    VANTU_CURVE_NAMES("Oscillation0"), VANTU_CURVE_NAMES("Oscillation1"), VANTU_CURVE_NAMES("Oscillation2"),
    VANTU_CURVE_NAMES("Oscillation3"), VANTU_CURVE_NAMES("Oscillation4"), VANTU_CURVE_NAMES("Oscillation5"),
    VANTU_CURVE_NAMES("Oscillation6"), VANTU_CURVE_NAMES("Oscillation7"), VANTU_CURVE_NAMES("Oscillation8"),
    VANTU_CURVE_NAMES("Oscillation9"),
};

// Where a curve is read at the effective strength: the same for every curve
// of one advance.
struct CurvePoint
{
    // Both indexes stay within 0 .. 9 for a strength within 0 .. 1.
    int low;
    int high;
    float fraction;

    // Expects a strength already clamped to 0 .. 1, as Advance does; a negative one could give a
    // negative index. Strength 0.5 lands at 4.5, so low is 4, high is 5 and fraction is 0.5.
    explicit CurvePoint(float strength)
    {
        const int i = int(9.0f * strength);
        // At full strength the index is 9 and its neighbour would be element 10, past the end, so
        // both ends rest on the last sample.
        if (i >= 9)
        {
            low = high = 9;
            fraction = 0.0f;
        }
        else
        {
            low = i;
            high = i + 1;
            fraction = 9.0f * strength - float(i);
        }
    }
    // With samples 2 and 4 around the point and a fraction of 0.5, the result is 3.
    float operator()(const float (&curve)[kTreeWindCurveSamples]) const
    {
        return (1.0f - fraction) * curve[low] + fraction * curve[high];
    }
};

// The length test keeps a zero vector at zero instead of dividing by zero, so callers must accept
// a result that isn't of unit length.
Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// Not a number (a stored duration that is not one) counts as 0.
double Clamp01(double v)
{
    return v >= 1.0 ? 1.0 : (v > 0.0 ? v : 0.0);
}

// The rate is the divisor, so a tiny, zero or negative rate gives 0 rather than a huge or negative
// sharpness. Sharpness 20 at rate 4 gives 50.
float TwitchSharpness(float sharpness, float rate)
{
    return rate < 1.1920929e-7f ? 0.0f : 10.0f * sharpness / rate;
}
}  // namespace

const char* GetTreeWindOptionName(int option)
{
    // An index outside the table, kTreeWindOptionCount included, gives an empty string, not null.
    return option >= 0 && option < kTreeWindOptionCount ? kOptionNames[option] : "";
}

void BranchWindLevel::SetDefaults()
{
    // Zeroes the curves along with the rest, so it must come before the assignments. A level with
    // default values has flat curves and moves nothing by distance.
    std::memset(this, 0, sizeof(*this));
    m_Turbulence = 0.3f;
    m_Twitch = 0.75f;
    m_TwitchFreqScale = 0.3f;
}

void LeafWindGroup::SetDefaults()
{
    std::memset(this, 0, sizeof(*this));
    m_TwitchSharpness = 20.0f;
    m_RollMaxScale = 1.0f;
    m_RollMinScale = 1.0f;
    m_RollSpeed = 0.3f;
    m_RollSeparation = 0.005f;
    m_LeewardScalar = 1.0f;
}

void TreeWindParams::SetDefaults()
{
    std::memset(this, 0, sizeof(*this));
    m_StrengthResponse = 5.0f;
    m_DirectionResponse = 2.5f;
    m_AnchorOffset = 0.0f;
    m_AnchorDistanceScale = 1.0f;
    m_GlobalHeight = 50.0f;
    m_GlobalHeightExponent = 2.0f;
    // The nested records set their own defaults and must do so after the clear above, which covers
    // their bytes too.
    m_BranchLevel1.SetDefaults();
    m_BranchLevel2.SetDefaults();
    m_LeafGroup1.SetDefaults();
    m_LeafGroup2.SetDefaults();
    m_FrondRippleTile = 10.0f;
    m_FrondRippleLightingScalar = 1.0f;
    m_RollingNoiseSize = 0.005f;
    m_RollingNoiseTwist = 9.0f;
    m_RollingNoiseTurbulence = 32.0f;
    m_RollingNoisePeriod = 0.4f;
    m_RollingNoiseSpeed = 0.05f;
    m_RollingBranchFieldMin = 0.5f;
    m_RollingBranchLightingAdjust = 0.5f;
    m_RollingBranchVerticalOffset = -0.5f;
    m_RollingLeafRippleMin = 0.5f;
    m_RollingLeafTumbleMin = 0.5f;
    m_GustFrequency = 0.0f;
    m_GustStrengthMin = 0.5f;
    m_GustStrengthMax = 1.0f;
    m_GustDurationMin = 1.0f;
    m_GustDurationMax = 4.0f;
    m_GustRiseScalar = 1.0f;
    m_GustFallScalar = 1.0f;
}

template <class TransferFunction>
void BranchWindLevel::Transfer(TransferFunction& transfer)
{
    VANTU_TRANSFER_CURVE(transfer, m_Distance, "m_Distance");
    VANTU_TRANSFER_CURVE(transfer, m_DirectionAdherence, "m_DirectionAdherence");
    VANTU_TRANSFER_CURVE(transfer, m_Whip, "m_Whip");
    transfer.Transfer(m_Turbulence, "m_Turbulence");
    transfer.Transfer(m_Twitch, "m_Twitch");
    transfer.Transfer(m_TwitchFreqScale, "m_TwitchFreqScale");
}

template <class TransferFunction>
void LeafWindGroup::Transfer(TransferFunction& transfer)
{
    VANTU_TRANSFER_CURVE(transfer, m_RippleDistance, "m_RippleDistance");
    VANTU_TRANSFER_CURVE(transfer, m_TumbleFlip, "m_TumbleFlip");
    VANTU_TRANSFER_CURVE(transfer, m_TumbleTwist, "m_TumbleTwist");
    VANTU_TRANSFER_CURVE(transfer, m_TumbleDirectionAdherence, "m_TumbleDirectionAdherence");
    VANTU_TRANSFER_CURVE(transfer, m_TwitchThrow, "m_TwitchThrow");
    transfer.Transfer(m_TwitchSharpness, "m_TwitchSharpness");
    transfer.Transfer(m_RollMaxScale, "m_RollMaxScale");
    transfer.Transfer(m_RollMinScale, "m_RollMinScale");
    transfer.Transfer(m_RollSpeed, "m_RollSpeed");
    transfer.Transfer(m_RollSeparation, "m_RollSeparation");
    transfer.Transfer(m_LeewardScalar, "m_LeewardScalar");
}

template <class TransferFunction>
void TreeWindParams::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StrengthResponse, "m_StrengthResponse");
    transfer.Transfer(m_DirectionResponse, "m_DirectionResponse");
    transfer.Transfer(m_AnchorOffset, "m_AnchorOffset");
    transfer.Transfer(m_AnchorDistanceScale, "m_AnchorDistanceScale");
    for (int i = 0; i < kTreeWindOscillationCount; ++i)
        for (int j = 0; j < kTreeWindCurveSamples; ++j)
            transfer.Transfer(m_Oscillation[i][j], kOscillationNames[i][j]);
    transfer.Transfer(m_GlobalHeight, "m_GlobalHeight");
    transfer.Transfer(m_GlobalHeightExponent, "m_GlobalHeightExponent");
    VANTU_TRANSFER_CURVE(transfer, m_GlobalDistance, "m_GlobalDistance");
    VANTU_TRANSFER_CURVE(transfer, m_GlobalDirectionAdherence, "m_GlobalDirectionAdherence");
    // The nested records are stored under names without the member prefix. Renaming a member is
    // harmless to stored data; changing these strings is not.
    transfer.Transfer(m_BranchLevel1, "BranchLevel1");
    transfer.Transfer(m_BranchLevel2, "BranchLevel2");
    transfer.Transfer(m_LeafGroup1, "LeafGroup1");
    transfer.Transfer(m_LeafGroup2, "LeafGroup2");
    VANTU_TRANSFER_CURVE(transfer, m_FrondRippleDistance, "m_FrondRippleDistance");
    transfer.Transfer(m_FrondRippleTile, "m_FrondRippleTile");
    transfer.Transfer(m_FrondRippleLightingScalar, "m_FrondRippleLightingScalar");
    transfer.Transfer(m_RollingNoiseSize, "m_RollingNoiseSize");
    transfer.Transfer(m_RollingNoiseTwist, "m_RollingNoiseTwist");
    transfer.Transfer(m_RollingNoiseTurbulence, "m_RollingNoiseTurbulence");
    transfer.Transfer(m_RollingNoisePeriod, "m_RollingNoisePeriod");
    transfer.Transfer(m_RollingNoiseSpeed, "m_RollingNoiseSpeed");
    transfer.Transfer(m_RollingBranchFieldMin, "m_RollingBranchFieldMin");
    transfer.Transfer(m_RollingBranchLightingAdjust, "m_RollingBranchLightingAdjust");
    transfer.Transfer(m_RollingBranchVerticalOffset, "m_RollingBranchVerticalOffset");
    transfer.Transfer(m_RollingLeafRippleMin, "m_RollingLeafRippleMin");
    transfer.Transfer(m_RollingLeafTumbleMin, "m_RollingLeafTumbleMin");
    transfer.Transfer(m_GustFrequency, "m_GustFrequency");
    transfer.Transfer(m_GustStrengthMin, "m_GustStrengthMin");
    transfer.Transfer(m_GustStrengthMax, "m_GustStrengthMax");
    transfer.Transfer(m_GustDurationMin, "m_GustDurationMin");
    transfer.Transfer(m_GustDurationMax, "m_GustDurationMax");
    transfer.Transfer(m_GustRiseScalar, "m_GustRiseScalar");
    transfer.Transfer(m_GustFallScalar, "m_GustFallScalar");
}

template <class TransferFunction>
void TreeWind::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Params, "m_Params");
    transfer.Transfer(m_BranchWindAnchor[0], "BranchWindAnchor0");
    transfer.Transfer(m_BranchWindAnchor[1], "BranchWindAnchor1");
    transfer.Transfer(m_BranchWindAnchor[2], "BranchWindAnchor2");
    transfer.Transfer(m_MaxBranchLevel1Length, "m_MaxBranchLevel1Length");
    // Each option is a field of its own under its name from the table, not an array, so the enum
    // order and the name order meet here.
    for (int i = 0; i < kTreeWindOptionCount; ++i)
        transfer.Transfer(m_Options[i], kOptionNames[i]);
}

// The template bodies stand in this source file, not in the header, so other source files can't
// instantiate them from the header alone.
VANTU_INSTANTIATE_TRANSFER(TreeWind)

void TreeWindInstanceTimes::Clear()
{
    m_LastTime = 0.0f;
    for (float& clock : m_Clocks)
        clock = 0.0f;
}

// Starts at rest: the current values equal their targets, so IsTransitioning is false, and both
// transitions have equal start and end times, which Advance takes as finished.
TreeWind::TreeWind()
{
    m_Params.SetDefaults();
    m_BranchWindAnchor[0] = m_BranchWindAnchor[1] = m_BranchWindAnchor[2] = 0.0f;
    m_MaxBranchLevel1Length = 0.0f;
    for (bool& option : m_Options)
        option = false;
    m_CurrentStrength = 0.0f;
    m_CurrentDirection = Vector3f(1.0f, 0.0f, 0.0f);
    // Marks a wind that has not been advanced yet. Advance tests for exactly this value and then
    // takes a step of 0, so a first call at time 100 doesn't throw the clocks forward.
    m_LastTime = -1.0;
    m_Step = 0.0;
    m_TargetStrength = 0.0f;
    m_StrengthStart = m_StrengthEnd = 0.0;
    m_StartStrength = 0.0f;
    m_TargetDirection = Vector3f(1.0f, 0.0f, 0.0f);
    m_MiddleDirection = Vector3f(1.0f, 0.0f, 0.0f);
    m_DirectionStart = m_DirectionEnd = 0.0;
    m_StartDirection = Vector3f(1.0f, 0.0f, 0.0f);
    m_EffectiveStrength = 0.0f;
    for (int k = 0; k < kTreeWindOscillationCount; ++k)
        m_ClockIncrements[k] = m_Clocks[k] = 0.0f;
}

void TreeWind::CopyParams(const TreeWind& source)
{
    // The eased state is untouched, so a running transition keeps the duration worked out from the
    // old response values. New curves show at the next Advance.
    std::memcpy(static_cast<void*>(this), &source, kTreeWindParameterBytes);
}

void TreeWind::SetStrengthAndDirection(const Vector4f& input)
{
    const Vector3f d(input.x, input.y, input.z);
    // Compares with the target, not the current direction, so passing the same input every frame
    // doesn't restart the turn.
    if (d.x != m_TargetDirection.x || d.y != m_TargetDirection.y || d.z != m_TargetDirection.z)
    {
        m_TargetDirection = d;
        // Maps the angle to 0 for the same direction, 0.5 for a right angle and 1 for the opposite
        // one. The duration is then half to all of the response: with the default 2.5, a right
        // angle takes 1.875 seconds and a full reversal 2.5.
        const float f = 1.0f - (Dot(m_CurrentDirection, d) + 1.0f) * 0.5f;
        const float duration = m_Params.m_DirectionResponse * (f + 0.5f * (1.0f - f));
        m_DirectionStart = m_LastTime;
        m_DirectionEnd = m_LastTime + double(duration);
        // Starting from the eased direction, not the old target, keeps a turn that is interrupted
        // half-way from jumping.
        m_StartDirection = m_CurrentDirection;
        // Opposite directions average to zero, which stays zero here.
        m_MiddleDirection = UnitOrZero((m_CurrentDirection + d) * 0.5f);
    }
    const float s = input.w;
    if (s != m_TargetStrength)
    {
        // The same half-to-full scaling by the size of the change: with the default response of 5,
        // going from 0.2 to 0.6 takes 5 * 0.7 = 3.5 seconds, and from 0 to 1 the full 5.
        const float e = std::fabs(s - m_CurrentStrength);
        const float duration = m_Params.m_StrengthResponse * (e + 0.5f * (1.0f - e));
        m_StrengthStart = m_LastTime;
        m_StrengthEnd = m_LastTime + double(duration);
        m_StartStrength = m_CurrentStrength;
        m_TargetStrength = s;
    }
}

bool TreeWind::IsTransitioning() const
{
    // Exact comparison works for strength because the finished blend weighs the target by 1 and
    // the start by 0. Direction is normalised by Advance, so a target of length 2, say, would
    // never compare equal.
    return m_CurrentDirection.x != m_TargetDirection.x || m_CurrentDirection.y != m_TargetDirection.y ||
           m_CurrentDirection.z != m_TargetDirection.z || m_CurrentStrength != m_TargetStrength;
}

// Tilts the current direction vertically by the offset, then steps from the stored anchor along
// it. Direction (1, 0, 0), offset 1, length 4 and scale 1 add about (2.83, 2.83, 0).
Vector3f TreeWind::ComputeBranchAnchor() const
{
    const Vector3f v(m_CurrentDirection.x, m_CurrentDirection.y + m_Params.m_AnchorOffset, m_CurrentDirection.z);
    const Vector3f base(m_BranchWindAnchor[0], m_BranchWindAnchor[1], m_BranchWindAnchor[2]);
    return base + UnitOrZero(v) * (m_MaxBranchLevel1Length * m_Params.m_AnchorDistanceScale);
}

void TreeWind::Advance(double time)
{
    // Needs the previous time, so it must run before m_LastTime is overwritten.
    m_Step = m_LastTime == -1.0 ? 0.0 : time - m_LastTime;
    m_LastTime = time;

    // Direction: the mean of linear and smoothstep easing, through the
    // half-way vector so that a turn keeps its length.
    const double u = m_DirectionEnd == m_DirectionStart
                         ? 1.0
                         : Clamp01((time - m_DirectionStart) / (m_DirectionEnd - m_DirectionStart));
    // At u = 0.25 this is 0.125 + 0.078125 = 0.203125, still in the first half, where k becomes
    // 0.40625.
    const double w = 0.5 * u + 0.5 * u * u * (3.0 - 2.0 * u);
    Vector3f direction;
    // The first half blends start to middle, the second middle to target. Both formulas give the
    // middle vector at 0.5, so the path has no gap.
    if (w < 0.5)
    {
        const float k = float(2.0 * w);
        direction = m_StartDirection * (1.0f - k) + m_MiddleDirection * k;
    }
    else
    {
        const float k = float(2.0 * (w - 0.5));
        direction = m_MiddleDirection * (1.0f - k) + m_TargetDirection * k;
    }
    // A straight blend between two unit vectors is shorter than either, so the length is restored
    // here.
    m_CurrentDirection = UnitOrZero(direction);

    // Strength: smoothstep. A transition of no length ends at once: holding
    // the old strength would keep the wind transitioning for ever.
    const double v =
        m_StrengthEnd == m_StrengthStart ? 1.0 : Clamp01((time - m_StrengthStart) / (m_StrengthEnd - m_StrengthStart));
    // A quarter of the way through the time, only 0.15625 of the change has been made.
    const float c = float(v * v * (3.0 - 2.0 * v));
    m_CurrentStrength = m_TargetStrength * c + m_StartStrength * (1.0f - c);

    // Not a number reads the curves at 0: it must never become an index.
    const float g = m_CurrentStrength >= 1.0f ? 1.0f : (m_CurrentStrength > 0.0f ? m_CurrentStrength : 0.0f);
    m_EffectiveStrength = g;
    // Built once from the clamped strength, so all the curves below are read at the same spot.
    const CurvePoint curve(g);

    float rates[kTreeWindOscillationCount];
    for (int k = 0; k < kTreeWindOscillationCount; ++k)
    {
        rates[k] = curve(m_Params.m_Oscillation[k]);
        // Adding rate times step, rather than multiplying rate by total time, lets the rate change
        // without a jump in phase: at time 100, a rate going from 1 to 1.1 would otherwise shift
        // the phase by 10. The increment is kept for AccumulateInstanceTimes.
        m_ClockIncrements[k] = float(m_Step * double(rates[k]));
        m_Clocks[k] = m_Clocks[k] + m_ClockIncrements[k];
    }

    // Uses m_CurrentDirection, so it has to follow the easing above.
    const Vector3f anchor = ComputeBranchAnchor();
    const float anchorLength = Magnitude(anchor);

    const TreeWindParams& p = m_Params;
    const BranchWindLevel& b1 = p.m_BranchLevel1;
    const BranchWindLevel& b2 = p.m_BranchLevel2;
    const LeafWindGroup& l1 = p.m_LeafGroup1;
    const LeafWindGroup& l2 = p.m_LeafGroup2;
    Vector4f* t = m_ShaderTable.m_Vectors;
    // The index is the position of the shader property, so vectors can't be reordered freely. The
    // w part carries the clamped strength, which can differ from m_CurrentStrength.
    t[0] = Vector4f(m_CurrentDirection.x, m_CurrentDirection.y, m_CurrentDirection.z, g);
    // The shaders get the reciprocal of the height, 0.02 for the default 50; a height of 0 gives 1
    // instead of a division by zero.
    t[1] = Vector4f(m_Clocks[0], curve(p.m_GlobalDistance), p.m_GlobalHeight == 0.0f ? 1.0f : 1.0f / p.m_GlobalHeight,
                    p.m_GlobalHeightExponent);
    t[2] = Vector4f(m_Clocks[1], curve(b1.m_Distance), m_Clocks[2], curve(b2.m_Distance));
    t[3] = Vector4f(b1.m_Twitch, b1.m_TwitchFreqScale, b2.m_Twitch, b2.m_TwitchFreqScale);
    t[4] = Vector4f(curve(b1.m_Whip), curve(b2.m_Whip), 0.0f, 0.0f);
    // Splits the anchor into unit direction and length: (3, 0, 4) becomes (0.6, 0, 0.8) with 5 in
    // w. A zero anchor has no direction and gives all zeros.
    if (anchorLength > 0.0f)
        t[5] = Vector4f(anchor.x / anchorLength, anchor.y / anchorLength, anchor.z / anchorLength, anchorLength);
    else
        t[5] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    float adherence1 = curve(b1.m_DirectionAdherence);
    // With the option on, the curve value is scaled by the branch length, so 0.5 at length 4
    // becomes 2; with it off, the value passes unscaled.
    if (m_Options[kTreeWindBranchDirectional1])
        adherence1 *= m_MaxBranchLevel1Length;
    float adherence2 = curve(b2.m_DirectionAdherence);
    if (m_Options[kTreeWindBranchDirectional2])
        adherence2 *= m_MaxBranchLevel1Length;
    t[6] = Vector4f(curve(p.m_GlobalDirectionAdherence), adherence1, adherence2, 0.0f);
    t[7] = Vector4f(b1.m_Turbulence, b2.m_Turbulence, 0.0f, 0.0f);
    t[8] = Vector4f(m_Clocks[3], curve(l1.m_RippleDistance), l1.m_LeewardScalar, 0.0f);
    t[9] = Vector4f(m_Clocks[4], curve(l1.m_TumbleFlip), curve(l1.m_TumbleTwist), curve(l1.m_TumbleDirectionAdherence));
    // The sharpness is divided by the rate of the same component whose clock goes into z, so index
    // and clock must be changed together.
    t[10] = Vector4f(curve(l1.m_TwitchThrow), TwitchSharpness(l1.m_TwitchSharpness, rates[kTreeWindLeaf1Twitch]),
                     m_Clocks[5], 0.0f);
    t[11] = Vector4f(m_Clocks[6], curve(l2.m_RippleDistance), l2.m_LeewardScalar, 0.0f);
    t[12] =
        Vector4f(m_Clocks[7], curve(l2.m_TumbleFlip), curve(l2.m_TumbleTwist), curve(l2.m_TumbleDirectionAdherence));
    t[13] = Vector4f(curve(l2.m_TwitchThrow), TwitchSharpness(l2.m_TwitchSharpness, rates[kTreeWindLeaf2Twitch]),
                     m_Clocks[8], 0.0f);
    // This fills the last of the 15 vectors; another one needs a larger kTreeWindShaderVectorCount
    // first.
    t[14] = Vector4f(m_Clocks[9], curve(p.m_FrondRippleDistance), p.m_FrondRippleTile, p.m_FrondRippleLightingScalar);
}

// The caller must pass room for ten floats, since the size in the parameter isn't checked. The
// increments stay until the next Advance, so call this once per instance and advance: a second
// call counts the step twice, and a skipped one leaves that instance behind.
void TreeWind::AccumulateInstanceTimes(float clocks[kTreeWindOscillationCount]) const
{
    for (int k = 0; k < kTreeWindOscillationCount; ++k)
        clocks[k] = clocks[k] + m_ClockIncrements[k];
}
