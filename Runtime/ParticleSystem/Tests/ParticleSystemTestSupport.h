#pragma once

// Particle systems on small scenes, and their stored form written by the
// engine's own writer and read back through each reading kind.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Startup/IPhysics.h"

// A physics module that answers only gravity.
class GravityOnlyPhysics : public IPhysics
{
public:
    explicit GravityOnlyPhysics(Vector3f gravity) : m_Gravity(gravity) {}
    bool GetGravity(Vector3f& gravity) override
    {
        gravity = m_Gravity;
        return true;
    }
    void* CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}

private:
    Vector3f m_Gravity;
};

// A scene of systems, with the runtime's playing state chosen by the test
// and restored after it. Defined here: the support library is also linked
// into programs without the test framework.
class ParticleSystemSceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousPlaying = IsRuntimePlaying();
        SetIsRuntimePlaying(false);
    }
    void TearDown() override { SetIsRuntimePlaying(m_PreviousPlaying); }

    // A system on an active game object of its own, not yet awake.
    ParticleSystem& MakeSystem(const char* name)
    {
        Vantu::GameObject& gameObject = m_Scene.MakeGameObject(name);
        ParticleSystem& system = m_Scene.Add<ParticleSystem>(gameObject);
        gameObject.SetActive(true);
        return system;
    }

    TestScene m_Scene;
    bool m_PreviousPlaying = false;
};

// The stream bytes of an object as the persistent manager writes them.
std::vector<uint8_t> WriteParticleSystem(ParticleSystem& system);
const TypeTree& ParticleSystemTree();
enum class ParticleReadKind
{
    Stream,
    Swapped,
    Safe,
};
// Reads bytes of the kind's byte order into the system.
void ReadParticleSystem(ParticleSystem& system, const std::vector<uint8_t>& bytes, ParticleReadKind kind);

// Walks the stored bytes along the tree: every leaf value with its node and
// offset, in order. False when the bytes end early.
bool WalkParticleSystemValues(const TypeTree& tree, const std::vector<uint8_t>& bytes,
                              const std::function<void(TypeTreeIterator, size_t offset, int size)>& leaf);
// The same bytes in the other byte order.
std::vector<uint8_t> SwapParticleSystemBytes(const TypeTree& tree, const std::vector<uint8_t>& bytes);
// The offset of the n-th leaf (0-based) whose path from the root's children
// ("InitialModule/startLifetime/maxCurve/m_Curve/size") matches.
size_t FindParticleSystemOffset(const TypeTree& tree, const std::vector<uint8_t>& bytes, const std::string& path,
                                int n = 0);
