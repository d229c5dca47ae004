// The character's attack rays (CharacterRays.ShootRay) against the same ray
// casts, sort and messages written as a plain C# loop, over one field of 200
// colliders that eight rays cross; and one fixed step of 100 character
// motors walking on flat ground, against the 20 ms step it must fit in; the
// local player's scripts for a frame, against the 16.7 ms frame, and eight
// characters spawned through the player manager, against the same copies
// made by hand with the spawn's own steps (and, as a lower bound, copied
// and named directly); one player save, and a record's keys written; the
// living world's frame (30 computer-driven characters and 3 enemy spawners
// among 10 tagged players) and one car step, each against a plain loop making
// the same engine calls; and using items (a shot, a blast, the placed-object
// save texts) against plain loops.
#include <benchmark/benchmark.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace
{
const int kDirections = 8;
const int kCollidersPerDirection = 25;
const float kRayLength = 60;
const int kHitMax = 3;
// Shots per call into the runtime, so the call's own cost stays small.
const int kRepeats = 20;

const int kMotors = 100;
const double kFixedStep = 0.02;

struct RayField
{
    ManualRealClock clock;
    TimeManager* time = nullptr;
    MonoArray* motors = nullptr;
    MonoMethod* step = nullptr;
    ScriptingImage* fixtures = nullptr;
    MonoObject* rays = nullptr;
    MonoObject* own = nullptr;
    MonoArray* directions = nullptr;
    MonoMethod* ours = nullptr;
    MonoMethod* peer = nullptr;
};

ScriptingClass* ClassOf(ScriptingImage* image, const char* nameSpace, const char* name)
{
    return image != nullptr ? ScriptingClassFromName(image, nameSpace, name) : nullptr;
}

// The game's assemblies and the field, made once for the whole run: nothing
// else in this program uses the physics scene or the script manager.
RayField* GetField(benchmark::State& state)
{
    static RayField* s_Field = nullptr;
    static bool s_Tried = false;
    if (s_Tried)
    {
        if (s_Field == nullptr)
            state.SkipWithError("the ray field could not be made");
        return s_Field;
    }
    s_Tried = true;
    EnsureEngineClassesInitialized();
    if (!InitializeScriptingRuntime() || !SetScriptingDataDirectory(ManagedTestFolder()))
    {
        state.SkipWithError("the script runtime did not start");
        return nullptr;
    }
    ScriptManager* scripts = MakeLiveObject<ScriptManager>();
    scripts->GetAssemblyNames() = {"VantuEngine.dll", "GameScripts.dll", "GameScriptsBenchmarkFixtures.dll"};
    SetManagerSlot(kScriptManagerSlot, scripts);
    scripts->OnAfterLoad(0);
    TagManager* tags = MakeLiveObject<TagManager>();
    tags->RegisterDefaultTagsAndLayers();
    tags->RegisterTag(TagManager::kFirstUserTag, "scene");
    SetManagerSlot(kTagManagerSlot, tags);
    PhysicsManager* physics = MakeLiveObject<PhysicsManager>();
    SetManagerSlot(kPhysicsManagerSlot, physics);
    physics->OnAfterLoad(0);
    RayField* field = new RayField();
    field->time = MakeLiveObject<TimeManager>();
    SetManagerSlot(kTimeManagerSlot, field->time);
    LoadTimeSettings(*field->time, (float)kFixedStep, 1.0f, 1.0f);
    field->time->Update();
    SetIsRuntimePlaying(true);

    ScriptingImage* game = scripts->GetImage(1);
    ScriptingImage* fixtures = scripts->GetImage(2);
    ScriptingClass* raysClass = ClassOf(game, "", "CharacterRays");
    ScriptingClass* targetClass = ClassOf(fixtures, "GameBenchmarks", "RayTarget");
    ScriptingClass* benchmarkClass = ClassOf(fixtures, "GameBenchmarks", "RayBenchmark");
    ScriptingClass* motorClass = ClassOf(game, "", "CharacterMotor");
    ScriptingClass* motorBenchmarkClass = ClassOf(fixtures, "GameBenchmarks", "MotorBenchmark");
    if (raysClass == nullptr || targetClass == nullptr || benchmarkClass == nullptr || motorClass == nullptr ||
        motorBenchmarkClass == nullptr)
    {
        delete field;
        state.SkipWithError("the game's assemblies did not open");
        return nullptr;
    }

    // The attacker at the centre, with a collider of its own the rays start in.
    Vantu::GameObject* attacker = CreateGameObject("Attacker", "Transform", nullptr);
    attacker->GetTransform()->SetPosition(Vector3f(0, 1, 0));
    AddComponent(*attacker, ClassID(BoxCollider), nullptr, nullptr);
    auto* rays = static_cast<ScriptBehaviour*>(AddComponent(*attacker, ClassID(ScriptBehaviour), raysClass, nullptr));
    // Along each direction a row of boxes: every fifth one "scene" geometry,
    // every seventh a "Player" capsule the rays pass through.
    const int sceneTag = tags->StringToTag("scene"), playerTag = tags->StringToTag("Player");
    for (int d = 0; d < kDirections; ++d)
    {
        const float angle = 6.2831853f * (float)d / (float)kDirections;
        const Vector3f along(std::cos(angle), 0, std::sin(angle));
        for (int i = 0; i < kCollidersPerDirection; ++i)
        {
            Vantu::GameObject* box = CreateGameObject("Box", "Transform", nullptr);
            box->GetTransform()->SetPosition(Vector3f(0, 1, 0) + along * (3.0f + 2.0f * (float)i));
            AddComponent(*box, ClassID(BoxCollider), nullptr, nullptr);
            AddComponent(*box, ClassID(ScriptBehaviour), targetClass, nullptr);
            if (i % 7 == 3)
                box->SetTag((uint16_t)playerTag);
            else if (i % 5 == 4)
                box->SetTag((uint16_t)sceneTag);
        }
    }
    // The motors stand in a grid on a floor far from the ray field.
    Vantu::GameObject* floor = CreateGameObject("Floor", "Transform", nullptr);
    floor->GetTransform()->SetPosition(Vector3f(1000, -0.5f, 0));
    static_cast<BoxCollider*>(AddComponent(*floor, ClassID(BoxCollider), nullptr, nullptr))
        ->SetSize(Vector3f(400, 1, 400));
    std::vector<ScriptBehaviour*> motors;
    for (int i = 0; i < kMotors; ++i)
    {
        Vantu::GameObject* body = CreateGameObject("Walker", "Transform", nullptr);
        body->GetTransform()->SetPosition(Vector3f(1000 + 3.0f * (float)(i % 10), 1.1f, 3.0f * (float)(i / 10)));
        AddComponent(*body, ClassID(CharacterController), nullptr, nullptr);
        motors.push_back(
            static_cast<ScriptBehaviour*>(AddComponent(*body, ClassID(ScriptBehaviour), motorClass, nullptr)));
    }
    GetBehaviourManager().Update();

    field->motors = mono_array_new(mono_domain_get(), reinterpret_cast<MonoClass*>(motorClass), kMotors);
    for (int i = 0; i < kMotors; ++i)
        mono_array_setref(field->motors, i, reinterpret_cast<MonoObject*>(motors[(size_t)i]->GetInstance()));
    field->step = reinterpret_cast<MonoMethod*>(ScriptingClassFindMethod(motorBenchmarkClass, "Step", 1, 0).method);
    field->rays = reinterpret_cast<MonoObject*>(rays->GetInstance());
    field->own = reinterpret_cast<MonoObject*>(ScriptingWrapperFor(attacker->GetTransform()));
    MonoClass* vector3 = reinterpret_cast<MonoClass*>(ClassOf(scripts->GetImage(0), "VantuEngine", "Vector3"));
    field->directions = mono_array_new(mono_domain_get(), vector3, kDirections);
    for (int d = 0; d < kDirections; ++d)
    {
        const float angle = 6.2831853f * (float)d / (float)kDirections;
        const Vector3f direction(std::cos(angle), 0, std::sin(angle));
        mono_array_set(field->directions, Vector3f, d, direction);
    }
    // The collector does not scan this process's own heap: whatever the
    // field keeps between calls stays alive through a handle, for the run.
    for (MonoObject* kept : {reinterpret_cast<MonoObject*>(field->motors),
                             reinterpret_cast<MonoObject*>(field->directions), field->rays, field->own})
        ScriptingGCHandleNew(reinterpret_cast<ScriptingObject*>(kept));
    field->ours = reinterpret_cast<MonoMethod*>(ScriptingClassFindMethod(benchmarkClass, "ShootOurs", 6, 0).method);
    field->peer = reinterpret_cast<MonoMethod*>(ScriptingClassFindMethod(benchmarkClass, "ShootPeer", 6, 0).method);
    if (field->rays == nullptr || field->own == nullptr || field->ours == nullptr || field->peer == nullptr ||
        field->step == nullptr)
    {
        delete field;
        state.SkipWithError("the benchmark's methods were not found");
        return nullptr;
    }
    s_Field = field;
    return s_Field;
}

// The fixture class NAME of the benchmark assembly and its static methods
// (null when the class or the method is missing).
struct FixtureClass
{
    explicit FixtureClass(const char* name) : klass(ClassOf(GetScriptManager().GetImage(2), "GameBenchmarks", name)) {}

    MonoMethod* Find(const char* name, int arguments) const
    {
        return klass != nullptr
                   ? reinterpret_cast<MonoMethod*>(ScriptingClassFindMethod(klass, name, arguments, 0).method)
                   : nullptr;
    }

    ScriptingClass* klass;
};

// Whether every method of a fixture was found; skips the benchmark with the
// fixture's name otherwise.
bool AllFound(benchmark::State& state, const char* fixture, std::initializer_list<MonoMethod*> methods)
{
    for (MonoMethod* method : methods)
        if (method == nullptr)
        {
            state.SkipWithError((std::string("the ") + fixture + " benchmark's methods were not found").c_str());
            return false;
        }
    return true;
}

// Runs a fixture's set-up methods (static, no arguments, answering true);
// false, with the benchmark skipped, when one throws or answers false.
bool RunSetups(benchmark::State& state, const char* failure, std::initializer_list<MonoMethod*> setups)
{
    for (MonoMethod* setup : setups)
    {
        MonoObject* exception = nullptr;
        MonoObject* made = mono_runtime_invoke(setup, nullptr, nullptr, &exception);
        if (exception != nullptr || made == nullptr || !*static_cast<bool*>(mono_object_unbox(made)))
        {
            state.SkipWithError(failure);
            return false;
        }
    }
    return true;
}

// A fixture's field, made once over the ray field's runtime by MAKE (null
// after skipping the benchmark); later calls skip with FAILURE when that
// first one failed.
template <class Field, class Make>
Field* FieldOnce(benchmark::State& state, const char* failure, Make make)
{
    static Field* s_Made = nullptr;
    static bool s_Tried = false;
    if (s_Tried)
    {
        if (s_Made == nullptr)
            state.SkipWithError(failure);
        return s_Made;
    }
    if (GetField(state) == nullptr)
        return nullptr;
    s_Tried = true;
    s_Made = make();
    return s_Made;
}

// The input manager the characters' controllers read, with the default axes.
void EnsureInputManager()
{
    if (GetInputManagerPtr() != nullptr)
        return;
    InputManager* input = MakeLiveObject<InputManager>();
    input->BuildDefaultAxes();
    SetManagerSlot(kInputManagerSlot, input);
}

void Shoot(benchmark::State& state, bool ours)
{
    RayField* field = GetField(state);
    if (field == nullptr)
        return;
    Vector3f origin(0, 1, 0);
    float length = kRayLength;
    int hitmax = kHitMax, repeats = kRepeats;
    void* arguments[] = {
        ours ? (void*)field->rays : (void*)field->own, &origin, field->directions, &length, &hitmax, &repeats};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* shot = mono_runtime_invoke(ours ? field->ours : field->peer, nullptr, arguments, &exception);
        if (exception != nullptr || shot == nullptr || *static_cast<int*>(mono_object_unbox(shot)) != kRepeats)
        {
            state.SkipWithError("a shot missed or threw");
            return;
        }
    }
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

// One 50 Hz step of 100 walking motors; "step_share" is the part of the
// 20 ms step they take.
void MotorStep(benchmark::State& state)
{
    RayField* field = GetField(state);
    if (field == nullptr)
        return;
    void* arguments[] = {field->motors};
    int onGround = 0;
    for (auto _ : state)
    {
        field->clock.Advance(kFixedStep);
        field->time->Update();
        MonoObject* exception = nullptr;
        MonoObject* grounded = mono_runtime_invoke(field->step, nullptr, arguments, &exception);
        if (exception != nullptr || grounded == nullptr)
        {
            state.SkipWithError("a motor step threw");
            return;
        }
        onGround = *static_cast<int*>(mono_object_unbox(grounded));
    }
    // Flat ground: every motor walks on it, none falls.
    state.counters["grounded"] = onGround;
    state.counters["step_share"] = benchmark::Counter((double)state.iterations() * kFixedStep,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(MotorStep)->Unit(benchmark::kMillisecond);

// The player's benchmarks: the fixtures' PlayerBenchmark set up once, over
// the ray field's runtime and managers (and an input manager with the default
// axes, which the input controller reads).
struct PlayerField
{
    MonoMethod* frames = nullptr;
    MonoMethod* spawnOurs = nullptr;
    MonoMethod* spawnPeer = nullptr;
    MonoMethod* spawnBound = nullptr;
    MonoMethod* clear = nullptr;
};

const int kFramesPerCall = 100;
const int kSpawned = 8;
const double kFrameSeconds = 1.0 / 60.0;

PlayerField* GetPlayerField(benchmark::State& state)
{
    return FieldOnce<PlayerField>(
        state, "the player could not be made",
        [&]() -> PlayerField*
        {
            EnsureInputManager();
            FixtureClass fixture("PlayerBenchmark");
            MonoMethod* setup = fixture.Find("Setup", 0);
            PlayerField field{fixture.Find("Frames", 1), fixture.Find("SpawnOurs", 1), fixture.Find("SpawnPeer", 1),
                              fixture.Find("SpawnBound", 1), fixture.Find("Clear", 0)};
            if (!AllFound(state, "player",
                          {setup, field.frames, field.spawnOurs, field.spawnPeer, field.spawnBound, field.clear}) ||
                !RunSetups(state, "the player's set-up failed", {setup}))
                return nullptr;
            return new PlayerField(field);
        });
}

int InvokeCount(benchmark::State& state, MonoMethod* method, int count)
{
    void* arguments[] = {&count};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr || result == nullptr)
    {
        state.SkipWithError("a player call threw");
        return -1;
    }
    return *static_cast<int*>(mono_object_unbox(result));
}

// The local player's per-frame scripts; "frame_share" is the part of a
// 60 Hz frame one frame of them takes.
void PlayerFrame(benchmark::State& state)
{
    PlayerField* field = GetPlayerField(state);
    if (field == nullptr)
        return;
    for (auto _ : state)
    {
        if (InvokeCount(state, field->frames, kFramesPerCall) != 4)
            return;
    }
    state.counters["frame_share"] = benchmark::Counter((double)state.iterations() * kFramesPerCall * kFrameSeconds,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlayerFrame)->Unit(benchmark::kMicrosecond);

// Eight characters spawned in one frame; "frames" is the number of 60 Hz
// frames the spawning takes. The copies go between iterations.
void Spawn(benchmark::State& state, MonoMethod* PlayerField::*spawn)
{
    PlayerField* field = GetPlayerField(state);
    if (field == nullptr)
        return;
    for (auto _ : state)
    {
        if (InvokeCount(state, field->*spawn, kSpawned) != kSpawned)
        {
            state.SkipWithError("a spawn failed");
            return;
        }
        state.PauseTiming();
        MonoObject* exception = nullptr;
        mono_runtime_invoke(field->clear, nullptr, nullptr, &exception);
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter((double)state.iterations() * kFrameSeconds,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SpawnEight_Ours(benchmark::State& state)
{
    Spawn(state, &PlayerField::spawnOurs);
}
BENCHMARK(SpawnEight_Ours)->Unit(benchmark::kMillisecond);

// The spawn's own steps written by hand (the spawners collected, the record
// restored): the fair peer.
void SpawnEight_Peer(benchmark::State& state)
{
    Spawn(state, &PlayerField::spawnPeer);
}
BENCHMARK(SpawnEight_Peer)->Unit(benchmark::kMillisecond);

// The copies made and named directly, without the steps a spawn must also
// take: a lower bound.
void SpawnEight_Bound(benchmark::State& state)
{
    Spawn(state, &PlayerField::spawnBound);
}
BENCHMARK(SpawnEight_Bound)->Unit(benchmark::kMillisecond);

// Player saves: one save of a character with 30 slots ("frame_share" is the
// part of a 60 Hz frame it takes), and a record's eleven keys written by the
// save against the same eleven preference calls made directly.
struct SaveField
{
    MonoMethod* save = nullptr;
    MonoMethod* ours = nullptr;
    MonoMethod* peer = nullptr;
};

const int kSavesPerCall = 20;

SaveField* GetSaveField(benchmark::State& state)
{
    return FieldOnce<SaveField>(
        state, "the saved character could not be made",
        [&]() -> SaveField*
        {
            FixtureClass fixture("SaveBenchmark");
            MonoMethod* setup = fixture.Find("Setup", 0);
            SaveField field{fixture.Find("SaveOnce", 1), fixture.Find("WriteOurs", 1), fixture.Find("WritePeer", 1)};
            if (!AllFound(state, "save", {setup, field.save, field.ours, field.peer}) ||
                !RunSetups(state, "the save's set-up failed", {setup}))
                return nullptr;
            return new SaveField(field);
        });
}

void SavePlayer30Slots(benchmark::State& state)
{
    SaveField* field = GetSaveField(state);
    if (field == nullptr)
        return;
    for (auto _ : state)
    {
        if (InvokeCount(state, field->save, kSavesPerCall) != kSavesPerCall)
            return;
    }
    state.counters["frame_share"] = benchmark::Counter((double)state.iterations() * kSavesPerCall * kFrameSeconds,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SavePlayer30Slots)->Unit(benchmark::kMicrosecond);

void WriteRecord(benchmark::State& state, bool ours)
{
    SaveField* field = GetSaveField(state);
    if (field == nullptr)
        return;
    for (auto _ : state)
    {
        if (InvokeCount(state, ours ? field->ours : field->peer, kSavesPerCall) != kSavesPerCall)
            return;
    }
}

void WriteRecord_Ours(benchmark::State& state)
{
    WriteRecord(state, true);
}
BENCHMARK(WriteRecord_Ours)->Unit(benchmark::kMicrosecond);

void WriteRecord_Peer(benchmark::State& state)
{
    WriteRecord(state, false);
}
BENCHMARK(WriteRecord_Peer)->Unit(benchmark::kMicrosecond);

// The living world's benchmarks: the fixtures' WorldBenchmark set up once
// over the ray field's runtime and managers, with ten players tagged here
// (scripts cannot tag objects) among the characters.
struct WorldField
{
    MonoMethod* aiOurs = nullptr;
    MonoMethod* aiPeer = nullptr;
    MonoMethod* carOurs = nullptr;
    MonoMethod* carPeer = nullptr;
};

const int kWorldPlayers = 10;
const int kWorldFramesPerCall = 10;
const int kCarStepsPerCall = 100;

WorldField* GetWorldField(benchmark::State& state)
{
    return FieldOnce<WorldField>(
        state, "the world could not be made",
        [&]() -> WorldField*
        {
            const int playerTag = GetTagManager().StringToTag("Player");
            for (int i = 0; i < kWorldPlayers; ++i)
            {
                Vantu::GameObject* player = CreateGameObject("Tagged Player", "Transform", nullptr);
                player->GetTransform()->SetPosition(
                    Vector3f(-62.0f + 6.0f * (float)i, 0, (float)(i % 3) * 6.0f - 6.0f));
                player->SetTag((uint16_t)playerTag);
            }
            FixtureClass fixture("WorldBenchmark");
            MonoMethod* setupAI = fixture.Find("SetupAI", 0);
            MonoMethod* setupCar = fixture.Find("SetupCar", 0);
            WorldField field{fixture.Find("AIFramesOurs", 1), fixture.Find("AIFramesPeer", 1),
                             fixture.Find("CarStepsOurs", 1), fixture.Find("CarStepsPeer", 1)};
            if (!AllFound(state, "world",
                          {setupAI, setupCar, field.aiOurs, field.aiPeer, field.carOurs, field.carPeer}) ||
                !RunSetups(state, "the world's set-up failed", {setupAI, setupCar}))
                return nullptr;
            return new WorldField(field);
        });
}

// count frames (or steps) per call; "frame_share" is the part of a 60 Hz
// frame one of them takes.
void WorldRun(benchmark::State& state, MonoMethod* WorldField::*method, int count)
{
    WorldField* field = GetWorldField(state);
    if (field == nullptr)
        return;
    for (auto _ : state)
    {
        if (InvokeCount(state, field->*method, count) <= 0)
        {
            state.SkipWithError("a world call failed");
            return;
        }
    }
    state.counters["frame_share"] = benchmark::Counter((double)state.iterations() * count * kFrameSeconds,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void AIFrame_Ours(benchmark::State& state)
{
    WorldRun(state, &WorldField::aiOurs, kWorldFramesPerCall);
}
BENCHMARK(AIFrame_Ours)->Unit(benchmark::kMicrosecond);

void AIFrame_Peer(benchmark::State& state)
{
    WorldRun(state, &WorldField::aiPeer, kWorldFramesPerCall);
}
BENCHMARK(AIFrame_Peer)->Unit(benchmark::kMicrosecond);

void CarStep_Ours(benchmark::State& state)
{
    WorldRun(state, &WorldField::carOurs, kCarStepsPerCall);
}
BENCHMARK(CarStep_Ours)->Unit(benchmark::kMicrosecond);

void CarStep_Peer(benchmark::State& state)
{
    WorldRun(state, &WorldField::carPeer, kCarStepsPerCall);
}
BENCHMARK(CarStep_Peer)->Unit(benchmark::kMicrosecond);
// Using items: the fixtures' UsingBenchmark set up once over the ray field's
// runtime and managers. One 8-bullet shot into the field's 200 colliders
// ("per_shot" is the time of one shot); one explosion among 100 colliders
// ("frame_share" is the part of a 60 Hz frame it takes); the placed-object
// save texts of 500 objects. Each against a plain loop doing the same work.
struct UsingField
{
    MonoMethod* shotOurs = nullptr;
    MonoMethod* shotPeer = nullptr;
    MonoMethod* blastOurs = nullptr;
    MonoMethod* blastPeer = nullptr;
    MonoMethod* textsOurs = nullptr;
    MonoMethod* textsPeer = nullptr;
};

const int kShotsPerCall = 10;
const int kBlastsPerCall = 2;
const int kTextsPerCall = 2;

UsingField* GetUsingField(benchmark::State& state)
{
    return FieldOnce<UsingField>(state, "the item benchmarks could not be set up",
                                 [&]() -> UsingField*
                                 {
                                     FixtureClass fixture("UsingBenchmark");
                                     MonoMethod* setup = fixture.Find("Setup", 0);
                                     UsingField field{
                                         fixture.Find("ShotsOurs", 1),     fixture.Find("ShotsPeer", 1),
                                         fixture.Find("BlastsOurs", 1),    fixture.Find("BlastsPeer", 1),
                                         fixture.Find("SaveTextsOurs", 1), fixture.Find("SaveTextsPeer", 1)};
                                     if (!AllFound(state, "item",
                                                   {setup, field.shotOurs, field.shotPeer, field.blastOurs,
                                                    field.blastPeer, field.textsOurs, field.textsPeer}) ||
                                         !RunSetups(state, "the item benchmark's set-up failed", {setup}))
                                         return nullptr;
                                     return new UsingField(field);
                                 });
}

void UsingRun(benchmark::State& state, MonoMethod* UsingField::*method, int count)
{
    UsingField* field = GetUsingField(state);
    if (field == nullptr)
        return;
    for (auto _ : state)
    {
        if (InvokeCount(state, field->*method, count) != count)
        {
            state.SkipWithError("an item call failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void Shot8_Ours(benchmark::State& state)
{
    UsingRun(state, &UsingField::shotOurs, kShotsPerCall);
    state.counters["per_shot"] = benchmark::Counter((double)state.iterations() * kShotsPerCall,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Shot8_Ours)->Unit(benchmark::kMicrosecond);

void Shot8_Peer(benchmark::State& state)
{
    UsingRun(state, &UsingField::shotPeer, kShotsPerCall);
}
BENCHMARK(Shot8_Peer)->Unit(benchmark::kMicrosecond);

void Explosion100_Ours(benchmark::State& state)
{
    UsingRun(state, &UsingField::blastOurs, kBlastsPerCall);
    state.counters["frame_share"] = benchmark::Counter((double)state.iterations() * kBlastsPerCall * kFrameSeconds,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Explosion100_Ours)->Unit(benchmark::kMicrosecond);

void Explosion100_Peer(benchmark::State& state)
{
    UsingRun(state, &UsingField::blastPeer, kBlastsPerCall);
}
BENCHMARK(Explosion100_Peer)->Unit(benchmark::kMicrosecond);

void PlacedSaveTexts_Ours(benchmark::State& state)
{
    UsingRun(state, &UsingField::textsOurs, kTextsPerCall);
}
BENCHMARK(PlacedSaveTexts_Ours)->Unit(benchmark::kMicrosecond);

void PlacedSaveTexts_Peer(benchmark::State& state)
{
    UsingRun(state, &UsingField::textsPeer, kTextsPerCall);
}
BENCHMARK(PlacedSaveTexts_Peer)->Unit(benchmark::kMicrosecond);
// The canvas screens over the same runtime: a HUD frame with the inventory
// panel open over 30 unchanged slots ("frame_share" of a 60 Hz frame), a
// rebuild of those 30 slots, and a recipe list of 20 rebuilt against the
// same rows made and placed in a plain loop.
struct ScreensField
{
    MonoMethod* hudFrames = nullptr;
    MonoMethod* gridRebuilds = nullptr;
    MonoMethod* gridPeer = nullptr;
    MonoMethod* listOurs = nullptr;
    MonoMethod* listPeer = nullptr;
};

const int kHudFramesPerCall = 20;
const int kRebuildsPerCall = 1;

ScreensField* GetScreensField(benchmark::State& state)
{
    return FieldOnce<ScreensField>(
        state, "the screen benchmarks could not be set up",
        [&]() -> ScreensField*
        {
            EnsureInputManager();
            // A rebuild destroys the rows it replaces at the end of the frame.
            if (GetManagerSlot(kDelayedCallManagerSlot) == nullptr)
                SetManagerSlot(kDelayedCallManagerSlot, MakeLiveObject<DelayedCallManager>());
            FixtureClass fixture("ScreensBenchmark");
            MonoMethod* setup = fixture.Find("Setup", 0);
            ScreensField field{fixture.Find("HudFrames", 1), fixture.Find("GridRebuilds", 1),
                               fixture.Find("GridRebuildsPeer", 1), fixture.Find("RecipeListOurs", 1),
                               fixture.Find("RecipeListPeer", 1)};
            if (!AllFound(
                    state, "screen",
                    {setup, field.hudFrames, field.gridRebuilds, field.gridPeer, field.listOurs, field.listPeer}) ||
                !RunSetups(state, "the screen benchmark's set-up failed", {setup}))
                return nullptr;
            return new ScreensField(field);
        });
}

// Each call is one frame: the rows a rebuild replaced go at its end, as the
// player's frame destroys them.
void ScreensRun(benchmark::State& state, MonoMethod* ScreensField::*method, int count)
{
    ScreensField* field = GetScreensField(state);
    if (field == nullptr)
        return;
    TimeManager& time = *GetField(state)->time;
    for (auto _ : state)
    {
        if (InvokeCount(state, field->*method, count) != count)
        {
            state.SkipWithError("a screen call failed");
            return;
        }
        time.Update();
        GetDelayedCallManager().Update(~DelayedCallManager::kRunOnClearAll);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void HUDFrame30Slots(benchmark::State& state)
{
    ScreensRun(state, &ScreensField::hudFrames, kHudFramesPerCall);
    state.counters["frame_share"] = benchmark::Counter((double)state.iterations() * kHudFramesPerCall * kFrameSeconds,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(HUDFrame30Slots)->Unit(benchmark::kMicrosecond);

void GridRebuild30Slots_Ours(benchmark::State& state)
{
    ScreensRun(state, &ScreensField::gridRebuilds, kRebuildsPerCall);
}
BENCHMARK(GridRebuild30Slots_Ours)->Unit(benchmark::kMicrosecond);

void GridRebuild30Slots_Peer(benchmark::State& state)
{
    ScreensRun(state, &ScreensField::gridPeer, kRebuildsPerCall);
}
BENCHMARK(GridRebuild30Slots_Peer)->Unit(benchmark::kMicrosecond);

void RecipeList20_Ours(benchmark::State& state)
{
    ScreensRun(state, &ScreensField::listOurs, kRebuildsPerCall);
}
BENCHMARK(RecipeList20_Ours)->Unit(benchmark::kMicrosecond);

void RecipeList20_Peer(benchmark::State& state)
{
    ScreensRun(state, &ScreensField::listPeer, kRebuildsPerCall);
}
BENCHMARK(RecipeList20_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
