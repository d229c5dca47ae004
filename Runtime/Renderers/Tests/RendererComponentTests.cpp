/*
 * Exercises the renderer component through its public calls: joining and leaving the scene,
 * material slots and subset lists, the stored form, mesh caching and bounds. Enabling, activating
 * or loading puts a renderer in a shared pending queue, and ProcessPendingRenderers drains that
 * queue into the scene, so tests that need a scene node drain first. Bounds are computed lazily:
 * changes mark them dirty, and GetWorldAABB or the scene's UpdateDirtyBounds brings them up to
 * date. Because the queue and the scene are shared by all tests, the fixture drains both before
 * and after each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Game objects with a mesh renderer, the renderer's object events and the
// drain, destroyed after each test.
class RenderersComponent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Renderers left pending by earlier code would upset the tests that compare exact queue
        // counts, so the queue is emptied before the first object is made.
        EnsureEngineClassesInitialized();
        Renderer::ProcessPendingRenderers();
    }
    void TearDown() override
    {
        // Game objects go by ID, so those a test destroyed itself are skipped. The objects in
        // m_Made go by pointer with no such check: a test that destroys one must first erase it
        // from the list.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        for (Object* object : m_Made)
            DestroySingleObject(object);
        Renderer::ProcessPendingRenderers();
    }
    // The returned renderer is already queued but not yet in the scene. All renderers made here
    // report into the one m_Events string, so a test that reads events should know which of them
    // can raise any.
    MeshRenderer& MakeRenderer(const char* name = "Shown")
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", "MeshRenderer", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        MeshRenderer* renderer = static_cast<MeshRenderer*>(object->GetComponentExactClassID(ClassID(MeshRenderer)));
        renderer->AddEvent(&RecordEvent, &m_Events);
        return *renderer;
    }
    // The list's length sets the number of sub-meshes. The box of the whole mesh is centred at x =
    // 100, far from the vertices and from the sub-mesh boxes the tests use, so a result shows
    // which box a renderer took.
    Mesh& MakeMesh(std::initializer_list<AABB> subMeshBounds)
    {
        Mesh* mesh = MakeLiveObject<Mesh>();
        m_Made.push_back(mesh);
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        mesh->SetSubMeshCount(uint32_t(subMeshBounds.size()), false);
        mesh->SetBounds(AABB{Vector3f(100, 0, 0), Vector3f(1, 1, 1)});
        return *mesh;
    }
    // Appends the event number as decimal text, so two events of type 1 in a row read as "11" and
    // the string keeps their order.
    static void RecordEvent(void* userData, Object*, int eventType)
    {
        static_cast<std::string*>(userData)->append(std::to_string(eventType));
    }
    // Swapping leaves the member empty, so the next call returns just the events raised since this
    // one.
    std::string TakeEvents()
    {
        std::string events;
        events.swap(m_Events);
        return events;
    }

    std::vector<int> m_Objects;
    std::vector<Object*> m_Made;
    std::string m_Events;
};

// Writes the box in place through the const accessor, without going through a setter that could
// notify users of the mesh. The tests therefore call it before a renderer is given the mesh.
void SetSubMeshBounds(Mesh& mesh, int index, const AABB& bounds)
{
    const_cast<SubMesh&>(mesh.GetSubMesh(index)).localAABB = bounds;
}
}  // namespace

// Removal at once, addition at the next drain, with the object events the
// model expects for each step.
TEST_F(RenderersComponent, SceneMembershipFollowsTheModel)
{
    MeshRenderer& renderer = MakeRenderer();
    Vantu::GameObject& gameObject = *renderer.GetGameObject();
    // The rows are one continuous run, and each expectation depends on the state the rows above
    // left behind. For example, "enable" on an inactive object neither joins nor queues, and the
    // following "activate" queues it. "load8" shows that a renderer can be in the scene and queued
    // at once; the drain then clears the queue flag and keeps the membership.
    struct Step
    {
        const char* action;
        bool inScene;
        bool queued;
        const char* events;
    } steps[] = {
        {"created", false, true, ""},       {"drain", true, false, ""},    {"visible", true, false, "0"},
        {"disable", false, false, "11"},    {"drain", false, false, ""},   {"enable", false, true, ""},
        {"deactivate", false, false, ""},   {"enable", false, false, ""},  {"activate", false, true, ""},
        {"drain", true, false, ""},         {"visible", true, false, "0"}, {"deactivate", false, false, "1"},
        {"load0", false, false, ""},        {"activate", false, true, ""}, {"load4", false, true, ""},
        {"drain", true, false, ""},         {"load8", true, true, ""},     {"drain", true, false, ""},
        {"capable-off", false, false, "1"}, {"load0", false, true, ""},    {"capable-on", false, true, ""},
        {"drain", true, false, ""},
    };
    for (const Step& step : steps)
    {
        // Load steps carry their argument in the name: a prefix match on "load" picks them out,
        // and the text after the fourth character is the number, so "load8" calls OnAfterLoad(8).
        const std::string action = step.action;
        if (action == "drain")
            Renderer::ProcessPendingRenderers();
        else if (action == "visible")
            renderer.RendererBecameVisible();
        else if (action == "enable" || action == "disable")
            renderer.SetEnabled(action == "enable");
        else if (action == "activate" || action == "deactivate")
            gameObject.SetActive(action == "activate");
        else if (action.rfind("load", 0) == 0)
            renderer.OnAfterLoad(std::stoi(action.substr(4)));
        else if (action == "capable-off" || action == "capable-on")
            renderer.SetVisibleCapable(action == "capable-on");
        EXPECT_EQ(renderer.IsInScene(), step.inScene) << action;
        EXPECT_EQ(renderer.IsQueuedForSceneUpdate(), step.queued) << action;
        // Taking the events also clears them, so a row is not blamed for what an earlier one
        // raised.
        EXPECT_EQ(TakeEvents(), step.events) << action;
    }
    // The last "visible" row is followed by a "deactivate", and joining the scene again does not
    // bring visibility back.
    EXPECT_FALSE(renderer.IsVisible());
}

TEST_F(RenderersComponent, QueuingMovesToTheFrontAndTheFirstStays)
{
    MeshRenderer& a = MakeRenderer("A");
    MeshRenderer& b = MakeRenderer("B");
    MeshRenderer& c = MakeRenderer("C");
    // A new entry goes to the front, so creating A, B, C leaves C first and A last.
    EXPECT_EQ(Renderer::GetFirstPendingRenderer(), &c);
    // A is already queued, so it is moved rather than added: the order becomes A, C, B. Queuing it
    // once more at the front changes nothing, and the count stays 3.
    a.QueueSceneUpdate();
    EXPECT_EQ(Renderer::GetFirstPendingRenderer(), &a);
    a.QueueSceneUpdate();
    EXPECT_EQ(Renderer::GetFirstPendingRenderer(), &a);
    EXPECT_EQ(Renderer::GetPendingRendererCount(), 3u);
    (void)b;
    Renderer::ProcessPendingRenderers();
    EXPECT_EQ(Renderer::GetPendingRendererCount(), 0u);
    // Destroying a queued renderer unlinks it.
    c.SetEnabled(false);
    c.SetEnabled(true);
    EXPECT_EQ(Renderer::GetPendingRendererCount(), 1u);
    DestroyObjectHighLevel(c.GetGameObject());
    EXPECT_EQ(Renderer::GetPendingRendererCount(), 0u);
}

// A disabled renderer read from a file whose game object is active is
// queued and found not to belong, without a message; one that queues itself
// again while it updates waits for the next drain.
TEST_F(RenderersComponent, StoredDisabledRenderersAndRequeuesDuringTheUpdate)
{
    MeshRenderer& renderer = MakeRenderer();
    Renderer::ProcessPendingRenderers();
    renderer.RendererBecameVisible();
    TakeEvents();
    // The bytes are taken while the renderer is disabled, then it is enabled and drained again, so
    // a live renderer in the scene can be overwritten with a stored disabled state.
    renderer.SetEnabled(false);
    const std::vector<uint8_t> disabled = WriteStoredObject(renderer);
    renderer.SetEnabled(true);
    Renderer::ProcessPendingRenderers();
    ASSERT_TRUE(renderer.IsInScene());
    renderer.RendererBecameVisible();
    TakeEvents();

    // Reading changes the enabled flag without going through SetEnabled, so the renderer is still
    // in the scene afterwards. The load call queues it, and the drain is where the mismatch is
    // noticed.
    ReadStoredObject<StreamReadTransfer>(renderer, disabled);
    renderer.OnAfterLoad(kAfterLoadIntegrated);
    EXPECT_TRUE(renderer.IsQueuedForSceneUpdate());
    // Leaving the scene raises event 1 in the middle of the drain, and this listener answers by
    // queuing the same renderer. The drain must finish without processing it a second time, or it
    // could loop.
    struct Requeue
    {
        static void OnEvent(void* user, Object*, int eventType)
        {
            if (eventType == 1)
                static_cast<Renderer*>(user)->QueueSceneUpdate();
        }
    };
    renderer.AddEvent(&Requeue::OnEvent, &renderer);
    Renderer::ProcessPendingRenderers();
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_EQ(TakeEvents(), "1") << "left the scene as visible";
    EXPECT_TRUE(renderer.IsQueuedForSceneUpdate()) << "queued during its own update: the next drain";
    // Removed with the same function and user data it was added with, so the second drain runs
    // without a listener that queues again.
    renderer.RemoveEvent(&Requeue::OnEvent, &renderer);
    Renderer::ProcessPendingRenderers();
    EXPECT_FALSE(renderer.IsQueuedForSceneUpdate());
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_EQ(TakeEvents(), "");
}

TEST_F(RenderersComponent, SortKeysCompareLayersFirst)
{
    // The key is (layer + 32768) * 65536 + (order + 32768), which turns signed comparison into
    // unsigned. Layer 1, order -5 gives 32769 * 65536 + 32763. Layer -1 with the highest order,
    // 0x7FFFFFFF, still sorts below layer 0 with the lowest, 0x80000000.
    struct Case
    {
        int layer, order;
        uint32_t key;
    } cases[] = {
        {0, 0, 0x80008000u},
        {1, -5, 32769u * 65536u + 32763u},
        {-1, 32767, 0x7FFFFFFFu},
        {0, -32768, 0x80000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Renderer::ComputeSortKey(c.layer, c.order), c.key) << c.layer << " " << c.order;
    MeshRenderer& renderer = MakeRenderer();
    EXPECT_EQ(renderer.GetSortingKey(), 0x80008000u);
    renderer.SetSortingOrder(-5);
    // The order sits in the low half: 0x8000 - 5 = 0x7FFB, with no borrow from the layer.
    EXPECT_EQ(renderer.GetSortingKey(), 0x80008000u - 5u);
}

TEST_F(RenderersComponent, MaterialSlotsAndSubsetIndices)
{
    MeshRenderer& renderer = MakeRenderer();
    EXPECT_EQ(renderer.GetMaterialCount(), 1) << "made from code: one slot";
    AABB world;
    // Asking for the world box clears the dirty flag, which lets the next checks see whether a
    // count change sets it.
    renderer.GetWorldAABB(world);
    renderer.SetMaterialCount(1);
    EXPECT_FALSE(renderer.IsBoundsDirty()) << "the same count changes nothing";
    renderer.SetMaterialCount(2);
    EXPECT_TRUE(renderer.IsBoundsDirty()) << "another count marks the bounds";

    // A subset list in use follows the slot count. Growing {4, 7} from two slots to four fills the
    // new entries with their own slot numbers, 2 and 3; shrinking cuts the tail; an empty list
    // stays empty, since filling it would turn the renderer into a static batch.
    struct Case
    {
        int materials;
        std::vector<uint32_t> subsets;
        int grow;
        std::vector<uint32_t> expected;
    } cases[] = {
        {2, {4, 7}, 4, {4, 7, 2, 3}},
        {3, {4, 7, 9}, 1, {4}},
        {2, {}, 5, {}},
    };
    for (const Case& c : cases)
    {
        renderer.SetMaterialCount(c.materials);
        renderer.SetSubsetIndices(c.subsets.data(), c.subsets.size());
        renderer.SetMaterialCount(c.grow);
        EXPECT_EQ(std::vector<uint32_t>(renderer.GetSubsetIndices().begin(), renderer.GetSubsetIndices().end()),
                  c.expected);
        // Without this the next case's SetMaterialCount would resize the list left over from this
        // one.
        renderer.ClearSubsetIndices();
    }

    // Index -1 fills the identity and stores nothing: the renderer now counts
    // as statically batched, placed by the shared hidden root.
    Renderer::PostInitializeClass();
    renderer.SetMaterialCount(3);
    // The value 5 is ignored for index -1: three slots give {0, 1, 2}.
    renderer.SetSubsetIndex(-1, 5);
    EXPECT_EQ(std::vector<uint32_t>(renderer.GetSubsetIndices().begin(), renderer.GetSubsetIndices().end()),
              (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_TRUE(renderer.IsStaticBatched());
    Transform* fallback = Renderer::GetStaticBatchRootFallback();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(renderer.GetTransformForRendering(), fallback);
    EXPECT_EQ(fallback->GetGameObject()->GetHideFlags(), 61);
    // Slot 1 is within the three entries and takes 5. Slot 3 equals the list's size, so its 9 is
    // dropped and the list does not grow.
    renderer.SetSubsetIndex(1, 5);
    renderer.SetSubsetIndex(3, 9);
    EXPECT_EQ(std::vector<uint32_t>(renderer.GetSubsetIndices().begin(), renderer.GetSubsetIndices().end()),
              (std::vector<uint32_t>{0, 5, 2}))
        << "an index past the list stores nothing";
    // A root of its own takes precedence over the shared fallback.
    renderer.SetStaticBatchRoot(renderer.GetGameObject()->GetTransform());
    EXPECT_EQ(renderer.GetTransformForRendering(), renderer.GetGameObject()->GetTransform());
}

TEST_F(RenderersComponent, InstantiatedMaterialsTakeTheirSlot)
{
    MeshRenderer& renderer = MakeRenderer();
    Vantu::Material* shared = MakeLiveObject<Vantu::Material>();
    m_Made.push_back(shared);
    shared->SetName("Stone");
    renderer.SetMaterial(shared, 0);
    // The first call copies the shared material, adds the suffix to its name and points the slot
    // at the copy. A second call must see that the slot already holds the renderer's own copy, or
    // each access would create another.
    Vantu::Material* own = renderer.GetInstantiatedMaterial(0, 1);
    ASSERT_NE(own, nullptr);
    // The copy is a separate object, so it is listed for the fixture to destroy along with the
    // shared one.
    m_Made.push_back(own);
    EXPECT_NE(own, shared);
    EXPECT_EQ(std::string(own->GetName()), "Stone (Instance)");
    EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), own->GetInstanceID());
    EXPECT_EQ(renderer.GetInstantiatedMaterial(0, 1), own) << "already the renderer's own";
    // The list has one slot, so index 2 lies past its end. A null result is accepted; if an
    // instance does come back, the list must have grown to 3 with the instance in the last slot.
    Vantu::Material* past = renderer.GetInstantiatedMaterial(2, 1);
    if (past != nullptr)
    {
        m_Made.push_back(past);
        EXPECT_EQ(renderer.GetMaterialCount(), 3) << "an instance past the list grows it";
        EXPECT_EQ(renderer.GetMaterial(2).GetInstanceID(), past->GetInstanceID());
    }
}

TEST_F(RenderersComponent, LightmapIndicesPastTheLimitAreRefused)
{
    MeshRenderer& renderer = MakeRenderer();
    // 65535 and 0xFFFFFFFF, which is -1 as unsigned, both read back as -1 without a message. 65536
    // also ends as -1 but is reported, and 12 is kept as it is.
    struct Case
    {
        uint32_t value;
        int stored;
        bool logged;
    } cases[] = {{65535u, -1, false}, {65536u, -1, true}, {0xFFFFFFFFu, -1, false}, {12u, 12, false}};
    for (const Case& c : cases)
    {
        // A new capture for each case keeps one case's message from satisfying the next.
        ConsoleCapture console;
        renderer.SetLightmapIndex(c.value, kLightmapDynamic);
        EXPECT_EQ(renderer.GetLightmapIndex(kLightmapDynamic), c.stored) << c.value;
        EXPECT_EQ(console.Text().find("Lightmap index must be less than 65535") != std::string::npos, c.logged)
            << c.value;
    }
}

TEST_F(RenderersComponent, StoredFormRoundTripsInBothByteOrders)
{
    MeshRenderer& renderer = MakeRenderer();
    renderer.SetMaterialCount(2);
    // The slots hold bare IDs with no material behind them, which is enough to check that the
    // references survive storage.
    renderer.SetMaterial(PPtr<Vantu::Material>(31), 0);
    renderer.SetMaterial(PPtr<Vantu::Material>(32), 1);
    const uint32_t subsets[2] = {3, 5};
    renderer.SetSubsetIndices(subsets, 2);
    renderer.SetCastShadows(2);
    renderer.SetReceiveShadows(false);
    renderer.SetLightmapIndex(7u, kLightmapBaked);
    renderer.SetLightmapScaleOffset(Vector4f(0.5f, 0.25f, 0.125f, 2.0f), kLightmapDynamic);
    renderer.SetLightProbeUsage(2);
    renderer.SetReflectionProbeUsage(3);
    renderer.SetSortingOrder(-9);
    const std::vector<uint8_t> bytes = WriteStoredObject(renderer);
    // Component 12, flags 8, lightmaps 36, materials 28, subsets 12, root 12,
    // probes 20, sorting 8, extra streams 12.
    ASSERT_EQ(bytes.size(), 148u);
    // The probe block starts at 12 + 8 + 36 + 28 + 12 + 12 = 108. Its first byte is a bool, so
    // usage 2 cannot survive, and the reads below expect 0.
    EXPECT_EQ(bytes[108], 0) << "light probe usage 2 is stored as false";

    // The other byte order is built by hand, so each value is reversed at its own width: these are
    // the 4-byte words. The materials, for example, start at 56 with a count, followed by two
    // references of 4 + 8 bytes at 60 and 72.
    std::vector<uint8_t> swapped =
        SwapWordsAt(bytes, {0, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 72, 84, 88, 92, 96, 112, 116, 128, 136});
    // The 8-byte half of each object reference, which follows the 4-byte word at the offset just
    // before it.
    for (size_t at : {size_t(4), size_t(64), size_t(76), size_t(100), size_t(120), size_t(140)})
        std::reverse(swapped.begin() + long(at), swapped.begin() + long(at) + 8);
    // The 16-bit values: the two lightmap indices at 20 and 22, and the sorting order at 132.
    // Single-byte flags need no change.
    for (size_t at : {size_t(20), size_t(22), size_t(132)})
        std::swap(swapped[at], swapped[at + 1]);
    for (int kind = 0; kind < 2; ++kind)
    {
        // A fresh renderer for each byte order, so values read in the first pass cannot hide a
        // failure in the second.
        MeshRenderer& read = MakeRenderer("Read");
        if (kind == 0)
            ReadStoredObject<StreamReadTransfer>(read, bytes);
        else
            ReadStoredObject<SwappedReadTransfer>(read, swapped);
        EXPECT_EQ(read.GetMaterialCount(), 2) << kind;
        EXPECT_EQ(read.GetMaterial(1).GetInstanceID(), 32) << kind;
        EXPECT_EQ(read.GetSubsetIndex(1), 5) << kind;
        EXPECT_EQ(read.GetCastShadows(), 2) << kind;
        EXPECT_FALSE(read.GetReceiveShadows()) << kind;
        EXPECT_EQ(read.GetLightmapIndex(kLightmapBaked), 7) << kind;
        EXPECT_EQ(read.GetLightmapScaleOffset(kLightmapDynamic).w, 2.0f) << kind;
        EXPECT_EQ(read.GetLightProbeUsage(), 0) << kind;
        EXPECT_EQ(read.GetReflectionProbeUsage(), 3) << kind;
        EXPECT_EQ(read.GetSortingOrder(), -9) << kind;
    }
}

// The type tree names every field in order with its type and flags; a safe
// read of data that lacks fields keeps the current values, and stored
// subset lists that disagree with the material list are fitted on read.
TEST_F(RenderersComponent, TypeTreeSafeReadAndUnequalStoredLists)
{
    MeshRenderer& renderer = MakeRenderer();
    TypeTree tree;
    GenerateTypeTree(renderer, tree, 0);
    struct Field
    {
        const char* name;
        const char* type;
        uint32_t meta;
    } fields[] = {
        {"m_Enabled", "bool", 1},
        {"m_CastShadows", "UInt8", 0},
        {"m_LightmapIndex", "UInt16", 0x800001},
        {"m_LightmapTilingOffset", "Vector4f", 0xA00001},
        {"m_Materials", "vector", 0},
        {"m_SubsetIndices", "vector", 1},
        {"m_StaticBatchRoot", "PPtr<Transform>", 1},
        {"m_UseLightProbes", "bool", 0},
        {"m_ReflectionProbeUsage", "int", 0},
        {"m_SortingOrder", "SInt16", 1},
        {"m_AdditionalVertexStreams", "PPtr<Mesh>", 1},
    };
    // Kept across fields rather than reset: each search resumes after the previous match, so a
    // field stored earlier than its place in the table is not found and the order is checked too.
    uint32_t next = 0;
    for (const Field& field : fields)
    {
        bool found = false;
        for (; next < tree.GetNodeCount() && !found; ++next)
        {
            TypeTreeIterator node(&tree, next);
            if (std::strcmp(node.GetFieldName(), field.name) != 0)
                continue;
            found = true;
            EXPECT_STREQ(node.GetTypeName(), field.type) << field.name;
            // The top byte and bit 0x4000 are masked off before comparing, so the table lists just
            // the remaining flags.
            EXPECT_EQ(tree.GetNode(node).m_MetaFlag & 0xFFFFFFu & ~0x4000u, field.meta) << field.name;
        }
        EXPECT_TRUE(found) << field.name << " in order";
    }

    // Fields the stored tree lacks keep their values.
    renderer.SetSortingOrder(4);
    renderer.SetLightProbeUsage(0);
    const std::vector<uint8_t> bytes = WriteStoredObject(renderer);
    // Renaming the nodes makes the two names unknown to the reader although their bytes are still
    // in the data. The safe read matches by name, so it passes over them.
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (std::strcmp(node.GetFieldName(), "m_SortingOrder") == 0 ||
            std::strcmp(node.GetFieldName(), "m_UseLightProbes") == 0)
            tree.SetFieldName(node, "m_Gone");
    }
    MeshRenderer& read = MakeRenderer("Read");
    read.SetSortingOrder(-2);
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
    EXPECT_EQ(read.GetSortingOrder(), -2);
    // A new renderer starts at usage 1; the stored 0 must not replace it.
    EXPECT_EQ(read.GetLightProbeUsage(), 1);

    // Three slots, one stored subset: the render loops index subsets by slot.
    renderer.SetMaterialCount(3);
    const uint32_t one[1] = {5};
    renderer.SetSubsetIndices(one, 1);
    const std::vector<uint8_t> unequal = WriteStoredObject(renderer);
    EXPECT_EQ(renderer.GetSubsetIndices().size(), 1u) << "writing leaves the lists as they are";
    MeshRenderer& fitted = MakeRenderer("Fitted");
    ReadStoredObject<StreamReadTransfer>(fitted, unequal);
    // The stored 5 is kept for slot 0, and slots 1 and 2 get their own numbers, the same filling
    // as when the material count grows.
    EXPECT_EQ(std::vector<uint32_t>(fitted.GetSubsetIndices().begin(), fitted.GetSubsetIndices().end()),
              (std::vector<uint32_t>{5, 1, 2}));
}

TEST_F(RenderersComponent, MeshRendererBoundsFollowTheMeshAndTheSubsets)
{
    Mesh& mesh = MakeMesh({AABB::zero, AABB::zero, AABB::zero, AABB::zero, AABB::zero, AABB::zero});
    // Sub-mesh i is centred at x = i with half-width 0.5, so a box computed from a set of subsets
    // identifies that set.
    for (int i = 0; i < 6; ++i)
        SetSubMeshBounds(mesh, i, AABB{Vector3f(float(i), 0, 0), Vector3f(0.5f, 1, 1)});
    // With subsets the box is the union of those sub-meshes: 3 and 5 span x from 2.5 to 5.5,
    // giving centre 4 and half-width 1.5. An index past the six sub-meshes adds nothing, and if
    // none is valid the box is zero. Without subsets the mesh's own box counts.
    struct Case
    {
        const char* name;
        bool withMesh;
        std::vector<uint32_t> subsets;
        Vector3f center, extent;
    } cases[] = {
        {"no mesh", false, {}, Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
        {"whole mesh", true, {}, Vector3f(100, 0, 0), Vector3f(1, 1, 1)},
        {"one subset", true, {3}, Vector3f(3, 0, 0), Vector3f(0.5f, 1, 1)},
        {"subsets 3 and 5", true, {3, 5}, Vector3f(4, 0, 0), Vector3f(1.5f, 1, 1)},
        {"a subset past the mesh", true, {3, 9}, Vector3f(3, 0, 0), Vector3f(0.5f, 1, 1)},
        {"only past the mesh", true, {9}, Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        MeshRenderer& renderer = MakeRenderer(c.name);
        // The no-subset cases still get one slot, while the others get as many slots as subsets.
        renderer.SetMaterialCount(int(std::max<size_t>(1, c.subsets.size())));
        if (c.withMesh)
            renderer.SetSharedMesh(&mesh);
        renderer.SetSubsetIndices(c.subsets.data(), c.subsets.size());
        renderer.SetStaticBatchRoot(renderer.GetGameObject()->GetTransform());
        AABB world;
        // The local box is filled in when the world box is asked for, so this comes before the
        // checks that read it.
        renderer.GetWorldAABB(world);
        EXPECT_EQ(renderer.GetTransformInfo().localAABB.m_Center, c.center) << c.name;
        EXPECT_EQ(renderer.GetTransformInfo().localAABB.m_Extent, c.extent) << c.name;
        // The batch key needs both a mesh and a non-empty subset list; otherwise it is 0.
        EXPECT_EQ(renderer.GetStaticBatchKey(), c.withMesh && !c.subsets.empty() ? mesh.GetInstanceID() : 0) << c.name;
        EXPECT_EQ(renderer.GetMeshQuery(), c.withMesh ? mesh.GetSequenceID() : 0) << c.name;
    }
}

TEST_F(RenderersComponent, CachedMeshRules)
{
    Mesh& first = MakeMesh({AABB::zero, AABB::zero});
    Mesh& second = MakeMesh({AABB::zero});
    MeshRenderer& renderer = MakeRenderer();
    renderer.SetMaterialCount(2);
    const uint32_t subsets[2] = {1, 0};
    renderer.SetSubsetIndices(subsets, 2);
    // The first resolution (a load) keeps a static batch's subsets.
    renderer.SetSharedMesh(&first);
    EXPECT_EQ(renderer.GetCachedMesh(), &first);
    EXPECT_TRUE(renderer.IsStaticBatched());
    // The mesh keeps a link to each renderer that caches it. The link must move with the
    // assignment, since it is how later edits and destruction of the mesh reach the renderer.
    EXPECT_EQ(first.GetObjectUsers().GetLinkCount(), 1u);
    renderer.SetSharedMesh(&first);
    EXPECT_TRUE(renderer.IsStaticBatched()) << "the same mesh changes nothing";
    renderer.SetSharedMesh(&second);
    EXPECT_FALSE(renderer.IsStaticBatched()) << "another mesh ends the batch";
    EXPECT_EQ(first.GetObjectUsers().GetLinkCount(), 0u);
    EXPECT_EQ(second.GetObjectUsers().GetLinkCount(), 1u);

    AABB world;
    // Computes and caches the box first, so the second call returns the new centre only if the
    // edit marked the renderer dirty.
    renderer.GetWorldAABB(world);
    second.SetBounds(AABB{Vector3f(0, 7, 0), Vector3f(1, 1, 1)});
    renderer.GetWorldAABB(world);
    EXPECT_EQ(world.m_Center.y, 7.0f) << "a bounds edit reaches the renderer";

    // The ID is saved before the mesh goes, because the replacement has to be created under it.
    // The pointer leaves m_Made first so that teardown does not destroy it again.
    const int secondID = second.GetInstanceID();
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), &second));
    DestroySingleObject(&second);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer.GetMeshQuery(), 0);
    // A load resolves the shared mesh again: the one now in memory is cached.
    Mesh* reloaded = MakeLiveObjectWithID<Mesh>(secondID);
    m_Made.push_back(reloaded);
    // The renderer's reference to the shared mesh outlived the object; the load call looks it up
    // again and finds the mesh now at that ID.
    renderer.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(renderer.GetCachedMesh(), reloaded);

    // A tree's wind values keep the renderer out of every batch.
    EXPECT_TRUE(renderer.SupportsBatchedDraw());
    renderer.SetTreeWind(true);
    EXPECT_FALSE(renderer.SupportsBatchedDraw());
}

// A million slots on a one-submesh mesh: the loops queue the submesh slot
// and one more (the mesh draw clamps it to the last submesh); a static batch
// keeps its slots up to the queue index's range.
TEST_F(RenderersComponent, SlotsPastTheSubmeshesAreDrawnOnce)
{
    Mesh& mesh = MakeMesh({AABB::zero});
    MeshRenderer& renderer = MakeRenderer();
    renderer.SetMaterialCount(1000000);
    // Without a mesh there is no sub-mesh count to limit the loops, so the fixed maximum applies.
    EXPECT_EQ(renderer.GetDrawnMaterialCount(), BaseRenderer::kMaxDrawnMaterialSlots) << "no mesh yet";
    renderer.SetSharedMesh(&mesh);
    EXPECT_EQ(renderer.GetMaterialCount(), 1000000);
    // The result is the smaller of the slot count and the sub-mesh count plus one: min(1000000, 1
    // + 1) = 2, then min(1, 2) = 1, and for the three-part mesh min(5, 3 + 1) = 4. The stored slot
    // count is not touched.
    EXPECT_EQ(renderer.GetDrawnMaterialCount(), 2);
    renderer.SetMaterialCount(1);
    EXPECT_EQ(renderer.GetDrawnMaterialCount(), 1);
    Mesh& three = MakeMesh({AABB::zero, AABB::zero, AABB::zero});
    renderer.SetSharedMesh(&three);
    renderer.SetMaterialCount(5);
    EXPECT_EQ(renderer.GetDrawnMaterialCount(), 4);
}

TEST_F(RenderersComponent, DestructionLeavesTheLODGroupAndNodesCarryItsMask)
{
    MeshRenderer& renderer = MakeRenderer();
    // The renderer needs its scene node before the group registers, because the node is where the
    // group and mask are looked up below.
    Renderer::ProcessPendingRenderers();
    Vantu::GameObject* holder = CreateGameObject("Group", "Transform", "LODGroup", nullptr);
    m_Objects.push_back(holder->GetInstanceID());
    LODGroup* group = static_cast<LODGroup*>(holder->GetComponentExactClassID(ClassID(LODGroup)));
    // The levels are edited while the group is unregistered, and registering it again is what
    // links the renderers listed in them.
    group->UnregisterLODGroup();
    group->GetLODs().resize(3);
    group->GetLODs()[1].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer.GetInstanceID())});
    group->GetLODs()[2].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer.GetInstanceID())});
    group->SetEnabled(false);
    group->RegisterLODGroup();
    const SceneNode& node = GetRendererScene().GetNodes()[renderer.GetSceneHandle()];
    EXPECT_EQ(node.lodGroup, 0);
    // One bit for each level that lists the renderer: levels 1 and 2 give 2 + 4 = 6.
    EXPECT_EQ(node.lodMask, 6u);
    DestroyObjectHighLevel(renderer.GetGameObject());
    // The group must drop the link when the renderer is destroyed, or it would keep a dangling
    // one.
    EXPECT_EQ(group->GetLinkedRenderers().size(), 0u);
}

// A drained renderer that moves is refreshed by the scene's next bounds pass,
// each time it moves.
TEST_F(RenderersComponent, MovedRenderersReachTheScenesBounds)
{
    Mesh& mesh = MakeMesh({AABB::zero});
    MeshRenderer& renderer = MakeRenderer();
    renderer.SetSharedMesh(&mesh);
    Renderer::ProcessPendingRenderers();
    ASSERT_TRUE(renderer.IsInScene());
    RendererScene& scene = GetRendererScene();
    // The mesh box is centred at x = 100, so the moves give 105 and then 97. The second pass shows
    // that a refresh leaves the renderer able to be marked dirty again.
    for (float x : {5.0f, -3.0f})
    {
        renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(x, 0, 0));
        renderer.SetTransformDirty();
        scene.UpdateDirtyBounds();
        EXPECT_EQ(scene.GetBounds()[renderer.GetSceneHandle()].m_Center, Vector3f(100 + x, 0, 0)) << x;
    }
}

// The scene refreshes a moved mesh renderer from the transform and the local
// box it kept: each change of that box, of the transform placing it or of the
// node's slot must reach the next refresh, which then gives what the
// renderer's own refresh gives.
TEST_F(RenderersComponent, AMovedMeshRendererIsPlacedByItsCurrentBoxAndTransform)
{
    Mesh& mesh = MakeMesh({AABB::zero});
    // The sub-mesh box, the whole-mesh box and the second mesh's box all have different centres,
    // so a stale or wrongly chosen box shows up in the result.
    SetSubMeshBounds(mesh, 0, AABB{Vector3f(2, 0, 0), Vector3f(0.5f, 1, 1)});
    Mesh* other = &MakeMesh({AABB::zero});
    other->SetBounds(AABB{Vector3f(0, 0, 9), Vector3f(1, 1, 1)});
    MeshRenderer& renderer = MakeRenderer();
    renderer.SetSharedMesh(&mesh);
    Renderer::ProcessPendingRenderers();
    ASSERT_TRUE(renderer.IsInScene());
    RendererScene& scene = GetRendererScene();

    // Steps run in order on one renderer, so each starts from what the last one left. The bounds
    // edit, for instance, is still in force when the batch ends, which is why (0, 7, 0) comes back
    // there.
    struct Step
    {
        const char* name;
        std::function<void()> change;
        // The local box, and whether the game object's transform places it
        // (a static batch without a root of its own sits at the origin).
        AABB local;
        bool placedByObject;
    };
    // Captured by reference in a step below, so it has to outlive the loop that runs the steps.
    const uint32_t firstSubset = 0;
    const Step steps[] = {
        {"moved only", [] {}, AABB{Vector3f(100, 0, 0), Vector3f(1, 1, 1)}, true},
        {"mesh bounds edited",
         [&] {
             mesh.SetBounds(AABB{Vector3f(0, 7, 0), Vector3f(1, 1, 1)});
         },
         AABB{Vector3f(0, 7, 0), Vector3f(1, 1, 1)}, true},
        {"another mesh", [&] { renderer.SetSharedMesh(other); }, AABB{Vector3f(0, 0, 9), Vector3f(1, 1, 1)}, true},
        {"mesh destroyed",
         [&]
         {
             m_Made.erase(std::find(m_Made.begin(), m_Made.end(), other));
             DestroySingleObject(other);
         },
         AABB::zero, true},
        {"statically batched",
         [&]
         {
             renderer.SetSharedMesh(&mesh);
             renderer.SetMaterialCount(1);
             renderer.SetSubsetIndices(&firstSubset, 1);
         },
         AABB{Vector3f(2, 0, 0), Vector3f(0.5f, 1, 1)}, false},
        {"batch ended", [&] { renderer.ClearSubsetIndices(); }, AABB{Vector3f(0, 7, 0), Vector3f(1, 1, 1)}, true},
        {"transform replaced",
         [&]
         {
             std::string error;
             // The fatal assertion returns from the lambda, not from the test, and compiles here
             // because the lambda returns void.
             ASSERT_NE(AddComponent(*renderer.GetGameObject(), ClassID(RectTransform), nullptr, &error), nullptr)
                 << error;
         },
         AABB{Vector3f(0, 7, 0), Vector3f(1, 1, 1)}, true},
    };
    float x = 1.0f;
    for (const Step& step : steps)
    {
        step.change();
        // Lets the scene take in the change first. The move that follows is then refreshed from
        // what the scene has kept, which is the state under test.
        scene.UpdateDirtyBounds();
        // The position differs in every step (3, 5, 7 and so on), so a placement left over from
        // the previous step cannot match.
        x += 2.0f;
        // Fetched anew each time, since one step replaces the transform component and an older
        // pointer would no longer be the object's.
        Transform* transform = renderer.GetGameObject()->GetTransform();
        transform->SetPosition(Vector3f(x, 0, 0));
        renderer.SetTransformDirty();
        scene.UpdateDirtyBounds();
        const Vector3f offset = step.placedByObject ? Vector3f(x, 0, 0) : Vector3f(0, 0, 0);
        const AABB& bounds = scene.GetBounds()[renderer.GetSceneHandle()];
        EXPECT_EQ(bounds.m_Center, step.local.m_Center + offset) << step.name;
        EXPECT_EQ(bounds.m_Extent, step.local.m_Extent) << step.name;
        EXPECT_EQ(renderer.GetTransformInfo().worldAABB.m_Center, bounds.m_Center) << step.name;
        const Matrix4x4f& matrix = renderer.GetTransformInfo().worldMatrix;
        // The fourth column of the world matrix is its translation, so it must equal the offset
        // alone, without the box's centre.
        EXPECT_EQ(Vector3f(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3)), offset) << step.name;
        EXPECT_FALSE(renderer.IsTransformInfoDirty()) << step.name;
    }

    // A node moved into a removed one's slot brings its own placement.
    MeshRenderer& last = MakeRenderer("Last");
    last.SetSharedMesh(&mesh);
    Renderer::ProcessPendingRenderers();
    // Saved now, because the renderer gives up its handle when it is disabled.
    const SceneHandle freed = renderer.GetSceneHandle();
    ASSERT_GT(last.GetSceneHandle(), freed);
    // Removal fills the gap with the last node, so the other renderer's handle changes to the
    // freed one without it doing anything itself.
    renderer.SetEnabled(false);
    ASSERT_EQ(last.GetSceneHandle(), freed);
    last.GetGameObject()->GetTransform()->SetPosition(Vector3f(-4, 0, 0));
    last.SetTransformDirty();
    scene.UpdateDirtyBounds();
    // The mesh's box centre (0, 7, 0) plus the new x of -4. Placement data left in the slot by the
    // removed renderer would give another position.
    EXPECT_EQ(scene.GetBounds()[freed].m_Center, Vector3f(-4, 7, 0));
}
