/*
 * Turns the typed slots of the registry into ordinary functions, one getter and one setter for
 * each optional module's interface. Both go straight to the slot, so an instance set by name is
 * also what GetModuleInterface returns for that type, and ClearModuleInterface can empty it. A
 * setter overwrites whatever was there, and null empties the slot.
 */
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

// The named accessors are the registry's slots under the names the modules use.
#define VANTU_MODULE_INTERFACE(Type, Get, Set) \
    Type* Get()                                \
    {                                          \
        return GetModuleInterface<Type>();     \
    }                                          \
    void Set(Type* value)                      \
    {                                          \
        SetModuleInterface<Type>(value);       \
    }

// The type picks the slot: here both functions use ModuleInterfaceSlot<IPhysics>::s_Instance. Only
// pointers are copied, so the header's forward declarations suffice and nothing here owns or
// deletes an instance.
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
VANTU_MODULE_INTERFACE(IOcclusion, GetOcclusionInterface, SetOcclusionInterface)
VANTU_MODULE_INTERFACE(IGIRuntime, GetGIRuntimeInterface, SetGIRuntimeInterface)
