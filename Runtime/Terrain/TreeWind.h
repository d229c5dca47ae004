#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// Tree wind: a tree's authored wind description (how fast and how far its
// branches, leaves and fronds move, as curves over wind strength) and the
// simulation that eases one wind situation and yields the vegetation
// shaders' values. Curves are ten samples over strength 0 .. 1 (element j at
// j / 9), read by linear interpolation.

enum
{
    kTreeWindCurveSamples = 10,
    kTreeWindOscillationCount = 10,
    kTreeWindShaderVectorCount = 15,
    kTreeWindParamsBytes = 1332,
    kTreeWindParameterBytes = 1376,
};

// The ten oscillation components; each has a rate curve and a clock.
enum TreeWindOscillation
{
    kTreeWindGlobalSway = 0,
    kTreeWindBranch1 = 1,
    kTreeWindBranch2 = 2,
    kTreeWindLeaf1Ripple = 3,
    kTreeWindLeaf1Tumble = 4,
    kTreeWindLeaf1Twitch = 5,
    kTreeWindLeaf2Ripple = 6,
    kTreeWindLeaf2Tumble = 7,
    kTreeWindLeaf2Twitch = 8,
    kTreeWindFrondRipple = 9,
};

// The wind features a tree was authored with, in stored order. The
// simulation reads only the two directional-branch options; the others are
// kept, copied and hashed.
enum TreeWindOption
{
    kTreeWindGlobalWind,
    kTreeWindGlobalPreserveShape,
    kTreeWindBranchSimple1,
    kTreeWindBranchDirectional1,
    kTreeWindBranchDirectionalFrond1,
    kTreeWindBranchTurbulence1,
    kTreeWindBranchWhip1,
    kTreeWindBranchOscillationComplex1,
    kTreeWindBranchSimple2,
    kTreeWindBranchDirectional2,
    kTreeWindBranchDirectionalFrond2,
    kTreeWindBranchTurbulence2,
    kTreeWindBranchWhip2,
    kTreeWindBranchOscillationComplex2,
    kTreeWindLeafRippleVertexNormal1,
    kTreeWindLeafRippleComputed1,
    kTreeWindLeafTumble1,
    kTreeWindLeafTwitch1,
    kTreeWindLeafOcclusion1,
    kTreeWindLeafRippleVertexNormal2,
    kTreeWindLeafRippleComputed2,
    kTreeWindLeafTumble2,
    kTreeWindLeafTwitch2,
    kTreeWindLeafOcclusion2,
    kTreeWindFrondRippleOneSided,
    kTreeWindFrondRippleTwoSided,
    kTreeWindFrondRippleAdjustLighting,
    kTreeWindRolling,
    kTreeWindOptionCount
};

// The stored field name of an option.
const char* GetTreeWindOptionName(int option);

// One branch level's curves and constants (132 bytes).
struct BranchWindLevel
{
    float m_Distance[kTreeWindCurveSamples];
    float m_DirectionAdherence[kTreeWindCurveSamples];
    float m_Whip[kTreeWindCurveSamples];
    float m_Turbulence;
    float m_Twitch;
    float m_TwitchFreqScale;

    void SetDefaults();
    static const char* GetTypeString() { return "BranchWindLevel"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One leaf group's curves and constants (224 bytes).
struct LeafWindGroup
{
    float m_RippleDistance[kTreeWindCurveSamples];
    float m_TumbleFlip[kTreeWindCurveSamples];
    float m_TumbleTwist[kTreeWindCurveSamples];
    float m_TumbleDirectionAdherence[kTreeWindCurveSamples];
    float m_TwitchThrow[kTreeWindCurveSamples];
    float m_TwitchSharpness;
    float m_RollMaxScale;
    float m_RollMinScale;
    float m_RollSpeed;
    float m_RollSeparation;
    float m_LeewardScalar;

    void SetDefaults();
    static const char* GetTypeString() { return "LeafWindGroup"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The wind parameter record (333 floats, 1332 bytes). The rolling-noise,
// gust and leaf-roll fields are stored but nothing computes with them.
struct TreeWindParams
{
    float m_StrengthResponse;
    float m_DirectionResponse;
    float m_AnchorOffset;
    float m_AnchorDistanceScale;
    float m_Oscillation[kTreeWindOscillationCount][kTreeWindCurveSamples];
    float m_GlobalHeight;
    float m_GlobalHeightExponent;
    float m_GlobalDistance[kTreeWindCurveSamples];
    float m_GlobalDirectionAdherence[kTreeWindCurveSamples];
    BranchWindLevel m_BranchLevel1;
    BranchWindLevel m_BranchLevel2;
    LeafWindGroup m_LeafGroup1;
    LeafWindGroup m_LeafGroup2;
    float m_FrondRippleDistance[kTreeWindCurveSamples];
    float m_FrondRippleTile;
    float m_FrondRippleLightingScalar;
    float m_RollingNoiseSize;
    float m_RollingNoiseTwist;
    float m_RollingNoiseTurbulence;
    float m_RollingNoisePeriod;
    float m_RollingNoiseSpeed;
    float m_RollingBranchFieldMin;
    float m_RollingBranchLightingAdjust;
    float m_RollingBranchVerticalOffset;
    float m_RollingLeafRippleMin;
    float m_RollingLeafTumbleMin;
    float m_GustFrequency;
    float m_GustStrengthMin;
    float m_GustStrengthMax;
    float m_GustDurationMin;
    float m_GustDurationMax;
    float m_GustRiseScalar;
    float m_GustFallScalar;

    void SetDefaults();
    static const char* GetTypeString() { return "TreeWindParams"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

static_assert(sizeof(BranchWindLevel) == 132, "a branch level is 33 floats");
static_assert(sizeof(LeafWindGroup) == 224, "a leaf group is 56 floats");
static_assert(sizeof(TreeWindParams) == kTreeWindParamsBytes, "the parameter record is 333 floats");

// The vegetation shaders' 15 vectors, in the order of their properties
// "_TreeWindVector" .. "_TreeWindFrondRipple".
struct WindShaderTable
{
    Vector4f m_Vectors[kTreeWindShaderVectorCount];
};

// One tree instance's wind phase: the manager time of its last
// accumulation, then its ten oscillation clocks.
struct TreeWindInstanceTimes
{
    float m_LastTime;
    float m_Clocks[kTreeWindOscillationCount];

    void Clear();
};

// A wind: its parameter part (the 1376 bytes that assets store, hash and
// copy as one block), its eased state and its shader table. A flat record
// without pointers: whole winds are made, copied and pooled by memory copy.
// Main thread only.
class TreeWind
{
public:
    TreeWind();

    // Parameter part.
    TreeWindParams m_Params;
    float m_BranchWindAnchor[3];
    float m_MaxBranchLevel1Length;
    bool m_Options[kTreeWindOptionCount];

    // Simulation state.
    float m_CurrentStrength;
    Vector3f m_CurrentDirection;
    double m_LastTime;
    double m_Step;
    float m_TargetStrength;
    double m_StrengthStart;
    double m_StrengthEnd;
    float m_StartStrength;
    Vector3f m_TargetDirection;
    Vector3f m_MiddleDirection;
    double m_DirectionStart;
    double m_DirectionEnd;
    Vector3f m_StartDirection;
    float m_EffectiveStrength;
    float m_ClockIncrements[kTreeWindOscillationCount];
    float m_Clocks[kTreeWindOscillationCount];

    // Output; construction leaves it as the storage was.
    WindShaderTable m_ShaderTable;

    const uint8_t* GetParameterBytes() const { return reinterpret_cast<const uint8_t*>(this); }
    // The parameter part of another wind; the state stays.
    void CopyParams(const TreeWind& source);
    // Direction (xyz, unit length from the manager) and strength (w) to ease
    // towards, from the time of the last advance.
    void SetStrengthAndDirection(const Vector4f& input);
    // Moves the simulation to the time (seconds) and fills the table.
    void Advance(double time);
    bool IsTransitioning() const;
    const WindShaderTable& GetShaderTable() const { return m_ShaderTable; }
    // Adds the last advance's clock increments to the ten clocks.
    void AccumulateInstanceTimes(float clocks[kTreeWindOscillationCount]) const;
    Vector3f ComputeBranchAnchor() const;

    static const char* GetTypeString() { return "TreeWind"; }
    // The parameter part only.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
