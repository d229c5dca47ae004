/*
 * Gives tests scenes whose components write what happens to them into one process-wide list of
 * strings. Entries come from two sources: the activation overrides of the recording components,
 * and message handlers that are registered with the engine at start-up and cast the receiver back
 * to its recording type. A scene parses a tree text into game objects, empties the list once the
 * tree stands, and destroys by instance id whatever is still alive when it ends. Two scenes alive
 * at once share the list, and making or ending one wipes the other's events.
 */
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"

#include <cctype>
#include <cstdio>
#include <set>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
std::vector<std::string> g_SceneEvents;

template <class Recorder>
void Record(Object* receiver, const std::string& event)
{
    // The cast is unchecked, so the receiver must really be a Recorder. RecordMessage picks the
    // type from the class id before it comes here.
    Recorder* recorder = static_cast<Recorder*>(receiver);
    recorder->Record(*recorder, event);
    if (recorder->onMessage)
        recorder->onMessage(event);
}

void RecordMessage(Object* receiver, const std::string& event)
{
    // Both recording types keep their engine class's id, so the id picks the branch. An
    // OcclusionArea is cast without a further test, so one that hears these messages must be a
    // QuietComponent.
    if (receiver->GetCachedClassID() == ClassID(MeshFilter))
    {
        // Mesh filters that the engine made (the mesh tests') record nothing.
        if (dynamic_cast<ListenerComponent*>(receiver) != nullptr)
            Record<ListenerComponent>(receiver, event);
    }
    else
        Record<QuietComponent>(receiver, event);
}

// The listener's handlers join the engine's message table at start-up, like
// those of any class. They hang off a class id that no engine class uses and
// that registers no record, so the class registry stays as the engine has it.
const int kSceneTestCallbackClassID = 299;

// The last argument of a registration names what the message carries, and has to agree with what
// the handler reads from the data: 0 where it reads nothing, otherwise an int or a component.
void RegisterSceneTestHandlers()
{
    // The quiet component hears only about its place in the hierarchy.
    for (int id : {ClassID(MeshFilter), ClassID(OcclusionArea)})
    {
        RegisterMessageHandler(
            id, kOnTransformParentChanged,
            [](Object* receiver, int, MessageData&) { RecordMessage(receiver, "parent"); }, 0);
        RegisterMessageHandler(
            id, kOnBeforeTransformParentChanged,
            [](Object* receiver, int, MessageData&) { RecordMessage(receiver, "before"); }, 0);
        RegisterMessageHandler(
            id, kOnTransformChildrenChanged,
            [](Object* receiver, int, MessageData&) { RecordMessage(receiver, "children"); }, 0);
    }
    const int id = ClassID(MeshFilter);
    RegisterMessageHandler(
        id, kOnTransformChanged,
        [](Object* receiver, int, MessageData& data)
        {
            char text[32];
            // Two digits at least, so mask 1 reads "changed 0x01". Eight hex digits would still
            // fit the buffer.
            std::snprintf(text, sizeof(text), "changed 0x%02x", data.GetData<int>());
            RecordMessage(receiver, text);
        },
        MessageIdentifier::kIntParameter);
    RegisterMessageHandler(
        id, kOnLayersChanged, [](Object* receiver, int, MessageData&) { RecordMessage(receiver, "layers"); }, 0);
    RegisterMessageHandler(
        id, kOnDidAddComponent,
        [](Object* receiver, int, MessageData& data)
        {
            RecordMessage(receiver, std::string("add ") + data.GetData<Object*>()->GetClassName());
            // This handler stands in for the mesh filter's own one, which
            // hands the mesh to a joining renderer.
            static_cast<MeshFilter*>(receiver)->AssignMeshToRenderers();
        },
        ClassID(Component));
    RegisterMessageHandler(
        id, kOnDidRemoveComponent,
        [](Object* receiver, int, MessageData& data)
        { RecordMessage(receiver, std::string("remove ") + data.GetData<Object*>()->GetClassName()); },
        ClassID(Component));
}

void InitializeSceneTestSupport()
{
    RegisterClassCallbacks(kSceneTestCallbackClassID, nullptr, RegisterSceneTestHandlers, nullptr, nullptr);
}

RegisterRuntimeInitializeAndCleanup s_SceneTestSupportRegistration(InitializeSceneTestSupport, nullptr);
}  // namespace

std::vector<std::string>& SceneEvents()
{
    return g_SceneEvents;
}

std::string JoinSceneEvents()
{
    // Events are parted by one space, and an empty list gives "", which is how tests assert that
    // nothing happened. Events such as "changed 0x01" contain spaces themselves.
    std::string text;
    for (const std::string& event : g_SceneEvents)
        text += (text.empty() ? "" : " ") + event;
    return text;
}

void SceneRecorder::Record(const Vantu::Component& self, const std::string& event) const
{
    // A component marked "~" on game object C that hears "parent" adds "C~:parent".
    g_SceneEvents.push_back(std::string(self.GetName()) + mark + ":" + event);
}

void DestroyAttachedComponent(Vantu::Component& self)
{
    // The game object has to let go of the component first, or it would keep a pointer to a
    // destroyed one. The caller must not touch the component afterwards.
    if (Vantu::GameObject* gameObject = self.GetGameObject())
        gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(&self));
    DestroySingleObject(&self);
}

TestScene::TestScene()
{
    EnsureEngineClassesInitialized();
    g_SceneEvents.clear();
}

TestScene::~TestScene()
{
    // Components first (those added by the code under test too), then the
    // game objects; links between them are not followed by the destructors.
    std::set<int> gameObjects;
    std::vector<int> others;
    // Ids are kept instead of pointers because a test may have destroyed objects itself; such an
    // id looks up to null and is skipped.
    for (int id : m_Objects)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            continue;
        if (object->IsDerivedFromClassID(ClassID(GameObject)))
        {
            gameObjects.insert(id);
            Vantu::GameObject* gameObject = static_cast<Vantu::GameObject*>(object);
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                if (Vantu::Component* component = gameObject->GetComponentPtrAtIndex(i))
                    others.push_back(component->GetInstanceID());
            }
        }
        else
            others.push_back(id);
    }
    std::set<int> destroyed;
    for (int id : others)
    {
        // A component made by Add turns up twice, once from m_Objects and once from its game
        // object's component list. The set lets the first id through and stops a second
        // destruction.
        if (destroyed.insert(id).second)
            DestroySingleObject(Object::IDToPointer(id));
    }
    for (int id : gameObjects)
        DestroySingleObject(Object::IDToPointer(id));
    g_SceneEvents.clear();
}

Vantu::GameObject& TestScene::MakeGameObject(const char* name)
{
    Vantu::GameObject& gameObject = MakeObject<Vantu::GameObject>();
    gameObject.Reset();
    gameObject.SetName(name);
    Transform& transform = MakeObject<Transform>();
    transform.Reset();
    gameObject.AddComponentInternal(&transform);
    // The key is the name at creation: renaming the game object later does not change how the
    // scene finds it. A second object of the same name takes over the entry, while both are still
    // destroyed at the end.
    m_ByName[name] = &gameObject;
    return gameObject;
}

Vantu::GameObject& TestScene::Build(const char* tree)
{
    const char* text = tree;
    Vantu::GameObject& root = BuildNode(text, nullptr);
    // Drops what building recorded, so a test sees just the events of its own operations.
    g_SceneEvents.clear();
    return root;
}

Vantu::GameObject& TestScene::BuildNode(const char*& text, Vantu::GameObject* parent)
{
    // The text pointer is passed by reference, so a call leaves it just behind its own subtree.
    // For "A(B,C(D))" the call for B stops at the comma and the call for C consumes "(D)" before A
    // sees the last bracket.
    std::string name;
    while (std::isalnum((unsigned char)*text))
        name += *text++;
    char mark = (*text == '*' || *text == '~') ? *text++ : 0;
    Vantu::GameObject& gameObject = MakeGameObject(name.c_str());
    if (mark == '~')
        Add<QuietComponent>(gameObject).mark = "~";
    else
        Add<ListenerComponent>(gameObject);
    if (mark == '*')
        Add<ScriptLikeComponent>(gameObject).mark = "*";
    if (parent != nullptr)
    {
        // The child joins its father before its own flag is set. As the root stays inactive,
        // setting the flag activates nothing yet.
        gameObject.GetTransform()->SetParent(parent->GetTransform(), false);
        gameObject.SetActive(true);
    }
    if (*text == '(')
    {
        do
        {
            // Steps over the opening bracket on the first pass and over a comma on later ones.
            ++text;
            BuildNode(text, &gameObject);
        } while (*text == ',');
        ++text;  // ')'
    }
    return gameObject;
}

ListenerComponent& TestScene::Listener(const std::string& name)
{
    // A node built with '~' has no mesh filter, so this is for names without that mark.
    return *static_cast<ListenerComponent*>((*this)[name].GetComponentExactClassID(ClassID(MeshFilter)));
}
