#include "Runtime/ParticleSystem/ParticleSystemModules.h"

#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
int ResolveTargets(const PPtr<ParticleSystem>& first, const PPtr<ParticleSystem>& second, ParticleSystem** out)
{
    int count = 0;
    for (const PPtr<ParticleSystem>* reference : {&first, &second})
        if (ParticleSystem* system = *reference)
            out[count++] = system;
    return count;
}
}  // namespace

int SubModule::GetBirthEmitters(ParticleSystem* out[kTargetsPerKind]) const
{
    return ResolveTargets(subEmitterBirth, subEmitterBirth1, out);
}

int SubModule::GetCollisionEmitters(ParticleSystem* out[kTargetsPerKind]) const
{
    return ResolveTargets(subEmitterCollision, subEmitterCollision1, out);
}

int SubModule::GetDeathEmitters(ParticleSystem* out[kTargetsPerKind]) const
{
    return ResolveTargets(subEmitterDeath, subEmitterDeath1, out);
}

int SubModule::GetAllEmitters(ParticleSystem* out[kMaxTargets]) const
{
    int count = GetBirthEmitters(out);
    count += GetCollisionEmitters(out + count);
    count += GetDeathEmitters(out + count);
    return count;
}

int SubModule::CountEmitters(int kind) const
{
    ParticleSystem* targets[kTargetsPerKind];
    switch (kind)
    {
        case kSubEmitterBirth:
            return GetBirthEmitters(targets);
        case kSubEmitterCollision:
            return GetCollisionEmitters(targets);
        case kSubEmitterDeath:
            return GetDeathEmitters(targets);
        default:
            return 0;
    }
}
