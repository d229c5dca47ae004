/*
 * Checks that behaviours linked through IScriptRenderObjectHooks are called by the RenderManager's
 * walk in link order, and that a link may be removed during that walk. Record is the shared
 * callback: it logs into g_Called and unlinks g_UnlinkInCall once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
std::vector<Object*> g_Called;
IScriptRenderObjectHooks* g_Hooks = nullptr;
void* g_UnlinkInCall = nullptr;

void Record(Object* behaviour)
{
    g_Called.push_back(behaviour);
    // A behaviour destroyed by its own call frees its link mid-walk.
    if (g_UnlinkInCall != nullptr)
    {
        g_Hooks->UnlinkRenderObjectBehaviour(g_UnlinkInCall);
        g_UnlinkInCall = nullptr;
    }
}
}  // namespace

TEST(CameraRenderObjectHooks, ScriptLinksJoinTheManagersWalk)
{
    EnsureEngineClassesInitialized();
    RenderManager::InitializeClass();
    g_Hooks = GetModuleInterface<IScriptRenderObjectHooks>();
    ASSERT_NE(g_Hooks, nullptr);
    // Made-up addresses used only as identities; nothing here dereferences them.
    Object* a = reinterpret_cast<Object*>(0x10);
    Object* b = reinterpret_cast<Object*>(0x20);
    void* linkA = g_Hooks->LinkRenderObjectBehaviour(a, Record);
    void* linkB = g_Hooks->LinkRenderObjectBehaviour(b, Record);

    g_Called.clear();
    // Both calls are still expected, as the walk must reach b after a's link is gone.
    g_UnlinkInCall = linkA;
    GetRenderManager().InvokeOnRenderObject();
    EXPECT_EQ(g_Called, (std::vector<Object*>{a, b}));

    g_Called.clear();
    GetRenderManager().InvokeOnRenderObject();
    EXPECT_EQ(g_Called, (std::vector<Object*>{b}));

    g_Hooks->UnlinkRenderObjectBehaviour(linkB);
    g_Called.clear();
    GetRenderManager().InvokeOnRenderObject();
    EXPECT_TRUE(g_Called.empty());
}
