/*
 * Checks ribbons from the strip builder up to the line and trail renderers that draw with it. The
 * builder tests compare vertices with hand-worked numbers; the renderer tests then use the builder
 * as their reference, so a draw caught by the recording device must equal the strip built from the
 * expected points with the camera's view matrix. Trail tests also need a clock: they move the
 * object, run a frame, and the drain of pending renderers records or drops points before anything
 * is checked. The storage tests write objects to bytes, look at the layout and read them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/LineStripBuilder.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// Expected colours go through the same packing as the real ones, so comparing the integers doesn't
// depend on the machine's byte order.
uint32_t PackColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return ColorRGBA32(r, g, b, a).GetUInt32();
}

// Each point gives two vertices, hence the doubled buffer. The parameters are a copy, because the
// output and bounds pointers set here are good for this call alone; a caller that passes no box
// gets a local one, so the builder has one to write to.
std::vector<LineVertex> BuildStrip(LineParameters params, const std::vector<Vector3f>& points, MinMaxAABB* bounds)
{
    std::vector<LineVertex> vertices(points.size() * 2);
    MinMaxAABB local;
    params.output = vertices.data();
    params.bounds = bounds != nullptr ? bounds : &local;
    BuildLineStrip(params, points.data(), int(points.size()));
    return vertices;
}

// Binds position, colour and first texture coordinate each to itself, matching the three members
// of a line vertex.
ChannelAssigns RibbonChannels()
{
    ChannelAssigns channels;
    channels.Reset();
    for (int channel : {int(kShaderChannelVertex), int(kShaderChannelColor), int(kShaderChannelTexCoord0)})
        channels.Bind(uint32_t(channel), channel);
    return channels;
}

// The device keeps raw bytes, so the vertices are copied out rather than read through a cast
// pointer. The division would drop an incomplete last vertex.
std::vector<LineVertex> DrawnVertices(const RecordingGfxDevice& device, size_t draw)
{
    const std::vector<uint8_t>& bytes = device.draws[draw].vertices;
    std::vector<LineVertex> vertices(bytes.size() / sizeof(LineVertex));
    std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(LineVertex));
    return vertices;
}

// Floats are compared exactly, which works because both sides come from the same builder with the
// same input. The size check must come first, since the loop indexes both lists; when it fails it
// leaves this helper, not the calling test.
void ExpectSameVertices(const std::vector<LineVertex>& a, const std::vector<LineVertex>& b, const std::string& what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].position, b[i].position) << what << " vertex " << i;
        EXPECT_EQ(a[i].color.GetUInt32(), b[i].color.GetUInt32()) << what << " vertex " << i;
        EXPECT_EQ(a[i].uv.x, b[i].uv.x) << what << " vertex " << i;
        EXPECT_EQ(a[i].uv.y, b[i].uv.y) << what << " vertex " << i;
    }
}

// Reads a value's transfer body from the bytes with the swapping reader.
template <class T>
void ReadSwapped(T& value, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 64);
    SwappedReadTransfer transfer(0, kMemTempAlloc);
    // The reader needs its range before the transfer body runs and is closed after it, all while
    // the source bytes are alive.
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    value.Transfer(transfer);
    transfer.GetCachedReader().End();
}

// Line and trail renderers on game objects, a recording device and a current
// camera at the origin, destroyed after each test.
class RenderersRibbons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        // Drains what earlier tests left pending, so that the drains in this test handle its own
        // renderers.
        Renderer::ProcessPendingRenderers();
        Vantu::GameObject* eye = CreateGameObject("RibbonEye", "Transform", "Camera", nullptr);
        m_Objects.push_back(eye->GetInstanceID());
        m_Camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        // A place off every axis keeps the view matrix from being the identity, so a strip built
        // without it would not match.
        eye->GetTransform()->SetPosition(Vector3f(0.5f, 0.25f, -4));
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        // Cleared before the objects go, or the render manager would keep a pointer to a destroyed
        // camera.
        GetRenderManager().SetCurrentCamera(nullptr);
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        // A last drain, so that nothing stays pending for the next test.
        Renderer::ProcessPendingRenderers();
    }
    // The component name must be that of T: the lookup goes by T's exact class id, and its result
    // is dereferenced unchecked.
    template <class T>
    T& Make(const char* name, const char* component)
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", component, nullptr);
        m_Objects.push_back(object->GetInstanceID());
        return *static_cast<T*>(object->GetComponentExactClassID(T::kClassID));
    }
    // The strip the builder makes of these world points for the camera.
    std::vector<LineVertex> Expected(LineParameters params, const std::vector<Vector3f>& points)
    {
        // The view matrix is replaced here, so a test can pass a renderer's own parameters as they
        // are.
        params.viewMatrix = m_Camera->GetWorldToCameraMatrix();
        return BuildStrip(params, points, nullptr);
    }

    Camera* m_Camera = nullptr;
    std::vector<int> m_Objects;
};

// A trail's scripted clock: the time manager's real clock moved by hand.
class RenderersTrail : public RenderersRibbons
{
protected:
    void SetUp() override
    {
        RenderersRibbons::SetUp();
        // The scope is made before any slot is changed and is the last thing TearDown releases.
        m_Scope = std::make_unique<ManagerTableScope>();
        m_Clock = std::make_unique<ManualRealClock>();
        m_Time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, m_Time);
        LoadTimeSettings(*m_Time, 0.02f, 10.0f, 1.0f);
        m_Time->Update();
        m_Calls = MakeLiveObject<DelayedCallManager>();
        SetManagerSlot(kDelayedCallManagerSlot, m_Calls);
        // The playing state is global and the autodestruct test changes it, so it is saved here
        // and restored in TearDown.
        m_WasPlaying = IsRuntimePlaying();
    }
    void TearDown() override
    {
        SetIsRuntimePlaying(m_WasPlaying);
        // The trails are destroyed first, while the time and delayed call managers are still in
        // their slots.
        RenderersRibbons::TearDown();
        m_Clock.reset();
        m_Scope.reset();
    }
    TrailRenderer& MakeTrail(float lifetime, float minimumDistance)
    {
        TrailRenderer& trail = Make<TrailRenderer>("Trail", "TrailRenderer");
        // Reset comes first, so that the lifetime and distance set after it are the ones that
        // hold.
        trail.Reset();
        trail.SetLifetime(lifetime);
        trail.SetMinVertexDistance(minimumDistance);
        return trail;
    }
    // One frame: the clock moves, then the drain runs the trail's update.
    float Frame(double seconds)
    {
        // The order matters: the time manager reads the moved clock, and the trail's update in the
        // drain then stamps its points with the new time.
        m_Clock->Advance(seconds);
        m_Time->Update();
        Renderer::ProcessPendingRenderers();
        // Narrowed to float because tests compare this value exactly with the stored point times.
        return float(m_Time->GetCurTime());
    }
    // Moves the object without running a frame, so no point is recorded until the next call of
    // Frame.
    static void MoveTo(TrailRenderer& trail, const Vector3f& position)
    {
        trail.GetGameObject()->GetTransform()->SetPosition(position);
    }

    std::unique_ptr<ManagerTableScope> m_Scope;
    std::unique_ptr<ManualRealClock> m_Clock;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    bool m_WasPlaying = false;
};
}  // namespace

// The ribbon's vertices for the builder's own examples, in camera space.
TEST(RenderersLineStripBuilder, VerticesOfTheBuildersExamples)
{
    // Two points: one quad, the last point reusing the only segment's direction.
    LineParameters params;
    params.startColor = ColorRGBA32(255, 0, 0, 255);
    params.endColor = ColorRGBA32(0, 0, 255, 255);
    MinMaxAABB bounds;
    std::vector<LineVertex> v = BuildStrip(params, {Vector3f(0, 0, 5), Vector3f(1, 0, 5)}, &bounds);
    ASSERT_EQ(v.size(), 4u);
    // The default width 1 puts the vertices 0.5 to either side of each point. The segment runs
    // along x in front of the camera, so the sides are +y and -y, the upper vertex first.
    const Vector3f quad[4] = {Vector3f(0, 0.5f, 5), Vector3f(0, -0.5f, 5), Vector3f(1, 0.5f, 5), Vector3f(1, -0.5f, 5)};
    const float uvs[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v[size_t(i)].position, quad[i]) << i;
        EXPECT_EQ(v[size_t(i)].uv.x, uvs[i][0]) << i;
        EXPECT_EQ(v[size_t(i)].uv.y, uvs[i][1]) << i;
    }
    EXPECT_EQ(v[0].color.GetUInt32(), PackColor(255, 0, 0, 255));
    EXPECT_EQ(v[3].color.GetUInt32(), PackColor(0, 0, 255, 255));
    // The box holds the bare points: y stays 0 although the vertices reach 0.5 up and down.
    EXPECT_EQ(bounds.m_Min, Vector3f(0, 0, 5));
    EXPECT_EQ(bounds.m_Max, Vector3f(1, 0, 5));

    // A segment through the camera position pinches: both vertices coincide.
    v = BuildStrip(params, {Vector3f(0, 0, 2), Vector3f(0, 0, 4), Vector3f(1, 0, 4)}, nullptr);
    EXPECT_EQ(v[0].position, v[1].position);
    EXPECT_EQ(v[0].position, Vector3f(0, 0, 2));
    // The middle point takes its direction from the segment after it, which runs sideways, so its
    // pair has a width again.
    EXPECT_NE(v[2].position, v[3].position);

    // Two equal points give no direction at the first of them.
    v = BuildStrip(params, {Vector3f(1, 0, 5), Vector3f(1, 0, 5), Vector3f(2, 0, 5)}, nullptr);
    EXPECT_EQ(v[0].position, v[1].position);
    // The second of the equal points starts the segment to (2, 0, 5) and is as wide as usual.
    EXPECT_EQ(v[2].position, Vector3f(1, 0.5f, 5));

    // Widths 2 to 0: half widths 1, 0.5 and 0; t = 0.5 gives (128, 0, 128, 255).
    params.startWidth = 2;
    params.endWidth = 0;
    v = BuildStrip(params, {Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(2, 0, 5)}, nullptr);
    EXPECT_EQ(v[0].position, Vector3f(0, 1, 5));
    EXPECT_EQ(v[2].position, Vector3f(1, 0.5f, 5));
    EXPECT_EQ(v[3].position, Vector3f(1, -0.5f, 5));
    // The width is 0 at the end, so the last pair falls together.
    EXPECT_EQ(v[4].position, v[5].position);
    EXPECT_EQ(v[2].uv.x, 0.5f);
    EXPECT_EQ(v[2].color.GetUInt32(), PackColor(128, 0, 128, 255));

    // The view matrix carries the points; the bounds keep the world points.
    params.viewMatrix.SetTranslate(Vector3f(0, 0, 10));
    // Started afresh, so that the result shows this strip's points and none of the first one's.
    bounds = MinMaxAABB();
    v = BuildStrip(params, {Vector3f(-1, 2, 0), Vector3f(1, -3, 4)}, &bounds);
    // World z 0 plus the translation of 10 gives 10 in the vertex, while the box below takes the
    // smallest and largest world value on each axis.
    EXPECT_EQ(v[0].position.z, 10.0f);
    EXPECT_EQ(bounds.m_Min, Vector3f(-1, -3, 0));
    EXPECT_EQ(bounds.m_Max, Vector3f(1, 2, 4));

    // A colour table overrides the two colours: the trail's default table is
    // opaque up to t = 0.75 and reaches alpha 0 at the end.
    const ColorRGBA32 table[5] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                                  ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                                  ColorRGBA32(255, 255, 255, 0)};
    params.colorTable = table;
    std::vector<Vector3f> line;
    for (int i = 0; i < 9; ++i)
        line.push_back(Vector3f(float(i), 0, 5));
    v = BuildStrip(params, line, nullptr);
    // Nine points give t = i / 8. The table's entries lie 0.25 apart, so i = 6 is still the fourth
    // entry, i = 7 is halfway from alpha 255 to 0, rounded to 128, and i = 8 is the last entry.
    const uint8_t alphas[9] = {255, 255, 255, 255, 255, 255, 255, 128, 0};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(int(v[i * 2].color.a), int(alphas[i])) << i;
}

// The packed-colour sampler, byte by byte, as a table.
TEST(RenderersLineStripBuilder, SampleColorArrayAsATable)
{
    const uint32_t white = PackColor(255, 255, 255, 255);
    const uint32_t trail[5] = {white, white, white, white, PackColor(255, 255, 255, 0)};
    const uint32_t rising[5] = {0, 0, 0, 0, white};
    const uint32_t mixed[3] = {PackColor(200, 100, 50, 10), PackColor(100, 0, 250, 255), PackColor(1, 2, 3, 4)};
    const uint32_t blend[2] = {0, PackColor(200, 100, 50, 10)};
    // 0.75 × 262143 is cut to 0x2FFFF, just short of entry 3, and still white. Results are cut,
    // not rounded: almost all the way from 0 to 255 gives 254, and halfway from 10 to 255 gives
    // 132. A low half of 0xFF is too small to change the entry's bytes.
    struct Case
    {
        const uint32_t* table;
        uint32_t position;
        uint32_t expected;
    } cases[] = {
        {trail, 0, white},
        {trail, uint32_t(0.75f * 262143.0f), white},
        {trail, 262143, PackColor(255, 255, 255, 0)},
        {rising, 262143, PackColor(254, 254, 254, 254)},
        {blend, 0x8000, PackColor(100, 50, 25, 5)},
        {mixed, 0x8000, PackColor(150, 50, 150, 132)},
        {mixed, 0x10000, PackColor(100, 0, 250, 255)},
        {mixed, 0x100FF, PackColor(100, 0, 250, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SampleColorArray(c.table, c.position), c.expected) << std::hex << c.position;
}

// Construction, reset and loads decide whether a line can be seen.
TEST_F(RenderersRibbons, LineResetAndTheVisibleCapableRule)
{
    // Made without Reset, so this shows the bare constructor's values: no points, local space, a
    // zero end colour.
    LineRenderer* constructed = MakeLiveObject<LineRenderer>();
    EXPECT_FALSE(constructed->GetVisibleCapable());
    EXPECT_FALSE(constructed->GetUseWorldSpace());
    EXPECT_EQ(constructed->GetPositionCount(), 0);
    EXPECT_EQ(constructed->GetParameters().endColor.GetUInt32(), 0u);
    DestroySingleObject(constructed);
    LineRenderer& line = Make<LineRenderer>("Line", "LineRenderer");
    line.Reset();
    EXPECT_TRUE(line.GetVisibleCapable());
    EXPECT_TRUE(line.GetUseWorldSpace());
    ASSERT_EQ(line.GetPositionCount(), 2);
    EXPECT_EQ(line.GetPositions()[1], Vector3f(0, 0, 1));
    EXPECT_EQ(line.GetParameters().startColor.GetUInt32(), PackColor(255, 255, 255, 255));
    EXPECT_EQ(line.GetParameters().startWidth, 1.0f);
    // A line needs two points to have a segment, so counts 0 and 1 must take the renderer out of
    // the scene and 2 must bring it back.
    for (int count : {0, 1, 2, 3})
    {
        const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
        line.SetPositions(points, count);
        // Setting the points is followed by the load step, which applies the rule, and then by the
        // drain, which updates the scene.
        line.OnAfterLoad(kAfterLoadDefault);
        EXPECT_EQ(line.GetVisibleCapable(), count > 1) << count;
        Renderer::ProcessPendingRenderers();
        EXPECT_EQ(line.IsInScene(), count > 1) << count;
    }
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    const Vector3f single(1, 1, 1);
    line.SetPositions(&single, 1);
    // Render is called directly, past the visibility rule, so it has to cope with a single point
    // by itself.
    line.Render(0, RibbonChannels());
    EXPECT_TRUE(device.draws.empty());
}

// In world space the points stay put and only the local box follows the
// object; in local space the line moves with it. 165 points draw from the
// stack, 166 from the temporary allocator, the same way.
TEST_F(RenderersRibbons, LineSpacesBoundsAndScratchSizes)
{
    LineRenderer& line = Make<LineRenderer>("Line", "LineRenderer");
    line.Reset();
    Transform& transform = *line.GetGameObject()->GetTransform();
    transform.SetPosition(Vector3f(5, 0, 0));
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(2, 2, 0)};
    line.SetPositions(points, 2);
    line.OnAfterLoad(kAfterLoadDefault);
    Renderer::ProcessPendingRenderers();
    AABB world;
    line.GetWorldAABB(world);
    EXPECT_EQ(world.m_Center, Vector3f(1, 1, 0));
    EXPECT_EQ(world.m_Extent, Vector3f(1, 1, 0));
    // The world box is centred at x = 1 and the object stands at x = 5, so the local centre is 1 -
    // 5 = -4.
    EXPECT_EQ(line.GetTransformInfo().localAABB.m_Center, Vector3f(-4, 1, 0));

    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    line.Render(0, RibbonChannels());
    ASSERT_EQ(device.draws.size(), 1u);
    ExpectSameVertices(DrawnVertices(device, 0), Expected(line.GetParameters(), {points[0], points[1]}), "world");

    line.SetUseWorldSpace(false);
    line.GetWorldAABB(world);
    // The same points now count from the object: the centre moves to 5 + 1 = 6, and the local box
    // is the plain box of the points.
    EXPECT_EQ(world.m_Center, Vector3f(6, 1, 0));
    EXPECT_EQ(line.GetTransformInfo().localAABB.m_Center, Vector3f(1, 1, 0));
    line.Render(0, RibbonChannels());
    ASSERT_EQ(device.draws.size(), 2u);
    ExpectSameVertices(DrawnVertices(device, 1), Expected(line.GetParameters(), {Vector3f(5, 0, 0), Vector3f(7, 2, 0)}),
                       "local");

    // A refused chunk draws nothing.
    device.draws.clear();
    device.refuseWrites = true;
    line.Render(0, RibbonChannels());
    EXPECT_TRUE(device.draws.empty());
    device.refuseWrites = false;

    for (int count : {165, 166})
    {
        // The storage choice is checked directly, because the draws look the same either way.
        EXPECT_EQ(LineStripPoints(count).OnStack(), count == 165);
        std::vector<Vector3f> many;
        for (int i = 0; i < count; ++i)
            many.push_back(Vector3f(float(i) * 0.1f, float(i % 7), 1));
        line.SetPositions(many.data(), count);
        device.draws.clear();
        line.Render(0, RibbonChannels());
        ASSERT_EQ(device.draws.size(), 1u) << count;
        std::vector<Vector3f> moved;
        // The line is still in local space from the steps above, so the expected points carry the
        // object's offset of 5.
        for (const Vector3f& p : many)
            moved.push_back(p + Vector3f(5, 0, 0));
        ExpectSameVertices(DrawnVertices(device, 0), Expected(line.GetParameters(), moved), std::to_string(count));
    }
}

// Lines stored under the old field name still load; colours keep their
// bytes in byte-swapped streams.
// Points read into a drawn line in place move its box once the load ends.
TEST_F(RenderersRibbons, ALineLoadedInPlaceRefreshesItsBounds)
{
    LineRenderer& source = Make<LineRenderer>("Source", "LineRenderer");
    source.Reset();
    // Far from the default points, so a box left over from before the load can't pass for the new
    // one.
    const Vector3f far[2] = {Vector3f(10, 0, 0), Vector3f(12, 4, 0)};
    source.SetPositions(far, 2);
    const std::vector<uint8_t> bytes = WriteStoredObject(source);
    TypeTree tree;
    GenerateTypeTree(source, tree, 0);

    LineRenderer& line = Make<LineRenderer>("Line", "LineRenderer");
    line.Reset();
    // Puts the line into the scene with its reset points (0, 0, 0) and (0, 0, 1), whose centre is
    // checked below as the starting state.
    line.OnAfterLoad(kAfterLoadDefault);
    Renderer::ProcessPendingRenderers();
    AABB world;
    line.GetWorldAABB(world);
    ASSERT_EQ(world.m_Center, Vector3f(0, 0, 0.5f));

    SerializeTestBytes stored(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(stored.Cacher(), 0, bytes.size());
    line.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
    // The read replaces the points; this step and the drain after it bring the box up to date.
    // From (10, 0, 0) and (12, 4, 0) the centre is (11, 2, 0) and the extent (1, 2, 0).
    line.OnAfterLoad(kAfterLoadDefault);
    Renderer::ProcessPendingRenderers();
    line.GetWorldAABB(world);
    EXPECT_EQ(world.m_Center, Vector3f(11, 2, 0));
    EXPECT_EQ(world.m_Extent, Vector3f(1, 2, 0));
}

TEST_F(RenderersRibbons, LineStoredFormRenamedFieldAndColourBytes)
{
    LineRenderer& line = Make<LineRenderer>("Line", "LineRenderer");
    line.Reset();
    line.GetWritableParameters().startColor = ColorRGBA32(0x11, 0x22, 0x33, 0x44);
    line.GetWritableParameters().endWidth = 0.25f;
    const std::vector<uint8_t> bytes = WriteStoredObject(line);
    // After the renderer's fields: count, two points, widths, colours, one byte.
    const size_t lineBytes = 4 + 24 + 8 + 8 + 1;
    ASSERT_GT(bytes.size(), lineBytes);
    // Counted back from the end, so the test doesn't depend on how many bytes the renderer's own
    // fields take.
    const size_t at = bytes.size() - lineBytes;
    EXPECT_EQ(bytes[at], 2);
    // The start colour follows the count, points and widths: 4 + 24 + 8 = 36. Its four bytes lie
    // in the order r, g, b, a, so alpha is at 39.
    EXPECT_EQ(bytes[at + 36], 0x11);
    EXPECT_EQ(bytes[at + 39], 0x44);
    EXPECT_EQ(bytes.back(), 1);

    TypeTree tree;
    GenerateTypeTree(line, tree, 0);
    bool renamed = false;
    // Renames the field in the tree alone. The bytes stay the same, and together they look like
    // data stored under the older name.
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (std::strcmp(node.GetFieldName(), "m_UseWorldSpace") == 0)
        {
            tree.SetFieldName(node, "m_WorldSpace");
            renamed = true;
        }
    }
    // Without this check a missing field would leave the tree as it was, and the read below would
    // prove nothing about the rename.
    ASSERT_TRUE(renamed);
    LineRenderer& read = Make<LineRenderer>("Read", "LineRenderer");
    // Set to false so that the true expected below can come from the stored bytes alone.
    read.SetUseWorldSpace(false);
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
    EXPECT_TRUE(read.GetUseWorldSpace());
    EXPECT_EQ(read.GetPositionCount(), 2);
    EXPECT_EQ(read.GetParameters().endWidth, 0.25f);
    EXPECT_EQ(read.GetParameters().startColor.GetUInt32(), PackColor(0x11, 0x22, 0x33, 0x44));

    // The big-endian form: floats swapped, each colour's bytes as they are.
    const std::vector<uint8_t> bigEndian = {0x3F, 0x80, 0,    0,    0x3E, 0x80, 0,    0,
                                            0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    LineParameters parameters;
    ReadSwapped(parameters, bigEndian);
    EXPECT_EQ(parameters.startWidth, 1.0f);
    EXPECT_EQ(parameters.endWidth, 0.25f);
    EXPECT_EQ(parameters.startColor.r, 0x11);
    EXPECT_EQ(parameters.startColor.g, 0x22);
    EXPECT_EQ(parameters.startColor.b, 0x33);
    EXPECT_EQ(parameters.startColor.a, 0x44);
    EXPECT_EQ(parameters.endColor.GetUInt32(), PackColor(0x55, 0x66, 0x77, 0x88));
}

// Points are recorded when the object moved further than the minimum and
// age out strictly after the lifetime; the trail queues itself every frame.
TEST_F(RenderersTrail, RecordingAndAgeing)
{
    TrailRenderer& trail = MakeTrail(1.0f, 0.5f);
    // The time of the first point, recorded at the origin; the ageing check below counts from it.
    const float t0 = Frame(0.25);
    ASSERT_EQ(trail.GetPointCount(), 1u) << "a reset trail records at once";
    EXPECT_TRUE(trail.IsQueuedForSceneUpdate());
    // The frame has used up the moved flag, yet the trail stays queued, since its points must age
    // even when the object rests.
    EXPECT_FALSE(trail.GetMoved());

    // Exactly the minimum distance records nothing; beyond it records.
    MoveTo(trail, Vector3f(0.5f, 0, 0));
    Frame(0.25);
    EXPECT_EQ(trail.GetPointCount(), 1u);
    // Measured from the last recorded point at the origin, not from the unrecorded stop at 0.5:
    // 0.75 is more than the minimum of 0.5.
    MoveTo(trail, Vector3f(0.75f, 0, 0));
    const float t1 = Frame(0.25);
    ASSERT_EQ(trail.GetPointCount(), 2u);
    // The newest point is at the front.
    EXPECT_EQ(trail.GetPoints().front(), Vector3f(0.75f, 0, 0));
    EXPECT_EQ(trail.GetPointTimes().front(), t1);
    EXPECT_TRUE(trail.GetHadTrail());
    // The bounds grew by half the larger width around the new point.
    EXPECT_EQ(trail.GetTrailBounds().m_Max, Vector3f(1.25f, 0.5f, 0.5f));

    // The first point lives while now <= t0 + 1, and goes after.
    ASSERT_EQ(Frame(double(t0 + 1.0f - t1)), t0 + 1.0f);
    EXPECT_EQ(trail.GetPointCount(), 2u);
    // Now t0 + 1.25: past the first point's limit, but within the second's, which is t0 + 1.5.
    Frame(0.25);
    EXPECT_EQ(trail.GetPointCount(), 1u);
    EXPECT_TRUE(trail.IsQueuedForSceneUpdate());
}

// Minimum distance 0 records any move but not a change that leaves the
// position where it was; lifetime 0 keeps at most one point.
TEST_F(RenderersTrail, MinimumZeroAndLifetimeZero)
{
    TrailRenderer& trail = MakeTrail(10.0f, 0.0f);
    Frame(0.25);
    // Reports a change without a move; the distance 0 is not greater than the minimum 0, so no
    // point is added.
    trail.TransformChanged();
    Frame(0.25);
    EXPECT_EQ(trail.GetPointCount(), 1u);
    MoveTo(trail, Vector3f(0, 0.001f, 0));
    Frame(0.25);
    EXPECT_EQ(trail.GetPointCount(), 2u);

    TrailRenderer& brief = MakeTrail(0.0f, 0.0f);
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    for (int frame = 0; frame < 4; ++frame)
    {
        MoveTo(brief, Vector3f(float(frame), 5, 0));
        Frame(0.25);
        EXPECT_LE(brief.GetPointCount(), 1u) << frame;
        // A ribbon needs an older point to run to, and with lifetime 0 none is left.
        brief.Render(0, RibbonChannels());
    }
    EXPECT_TRUE(device.draws.empty());
}

// The ribbon runs from the live position to the older points, coloured by
// the table; an unchanged box after a draw queues nothing.
TEST_F(RenderersTrail, DrawFollowsTheObjectAndKeepsItsBox)
{
    TrailRenderer& trail = MakeTrail(10.0f, 1.0f);
    Frame(0.25);
    MoveTo(trail, Vector3f(2, 0, 0));
    Frame(0.25);
    ASSERT_EQ(trail.GetPointCount(), 2u);
    // 0.5 from the last point is under the minimum of 1, so the object moves on while the recorded
    // points stay at x = 2 and x = 0.
    MoveTo(trail, Vector3f(2.5f, 0, 0));
    Frame(0.25);
    ASSERT_EQ(trail.GetPointCount(), 2u);
    ASSERT_TRUE(trail.IsInScene());

    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    trail.Render(0, RibbonChannels());
    ASSERT_EQ(device.draws.size(), 1u);
    LineParameters params;
    params.colorTable = trail.GetColors().colors;
    const std::vector<LineVertex> drawn = DrawnVertices(device, 0);
    // The live position takes the place of the newest recorded point, so the strip has two points
    // and (2, 0, 0) does not appear in it.
    ExpectSameVertices(drawn, Expected(params, {Vector3f(2.5f, 0, 0), Vector3f(0, 0, 0)}), "trail");
    EXPECT_EQ(drawn[0].color.GetUInt32(), PackColor(255, 255, 255, 255));
    EXPECT_EQ(drawn[3].color.a, 0);
    EXPECT_EQ(trail.GetTrailBounds().m_Min, Vector3f(-0.5f, -0.5f, -0.5f));
    // The box reaches the live position plus half the width, 2.5 + 0.5 = 3; with a minimum of -0.5
    // its centre is at x = 1.25.
    EXPECT_EQ(trail.GetTrailBounds().m_Max, Vector3f(3.0f, 0.5f, 0.5f));
    AABB world;
    trail.GetWorldAABB(world);
    EXPECT_EQ(world.m_Center, Vector3f(1.25f, 0, 0));

    RendererScene& scene = GetRendererScene();
    // Handles what the first draw queued, so the flag starts out clear for the checks that follow.
    scene.UpdateDirtyBounds();
    EXPECT_FALSE(scene.GetNodes()[trail.GetSceneHandle()].boundsQueued);
    trail.Render(0, RibbonChannels());
    EXPECT_FALSE(scene.GetNodes()[trail.GetSceneHandle()].boundsQueued) << "the same box queues nothing";
    MoveTo(trail, Vector3f(2.75f, 0, 0));
    // No frame runs between the move and this draw, yet the box must now reach 2.75 + 0.5 = 3.25,
    // so the node is queued again.
    trail.Render(0, RibbonChannels());
    EXPECT_TRUE(scene.GetNodes()[trail.GetSceneHandle()].boundsQueued);
}

// Autodestruct fires once the trail died away, only while playing; a load
// with autodestruct off forgets that there was a trail.
TEST_F(RenderersTrail, AutodestructAndTheHadTrailFlag)
{
    for (bool playing : {false, true})
    {
        SetIsRuntimePlaying(playing);
        TrailRenderer& trail = MakeTrail(0.5f, 0.1f);
        trail.SetAutodestruct(true);
        // The id is taken now, because the trail reference is dead once autodestruct has fired.
        const int id = trail.GetGameObject()->GetInstanceID();
        Frame(0.25);
        MoveTo(trail, Vector3f(1, 0, 0));
        Frame(0.25);
        ASSERT_TRUE(trail.GetHadTrail());
        // The points date from 0.25 and 0.5 after the start and live for 0.5. At 0.875 the first
        // is past its limit of 0.75 and the second is not, and one point no longer makes a trail.
        Frame(0.375);
        ASSERT_EQ(trail.GetPointCount(), 1u);
        // The destruction is a delayed call, so the object lives until this manager runs.
        m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        EXPECT_EQ(Object::IDToPointer(id) == nullptr, playing) << playing;
    }
    // Back to not playing, so that the trail made next can't destroy itself.
    SetIsRuntimePlaying(false);

    TrailRenderer& kept = MakeTrail(5.0f, 0.1f);
    Frame(0.25);
    MoveTo(kept, Vector3f(1, 0, 0));
    Frame(0.25);
    ASSERT_TRUE(kept.GetHadTrail());
    kept.SetAutodestruct(true);
    // The bytes are written before the read begins, so the trail can be loaded from its own stored
    // form. With autodestruct on the flag survives the load; with it off, as below, it is cleared.
    ReadStoredObject<StreamReadTransfer>(kept, WriteStoredObject(kept));
    EXPECT_TRUE(kept.GetHadTrail());
    kept.SetAutodestruct(false);
    ReadStoredObject<StreamReadTransfer>(kept, WriteStoredObject(kept));
    EXPECT_FALSE(kept.GetHadTrail());
}

// The stored trail: widths, the five colours byte by byte in both orders.
TEST_F(RenderersTrail, StoredForm)
{
    TrailRenderer& trail = MakeTrail(2.5f, 0.75f);
    trail.GetWritableParameters().startWidth = 3;
    trail.GetWritableColors().colors[2] = ColorRGBA32(1, 2, 3, 4);
    trail.SetAutodestruct(true);
    const std::vector<uint8_t> bytes = WriteStoredObject(trail);
    // Three floats, five colours of 4 bytes, the minimum distance and the autodestruct byte.
    const size_t trailBytes = 12 + 20 + 4 + 1;
    ASSERT_GT(bytes.size(), trailBytes);
    const size_t at = bytes.size() - trailBytes;
    float lifetime = 0;
    std::memcpy(&lifetime, &bytes[at], 4);
    EXPECT_EQ(lifetime, 2.5f);
    // The colours start at 12, so the third lies at 12 + 2 × 4 = 20, with its alpha at 23.
    EXPECT_EQ(bytes[at + 20], 1);
    EXPECT_EQ(bytes[at + 23], 4);
    EXPECT_EQ(bytes.back(), 1);

    TrailRenderer& read = Make<TrailRenderer>("Read", "TrailRenderer");
    ReadStoredObject<StreamReadTransfer>(read, bytes);
    EXPECT_EQ(read.GetLifetime(), 2.5f);
    EXPECT_EQ(read.GetMinVertexDistance(), 0.75f);
    EXPECT_TRUE(read.GetAutodestruct());
    EXPECT_EQ(read.GetColors().colors[2].GetUInt32(), PackColor(1, 2, 3, 4));

    // The bytes count up from 0x10, so a moved or swapped one shows; the fifth colour starts at
    // byte 16, which holds 0x20.
    std::vector<uint8_t> bigEndian(20);
    for (uint8_t i = 0; i < 20; ++i)
        bigEndian[i] = uint8_t(0x10 + i);
    TrailGradient gradient;
    ReadSwapped(gradient, bigEndian);
    EXPECT_EQ(gradient.colors[0].GetUInt32(), PackColor(0x10, 0x11, 0x12, 0x13));
    EXPECT_EQ(gradient.colors[4].GetUInt32(), PackColor(0x20, 0x21, 0x22, 0x23));
}

// A line longer than one draw's chunk is drawn in chunks that each start at
// the last point of the one before; together they are the one strip.
TEST_F(RenderersRibbons, LongLinesDrawInBoundedChunks)
{
    LineRenderer& line = Make<LineRenderer>("Line", "LineRenderer");
    line.Reset();
    // Width and colour change along the line, so a chunk that restarted them at its own beginning
    // would not match the single strip.
    line.GetWritableParameters().startWidth = 0.5f;
    line.GetWritableParameters().endWidth = 2.0f;
    line.GetWritableParameters().endColor = ColorRGBA32(0, 0, 255, 0);
    // Each chunk after the first repeats a point: the first covers kLineChunkPoints, the second
    // one fewer new ones, and the remaining 101 need a third.
    const int count = 2 * kLineChunkPoints + 100;
    std::vector<Vector3f> points;
    for (int i = 0; i < count; ++i)
        points.push_back(Vector3f(float(i) * 0.01f, float(i % 5), 1.0f + float(i % 3)));
    line.SetPositions(points.data(), count);
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    line.Render(0, RibbonChannels());
    ASSERT_EQ(device.draws.size(), 3u);
    std::vector<LineVertex> joined;
    for (size_t draw = 0; draw < device.draws.size(); ++draw)
    {
        const std::vector<LineVertex> vertices = DrawnVertices(device, draw);
        EXPECT_LE(vertices.size(), size_t(2 * kLineChunkPoints));
        // Each later chunk repeats the joint's two vertices.
        joined.insert(joined.end(), vertices.begin() + (draw == 0 ? 0 : 2), vertices.end());
    }
    ExpectSameVertices(joined, Expected(line.GetParameters(), points), "chunks");
}

// Stored NaN and infinite points and widths are read as 0; finite points
// too far apart for a float span still give the scene a finite box; a NaN
// trail lifetime (set after reading) drops the points.
TEST_F(RenderersTrail, NonFiniteStoredValuesAreReplacedAndBoxesStayFinite)
{
    // Centre and extent are both tested, since a span that overflows can spoil either.
    const auto finite = [](const AABB& box)
    {
        for (int axis = 0; axis < 3; ++axis)
            if (!std::isfinite(box.m_Center[axis]) || !std::isfinite(box.m_Extent[axis]))
                return false;
        return true;
    };
    LineRenderer& line = Make<LineRenderer>("Line", "LineRenderer");
    line.Reset();
    const Vector3f stored[3] = {Vector3f(NAN, 1, 2), Vector3f(INFINITY, -INFINITY, 3), Vector3f(4, 5, 6)};
    line.SetPositions(stored, 3);
    line.GetWritableParameters().startWidth = NAN;
    line.GetWritableParameters().endWidth = INFINITY;
    LineRenderer& read = Make<LineRenderer>("Read", "LineRenderer");
    ReadStoredObject<StreamReadTransfer>(read, WriteStoredObject(line));
    EXPECT_EQ(read.GetParameters().startWidth, 0.0f);
    EXPECT_EQ(read.GetParameters().endWidth, 0.0f);
    read.OnAfterLoad(kAfterLoadDefault);
    Renderer::ProcessPendingRenderers();
    AABB box;
    read.GetWorldAABB(box);
    // Components are replaced one at a time: the points become (0, 1, 2), (0, 0, 3) and (4, 5, 6),
    // so the box runs from (0, 0, 2) to (4, 5, 6).
    EXPECT_EQ(box.m_Center, Vector3f(2, 2.5f, 4));
    // Each coordinate fits a float, but their distance of 6e38 is beyond its largest value, about
    // 3.4e38, and would become infinite.
    const Vector3f far[2] = {Vector3f(-3e38f, 0, 0), Vector3f(3e38f, 1, 0)};
    read.SetPositions(far, 2);
    Renderer::ProcessPendingRenderers();
    read.GetWorldAABB(box);
    EXPECT_TRUE(finite(box));

    TrailRenderer& trail = MakeTrail(1.0f, 0.0f);
    // The setter keeps the NaN, so this trail can be used both to store one and, further down, to
    // run with one.
    trail.SetLifetime(NAN);
    trail.GetWritableParameters().startWidth = INFINITY;
    TrailRenderer& readTrail = Make<TrailRenderer>("ReadTrail", "TrailRenderer");
    ReadStoredObject<StreamReadTransfer>(readTrail, WriteStoredObject(trail));
    EXPECT_EQ(readTrail.GetLifetime(), 0.0f);
    EXPECT_EQ(readTrail.GetWritableParameters().startWidth, 0.0f);
    // Finite again, because half the width goes into the trail's box and an infinite one would
    // make the last check fail.
    trail.GetWritableParameters().startWidth = 1.0f;
    for (int frame = 0; frame < 20; ++frame)
    {
        MoveTo(trail, Vector3f(float(frame), 0, 0));
        Frame(0.25);
        // Comparisons with NaN are false, so a plain test for being too old would let a point pile
        // up every frame. At most one may remain.
        EXPECT_LE(trail.GetPointCount(), 1u) << frame;
    }
    const MinMaxAABB& trailBox = trail.GetTrailBounds();
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(std::isfinite(trailBox.m_Min[axis]) && std::isfinite(trailBox.m_Max[axis]));
}
