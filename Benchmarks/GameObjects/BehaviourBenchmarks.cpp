// One pass of an update list over behaviours that do nothing, against a plain
// loop of virtual calls over the same objects; and instantiating a hierarchy
// of 1,000 objects, against plain C++ objects of the same shape copied by
// their own copy constructors.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <sparsehash/dense_hash_map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Benchmarks/PeerIDTable.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Files/CacheReaderBase.h"
#include "Runtime/Files/CacheWriterBase.h"
#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/CloneObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
// The start-up steps of the object model that the benchmark main leaves out.
void EnsureObjectModel()
{
    // The flag is set before the steps run, so a second call returns at once. Both lazily built
    // engine sources, the update list and the clone hierarchy, call this first, so each benchmark
    // can run alone or after the other.
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    // Classes are registered only if the GameObject class has no record yet; the message table and
    // class callback steps below run in either case.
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

// A behaviour whose Update has no work, so a pass over many of them costs only the walk and the
// virtual call. The list node is built with this object's own address, so the object must stay
// where it is while the manager's list holds the node.
class IdleBehaviour : public Behaviour
{
public:
    IdleBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), node(this) {}
    void Update() override {}
    BehaviourListNode node;
};

const int kBehaviourCount = 10000;

// The same behaviours reached in two ways: through the manager for the engine's pass and through
// the vector for the plain loop. Sharing the objects keeps their memory layout out of the
// comparison.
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
    // The manager pointer doubles as the mark that the set has been made.
    if (set->manager != nullptr)
        return *set;
    EnsureObjectModel();
    set->manager = VANTU_NEW(BehaviourManager, kMemNewDelete);
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        // Inside the loop this name means the raw memory of one behaviour and hides the static
        // set, which is therefore reached through the pointer. The label given to the allocation
        // is the one the constructor receives as well.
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
    // One iteration updates 10,000 behaviours, so the reported rate is per behaviour and not per
    // pass.
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

void UpdateList10k_Peer(benchmark::State& state)
{
    UpdateListSet& set = GetUpdateListSet();
    for (auto _ : state)
    {
        for (Behaviour* behaviour : set.behaviours)
            behaviour->Update();
        // An empty Update leaves no result to observe. The clobber makes the compiler assume that
        // memory was read and written, so it may not carry loaded values over from one pass to the
        // next.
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
    // Each game object followed by its components, so the stream copy can walk all the objects
    // without following links.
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
        // The null pointer ends the variable list of component names. Root or not, a game object
        // gets three components, which gives 250 * (1 + 3) = 1,000 objects.
        Vantu::GameObject* gameObject = i == 0 ? CreateGameObject("Node", "Transform", "Light", "Camera", nullptr)
                                               : CreateGameObject("Node", "Transform", "MeshFilter", "Light", nullptr);
        // Game object i hangs under (i - 1) / 4: 1 to 4 go under 0, 5 to 8 under 1, and 249 under
        // 62. The parent's index is lower than i, so it is already in the vector.
        if (i > 0)
            gameObject->GetTransform()->SetParent(gameObjects[(size_t)(i - 1) / 4]->GetTransform(), false);
        gameObjects.push_back(gameObject);
        source->objects.push_back(gameObject);
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
            source->objects.push_back(gameObject->GetComponentPtrAtIndex(c));
    }
    // Set last, because a root that is not null tells later calls that the hierarchy is complete.
    source->root = gameObjects[0];
    return *source;
}

void InstantiateCopy1000_Ours(benchmark::State& state)
{
    CloneSource& source = GetCloneSource();
    for (auto _ : state)
    {
        Object* clone = Instantiate(*source.root, Vector3f(1, 2, 3), Quaternionf::Identity());
        // Destroying the clone is kept off the clock. It must still happen in each iteration, or
        // the live objects would grow by 1,000 every time. The cast relies on the clone having the
        // class of the root that was passed in.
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
    // Sized before the loop, so that storing a copy allocates nothing while the clock runs.
    std::vector<Object*> copies(source.objects.size());
    for (auto _ : state)
    {
        // One stream serves all the objects of an iteration. The reader below takes bytes 0 to
        // length, which relies on each new writer starting at position 0 and overwriting the
        // object before it.
        BlockMemoryCacheWriter stream(kMemTempAlloc);
        for (size_t i = 0; i < source.objects.size(); ++i)
        {
            Object* object = source.objects[i];
            StreamWriteTransfer write(TransferOption::CloneLinks);
            write.GetCachedWriter().Init(&stream);
            object->VirtualTransferStreamWrite(write);
            // The length is taken while the writer is still open, and it bounds what the reader
            // may consume.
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
        // The copies were made one by one and not as a hierarchy, so each is destroyed by itself
        // and not through a root.
        for (Object* copy : copies)
            DestroySingleObject(copy);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)source.objects.size());
}

// A lower bound: what a program without an object model would keep for the
// same hierarchy (a game object with its name and three components:
// transform, light and a mesh filter or, at the root, a camera), each object
// copied by its copy constructor and the links remapped to the copies. It
// leaves out what instantiating must do besides: give every copy an id in
// the table of live objects, copy each component's state through its own
// write and read routines rather than class-specific copy code, redirect its
// references through the sorted id pairs, place the copy, and wake the
// copies (lights and cameras join their lists, the light with its world
// pose).
struct PlainGameObject;
// The copy constructor duplicates the pointers as they are, so a fresh copy still refers to the
// source's parent, children and game object until the second pass of InstantiateCopy1000_Bound
// redirects them. Copying the children also allocates for each transform that has any.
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
// Either the camera or the mesh filter is set and the other stays null. The pointers do not own
// what they refer to; PlainHierarchy does.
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
    // Every object has its own heap allocation, so the raw pointers between objects stay valid
    // while these vectors grow. Clearing the vectors frees all 250 + 250 + 250 + 1 + 249 = 1,000
    // objects.
    std::vector<std::unique_ptr<PlainGameObject>> gameObjects;
    std::vector<std::unique_ptr<PlainTransform>> transforms;
    std::vector<std::unique_ptr<PlainLight>> lights;
    std::vector<std::unique_ptr<PlainCamera>> cameras;
    std::vector<std::unique_ptr<PlainMeshFilter>> meshFilters;
};

PlainHierarchy& GetPlainSource()
{
    static PlainHierarchy source;
    // A source that already holds game objects is complete, since one call builds the whole of it.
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
            // The same parent rule as in GetCloneSource, so both trees have one shape: game
            // objects 0 to 61 have four children, 62 has one, and the rest are leaves.
            PlainTransform* parent = source.transforms[(size_t)(i - 1) / 4].get();
            gameObject->transform->parent = parent;
            parent->children.push_back(gameObject->transform);
        }
    }
    return source;
}

void InstantiateCopy1000_Bound(benchmark::State& state)
{
    PlainHierarchy& source = GetPlainSource();
    // Maps the address of a source object to its copy. It is emptied in every iteration, because
    // each round of copies has new addresses.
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
            // The mesh filters start at game object 1, so their index lags by one: game object 5
            // uses mesh filter 4.
            if (i == 0)
                copy.cameras.emplace_back(new PlainCamera(*source.cameras[0]));
            else
                copy.meshFilters.emplace_back(new PlainMeshFilter(*source.meshFilters[i - 1]));
            // Parent and child links are looked up by address below, so the transforms must be
            // entered here. Lights, cameras and mesh filters need no entry, as their copies are
            // found by index.
            remap[source.gameObjects[i].get()] = copy.gameObjects[i].get();
            remap[source.transforms[i].get()] = copy.transforms[i].get();
        }
        // The links need a second pass, because a child comes later than its parent: the children
        // of transform 0 are 1 to 4, whose copies do not exist while 0 is being copied.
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
            // Only the root has no parent. The other parents and all children are transforms of
            // the source, so the lookup finds an entry and does not insert a null one.
            if (transform->parent != nullptr)
                transform->parent = static_cast<PlainTransform*>(remap[transform->parent]);
            // Taken by reference to the pointer, so the assignment replaces the entry in the
            // copy's own vector.
            for (PlainTransform*& child : transform->children)
                child = static_cast<PlainTransform*>(remap[child]);
        }
        benchmark::DoNotOptimize(copy.gameObjects.data());
        state.PauseTiming();
        // Frees the copy while the clock is stopped. Left to the end of the scope, its destructor
        // would run inside the timed part.
        copy = PlainHierarchy();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
// The peer: the same steps written by hand over plain objects, as a careful
// program with its own object model would take them. Every object has an id
// in a table of live objects (a hash map); a copy is made depth first,
// parent before children, each component produced and linked to its game
// object, the transform's pose copied; the id pairs are sorted; each
// component's state goes through its own write routine into one reused
// byte stream and back through its read routine, and its references are
// redirected by a binary search over the pairs; the root is renamed and
// placed; then every copy is woken in pair order: game objects work out
// which messages their components handle (a transform whose game object
// handles transform changes sends them) and join the active list, cameras
// theirs, lights work out their derived data (final colour, spot cone,
// light texture) and join theirs with their world pose.
struct PeerWorld;
// The colour space and the built-in attenuation texture, settings a light's
// derived data reads.
bool s_PeerLinearColorSpace = false;
int s_PeerAttenuationTextureID = 0;
const int kPeerPointLight = 2;
// A bare run of bytes without type tags, lengths or padding. A reader must ask for the same types
// in the same order as the writer, and the types must be ones that can be copied byte by byte.
class ByteStream
{
public:
    template <class T>
    void Write(const T& value)
    {
        // Values are packed without alignment: after a one-byte bool the next int starts at offset
        // 1. Copying the bytes with memcpy is what makes such an offset allowed.
        const size_t at = m_Bytes.size();
        m_Bytes.resize(at + sizeof(T));
        std::memcpy(m_Bytes.data() + at, &value, sizeof(T));
    }
    template <class T>
    void Read(T& value)
    {
        // The caller must have written at least this many bytes beyond the read position.
        std::memcpy(&value, m_Bytes.data() + m_Read, sizeof(T));
        m_Read += sizeof(T);
    }
    void Rewind()
    {
        // Clearing a vector keeps its capacity, so after the largest component has passed through
        // once, later ones need no allocation. The read position must go back together with the
        // bytes.
        m_Bytes.clear();
        m_Read = 0;
    }

private:
    std::vector<unsigned char> m_Bytes;
    size_t m_Read = 0;
};

// Source id first, clone id second, in ascending order of source id, which the binary search in
// RemapID depends on.
typedef std::vector<std::pair<int, int>> PeerPairs;

// Ids without a pair come back unchanged, so a reference to something outside the copied hierarchy
// keeps its target. An id of 0 is given to no object here, so an empty reference stays empty. In
// the first copy made, the root's id -12 becomes -2012.
int RemapID(const PeerPairs& pairs, int id)
{
    auto found = std::lower_bound(pairs.begin(), pairs.end(), id,
                                  [](const std::pair<int, int>& pair, int key) { return pair.first < key; });
    // The search stops at the first pair whose source id is not below the id sought. That may be a
    // neighbour or the end, hence both tests.
    return found != pairs.end() && found->first == id ? found->second : id;
}

struct PeerGameObject;
// The common base lets PeerInstantiate handle game objects and components in one list. The hooks
// do nothing by default, so a class overrides only what it needs: the transform, for one, has no
// waking step of its own.
struct PeerObject
{
    enum Kind
    {
        kGameObject,
        kTransform,
        kLight,
        kCamera,
        kMeshFilter
    };
    explicit PeerObject(Kind k) : kind(k) {}
    // Unregister deletes through a pointer to this base, so the destructor must be virtual for the
    // strings and vectors of the derived classes to be freed.
    virtual ~PeerObject() = default;
    // Gives a new object in its default state, with id 0 and in no table. The caller has to
    // register it, and copies the state separately.
    virtual PeerObject* NewOfSameClass() const = 0;
    virtual void Write(ByteStream&) const {}
    virtual void Read(ByteStream&) {}
    virtual void Remap(const PeerPairs&) {}
    virtual void Awake(PeerWorld&) {}
    Kind kind;
    int id = 0;
};

struct PeerComponent : PeerObject
{
    using PeerObject::PeerObject;
    // Must be set before Awake, where lights and cameras read the game object's active flag
    // through it.
    PeerGameObject* gameObject = nullptr;
};

struct PeerTransform : PeerComponent
{
    PeerTransform() : PeerComponent(kTransform) {}
    PeerObject* NewOfSameClass() const override { return new PeerTransform; }
    Vector3f position{0, 0, 0};
    Quaternionf rotation = Quaternionf::Identity();
    Vector3f scale{1, 1, 1};
    PeerTransform* parent = nullptr;
    std::vector<PeerTransform*> children;
    // Written by the game object's Awake, from the messages its components handle.
    bool changeInterest = false;

    // Climbs from the parent to the root, applying each ancestor's scale, then its rotation, then
    // its position. A local position of (1, 0, 0) under an unrotated root with scale 2 at (5, 0,
    // 0) gives (7, 0, 0). The transform's own scale has no part in its pose. In this tree of 250
    // the climb takes at most four steps.
    void WorldPose(Vector3f& worldPosition, Quaternionf& worldRotation) const
    {
        worldPosition = position;
        worldRotation = rotation;
        for (const PeerTransform* t = parent; t != nullptr; t = t->parent)
        {
            worldPosition = RotateVector(t->rotation, Scale(t->scale, worldPosition)) + t->position;
            // The ancestor's rotation goes on the left, because the child's rotation is applied
            // first.
            worldRotation = t->rotation * worldRotation;
        }
    }
};

// Holds woken copies only, since the source objects are not woken. That is why PeerDestroy can
// empty the lists whole instead of searching them. The pointers do not own the objects.
struct PeerWorld
{
    std::vector<PeerGameObject*> active;
    std::vector<PeerObject*> lights;
    std::vector<PeerObject*> cameras;
};

struct PeerGameObject : PeerObject
{
    PeerGameObject() : PeerObject(kGameObject) {}
    PeerObject* NewOfSameClass() const override { return new PeerGameObject; }
    void Awake(PeerWorld& world) override;
    std::string name;
    int layer = 0, tag = 0;
    bool active = true;
    uint32_t supportedMessages = 0;
    std::vector<PeerComponent*> components;
    PeerTransform* transform = nullptr;
};

struct PeerLight : PeerComponent
{
    PeerLight() : PeerComponent(kLight) {}
    PeerObject* NewOfSameClass() const override { return new PeerLight; }
    // The order here is the format, and Read must follow it field by field. A light takes 74 bytes
    // with one-byte bools and four-byte ints and floats. The derived fields are left out, because
    // Awake works them out again.
    void Write(ByteStream& stream) const override
    {
        stream.Write(enabled);
        stream.Write(type);
        // The template parameter becomes float[4], so the 16 bytes of the array are copied and not
        // a pointer.
        stream.Write(color);
        stream.Write(intensity);
        stream.Write(range);
        stream.Write(spotAngle);
        stream.Write(cookieSize);
        stream.Write(shadows);
        stream.Write(shadowStrength);
        stream.Write(shadowBias);
        stream.Write(cookieID);
        stream.Write(flareID);
        stream.Write(renderMode);
        stream.Write(cullingMask);
        stream.Write(drawHalo);
        stream.Write(lightmapping);
        stream.Write(bounceIntensity);
    }
    void Read(ByteStream& stream) override
    {
        stream.Read(enabled);
        stream.Read(type);
        stream.Read(color);
        stream.Read(intensity);
        stream.Read(range);
        stream.Read(spotAngle);
        stream.Read(cookieSize);
        stream.Read(shadows);
        stream.Read(shadowStrength);
        stream.Read(shadowBias);
        stream.Read(cookieID);
        stream.Read(flareID);
        stream.Read(renderMode);
        stream.Read(cullingMask);
        stream.Read(drawHalo);
        stream.Read(lightmapping);
        stream.Read(bounceIntensity);
    }
    void Remap(const PeerPairs& pairs) override
    {
        cookieID = RemapID(pairs, cookieID);
        flareID = RemapID(pairs, flareID);
    }
    // The derived data is worked out even for a light that is disabled or inactive; only the world
    // pose and the place in the list depend on those flags. The root must already be placed,
    // because the pose is taken through all the parents.
    void Awake(PeerWorld& world) override
    {
        // The intensity is multiplied in before the colour space conversion, so in linear space it
        // is converted along with the colour. The fourth component below is left unconverted.
        float r = color[0] * intensity, g = color[1] * intensity, b = color[2] * intensity;
        if (s_PeerLinearColorSpace)
        {
            r = GammaToLinearSpace(r);
            g = GammaToLinearSpace(g);
            b = GammaToLinearSpace(b);
        }
        finalColor[0] = r;
        finalColor[1] = g;
        finalColor[2] = b;
        finalColor[3] = intensity * color[3];
        // Half the cone angle in radians: 30 degrees gives 15 degrees, or about 0.262, with a
        // cotangent of about 3.73 and a secant of about 1.035. The angle must be above 0, because
        // the sine is a divisor.
        const float half = spotAngle * 0.5f * 2.0f * 3.14159265f / 360.0f;
        spotCotangent = std::cos(half) / std::sin(half);
        spotSecant = 1.0f / std::cos(half);
        // The built-in texture stands in only for a point light without a cookie. The lights made
        // here have type 1, so they take their own cookie id, 0 included.
        lightTextureID = type == kPeerPointLight && cookieID == 0 ? s_PeerAttenuationTextureID : cookieID;
        if (!enabled || !gameObject->active)
            return;
        Quaternionf worldRotation;
        // Writes straight into the member, which the check in InstantiateCopy1000_Peer later
        // compares with the root's position.
        gameObject->transform->WorldPose(worldPosition, worldRotation);
        worldToLight.SetTRInverse(worldPosition, worldRotation);
        world.lights.push_back(this);
    }
    bool enabled = true;
    int type = 1;
    float color[4] = {1, 1, 1, 1};
    float intensity = 1, range = 10, spotAngle = 30, cookieSize = 10;
    int shadows = 0;
    float shadowStrength = 1, shadowBias = 0.05f;
    int cookieID = 0, flareID = 0, renderMode = 0, cullingMask = -1;
    bool drawHalo = false;
    int lightmapping = 4;
    float bounceIntensity = 1;
    float finalColor[4] = {};
    float spotCotangent = 0, spotSecant = 0;
    int lightTextureID = 0;
    Vector3f worldPosition{0, 0, 0};
    Matrix4x4f worldToLight;
};

struct PeerCamera : PeerComponent
{
    PeerCamera() : PeerComponent(kCamera) {}
    PeerObject* NewOfSameClass() const override { return new PeerCamera; }
    void Write(ByteStream& stream) const override
    {
        stream.Write(enabled);
        stream.Write(clearFlags);
        stream.Write(backgroundColor);
        stream.Write(rect);
        stream.Write(nearClip);
        stream.Write(farClip);
        stream.Write(fieldOfView);
        stream.Write(orthographic);
        stream.Write(orthographicSize);
        stream.Write(depth);
        stream.Write(cullingMask);
        stream.Write(targetTextureID);
    }
    // Has to match Write in order and in type; one field swapped or left out would shift all those
    // after it.
    void Read(ByteStream& stream) override
    {
        stream.Read(enabled);
        stream.Read(clearFlags);
        stream.Read(backgroundColor);
        stream.Read(rect);
        stream.Read(nearClip);
        stream.Read(farClip);
        stream.Read(fieldOfView);
        stream.Read(orthographic);
        stream.Read(orthographicSize);
        stream.Read(depth);
        stream.Read(cullingMask);
        stream.Read(targetTextureID);
    }
    void Remap(const PeerPairs& pairs) override { targetTextureID = RemapID(pairs, targetTextureID); }
    void Awake(PeerWorld& world) override
    {
        if (enabled && gameObject->active)
            world.cameras.push_back(this);
    }
    bool enabled = true;
    int clearFlags = 1;
    float backgroundColor[4] = {0, 0, 0, 1};
    float rect[4] = {0, 0, 1, 1};
    float nearClip = 0.3f, farClip = 1000, fieldOfView = 60;
    bool orthographic = false;
    float orthographicSize = 5, depth = 0;
    int cullingMask = -1, targetTextureID = 0;
};

struct PeerMeshFilter : PeerComponent
{
    PeerMeshFilter() : PeerComponent(kMeshFilter) {}
    PeerObject* NewOfSameClass() const override { return new PeerMeshFilter; }
    void Write(ByteStream& stream) const override { stream.Write(meshID); }
    void Read(ByteStream& stream) override { stream.Read(meshID); }
    void Remap(const PeerPairs& pairs) override { meshID = RemapID(pairs, meshID); }
    int meshID = 0;
};

// Which engine messages each kind of component handles: a light follows
// its transform's changes.
const uint32_t kPeerTransformChanged = 1;
// The messages are bits, so the game object can join the answers of its components with an or.
uint32_t PeerHandledMessages(PeerObject::Kind kind)
{
    return kind == PeerObject::kLight ? kPeerTransformChanged : 0;
}

// Needs the components and the transform to be linked already. Each game object here has a light,
// so each mask comes out as 1 and each transform is marked as having a listener.
void PeerGameObject::Awake(PeerWorld& world)
{
    uint32_t mask = 0;
    for (const PeerComponent* component : components)
        mask |= PeerHandledMessages(component->kind);
    supportedMessages = mask;
    transform->changeInterest = (mask & kPeerTransformChanged) != 0;
    if (active)
        world.active.push_back(this);
}

// Owner of all peer objects, source and copies alike: Register takes an object over, and
// Unregister is where it is deleted.
struct PeerObjects
{
    PeerIDTable<PeerObject*> table;
    int nextID = -10;
    PeerWorld world;
    PeerGameObject* root = nullptr;

    // Ids count down in twos from -10, so the first object gets -12 and the 1,000 source objects
    // end at -2010. Ids are not handed out again after Unregister. The object's own type is
    // returned, so a caller can create, register and link in one expression.
    template <class T>
    T* Register(T* object)
    {
        nextID -= 2;
        object->id = nextID;
        table.insert(std::make_pair(object->id, object));
        return object;
    }
    void Unregister(PeerObject* object)
    {
        // The entry goes first, since its key is read from the object that the next line deletes.
        table.erase(object->id);
        delete object;
    }
};

PeerObjects& GetPeerObjects()
{
    static PeerObjects objects;
    if (objects.root != nullptr)
        return objects;
    std::vector<PeerGameObject*> gameObjects;
    for (int i = 0; i < 250; ++i)
    {
        PeerGameObject* gameObject = objects.Register(new PeerGameObject);
        gameObject->name = "Node";
        gameObject->transform = objects.Register(new PeerTransform);
        gameObject->components.push_back(gameObject->transform);
        // The light must stay the second component, as the check in InstantiateCopy1000_Peer reads
        // it by that index.
        gameObject->components.push_back(objects.Register(new PeerLight));
        if (i == 0)
            gameObject->components.push_back(objects.Register(new PeerCamera));
        else
            gameObject->components.push_back(objects.Register(new PeerMeshFilter));
        for (PeerComponent* component : gameObject->components)
            component->gameObject = gameObject;
        if (i > 0)
        {
            PeerTransform* parent = gameObjects[(size_t)(i - 1) / 4]->transform;
            gameObject->transform->parent = parent;
            parent->children.push_back(gameObject->transform);
        }
        gameObjects.push_back(gameObject);
    }
    objects.root = gameObjects[0];
    return objects;
}

struct PeerEntry
{
    const PeerObject* source;
    PeerObject* clone;
};

// Works in phases that cannot be swapped: walk the tree and produce the clones, sort the id pairs,
// stream and remap the components, place the root, wake everything. The three buffers belong to
// the caller, so their memory is reused between calls. On return the entries list every clone, and
// PeerDestroy needs that list to free them.
PeerGameObject* PeerInstantiate(PeerObjects& objects, const PeerGameObject& root, const Vector3f& position,
                                const Quaternionf& rotation, std::vector<PeerEntry>& entries, PeerPairs& pairs,
                                ByteStream& stream)
{
    entries.clear();
    pairs.clear();
    auto produce = [&](const PeerObject& source)
    {
        PeerObject* clone = objects.Register(source.NewOfSameClass());
        entries.push_back(PeerEntry{&source, clone});
        return clone;
    };
    // A game object still to be copied and the cloned transform it will hang under, null for the
    // root. The explicit stack takes the place of recursion.
    struct Pending
    {
        const PeerGameObject* source;
        PeerTransform* cloneFather;
    };
    std::vector<Pending> stack{{&root, nullptr}};
    PeerGameObject* rootClone = nullptr;
    while (!stack.empty())
    {
        Pending pending = stack.back();
        stack.pop_back();
        const PeerGameObject& source = *pending.source;
        PeerGameObject* clone = static_cast<PeerGameObject*>(produce(source));
        if (rootClone == nullptr)
            rootClone = clone;
        clone->name = source.name;
        clone->layer = source.layer;
        clone->tag = source.tag;
        clone->active = source.active;
        clone->components.reserve(source.components.size());
        for (const PeerComponent* component : source.components)
        {
            PeerComponent* componentClone = static_cast<PeerComponent*>(produce(*component));
            componentClone->gameObject = clone;
            clone->components.push_back(componentClone);
            // The clone's transform is recognised by its source being the source's transform. That
            // transform must therefore be among the components, or the pointer used just below
            // would stay null.
            if (component == source.transform)
                clone->transform = static_cast<PeerTransform*>(componentClone);
        }
        PeerTransform& cloneTransform = *clone->transform;
        cloneTransform.position = source.transform->position;
        cloneTransform.rotation = source.transform->rotation;
        cloneTransform.scale = source.transform->scale;
        cloneTransform.children.reserve(source.transform->children.size());
        if (pending.cloneFather != nullptr)
        {
            cloneTransform.parent = pending.cloneFather;
            pending.cloneFather->children.push_back(&cloneTransform);
        }
        // Children are pushed last to first, so the first is popped first and the clones keep the
        // source's order of children. For four children i takes 3, 2, 1, 0; with none the body
        // does not run, as the test comes before the unsigned count wraps.
        for (size_t i = source.transform->children.size(); i-- > 0;)
            stack.push_back(Pending{source.transform->children[i]->gameObject, &cloneTransform});
    }
    // Ids fall as objects are registered, so ascending order starts with the newest: the mesh
    // filter of game object 249 (-2010) comes first and the root game object (-12) last. A light
    // is thus woken before its own game object, and its Awake must not count on the game object's.
    std::sort(entries.begin(), entries.end(),
              [](const PeerEntry& a, const PeerEntry& b) { return a.source->id < b.source->id; });
    pairs.reserve(entries.size());
    // All the pairs must be there before the first Remap, because a component may refer to any
    // object of the hierarchy.
    for (const PeerEntry& entry : entries)
        pairs.emplace_back(entry.source->id, entry.clone->id);
    for (const PeerEntry& entry : entries)
    {
        // Game objects and transforms were copied during the walk, so 500 of the 1,000 entries go
        // through the stream.
        if (entry.source->kind == PeerObject::kGameObject || entry.source->kind == PeerObject::kTransform)
            continue;
        stream.Rewind();
        entry.source->Write(stream);
        entry.clone->Read(stream);
        entry.clone->Remap(pairs);
    }
    rootClone->name += "(Clone)";
    // Placing the root has to come before waking, as every light in the tree stores a world pose
    // that depends on it. The root's scale stays that of the source.
    rootClone->transform->position = position;
    rootClone->transform->rotation = rotation;
    for (const PeerEntry& entry : entries)
        entry.clone->Awake(objects.world);
    return rootClone;
}

// The objects can be deleted in any order, since their destructors do not follow links. The
// entries keep pointers to the deleted clones, so they must not be used again until the next
// PeerInstantiate clears them.
void PeerDestroy(PeerObjects& objects, const std::vector<PeerEntry>& entries)
{
    for (const PeerEntry& entry : entries)
        objects.Unregister(entry.clone);
    objects.world.active.clear();
    objects.world.lights.clear();
    objects.world.cameras.clear();
}

void InstantiateCopy1000_Peer(benchmark::State& state)
{
    PeerObjects& objects = GetPeerObjects();
    // Called only so that the engine's own hierarchy exists before the table's fill is matched,
    // even when this benchmark runs alone.
    GetCloneSource();
    objects.table.MatchObjectTableFill();
    std::vector<PeerEntry> entries;
    PeerPairs pairs;
    ByteStream stream;
    // The copy is checked once: every object copied, the shape kept, the
    // root placed and every light woken.
    PeerGameObject* check =
        PeerInstantiate(objects, *objects.root, Vector3f(1, 2, 3), Quaternionf::Identity(), entries, pairs, stream);
    // The exact comparison of the position holds because the root has no parent: WorldPose returns
    // its local position without any arithmetic.
    const bool whole = entries.size() == 1000 && check->transform->children.size() == 4 &&
                       check->name == "Node(Clone)" && objects.world.lights.size() == 250 &&
                       static_cast<PeerLight*>(check->components[1])->worldPosition == Vector3f(1, 2, 3);
    // Done before the result is tested, so that only the source objects remain whether the run
    // goes on or is skipped. The trial copy has also grown the reused buffers to full size before
    // timing starts.
    PeerDestroy(objects, entries);
    if (!whole)
    {
        state.SkipWithError("the copy is not whole");
        return;
    }
    for (auto _ : state)
    {
        PeerGameObject* clone =
            PeerInstantiate(objects, *objects.root, Vector3f(1, 2, 3), Quaternionf::Identity(), entries, pairs, stream);
        benchmark::DoNotOptimize(clone);
        state.PauseTiming();
        PeerDestroy(objects, entries);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
}  // namespace

// Each benchmark builds its source through a getter on first use, so any of them can be picked by
// a filter, and the building stays outside the timed loops.
BENCHMARK(UpdateList10k_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateList10k_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(InstantiateCopy1000_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(InstantiateCopy1000_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(InstantiateCopy1000_Bound)->Unit(benchmark::kMicrosecond);
BENCHMARK(StreamCopyToNewObjects1000)->Unit(benchmark::kMicrosecond);
