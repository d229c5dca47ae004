/*
 * Checks that a script joins the render-object hook list only when its class has the method, and
 * that it leaves the list when disabled or destroyed. A recording hook object stands behind the
 * module interface for the length of the test. It keeps each callback it is given, so the test can
 * fire one by hand and read what the script logged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Stands in for the render manager's list.
class RecordingRenderObjectHooks final : public IScriptRenderObjectHooks
{
public:
    struct Link
    {
        Object* behaviour;
        ScriptRenderObjectCallback invoke;
        bool linked;
    };
    void* LinkRenderObjectBehaviour(Object* behaviour, ScriptRenderObjectCallback invoke) override
    {
        links.push_back({behaviour, invoke, true});
        // The handle is the index plus one, so the first link gets 1 and no link gets a null
        // handle. Entries are marked, not erased, which keeps older handles on their own slots.
        return reinterpret_cast<void*>(links.size());
    }
    void UnlinkRenderObjectBehaviour(void* handle) override
    {
        // A null handle wraps round to the largest size_t here, so the bounds check refuses it as
        // well.
        const size_t index = reinterpret_cast<size_t>(handle) - 1;
        ASSERT_LT(index, links.size());
        EXPECT_TRUE(links[index].linked) << "unlinked twice";
        links[index].linked = false;
    }
    std::vector<Link> links;
};

class MonoScriptRenderObject : public ScriptWorldTest
{
};
}  // namespace

TEST_F(MonoScriptRenderObject, BehavioursWithTheMethodJoinTheRenderManagersListWhileEnabled)
{
    RecordingRenderObjectHooks hooks;
    ScopedModuleInterface<IScriptRenderObjectHooks> scope(&hooks);
    Vantu::GameObject* gameObject = MakeGameObject("Render");
    AddScript(*gameObject, "OnlyLateUpdate");
    EXPECT_TRUE(hooks.links.empty()) << "a script without the method stays out";

    ScriptBehaviour* user = AddScript(*gameObject, "RenderObjectUser");
    ASSERT_EQ(hooks.links.size(), 1u);
    EXPECT_EQ(hooks.links[0].behaviour, user);
    Take();
    hooks.links[0].invoke(user);
    EXPECT_EQ(Take(), "OnRenderObject");

    user->SetEnabled(false);
    EXPECT_FALSE(hooks.links[0].linked);
    user->SetEnabled(true);
    // Enabling again adds a second link and does not revive the first, so the destroy below has to
    // clear links[1].
    ASSERT_EQ(hooks.links.size(), 2u);
    DestroyObjectHighLevel(user);
    EXPECT_FALSE(hooks.links[1].linked);
}
