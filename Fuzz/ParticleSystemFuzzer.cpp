// Particle systems come in serialized scenes: every curve, gradient, mode,
// burst table and count is outside input. Each input is read through the
// three reading kinds; the values read are evaluated, integrated and used to
// emit and start a few particles, and the system must write back.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
// Turns bytes into a particle system, checks the bounds that reading must have enforced, then
// drives the values through evaluation, emission and start. The fuzz entry hands this check to the
// reading helper, while the seed writer fills new systems and serializes them with the same write
// helper used here. The order matters: the bounds are tested before the values are used, the
// emission count sizes the particle arrays, and those arrays must have their size before the
// particles start. A broken rule traps.
void CheckSystem(ParticleSystem& system)
{
    InitialModule& initial = system.GetInitialModule();
    EmissionModule& emission = system.GetEmissionModule();
    if (emission.m_BurstCount > EmissionModule::kMaxBursts || initial.maxNumParticles < 0 ||
        initial.maxNumParticles > InitialModule::kMaxLiveParticles)
        __builtin_trap();
    const float speed = system.GetMainSettings().speed;
    // Written as a negated range test so that a NaN, which fails both comparisons, traps too.
    if (!(speed >= 0.0f && speed <= ParticleSystemMainSettings::kMaxSpeed))
        __builtin_trap();
    const UVModule& sheet = system.GetUVModule();
    if (sheet.tilesX < 1 || sheet.tilesX > UVModule::kMaxTiles || sheet.tilesY < 1 ||
        sheet.tilesY > UVModule::kMaxTiles)
        __builtin_trap();
    for (MinMaxCurve* curve :
         {&initial.startLifetime, &initial.startSpeed, &initial.startSize, &initial.startRotation, &emission.rate})
    {
        // Covers both ends, a point between them and times outside 0 to 1 on either side.
        for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f})
            curve->Evaluate(t, 0.5f);
        float low, high;
        curve->FindValueRange(low, high);
        curve->FindIntegratedRange(low, high);
        curve->FindDoubleIntegratedRange(low, high);
    }
    MergedKeyGradient upper, lower;
    initial.startColor.BuildMergedKeys(upper, lower);
    EvaluateMergedGradient(upper, 0.5f);
    initial.startColor.Evaluate(0.5f, 200);

    // Caps the work per input: a stored maximum of 10 gives 10, one of 1000 gives 64. The check
    // above has already ruled out a negative maximum.
    const int room = initial.maxNumParticles < 64 ? initial.maxNumParticles : 64;
    EmissionState state;
    const ParticleSystemMainSettings& settings = system.GetMainSettings();
    const EmissionModule::Counts counts = emission.ComputeEmissionCount(
        state, Vector3f(1.0f, 2.0f, 3.0f), 0.5f * settings.lengthInSec, 0.1f, 0.6f, settings.lengthInSec, room);
    // A negative total would become a huge size_t in the Resize below.
    if (counts.total < 0 || counts.total > room || counts.rate > counts.total)
        __builtin_trap();
    ParticleArrays& particles = system.GetParticles();
    particles.Resize((size_t)counts.total);
    Matrix4x4f identity;
    identity.SetIdentity();
    initial.ResetSeed(system.GetMainSettings());
    initial.Start(system.GetMainSettings(), particles, identity, 0, 0.25f);
    // Whatever the lifetime curve yields, even zero or less, a started particle must have at least
    // this lifetime. The negation makes a NaN trap as well.
    for (size_t i = 0; i < particles.GetCount(); i++)
        if (!(particles.lifetime[i] >= 1e-5f))
            __builtin_trap();
    WriteFuzzObject(system);
}

void FillCurves(ParticleSystem& system)
{
    InitialModule& initial = system.GetInitialModule();
    Keyframe keys[3] = {Keyframe(0.0f, 1.0f), Keyframe(0.4f, 2.0f), Keyframe(1.0f, 0.5f)};
    // Only the middle key gets slopes here; the outer two keep what their constructor set.
    keys[1].inSlope = keys[1].outSlope = -1.0f;
    initial.startLifetime.maxCurve.Assign(keys, keys + 3);
    initial.startLifetime.minMaxState = kMinMaxSingleCurve;
    // Takes the first two keys, so this curve ends at 0.4 while the lifetime curve runs to 1.
    initial.startSize.minCurve.Assign(keys, keys + 2);
    initial.startSize.minMaxState = kMinMaxRandomBetweenCurves;
    initial.startSpeed.minMaxState = kMinMaxRandomBetweenConstants;
    initial.startColor.minMaxState = kMinMaxGradientRandomGradients;
    // The count is raised first, so that keys 1 and 2 exist when their times are set. Key 0 keeps
    // its time.
    initial.startColor.maxGradient.SetNumColorKeys(3);
    initial.startColor.maxGradient.SetColorTime(1, 30000);
    initial.startColor.maxGradient.SetColorTime(2, 65535);
    EmissionModule& emission = system.GetEmissionModule();
    emission.rate.scalar = 50.0f;
    emission.m_BurstCount = 2;
    emission.burstTimes[1] = 0.5f;
    system.GetSubModule().enabled = true;
}

void FillDistance(ParticleSystem& system)
{
    system.GetEmissionModule().m_Type = kEmissionByDistance;
    system.GetMainSettings().looping = false;
    system.GetCollisionModule().enabled = true;
}

// Stored values past every bound: speed, cap, sheet tiles and bursts.
void FillHostile(ParticleSystem& system)
{
    system.GetMainSettings().speed = 1e30f;
    system.GetInitialModule().maxNumParticles = 2147483647;
    system.GetUVModule().enabled = true;
    // 46341 is the smallest integer whose square, 2147488281, no longer fits a signed 32-bit int,
    // so a tile product taken before clamping would overflow.
    system.GetUVModule().tilesX = 46341;
    system.GetUVModule().tilesY = 46341;
    EmissionModule& emission = system.GetEmissionModule();
    emission.rate.scalar = 1e9f;
    // Four bursts of 65535 ask for 262140 particles, far above the room of at most 64 that the
    // check offers.
    emission.m_BurstCount = 4;
    for (uint16_t& count : emission.burstCounts)
        count = 65535;
}

// A null fill gives the seed of a system as newly created. The bytes are a separate vector, so
// they outlive the deleted object.
std::vector<uint8_t> SeedOf(void (*fill)(ParticleSystem&))
{
    ParticleSystem* system = NewFuzzObject<ParticleSystem>();
    if (fill != nullptr)
        fill(*system);
    std::vector<uint8_t> bytes = WriteFuzzObject(*system);
    DeleteFuzzObject(system);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {SeedOf(nullptr), SeedOf(FillCurves), SeedOf(FillDistance),
                                          SeedOf(FillHostile)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        // The number is the position in the array above, so inserting a seed in the middle renames
        // those after it.
        const std::string name = "particlesystem" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<ParticleSystem>(bytes, CheckSystem);
    return 0;
}
