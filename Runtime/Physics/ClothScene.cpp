/*
 * Keeps one cloth scene in static state, creates it on demand and steps it with the frame's delta
 * time. UpdateCloth updates the skinned meshes first, releases the scene if it holds no actor,
 * then simulates and passes the results to each actor's cloth. FinishClothUpdate belongs after it:
 * it waits for the dispatcher's jobs and then finishes the renderers that UpdateCloth collected in
 * the shared list.
 */
#include "Runtime/Physics/ClothScene.h"

#include <vector>

#include "Platform/PhysicsKit/PhysicsKitCloth.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
// Each cloth of the scene is one engine job; the wait runs jobs meanwhile.
class ClothJobDispatcher final : public PhysicsKitClothTaskDispatcher
{
public:
    void submit(void (*run)(void*, uint32_t), void* context, uint32_t count) override
    {
        // Both fields are stored before scheduling because RunOne reads them on the job side; a
        // second batch would overwrite them, so the earlier one must be waited for first.
        m_Run = run;
        m_Context = context;
        // Without the job system (tools, tests) the cloths step right here.
        if (GetJobScheduler() == nullptr)
        {
            for (uint32_t i = 0; i < count; ++i)
                run(context, i);
            return;
        }
        ScheduleJobForEach(m_Fence, &RunOne, this, count);
    }
    void wait() override { SyncJobFence(m_Fence); }

private:
    static void RunOne(void* self, uint32_t index)
    {
        ClothJobDispatcher* dispatcher = static_cast<ClothJobDispatcher*>(self);
        dispatcher->m_Run(dispatcher->m_Context, index);
    }
    void (*m_Run)(void*, uint32_t) = nullptr;
    void* m_Context = nullptr;
    JobFence m_Fence;
};

struct ClothState
{
    PhysicsKitClothScene* scene = nullptr;
    ClothJobDispatcher dispatcher;
    std::vector<SkinnedMeshRenderer*> skinnedRenderers;
};
ClothState& GetClothState()
{
    static ClothState s_State;
    return s_State;
}
}  // namespace

PhysicsKitClothScene* GetOrCreateClothScene()
{
    ClothState& state = GetClothState();
    if (state.scene != nullptr)
        return state.scene;
    PhysicsKitPhysics* physics = GetPxPhysics();
    if (physics == nullptr)
        return nullptr;
    // Gravity is read only here: a later change in the manager does not reach a scene that already
    // exists.
    const Vector3f gravity =
        GetPhysicsManagerPtr() != nullptr ? GetPhysicsManager().GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
    state.scene = physics->createClothScene({gravity.x, gravity.y, gravity.z});
    state.scene->setTaskDispatcher(&state.dispatcher);
    return state.scene;
}

PhysicsKitClothScene* GetClothScene()
{
    return GetClothState().scene;
}

void ReleaseClothScene()
{
    ClothState& state = GetClothState();
    if (state.scene == nullptr)
        return;
    state.scene->release();
    state.scene = nullptr;
}

void PhysicsManager::UpdateCloth()
{
    ClothState& state = GetClothState();
    if (state.scene == nullptr)
        return;
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(0, &state.skinnedRenderers);
    // Counted after the skinned update, which still runs in the frame that releases the scene.
    if (state.scene->getNbActors() == 0)
    {
        ReleaseClothScene();
        return;
    }
    const float deltaTime = GetTimeManager().GetDeltaTime();
    // Written as a negated test so that a NaN delta is skipped along with zero and negative ones.
    if (!IsRuntimePlaying() || !(deltaTime > 0.0f))
        return;
    state.scene->simulate(deltaTime);
    state.scene->fetchResults(true);
    // The list lives on the stack for the usual counts.
    PhysicsKitCloth* local[248];
    std::vector<PhysicsKitCloth*> heap;
    const uint32_t count = state.scene->getNbActors();
    PhysicsKitCloth** actors = local;
    // With 248 actors the stack array is just full; 249 go to the vector, which must live until
    // the loop below ends.
    if (count > 248)
    {
        heap.resize(count);
        actors = heap.data();
    }
    state.scene->getActors(actors, count);
    for (uint32_t i = 0; i < count; ++i)
        if (Vantu::Cloth* cloth = static_cast<Vantu::Cloth*>(actors[i]->userData))
            cloth->UpdateSkinnedMeshFromSimulation();
}

void PhysicsManager::FinishClothUpdate()
{
    ClothState& state = GetClothState();
    state.dispatcher.wait();
    SkinnedMeshRenderer::FinishSkinnedMeshes(state.skinnedRenderers);
}
