/*
 * Checks the order in which the engine destroys its objects, and what its start-up prints and
 * creates, each in a child process because these steps can run only once per process. The plain
 * functions are the bodies of the children: each does its work, writes a verdict to stderr and
 * exits with 0 or 1. The tests at the end launch them and match both the exit code and the text.
 * Destruction is observed through an event callback that appends each watched object's name to a
 * shared list.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
std::vector<std::string> g_Destroyed;

// The callback receives other object events too, so the type is checked before the name is
// recorded.
void RecordDestruction(void* name, Object*, int eventType)
{
    if (eventType == kWillDestroyObjectEvent)
        g_Destroyed.push_back(static_cast<const char*>(name));
}

Object* Watch(Object* object, const char* name)
{
    // The bare pointer is kept as the callback's data until the object dies, so names must outlive
    // their objects; the callers pass string literals.
    object->AddEvent(RecordDestruction, const_cast<char*>(name));
    return object;
}

Object* MakeObject(int classID, const char* name)
{
    return Watch(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault), name);
}

size_t PositionOf(const char* name)
{
    for (size_t i = 0; i < g_Destroyed.size(); ++i)
        if (g_Destroyed[i] == name)
            return i;
    // A name that was never recorded gets the position after the last entry.
    return g_Destroyed.size();
}

// Runs in a child process: destroying every object ends the process's object model.
void DestroyEveryObjectAndCheckTheOrder()
{
    EnsureEngineClassesInitialized();
    InitializeManagerClassIDs();
    Watch(CreateGameObject("scene", "Transform", nullptr), "scene");
    Object* kept = Watch(CreateGameObject("kept", "Transform", nullptr), "kept");
    kept->SetHideFlags(4);
    MakeObject(ClassID(TextAsset), "asset");
    MakeObject(ClassID(TextAsset), "keptAsset")->SetHideFlags(4);
    // The slots are filled from the lowest up, the reverse of the expected destruction order, so
    // going by creation order would fail.
    SetManagerSlot(kPlayerSettingsSlot, MakeObject(ClassID(PlayerSettings), "slot0"));
    SetManagerSlot(kTimeManagerSlot, MakeObject(ClassID(TimeManager), "slot7"));
    SetManagerSlot(kNavMeshSettingsSlot, MakeObject(ClassID(NavMeshSettings), "slot22"));

    DestroyAllObjects();
    const char* const order[] = {"scene", "kept", "asset", "keptAsset", "slot22", "slot7", "slot0"};
    bool inOrder = g_Destroyed.size() == 7;
    for (size_t i = 1; i < 7; ++i)
        inOrder = inOrder && PositionOf(order[i - 1]) < PositionOf(order[i]);
    // Destroying the managers must also leave every slot of the table empty.
    for (int slot = 0; slot < kManagerCount; ++slot)
        inOrder = inOrder && !HasManagerInSlot(slot);
    std::string text;
    for (const std::string& name : g_Destroyed)
        text += name + " ";
    // EXPECT_EXIT matches its pattern against the child's stderr, so the verdict goes there,
    // followed by the actual order for diagnosis.
    std::fprintf(stderr, "%s%s\n", inOrder ? "in order: " : "out of order: ", text.c_str());
    std::exit(inOrder ? 0 : 1);
}

// Also in a child: the job scheduler and the version line belong to one process.
void InitializeGraphicsTwice()
{
    EnsureEngineClassesInitialized();
    std::string first;
    std::string second;
    {
        // Each capture has its own scope, so the first has ended before the second begins.
        ConsoleCapture console;
        InitializeEngineGraphics();
        first = console.Text();
    }
    {
        ConsoleCapture console;
        InitializeEngineGraphics();
        second = console.Text();
    }
    const bool once =
        first == std::string("Initialize engine version: ") + GetEngineVersionText() + "\n" && second.empty();
    // The shorter format uses neither argument; printf ignores the surplus ones.
    std::fprintf(stderr, once ? "printed once\n" : "printed '%s' then '%s'\n", first.c_str(), second.c_str());
    std::exit(once ? 0 : 1);
}

// In a child too: the engine starts and stops once per process.
void StartAndStopTheEngine()
{
    InitializeEngine();
    const bool madeAtStart = GetLODGroupManager() != nullptr;
    CleanupEngine();
    const bool goneAtCleanup = GetLODGroupManager() == nullptr;
    std::fprintf(stderr, "LOD group manager made %d gone %d\n", madeAtStart, goneAtCleanup);
    std::exit(madeAtStart && goneAtCleanup ? 0 : 1);
}

TEST(ClassesEngineCleanupDeathTest, ObjectsGoSceneFirstKeptLaterManagersFromTheTopSlot)
{
    // In this style googletest starts the test binary afresh for the child, so it does not inherit
    // engine state from tests that ran earlier.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DestroyEveryObjectAndCheckTheOrder(), testing::ExitedWithCode(0), "in order");
}

TEST(ClassesEngineCleanupDeathTest, GraphicsInitialisationPrintsTheVersionOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(InitializeGraphicsTwice(), testing::ExitedWithCode(0), "printed once");
}
TEST(ClassesEngineCleanupDeathTest, TheLODGroupManagerLivesFromStartUpToCleanUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartAndStopTheEngine(), testing::ExitedWithCode(0), "LOD group manager made 1 gone 1");
}
}  // namespace
