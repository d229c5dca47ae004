#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

using Vantu::GameObject;

namespace
{
std::vector<std::string> g_Calls;

// Joins the Update list under its key; records its calls and its joining and leaving.
class ProbeBehaviour : public Behaviour
{
public:
    ProbeBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    void Update() override
    {
        g_Calls.push_back(name);
        if (onUpdate)
            onUpdate();
    }
    void AddToManager() override
    {
        ++added;
        GetBehaviourManager().AddBehaviour(m_Node, key);
    }
    void RemoveFromManager() override
    {
        ++removed;
        GetBehaviourManager().RemoveBehaviour(m_Node);
    }

    std::string name;
    int key = 0;
    int added = 0;
    int removed = 0;
    std::function<void()> onUpdate;

private:
    BehaviourListNode m_Node;
};

class GameObjectsBehaviour : public testing::Test
{
protected:
    void SetUp() override { g_Calls.clear(); }
    void TearDown() override { g_Calls.clear(); }

    GameObject& MakeActive(const char* name)
    {
        GameObject& gameObject = m_Scene.MakeGameObject(name);
        gameObject.Activate();
        return gameObject;
    }
    ProbeBehaviour& Probe(GameObject& gameObject, const char* name, int key = 0)
    {
        ProbeBehaviour& probe = m_Scene.MakeObject<ProbeBehaviour>();
        probe.name = std::string(name);
        probe.key = key;
        gameObject.AddComponentInternal(&probe);
        return probe;
    }
    static std::string Pass()
    {
        g_Calls.clear();
        GetBehaviourManager().Update();
        std::string text;
        for (const std::string& call : g_Calls)
            text += (text.empty() ? "" : " ") + call;
        return text;
    }

    TestScene m_Scene;
};

TEST_F(GameObjectsBehaviour, UpdateListOrderFollowsKeysThenJoining)
{
    GameObject& gameObject = MakeActive("G");
    ProbeBehaviour& a = Probe(gameObject, "a", 0);
    Probe(gameObject, "b", 10);
    ProbeBehaviour& c = Probe(gameObject, "c", 0);
    // Behaviours that join a new key during a pass run from the next pass
    // on, between the keys around it.
    bool joined = false;
    a.onUpdate = [&]
    {
        if (joined)
            return;
        joined = true;
        Probe(gameObject, "d", 5);
        Probe(gameObject, "e", 5);
    };
    EXPECT_EQ(Pass(), "a c b");
    EXPECT_EQ(Pass(), "a c d e b");

    // Leaving and joining again moves a behaviour to the end of its key.
    a.SetEnabled(false);
    EXPECT_EQ(Pass(), "c d e b");
    a.SetEnabled(true);
    EXPECT_EQ(Pass(), "c a d e b");

    // Setting the current value changes nothing.
    int added = c.added, removed = c.removed;
    c.SetEnabled(true);
    EXPECT_EQ(c.added, added);
    EXPECT_EQ(c.removed, removed);
}

TEST_F(GameObjectsBehaviour, ListsFollowEnabledFlagAndActivation)
{
    GameObject& parent = MakeActive("P");
    GameObject& child = MakeActive("C");
    child.GetTransform()->SetParent(parent.GetTransform(), false);

    // A disabled behaviour on an active game object stays out until enabled;
    // its first call comes on the next pass.
    ProbeBehaviour& disabled = m_Scene.MakeObject<ProbeBehaviour>();
    disabled.name = "x";
    disabled.SetEnabled(false);
    child.AddComponentInternal(&disabled);
    EXPECT_EQ(disabled.added, 0);
    EXPECT_EQ(Pass(), "");
    disabled.SetEnabled(true);
    EXPECT_EQ(disabled.added, 1);
    EXPECT_EQ(Pass(), "x");

    // Deactivating an ancestor takes it out once, reactivating brings it back once.
    parent.SetActive(false);
    EXPECT_EQ(disabled.removed, 1);
    EXPECT_EQ(Pass(), "");
    disabled.SetEnabled(false);
    disabled.SetEnabled(true);
    EXPECT_EQ(disabled.added, 1);
    EXPECT_EQ(disabled.removed, 1);
    parent.SetActive(true);
    EXPECT_EQ(disabled.added, 2);
    EXPECT_EQ(Pass(), "x");

    // A behaviour that was never attached takes no part.
    ProbeBehaviour& loose = m_Scene.MakeObject<ProbeBehaviour>();
    loose.SetEnabled(false);
    loose.SetEnabled(true);
    loose.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(loose.added, 0);
}

TEST_F(GameObjectsBehaviour, DestroyingDuringAPass)
{
    struct Case
    {
        const char* what;
        // Who destroys whom, by index among a b c (same key, in that order);
        // -1 destroys the game object of all three.
        int destroyer;
        int victim;
        const char* firstPass;
        const char* secondPass;
    };
    const Case cases[] = {
        {"a later one, before its turn", 0, 1, "a c", "a c"},
        {"itself", 1, 1, "a b c", "a c"},
        {"one already visited", 2, 0, "a b c", "b c"},
        {"the game object of all", 1, -1, "a b", ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        GameObject& gameObject = MakeActive("G");
        ProbeBehaviour* probes[3] = {&Probe(gameObject, "a"), &Probe(gameObject, "b"), &Probe(gameObject, "c")};
        Object* victim = test.victim >= 0 ? static_cast<Object*>(probes[test.victim]) : &gameObject;
        bool done = false;
        // Nothing of the closure is touched after the call: it may have
        // destroyed the behaviour that holds it.
        probes[test.destroyer]->onUpdate = [&]
        {
            if (done)
                return;
            done = true;
            DestroyObjectHighLevel(victim);
        };
        EXPECT_EQ(Pass(), test.firstPass);
        EXPECT_EQ(Pass(), test.secondPass);
        if (test.victim >= 0)
            DestroyGameObject(gameObject);
        EXPECT_EQ(Pass(), "");
    }
}

TEST_F(GameObjectsBehaviour, DeletingTheManagerLeavesBehavioursUnlinked)
{
    BehaviourManager* manager = VANTU_NEW(BehaviourManager, kMemNewDelete);
    BehaviourListNode node;
    manager->AddBehaviour(node, 3);
    EXPECT_TRUE(node.IsLinked());
    VANTU_DELETE(manager, kMemNewDelete);
    EXPECT_FALSE(node.IsLinked());
}

TEST_F(GameObjectsBehaviour, StoredFormIsTheGameObjectThenTheEnabledFlag)
{
    GameObject& gameObject = MakeActive("G");
    ProbeBehaviour& probe = Probe(gameObject, "a");
    probe.SetEnabled(false);
    std::vector<uint8_t> bytes = SerializeWrite(probe);
    const int32_t id = gameObject.GetInstanceID();
    std::vector<uint8_t> expected(16, 0);
    std::memcpy(expected.data(), &id, 4);
    EXPECT_EQ(bytes, expected);

    probe.SetEnabled(true);
    EXPECT_EQ(SerializeRead<StreamReadTransfer>(probe, bytes), bytes.size());
    EXPECT_FALSE(probe.GetEnabled());

    TypeTree tree;
    GenerateTypeTree(probe, tree, 0);
    std::string fields;
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        fields += std::string(node.GetTypeName()) + " " + node.GetFieldName() + ";";
    }
    EXPECT_EQ(fields, "Behaviour Base;PPtr<GameObject> m_GameObject;int m_FileID;SInt64 m_PathID;UInt8 m_Enabled;");
    EXPECT_EQ(tree.Root().FindByPath("m_Enabled").GetNode().m_MetaFlag & 0x101u, 0x101u);
}
}  // namespace
