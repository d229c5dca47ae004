#pragma once

// Small scenes of game objects for the object-model and transform tests:
// components that record what happens to them, and trees built from a text.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Mono/ScriptBehaviour.h"

// What the recording components saw, in order: "<game object><mark>:<event>".
std::vector<std::string>& SceneEvents();
std::string JoinSceneEvents();

// Records its activation and deactivation. Tests hook in to act from inside
// them (destroying, re-parenting ...).
class SceneRecorder
{
public:
    std::function<void()> onAwake;
    std::function<void()> onDeactivate;
    // Called with each message the listener records, after recording it.
    std::function<void(const std::string&)> onMessage;
    // The component takes itself off its game object and destroys itself,
    // as the last thing it does in its activation or deactivation.
    bool destroySelfOnAwake = false;
    bool destroySelfOnDeactivate = false;
    void Record(const Vantu::Component& self, const std::string& event) const;
    const char* mark = "";
};

// Takes the component off its game object, then destroys it.
void DestroyAttachedComponent(Vantu::Component& component);

template <class Base>
class RecordingComponent : public Base, public SceneRecorder
{
public:
    RecordingComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Base(label, mode) {}
    void OnAfterLoad(int mode) override
    {
        Base::OnAfterLoad(mode);
        Record(*this, mode == kAfterLoadActivation ? std::string("awake") : "load" + std::to_string(mode));
        if (mode != kAfterLoadActivation)
            return;
        if (onAwake)
            onAwake();
        if (destroySelfOnAwake)
            DestroyAttachedComponent(*this);
    }
    void Deactivate(int mode) override
    {
        Base::Deactivate(mode);
        Record(*this, mode == 0 ? std::string("off") : "off" + std::to_string(mode));
        if (onDeactivate)
            onDeactivate();
        if (destroySelfOnDeactivate)
            DestroyAttachedComponent(*this);
    }
};

// Its class handles the transform, component and layer messages, each recorded.
typedef RecordingComponent<MeshFilter> ListenerComponent;
// Its class handles only the hierarchy messages ("parent", "before", "children").
typedef RecordingComponent<OcclusionArea> QuietComponent;
// Awakened after all other components of a batch.
typedef RecordingComponent<ScriptBehaviour> ScriptLikeComponent;

// Game objects made and destroyed by one test. A tree text such as
// "A(B,C(D))" makes one game object per name with a transform and a
// listener; a name followed by '*' also gets a script-like component, by '~'
// a quiet component instead of the listener. Every game object starts with
// its own active flag set except the roots, so that activating a root
// activates the tree.
class TestScene
{
public:
    TestScene();
    ~TestScene();

    Vantu::GameObject& Build(const char* tree);
    Vantu::GameObject& MakeGameObject(const char* name);
    template <class T>
    T& Add(Vantu::GameObject& gameObject)
    {
        T* component = MakeLiveObject<T>();
        m_Objects.push_back(component->GetInstanceID());
        gameObject.AddComponentInternal(component);
        return *component;
    }
    template <class T>
    T& MakeObject()
    {
        T* object = MakeLiveObject<T>();
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }

    Vantu::GameObject& operator[](const std::string& name) { return *m_ByName.at(name); }
    Transform& T(const std::string& name) { return *(*this)[name].GetTransform(); }
    ListenerComponent& Listener(const std::string& name);

private:
    Vantu::GameObject& BuildNode(const char*& text, Vantu::GameObject* parent);

    std::map<std::string, Vantu::GameObject*> m_ByName;
    std::vector<int> m_Objects;
};
