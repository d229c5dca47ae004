// One pass of an update list over behaviours that do nothing, against a plain
// loop of virtual calls over the same objects; and instantiating a hierarchy
// of 1,000 objects, against plain C++ objects of the same shape copied by
// their own copy constructors.
#include <benchmark/benchmark.h>

#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Files/CacheReaderBase.h"
#include "Runtime/Files/CacheWriterBase.h"
#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/CloneObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
// The start-up steps of the object model that the benchmark main leaves out.
void EnsureObjectModel()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    if (Object::FindClassRecord(ClassID(GameObject)) == nullptr)
    {
        RegisterAllClasses();
        InitializeAllClasses();
    }
    CreateMessageHandlerTable();
    CallInitializeClassCallbacks();
    CallPostInitializeClassCallbacks();
    BuildMessageHandlerTable();
}

class IdleBehaviour : public Behaviour
{
public:
    IdleBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), node(this) {}
    void Update() override {}
    BehaviourListNode node;
};

const int kBehaviourCount = 10000;

struct UpdateListSet
{
    BehaviourManager* manager = nullptr;
    std::vector<Behaviour*> behaviours;
};

// Made once, as objects are: each allocated on its own under the objects' label.
UpdateListSet& GetUpdateListSet()
{
    static UpdateListSet storage;
    UpdateListSet* set = &storage;
    if (set->manager != nullptr)
        return *set;
    EnsureObjectModel();
    set->manager = VANTU_NEW(BehaviourManager, kMemNewDelete);
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        void* storage = AllocateWithLabel(sizeof(IdleBehaviour), 16, kMemBaseObject, kAllocateOptionNone, "", __LINE__);
        IdleBehaviour* behaviour = new (storage) IdleBehaviour(kMemBaseObject, kCreateObjectDefault);
        Object::AllocateAndAssignInstanceID(behaviour);
        set->manager->AddBehaviour(behaviour->node, 0);
        set->behaviours.push_back(behaviour);
    }
    return *set;
}

void UpdateList10k_Ours(benchmark::State& state)
{
    UpdateListSet& set = GetUpdateListSet();
    for (auto _ : state)
        set.manager->Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

void UpdateList10k_Peer(benchmark::State& state)
{
    UpdateListSet& set = GetUpdateListSet();
    for (auto _ : state)
    {
        for (Behaviour* behaviour : set.behaviours)
            behaviour->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

// A typical prefab of 250 game objects, four children to a parent: each with
// a transform, a mesh filter and a light, and the root with a camera in place
// of its mesh filter: 1,000 objects.
struct CloneSource
{
    Vantu::GameObject* root = nullptr;
    std::vector<Object*> objects;
};

CloneSource& GetCloneSource()
{
    static CloneSource storage;
    CloneSource* source = &storage;
    if (source->root != nullptr)
        return *source;
    EnsureObjectModel();
    std::vector<Vantu::GameObject*> gameObjects;
    for (int i = 0; i < 250; ++i)
    {
        Vantu::GameObject* gameObject = i == 0 ? CreateGameObject("Node", "Transform", "Light", "Camera", nullptr)
                                               : CreateGameObject("Node", "Transform", "MeshFilter", "Light", nullptr);
        if (i > 0)
            gameObject->GetTransform()->SetParent(gameObjects[(size_t)(i - 1) / 4]->GetTransform(), false);
        gameObjects.push_back(gameObject);
        source->objects.push_back(gameObject);
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
            source->objects.push_back(gameObject->GetComponentPtrAtIndex(c));
    }
    source->root = gameObjects[0];
    return *source;
}

void InstantiateCopy1000_Ours(benchmark::State& state)
{
    CloneSource& source = GetCloneSource();
    for (auto _ : state)
    {
        Object* clone = Instantiate(*source.root, Vector3f(1, 2, 3), Quaternionf::Identity());
        state.PauseTiming();
        DestroyGameObject(*static_cast<Vantu::GameObject*>(clone));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)source.objects.size());
}

// For reference, not a pair: the objects written one by one, each read back
// into a new object of its class, produced as the engine produces every
// object it reads (with an instance id, in the object table): the copy
// through the stream, without the links, the reference remapping and the
// awakening.
void StreamCopyToNewObjects1000(benchmark::State& state)
{
    CloneSource& source = GetCloneSource();
    std::vector<Object*> copies(source.objects.size());
    for (auto _ : state)
    {
        BlockMemoryCacheWriter stream(kMemTempAlloc);
        for (size_t i = 0; i < source.objects.size(); ++i)
        {
            Object* object = source.objects[i];
            StreamWriteTransfer write(TransferOption::CloneLinks);
            write.GetCachedWriter().Init(&stream);
            object->VirtualTransferStreamWrite(write);
            uint64_t length = write.GetCachedWriter().GetPosition();
            write.GetCachedWriter().Complete();

            Object* copy = Object::Produce(object->GetCachedClassID(), 0, kMemBaseObject, kCreateObjectDefault);
            MemoryCacherReadBlocks blocks(stream.GetBlocks(), length, BlockMemoryCacheWriter::kBlockSize);
            StreamReadTransfer read(TransferOption::CloneLinks | TransferOption::CloneRead, kMemBaseObject);
            read.GetCachedReader().Init(&blocks, 0, length);
            copy->VirtualTransferStreamRead(read);
            read.GetCachedReader().End();
            copies[i] = copy;
        }
        state.PauseTiming();
        for (Object* copy : copies)
            DestroySingleObject(copy);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)source.objects.size());
}

// The peer: what a program without an object model would keep for the same
// hierarchy (a game object with its name and three components: transform,
// light and a mesh filter or, at the root, a camera), each object copied by
// its copy constructor and the links remapped to the copies, as
// instantiating does.
struct PlainGameObject;
struct PlainTransform
{
    Vector3f position{0, 0, 0};
    Quaternionf rotation = Quaternionf::Identity();
    Vector3f scale{1, 1, 1};
    PlainTransform* parent = nullptr;
    std::vector<PlainTransform*> children;
    PlainGameObject* gameObject = nullptr;
};
struct PlainLight
{
    float color[4] = {1, 1, 1, 1};
    float intensity = 1, range = 10, spotAngle = 30, shadowStrength = 1, shadowBias = 0.05f;
    int type = 1, shadows = 0, cullingMask = -1, renderMode = 0;
    bool enabled = true;
    PlainGameObject* gameObject = nullptr;
};
struct PlainCamera
{
    float backgroundColor[4] = {0, 0, 0, 1};
    float rect[4] = {0, 0, 1, 1};
    float nearClip = 0.3f, farClip = 1000, fieldOfView = 60, orthographicSize = 5, depth = 0;
    int cullingMask = -1, clearFlags = 1;
    bool orthographic = false, enabled = true;
    PlainGameObject* gameObject = nullptr;
};
struct PlainMeshFilter
{
    int meshID = 0;
    PlainGameObject* gameObject = nullptr;
};
struct PlainGameObject
{
    std::string name;
    int layer = 0, tag = 0;
    bool active = true;
    PlainTransform* transform = nullptr;
    PlainLight* light = nullptr;
    PlainCamera* camera = nullptr;
    PlainMeshFilter* meshFilter = nullptr;
};

// Game object i has camera i when i is 0 and mesh filter i - 1 otherwise.
struct PlainHierarchy
{
    std::vector<std::unique_ptr<PlainGameObject>> gameObjects;
    std::vector<std::unique_ptr<PlainTransform>> transforms;
    std::vector<std::unique_ptr<PlainLight>> lights;
    std::vector<std::unique_ptr<PlainCamera>> cameras;
    std::vector<std::unique_ptr<PlainMeshFilter>> meshFilters;
};

PlainHierarchy& GetPlainSource()
{
    static PlainHierarchy source;
    if (!source.gameObjects.empty())
        return source;
    for (int i = 0; i < 250; ++i)
    {
        source.gameObjects.emplace_back(new PlainGameObject);
        source.transforms.emplace_back(new PlainTransform);
        source.lights.emplace_back(new PlainLight);
        PlainGameObject* gameObject = source.gameObjects.back().get();
        gameObject->name = "Node";
        gameObject->transform = source.transforms.back().get();
        gameObject->light = source.lights.back().get();
        gameObject->transform->gameObject = gameObject->light->gameObject = gameObject;
        if (i == 0)
        {
            source.cameras.emplace_back(new PlainCamera);
            gameObject->camera = source.cameras.back().get();
            gameObject->camera->gameObject = gameObject;
        }
        else
        {
            source.meshFilters.emplace_back(new PlainMeshFilter);
            gameObject->meshFilter = source.meshFilters.back().get();
            gameObject->meshFilter->gameObject = gameObject;
        }
        if (i > 0)
        {
            PlainTransform* parent = source.transforms[(size_t)(i - 1) / 4].get();
            gameObject->transform->parent = parent;
            parent->children.push_back(gameObject->transform);
        }
    }
    return source;
}

void InstantiateCopy1000_Peer(benchmark::State& state)
{
    PlainHierarchy& source = GetPlainSource();
    std::unordered_map<const void*, void*> remap;
    for (auto _ : state)
    {
        PlainHierarchy copy;
        remap.clear();
        for (size_t i = 0; i < source.gameObjects.size(); ++i)
        {
            copy.gameObjects.emplace_back(new PlainGameObject(*source.gameObjects[i]));
            copy.transforms.emplace_back(new PlainTransform(*source.transforms[i]));
            copy.lights.emplace_back(new PlainLight(*source.lights[i]));
            if (i == 0)
                copy.cameras.emplace_back(new PlainCamera(*source.cameras[0]));
            else
                copy.meshFilters.emplace_back(new PlainMeshFilter(*source.meshFilters[i - 1]));
            remap[source.gameObjects[i].get()] = copy.gameObjects[i].get();
            remap[source.transforms[i].get()] = copy.transforms[i].get();
        }
        for (size_t i = 0; i < copy.gameObjects.size(); ++i)
        {
            PlainGameObject* gameObject = copy.gameObjects[i].get();
            gameObject->transform = copy.transforms[i].get();
            gameObject->light = copy.lights[i].get();
            gameObject->transform->gameObject = gameObject->light->gameObject = gameObject;
            if (i == 0)
            {
                gameObject->camera = copy.cameras[0].get();
                gameObject->camera->gameObject = gameObject;
            }
            else
            {
                gameObject->meshFilter = copy.meshFilters[i - 1].get();
                gameObject->meshFilter->gameObject = gameObject;
            }
            PlainTransform* transform = gameObject->transform;
            if (transform->parent != nullptr)
                transform->parent = static_cast<PlainTransform*>(remap[transform->parent]);
            for (PlainTransform*& child : transform->children)
                child = static_cast<PlainTransform*>(remap[child]);
        }
        benchmark::DoNotOptimize(copy.gameObjects.data());
        state.PauseTiming();
        copy = PlainHierarchy();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
}  // namespace

BENCHMARK(UpdateList10k_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateList10k_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(InstantiateCopy1000_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(InstantiateCopy1000_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(StreamCopyToNewObjects1000)->Unit(benchmark::kMicrosecond);
