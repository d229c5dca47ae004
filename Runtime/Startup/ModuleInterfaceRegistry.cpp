#include "Runtime/Startup/ModuleInterfaceRegistry.h"

// Each interface is one pointer, set by its module at registration and null
// without that module.
#define VANTU_MODULE_INTERFACE(Type, Get, Set) \
    namespace                                  \
    {                                          \
    Type* g_##Get = nullptr;                   \
    }                                          \
    Type* Get()                                \
    {                                          \
        return g_##Get;                        \
    }                                          \
    void Set(Type* value)                      \
    {                                          \
        g_##Get = value;                       \
    }

VANTU_MODULE_INTERFACE(IPhysics, GetPhysicsInterface, SetPhysicsInterface)
VANTU_MODULE_INTERFACE(IPhysics2D, GetPhysics2DInterface, SetPhysics2DInterface)
VANTU_MODULE_INTERFACE(IRaycast, GetRaycastInterface, SetRaycastInterface)
VANTU_MODULE_INTERFACE(IAudio, GetAudioInterface, SetAudioInterface)
VANTU_MODULE_INTERFACE(IAnimation, GetAnimationInterface, SetAnimationInterface)
VANTU_MODULE_INTERFACE(IAnimationStateNetworkProvider, GetAnimationStateNetworkProvider,
                       SetAnimationStateNetworkProvider)
VANTU_MODULE_INTERFACE(IParticleSystem, GetParticleSystemInterface, SetParticleSystemInterface)
VANTU_MODULE_INTERFACE(ITerrainManager, GetTerrainManagerInterface, SetTerrainManagerInterface)
VANTU_MODULE_INTERFACE(ITerrainPhysics, GetTerrainPhysicsInterface, SetTerrainPhysicsInterface)
VANTU_MODULE_INTERFACE(TextRendering::ITextRendering, GetTextRenderingInterface, SetTextRenderingInterface)
VANTU_MODULE_INTERFACE(IUmbra, GetUmbraInterface, SetUmbraInterface)
VANTU_MODULE_INTERFACE(IEnlighten, GetEnlightenInterface, SetEnlightenInterface)
