/*
 * Checks game objects by the events their components report, the errors logged, the component
 * lists left behind and the bytes written. A TestScene builds a small hierarchy from a text such
 * as A(B,C(D)), and RunActivationSteps switches its objects on and off by name and returns the
 * events of each step. The events gather in one shared buffer, SceneEvents(), so what was recorded
 * earlier has to be cleared before a comparison. Loading is imitated by ReadComponentList, which
 * hands built bytes to a game object before CheckConsistency repairs it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

using Vantu::GameObject;

namespace
{
// Runs steps such as "+A -C =B" (activate, deactivate, deactivate because
// the game object is being destroyed) and returns the events of each step,
// joined by " | ".
std::string RunActivationSteps(TestScene& scene, const char* steps)
{
    std::string result;
    const char* p = steps;
    bool first = true;
    // One round per step. For "+A -C" the first round takes '+' and "A" and skips the space, and
    // the second takes '-' and "C". An empty text runs no round and gives an empty result.
    while (*p != 0)
    {
        char op = *p++;
        std::string name;
        while (*p != 0 && *p != ' ')
            name += *p++;
        while (*p == ' ')
            ++p;
        // Cleared before the action, so that the step's text holds neither events of the step
        // before nor those recorded while the scene was built.
        SceneEvents().clear();
        // Any operator other than '+' and '-' lands in the last branch, which calls Deactivate
        // directly with the destroying mode instead of going through SetActive.
        if (op == '+')
            scene[name].SetActive(true);
        else if (op == '-')
            scene[name].SetActive(false);
        else
            scene[name].Deactivate(kDeactivateDestroyingGameObject);
        // The separator depends on the step's position and not on whether text exists already. A
        // silent first step therefore keeps its place: "-C +A" gives " | B:awake A:awake".
        result += (first ? "" : " | ") + JoinSceneEvents();
        first = false;
    }
    return result;
}

// The list is a ring closed by its head, which stands for no game object and is skipped. An empty
// list has a head whose next is the head itself and gives no names. The order is that of the
// links, which the tests rely on.
std::vector<std::string> ActiveListNames(const Vantu::ActiveGameObjectLink* head)
{
    std::vector<std::string> names;
    for (const Vantu::ActiveGameObjectLink* link = head->next; link != head; link = link->next)
        names.push_back(link->owner->GetName());
    return names;
}

// Names the entries by their class ids in list order, so a test sees both which components are
// left and at which position.
std::vector<std::string> ComponentClassNames(const GameObject& gameObject)
{
    std::vector<std::string> names;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(Object::ClassIDToString(gameObject.GetComponentClassIDAtIndex(i)));
    return names;
}

// Build leaves the root switched off while the descendants' own flags are on, which is why a
// single "+A" awakens the whole tree.
TEST(GameObjectsGameObject, ActivationRunsDownTheHierarchyInOrder)
{
    struct Case
    {
        // A name may be followed by its children in parentheses. A star after the name adds a
        // script behaviour beside the listener, so A* reports both A:awake and A*:awake.
        const char* tree;
        const char* steps;
        // One section per step, with an empty section for a step that tells nobody anything: "-B
        // +B +A" starts with two of them.
        const char* expected;
    };
    const Case cases[] = {
        // Descendants before their parent, children in order; deactivation
        // tells each component with the pass's mode.
        {"A(B,C(D))", "+A -A", "B:awake D:awake C:awake A:awake | B:off D:off C:off A:off"},
        {"A(B,C(D))", "+A =A", "B:awake D:awake C:awake A:awake | B:off2 D:off2 C:off2 A:off2"},
        // A child inactive by its own flag stays out of both passes.
        {"A(B,C(D))", "-C +A -A", " | B:awake A:awake | B:off A:off"},
        // Activating under an inactive parent awakens nothing until the parent is activated.
        {"A(B)", "-B +B +A", " |  | B:awake A:awake"},
        {"A(B(C))", "+A -B +B", "C:awake B:awake A:awake | C:off B:off | C:awake B:awake"},
        // Script behaviours are awakened after all other components of the pass.
        {"A*(B*,C)", "+A", "B:awake C:awake A:awake A*:awake B*:awake"},
    };
    // A new scene for each case, because the flags changed by one list of steps would alter the
    // result of the next.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.tree) + " " + c.steps);
        TestScene scene;
        scene.Build(c.tree);
        EXPECT_EQ(RunActivationSteps(scene, c.steps), c.expected);
    }
}

// The steps build on each other in one scene. After "-B" the result is 100, although C's own flag
// is still on, because B above it is off. After "+B -A" it is 000 with the flags of B and C both
// on.
TEST(GameObjectsGameObject, ActiveIgnoringCacheWalksEveryAncestorsOwnFlag)
{
    TestScene scene;
    scene.Build("A(B(C))");
    // After each step: A, B and C, 1 for active.
    const struct
    {
        const char* steps;
        const char* active;
    } cases[] = {
        {"+A", "111"}, {"-B", "100"}, {"+B -A", "000"}, {"+A -C", "110"}, {"+C", "111"},
    };
    // The cases must run in this order, as each one starts from the flags the previous one left.
    for (const auto& c : cases)
    {
        RunActivationSteps(scene, c.steps);
        std::string active;
        for (const char* name : {"A", "B", "C"})
            active += scene[name].IsActiveIgnoringCache() ? '1' : '0';
        EXPECT_EQ(active, c.active) << c.steps;
    }
}

// Components vanish here while the pass that visits them is running. The pass must neither skip a
// remaining component nor call one that is gone.
TEST(GameObjectsGameObject, AComponentDestroyedDuringItsActivationLeavesTheRestConsistent)
{
    TestScene scene;
    GameObject& a = scene.Build("A(B)");
    // The mark is appended to the object's name in the events, so this component reports as A~ and
    // the listener as A.
    scene.Add<QuietComponent>(a).mark = "~";
    ListenerComponent& victim = scene.Listener("A");
    // Kept because the reference dangles once the component has destroyed itself; afterwards it
    // can only be looked up by id.
    const int victimID = victim.GetInstanceID();
    victim.destroySelfOnAwake = true;

    EXPECT_EQ(RunActivationSteps(scene, "+A"), "B:awake A:awake A~:awake");
    EXPECT_EQ(Object::IDToPointer(victimID), nullptr);
    // A listener goes by the class MeshFilter and a quiet component by OcclusionArea, so the
    // victim's absence shows as a missing MeshFilter.
    EXPECT_EQ(ComponentClassNames(a), (std::vector<std::string>{"Transform", "OcclusionArea"}));
    EXPECT_TRUE(a.IsActiveInHierarchy());
    EXPECT_FALSE(a.IsActivating());
    // Game objects enter the list as they become active, and the child does so before its parent.
    EXPECT_EQ(ActiveListNames(Vantu::GetUntaggedActiveGameObjects()), (std::vector<std::string>{"B", "A"}));

    // The same from inside deactivation, and a component that takes a later
    // one of its game object with it: that one is never told.
    ListenerComponent& b = scene.Listener("B");
    QuietComponent& bQuiet = scene.Add<QuietComponent>(scene["B"]);
    bQuiet.mark = "~";
    const int bQuietID = bQuiet.GetInstanceID();
    // Runs inside B:off, before the pass has reached bQuiet, which stands after the listener in
    // B's component list.
    b.onDeactivate = [&] { DestroyAttachedComponent(bQuiet); };
    b.destroySelfOnDeactivate = true;
    scene.Add<ListenerComponent>(scene["B"]).mark = "2";
    // B's listener is told first and destroys bQuiet, which both listeners of B hear. Then it
    // destroys itself, which only B2 is left to hear. The pass goes on with B2, no B~:off appears,
    // and A has just its quiet component left to tell.
    EXPECT_EQ(RunActivationSteps(scene, "-A"),
              "B:off B:remove OcclusionArea B2:remove OcclusionArea B2:remove MeshFilter B2:off A~:off");
    EXPECT_EQ(Object::IDToPointer(bQuietID), nullptr);
    EXPECT_FALSE(scene["B"].IsActiveInHierarchy());
    EXPECT_TRUE(ActiveListNames(Vantu::GetUntaggedActiveGameObjects()).empty());
}

// The handler on B asks for A to be activated while A's own deactivation is under way. The request
// is logged and dropped, and the running pass finishes, so A:off still follows and A ends
// inactive.
TEST(GameObjectsGameObject, NestedActivationIsRefused)
{
    TestScene scene;
    scene.Build("A(B)");
    RunActivationSteps(scene, "+A");
    scene.Listener("B").onDeactivate = [&] { scene["A"].SetActive(true); };
    BaseClassesLogCapture capture;
    EXPECT_EQ(RunActivationSteps(scene, "-A"), "B:off A:off");
    EXPECT_EQ(capture.Errors(), std::vector<std::string>{"GameObject is already being activated or deactivated."});
    EXPECT_FALSE(scene["A"].IsActiveInHierarchy());
}

// An active game object stands in one of two lists, depending on whether its tag is 0. The test
// moves objects between them by activation, by tag and by switching off a parent.
TEST(GameObjectsGameObject, ActiveListsFollowActivationAndTag)
{
    TestScene scene;
    scene.Build("R(X)");
    GameObject& tagged = scene.MakeGameObject("T");
    tagged.SetTag(7);
    scene.Add<ListenerComponent>(tagged);
    GameObject& untagged = scene.MakeGameObject("U");
    scene.Add<ListenerComponent>(untagged);
    scene["R"].SetActive(true);
    tagged.SetActive(true);
    untagged.SetActive(true);
    EXPECT_EQ(ActiveListNames(Vantu::GetTaggedActiveGameObjects()), (std::vector<std::string>{"T"}));
    EXPECT_EQ(ActiveListNames(Vantu::GetUntaggedActiveGameObjects()), (std::vector<std::string>{"X", "R", "U"}));

    // A new tag on an active game object moves it over at once and puts it at the end, behind T.
    scene["X"].SetTag(3);
    EXPECT_EQ(ActiveListNames(Vantu::GetTaggedActiveGameObjects()), (std::vector<std::string>{"T", "X"}));
    // X leaves the tagged list too, though its own flag was not touched, because its parent R is
    // no longer active.
    scene["R"].SetActive(false);
    EXPECT_EQ(ActiveListNames(Vantu::GetTaggedActiveGameObjects()), (std::vector<std::string>{"T"}));
    EXPECT_EQ(ActiveListNames(Vantu::GetUntaggedActiveGameObjects()), (std::vector<std::string>{"U"}));

    // Every active game object, ascending instance id: the later one first.
    SceneEvents().clear();
    MessageData data;
    Vantu::SendMessageToAllActiveGameObjects(kOnLayersChanged, data);
    // T was created before U, yet U comes first, so later objects have lower instance ids. X and R
    // are missing because R was switched off above.
    EXPECT_EQ(JoinSceneEvents(), "U:layers T:layers");

    // An object of a serialized file is never active.
    GameObject& stored = scene.MakeGameObject("S");
    stored.SetIsPersistent(true);
    stored.SetActive(true);
    // The own flag is set as asked; being persistent only keeps the object from counting as active
    // in the hierarchy.
    EXPECT_TRUE(stored.IsActive());
    EXPECT_FALSE(stored.IsActiveInHierarchy());
    stored.SetIsPersistent(false);
}

// Follows a game object's message mask and its transform's change interest as listeners come and
// go, and checks who hears about an addition or a removal.
TEST(GameObjectsGameObject, AttachingAndDetachingTellsTheComponents)
{
    TestScene scene;
    GameObject& a = scene.MakeGameObject("A");
    Transform& transform = *a.GetTransform();
    EXPECT_EQ(transform.GetChangeInterest(), 0);

    ListenerComponent& listener = scene.Add<ListenerComponent>(a);
    // The component is in the list before the addition is announced, so the listener hears of its
    // own arrival.
    EXPECT_EQ(JoinSceneEvents(), "A:load0 A:add MeshFilter");
    EXPECT_EQ(a.GetSupportedMessages(), 8u);
    // The transform's interest follows from the messages the attached components support: it was 0
    // before the listener came and returns to 0 once both listeners are gone.
    EXPECT_EQ(transform.GetChangeInterest(), 8);
    // The derived lookup returns the first match, here the transform at index 0, whereas the exact
    // lookup compares the class id itself and passes the transform by.
    EXPECT_EQ(a.GetComponentDerivedFrom(ClassID(Component)), &transform);
    EXPECT_EQ(a.GetComponentExactClassID(ClassID(MeshFilter)), &listener);
    EXPECT_EQ(a.CountDerivedComponents(ClassID(Component)), 2);

    // A handler that removes a component: the entries are visited by
    // position with the count read afresh.
    QuietComponent& quiet = scene.Add<QuietComponent>(a);
    ListenerComponent& second = scene.Add<ListenerComponent>(a);
    second.mark = "2";
    // The entries are transform, listener, quiet, second and the new script. The handler runs at
    // index 1 and removes index 2, so second moves to index 2 and is visited next. A count taken
    // before the loop would run past the shortened list.
    listener.onMessage = [&](const std::string& event)
    {
        if (event == "add ScriptBehaviour")
            a.RemoveComponentAtIndex(a.GetComponentIndex(&quiet));
    };
    SceneEvents().clear();
    scene.Add<ScriptLikeComponent>(a).mark = "*";
    EXPECT_EQ(JoinSceneEvents(),
              "A:load0 A:add ScriptBehaviour A:remove OcclusionArea A2:remove OcclusionArea "
              "A2:add ScriptBehaviour");
    // Removing by index detaches the component without destroying it, so the object can still be
    // asked for its owner.
    EXPECT_EQ(quiet.GetGameObject(), nullptr);
    listener.onMessage = nullptr;

    SceneEvents().clear();
    a.RemoveComponentAtIndex(a.GetComponentIndex(&listener));
    a.RemoveComponentAtIndex(a.GetComponentIndex(&second));
    // The first removal is heard by the second listener alone, since the leaving component is
    // already out of the list. The second removal finds no listener left.
    EXPECT_EQ(JoinSceneEvents(), "A2:remove MeshFilter");
    EXPECT_EQ(transform.GetChangeInterest(), 0);
    EXPECT_EQ(listener.GetGameObject(), nullptr);
    // Without a game object to take a name from, the component answers with its class name.
    EXPECT_STREQ(listener.GetName(), "MeshFilter");
}

TEST(GameObjectsGameObject, SetLayerAcceptsOnlyZeroToThirtyOne)
{
    TestScene scene;
    scene.Build("A");
    struct Case
    {
        int layer;
        int expectedLayer;
        const char* events;
        bool refused;
    };
    // The rows share one game object, so a refused row must show the layer of the row before: 32
    // and -1 both leave 5. Setting 5 a second time still sends the message, because equal values
    // are not filtered out.
    const Case cases[] = {{5, 5, "A:layers", false}, {5, 5, "A:layers", false}, {32, 5, "", true},
                          {-1, 5, "", true},         {0, 0, "A:layers", false}, {31, 31, "A:layers", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layer);
        SceneEvents().clear();
        BaseClassesLogCapture capture;
        scene["A"].SetLayer(c.layer);
        EXPECT_EQ(scene["A"].GetLayer(), c.expectedLayer);
        EXPECT_EQ(JoinSceneEvents(), c.events);
        EXPECT_EQ(capture.Errors(),
                  c.refused ? std::vector<std::string>{"A game object can only be in one layer. The layer needs to be "
                                                       "in the range [0...31]"}
                            : std::vector<std::string>{});
    }
}

// The component list of a game object as a file stores it, read into the
// game object: {class id, instance id} per entry.
void ReadComponentList(GameObject& gameObject, const std::vector<std::pair<int, int>>& entries)
{
    std::vector<uint8_t> bytes;
    auto put = [&](const void* value, size_t size)
    { bytes.insert(bytes.end(), (const uint8_t*)value, (const uint8_t*)value + size); };
    // A four-byte count comes first, then 16 bytes for each entry: class id, instance id and an
    // eight-byte path id. Two entries thus take 4 + 32 bytes.
    uint32_t count = (uint32_t)entries.size();
    put(&count, 4);
    for (const std::pair<int, int>& entry : entries)
    {
        int64_t pathID = 0;
        put(&entry.first, 4);
        put(&entry.second, 4);
        put(&pathID, 8);
    }
    // The fields after the list in stored order: layer, name, tag and active flag. The name G is
    // filled up to four bytes, as the reader aligns after a string.
    const uint8_t tail[] = {0, 0, 0, 0, 1, 0, 0, 0, 'G', 0, 0, 0, 0, 0, 1, 0};
    put(tail, sizeof(tail));
    SerializeTestBytes source(bytes, 64);
    StreamReadTransfer read(0, kMemBaseObject);
    read.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    gameObject.VirtualTransferStreamRead(read);
    // Every byte must be used up, or the bytes built here and the reader's layout have drifted
    // apart. A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(read.GetCachedReader().End(), bytes.size());
}

TEST(GameObjectsGameObject, ConsistencyRepairAfterLoading)
{
    // Entries: T transform, R rect transform, L listener (all attached here),
    // D the previous entry again, O a component of another game object, N a
    // component without game object, M a component that cannot be loaded, X
    // one of a retired class.
    struct Case
    {
        // One letter per list entry, in list order. D repeats the entry before it and so cannot
        // come first.
        const char* entries;
        bool persistent;
        std::vector<std::string> errors;
        std::vector<std::string> classes;
    };
    // In "TON" the entry O is dropped because its component belongs to another game object, while
    // N has no owner and is adopted. "TLR" merges the two transforms into index 0, but a
    // persistent object keeps all three entries and just reports them.
    const Case cases[] = {
        {"TDL",
         false,
         {"Object GameObject (named 'G') has multiple entries of the same Transform component. Removing it!"},
         {"Transform", "MeshFilter"}},
        {"TMX",
         false,
         {"Component MeshFilter could not be loaded when loading game object. Cleaning up!"},
         {"Transform"}},
        {"TON",
         false,
         {"Failed to load component (MeshFilter)! Removing it!",
          "Component (OcclusionArea) has a broken GameObject reference. Fixing!"},
         {"Transform", "OcclusionArea"}},
        {"L",
         false,
         {"Transform component could not be found on game object. Adding one!"},
         {"Transform", "MeshFilter"}},
        {"TLR",
         false,
         {"GameObject has multiple Transform components! Merged into single one."},
         {"RectTransform", "MeshFilter"}},
        {"TLR",
         true,
         {"Prefab has multiple Transform components! Removing them automatically would not be safe."},
         {"Transform", "MeshFilter", "RectTransform"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.entries) + (c.persistent ? " persistent" : ""));
        TestScene scene;
        // Made as a bare object, without the transform that MakeGameObject supplies, so that the
        // list read below is all it has. Case L depends on this.
        GameObject& gameObject = scene.MakeObject<GameObject>();
        gameObject.Reset();
        GameObject& other = scene.MakeGameObject("Other");
        std::vector<std::pair<int, int>> entries;
        for (const char* e = c.entries; *e != 0; ++e)
        {
            Vantu::Component* component = nullptr;
            switch (*e)
            {
                case 'T':
                    component = &scene.MakeObject<Transform>();
                    break;
                case 'R':
                    component = &scene.MakeObject<UI::RectTransform>();
                    break;
                case 'L':
                    component = &scene.MakeObject<ListenerComponent>();
                    break;
                case 'O':
                    component = &scene.Add<ListenerComponent>(other);
                    break;
                case 'N':
                    component = &scene.MakeObject<QuietComponent>();
                    break;
                case 'M':
                    // Just an entry with an id that belongs to no object made here. The component
                    // pointer stays null, so the steps after the switch are skipped.
                    entries.push_back({ClassID(MeshFilter), 999998});
                    break;
                case 'X':
                    entries.push_back({17, 999996});
                    break;
                case 'D':
                    entries.push_back(entries.back());
                    break;
            }
            if (component == nullptr)
                continue;
            if (*e == 'T' || *e == 'R')
                static_cast<Transform*>(component)->Reset();
            // These get their link back to the game object here. O and N are left out on purpose:
            // one keeps its link to Other, the other has none, and the repair has to tell them
            // apart.
            if (*e == 'T' || *e == 'R' || *e == 'L')
                gameObject.AddComponentSilently(component);
            entries.push_back({component->GetClassID(), component->GetInstanceID()});
        }
        // Must follow the loop, since reading replaces the entries made by the silent additions
        // with the list under test.
        ReadComponentList(gameObject, entries);
        gameObject.SetIsPersistent(c.persistent);

        BaseClassesLogCapture capture;
        gameObject.CheckConsistency();
        EXPECT_EQ(capture.Errors(), c.errors);
        EXPECT_EQ(ComponentClassNames(gameObject), c.classes);
        // Whatever survives the repair has to point back at this game object, including the
        // adopted N and an added transform.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            EXPECT_EQ(gameObject.GetComponentAtIndex(i).GetGameObject(), &gameObject) << i;
        gameObject.SetIsPersistent(false);
    }
}

TEST(GameObjectsGameObject, MergingTransformsKeepsTheRectTransformWithTheLinksAndPose)
{
    TestScene scene;
    GameObject& gameObject = scene.MakeGameObject("G");
    Transform& plain = *gameObject.GetTransform();
    GameObject& parent = scene.MakeGameObject("P");
    plain.SetParent(parent.GetTransform(), false);
    Transform& child = *scene.MakeGameObject("C").GetTransform();
    child.SetParent(&plain, false);
    plain.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    scene.Add<ListenerComponent>(gameObject);
    UI::RectTransform& rect = scene.MakeObject<UI::RectTransform>();
    rect.Reset();
    // The silent addition skips the replacement that a normal addition would do, which leaves two
    // transforms side by side as loaded data can.
    gameObject.AddComponentSilently(&rect);
    const int plainID = plain.GetInstanceID();

    gameObject.CheckConsistency();
    EXPECT_EQ(gameObject.GetTransform(), &rect);
    EXPECT_EQ(Object::IDToPointer(plainID), nullptr);
    EXPECT_EQ(rect.GetParent(), parent.GetTransform());
    // Still one child: the rect transform took over the plain one's place under the parent and was
    // not added next to it.
    EXPECT_EQ(parent.GetTransform()->GetChildrenCount(), 1);
    EXPECT_EQ(&parent.GetTransform()->GetChild(0), &rect);
    ASSERT_EQ(rect.GetChildrenCount(), 1);
    EXPECT_EQ(&rect.GetChild(0), &child);
    EXPECT_EQ(child.GetParent(), &rect);
    EXPECT_EQ(rect.GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(rect.GetLocalRotation(), Quaternionf(0, 0.6f, 0, 0.8f));
    EXPECT_EQ(rect.GetLocalScale(), Vector3f(2, 2, 2));
    EXPECT_EQ(rect.GetLocalScaleKind(), kUniformScaleTransform);
    // The interest came from the listener, which was added while the plain transform was in
    // charge, so the merge has to carry it over as well.
    EXPECT_EQ(rect.GetChangeInterest(), 8);
}

// Writes one line per node in stored order, indented by one space per level, so that nesting can
// be compared as plain text.
std::string DumpTypeTree(const TypeTree& tree)
{
    std::string text;
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        text += std::string(node.GetNode().m_Level, ' ') + node.GetTypeName() + " " + node.GetFieldName();
        text += "\n";
    }
    return text;
}

TEST(GameObjectsGameObject, StoredFormIsTheComponentListThenLayerNameTagAndActiveFlag)
{
    TestScene scene;
    GameObject& written = scene.MakeGameObject("Hero");
    ListenerComponent& listener = scene.Add<ListenerComponent>(written);
    written.SetLayer(5);
    written.SetTag(3);
    written.SetActive(true);
    const int transformID = written.GetTransform()->GetInstanceID();

    std::vector<uint8_t> bytes = SerializeWrite(written);
    std::vector<uint8_t> expected;
    auto put = [&](const void* value, size_t size)
    { expected.insert(expected.end(), (const uint8_t*)value, (const uint8_t*)value + size); };
    // The count 2, then four numbers per component: class id, instance id and the path id as two
    // zero halves. The layer 5 and the name length 4 follow, 44 bytes in all.
    const int32_t header[] = {
        2, ClassID(Transform), transformID, 0, 0, ClassID(MeshFilter), listener.GetInstanceID(), 0, 0, 5, 4};
    put(header, sizeof(header));
    put("Hero", 4);
    // Hero already fills four bytes, so the 16-bit tag follows without padding. The flag comes
    // next, and one zero byte completes the group of four.
    const uint8_t tail[] = {3, 0, 1, 0};
    put(tail, sizeof(tail));
    EXPECT_EQ(bytes, expected);

    GameObject& read = scene.MakeObject<GameObject>();
    EXPECT_EQ(SerializeRead<StreamReadTransfer>(read, bytes), bytes.size());
    EXPECT_STREQ(read.GetName(), "Hero");
    EXPECT_EQ(read.GetLayer(), 5);
    EXPECT_EQ(read.GetTag(), 3);
    EXPECT_TRUE(read.IsActive());
    EXPECT_EQ(ComponentClassNames(read), (std::vector<std::string>{"Transform", "MeshFilter"}));
    // The instance ids in the bytes resolve to the live components, so the copy's list names the
    // very listener that still belongs to the written object.
    EXPECT_EQ(read.GetComponentPtrAtIndex(1), &listener);

    // Cloning rebuilds the links itself: the list is not stored.
    std::vector<uint8_t> cloned = SerializeWrite(written, TransferOption::CloneLinks);
    // The first numbers are now the layer 5 and the name length 4, which shows that not even an
    // empty count is written for the list.
    EXPECT_EQ(std::vector<uint8_t>(cloned.begin(), cloned.begin() + 8), (std::vector<uint8_t>{5, 0, 0, 0, 4, 0, 0, 0}));

    TypeTree tree;
    GenerateTypeTree(written, tree, 0);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 4);
    EXPECT_EQ(DumpTypeTree(tree),
              "GameObject Base\n"
              " vector m_Component\n"
              "  Array Array\n"
              "   int size\n"
              "   pair data\n"
              "    int first\n"
              "    PPtr<Component> second\n"
              "     int m_FileID\n"
              "     SInt64 m_PathID\n"
              " unsigned int m_Layer\n"
              " string m_Name\n"
              "  Array Array\n"
              "   int size\n"
              "   char data\n"
              " UInt16 m_Tag\n"
              " bool m_IsActive\n");
    // Compared under a mask, so that other flags of the node may change without failing the test.
    EXPECT_EQ(tree.Root().FindByPath("m_Component").GetNode().m_MetaFlag & 0x10041u, 0x10041u);
}
}  // namespace
