#pragma once

// A fresh 2D world per test with its own module object and settings, and
// scenes of game objects built in code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

// A fresh module object, settings and world; Stop puts back a process world
// as the engine keeps one.
struct Physics2DTestWorld
{
    void Start();
    void Stop();

    Physics2DManager* manager = nullptr;
    Physics2DSettings* settings = nullptr;
    Object* previousSettings = nullptr;
};

class Physics2DWorldTest : public testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // An active game object with a transform at the position, under the parent.
    Vantu::GameObject& MakeObject(const char* name, Vector3f position = Vector3f(0, 0, 0),
                                  Vantu::GameObject* parent = nullptr);
    // Adds the component by class name; the test fails when it cannot.
    template <class T>
    T& Add(Vantu::GameObject& gameObject, const char* className)
    {
        return *static_cast<T*>(AddNamed(gameObject, className));
    }
    void Steps(int count, float timeStep = 0.02f);

    Physics2DManager* manager = nullptr;
    Physics2DSettings* settings = nullptr;

private:
    Vantu::Component* AddNamed(Vantu::GameObject& gameObject, const char* className);

    std::vector<int> m_Objects;
    Physics2DTestWorld m_World;
};
