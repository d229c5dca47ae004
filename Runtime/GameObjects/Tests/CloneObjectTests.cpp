/*
 * Checks that copying a hierarchy, a component or an asset gives complete, independent copies
 * whose references lead to the copied objects where the target was copied and stay as they were
 * elsewhere. The fixture swaps the factory of the script behaviour class, so copies made by the
 * cloning code carry the test's own state and can be cast to ScriptWithReferences. Most tests copy
 * and wake in one call through Instantiate or CloneObject; the last one splits the two steps to
 * look at the state between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/CloneObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Shaders/Material.h"

using Vantu::Component;
using Vantu::GameObject;

namespace
{
// Stands in for a script behaviour with script state: references to another
// component and to an asset, and a number.
class ScriptWithReferences : public ScriptBehaviour
{
public:
    ScriptWithReferences(MemLabelIdentifier label, ObjectCreationMode mode) : ScriptBehaviour(label, mode) {}

    // One body serves writing, reading and remapping, so the three visit the same fields in the
    // same order. A field left out here would be missing from the copy, and a reference left out
    // would not be redirected.
    template <class TransferFunction>
    void Body(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
        transfer.Transfer(target, "target");
        transfer.Transfer(asset, "asset");
        transfer.Transfer(value, "value");
        transfer.Transfer(values, "values");
    }
    void VirtualTransferStreamWrite(StreamWriteTransfer& transfer) override { Body(transfer); }
    void VirtualTransferStreamRead(StreamReadTransfer& transfer) override { Body(transfer); }
    void VirtualTransferRemapPPtrs(RemapPPtrTransfer& transfer) override { Body(transfer); }

    PPtr<Component> target;
    PPtr<Object> asset;
    int32_t value = 0;
    // Variable in length, so that a test can choose how large the stored state gets.
    std::vector<int32_t> values;
};

Object* ProduceScriptWithReferences(MemLabelIdentifier label, ObjectCreationMode mode)
{
    return ConstructObjectWithLabel<ScriptWithReferences>(label, mode);
}

// Script behaviours are produced as ScriptWithReferences while it lives, the
// way the script runtime gives a produced behaviour its script's state.
class GameObjectsCloneObject : public testing::Test
{
protected:
    void SetUp() override
    {
        // The lookup returns a const record, but the factory has to be replaced in place for the
        // cloning code to pick it up.
        m_Record = const_cast<ClassRecord*>(Object::FindClassRecord(ClassID(ScriptBehaviour)));
        m_SavedFactory = m_Record->factory;
        m_Record->factory = ProduceScriptWithReferences;
    }
    // The class record outlives the test, so the old factory must go back or later tests would
    // also get ScriptWithReferences objects.
    void TearDown() override { m_Record->factory = m_SavedFactory; }

    // Writes a hierarchy in the notation that Build reads, such as "A(B(D),C(E))"; a leaf is just
    // its name. Each child's link to its parent is checked on the way.
    static std::string Shape(GameObject& gameObject)
    {
        std::string text = gameObject.GetName();
        Transform& transform = *gameObject.GetTransform();
        if (transform.GetChildrenCount() == 0)
            return text;
        text += "(";
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
        {
            EXPECT_EQ(transform.GetChild(i).GetParent(), &transform);
            if (i > 0)
                text += ',';
            text += Shape(*transform.GetChild(i).GetGameObject());
        }
        return text + ")";
    }
    static GameObject& Child(GameObject& gameObject, int index)
    {
        return *gameObject.GetTransform()->GetChild(index).GetGameObject();
    }

    TestScene m_Scene;
    ClassRecord* m_Record = nullptr;
    ObjectFactoryFunction m_SavedFactory = nullptr;
};

TEST_F(GameObjectsCloneObject, AHierarchyIsCopiedWithReferencesToTheCopies)
{
    GameObject& root = m_Scene.Build("A(B(D),C(E))");
    root.SetActive(true);
    // Set on the source only to show below that the clone starts with none.
    root.SetHideFlags(2);
    Vantu::Material& material = m_Scene.MakeObject<Vantu::Material>();
    ScriptWithReferences& script = m_Scene.Add<ScriptWithReferences>(m_Scene["B"]);
    // One reference into the copied hierarchy and one to an asset outside it: the first must be
    // redirected, the second kept.
    script.target = m_Scene["D"].GetTransform();
    script.asset = &material;
    script.value = 42;
    m_Scene.T("C").SetLocalPosition(Vector3f(0, 5, 0));

    // Read before the copy, since only a difference between the two values shows that the paths
    // were announced.
    const uint64_t pathsBefore = GetTransformPathGeneration();
    Object* result = Instantiate(root, Vector3f(1, 2, 3), Quaternionf::Identity());
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->IsDerivedFromClassID(ClassID(GameObject)));
    GameObject& clone = *static_cast<GameObject*>(result);
    EXPECT_NE(&clone, &root);
    // The first parentheses belong to the clone's name, "A(Clone)"; the child list follows. Only
    // the root's name gets the suffix.
    EXPECT_EQ(Shape(clone), "A(Clone)(B(D),C(E))");
    // The new paths are announced: caches of paths see them.
    EXPECT_NE(GetTransformPathGeneration(), pathsBefore);
    EXPECT_EQ(clone.GetTransform()->FindRelativeTransformWithPath("B/D", false),
              Child(Child(clone, 0), 0).GetTransform());
    EXPECT_EQ(clone.GetTransform()->GetParent(), nullptr);
    EXPECT_EQ(clone.GetTransform()->GetPosition(), Vector3f(1, 2, 3));
    // C keeps its local offset of 0, 5, 0 under the new root position: 1, 2 + 5, 3.
    EXPECT_EQ(Child(clone, 1).GetTransform()->GetPosition(), Vector3f(1, 7, 3));
    EXPECT_EQ(clone.GetHideFlags(), 0);
    EXPECT_TRUE(Child(Child(clone, 0), 0).IsActiveInHierarchy());

    GameObject& cloneB = Child(clone, 0);
    ASSERT_EQ(cloneB.GetComponentCount(), 3);
    // The script was added after the two components the built object already had, so it sits at
    // index 2.
    auto* scriptClone = static_cast<ScriptWithReferences*>(cloneB.GetComponentPtrAtIndex(2));
    EXPECT_NE(scriptClone, &script);
    EXPECT_EQ(scriptClone->GetGameObject(), &cloneB);
    EXPECT_EQ(scriptClone->value, 42);
    EXPECT_EQ(static_cast<Component*>(scriptClone->target), Child(cloneB, 0).GetTransform());
    EXPECT_EQ(static_cast<Object*>(scriptClone->asset), &material);
    // Redirecting must touch the copy alone; the source still points to its own D.
    EXPECT_EQ(static_cast<Component*>(script.target), m_Scene["D"].GetTransform());
    DestroyGameObject(clone);
}

// A hierarchy of a few hundred objects whose ids run against the copying
// order (parents first, and each node's script made after the whole tree,
// its id far from its node's): every reference still leads to the copy of
// its target, and every copy is woken.
TEST_F(GameObjectsCloneObject, ReferencesAcrossALargeHierarchyLeadToTheCopies)
{
    const int kNodes = 57;  // a root, 7 children, 49 grandchildren
    std::string tree = "N0(";
    for (int child = 1; child <= 7; ++child)
    {
        tree += (child > 1 ? ",N" : "N") + std::to_string(child) + "(";
        // Numbers run on from the children: N1 holds N8 to N14, N2 holds N15 to N21 and N7 holds
        // N50 to N56.
        for (int grandchild = 0; grandchild < 7; ++grandchild)
            tree += (grandchild > 0 ? ",N" : "N") + std::to_string(8 + (child - 1) * 7 + grandchild);
        tree += ")";
    }
    tree += ")";
    GameObject& root = m_Scene.Build(tree.c_str());
    root.SetActive(true);
    // As 11 and 57 share no factor, every node is the target of exactly one script. Node 0 points
    // to 5 and node 1 to 16, across branches and levels, while node 28 points to itself.
    const auto targetOf = [&](int node) { return (node * 11 + 5) % kNodes; };
    std::vector<ScriptWithReferences*> scripts;
    for (int node = 0; node < kNodes; ++node)
    {
        scripts.push_back(&m_Scene.Add<ScriptWithReferences>(m_Scene["N" + std::to_string(node)]));
        // The number travels with the copied state and tells later which source a copy came from.
        scripts.back()->value = node;
    }
    for (int node = 0; node < kNodes; ++node)
        scripts[(size_t)node]->target = m_Scene["N" + std::to_string(targetOf(node))].GetTransform();

    Object* result = Instantiate(root, Vector3f(0, 0, 0), Quaternionf::Identity());
    ASSERT_NE(result, nullptr);
    GameObject& clone = *static_cast<GameObject*>(result);
    std::vector<GameObject*> copies((size_t)kNodes, nullptr);
    // Walks the clone with a stack and files each copy under its script's number, so the order of
    // the visit does not matter.
    std::vector<GameObject*> pending{&clone};
    while (!pending.empty())
    {
        GameObject* copy = pending.back();
        pending.pop_back();
        ASSERT_EQ(copy->GetComponentCount(), 3);
        auto* script = static_cast<ScriptWithReferences*>(copy->GetComponentPtrAtIndex(2));
        // Guards the index on the next line should the state arrive damaged.
        ASSERT_TRUE(script->value >= 0 && script->value < kNodes);
        copies[(size_t)script->value] = copy;
        for (int i = 0; i < copy->GetTransform()->GetChildrenCount(); ++i)
            pending.push_back(copy->GetTransform()->GetChild(i).GetGameObject());
    }
    for (int node = 0; node < kNodes; ++node)
    {
        // An empty slot means that no copy carries this node's number.
        ASSERT_NE(copies[(size_t)node], nullptr) << node;
        auto* script = static_cast<ScriptWithReferences*>(copies[(size_t)node]->GetComponentPtrAtIndex(2));
        EXPECT_NE(script, scripts[(size_t)node]);
        EXPECT_EQ(static_cast<Component*>(script->target), copies[(size_t)targetOf(node)]->GetTransform()) << node;
        // Being in the manager shows that the copy was woken, not merely created.
        EXPECT_TRUE(script->IsAddedToManager()) << node;
    }
    DestroyGameObject(clone);
}

TEST_F(GameObjectsCloneObject, AComponentIsClonedWithItsGameObjectsSubtree)
{
    GameObject& root = m_Scene.Build("A(B(D))");
    root.SetActive(true);
    ScriptWithReferences& script = m_Scene.Add<ScriptWithReferences>(m_Scene["B"]);
    // A is the parent of B and so lies outside the part that is copied.
    script.target = m_Scene["A"].GetTransform();

    Object* result = CloneObject(script);
    ASSERT_NE(result, nullptr);
    // The result is the copy of the component passed in, not of its game object, which is reached
    // through it.
    ASSERT_TRUE(result->IsDerivedFromClassID(ClassID(ScriptBehaviour)));
    auto& scriptClone = *static_cast<ScriptWithReferences*>(result);
    GameObject& cloneB = *scriptClone.GetGameObject();
    EXPECT_EQ(Shape(cloneB), "B(Clone)(D)");
    // Outside the copied island: unchanged.
    EXPECT_EQ(static_cast<Component*>(scriptClone.target), m_Scene["A"].GetTransform());
    DestroyGameObject(cloneB);
}

// Each component's state goes through one stream reused for the whole copy:
// states of many kilobytes (across several of its blocks, growing it) and
// small ones between them all arrive whole in their own copies.
TEST_F(GameObjectsCloneObject, LargeAndSmallStatesAreCopiedWhole)
{
    GameObject& root = m_Scene.Build("A(B,C,D)");
    // At four bytes a number, 5000 and 20000 entries make about 20 and 80 kilobytes. The empty
    // state sits between a small and the largest one, and B and D each hold two scripts.
    const size_t sizes[] = {10, 5000, 3, 0, 20000, 1};
    const char* holders[] = {"A", "B", "B", "C", "D", "D"};
    std::vector<ScriptWithReferences*> scripts;
    for (size_t i = 0; i < 6; ++i)
    {
        ScriptWithReferences& script = m_Scene.Add<ScriptWithReferences>(m_Scene[holders[i]]);
        script.value = (int32_t)i + 1;
        // The values depend on both the position and the script, so data that is shifted or taken
        // from another script's state does not compare equal.
        for (size_t k = 0; k < sizes[i]; ++k)
            script.values.push_back((int32_t)(k * 7919 + i));
        scripts.push_back(&script);
    }
    Object* result = Instantiate(root, Vector3f(0, 0, 0), Quaternionf::Identity());
    ASSERT_NE(result, nullptr);
    GameObject& clone = *static_cast<GameObject*>(result);
    // Runs parallel to holders: the root for A, then children 0, 1 and 2 for B, C and D.
    GameObject* cloneHolders[] = {&clone,           &Child(clone, 0), &Child(clone, 0),
                                  &Child(clone, 1), &Child(clone, 2), &Child(clone, 2)};
    for (size_t i = 0; i < 6; ++i)
    {
        // The copy sits where its source sits among its game object's components.
        GameObject& holder = m_Scene[holders[i]];
        int index = 0;
        // Searching by address tells apart the two scripts on one holder; the loop ends because
        // the source is attached there.
        while (holder.GetComponentPtrAtIndex(index) != scripts[i])
            ++index;
        auto* copy = static_cast<ScriptWithReferences*>(cloneHolders[i]->GetComponentPtrAtIndex(index));
        ASSERT_NE(copy, scripts[i]);
        EXPECT_EQ(copy->value, (int32_t)i + 1) << i;
        EXPECT_EQ(copy->values, scripts[i]->values) << i;
    }
    DestroyGameObject(clone);
}

TEST_F(GameObjectsCloneObject, AnAssetIsClonedAlone)
{
    Vantu::Material& material = m_Scene.MakeObject<Vantu::Material>();
    material.SetName("Stone");
    // The clone's after-load builds its properties with the error shader,
    // which is loaded on first use: load it before counting.
    Shader::GetErrorShader();
    size_t before = Object::FindAllDerivedObjects(ClassID(Object), nullptr, false);
    Object* clone = CloneObject(material);
    ASSERT_NE(clone, nullptr);
    // Exactly one more object shows that nothing besides the material was copied or created.
    EXPECT_EQ(Object::FindAllDerivedObjects(ClassID(Object), nullptr, false), before + 1);
    EXPECT_EQ(clone->GetCachedClassID(), ClassID(Material));
    EXPECT_STREQ(clone->GetName(), "Stone(Clone)");
    // The clone has no game object, so it is destroyed as a single object.
    DestroySingleObject(clone);
}

TEST_F(GameObjectsCloneObject, AnInactiveCloneStaysOutOfTheUpdateLists)
{
    GameObject& root = m_Scene.Build("A");
    ScriptWithReferences& script = m_Scene.Add<ScriptWithReferences>(root);
    root.SetActive(false);
    TempRemapTable table = MakeTempRemapTable();
    // Copies without waking; the table then tells AwakeAndActivateClonedObjects which copies to
    // finish.
    Object* result = CloneObjectAt(root, Vector3f(0, 0, 0), Quaternionf::Identity(), table);
    ASSERT_NE(result, nullptr);
    GameObject& clone = *static_cast<GameObject*>(result);
    auto& scriptClone = *static_cast<ScriptWithReferences*>(clone.GetComponentPtrAtIndex(2));
    // Not awakened yet: in no list, whatever the state.
    EXPECT_FALSE(scriptClone.IsAddedToManager());
    AwakeAndActivateClonedObjects(table);
    // The clone takes over the source's inactive state, so waking it does not put its script into
    // the lists; SetActive does.
    EXPECT_FALSE(clone.IsActiveInHierarchy());
    EXPECT_FALSE(scriptClone.IsAddedToManager());
    clone.SetActive(true);
    EXPECT_TRUE(scriptClone.IsAddedToManager());
    // Activating the clone must leave the inactive source alone.
    EXPECT_FALSE(script.IsAddedToManager());
    DestroyGameObject(clone);
}
}  // namespace
