#pragma once

// Legacy particle components on game objects made and destroyed by one test,
// with every shared stream started at its seed.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/MeshParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/LegacyParticles/WorldParticleCollider.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Modules/GlobalCallbacks.h"

class LegacyParticlesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        m_WasPlaying = IsRuntimePlaying();
        SetIsRuntimePlaying(true);
        // The level-load list restarts every legacy stream.
        RunGlobalCallbacks(kAfterSingleLevelLoadCallbacks);
    }
    void TearDown() override
    {
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        Renderer::ProcessPendingRenderers();
        SetIsRuntimePlaying(m_WasPlaying);
    }
    // An active game object with a transform and the named components.
    template <class... Names>
    Vantu::GameObject& Make(Names... names)
    {
        Vantu::GameObject* object = CreateGameObject("Legacy", "Transform", names..., nullptr);
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }
    template <class T>
    static T& Get(Vantu::GameObject& object)
    {
        return *static_cast<T*>(object.GetComponentExactClassID(T::kClassID));
    }
    // A one-size emitter of a fixed rate and energy.
    static EllipsoidParticleEmitter& Steady(Vantu::GameObject& object, float rate, float energy)
    {
        EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(object);
        emitter.m_MinEmission = emitter.m_MaxEmission = rate;
        emitter.m_MinEnergy = emitter.m_MaxEnergy = energy;
        return emitter;
    }

    std::vector<int> m_Objects;
    bool m_WasPlaying = false;
};

inline void ExpectNear3(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what = "")
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}
