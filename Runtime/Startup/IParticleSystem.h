#pragma once

// The particle module's interface, as the core reaches it: before rendering
// and culling read particle data, the update still running in worker jobs
// must be finished. The module publishes it at start; without a particle
// module there is none.
class IParticleSystem
{
public:
    virtual ~IParticleSystem() {}
    virtual void CompletePendingUpdate() = 0;
};
