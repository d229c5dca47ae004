// One pass of an update list over behaviours that do nothing, against a plain
// loop of virtual calls over the same objects; and instantiating a hierarchy
// of 1,000 objects, against writing and reading the same objects through
// their stream transfers.
#include <benchmark/benchmark.h>

#include <new>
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

// 250 game objects, each with a transform, a light and a camera, four
// children to a parent: 1,000 objects.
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
        Vantu::GameObject* gameObject = CreateGameObject("Node", "Transform", "Light", "Camera", nullptr);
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

void Instantiate1000_Ours(benchmark::State& state)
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

// The peer: a stream write plus a stream read of the same objects, back into
// the objects themselves.
void Instantiate1000_Peer(benchmark::State& state)
{
    CloneSource& source = GetCloneSource();
    for (auto _ : state)
    {
        BlockMemoryCacheWriter stream(kMemTempAlloc);
        for (Object* object : source.objects)
        {
            StreamWriteTransfer write(TransferOption::CloneLinks);
            write.GetCachedWriter().Init(&stream);
            object->VirtualTransferStreamWrite(write);
            uint64_t length = write.GetCachedWriter().GetPosition();
            write.GetCachedWriter().Complete();

            MemoryCacherReadBlocks blocks(stream.GetBlocks(), length, BlockMemoryCacheWriter::kBlockSize);
            StreamReadTransfer read(TransferOption::CloneLinks | TransferOption::CloneRead, object->GetMemoryLabel());
            read.GetCachedReader().Init(&blocks, 0, length);
            object->VirtualTransferStreamRead(read);
            read.GetCachedReader().End();
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)source.objects.size());
}
}  // namespace

BENCHMARK(UpdateList10k_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateList10k_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(Instantiate1000_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(Instantiate1000_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(StreamCopyToNewObjects1000)->Unit(benchmark::kMicrosecond);
