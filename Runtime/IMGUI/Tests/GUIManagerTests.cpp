/*
 * Drives a GUIManager through begin, end and destroy calls for per-object GUI states and checks
 * which state is current after each. Begun states nest like a stack, and beginning one also makes
 * its ids the id list of the global GUIState. A begin still needs its end after its state was
 * destroyed, and a destruction from another thread waits for the main thread's next dispatch.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

TEST(IMGUIGUIManager, IsTheScriptsGUIHostFromCreationToDestruction)
{
    EXPECT_EQ(GetGUIManagerPtr(), nullptr);
    CreateGUIManager();
    GUIManager* manager = GetGUIManagerPtr();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetModuleInterface<IScriptGUIHost>(), manager);
    DestroyGUIManager();
    EXPECT_EQ(GetGUIManagerPtr(), nullptr);
    EXPECT_EQ(GetModuleInterface<IScriptGUIHost>(), nullptr);
}

TEST(IMGUIGUIManager, ObjectStatesNestAndADestroyedOneIsNeverRestored)
{
    GUIManager manager;
    ObjectGUIState* outer = static_cast<ObjectGUIState*>(manager.CreateObjectGUIState());
    ObjectGUIState* inner = static_cast<ObjectGUIState*>(manager.CreateObjectGUIState());
    ASSERT_NE(outer, inner);

    manager.BeginObjectGUIState(outer);
    manager.BeginObjectGUIState(inner);
    EXPECT_EQ(manager.GetCurrentObjectGUIState(), inner);
    manager.EndObjectGUIState();
    EXPECT_EQ(manager.GetCurrentObjectGUIState(), outer);
    manager.EndObjectGUIState();
    EXPECT_EQ(manager.GetCurrentObjectGUIState(), nullptr);
    // One begin gives one pass; the nested begin counts for inner alone.
    EXPECT_EQ(outer->passCount, 1);

    // The outer script destroys itself from inside the inner call.
    manager.BeginObjectGUIState(outer);
    manager.BeginObjectGUIState(inner);
    manager.DestroyObjectGUIState(outer);
    manager.EndObjectGUIState();
    // Outer would become current again here had it survived; null shows that a destroyed state is
    // not brought back.
    EXPECT_EQ(manager.GetCurrentObjectGUIState(), nullptr);
    manager.EndObjectGUIState();
    // An unmatched end leaves no state current.
    manager.EndObjectGUIState();
    EXPECT_EQ(manager.GetCurrentObjectGUIState(), nullptr);
    EXPECT_EQ(inner->passCount, 2);
    manager.DestroyObjectGUIState(inner);
}

TEST(IMGUIGUIManager, AStateDestroyedDuringItsOwnPassStopsBeingTheCurrentIdList)
{
    GUIManager manager;
    ObjectGUIState* state = static_cast<ObjectGUIState*>(manager.CreateObjectGUIState());
    manager.BeginObjectGUIState(state);
    EXPECT_EQ(GetGUIState().m_IDList, &state->ids);
    manager.DestroyObjectGUIState(state);
    EXPECT_EQ(GetGUIState().m_IDList, nullptr);
    // Ids still come, from the counter.
    const int next = GetGUIState().GetEternal().nextControlID;
    // No list remembers this id, so the call returns the counter's value as it stood just before.
    EXPECT_EQ(GetGUIState().GetControlID(1, kFocusNative), next);
    manager.EndObjectGUIState();
    EXPECT_EQ(GetGUIState().m_GUIDepth, 0);
    ReleaseGUIState();
}

// Script components are destroyed on the deletion thread; their states are
// the main thread's until its next dispatch.
TEST(IMGUIGUIManager, AStateDestroyedOnAnotherThreadGoesOnTheMainThreadsNextDispatch)
{
    GUIManager manager;
    ObjectGUIState* state = static_cast<ObjectGUIState*>(manager.CreateObjectGUIState());
    manager.BeginObjectGUIState(state);
    std::thread deleter([&] { manager.DestroyObjectGUIState(state); });
    // After the join the destroy call has returned, yet both checks still find the state in use,
    // since no dispatch has run.
    deleter.join();
    EXPECT_EQ(manager.GetCurrentObjectGUIState(), state);
    EXPECT_EQ(GetGUIState().m_IDList, &state->ids);

    InputEvent event;
    manager.DispatchEvent(event, false);
    EXPECT_EQ(manager.GetCurrentObjectGUIState(), nullptr);
    EXPECT_EQ(GetGUIState().m_IDList, nullptr);
    // Closes the begin made before the thread ran, even though its state is gone.
    manager.EndObjectGUIState();
    ReleaseGUIState();
}
