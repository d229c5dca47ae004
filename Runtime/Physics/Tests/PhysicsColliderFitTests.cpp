/*
 * Checks that PostReset fits box, sphere and capsule colliders to the local bounds of a renderer
 * on the same object, and falls back to fixed defaults when there are no usable bounds. The
 * fixture builds an object whose mesh supplies known bounds, then moves, turns and scales it, so a
 * fit made in world space would give other numbers. Each test adds colliders to such objects,
 * calls PostReset and reads the fitted values back.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

namespace
{
class PhysicsColliderFit : public PhysicsWorldTest
{
protected:
    ~PhysicsColliderFit() override
    {
        // The fixture keeps its own list of the meshes it made and destroys them here, after
        // TearDown and before the base class's destructor runs.
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
    }
    // A mesh renderer whose local bounds are given, on an object that is
    // rotated and scaled after the renderer last refreshed its world data:
    // the fit must see the renderer's current matrix.
    Vantu::GameObject& MakeWithRenderer(const AABB& localBounds)
    {
        Vantu::GameObject& gameObject = Make("fitted");
        std::string error;
        // The mesh renderer bounds itself by the mesh its filter hands it.
        Mesh* mesh = MakeLiveObject<Mesh>();
        m_Meshes.push_back(mesh);
        mesh->SetBounds(localBounds);
        MeshFilter* filter = static_cast<MeshFilter*>(AddComponentByName(gameObject, "MeshFilter", &error));
        EXPECT_NE(filter, nullptr) << error;
        Vantu::Component* component = AddComponentByName(gameObject, "MeshRenderer", &error);
        EXPECT_NE(component, nullptr) << error;
        BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(component);
        EXPECT_NE(renderer, nullptr);
        // The EXPECT checks above don't stop the function, and ASSERT can't be used in one that
        // returns a value, so this guard keeps a failed lookup from being dereferenced.
        if (renderer != nullptr && filter != nullptr)
        {
            filter->SetMeshPPtr(PPtr<Mesh>(mesh));
            filter->AssignMeshToRenderers();
            AABB world;
            // The result is dropped on purpose: the call makes the renderer work out its world
            // data before the transform changes below.
            renderer->GetWorldAABB(world);
        }
        Transform& transform = *gameObject.GetTransform();
        // Uneven scale plus a 45 degree turn about z makes a wrong space visible: from kBounds the
        // world box would be about 5.4 wide in x, not 0.8.
        transform.SetLocalScale(Vector3f(2.0f, 3.0f, 0.5f));
        transform.SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.38268343f, 0.92387953f));
        transform.SetLocalPosition(Vector3f(5.0f, -1.0f, 2.0f));
        return gameObject;
    }
    std::vector<Mesh*> m_Meshes;
};

// Centre, then half extents, which differ on each axis. The box size is twice them, the sphere
// radius is the largest (1.0), and the capsule takes y as its axis, with height 2 x 1.0 and radius
// max(0.4, 0.3).
const AABB kBounds{Vector3f(0.25f, 1.0f, -0.5f), Vector3f(0.4f, 1.0f, 0.3f)};

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(actual[axis], expected[axis], 1e-5f) << "axis " << axis;
}
}  // namespace

TEST_F(PhysicsColliderFit, PrimitivesFitTheRendererBoundsInTheirOwnSpace)
{
    Vantu::GameObject& boxObject = MakeWithRenderer(kBounds);
    BoxCollider& box = Add<BoxCollider>(boxObject);
    box.Reset();
    box.PostReset();
    ExpectNear(box.GetSize(), Vector3f(0.8f, 2.0f, 0.6f));
    ExpectNear(box.GetCenter(), kBounds.m_Center);

    Vantu::GameObject& sphereObject = MakeWithRenderer(kBounds);
    SphereCollider& sphere = Add<SphereCollider>(sphereObject);
    sphere.Reset();
    sphere.PostReset();
    EXPECT_NEAR(sphere.GetRadius(), 1.0f, 1e-5f);
    ExpectNear(sphere.GetCenter(), kBounds.m_Center);

    Vantu::GameObject& capsuleObject = MakeWithRenderer(kBounds);
    CapsuleCollider& capsule = Add<CapsuleCollider>(capsuleObject);
    capsule.PostReset();
    EXPECT_NEAR(capsule.GetRadius(), 0.4f, 1e-5f);
    EXPECT_NEAR(capsule.GetHeight(), 2.0f, 1e-5f);
    EXPECT_EQ(capsule.GetDirection(), 1);
    ExpectNear(capsule.GetCenter(), kBounds.m_Center);
}

TEST_F(PhysicsColliderFit, WithoutUsableBoundsTheDefaultsHold)
{
    // No renderer, and a renderer whose bounds are empty.
    Vantu::GameObject* objects[] = {&Make("bare"), &MakeWithRenderer(AABB::zero)};
    for (Vantu::GameObject* gameObject : objects)
    {
        BoxCollider& box = Add<BoxCollider>(*gameObject);
        // Neither 3 nor the capsule's 7 below is a default, so the checks pass only if PostReset
        // itself overwrites the earlier value; Reset isn't called here.
        box.SetSize(Vector3f(3.0f, 3.0f, 3.0f));
        box.PostReset();
        ExpectNear(box.GetSize(), Vector3f(1.0f, 1.0f, 1.0f));
        ExpectNear(box.GetCenter(), Vector3f(0.0f, 0.0f, 0.0f));

        SphereCollider& sphere = Add<SphereCollider>(*gameObject);
        sphere.SetRadius(3.0f);
        sphere.PostReset();
        EXPECT_EQ(sphere.GetRadius(), 0.5f);

        CapsuleCollider& capsule = Add<CapsuleCollider>(*gameObject);
        capsule.SetHeight(7.0f);
        capsule.PostReset();
        EXPECT_EQ(capsule.GetRadius(), 0.5f);
        EXPECT_EQ(capsule.GetHeight(), 1.0f);
        EXPECT_EQ(capsule.GetDirection(), 1);
    }
}
