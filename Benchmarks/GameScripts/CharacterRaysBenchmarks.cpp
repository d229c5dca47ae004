// The character's attack rays (CharacterRays.ShootRay) against the same ray
// casts, sort and messages written as a plain C# loop, over one field of 200
// colliders that eight rays cross.
#include <benchmark/benchmark.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <cmath>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace
{
// Builds one physics scene with an attacker in the middle, then times two managed methods that
// shoot rays through it. GetField starts the script runtime, fills the manager slots, places the
// boxes and gathers what the calls need into a RayField, which both benchmarks share. Shoot
// invokes one of the two methods through mono_runtime_invoke with matching arguments and checks
// the returned count. GetField runs before the timed loop, so setup is not part of the measured
// time.
const int kDirections = 8;
const int kCollidersPerDirection = 25;
// The last box of a row is centred 3 + 2 * 24 = 51 units out, so a ray of 60 spans the whole row.
const float kRayLength = 60;
const int kHitMax = 3;
// Shots per call into the runtime, so the call's own cost stays small.
const int kRepeats = 20;

struct RayField
{
    ScriptingImage* fixtures = nullptr;
    // First argument of ShootOurs: the managed CharacterRays instance on the attacker.
    MonoObject* rays = nullptr;
    // First argument of ShootPeer: the managed wrapper of the attacker's transform.
    MonoObject* own = nullptr;
    MonoArray* directions = nullptr;
    MonoMethod* ours = nullptr;
    MonoMethod* peer = nullptr;
};

// A null image gives a null class, so the check in GetField covers a missing assembly and a
// missing class alike.
ScriptingClass* ClassOf(ScriptingImage* image, const char* nameSpace, const char* name)
{
    return image != nullptr ? ScriptingClassFromName(image, nameSpace, name) : nullptr;
}

// The game's assemblies and the field, made once for the whole run: nothing
// else in this program uses the physics scene or the script manager.
RayField* GetField(benchmark::State& state)
{
    static RayField* s_Field = nullptr;
    // Tells "not tried yet" from "tried and failed". After a failure s_Field stays null, and setup
    // is not run a second time.
    static bool s_Tried = false;
    if (s_Tried)
    {
        // Each benchmark brings its own state, so an earlier failure has to be reported again on
        // this one.
        if (s_Field == nullptr)
            state.SkipWithError("the ray field could not be made");
        return s_Field;
    }
    // Set before the work starts, so that any of the early returns below also counts as a try.
    s_Tried = true;
    EnsureEngineClassesInitialized();
    if (!InitializeScriptingRuntime() || !SetScriptingDataDirectory(VANTU_MANAGED_DIR))
    {
        state.SkipWithError("the script runtime did not start");
        return nullptr;
    }
    ScriptManager* scripts = MakeLiveObject<ScriptManager>();
    // The order matters: GetImage below takes positions in this list, 0 for the engine, 1 for the
    // game and 2 for the fixtures.
    scripts->GetAssemblyNames() = {"VantuEngine.dll", "GameScripts.dll", "GameScriptsBenchmarkFixtures.dll"};
    SetManagerSlot(kScriptManagerSlot, scripts);
    scripts->OnAfterLoad(0);
    TagManager* tags = MakeLiveObject<TagManager>();
    tags->RegisterDefaultTagsAndLayers();
    // "scene" is registered here as the first user tag, before StringToTag looks it up for the
    // boxes.
    tags->RegisterTag(TagManager::kFirstUserTag, "scene");
    SetManagerSlot(kTagManagerSlot, tags);
    PhysicsManager* physics = MakeLiveObject<PhysicsManager>();
    SetManagerSlot(kPhysicsManagerSlot, physics);
    physics->OnAfterLoad(0);
    SetIsRuntimePlaying(true);

    ScriptingImage* game = scripts->GetImage(1);
    ScriptingImage* fixtures = scripts->GetImage(2);
    ScriptingClass* raysClass = ClassOf(game, "", "CharacterRays");
    ScriptingClass* targetClass = ClassOf(fixtures, "GameBenchmarks", "RayTarget");
    ScriptingClass* benchmarkClass = ClassOf(fixtures, "GameBenchmarks", "RayBenchmark");
    if (raysClass == nullptr || targetClass == nullptr || benchmarkClass == nullptr)
    {
        state.SkipWithError("the game's assemblies did not open");
        return nullptr;
    }

    // The attacker at the centre, with a collider of its own the rays start in.
    Vantu::GameObject* attacker = CreateGameObject("Attacker", "Transform", nullptr);
    // The same point as the ray origin in Shoot.
    attacker->GetTransform()->SetPosition(Vector3f(0, 1, 0));
    AddComponent(*attacker, ClassID(BoxCollider), nullptr, nullptr);
    auto* rays = static_cast<ScriptBehaviour*>(AddComponent(*attacker, ClassID(ScriptBehaviour), raysClass, nullptr));
    // Along each direction a row of boxes: every fifth one "scene" geometry,
    // every seventh a "Player" capsule the rays pass through.
    const int sceneTag = tags->StringToTag("scene"), playerTag = tags->StringToTag("Player");
    for (int d = 0; d < kDirections; ++d)
    {
        // A full turn in radians split into eight steps of 45 degrees: d = 1 gives about 0.785 and
        // the direction (0.707, 0, 0.707).
        const float angle = 6.2831853f * (float)d / (float)kDirections;
        const Vector3f along(std::cos(angle), 0, std::sin(angle));
        for (int i = 0; i < kCollidersPerDirection; ++i)
        {
            Vantu::GameObject* box = CreateGameObject("Box", "Transform", nullptr);
            // Box centres lie 3, 5, 7 and so on up to 51 units from the attacker.
            box->GetTransform()->SetPosition(Vector3f(0, 1, 0) + along * (3.0f + 2.0f * (float)i));
            AddComponent(*box, ClassID(BoxCollider), nullptr, nullptr);
            AddComponent(*box, ClassID(ScriptBehaviour), targetClass, nullptr);
            // The player test comes first and wins where both match. In a row of 25, i = 3, 10, 17
            // and 24 become players and i = 4, 9, 14 and 19 scene geometry; 24 would fit both. The
            // other 17 boxes get no tag here.
            if (i % 7 == 3)
                box->SetTag((uint16_t)playerTag);
            else if (i % 5 == 4)
                box->SetTag((uint16_t)sceneTag);
        }
    }
    GetBehaviourManager().Update();

    RayField* field = new RayField();
    field->rays = reinterpret_cast<MonoObject*>(rays->GetInstance());
    field->own = reinterpret_cast<MonoObject*>(ScriptingWrapperFor(attacker->GetTransform()));
    MonoClass* vector3 = reinterpret_cast<MonoClass*>(ClassOf(scripts->GetImage(0), "VantuEngine", "Vector3"));
    // An array of a value type holds its elements inline, so the native Vector3f written below
    // must have the size and layout of the managed Vector3.
    field->directions = mono_array_new(mono_domain_get(), vector3, kDirections);
    for (int d = 0; d < kDirections; ++d)
    {
        // The same formula as for the boxes, so ray d runs along the middle of row d.
        const float angle = 6.2831853f * (float)d / (float)kDirections;
        const Vector3f direction(std::cos(angle), 0, std::sin(angle));
        mono_array_set(field->directions, Vector3f, d, direction);
    }
    // Both methods are looked up with six parameters, the length of the argument array in Shoot.
    field->ours = reinterpret_cast<MonoMethod*>(ScriptingClassFindMethod(benchmarkClass, "ShootOurs", 6, 0).method);
    field->peer = reinterpret_cast<MonoMethod*>(ScriptingClassFindMethod(benchmarkClass, "ShootPeer", 6, 0).method);
    if (field->rays == nullptr || field->own == nullptr || field->ours == nullptr || field->peer == nullptr)
    {
        delete field;
        state.SkipWithError("the benchmark's methods were not found");
        return nullptr;
    }
    // Stored only once every check has passed, so later calls see either a complete field or null.
    s_Field = field;
    return s_Field;
}

void Shoot(benchmark::State& state, bool ours)
{
    RayField* field = GetField(state);
    if (field == nullptr)
        return;
    Vector3f origin(0, 1, 0);
    float length = kRayLength;
    int hitmax = kHitMax, repeats = kRepeats;
    // Mono takes value types as pointers to the value and reference types as the object pointer
    // itself, hence the & on the origin and the numbers but not on the array. The order must match
    // the managed parameters.
    void* arguments[] = {
        ours ? (void*)field->rays : (void*)field->own, &origin, field->directions, &length, &hitmax, &repeats};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* shot = mono_runtime_invoke(ours ? field->ours : field->peer, nullptr, arguments, &exception);
        // The method returns a boxed int that must equal the 20 repeats. An exception, a null
        // result or any other count ends the benchmark with an error instead of a time.
        if (exception != nullptr || shot == nullptr || *static_cast<int*>(mono_object_unbox(shot)) != kRepeats)
        {
            state.SkipWithError("a shot missed or threw");
            return;
        }
    }
    // One item is one shot, not one call into the runtime.
    state.SetItemsProcessed(state.iterations() * kRepeats);
}

void ShootRay_Ours(benchmark::State& state)
{
    Shoot(state, true);
}
BENCHMARK(ShootRay_Ours);

void ShootRay_Peer(benchmark::State& state)
{
    Shoot(state, false);
}
BENCHMARK(ShootRay_Peer);
}  // namespace
