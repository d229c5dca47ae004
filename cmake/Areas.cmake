# The architecture on one page: every area of the engine, what it holds, and
# the areas it may include. An area may include itself, the areas it names
# under USES and everything those may include; its Tests/ folder may also
# include the Testing area and what it names under TESTS_USE, with everything
# those may include. A bare name is a folder under Runtime/; Platform kits and
# the top-level folders are written as paths. The table has no circle: an area
# sits above everything it uses.
#
# Every build checks each #include of Runtime/, Platform/, Classes/, Tests/,
# Benchmarks/ and Fuzz/ against this table (tools/check-area-includes.py) and
# fails on one it does not allow. A lower area that must reach a higher one
# declares an interface class that the higher area implements and registers in
# the module interface registry (Runtime/Startup/ModuleInterfaceRegistry.h).
#
# The Runtime areas are listed from the bottom up, and the build takes its list
# of engine areas from here.

# Foundation: nothing below these but the C++ and POSIX libraries.
vantu_declare_area(Threads "atomic operations, mutexes, semaphores and the thread utilities (ids, yield, sleep)")
vantu_declare_area(Startup "what static initialisers touch: init and cleanup callbacks, the generated registration lists, and the module interface registry with the optional modules' interfaces")
vantu_declare_area(Memory "labelled memory: the memory manager, its allocators and labels, the replaced global operator new; reports through the logging area's registered interface"
  USES Threads Startup)
vantu_declare_area(Logging "LogMessage and the console, log handlers and callbacks, messages logged once"
  USES Memory)
vantu_declare_area(Modules "the optional engine modules' start and stop callbacks"
  USES Logging)
vantu_declare_area(System "processor count and the time since start-up"
  USES Threads)
vantu_declare_area(Jobs "thread objects, the command stream between threads, the job scheduler and batcher"
  USES Logging System)
vantu_declare_area(Containers "dynamic_array, dynamic_bitset and the labelled STL allocator"
  USES Memory)
vantu_declare_area(Strings "the common-string table, ConstString, temporary strings and string helpers"
  USES Containers Logging)
vantu_declare_area(Math "vectors, matrices, quaternions, colours, curves, gradients, spherical harmonics, half floats and the vector kernels"
  USES Containers
  TESTS_USE Serialize)
vantu_declare_area(Utilities "small shared utilities: command line, handle and fixed-block allocators, version packing, weak pointers and thread-shared objects"
  USES Containers Logging)

# Our own layers in place of platform kits that Linux lacks.
vantu_declare_area(Platform/AppShell "the app shell's folders: caches, data, configuration and the bundle path"
  USES Logging)
vantu_declare_area(Platform/Foundation "the user-defaults store behind player preferences, the notification centre, the system log and the uncaught-exception handler"
  USES Platform/AppShell)
vantu_declare_area(Platform/GameController "game controllers: their profiles, elements with pressed state and value, the paused handler, a scripted source and an absent mode")
vantu_declare_area(Platform/Touch "platform touches and the views that receive them, the main engine view and a scripted touch source"
  USES Containers Logging)
vantu_declare_area(Platform/Device "device information: names, model, cores, identifier, generation, screen density and rendering resolution"
  USES Platform/AppShell)
vantu_declare_area(Platform/ProceduralTextureKit "the procedural-texture kit: package linker and CPU rendering engine with their handles and callbacks")
vantu_declare_area(Platform/ViewKit "view controllers, orientation masks, rotation callbacks with transition coordinators, affine transforms, a view hierarchy with image and activity-indicator views, toolbars, text fields and text views, the first responder, buttons with targets and actions, the key window, the status bar's hidden flag, bundle resources"
  USES Platform/AppShell Platform/Touch)
vantu_declare_area(Platform/Keyboard "the on-screen keyboard: its frame over the main view, its notifications, typed text into the first responder, the shell's keyboard functions with a scripted fallback"
  USES Logging Platform/Foundation Platform/ViewKit)
vantu_declare_area(Platform/Host "the player's window or pbuffer with its OpenGL ES context (SDL2, surfaceless EGL), window events, window touches and text input, game controllers, and the monotonic frame timer"
  USES Platform/Touch Platform/Keyboard Platform/GameController)
vantu_declare_area(Platform/URLConnection "URL connections over libcurl: the connection delegates, request providers and the web request functions, pumped by the main loop")
vantu_declare_area(Platform/Metal "the GPU kit the Metal device draws through: bundle and descriptor classes, device, buffers, textures in CPU memory, samplers, command queue and buffers with a completion thread, render and blit encoders that write a trace, layers and their drawables")
vantu_declare_area(Platform/PhysicsKit "the physics kit: foundation, physics object, scenes of static and dynamic actors with primitive shapes, materials, the pair filter, simulation events and ray, sweep and overlap queries, over Bullet")
vantu_declare_area(Platform/AudioKit "the audio kit the audio module plays through: the output device, sounds, channels and their mixing")
vantu_declare_area(Platform/NetKit "the networking kit the network module speaks through: hosts, peers and packets, over ENet")
vantu_declare_area(Platform/OcclusionKit "the occlusion kit: precomputed visibility data and its culling queries")
vantu_declare_area(Platform/GIKit "the global-illumination kit: precomputed radiosity systems and their runtime solve, the precompute over Embree")
vantu_declare_area(Platform/GameServices "the game-service kit: the local player, players, achievements and their descriptions, scores, leaderboards, the two screens, and the scripted backend answering on the main queue"
  USES Platform/Foundation Platform/ViewKit)
vantu_declare_area(Platform/Camera "camera capture behind webcam textures: the capture controller, devices, sessions and an output delivering on the main queue, over V4L2 or a scripted camera"
  USES Platform/VideoTexture Platform/Foundation Jobs)
vantu_declare_area(Platform/Media "movie decoding and playback behind movie textures and full-screen movies, over FFmpeg: assets loaded on a worker, the player's clock, sound through SDL2 or a null output, the scripted audio route"
  USES Platform/Foundation)
vantu_declare_area(Platform/Motion "the motion manager (accelerometer samples on a kit queue thread, gyroscope and device motion) and the location manager, fed by a scripted source"
  USES Jobs)
vantu_declare_area(Platform/WebView "the web view: pages loaded by URL (http and https) or from an HTML text, kept as bytes, with the delegate's started, finished and failed"
  USES Platform/URLConnection)
vantu_declare_area(Platform/Ads "the ad service: banners of two sizes, full-screen ads shown from a host controller, their delegates and the scripted backend deciding loads, failures and actions")

# Files and the object model.
vantu_declare_area(Files "paths, hashes and GUIDs, the file-system registry, local and memory files, archive redirects, asynchronous reads, read caches, web archives, the download cache and the file system's set-up"
  USES Jobs Strings Utilities Platform/AppShell
  TESTS_USE Serialize)
vantu_declare_area(Geometry "bounding boxes, the world-collision cache, triangle strips, collision vertex welding, polygon paths, triangle and segment point queries, and the 2D and 3D query hit records"
  USES Files Math)
vantu_declare_area(BaseClasses "the object model: Object, the class registry, instance ids and the object table, messages, PPtr, the lists of an object's users and of the one-frame renderers drawing an asset, the after-load queue and batched deletion"
  USES Jobs Strings Utilities
  TESTS_USE Serialize GameObjects Camera Graphics Mesh Mono Shaders)
vantu_declare_area(Serialize "transfer kinds, type trees, safe read and conversion, object transfers, serialized files and the persistent manager"
  USES BaseClasses Files
  TESTS_USE GameObjects)
vantu_declare_area(Managers "the manager table and manager bases, time, tags and layers, delayed calls, the cursor, random numbers and raycast helpers"
  USES Serialize Geometry Math System
  TESTS_USE GameObjects)
vantu_declare_area(WebRequest "the engine's reference-counted web request, its platform request over the URL connections and its web-archive feed"
  USES Managers Files Platform/URLConnection)
vantu_declare_area(GameObjects "the scene objects: GameObject, Component, Behaviour and their update lists, Transform and RectTransform, adding, destroying, cloning and finding them"
  USES Managers
  TESTS_USE Camera Mesh Mono Renderers Shaders)

# The engine's modules, each in its least form until its own work lands,
# from the bottom up: the script runtime and the device layer, the assets the
# devices draw, the cameras' render loops (Camera), the lighting, renderers
# and GI above them, then the GUI systems, physics, audio and the game's
# other modules.
vantu_declare_area(AnimationRuntime "the animation runtime below the animation classes: relocatable blobs and their allocators, avatar constants, human names and the curve table, named value ids, value arrays, skeleton pose math and muscle space; controller constants, runtime memories and workspaces, blend trees, state machine passes and their behaviour messages; clip sampling, clip time and root motion, humanoid clips, pose blending, state and layer evaluation, the body frame and retargeting, twist, human IK, the avatar passes and the batch evaluator on job threads"
  USES Serialize)
vantu_declare_area(Mono "the script runtime's bridge: script assets and behaviours, text assets, internal calls, the log preprocess hook, script-field serialization with the GUI style record's stored form, the state machine behaviours' script calls; reaches the GUI through IScriptGUIHost"
  USES GameObjects AnimationRuntime
  TESTS_USE IMGUI)
vantu_declare_area(Input "the input manager, the input event record and the GUI's input event queue" USES GameObjects)
vantu_declare_area(GfxDevice "the graphics device: its interface and state record, creation and capabilities, GPU programs and built-in values, batching, immediate mode, shader property names and sheets, the dynamic vertex buffer, the channel vertex declarations; the threaded device (command stream, render thread, threaded resources, display lists, client) in threaded/"
  USES Files Math System)
vantu_declare_area(Image "texture formats, image views and buffers, mip chains, the image blitter, the block decoders, pixel reads and PNG writing"
  USES Math Threads Logging)
vantu_declare_area(Shaders "shaders, materials, programs, compute shaders, shader variant collections; the shader description language's scanner, grammar and parse tree, tags, errors, keywords, property value sources and built-in time values"
  USES Mono GfxDevice
  TESTS_USE Runtime/GfxDevice/opengles)
vantu_declare_area(Runtime/GfxDevice/opengles "the OpenGL ES 2.0 and 3.0 devices: entry points and the call filter, capabilities and texture formats, state and drawing, GLSL programs, buffers, textures and framebuffers, skinning by transform feedback"
  USES GfxDevice Image
  TESTS_USE Mesh Renderers)
vantu_declare_area(Runtime/GfxDevice/metal "the Metal device over the GPU kit: creation, capabilities, frames and render passes, buffers, vertex declarations and the constant-buffer ring, textures, samplers, render surfaces and readback, programs, render state, fixed-function emulation and drawing"
  USES GfxDevice Image Platform/Metal)
vantu_declare_area(Platform/VideoTexture "pixel buffers in memory and the caches that show them to either graphics device as textures"
  USES Runtime/GfxDevice/metal)
vantu_declare_area(Graphics "textures and their sampler settings, render textures, cube maps, procedural textures and materials"
  USES Shaders Image Platform/ProceduralTextureKit)
vantu_declare_area(Mesh "vertex data, meshes and their editing, mesh vertex formats and declarations, upload and draw buffers, mesh filters and the mesh collision-shape cache"
  USES GameObjects GfxDevice
  TESTS_USE Camera Renderers LegacyParticles)
vantu_declare_area(Sprites "sprites: the sprite asset, its render data and stored form, and the outline tracer behind the 2D polygon collider"
  USES Graphics
  TESTS_USE Camera)
vantu_declare_area(Camera "cameras and their render loops; the renderer-facing base: BaseRenderer, the renderer scene, culling, lights and light probes, the intermediate (one-frame) renderers, the image filters and their blit, the shadow-map cache; occlusion areas and portals, scene settings, the main-camera query. Reaches the renderers, the lighting and the GUI layer through IRendererServices, ILightingEnvironment and IGUILayerRenderer"
  USES Graphics Mesh Sprites Modules Platform/OcclusionKit
  TESTS_USE Mesh Runtime/GfxDevice/opengles)
vantu_declare_area(Lighting "lightmap and render settings, light-probe groups, reflection probes and their manager, skyboxes; registers ILightingEnvironment"
  USES Camera
  TESTS_USE Runtime/GfxDevice/opengles)
vantu_declare_area(Renderers "renderers and the device's mesh-renderer draw queries, graphics settings, flares, halos, LOD groups and projectors; registers IRendererServices"
  USES Lighting
  TESTS_USE Runtime/GfxDevice/opengles)
vantu_declare_area(GI "the precomputed global illumination at run time: its systems and their updates of lightmaps, light probes and the environment, over the GI kit"
  USES Renderers Platform/GIKit
  TESTS_USE Runtime/GfxDevice/opengles)
vantu_declare_area(IMGUI "GUI elements, layers and textures, the GUI manager; registers IScriptGUIHost and IGUILayerRenderer, and reaches text through ITextRendering and IGUIFontQueries"
  USES Mesh Graphics Camera Input TESTS_USE Platform/Keyboard)
vantu_declare_area(TextRendering "fonts, GUI text and text meshes" USES IMGUI Renderers Graphics Mesh TESTS_USE Runtime/GfxDevice/opengles)
vantu_declare_area(UI "canvases, canvas groups and canvas renderers, their drawing and the rect-transform screen tests" USES Mesh Graphics Camera Mono TESTS_USE Runtime/GfxDevice/opengles)
vantu_declare_area(Wind "wind zones and the ring of wind values that trees, terrains and particles read" USES GameObjects)
vantu_declare_area(Network "network views and managers" USES GameObjects Platform/NetKit Mono)
vantu_declare_area(Animation "animations, animators, controllers, clips and avatars, and the animation module bridge" USES GameObjects AnimationRuntime Modules Mono Shaders Mesh Renderers)
vantu_declare_area(Audio "audio sources, listeners, clips, filters, mixers, video and webcam textures"
  USES Graphics Runtime/GfxDevice/metal Platform/AudioKit Modules Platform/Camera WebRequest)
vantu_declare_area(Physics "rigid bodies, colliders, joints, cloth and the physics manager" USES GameObjects Modules Platform/PhysicsKit Mesh Mono Camera Renderers
  TESTS_USE Mono)
vantu_declare_area(Physics2D "2D rigid bodies, colliders, joints and effectors" USES GameObjects Modules Sprites Camera Mono)
vantu_declare_area(Terrain "terrains, terrain data and colliders, and trees" USES Physics Renderers Mesh Graphics Wind Lighting TESTS_USE Runtime/GfxDevice/opengles)
vantu_declare_area(Navigation "navigation meshes, agents, obstacles and links" USES GameObjects Modules)

# The player: start-up, settings and the player's services.
vantu_declare_area(Player "the player's settings and services: player, build and quality settings, preferences, touches and platform services, resources and asset bundles, screen shots, queued script messages, shader property ids, the authorization dialog, download estimates; fills the modules' frame hooks and services"
  USES GameObjects GfxDevice Runtime/GfxDevice/opengles Runtime/GfxDevice/metal Graphics Renderers Camera Input Modules Platform/Foundation Platform/Touch Platform/Device Platform/Keyboard Physics Physics2D Audio Animation Navigation TextRendering Lighting GI IMGUI UI Platform/GameServices WebRequest Platform/ViewKit
  TESTS_USE Serialize)

# The modules above the player, whose settings they read.
vantu_declare_area(ParticleSystem "the particle system and its renderer" USES Renderers Mesh Wind Player Mono)
vantu_declare_area(LegacyParticles "the older particle emitters, animators, world colliders and renderers" USES Renderers Mesh ParticleSystem)

# Test support, the app shell and the programs around the engine.
vantu_declare_area(Testing "what every test program shares: the test main, recording allocators, console capture"
  USES Jobs)
vantu_declare_area(Classes "the app shell: process entry, life cycle, frame driver, main view, view controllers, display manager and display surfaces of both APIs, video texture caches, render plug-ins, the web view controller, ad banners and full-screen ads" USES Player Runtime/GfxDevice/opengles Runtime/GfxDevice/metal Platform/Metal Platform/VideoTexture Platform/Media Platform/Host Platform/AppShell Platform/Foundation Platform/ViewKit Platform/Motion Platform/WebView Platform/Ads Camera Renderers Graphics Mesh Audio Physics Physics2D Animation UI Navigation Terrain ParticleSystem TextRendering)
vantu_declare_area(Tests "tests across areas" USES Classes Testing Network)
vantu_declare_area(Fuzz "the fuzz targets over every reader of outside data" USES Player Animation Shaders Testing Runtime/GfxDevice/opengles Mesh Sprites Runtime/GfxDevice/metal Platform/Metal Platform/Host Platform/Media Navigation Network ParticleSystem Terrain LegacyParticles Platform/WebView)
vantu_declare_area(Benchmarks "the benchmark programs" USES Classes Platform/Host Input Player Shaders Mono AnimationRuntime Runtime/GfxDevice/opengles Testing Mesh Runtime/GfxDevice/metal Animation Navigation Network IMGUI UI TextRendering ParticleSystem LegacyParticles)
