/*
 * Tests the functions that add, remove, destroy and look up components and game objects, chiefly
 * by the exact refusal text and the component list left afterwards. AddUnchecked and
 * AddComponentUnchecked set up the starting state, and the checked functions are then tried on it.
 * Destroyed objects are looked up by instance ids saved beforehand, because their pointers no
 * longer hold. Script behaviours are answered for by FakeScriptRuntime, which reads a few globals
 * that a test has to set before it adds anything. DeletionProbe likewise reports through globals,
 * as its destructor may run on another thread.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/IScriptingComponents.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/Testing/TestAllocators.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/ThreadUtility.h"

using Vantu::Component;
using Vantu::GameObject;

namespace
{
// Joins the class names with single spaces in list order, so "Transform Light" checks both the
// content and the positions.
std::string ComponentList(const GameObject& gameObject)
{
    std::string text;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        text +=
            std::string(text.empty() ? "" : " ") + Object::ClassIDToString(gameObject.GetComponentClassIDAtIndex(i));
    return text;
}

// Adds by class name what the list names, without any checks.
void AddUnchecked(GameObject& gameObject, const char* names)
{
    std::string list = names;
    size_t start = 0;
    // For "Rigidbody Light" the first round takes characters 0 to 8 and goes on at 10; the second
    // finds no space and ends at the text's length. An empty text never enters the loop and adds
    // nothing.
    while (start < list.size())
    {
        size_t end = list.find(' ', start);
        if (end == std::string::npos)
            end = list.size();
        std::string name = list.substr(start, end - start);
        // A failure ends this helper and not the calling test, which then goes on with fewer
        // components than it asked for.
        ASSERT_NE(AddComponentUnchecked(gameObject, Object::StringToClassID(name.c_str()), nullptr, nullptr, nullptr),
                  nullptr)
            << name;
        start = end + 1;
    }
}

// Covers the whole order of checks. When several reasons would refuse an addition, the text shows
// which check came first.
TEST(GameObjectsAddComponent, RequirementsAreAddedFirstAndRefusalsComeInOrder)
{
    struct Case
    {
        // Names separated by spaces, added unchecked to a new game object that already has its
        // transform.
        const char* existing;
        const char* add;
        // Empty when the addition must succeed; the test derives the expected null or non-null
        // result from it.
        const char* error;
        const char* components;
    };
    // A missing requirement is added ahead of the component, so HingeJoint leaves Rigidbody before
    // it in the list. AudioLowPassFilter accepts either of two classes, which leaves nothing
    // definite to add, so it is refused and the list stays as it was.
    const Case cases[] = {
        {"", "HingeJoint", "", "Transform Rigidbody HingeJoint"},
        {"", "TextMesh", "", "Transform MeshRenderer TextMesh"},
        {"", "AudioLowPassFilter",
         "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game object "
         "'G' first.",
         "Transform"},
        {"Rigidbody2D", "BoxCollider",
         "Can't add component 'BoxCollider' to G because it conflicts with the existing 'Rigidbody2D' derived "
         "component!",
         "Transform Rigidbody2D"},
        {"AreaEffector2D", "PointEffector2D",
         "Can't add component 'PointEffector2D' to G because it conflicts with the existing 'AreaEffector2D' derived "
         "component!",
         "Transform AreaEffector2D"},
        // 3D joints and 2D bodies exclude each other.
        {"Rigidbody2D", "HingeJoint",
         "Can't add component 'HingeJoint' to G because it conflicts with the existing 'Rigidbody2D' derived "
         "component!",
         "Transform Rigidbody2D"},
        {"Light", "Light",
         "Can't add component 'Light' to G because such a component is already added to the game object!",
         "Transform Light"},
        {"BoxCollider", "BoxCollider", "", "Transform BoxCollider BoxCollider"},
        {"RectTransform", "Transform",
         "Can't add component 'Transform' to G because such a component is already added to the game object!",
         "RectTransform"},
        {"", "Behaviour",
         "Cannot add component of type 'Behaviour' because it is abstract. Add component of type that is derived from "
         "'Behaviour' instead.",
         "Transform"},
        {"", "Material", "Can't add component because 'Material' is not derived from Component.", "Transform"},
        // The conflict is found before the abstract class.
        {"Rigidbody2D", "Collider",
         "Can't add component 'Collider' to G because it conflicts with the existing "
         "'Rigidbody2D' derived component!",
         "Transform Rigidbody2D"},
    };
    TestScene scene;
    BaseClassesLogCapture log;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.existing) + " + " + test.add);
        GameObject& gameObject = scene.MakeGameObject("G");
        gameObject.Activate();
        // A rect transform takes the place of the plain one, which is why that case expects a list
        // with RectTransform alone.
        if (std::strcmp(test.existing, "RectTransform") == 0)
            AddComponentUnchecked(gameObject, ClassID(RectTransform), nullptr, nullptr, nullptr);
        else
            AddUnchecked(gameObject, test.existing);

        std::string error;
        Component* added = AddComponent(gameObject, Object::StringToClassID(test.add), nullptr, &error);
        EXPECT_EQ(error, test.error);
        // A result and an error exclude each other: a null pointer always comes with a text, a
        // component never does.
        EXPECT_EQ(added == nullptr, test.error[0] != 0);
        if (added != nullptr)
        {
            EXPECT_STREQ(added->GetClassName(), test.add);
            EXPECT_EQ(added->GetGameObject(), &gameObject);
        }
        EXPECT_EQ(ComponentList(gameObject), test.components);
        // Each case destroys its own object, because the scene and the log capture live on through
        // the whole table.
        DestroyGameObject(gameObject);
    }
    // Additions never log by themselves; a text mesh without the built-in
    // font, which this process never loads, says so when it builds its mesh.
    for (const std::string& error : log.Errors())
        EXPECT_NE(error.find("Couldn't load default font!"), std::string::npos) << error;
}

// A request's list keeps its first entries inside itself: every entry stays
// in order as the list moves to a block and grows on.
TEST(GameObjectsAddComponent, PendingListsKeepTheirEntriesPastTheInlineOnes)
{
    PendingComponentList list;
    for (int count = 1; count <= 20; ++count)
    {
        // The class pointer is just a distinct number for each entry, such as 48 for the third,
        // and is never followed. It shows whether both fields move together when the list grows.
        list.push_back(PendingComponent{count, reinterpret_cast<ScriptingClass*>(uintptr_t(count) * 16)});
        ASSERT_EQ(list.size(), size_t(count));
        int expected = 1;
        // The whole list is checked again after each addition, so a faulty move shows at the very
        // size where it happens.
        for (const PendingComponent& entry : list)
        {
            EXPECT_EQ(entry.classID, expected);
            EXPECT_EQ(entry.scriptClass, reinterpret_cast<ScriptingClass*>(uintptr_t(expected) * 16));
            ++expected;
        }
        // The counter ends one past the last entry, which proves that the iteration visited
        // exactly count entries.
        EXPECT_EQ(expected, count + 1);
    }
}

// The plain transform has a parent, a child and a pose of its own, and a listener stands after it.
// All of that has to come through the exchange unchanged.
TEST(GameObjectsAddComponent, RectTransformReplacesThePlainTransform)
{
    TestScene scene;
    GameObject& parent = scene.MakeGameObject("P");
    GameObject& gameObject = scene.MakeGameObject("G");
    GameObject& child = scene.MakeGameObject("C");
    Transform& plain = *gameObject.GetTransform();
    plain.SetParent(parent.GetTransform(), false);
    child.GetTransform()->SetParent(&plain, false);
    plain.SetLocalTRS(Vector3f(3, 4, 5), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    scene.Add<ListenerComponent>(gameObject);
    // Saved now, because the plain transform is destroyed during the addition and its reference
    // must not be used after that.
    const int plainID = plain.GetInstanceID();

    std::string error;
    Component* added = AddComponent(gameObject, ClassID(RectTransform), nullptr, &error);
    ASSERT_NE(added, nullptr) << error;
    UI::RectTransform& rect = *static_cast<UI::RectTransform*>(added);
    // The new transform stands at index 0, where the old one was, and not at the end behind the
    // listener.
    EXPECT_EQ(ComponentList(gameObject), "RectTransform MeshFilter");
    EXPECT_EQ(Object::IDToPointer(plainID), nullptr);
    EXPECT_EQ(rect.GetParent(), parent.GetTransform());
    ASSERT_EQ(rect.GetChildrenCount(), 1);
    EXPECT_EQ(&rect.GetChild(0), child.GetTransform());
    EXPECT_EQ(rect.GetLocalPosition(), Vector3f(3, 4, 5));
    EXPECT_EQ(rect.GetLocalRotation(), Quaternionf(0, 0.6f, 0, 0.8f));
    EXPECT_EQ(rect.GetLocalScale(), Vector3f(2, 2, 2));
}

TEST(GameObjectsAddComponent, ByNameAndCreatingGameObjects)
{
    TestScene scene;
    BaseClassesLogCapture log;
    // The names end at the null pointer. Naming Transform adds no second one, a name with its
    // namespace is found as well, and the two unusable names are logged without stopping the
    // creation.
    GameObject* created = CreateGameObject("Lamp", "Transform", "VantuEngine.Light", "Nope", "Material", nullptr);
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->GetName(), "Lamp");
    EXPECT_TRUE(created->IsActiveInHierarchy());
    EXPECT_EQ(ComponentList(*created), "Transform Light");
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Can't add component because class 'Nope' doesn't exist!",
                                                      "Can't add component because 'Material' is not derived from "
                                                      "Component."}));

    // Created inactive and with hide flags 1, which are passed on to the transform as well as set
    // on the game object.
    GameObject* hidden = CreateGameObjectWithHideFlags("Hidden", false, 1, "Transform", nullptr);
    EXPECT_FALSE(hidden->IsActiveInHierarchy());
    EXPECT_EQ(hidden->GetHideFlags(), 1);
    EXPECT_EQ(hidden->GetTransform()->GetHideFlags(), 1);

    // With no name given, the default name is used, and the object still gets its transform.
    GameObject* fromScript = CreateGameObjectFromScript(nullptr);
    EXPECT_STREQ(fromScript->GetName(), "New Game Object");
    EXPECT_EQ(ComponentList(*fromScript), "Transform");

    // A game object on its way out takes nothing more.
    created->WillDestroyGameObject();
    std::string error;
    EXPECT_EQ(AddComponentByName(*created, "Camera", &error), nullptr);
    EXPECT_EQ(error, "Can't add component to object that is being destroyed.");
    for (GameObject* gameObject : {created, hidden, fromScript})
        DestroyGameObject(*gameObject);
}

TEST(GameObjectsRemoveComponent, DependentsKeepTheirRequirements)
{
    TestScene scene;
    GameObject& gameObject = scene.MakeGameObject("G");
    // Adding the joint brings the body along, so the dependency tested below arises without naming
    // Rigidbody here.
    ASSERT_NE(AddComponent(gameObject, ClassID(HingeJoint), nullptr, nullptr), nullptr);
    Component& body = *gameObject.GetComponentExactClassID(ClassID(Rigidbody));
    std::string error;
    EXPECT_FALSE(CanRemoveComponent(body, &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because HingeJoint depends on it");
    EXPECT_FALSE(CanRemoveComponent(*gameObject.GetTransform(), &error));
    EXPECT_EQ(error,
              "Can't destroy Transform component of 'G'. If you want to destroy the game object, please call "
              "'Destroy' on the game object instead. Destroying the transform component is not allowed.");

    BaseClassesLogCapture log;
    // The high-level call makes the same check but has no error argument, so the refusal shows up
    // in the log.
    DestroyObjectHighLevel(&body);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Can't remove Rigidbody because HingeJoint depends on it"}));
    // Loaded data may hold a second body; then either may go.
    AddComponentUnchecked(gameObject, ClassID(Rigidbody), nullptr, nullptr, nullptr);
    // With two bodies the joint keeps its requirement whichever one goes, so the check counts what
    // would be left.
    EXPECT_TRUE(CanRemoveComponent(body, &error));
    // The text still held the transform's refusal, so a successful check must empty it.
    EXPECT_EQ(error, "");
    DestroyObjectHighLevel(&body);
    // The body ahead of the joint is gone and the later one remains, which shows that the
    // requested component was removed and not just one of its class.
    EXPECT_EQ(ComponentList(gameObject), "Transform HingeJoint Rigidbody");
    DestroyGameObject(gameObject);
}

// Each case tries a forbidden destruction and then looks the target up again, as a refusal must
// leave it alive.
TEST(GameObjectsDestroy, RefusalsLeaveEverythingInPlace)
{
    struct Case
    {
        // The text is more than a label: the branches below compare it, and some use its first
        // letter to choose between component and game object. Rewording a case can change which
        // object is destroyed.
        const char* what;
        const char* error;
    };
    const Case cases[] = {
        {"component while forbidden",
         "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks "
         "or OnValidate. You must use Destroy instead."},
        {"game object while forbidden",
         "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
         "callbacks "
         "or OnValidate. You must use Destroy instead."},
        {"rect transform",
         "Can't destroy RectTransform component of 'G'. If you want to destroy the game object, please call 'Destroy' "
         "on the game object instead. Destroying the RectTransform component is not allowed."},
        {"game object from its own deactivation",
         "Cannot destroy GameObject while it is being activated or deactivated."},
        {"component from its game object's deactivation",
         "Cannot destroy Component while GameObject is being activated or deactivated."},
        {"asset bundle", "Destroying AssetBundle directly is not permitted."},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        TestScene scene;
        GameObject& gameObject = scene.Build("G");
        gameObject.Activate();
        ListenerComponent& listener = scene.Listener("G");
        const std::string what = test.what;
        // The default target is the game object; the branches replace it where the case is about
        // something else.
        Object* target = &gameObject;
        BaseClassesLogCapture log;
        if (what == "component while forbidden" || what == "game object while forbidden")
        {
            target = what[0] == 'c' ? static_cast<Object*>(&listener) : &gameObject;
            // The switch applies beyond this one call, so it is turned off again straight after
            // it, before the scene has to take its objects down.
            SetImmediateDestroyForbidden(true);
            DestroyObjectHighLevel(target);
            SetImmediateDestroyForbidden(false);
        }
        else if (what == "rect transform")
        {
            // The plain transform is replaced here, and the refusal therefore has to name
            // RectTransform and not Transform.
            target = AddComponentUnchecked(gameObject, ClassID(RectTransform), nullptr, nullptr, nullptr);
            DestroyObjectHighLevel(target);
        }
        else if (what == "asset bundle")
        {
            target = Object::Produce(ClassID(AssetBundle), 0, kMemBaseObject, kCreateObjectDefault);
            DestroyObjectHighLevel(target);
        }
        else
        {
            target = what[0] == 'g' ? static_cast<Object*>(&gameObject) : &listener;
            // The handler fires within SetActive(false) below, when both the game object and its
            // listener are in the middle of the pass.
            listener.onDeactivate = [&] { DestroyObjectHighLevel(target); };
            gameObject.SetActive(false);
            // Removed because the handler would otherwise fire again, with a reference to this
            // local variable, if the listener were deactivated later.
            listener.onDeactivate = nullptr;
        }
        ASSERT_FALSE(log.Errors().empty());
        // Only the first line of the expected text is compared. Without a line break find returns
        // npos, and substr then keeps the whole text.
        EXPECT_EQ(log.Errors()[0], std::string(test.error).substr(0, std::string(test.error).find('\n')));
        EXPECT_NE(Object::IDToPointer(target->GetInstanceID()), nullptr);
        // The bundle was produced outside the scene, so nobody else would delete it.
        if (what == "asset bundle")
            DestroySingleObject(target);
    }
}

// Destructed on the deletion thread; records how many objects of its
// hierarchy were still live then, which tells the batches apart.
int g_DestructedOffMainThread = 0;
// Null means that nothing is recorded, so probes that die outside the measured span add no
// entries.
std::vector<int>* g_HierarchyIDs = nullptr;
std::vector<int> g_LiveAtDestruction;

// Reports from its destructor where it died. Off the main thread it just raises an atomic counter;
// on the main thread it counts how many listed ids still resolve. The vector is touched on the
// main thread alone and needs no lock.
class DeletionProbe : public Vantu::Component
{
public:
    DeletionProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    ~DeletionProbe() override
    {
        if (!IsMainThread())
            AtomicAdd(&g_DestructedOffMainThread, 1);
        else if (g_HierarchyIDs != nullptr)
        {
            int live = 0;
            for (int id : *g_HierarchyIDs)
                live += Object::IDToPointer(id) != nullptr ? 1 : 0;
            g_LiveAtDestruction.push_back(live);
        }
    }
};

// The label serves twice: for the object's own block, and as the constructor argument for what the
// object allocates later. The instance id is assigned after construction, since the tests look the
// object up by it.
template <class T>
T* MakeWithLabel(MemLabelIdentifier label)
{
    void* storage = AllocateWithLabel(sizeof(T), 16, label, kAllocateOptionNone, "", __LINE__);
    T* object = new (storage) T(label, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(object);
    return object;
}

// 100 game objects under one root, each with a transform and a probe: 300 objects.
GameObject& BuildHundredGameObjects(MemLabelIdentifier label, std::vector<int>& ids)
{
    GameObject* root = nullptr;
    // The first game object becomes the root and the other 99 its direct children. Each is
    // activated after it has been given its parent, so it joins a root that is active already.
    for (int i = 0; i < 100; ++i)
    {
        GameObject* gameObject = MakeWithLabel<GameObject>(label);
        gameObject->Reset();
        gameObject->SetName(("N" + std::to_string(i)).c_str());
        Transform* transform = MakeWithLabel<Transform>(label);
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        DeletionProbe* probe = MakeWithLabel<DeletionProbe>(label);
        gameObject->AddComponentInternal(probe);
        if (root == nullptr)
            root = gameObject;
        else
            transform->SetParent(root->GetTransform(), false);
        gameObject->SetActive(true);
        // Ids are stored in threes: game object, transform, probe. The expected values of the
        // batch test count on this grouping.
        for (Object* object : {(Object*)gameObject, (Object*)transform, (Object*)probe})
            ids.push_back(object->GetInstanceID());
    }
    return *root;
}

// Runs the same hierarchy without and with the deletion thread. The first run shows where the
// batches are cut, the second that destructors move to the other thread.
TEST(GameObjectsDestroy, AHierarchyOfThreeHundredObjectsGoesInTwoBatches)
{
    EnsureEngineClassesInitialized();
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "deletion thread" : "no deletion thread");
        // A new allocator per run, so that the block counts at the end cover this hierarchy alone.
        RecordingAllocator label;
        std::vector<int> ids;
        GameObject& root = BuildHundredGameObjects(label.Label(), ids);
        // Both records outlive a run and must be emptied, or the second run would include the
        // first.
        AtomicStore(&g_DestructedOffMainThread, 0);
        g_LiveAtDestruction.clear();
        // Recording starts here, after the hierarchy is complete and just before it is destroyed.
        g_HierarchyIDs = &ids;
        if (threaded)
            StartBatchDeleteThread();

        DestroyGameObject(root);
        // Out of the table at once, whichever thread destructs them.
        for (int id : ids)
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
        // The thread is stopped before its counter and the allocator are read; until then blocks
        // may still be waiting to be freed.
        StopBatchDeleteThread();
        // The list is local to this run, so the global must not go on pointing at it.
        g_HierarchyIDs = nullptr;

        if (threaded)
            EXPECT_EQ(AtomicLoad(&g_DestructedOffMainThread), 100);
        else
        {
            // Deleted batch by batch: the first 256 while the remaining 44 were still live.
            std::vector<int> expected(100, 0);
            // A batch of 256 holds 85 full groups of three and one more object, so 85 probes die
            // in it. Its members are already out of the table, which leaves 300 - 256 = 44 to
            // find. The 15 probes of the second batch find 0.
            for (size_t i = 0; i < 85; ++i)
                expected[i] = 44;
            EXPECT_EQ(g_LiveAtDestruction, expected);
        }
        // Every block of the label, the objects' own included, went back to it.
        EXPECT_EQ(label.LiveBlocks(), 0u);
        // At least one free for each object; the lower bound leaves room for whatever the objects
        // allocated themselves.
        EXPECT_GE(label.Frees(), 300);
    }
}

// Destroying A while B is in the middle of its deactivation cannot take B along. A and D go,
// whereas B stays with C below it and becomes a root.
TEST(GameObjectsDestroy, ABusyChildSurvivesDetachedWithItsSubtree)
{
    TestScene scene;
    GameObject& root = scene.Build("A(B(C),D)");
    root.SetActive(true);
    // Taken up front, because two of the four objects will be gone when the results are checked.
    const int ids[] = {root.GetInstanceID(), scene["B"].GetInstanceID(), scene["C"].GetInstanceID(),
                       scene["D"].GetInstanceID()};
    Transform& c = scene.T("C");
    BaseClassesLogCapture log;
    // B is busy while its deactivation runs, and A is destroyed from there.
    scene.Listener("C").onDeactivate = [&] { DestroyGameObject(root); };
    scene["B"].SetActive(false);
    const std::string busy = "Cannot destroy GameObject while it is being activated or deactivated.";
    // The first message comes from trying to deactivate A's hierarchy during the running pass. The
    // two refusals match the two game objects that survive, B and C.
    EXPECT_EQ(log.Errors(),
              (std::vector<std::string>{"GameObject is already being activated or deactivated.", busy, busy}));
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
    EXPECT_EQ(Object::IDToPointer(ids[3]), nullptr);
    ASSERT_NE(Object::IDToPointer(ids[1]), nullptr);
    ASSERT_NE(Object::IDToPointer(ids[2]), nullptr);
    EXPECT_EQ(scene.T("B").GetParent(), nullptr);
    EXPECT_EQ(c.GetParent(), &scene.T("B"));
    // A refused destruction must not leave its mark, or the surviving object would turn down new
    // components from then on.
    EXPECT_FALSE(scene["B"].IsDestroying());
}

TEST(GameObjectsDestroy, DelayedDestructionRunsWhenDue)
{
    // The manager slots must be filled before the destruction is requested, since the delay is
    // measured by the time manager and the request is kept by the call manager.
    ManagerTableScope managers;
    ManualRealClock clock;
    TimeManager* time = MakeLiveObject<TimeManager>();
    SetManagerSlot(kTimeManagerSlot, time);
    LoadTimeSettings(*time, 0.02f, 1.0f, 1.0f);
    time->Update();
    DelayedCallManager* calls = MakeLiveObject<DelayedCallManager>();
    SetManagerSlot(kDelayedCallManagerSlot, calls);

    TestScene scene;
    GameObject& gameObject = scene.Build("G");
    const int id = gameObject.GetInstanceID();
    DestroyObjectDelayed(&gameObject, 0.5f);
    // No time has passed since the request, so this pass must leave the object alone.
    calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_NE(Object::IDToPointer(id), nullptr);
    // The first frame after the start advances by the start-up step only.
    for (int frame = 0; frame < 2; ++frame)
    {
        clock.Advance(0.6);
        time->Update();
    }
    // Not in passes of other kinds.
    calls->Update(DelayedCallManager::kEndOfFrame);
    EXPECT_NE(Object::IDToPointer(id), nullptr);
    calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

// Uses one hierarchy for all lookups: A, C and D have lights, B has none, and D is switched off.
TEST(GameObjectsGameObjectQueries, ComponentsTagsCameraAndTexts)
{
    TestScene scene;
    GameObject& root = scene.Build("A(B(C),D)");
    root.SetActive(true);
    scene["D"].SetActive(false);
    for (const char* name : {"A", "C", "D"})
        AddComponent(scene[name], ClassID(Light), nullptr, nullptr);

    dynamic_array<Component*> found(kMemTempAlloc);
    // With the flag false, D's light is left out. A light counts as a Behaviour, and the parent's
    // result comes before that of the descendant.
    GetComponentsInChildren(root, false, ClassID(Behaviour), found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->GetGameObject(), &root);
    EXPECT_EQ(found[1]->GetGameObject(), &scene["C"]);
    // Emptied before the next query, so that the sizes compared below belong to one query each.
    found.clear();
    GetComponentsInChildrenIgnoringActive(root, ClassID(Behaviour), found);
    EXPECT_EQ(found.size(), 3u);
    found.clear();
    // Lights derive from Behaviour without being exactly that class, so the exact search finds
    // none of the three.
    GetComponentsExactInChildren(root, ClassID(Behaviour), found);
    EXPECT_EQ(found.size(), 0u);
    EXPECT_EQ(GetComponentExactClassIDInParents(scene["C"], ClassID(Light)),
              scene["C"].GetComponentExactClassID(ClassID(Light)));
    // The search starts at the object itself, where C finds its own light. B has none and gets
    // A's, one level up.
    EXPECT_EQ(GetComponentExactClassIDInParents(scene["B"], ClassID(Light)),
              root.GetComponentExactClassID(ClassID(Light)));
    EXPECT_EQ(GetComponentByClassOrScript(root, ClassID(Behaviour), nullptr),
              root.GetComponentExactClassID(ClassID(Light)));

    // Tagged game objects in the order they became active; the main camera is
    // the first enabled camera among those tagged 5.
    Camera* first = static_cast<Camera*>(AddComponent(scene["B"], ClassID(Camera), nullptr, nullptr));
    Camera* second = static_cast<Camera*>(AddComponent(scene["C"], ClassID(Camera), nullptr, nullptr));
    scene["B"].SetTag(5);
    scene["C"].SetTag(5);
    // Another tag, so A must not appear in the search for 5.
    scene["A"].SetTag(7);
    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    FindGameObjectsWithTag(5, tagged);
    ASSERT_EQ(tagged.size(), 2u);
    EXPECT_EQ(FindMainCamera(), tagged[0]->GetComponentExactClassID(ClassID(Camera)));
    // Switching off the camera in front makes the next one in tag order the main camera; with both
    // off there is none.
    static_cast<Camera*>(tagged[0]->GetComponentExactClassID(ClassID(Camera)))->SetEnabled(false);
    EXPECT_EQ(FindMainCamera(), tagged[1]->GetComponentExactClassID(ClassID(Camera)));
    first->SetEnabled(false);
    second->SetEnabled(false);
    EXPECT_EQ(FindMainCamera(), nullptr);
    tagged.clear();
    // A, B and C carry tags by now and D is inactive, so a search for tag 0 comes back empty.
    FindGameObjectsWithTag(0, tagged);
    EXPECT_EQ(tagged.size(), 0u);

    Component* light = scene["C"].GetComponentExactClassID(ClassID(Light));
    scene["C"].SetName("Sun");
    EXPECT_EQ(GetObjectDescription(light), "Sun (VantuEngine.Light)");
    EXPECT_EQ(GetObjectDescription(nullptr), "null");
    // A component's path ends at its game object and does not mention the component. The new name
    // Sun shows that the path is built from the current names.
    EXPECT_EQ(GetHierarchyPath(light), "A/B/Sun");
    EXPECT_EQ(GetHierarchyPathText(&scene["B"]), "Scene hierarchy path \"A/B\"");
    EXPECT_EQ(GetHierarchyPathText(nullptr), "");
}
}  // namespace

namespace
{
// Two script classes as the script runtime would describe them: Mover, and
// Runner derived from it; Mover allows one per game object.
struct FakeClass
{
    const char* name;
    // The class it derives from, or null at the top; IsSubclassOf follows this chain.
    FakeClass* base;
};
FakeClass g_Mover = {"Mover", nullptr};
FakeClass g_Runner = {"Runner", &g_Mover};
// The engine code passes script classes around as pointers, and the fake turns them back with
// AsFake before reading a field. No ScriptingClass object exists behind them.
ScriptingClass* AsClass(FakeClass& fake)
{
    return reinterpret_cast<ScriptingClass*>(&fake);
}
FakeClass* AsFake(ScriptingClass* scriptClass)
{
    return reinterpret_cast<FakeClass*>(scriptClass);
}
// The answer for every script asset. With 0 the addition goes ahead; the other values used in the
// tests each lead to a refusal.
int g_Validity = 0;
Object* g_ScriptAsset = nullptr;
// One class for all behaviours: the fake does not remember which object it was assigned to. Tests
// that add two different scripts have to bear this in mind.
ScriptingClass* g_AssignedClass = nullptr;

// The script runtime as far as adding a script behaviour asks it: every
// behaviour is a Mover and requires nothing.
class FakeScriptRuntime : public IScriptingComponents
{
public:
    ScriptingClass* GetBehaviourClass(Object*) override { return g_AssignedClass; }
    const char* GetBehaviourClassName(Object*) override { return "Mover"; }
    bool IsDestroying(Object*) override { return false; }
    // Stores the class so that a later GetBehaviourClass returns it, whichever object asks.
    void SetScript(Object*, Object*, ScriptingClass* scriptClass) override { g_AssignedClass = scriptClass; }
    void SetClonedScript(Object*, Object*) override {}
    Object* FindScriptAssetByClass(ScriptingClass*) override { return g_ScriptAsset; }
    Object* FindScriptAssetByName(const char*) override { return nullptr; }
    Object* CreateScriptAsset(ScriptingClass*) override { return nullptr; }
    ScriptingClass* GetScriptAssetClass(Object*) override { return AsClass(g_Mover); }
    int GetScriptAssetValidity(Object*) override { return g_Validity; }
    bool IsEditorScript(Object*) override { return false; }
    // A class counts as a subclass of itself. Runner against Mover fails on the first round and
    // matches on its base; Mover against Runner reaches null and gives false.
    bool IsSubclassOf(ScriptingClass* scriptClass, ScriptingClass* base) override
    {
        for (FakeClass* c = AsFake(scriptClass); c != nullptr; c = c->base)
            if (c == AsFake(base))
                return true;
        return false;
    }
    const char* GetClassName(ScriptingClass* scriptClass) override { return AsFake(scriptClass)->name; }
    const char* GetClassNamespace(ScriptingClass*) override { return ""; }
    ScriptingClass* GetCommonClass(int) override { return nullptr; }
    // The answer is Mover for Runner too, so an existing Runner blocks a new Mover. That is the
    // case with the two-line message.
    ScriptingClass* GetParentTypeDisallowingMultipleInclusion(ScriptingClass*) override { return AsClass(g_Mover); }
    void GetRequiredComponents(ScriptingClass*, dynamic_array<ScriptingClass*>&) override {}
    void RaiseNullReferenceException(const char*) override {}
    void RaiseException(const char*) override {}
    void SendReapplyDrivenProperties(Object*) override {}
};

// The added script is always Mover. What varies is the asset's validity and the class of a
// behaviour that is already there.
TEST(GameObjectsAddComponent, ScriptBehaviourRefusals)
{
    struct Case
    {
        int validity;
        ScriptingClass* existing;
        const char* error;
    };
    // A validity other than 0 refuses before the existing behaviours matter. With 0, the text
    // depends on whether the existing class is Mover itself or one derived from it.
    const Case cases[] = {
        {-3, nullptr,
         "Can't add script behaviour Mover. The scripts file name does not match the name of the class defined in the "
         "script!"},
        {-5, nullptr, "Can't add script behaviour Mover. The script can't be an interface!"},
        {-1, nullptr,
         "Script Mover has not finished compilation yet. Please wait until compilation of the script has finished and "
         "try again."},
        {7, nullptr, "Can't add script behaviour Mover. The script needs to derive from ScriptBehaviour!"},
        {0, AsClass(g_Mover), "Can't add 'Mover' to G because a 'Mover' is already added to the game object!"},
        {0, AsClass(g_Runner),
         "Can't add 'Mover' to G because a 'Runner' is already added to the game object!\nA GameObject can only "
         "contain one 'Mover' component"},
        {0, nullptr, ""},
    };
    TestScene scene;
    // A material serves as the script asset, because the fake hands the pointer on without looking
    // inside. Its name is the one asked for as the script's name.
    Object& asset = scene.MakeObject<Vantu::Material>();
    asset.SetName("Mover");
    g_ScriptAsset = &asset;
    FakeScriptRuntime runtime;
    ScopedModuleInterface<IScriptingComponents> registered(&runtime);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.error);
        GameObject& gameObject = scene.MakeGameObject("G");
        g_Validity = test.validity;
        if (test.existing != nullptr)
        {
            // Set first, so that the fake already gives the right class if it is asked while the
            // behaviour is being added.
            g_AssignedClass = test.existing;
            AddComponentUnchecked(gameObject, ClassID(ScriptBehaviour), test.existing, nullptr, nullptr);
        }
        // Set again for the checked addition. In cases without an existing behaviour this also
        // clears the class left by the previous case.
        g_AssignedClass = test.existing;
        std::string error;
        Component* added = AddComponent(gameObject, ClassID(ScriptBehaviour), AsClass(g_Mover), &error);
        EXPECT_EQ(error, test.error);
        EXPECT_EQ(added != nullptr, test.error[0] == 0);
        DestroyGameObject(gameObject);
    }
    // The asset belongs to the scene and goes with it, so the global must not keep the pointer for
    // later tests.
    g_ScriptAsset = nullptr;
}

TEST(GameObjectsRemoveComponent, EngineComponentsAreNamedByClassBesideAScriptRuntime)
{
    TestScene scene;
    FakeScriptRuntime runtime;
    ScopedModuleInterface<IScriptingComponents> registered(&runtime);
    GameObject& gameObject = scene.MakeGameObject("G");
    ASSERT_NE(AddComponent(gameObject, ClassID(HingeJoint), nullptr, nullptr), nullptr);
    std::string error;
    // The fake calls every object Mover. A message that asked it about engine components would
    // name Mover in place of Rigidbody or HingeJoint.
    EXPECT_FALSE(CanRemoveComponent(*gameObject.GetComponentExactClassID(ClassID(Rigidbody)), &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because HingeJoint depends on it");
    DestroyGameObject(gameObject);
}

// Mover and Runner require each other and allow several per game object.
class MutualRequirements : public FakeScriptRuntime
{
public:
    // Null lifts the limit of one per game object, which would otherwise refuse the second of the
    // two scripts.
    ScriptingClass* GetParentTypeDisallowingMultipleInclusion(ScriptingClass*) override { return nullptr; }
    void GetRequiredComponents(ScriptingClass* scriptClass, dynamic_array<ScriptingClass*>& required) override
    {
        // Mover asks for Runner, and anything else asks for Mover, so following the requirements
        // naively would never end.
        required.push_back(AsFake(scriptClass) == &g_Mover ? AsClass(g_Runner) : AsClass(g_Mover));
    }
};

TEST(GameObjectsAddComponent, ScriptsThatRequireEachOtherAreAddedOnceEach)
{
    TestScene scene;
    Object& asset = scene.MakeObject<Vantu::Material>();
    asset.SetName("Mover");
    g_ScriptAsset = &asset;
    // Set explicitly, as the global may still hold the value of another test.
    g_Validity = 0;
    MutualRequirements runtime;
    ScopedModuleInterface<IScriptingComponents> registered(&runtime);
    GameObject& gameObject = scene.MakeGameObject("G");
    std::string error;
    // The requirement met by a component still being added is met.
    EXPECT_NE(AddComponent(gameObject, ClassID(ScriptBehaviour), AsClass(g_Mover), &error), nullptr);
    EXPECT_EQ(error, "");
    int behaviours = 0;
    // Counted by engine class, since both scripts are ScriptBehaviour entries and their class
    // names would not tell them apart.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        behaviours += gameObject.GetComponentClassIDAtIndex(i) == ClassID(ScriptBehaviour) ? 1 : 0;
    EXPECT_EQ(behaviours, 2);
    DestroyGameObject(gameObject);
    g_ScriptAsset = nullptr;
}

// Without a script runtime a script behaviour has no class and no script:
// nothing about it is checked, and it is described by its engine class.
TEST(GameObjectsAddComponent, ScriptBehavioursWithoutAScriptRuntime)
{
    // A script runtime started by another test of the process stays up.
    ScopedModuleInterface<IScriptingComponents> none(nullptr);
    TestScene scene;
    Object& asset = scene.MakeObject<Vantu::Material>();
    GameObject& gameObject = scene.MakeGameObject("G");
    std::string error;
    // The script class is passed in both calls but not examined. The second addition therefore
    // succeeds, although Mover is refused twice when FakeScriptRuntime is registered.
    Component* first = AddComponent(gameObject, ClassID(ScriptBehaviour), AsClass(g_Mover), &error);
    Component* second = AddComponent(gameObject, ClassID(ScriptBehaviour), AsClass(g_Mover), &error);
    EXPECT_EQ(error, "");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetObjectDescription(first), "G (VantuEngine.ScriptBehaviour)");
    // With no runtime to say which script a behaviour runs, a search by script asset matches
    // neither of the two.
    EXPECT_EQ(GetComponentByClassOrScript(gameObject, ClassID(ScriptBehaviour), &asset), nullptr);
    DestroyGameObject(gameObject);
}
}  // namespace
