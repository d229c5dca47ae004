#pragma once

// The interfaces through which the core reaches optional modules. Each module
// sets its pointer when it registers and clears it when it is cleaned up;
// callers test the getter for null before every use (the module is absent).
// The operations of each interface belong to the module that implements it.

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
class IUmbra;
class IEnlighten;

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
IUmbra* GetUmbraInterface();
void SetUmbraInterface(IUmbra* umbra);
IEnlighten* GetEnlightenInterface();
void SetEnlightenInterface(IEnlighten* enlighten);
