/*
 * Gives each test a fresh physics manager in the global slot and helpers that build game objects
 * and remember them by instance ID. Teardown destroys those objects, puts the previous manager
 * back and then checks that the scene, which is shared between tests, holds no leftover actors.
 */
#pragma once

// A physics manager in its table slot and game objects with colliders, made
// and destroyed by one test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Physics/PhysicsManager.h"

class PhysicsWorldTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        ASSERT_NE(GetPhysicsScene(), nullptr);
        // The manager found here goes back into the slot in TearDown, so tests that run later see
        // the table unchanged.
        m_Previous = GetManagerFromTable(kPhysicsManagerSlot);
        manager = MakeLiveObject<PhysicsManager>();
        SetManagerSlot(kPhysicsManagerSlot, manager);
        manager->OnAfterLoad(0);
    }
    void TearDown() override
    {
        // IDs are looked up again because an object may already be gone, destroyed by the test
        // itself or along with its parent. The objects go while this test's manager is still in
        // the slot.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        SetManagerSlot(kPhysicsManagerSlot, m_Previous);
        DestroySingleObject(manager);
        if (PhysicsKitScene* scene = GetPhysicsScene())
        {
            EXPECT_EQ(scene->getNbActors(1 | 2), 0) << "every collider's actor went with it";
        }
    }

    Vantu::GameObject& Make(const char* name, Vantu::GameObject* parent = nullptr)
    {
        Vantu::GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(gameObject->GetInstanceID());
        // With false the child keeps its local values, so a position set afterwards is relative to
        // the parent.
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), false);
        return *gameObject;
    }
    template <class T>
    T& Add(Vantu::GameObject& gameObject)
    {
        std::string error;
        Vantu::Component* component = AddComponentByName(gameObject, T::GetClassStringStatic(), &error);
        EXPECT_NE(component, nullptr) << error;
        return *static_cast<T*>(component);
    }
    // A game object at a position with one collider of the type.
    template <class T>
    T& Place(const char* name, const Vector3f& position)
    {
        Vantu::GameObject& gameObject = Make(name);
        gameObject.GetTransform()->SetPosition(position);
        return Add<T>(gameObject);
    }

    PhysicsManager* manager = nullptr;

private:
    Object* m_Previous = nullptr;
    std::vector<int> m_Objects;
};
