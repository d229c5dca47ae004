#include "Runtime/LegacyParticles/MeshParticleEmitter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class MeshEmitterFilterUser final : public IMeshFilterEmitter
{
public:
    int32_t GetMesh(Vantu::Component& user) override { return static_cast<MeshParticleEmitter&>(user).m_Mesh; }
    void SetMesh(Vantu::Component& user, int32_t meshInstanceID) override
    {
        static_cast<MeshParticleEmitter&>(user).m_Mesh = meshInstanceID;
    }
};
MeshEmitterFilterUser g_MeshEmitterFilterUser;
}  // namespace

MeshParticleEmitter::MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void MeshParticleEmitter::InitializeClass()
{
    SetModuleInterface<IMeshFilterEmitter>(&g_MeshEmitterFilterUser);
}

void MeshParticleEmitter::CleanupClass()
{
    ClearModuleInterface<IMeshFilterEmitter>(&g_MeshEmitterFilterUser);
}

VANTU_IMPLEMENT_OBJECT_CLASS(MeshParticleEmitter, "MeshParticleEmitter")
