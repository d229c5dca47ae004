/*
 * Keeps one global pointer for each of twelve engine interfaces, so that code can reach a module
 * through a getter without linking to its implementation. A setter overwrites the pointer and the
 * getter returns whatever was stored last. Nothing here creates, deletes or locks anything: the
 * implementation's lifetime, and keeping a set apart from gets on other threads, are up to the
 * callers.
 */
#include "Runtime/BaseClasses/ModuleInterfaceRegistry.h"

namespace
{
// Null is a constant initializer, so it is in place before any static constructor runs, and a
// setter called from one keeps its effect.
IPhysics* g_Physics = nullptr;
IPhysics2D* g_Physics2D = nullptr;
IRaycast* g_Raycast = nullptr;
IAudio* g_Audio = nullptr;
IAnimation* g_Animation = nullptr;
IAnimationStateNetworkProvider* g_AnimationStateNetworkProvider = nullptr;
IParticleSystem* g_ParticleSystem = nullptr;
ITerrainManager* g_TerrainManager = nullptr;
ITerrainPhysics* g_TerrainPhysics = nullptr;
TextRendering::ITextRendering* g_TextRendering = nullptr;
IUmbra* g_Umbra = nullptr;
IEnlighten* g_Enlighten = nullptr;
}  // namespace

IPhysics* GetPhysicsInterface()
{
    // Null until a setter has run, so callers have to allow for an absent module.
    return g_Physics;
}

void SetPhysicsInterface(IPhysics* value)
{
    // The previous object is not deleted; passing null withdraws the interface.
    g_Physics = value;
}

IPhysics2D* GetPhysics2DInterface()
{
    return g_Physics2D;
}

void SetPhysics2DInterface(IPhysics2D* value)
{
    g_Physics2D = value;
}

IRaycast* GetRaycastInterface()
{
    return g_Raycast;
}

void SetRaycastInterface(IRaycast* value)
{
    g_Raycast = value;
}

IAudio* GetAudioInterface()
{
    return g_Audio;
}

void SetAudioInterface(IAudio* value)
{
    g_Audio = value;
}

IAnimation* GetAnimationInterface()
{
    return g_Animation;
}

void SetAnimationInterface(IAnimation* value)
{
    g_Animation = value;
}

IAnimationStateNetworkProvider* GetAnimationStateNetworkProvider()
{
    return g_AnimationStateNetworkProvider;
}

// Independent of SetAnimationInterface: setting one leaves the other as it was.
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* value)
{
    g_AnimationStateNetworkProvider = value;
}

IParticleSystem* GetParticleSystemInterface()
{
    return g_ParticleSystem;
}

void SetParticleSystemInterface(IParticleSystem* value)
{
    g_ParticleSystem = value;
}

ITerrainManager* GetTerrainManagerInterface()
{
    return g_TerrainManager;
}

void SetTerrainManagerInterface(ITerrainManager* value)
{
    g_TerrainManager = value;
}

ITerrainPhysics* GetTerrainPhysicsInterface()
{
    return g_TerrainPhysics;
}

void SetTerrainPhysicsInterface(ITerrainPhysics* value)
{
    g_TerrainPhysics = value;
}

TextRendering::ITextRendering* GetTextRenderingInterface()
{
    return g_TextRendering;
}

void SetTextRenderingInterface(TextRendering::ITextRendering* value)
{
    g_TextRendering = value;
}

IUmbra* GetUmbraInterface()
{
    return g_Umbra;
}

void SetUmbraInterface(IUmbra* value)
{
    g_Umbra = value;
}

IEnlighten* GetEnlightenInterface()
{
    return g_Enlighten;
}

void SetEnlightenInterface(IEnlighten* value)
{
    g_Enlighten = value;
}
