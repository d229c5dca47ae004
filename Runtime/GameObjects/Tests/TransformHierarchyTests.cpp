/*
 * Checks the transform's change messages, its parent and child links, and the repair of links that
 * were loaded broken. Most tests run a table of cases, build a fresh scene for each, apply one
 * operation and compare the complete event text, so a missing, extra or reordered message fails.
 * The consistency tests feed serialized bytes straight into transforms, since SetParent refuses to
 * make the cycles they need. Captured log errors are compared as exact text, which ties these
 * tests to the engine's wording.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Testing/SanitizerTimeScale.h"

using Vantu::GameObject;

namespace
{
// The first message means a link was cut; the second means a walk gave up and left the links as
// they were.
const char* const kCycleRepaired = "Transform parent links form a cycle. The transform was detached from its parent.";
const char* const kCycleWalk = "Transform hierarchy contains a cycle. The walk through it was cut short.";

std::string ChildNames(const Transform& father)
{
    // The names are joined without a separator, so order checks use one-letter names: "bac" is b,
    // a, c.
    std::string names;
    for (int i = 0; i < father.GetChildrenCount(); ++i)
        names += father.GetChild(i).GetName();
    return names;
}

// In the expected masks 0x01 is position, 0x02 rotation and 0x08 scale; 0x20 comes with a new
// father and 0x80 with a new sibling order. A child's mask speaks of its world pose: turning P
// gives P 0x02 but its children 0x03, because they are also moved around P. The tree stays
// inactive, and the messages arrive all the same.
TEST(GameObjectsTransformDispatch, EachOperationDispatchesItsMaskThroughTheSubtree)
{
    // A unit quaternion as it stands, since 0.36 + 0.64 = 1, so no normalizing blurs the
    // comparisons.
    const Quaternionf turn(0, 0.6f, 0, 0.8f);
    struct Case
    {
        const char* name;
        std::function<void(TestScene&)> operation;
        const char* expected;
    };
    // Masks are not always minimal. "TRS with a new scale" passes the position P already has and
    // still reports 0x0b, and "reset" reports 0x0b although the pose was the default one. A move
    // among siblings tells just the moved child: D's index shifts too, yet D hears nothing.
    const Case cases[] = {
        {"position", [](TestScene& s) { s.T("P").SetLocalPosition(Vector3f(1, 0, 0)); },
         "P:changed 0x01 C:changed 0x01 D:changed 0x01"},
        {"position unchanged", [](TestScene& s) { s.T("P").SetLocalPosition(Vector3f(0, 0, 0)); }, ""},
        {"rotation", [&](TestScene& s) { s.T("P").SetLocalRotation(turn); },
         "P:changed 0x02 C:changed 0x03 D:changed 0x03"},
        {"scale", [](TestScene& s) { s.T("P").SetLocalScale(Vector3f(2, 2, 2)); },
         "P:changed 0x0b C:changed 0x0b D:changed 0x0b"},
        {"position and rotation", [&](TestScene& s) { s.T("P").SetPositionAndRotation(Vector3f(1, 2, 3), turn); },
         "P:changed 0x03 C:changed 0x03 D:changed 0x03"},
        {"TRS keeping the scale",
         [&](TestScene& s) { s.T("P").SetLocalTRS(Vector3f(1, 2, 3), turn, Vector3f(1, 1, 1)); },
         "P:changed 0x03 C:changed 0x03 D:changed 0x03"},
        {"TRS with a new scale",
         [&](TestScene& s) { s.T("P").SetLocalTRS(Vector3f(0, 0, 0), turn, Vector3f(1, 2, 1)); },
         "P:changed 0x0b C:changed 0x0b D:changed 0x0b"},
        {"reset", [](TestScene& s) { s.T("P").Reset(); }, "P:changed 0x0b C:changed 0x0b D:changed 0x0b"},
        {"after load from code", [](TestScene& s) { s.T("P").OnAfterLoad(kAfterLoadDefault); },
         "P:changed 0x4b C:changed 0x4b D:changed 0x4b"},
        {"after load from a file", [](TestScene& s) { s.T("P").OnAfterLoad(kAfterLoadIntegrated); }, ""},
        {"sibling order", [](TestScene& s) { s.T("C").SetSiblingIndex(1, true); }, "C:changed 0x80 C:parent"},
        {"sibling order without notification", [](TestScene& s) { s.T("C").SetSiblingIndex(1, false); }, ""},
        {"detach", [](TestScene& s) { s.T("C").SetParent(nullptr, false); },
         // The root is inactive; detached, the child is active by its own flag.
         "C:before C:changed 0x2b C:awake C:parent P:children"},
        // Detaching for destruction leaves the transform's own father link.
        {"remove from parent", [](TestScene& s) { s.T("C").RemoveFromParent(true); },
         "C:before C:changed 0x20 C:parent P:children"},
        {"remove from parent quietly", [](TestScene& s) { s.T("C").RemoveFromParent(false); }, ""},
        {"re-parent keeping the world pose", [](TestScene& s) { s.T("D").SetParent(&s.T("C"), true); },
         "D:before D:changed 0x20 D:parent P:children C:children"},
        // Deferred writes are announced by the flush, pending bits joining in.
        {"flush",
         [&](TestScene& s)
         {
             // P has 0x01 pending and C has 0x02. The flush hands P's bit down, so C hears 0x01
             // and 0x02 joined as 0x03, while D, with nothing of its own, hears 0x01.
             s.T("P").SetLocalPositionDeferred(Vector3f(1, 0, 0));
             s.T("C").SetLocalRotationDeferred(turn);
             s.T("P").SendPendingTransformChanges();
         },
         "P:changed 0x01 C:changed 0x03 D:changed 0x01"},
        {"flush below a clean father",
         [](TestScene& s)
         {
             // The flush starts at P, which has nothing pending, and must still go down to find C.
             // P and D stay silent.
             s.T("C").SetLocalPositionDeferred(Vector3f(1, 0, 0));
             s.T("P").SendPendingTransformChanges();
         },
         "C:changed 0x01"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestScene scene;
        scene.Build("P(C,D)");
        c.operation(scene);
        EXPECT_EQ(JoinSceneEvents(), c.expected);
        // Holds for immediate setters as well as for the flush: no operation in the table may
        // leave bits behind for a later flush to announce again.
        for (const char* name : {"P", "C", "D"})
            EXPECT_EQ(scene.T(name).GetPendingChanges(), 0) << name;
        // A prefix test, true for both the loud and the quiet removal. Either way P no longer
        // lists C, while C still names P as its father, so the two sides disagree on purpose.
        if (std::string(c.name).rfind("remove from parent", 0) == 0)
        {
            EXPECT_EQ(ChildNames(scene.T("P")), "D");
            EXPECT_EQ(scene.T("C").GetParent(), &scene.T("P"));
        }
    }
}

TEST(GameObjectsTransformDispatch, OnlyInterestedTransformsHearOfChanges)
{
    TestScene scene;
    scene.Build("P~(C~,D~)");
    // The quiet component's class has no handler for the transform-changed message, so nothing on
    // this game object asks for change bits.
    EXPECT_EQ(scene.T("C").GetChangeInterest(), 0);
    scene.T("P").SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    // With a listener this move records "changed 0x80" and "parent". The quiet component does
    // handle "parent", yet hears nothing here, so the sibling-order notice depends on the interest
    // too.
    scene.T("C").SetSiblingIndex(1, true);
    EXPECT_EQ(JoinSceneEvents(), "");
    // A new father is announced whatever the interest.
    scene.T("C").SetParent(nullptr, false);
    EXPECT_EQ(JoinSceneEvents(), "C~:before C~:awake C~:parent P~:children");

    // A transform's first dispatch carries the pose bits it was made with.
    GameObject& fresh = scene.MakeObject<GameObject>();
    // This game object is put together by hand because MakeGameObject resets its transform. Here
    // the bits from the transform's creation are still waiting, so a plain position change goes
    // out as 0x0b instead of 0x01.
    fresh.SetName("F");
    Transform& transform = scene.MakeObject<Transform>();
    fresh.AddComponentSilently(&transform);
    scene.Add<ListenerComponent>(fresh);
    // Leaves out whatever attaching the listener recorded, so that the dispatch stands alone.
    SceneEvents().clear();
    transform.SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(JoinSceneEvents(), "F:changed 0x0b");
}

TEST(GameObjectsTransformDispatch, DeferredSettersStoreRealChangesOnly)
{
    TestScene scene;
    scene.Build("P(C)");
    Transform& p = scene.T("P");
    const Quaternionf turn(0, 0.6f, 0, 0.8f);
    p.SetLocalRotation(turn);
    // Reading the matrix here also makes C compute it with the turned father. The later comparison
    // needs that value to be in place before the deferred writes.
    Matrix4x4f before = scene.T("C").GetLocalToWorldMatrix();
    SceneEvents().clear();

    // q and -q are one rotation; changes within 1e-5 are none.
    p.SetLocalRotationDeferred(-turn);
    // 5e-6 is half the threshold, and so is the step of the scale's z below.
    p.SetLocalPositionDeferred(Vector3f(5e-6f, 0, 0));
    p.SetLocalScaleDeferred(Vector3f(1, 1, 1.000005f));
    // The rejected values are not stored either: the rotation still reads as turn and not as its
    // negative, and the position is still exactly zero.
    EXPECT_EQ(p.GetLocalRotation(), turn);
    EXPECT_EQ(p.GetLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(p.GetPendingChanges(), 0);

    p.SetLocalScaleDeferred(Vector3f(2, 2, 2));
    EXPECT_EQ(p.GetPendingChanges(), kScaleChanged);
    // The kind of scale follows the stored value at once, without waiting for the flush.
    EXPECT_EQ(p.GetLocalScaleKind(), kUniformScaleTransform);
    // Until the flush the cached matrices keep the old pose.
    EXPECT_TRUE(CompareApproximately(scene.T("C").GetLocalToWorldMatrix(), before, 0));
    EXPECT_EQ(JoinSceneEvents(), "");
    p.SendPendingTransformChanges();
    // The scale bit reaches C together with 0x01, as scaling the father also moves its children.
    EXPECT_EQ(JoinSceneEvents(), "P:changed 0x08 C:changed 0x09");
    // The turn is about the y axis and leaves that axis alone, so element (1, 1) shows the
    // father's scale of 2 undisturbed.
    EXPECT_NEAR(scene.T("C").GetLocalToWorldMatrix().Get(1, 1), 2.0f, 1e-6f);

    // Just past 1e-5 is a change, stored as given.
    p.SetLocalPositionDeferred(Vector3f(2e-5f, 0, 0));
    // The w part is off by 2e-5, twice the threshold. The result is not quite of unit length, and
    // the exact comparison below shows that the setter does not normalize it.
    p.SetLocalRotationDeferred(Quaternionf(0, 0.6f, 0, 0.80002f));
    EXPECT_EQ(p.GetLocalPosition(), Vector3f(2e-5f, 0, 0));
    EXPECT_EQ(p.GetLocalRotation(), Quaternionf(0, 0.6f, 0, 0.80002f));
    // The flush above cleared the scale bit, so just the two new changes are pending, joined by
    // OR.
    EXPECT_EQ(p.GetPendingChanges(), kPositionChanged | kRotationChanged);
}

TEST(GameObjectsTransformHierarchy, ReparentingASubtreeTellsEveryGameObjectInIt)
{
    struct Case
    {
        const char* tree;
        bool activateFirst;
        bool keepWorld;
        const char* expected;
    };
    // The order is part of the contract. The whole subtree hears "before" while the old links
    // still stand, then each of its game objects hears "changed" and "parent" from the top down,
    // and last the old father and the new one hear "children". Without keeping the world pose
    // everyone gets 0x2b, which is 0x20 with the three pose bits. When it is kept, B gets 0x20
    // alone and those below it 0x21.
    const Case cases[] = {
        {"A(B(C(D)),E)", false, false,
         "B:before C:before D:before B:changed 0x2b B:parent C:changed 0x2b C:parent D:changed 0x2b D:parent "
         "A:children E:children"},
        {"A(B(C(D)),E)", false, true,
         "B:before C:before D:before B:changed 0x20 B:parent C:changed 0x21 C:parent D:changed 0x21 D:parent "
         "A:children E:children"},
        // Under an inactive father the moved subtree is deactivated on the way.
        {"A(B(C),E)", true, false,
         "B:before C:before B:changed 0x2b C:off B:off B:parent C:changed 0x2b C:parent A:children E:children"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.tree) + (c.keepWorld ? " keeping the world pose" : ""));
        TestScene scene;
        scene.Build(c.tree);
        if (c.activateFirst)
        {
            // E goes off before A goes on, so B and C are active while their future father is not.
            // In the third case C is therefore switched off before B, children first, in the
            // middle of the move.
            scene["E"].SetActive(false);
            scene["A"].SetActive(true);
            SceneEvents().clear();
        }
        EXPECT_TRUE(scene.T("B").SetParent(&scene.T("E"), c.keepWorld));
        EXPECT_EQ(JoinSceneEvents(), c.expected);
        EXPECT_EQ(scene.T("B").GetParent(), &scene.T("E"));
        // A had B and E and keeps E, so the old link is gone and not merely doubled.
        EXPECT_EQ(scene.T("A").GetChildrenCount(), 1);
        EXPECT_EQ(&scene.T("E").GetChild(0), &scene.T("B"));
    }
}

TEST(GameObjectsTransformHierarchy, ReparentingCanKeepTheWorldPose)
{
    TestScene scene;
    scene.Build("R(P1(C),P2)");
    // Both fathers are scaled uniformly on purpose. A turned child under a non-uniform scale would
    // be sheared, and no local position, rotation and scale could then reproduce its world matrix.
    scene.T("P1").SetLocalTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.2f, 0.3f, 0.1f, 0.9f)), Vector3f(2, 2, 2));
    scene.T("P2").SetLocalTRS(Vector3f(-3, 0, 1), Normalize(Quaternionf(0.5f, -0.1f, 0.3f, 0.7f)),
                              Vector3f(0.5f, 0.5f, 0.5f));
    Transform& c = scene.T("C");
    // C's world scale under P1 is (2, 4, 6). Under P2, which halves, its local scale has to become
    // (4, 8, 12) for the world scale to stay.
    c.SetLocalTRS(Vector3f(0.5f, -1, 2), Normalize(Quaternionf(0.1f, 0.7f, 0.2f, 0.6f)), Vector3f(1, 2, 3));

    Vector3f position = c.GetPosition();
    Quaternionf rotation = c.GetRotation();
    Vector3f scale = c.GetWorldScaleLossy();
    Matrix4x4f matrix = c.GetLocalToWorldMatrix();
    ASSERT_TRUE(c.SetParent(&scene.T("P2"), true));
    Vector3f newPosition = c.GetPosition();
    Quaternionf newRotation = c.GetRotation();
    Vector3f newScale = c.GetWorldScaleLossy();
    Matrix4x4f newMatrix = c.GetLocalToWorldMatrix();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(newPosition[i], position[i], 1e-5f) << i;
        EXPECT_NEAR(newScale[i], scale[i], 1e-5f) << i;
    }
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // ignored.
    EXPECT_NEAR(std::fabs(Dot(newRotation, rotation)), 1.0f, 1e-5f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(newMatrix.m_Data[i], matrix.m_Data[i], 1e-5f) << i;
}

TEST(GameObjectsTransformHierarchy, SetParentRefusals)
{
    TestScene scene;
    scene.Build("A(B(C))");
    Transform& a = scene.T("A");
    Transform& b = scene.T("B");
    {
        BaseClassesLogCapture capture;
        EXPECT_TRUE(b.SetParent(&a, false));  // the father it has
        // Moving A below its own grandchild, or below itself, would close a loop. Both are refused
        // by the return value alone, with no event and no logged error.
        EXPECT_FALSE(a.SetParent(&scene.T("C"), false));
        EXPECT_FALSE(a.SetParent(&a, false));
        EXPECT_EQ(JoinSceneEvents(), "");
        EXPECT_TRUE(capture.Errors().empty());
        EXPECT_EQ(a.GetParent(), nullptr);
    }

    // The father's game object is being deactivated.
    scene["A"].SetActive(true);
    // Starts as true, so that a false afterwards proves both that the hook ran and that the call
    // in it was refused.
    bool result = true;
    scene.Listener("A").onDeactivate = [&] { result = b.SetParent(nullptr, false); };
    {
        BaseClassesLogCapture capture;
        scene["A"].SetActive(false);
        EXPECT_FALSE(result);
        EXPECT_EQ(capture.Errors(),
                  std::vector<std::string>{"Cannot change GameObject hierarchy while activating or deactivating the "
                                           "parent."});
        EXPECT_EQ(b.GetParent(), &a);
    }

    // Game objects being destroyed keep their place, silently.
    scene["C"].WillDestroyGameObject();
    SceneEvents().clear();
    BaseClassesLogCapture capture;
    // Of the three calls this is the one that would otherwise be legal; the two after it would
    // also put a transform below its own descendant.
    EXPECT_FALSE(scene.T("C").SetParent(&a, false));
    EXPECT_FALSE(a.SetParent(&scene.T("C"), false));
    EXPECT_FALSE(b.SetParent(&scene.T("C"), false));
    EXPECT_TRUE(capture.Errors().empty());
    EXPECT_EQ(JoinSceneEvents(), "");
}

TEST(GameObjectsTransformHierarchy, SiblingIndexMovesAChildAmongItsSiblings)
{
    struct Case
    {
        const char* child;
        int index;
        const char* order;
        bool moved;
    };
    // The index is the child's final place: a moved to 1 in "abc" gives "bac". A negative index
    // and one past the end both mean the last place, and the largest int checks that the clamping
    // does not overflow. Asking for the place the child already has changes nothing and tells
    // nobody.
    const Case cases[] = {
        {"a", 0, "abc", false}, {"b", 1, "abc", false}, {"c", 2, "abc", false}, {"a", 1, "bac", true},
        {"c", 0, "cab", true},  {"a", -1, "bca", true}, {"a", 7, "bca", true},  {"b", 2147483647, "acb", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.child) + " to " + std::to_string(c.index));
        TestScene scene;
        scene.Build("P(a,b,c)");
        scene.T(c.child).SetSiblingIndex(c.index, true);
        EXPECT_EQ(ChildNames(scene.T("P")), c.order);
        EXPECT_EQ(JoinSceneEvents(), c.moved ? std::string(c.child) + ":changed 0x80 " + c.child + ":parent" : "");
    }
    TestScene scene;
    scene.Build("P");
    // A root has no siblings here to move among, so the call must do nothing.
    scene.T("P").SetAsFirstSibling();
    EXPECT_EQ(JoinSceneEvents(), "");
}

// Caches of paths trust the path generation: every edit that can change
// where a name path leads moves it on, and a pose change does not.
TEST(GameObjectsTransformHierarchy, EditsThatChangePathsMoveThePathGenerationOn)
{
    struct Case
    {
        const char* name;
        std::function<void(TestScene&)> edit;
        bool moves;
    };
    // Sibling order counts as a path change because equally named siblings are searched in order,
    // so a swap can lead the same path elsewhere. After "destroy" the scene still holds b's id,
    // which its destructor skips.
    const Case cases[] = {
        {"re-parent", [](TestScene& s) { s.T("b").SetParent(&s.T("a"), false); }, true},
        {"sibling order", [](TestScene& s) { s.T("b").SetSiblingIndex(0, true); }, true},
        {"rename", [](TestScene& s) { s["a"].SetName("z"); }, true},
        {"destroy", [](TestScene& s) { DestroyObjectHighLevel(&s["b"]); }, true},
        {"new child", [](TestScene& s) { s.MakeGameObject("n").GetTransform()->SetParent(&s.T("P"), false); }, true},
        {"pose", [](TestScene& s) { s.T("a").SetLocalPosition(Vector3f(1, 2, 3)); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestScene scene;
        scene.Build("P(a,b)");
        // Read after the tree is built, as linking and naming its nodes move the generation on as
        // well.
        const uint64_t before = GetTransformPathGeneration();
        c.edit(scene);
        // Just the difference matters; how far one edit moves the number is left open.
        EXPECT_EQ(GetTransformPathGeneration() != before, c.moves);
    }
}

TEST(GameObjectsTransformHierarchy, PathLookup)
{
    TestScene scene;
    scene.Build("R(A(X,Y),B,A2(Z(W)))");
    scene.Build("S(T)");
    scene.Build("S2");
    // Labelled by pointer before the renames, because afterwards two transforms are called A and
    // two are called S.
    std::map<const Transform*, std::string> labels;
    for (const char* name : {"R", "A", "X", "Y", "B", "A2", "Z", "W", "S", "T", "S2"})
        labels[&scene.T(name)] = name;
    // Equally named: two children "A" of R, and two roots "S", the later one tagged.
    scene["A2"].SetName("A");
    // The scene still finds this one as "S2", since its lookup keeps the names given at creation.
    scene["S2"].SetName("S");
    scene["S2"].SetTag(1);
    scene["R"].SetActive(true);
    scene["S"].SetActive(true);
    scene["S2"].SetActive(true);
    scene["Y"].SetActive(false);

    struct Case
    {
        const char* from;  // null: the absolute lookup
        const char* path;
        bool onlyActive;
        const char* expected;
    };
    // A leading slash asks for a root: "T" is found below S, but "/T" is not found. A double slash
    // inside a relative path starts over in the same way, so "B//S" leaves R's tree. When a match
    // leads nowhere the search tries the next one: the first A has no Z, so "A/Z/W" goes through
    // the second, and "B//S/T" passes over the tagged S, which has no T. An empty relative path is
    // the start itself, while an empty absolute path finds nothing.
    const Case cases[] = {
        {"R", "", false, "R"},          {"R", "A", false, "A"},        {"R", "A/X", false, "X"},
        {"R", "A/Z/W", false, "W"},  // found under the second child named A
        {"R", "A/", false, "A"},        {"R", "Q", false, nullptr},    {"R", "A/Q", false, nullptr},
        {"X", "..", false, "A"},        {"R", "..", false, nullptr},   {"R", "../B", false, nullptr},
        {"X", "../Y", false, "Y"},      {"X", "../Y", true, nullptr},  // Y is inactive
        {"R", "A/Y", true, "Y"},                                       // only the first step looks at the active state
        {"X", "../../B", false, "B"},   {"R", "..B", false, nullptr},  {"R", "B//S", false, "S2"},
        {"R", "B//T", false, nullptr},  {"R", "B//S/T", false, "T"},   {"X", "/R/B", false, "B"},
        {"X", "/T", false, nullptr},    {nullptr, "T", false, "T"},    {nullptr, "/T", false, nullptr},
        {nullptr, "R/A/Z", false, "Z"}, {nullptr, "S", false, "S2"},  // tagged game objects first
        {nullptr, "/S/T", false, "T"},  {nullptr, "", false, nullptr}, {nullptr, "/", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.from != nullptr ? c.from : "absolute") + " '" + c.path + "'");
        // A null start selects the static lookup, which takes no active filter, so onlyActive has
        // no effect on those rows.
        Transform* found = c.from != nullptr ? scene.T(c.from).FindRelativeTransformWithPath(c.path, c.onlyActive)
                                             : Transform::FindTransformWithAbsolutePath(c.path);
        if (c.expected == nullptr)
            EXPECT_EQ(found, nullptr) << (found != nullptr ? labels[found] : "");
        else
            EXPECT_EQ(found, &scene.T(c.expected)) << (found != nullptr ? labels[found] : "null");
    }

    EXPECT_EQ(scene.T("W").GetPathRelativeTo(nullptr), "R/A/Z/W");
    EXPECT_EQ(scene.T("W").GetPathRelativeTo(&scene.T("R")), "A/Z/W");
    // B is not above W, so the path runs from the root, just as for null.
    EXPECT_EQ(scene.T("W").GetPathRelativeTo(&scene.T("B")), "R/A/Z/W");
    EXPECT_EQ(scene.T("W").GetPathRelativeTo(&scene.T("W")), "");
}

TEST(GameObjectsTransformHierarchy, PathLookupStopsAtTwoThousandNestedSteps)
{
    TestScene scene;
    // Bare transforms without game objects are enough here: each answers to the name "Transform",
    // so the path is that word repeated.
    Transform* father = &scene.MakeObject<Transform>();
    Transform* root = father;
    std::vector<Transform*> chain;
    // One link more than the limit allows. The last transform really exists at the end of the
    // longer path, so the null below comes from the limit and not from a missing child.
    for (int i = 0; i < 2001; ++i)
    {
        Transform& t = scene.MakeObject<Transform>();
        t.SetParent(father, false);
        chain.push_back(&t);
        father = &t;
    }
    auto path = [](int steps)
    {
        std::string text = "Transform";
        for (int i = 1; i < steps; ++i)
            text += "/Transform";
        return text;
    };
    // A path of n steps from the root ends at chain[n - 1].
    EXPECT_EQ(root->FindRelativeTransformWithPath(path(2000).c_str(), false), chain[1999]);
    EXPECT_EQ(root->FindRelativeTransformWithPath(path(2001).c_str(), false), nullptr);
    EXPECT_EQ(root->FindRelativeTransformWithPath(path(3).c_str(), false), chain[2]);
}

// A transform's links as a file stores them, read into it: the pose, the
// children's and the father's instance ids.
void ReadStoredTransform(Transform& transform, const std::vector<int>& children, int father,
                         const float pose[10] = nullptr)
{
    // Rotation as x, y, z, w, then position, then scale.
    static const float kUnitPose[10] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    std::vector<uint8_t> bytes;
    auto put = [&](const void* value, size_t size)
    { bytes.insert(bytes.end(), (const uint8_t*)value, (const uint8_t*)value + size); };
    // A stored reference takes 12 bytes: a 4-byte id and an 8-byte path id, which is zero here.
    auto putReference = [&](int id)
    {
        int64_t pathID = 0;
        put(&id, 4);
        put(&pathID, 8);
    };
    putReference(0);
    put(pose != nullptr ? pose : kUnitPose, 40);
    // The count comes directly before the children. With the leading reference, the pose and the
    // father, the whole record is 68 bytes plus 12 for each child.
    uint32_t count = (uint32_t)children.size();
    put(&count, 4);
    for (int child : children)
        putReference(child);
    putReference(father);
    SerializeTestBytes source(bytes, 64);
    StreamReadTransfer read(0, kMemBaseObject);
    read.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    // Reading sets the links of this one transform and tells no other, so father and child can be
    // made to disagree.
    transform.VirtualTransferStreamRead(read);
    // Every byte must have been consumed; a change in the stored layout shows here first instead
    // of as odd links later.
    ASSERT_EQ(read.GetCachedReader().End(), bytes.size());
}

TEST(GameObjectsTransformConsistency, RepairsTheLinksOfLoadedTransforms)
{
    struct Transforms
    {
        Transform& p;
        Transform& c1;
        Transform& c2;
        int Id(Transform& t) { return t.GetInstanceID(); }
    };
    // The field checked selects the transform whose consistency check runs: 'p' for p, otherwise
    // c1. In links, "p^-[c1]" reads as p with no father and the child c1.
    struct Case
    {
        const char* name;
        std::function<void(Transforms&)> load;
        char checked;
        std::vector<std::string> errors;
        const char* links;
    };
    // A check mends the links of the transform it is called on. In "child of another father" p
    // drops c2, but c2 goes on naming c1, which does not list it, because c1 is not checked. A
    // father that merely lacks its child gets it added without an error. In the cycle p loses its
    // father c2, and c2's list loses p with it.
    const Case cases[] = {
        {"linked three times",
         [](Transforms& t)
         {
             ReadStoredTransform(t.p, {t.Id(t.c1), t.Id(t.c1), t.Id(t.c1)}, 0);
             ReadStoredTransform(t.c1, {}, t.Id(t.p));
         },
         'p',
         {"CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from "
          "parent"},
         "p^-[c1] c1^p[] c2^-[]"},
        {"child of another father",
         [](Transforms& t)
         {
             ReadStoredTransform(t.p, {t.Id(t.c1), t.Id(t.c2)}, 0);
             ReadStoredTransform(t.c1, {}, t.Id(t.p));
             ReadStoredTransform(t.c2, {}, t.Id(t.c1));
         },
         'p',
         {"CheckConsistency: Transform child has another parent"},
         "p^-[c1] c1^p[] c2^c1[]"},
        {"child not loaded",
         [](Transforms& t) { ReadStoredTransform(t.p, {999998}, 0); },
         'p',
         {"CheckConsistency: Transform child can't be loaded"},
         "p^-[] c1^-[] c2^-[]"},
        {"father does not list it",
         [](Transforms& t) { ReadStoredTransform(t.c1, {}, t.Id(t.p)); },
         '1',
         {},
         "p^-[c1] c1^p[] c2^-[]"},
        {"fathers form a cycle",
         [](Transforms& t)
         {
             ReadStoredTransform(t.p, {t.Id(t.c1)}, t.Id(t.c2));
             ReadStoredTransform(t.c1, {t.Id(t.c2)}, t.Id(t.p));
             ReadStoredTransform(t.c2, {t.Id(t.p)}, t.Id(t.c1));
         },
         'p',
         {kCycleRepaired},
         "p^-[c1] c1^p[c2] c2^c1[]"},
        {"own father",
         [](Transforms& t) { ReadStoredTransform(t.p, {t.Id(t.p)}, t.Id(t.p)); },
         'p',
         {kCycleRepaired},
         "p^-[] c1^-[] c2^-[]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestScene scene;
        Transforms t{scene.MakeObject<Transform>(), scene.MakeObject<Transform>(), scene.MakeObject<Transform>()};
        c.load(t);
        // Capturing starts after the load, so the list holds what the check itself reports.
        BaseClassesLogCapture capture;
        (c.checked == 'p' ? t.p : t.c1).CheckConsistency();
        EXPECT_EQ(capture.Errors(), c.errors);

        std::map<const Transform*, std::string> names = {{&t.p, "p"}, {&t.c1, "c1"}, {&t.c2, "c2"}};
        std::string links;
        for (Transform* x : {&t.p, &t.c1, &t.c2})
        {
            links += (links.empty() ? "" : " ") + names[x] + "^" + (x->GetParent() ? names[x->GetParent()] : "-") + "[";
            for (int i = 0; i < x->GetChildrenCount(); ++i)
                links += names[&x->GetChild(i)];
            links += "]";
        }
        EXPECT_EQ(links, c.links);
    }
}

TEST(GameObjectsTransformConsistency, ADeepChainIsCheckedOnceAndACycleAtItsTopStillFound)
{
    // 100,000 transforms, each the father of the next, loaded as the after-load
    // queue does: every consistency check, then every after-load hook. One
    // check per transform walking to the root would take minutes.
    const int depth = 100000;
    for (bool cycle : {false, true})
    {
        SCOPED_TRACE(cycle);
        TestScene scene;
        std::vector<Transform*> chain;
        for (int i = 0; i < depth; ++i)
            chain.push_back(&scene.MakeObject<Transform>());
        for (int i = 0; i < depth; ++i)
        {
            // Transform i lists i + 1 as its child. The last has none, unless the cycle makes it
            // list the first one.
            const std::vector<int> children =
                i + 1 < depth ? std::vector<int>{chain[(size_t)i + 1]->GetInstanceID()} : std::vector<int>{};
            // With a cycle the root's father is the last transform.
            const int father =
                i > 0 ? chain[(size_t)i - 1]->GetInstanceID() : (cycle ? chain.back()->GetInstanceID() : 0);
            ReadStoredTransform(*chain[(size_t)i],
                                cycle && i + 1 == depth ? std::vector<int>{chain[0]->GetInstanceID()} : children,
                                father);
        }
        BaseClassesLogCapture capture;
        // Processor time of this thread, so other work on the machine does not count against the
        // limit.
        const double start = ThreadCPUSeconds();
        // Deepest first is the costly order: the first check has to walk the complete chain, and
        // the later ones must profit from it.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            (*it)->CheckConsistency();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            (*it)->OnAfterLoad(kAfterLoadIntegrated);
        EXPECT_LT(ThreadCPUSeconds() - start, 2.0 * kSanitizerTimeScale);
        EXPECT_EQ(capture.Errors(), cycle ? std::vector<std::string>{kCycleRepaired} : std::vector<std::string>{});
        // The cycle is cut where the first check's walk met it: above the
        // last transform, which becomes the root.
        EXPECT_EQ(chain.front()->GetParent(), cycle ? chain.back() : nullptr);
        EXPECT_EQ(chain.back()->GetParent(), cycle ? nullptr : chain[(size_t)depth - 2]);
        // Uncut, transform i lies at depth i, so this one is at 99,998. With the cycle cut, the
        // last transform is the root and the first its child, which puts everything else one step
        // deeper, at 99,999.
        EXPECT_EQ(chain[(size_t)depth - 2]->GetDepth(), cycle ? depth - 1 : depth - 2);
    }
}

TEST(GameObjectsTransformConsistency, NonFinitePoseValuesBecomeZero)
{
    TestScene scene;
    Transform& t = scene.MakeObject<Transform>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Zeroing the NaN leaves a rotation of four zeros, which is no rotation at all and has to come
    // out as the identity. In the scale the first two parts become 0 and the 3 stays, so the kind
    // must be worked out again as non-uniform.
    const float pose[10] = {nan, 0, 0, 0, infinity, 1, 2, nan, -infinity, 3};
    ReadStoredTransform(t, {}, 0, pose);
    BaseClassesLogCapture capture;
    t.CheckConsistency();
    EXPECT_TRUE(capture.Errors().empty());
    EXPECT_EQ(t.GetLocalRotation(), Quaternionf::Identity());
    EXPECT_EQ(t.GetLocalPosition(), Vector3f(0, 1, 2));
    EXPECT_EQ(t.GetLocalScale(), Vector3f(0, 0, 3));
    EXPECT_EQ(t.GetLocalScaleKind(), kNonUniformScaleTransform);
}

TEST(GameObjectsTransformConsistency, WalksEndOnACycleThatIsNotRepairedYet)
{
    TestScene scene;
    Transform& a = scene.MakeObject<Transform>();
    Transform& b = scene.MakeObject<Transform>();
    Transform& outside = scene.MakeObject<Transform>();
    // Each of the two is the other's father and child, so a walk upwards or downwards from a meets
    // no end.
    ReadStoredTransform(a, {b.GetInstanceID()}, b.GetInstanceID());
    ReadStoredTransform(b, {a.GetInstanceID()}, a.GetInstanceID());

    // The list is run twice, before and after the repair, so its queries must hold in both states.
    // The one expectation in it does, as outside is no ancestor of a either way.
    const std::vector<std::function<void()>> queries = {
        [&] { a.GetPosition(); },
        [&] { a.GetLocalToWorldMatrix(); },
        [&] { a.GetWorldToLocalMatrix(); },
        [&] { a.InverseTransformPoint(Vector3f(1, 2, 3)); },
        [&] { EXPECT_FALSE(a.IsChildOf(outside)); },
        [&] { a.GetDepth(); },
        [&] { a.SendTransformChanged(kPositionChanged); },
        [&] { a.InvalidateWorldMatrices(); },
    };
    for (size_t i = 0; i < queries.size(); ++i)
    {
        BaseClassesLogCapture capture;
        queries[i]();
        // How many messages a query logs is left open, but there must be one at least, and no
        // other text.
        ASSERT_FALSE(capture.Errors().empty()) << i;
        for (const std::string& error : capture.Errors())
            EXPECT_EQ(error, kCycleWalk) << i;
    }

    // Nothing is re-parented into a chain that does not end.
    {
        BaseClassesLogCapture capture;
        // Looking for outside among the ancestors of a cannot finish, so the move is refused
        // instead of being allowed on a guess.
        EXPECT_FALSE(outside.SetParent(&a, false));
        EXPECT_EQ(capture.Errors(), std::vector<std::string>{kCycleWalk});
        EXPECT_EQ(outside.GetParent(), nullptr);
    }

    // The after-load hook of a loaded transform cuts the cycle.
    {
        BaseClassesLogCapture capture;
        // The hook cuts above the transform it is called on: a becomes the root and b stays its
        // child at depth 1.
        a.OnAfterLoad(kAfterLoadIntegrated);
        EXPECT_EQ(capture.Errors(), std::vector<std::string>{kCycleRepaired});
    }
    BaseClassesLogCapture capture;
    for (const std::function<void()>& query : queries)
        query();
    EXPECT_TRUE(capture.Errors().empty());
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(b.GetParent(), &a);
    EXPECT_EQ(b.GetDepth(), 1);
}
}  // namespace
