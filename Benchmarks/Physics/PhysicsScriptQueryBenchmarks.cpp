// A script's ray casts against the same casts made natively: what the game
// pays for asking the physics scene from C# (the call, the hit record, the
// collider's wrapper) on top of the query itself.
#include <benchmark/benchmark.h>

#include <vector>

#include "Benchmarks/Physics/PhysicsBenchmarkManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace
{
const int kColumns = 40;
const int kRows = 25;  // 1,000 boxes
// Ten passes over the 1,000 cells. As 1,000 % 3 is 1, a cell gets a different offset on the next
// pass. Two offsets out of three hit, so 6,667 hits are expected.
const int kCasts = 10000;

// The rays the script loop casts, made the same way: straight down onto a
// cell, off its centre by 0, 0.375 or 0.75 (the last misses a unit box).
Vector3f RayOrigin(int i)
{
    // For i = 1042 the cell is 42 (column 2, row 1) and the offset is 0.375, so the ray starts at
    // (6.375, 5, 3.375).
    const int cell = i % (kColumns * kRows);
    const float offset = (float)(i % 3) * 0.375f;
    return Vector3f((float)(cell % kColumns) * 3.0f + offset, 5.0f, (float)(cell / kColumns) * 3.0f + offset);
}

int CastNatively(PhysicsManager& manager)
{
    int hits = 0;
    for (int i = 0; i < kCasts; ++i)
    {
        RaycastHit hit;
        hits += manager.Raycast(RayOrigin(i), Vector3f(0.0f, -1.0f, 0.0f), hit, ~0u, 50.0f) ? 1 : 0;
    }
    return hits;
}

// Builds the scene that both benchmarks use and makes sure the script and native loops agree
// before anything is timed.
class ScriptRaycastField
{
public:
    // SkipWithError doesn't leave the function, so a failure shows up as Ready() staying false,
    // and callers must test it. If the runtime doesn't start, no box is created and the destructor
    // has nothing to remove.
    explicit ScriptRaycastField(benchmark::State& state) : m_Manager(BenchmarkPhysicsManager())
    {
        if (!StartSharedScriptingRuntime())
        {
            state.SkipWithError("the script runtime did not start");
            return;
        }
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            Vantu::GameObject* gameObject = CreateGameObject("Box", "Transform", nullptr);
            gameObject->GetTransform()->SetPosition(
                Vector3f((float)(i % kColumns) * 3.0f, 0.0f, (float)(i / kColumns) * 3.0f));
            std::string error;
            AddComponent(*gameObject, ClassID(BoxCollider), nullptr, &error);
            m_Boxes.push_back(gameObject->GetInstanceID());
        }
        const int native = CastNatively(m_Manager);
        // A failed script call returns -1, which can't equal a native count, so it fails the
        // comparison below. Zero native hits are refused as well, because two empty results would
        // agree without proving anything. This call also runs the script method once before
        // timing.
        const int scripted = CastFromScript(nullptr);
        if (native == 0 || scripted != native)
            state.SkipWithError("the script's casts and the native casts hit differently");
        else
            m_Ready = true;
    }
    ~ScriptRaycastField()
    {
        for (int id : m_Boxes)
            DestroyObjectHighLevel(Object::IDToPointer(id));
    }

    bool Ready() const { return m_Ready; }
    PhysicsManager& Manager() { return m_Manager; }

    // Runs the whole loop of kCasts casts in one invocation and returns its hit count, or -1 if it
    // threw or returned nothing. The state may be null, in which case the caller has to report the
    // failure.
    int CastFromScript(benchmark::State* state)
    {
        ScriptingInvocation invocation(FixtureMethod("HotPathLoops", "CastRays"));
        invocation.arguments.AddInt(kCasts);
        ScriptingException* exception = nullptr;
        ScriptingObject* hits = invocation.Invoke(&exception);
        if (exception != nullptr || hits == nullptr)
        {
            if (state != nullptr)
                state->SkipWithError("the script's casts threw");
            return -1;
        }
        // The script returns a boxed int; unboxing gives a pointer to the value inside it.
        return *static_cast<const int32_t*>(ScriptingObjectUnbox(hits));
    }

private:
    PhysicsManager& m_Manager;
    std::vector<int> m_Boxes;
    bool m_Ready = false;
};

void ScriptRaycastField_Ours(benchmark::State& state)
{
    ScriptRaycastField field(state);
    if (!field.Ready())
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(field.CastFromScript(&state));
    state.SetItemsProcessed(int64_t(state.iterations()) * kCasts);
}
BENCHMARK(ScriptRaycastField_Ours)->Unit(benchmark::kMillisecond);

void ScriptRaycastField_Peer(benchmark::State& state)
{
    // The native side uses the same fixture, so it runs on the same boxes and after the same
    // check.
    ScriptRaycastField field(state);
    if (!field.Ready())
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(CastNatively(field.Manager()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kCasts);
}
BENCHMARK(ScriptRaycastField_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
