/*
 * Checks that the bounds helpers for a game object answer in the object's own space, even after
 * its parent was moved, turned and scaled, and that they answer false with a zeroed box when there
 * is nothing to measure. The fixture can give an object a mesh, a filter and a renderer; the
 * mesh's box is then the one expected back. Objects are remembered by id and meshes by pointer,
 * for the cleanup after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"

namespace
{
class CameraRendererBounds : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        // An id whose object is already gone, such as a child destroyed along with its parent,
        // resolves to null and is skipped. The meshes go last, after the components that refer to
        // them.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
    }
    Vantu::GameObject& Make(const char* name)
    {
        Vantu::GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    BaseRenderer* AddRenderer(Vantu::GameObject& gameObject, const AABB& localBounds)
    {
        std::string error;
        // The mesh renderer bounds itself by the mesh its filter hands it.
        Mesh* mesh = MakeLiveObject<Mesh>();
        m_Meshes.push_back(mesh);
        mesh->SetBounds(localBounds);
        MeshFilter* filter = static_cast<MeshFilter*>(AddComponentByName(gameObject, "MeshFilter", &error));
        BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(AddComponentByName(gameObject, "MeshRenderer", &error));
        EXPECT_NE(renderer, nullptr) << error;
        // The filter needs its mesh before the next call can pass it on, and the renderer must
        // already be on the object to receive it.
        filter->SetMeshPPtr(PPtr<Mesh>(mesh));
        filter->AssignMeshToRenderers();
        return renderer;
    }

private:
    std::vector<int> m_Objects;
    std::vector<Mesh*> m_Meshes;
};
}  // namespace

TEST_F(CameraRendererBounds, BoundsInTheObjectsOwnSpaceFollowTheTransform)
{
    Vantu::GameObject& parent = Make("parent");
    Vantu::GameObject& child = Make("child");
    child.GetTransform()->SetParent(parent.GetTransform(), false);
    const AABB local{Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.25f, 2.0f)};
    BaseRenderer* renderer = AddRenderer(child, local);
    AABB world;
    renderer->GetWorldAABB(world);

    // The parent moves after the renderer's last refresh: the answer must
    // come from the renderer's current world matrix, not the cached one.
    parent.GetTransform()->SetLocalScale(Vector3f(3.0f, 1.0f, 2.0f));
    parent.GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    parent.GetTransform()->SetLocalPosition(Vector3f(-4.0f, 1.0f, 0.0f));
    AABB bounds;
    ASSERT_TRUE(GetRendererWorldAABB(child, bounds));
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(bounds.m_Center[axis], local.m_Center[axis], 1e-5f);
        EXPECT_NEAR(bounds.m_Extent[axis], local.m_Extent[axis], 1e-5f);
    }
    renderer->GetWorldAABB(world);
    // The local z extent of 2 is doubled by the parent's z scale, and the quarter turn lays it
    // along world x: 2 * 2 = 4.
    EXPECT_NEAR(world.m_Extent.x, 2.0f * 2.0f, 1e-4f) << "the world box took the parent's turn and scale";
    ASSERT_TRUE(GetRendererLocalAABB(child, bounds));
    EXPECT_NEAR(bounds.m_Extent.z, 2.0f, 1e-5f);
}

TEST_F(CameraRendererBounds, NoRendererOrEmptyBoundsAnswerFalseWithAZeroBox)
{
    Vantu::GameObject& bare = Make("bare");
    Vantu::GameObject& empty = Make("empty");
    AddRenderer(empty, AABB::zero);
    for (Vantu::GameObject* gameObject : {&bare, &empty})
    {
        // Starts as ones, so the zeros checked below show that the call writes the box even when
        // it answers false.
        AABB bounds{Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f)};
        EXPECT_FALSE(GetRendererLocalAABB(*gameObject, bounds));
        EXPECT_EQ(bounds.m_Center.x, 0.0f);
        EXPECT_EQ(bounds.m_Extent.y, 0.0f);
    }
}
