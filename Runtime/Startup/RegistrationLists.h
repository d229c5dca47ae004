#pragma once

// The build generates the engine's registration lists from marker lines in
// the sources (cmake/GenerateRegistrationLists.cmake scans every .cpp under
// Runtime/ outside Tests/ folders; headers are not read). A marker starts its
// line with the macro, at global scope, and is followed by the function's
// body; its arguments may wrap onto the next lines. A marker that does not
// parse, an unknown module name or a name used twice stops the build with a
// message naming the file. A line that starts with the macro inside a block
// comment still counts, so comment markers out with //.
//
//   VANTU_CORE_CLASS_REGISTRATION(Transform)
//   {
//       RegisterClassCallbacks(4, ...);
//   }
//
//   VANTU_MODULE_REGISTRATION(Physics)
//   {
//       AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializePhysicsModule,
//                                DoNothingEngineModuleCallback, CleanupPhysicsModule);
//   }
//
//   VANTU_MODULE_CLASS_LIST(Physics)
//   {
//       RegisterClassCallbacks(54, ...);
//   }
//
// Module names are fixed, and so is the order in which the lists call them:
// UI, Navigation, Animation, Audio, ParticleSystem, LegacyParticles, Physics,
// Physics2D, Terrain, TerrainPhysics, TextRendering, OcclusionCulling. A
// module that is not in the sources is simply absent from the lists. Internal
// calls of the scripting API have their own marker, VANTU_REGISTER_INTERNAL_CALL
// (Runtime/Mono/ScriptingInternalCalls.h).
#define VANTU_CORE_CLASS_REGISTRATION(Name) void RegisterClass_##Name()
#define VANTU_MODULE_REGISTRATION(Module) void RegisterModule_##Module()
#define VANTU_MODULE_CLASS_LIST(Module) void RegisterModuleClasses_##Module()

// The generated entry points.

// The class list: forwards to the core class list, which registers the core
// classes and, as its last step, calls RegisterModuleClasses.
void RegisterAllClasses();
void RegisterCoreClasses();
// Each module's class list, in the fixed order UI, Animation, ParticleSystem,
// LegacyParticles, Terrain, Navigation, TerrainPhysics, Physics, Physics2D,
// Audio, TextRendering, OcclusionCulling.
void RegisterModuleClasses();

// The UI module first, then RegisterStaticallyLinkedModules.
void RegisterEngineModules();
// Navigation, Animation, Audio, ParticleSystem, LegacyParticles, Physics,
// Physics2D, Terrain, TerrainPhysics, TextRendering, OcclusionCulling.
void RegisterStaticallyLinkedModules();

// Every internal call of the scripting API, into the scripting runtime's table.
void RegisterAllInternalCalls();
