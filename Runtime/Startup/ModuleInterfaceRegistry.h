#pragma once

// The one way a lower area reaches a higher one. The lower area declares an
// interface class with the operations it needs; the higher area implements it
// and registers its one instance here when it starts (an init callback, or the
// creation of the object that implements it) and clears it when it stops.
// Callers test the getter for null before every use and behave as they must
// without the module. The slot is a plain pointer: it is set and cleared on
// the main thread while no other thread uses the interface.
template <class Interface>
struct ModuleInterfaceSlot
{
    static inline Interface* s_Instance = nullptr;
};

template <class Interface>
inline Interface* GetModuleInterface()
{
    return ModuleInterfaceSlot<Interface>::s_Instance;
}

template <class Interface>
inline void SetModuleInterface(Interface* instance)
{
    ModuleInterfaceSlot<Interface>::s_Instance = instance;
}

// Clears the slot only when it still holds this instance: a module stopping
// must not take away an interface someone else registered after it.
template <class Interface>
inline void ClearModuleInterface(const Interface* instance)
{
    if (ModuleInterfaceSlot<Interface>::s_Instance == instance)
        ModuleInterfaceSlot<Interface>::s_Instance = nullptr;
}

// The optional modules' interfaces, by their own names. The operations of
// each interface belong to the module that implements it.

class IPhysics;
class IPhysics2D;
class IRaycast;
class IAudio;
class IAnimation;
class IAnimationStateNetworkProvider;
class IParticleSystem;
class ITerrainManager;
class ITerrainPhysics;
namespace TextRendering
{
class ITextRendering;
}
class IOcclusion;
class IGIRuntime;

IPhysics* GetPhysicsInterface();
void SetPhysicsInterface(IPhysics* physics);
IPhysics2D* GetPhysics2DInterface();
void SetPhysics2DInterface(IPhysics2D* physics);
IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* raycast);
IAudio* GetAudioInterface();
void SetAudioInterface(IAudio* audio);
IAnimation* GetAnimationInterface();
void SetAnimationInterface(IAnimation* animation);
IAnimationStateNetworkProvider* GetAnimationStateNetworkProvider();
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider);
IParticleSystem* GetParticleSystemInterface();
void SetParticleSystemInterface(IParticleSystem* particles);
ITerrainManager* GetTerrainManagerInterface();
void SetTerrainManagerInterface(ITerrainManager* terrain);
ITerrainPhysics* GetTerrainPhysicsInterface();
void SetTerrainPhysicsInterface(ITerrainPhysics* terrainPhysics);
TextRendering::ITextRendering* GetTextRenderingInterface();
void SetTextRenderingInterface(TextRendering::ITextRendering* text);
IOcclusion* GetOcclusionInterface();
void SetOcclusionInterface(IOcclusion* occlusion);
IGIRuntime* GetGIRuntimeInterface();
void SetGIRuntimeInterface(IGIRuntime* gi);
