#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"

namespace
{
// Main thread only, as every call that reaches it.
std::vector<ParticleSystem*>& PlayingSystems()
{
    static std::vector<ParticleSystem*> systems;
    return systems;
}
}  // namespace

ParticleSystem::ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

ParticleSystem::~ParticleSystem()
{
    std::vector<ParticleSystem*>& systems = PlayingSystems();
    systems.erase(std::remove(systems.begin(), systems.end(), this), systems.end());
}

void ParticleSystem::Play(bool)
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // A stopped system starts from its beginning; a paused or playing one goes on.
    m_Stopped = false;
    m_Playing = true;
    std::vector<ParticleSystem*>& systems = PlayingSystems();
    if (std::find(systems.begin(), systems.end(), this) == systems.end())
        systems.push_back(this);
}

void ParticleSystem::SyncJobs()
{
    // No update runs off the main thread yet: nothing is left to finish.
}

size_t ParticleSystem::GetPlayingCount()
{
    return PlayingSystems().size();
}

VANTU_IMPLEMENT_OBJECT_CLASS(ParticleSystem, "ParticleSystem")
