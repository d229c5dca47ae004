/*
 * Tests how a filter's mesh reaches the other components on its game object, and how an older
 * field name maps to the present one. The fixture builds a game object whose filter holds a mesh
 * before a test adds a component, so the tests can see that joining alone hands the mesh over.
 * They then change the state and trigger the hand-over again.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/LegacyParticles/MeshParticleEmitter.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"

namespace
{
struct MeshFilterHandOver : ::testing::Test
{
    ScopedMesh mesh;
    Vantu::GameObject* gameObject = nullptr;
    MeshFilter* filter = nullptr;

    void SetUp() override
    {
        gameObject = CreateGameObject("Filtered", "Transform", "MeshFilter", nullptr);
        ASSERT_NE(gameObject, nullptr);
        filter = static_cast<MeshFilter*>(gameObject->GetComponentExactClassID(ClassID(MeshFilter)));
        ASSERT_NE(filter, nullptr);
        filter->SetMeshPPtr(PPtr<Mesh>(mesh.mesh));
    }
    // TearDown runs before the fixture's members are destroyed, so the game object goes before the
    // mesh its filter refers to.
    void TearDown() override { DestroyObjectHighLevel(gameObject); }

    template <class T>
    T* Add(int classID)
    {
        std::string error;
        Vantu::Component* added = AddComponent(*gameObject, classID, nullptr, &error);
        // The ASSERT macros need a void function, so this one records a failure and callers check
        // the pointer themselves.
        EXPECT_NE(added, nullptr) << error;
        return static_cast<T*>(added);
    }
};
}  // namespace

TEST_F(MeshFilterHandOver, JoiningRendererGetsTheMeshOnce)
{
    MeshRenderer* renderer = Add<MeshRenderer>(ClassID(MeshRenderer));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetSharedMesh().GetInstanceID(), mesh->GetInstanceID());
    EXPECT_EQ(renderer->GetCachedMesh(), mesh.mesh);
    EXPECT_EQ(mesh->GetObjectUsers().GetLinkCount(), 1u);
    uint32_t sets = renderer->GetSharedMeshSetCount();
    // Equal references: no second set.
    filter->AssignMeshToRenderers();
    EXPECT_EQ(renderer->GetSharedMeshSetCount(), sets);
    // An empty reference is handed over too: the renderer's ID falls to 0 and its link in the
    // mesh's user list goes.
    filter->SetMeshPPtr(PPtr<Mesh>());
    filter->AssignMeshToRenderers();
    EXPECT_EQ(renderer->GetSharedMesh().GetInstanceID(), 0);
    EXPECT_EQ(mesh->GetObjectUsers().GetLinkCount(), 0u);
}

TEST_F(MeshFilterHandOver, EmitterGetsTheMeshDirectly)
{
    MeshParticleEmitter* emitter = Add<MeshParticleEmitter>(ClassID(MeshParticleEmitter));
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->m_Mesh, mesh->GetInstanceID());
    // Clearing the ID first proves that OnAfterLoad hands the mesh over again.
    emitter->m_Mesh = 0;
    filter->OnAfterLoad(0);
    EXPECT_EQ(emitter->m_Mesh, mesh->GetInstanceID());
}

TEST(MeshFilter, OlderFieldNameLodMeshReadsIntoMesh)
{
    EnsureEngineClassesInitialized();
    EXPECT_TRUE(IsRenamedField("MeshFilter", "m_Mesh", "m_LodMesh"));
    // The rename belongs to one class, so the same pair of names must not match for another.
    EXPECT_FALSE(IsRenamedField("MeshRenderer", "m_Mesh", "m_LodMesh"));
}
