#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Math/Vector3.h"

class NavMeshAgent;
class NavMeshData;
class NavMeshManager;
class NavMeshObstacle;
class Object;
class OffMeshLink;

// One logged entry, as the log callback hands it over.
struct NavLoggedEntry
{
    std::string text;
    int mode;
    int instanceID;
};

// Records every entry logged while it lives.
class NavLogCapture
{
public:
    NavLogCapture();
    ~NavLogCapture();
    const std::vector<NavLoggedEntry>& Entries() const;
    std::vector<std::string> Warnings() const;
    std::vector<std::string> Errors() const;
};

// A manager of the test's own, a job scheduler with workers, the runtime
// playing, and scenes of game objects over grid tiles.
class NavigationComponents : public testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // side x side tiles of 8 units, cells x cells quads each, at height 0.
    NavMeshData* LoadGrid(int side = 2, int cells = 2);
    Vantu::GameObject* Make(const char* name, const char* component, const Vector3f& at);
    NavMeshAgent* MakeAgent(const Vector3f& at, Vantu::GameObject** owner = nullptr);
    NavMeshObstacle* MakeObstacle(const Vector3f& at, Vantu::GameObject** owner = nullptr);
    OffMeshLink* MakeLink(Vantu::GameObject*& start, Vantu::GameObject*& end, const Vector3f& from, const Vector3f& to);
    void Destroy(Vantu::GameObject* gameObject);

    NavMeshManager* m_Manager = nullptr;
    std::vector<Object*> m_Objects;
    // By instance id: destroying a parent destroys its children with it.
    std::vector<int> m_GameObjects;
    bool m_HadManager = false;
    bool m_WasPlaying = false;
    bool m_OwnScheduler = false;
};
