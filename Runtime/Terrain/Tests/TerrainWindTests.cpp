/*
 * Checks terrain wind from the zones that blow, through the stored tree wind parameters and their
 * simulation, to the values a tree's renderer is drawn with. Zones form a ring in WindManager,
 * which sums their force on a box, while TreeWindManager gives trees a simulated wind, shared by
 * assets whose parameters have the same CRC. Each simulated wind eases towards its input, reads
 * its curves at the resulting strength and fills a table of shader vectors, which the Tree
 * component copies into a property block. Order matters in the manager tests: an update sets the
 * time, requests then mark winds as used, and a wind nobody asked for is freed by a later update.
 * WindScene owns what a test creates, so zones of one test do not blow into the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeWind.h"
#include "Runtime/Terrain/TreeWindAsset.h"
#include "Runtime/Terrain/TreeWindManager.h"
#include "Runtime/Wind/WindZone.h"

namespace TerrainWindTests
{
const float kPi = 3.14159265358979f;

// The extent is half the size, so Box({25, 0, 0}, {5, 1, 1}) covers x from 20 to 30. The reach
// cases below are chosen by that nearer face, not by the centre.
AABB Box(Vector3f centre, Vector3f extent)
{
    AABB box;
    box.m_Center = centre;
    box.m_Extent = extent;
    return box;
}

// Gives the object's stored bytes in the machine's own byte order. The big-endian tests start from
// these bytes and reverse the words themselves.
std::vector<uint8_t> WriteObject(Object& object)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { object.VirtualTransferStreamWrite(transfer); });
}

template <class Kind>
void ReadObject(Object& object, const std::vector<uint8_t>& bytes)
{
    // The transfer reads through this source's cacher, so the source is declared first and is
    // destroyed after the transfer.
    SerializeTestBytes source(bytes, 64);
    Kind transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    // The choice is made at compile time because each virtual method takes its own transfer type;
    // with a plain if, both calls would have to compile for either Kind.
    if constexpr (std::is_same_v<Kind, SwappedReadTransfer>)
        object.VirtualTransferSwappedRead(transfer);
    else
        object.VirtualTransferStreamRead(transfer);
    transfer.GetCachedReader().End();
}

// The tree describes the layout of the bytes, not of the object that receives them. The two may
// differ, which is how the asset test feeds in a record under another field name.
void SafeReadObject(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    object.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
}

// Game objects and objects made by one test, destroyed at its end.
class WindScene
{
public:
    ~WindScene()
    {
        // Children were made after their parents and go first; an object
        // re-parented under a later one went with it.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectHighLevel(object, true);
        // Objects without a game object go after the game objects. They are held by plain pointer
        // and are not looked up again, so a test must not destroy one of them itself.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
    }
    // Leaves activation to the caller, so that components can be added and set up first. The
    // object is remembered by instance ID, and one that has already gone with its parent is
    // skipped at the end.
    Vantu::GameObject& MakeGameObject(const char* name, Vector3f position = Vector3f(0, 0, 0))
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", nullptr);
        object->GetTransform()->SetLocalPosition(position);
        m_GameObjects.push_back(object->GetInstanceID());
        return *object;
    }
    // The component belongs to its game object and is destroyed with it, so it is not put in
    // either list; listing it in m_Objects would destroy it twice.
    template <class T>
    T& Add(Vantu::GameObject& object)
    {
        return *static_cast<T*>(AddComponent(object, T::kClassID, nullptr, nullptr));
    }
    // For objects that stand alone, such as assets, meshes and materials. A WindZone made this way
    // has no game object and does not blow; it serves the storage test.
    template <class T>
    T& Make()
    {
        T* object = MakeLiveObject<T>();
        m_Objects.push_back(object);
        return *object;
    }
    // The values are set before the object is activated, so the zone already has its mode, radius
    // and pulse when it joins the ring. The default radius of 20 is also that of a fresh zone.
    WindZone& MakeZone(int mode, Vector3f position, float radius = 20.0f, float pulse = 0.5f)
    {
        Vantu::GameObject& object = MakeGameObject("Wind", position);
        WindZone& zone = Add<WindZone>(object);
        zone.m_Mode = mode;
        zone.m_Radius = radius;
        zone.m_WindPulseMagnitude = pulse;
        object.SetActive(true);
        return zone;
    }

private:
    // Kept in order of creation, which the destructor walks backwards.
    std::vector<int> m_GameObjects;
    std::vector<Object*> m_Objects;
};

// The ring belongs to a manager that outlives the test, so TearDown requires it to be empty. That
// is why these tests keep their WindScene as a local: fixture members are destroyed only after
// TearDown has run.
class TerrainWindZone : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override { ASSERT_NE(WindManager::GetInstance(), nullptr); }
    void TearDown() override { EXPECT_TRUE(WindManager::GetInstance()->IsEmpty()); }
    // Walks the ring from the first node to the end marker, so the result shows the order in which
    // the zones were enabled as well as which ones are in it.
    std::vector<WindZone*> Listed()
    {
        std::vector<WindZone*> zones;
        WindManager& ring = WindManager::GetInstance()->GetWindZones();
        for (WindZoneNode* node = ring.Begin(); node != ring.End(); node = node->next)
            zones.push_back(node->owner);
        return zones;
    }
};

// The force the zone rules give, worked in double precision.
Vector4f ExpectedForce(int mode, Vector3f zone, float yaw, float radius, float pulseMagnitude, AABB box, float t)
{
    // The box's place shifts the phase by 0.1 per unit of x and z, so trees along the wind do not
    // swell together. Height has no part in it.
    const double phase = double(t) * kPi * 0.01 + box.m_Center.x * 0.1 + box.m_Center.z * 0.1;
    // The three cosines sum to at most 3, so the pulse stays within 0.999 times the magnitude
    // either side of 1. That 1 is the default main strength, and the result holds only for zones
    // that keep it and the default turbulence.
    double pulse = pulseMagnitude * ((std::cos(phase) + std::cos(phase * 0.375) + std::cos(phase * 0.05)) * 0.333) + 1;
    // A yaw of 0 blows along +z and a yaw of 90 degrees along +x.
    double dx = std::sin(yaw), dy = 0, dz = std::cos(yaw);
    // Anything that is not directional is treated as a sphere, including mode 2, which has cases
    // of its own in the table below.
    if (mode != kWindZoneDirectional)
    {
        // Squared distance from the zone to the nearest point of the box, 0 when the zone is
        // inside. For zone (0, 0, 0) and Box({15, 2, 0}, {5, 1, 1}) the excess is 10 on x, 1 on y
        // and 0 on z, giving 101.
        double d2 = 0;
        for (int a = 0; a < 3; ++a)
        {
            const double lo = box.m_Center[a] - box.m_Extent[a], hi = box.m_Center[a] + box.m_Extent[a];
            const double p = zone[a];
            const double excess = p < lo ? lo - p : (p > hi ? p - hi : 0.0);
            d2 += excess * excess;
        }
        // With radius 20 the distance of 101 leaves 1 - 101 / 400 = 0.7475. A box whose near face
        // is exactly 20 away gets 0 and counts as not reached, which the "sphere 20 away" case
        // pins down.
        const double attenuation = 1 - d2 / (double(radius) * radius);
        if (attenuation <= 0)
            return Vector4f(0, 0, 0, 0);
        // The push aims half an extent above the box's centre, so for Box({15, 2, 0}, {5, 1, 1})
        // it points at (15, 2.5, 0). The zone must not lie on that point, as the length below
        // would be 0.
        dx = box.m_Center.x - zone.x;
        dy = box.m_Center.y + box.m_Extent.y * 0.5 - zone.y;
        dz = box.m_Center.z - zone.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        dx /= length, dy /= length, dz /= length;
        // The attenuation scales the whole vector, so w remains the length of x, y and z together.
        pulse *= attenuation;
    }
    return Vector4f(float(pulse * dx), float(pulse * dy), float(pulse * dz), float(pulse));
}

// Compares the summed force with ExpectedForce for each case, and then asks the zone itself for
// its plain direction. The tail of the test checks that the zone's transform is read anew for each
// query.
TEST_F(TerrainWindZone, ForceAndDirectionFollowModeReachPulseAndTurn)
{
    struct Case
    {
        const char* name;
        bool zone;
        int mode;
        Vector3f position;
        float yawDegrees;
        float pulse;
        AABB box;
        float time;
        // What GetDirectionAndStrength should return. It depends on mode and distance and not on
        // the pulse, so the steady case reaches too.
        bool reaches;
    } cases[] = {
        {"no zone", false, 0, {0, 0, 0}, 0, 0.5f, Box({0, 3, 0}, {1, 1, 1}), 0, false},
        {"default directional", true, 0, {0, 0, 0}, 0, 0.5f, Box({0, 3, 0}, {1, 1, 1}), 0, true},
        {"directional later", true, 0, {5, 0, 0}, 0, 0.5f, Box({4, 1, -3}, {1, 2, 1}), 37.5f, true},
        {"turned 90 about y", true, 0, {0, 0, 0}, 90, 0.5f, Box({0, 3, 0}, {1, 1, 1}), 0, true},
        {"steady pulse", true, 0, {0, 0, 0}, 0, 0.0f, Box({7, 3, 2}, {1, 1, 1}), 12, true},
        {"sphere 20 away", true, 1, {0, 0, 0}, 0, 0.5f, Box({25, 0, 0}, {5, 1, 1}), 0, false},
        {"sphere partly reaching", true, 1, {0, 0, 0}, 0, 0.5f, Box({15, 2, 0}, {5, 1, 1}), 3, true},
        {"sphere containing the zone", true, 1, {0, 0, 0}, 0, 0.5f, Box({0, 0, 2}, {1, 1, 3}), 0, true},
        {"mode 2 is a sphere", true, 2, {0, 0, 0}, 0, 0.5f, Box({15, 2, 0}, {5, 1, 1}), 3, true},
        {"mode 2 out of reach", true, 2, {0, 0, 0}, 0, 0.5f, Box({45, 2, 0}, {5, 1, 1}), 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made inside the loop so that the zone of one case is gone before the next; forces add
        // up, and a zone left over would show in the sum.
        WindScene scene;
        WindZone* zone = nullptr;
        if (c.zone)
        {
            zone = &scene.MakeZone(c.mode, c.position, 20.0f, c.pulse);
            zone->GetGameObject()->GetTransform()->SetLocalRotation(
                EulerToQuaternion(Vector3f(0, c.yawDegrees * kPi / 180.0f, 0)));
        }
        const Vector4f force = WindManager::GetInstance()->ComputeWindForce(c.box, c.time);
        const Vector4f expected =
            c.zone ? ExpectedForce(c.mode, c.position, c.yawDegrees * kPi / 180.0f, 20.0f, c.pulse, c.box, c.time)
                   : Vector4f(0, 0, 0, 0);
        for (int a = 0; a < 4; ++a)
            EXPECT_NEAR(force[a], expected[a], 2e-5f) << a;
        if (zone == nullptr)
            continue;
        // An unlikely start value that shows the output is left untouched when the zone does not
        // reach the box.
        Vector4f direction(7, 7, 7, 7);
        EXPECT_EQ(zone->GetDirectionAndStrength(c.box, direction), c.reaches);
        if (!c.reaches)
        {
            EXPECT_EQ(direction, Vector4f(7, 7, 7, 7));
        }
        else
        {
            // Not pulsed, not attenuated.
            EXPECT_EQ(direction.w, 1.0f);
            const float length =
                std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
            EXPECT_NEAR(length, 1.0f, 1e-6f);
            // Dividing by w takes the pulse and the attenuation back out and leaves the unit
            // direction. It needs a w other than 0.
            if (c.pulse != 0.0f && expected.w != 0.0f)
            {
                EXPECT_NEAR(direction.x, expected.x / expected.w, 1e-5f);
            }
        }
    }
    // The figures the zone rules name for the default zone at time 0.
    WindScene scene;
    scene.MakeZone(0, {0, 0, 0});
    const Vector4f force = WindManager::GetInstance()->ComputeWindForce(Box({0, 8, 0}, {1, 1, 1}), 0.0f);
    // The box sits at x = z = 0 and the time is 0, so the phase is 0 and each cosine is 1: 1 + 0.5
    // * 3 * 0.333 = 1.4995.
    EXPECT_NEAR(force.z, 1.4995f, 1e-6f);
    EXPECT_NEAR(force.w, 1.4995f, 1e-6f);
    EXPECT_EQ(force.x, 0.0f);
    // Turning (or moving) the zone's object, or its parent, after a query
    // is seen by the next one.
    Vantu::GameObject& parent = scene.MakeGameObject("Parent");
    // The scenes of the loop are gone, so the zone made just above is the only one in the ring.
    WindZone& zone = *static_cast<WindZone*>(Listed()[0]);
    zone.GetGameObject()->GetTransform()->SetParent(parent.GetTransform());
    parent.GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0, kPi / 2, 0)));
    const Vector4f turned = WindManager::GetInstance()->ComputeWindForce(Box({0, 8, 0}, {1, 1, 1}), 0.0f);
    EXPECT_NEAR(turned.x, 1.4995f, 1e-5f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
    zone.m_Mode = kWindZoneSpherical;
    // The zone is now a sphere of radius 20 at x = 100, while the box ends at x = 1. At 99 units
    // it is far out of reach, so the result is exactly zero.
    parent.GetTransform()->SetLocalPosition(Vector3f(100, 0, 0));
    EXPECT_EQ(WindManager::GetInstance()->ComputeWindForce(Box({0, 8, 0}, {1, 1, 1}), 0.0f), Vector4f(0, 0, 0, 0));
}

// Changes one zone at a time and looks at both the ring and the force, so a zone that left the
// list but still blows, or the reverse, is caught.
TEST_F(TerrainWindZone, DisablingLeavesTheRingAtOnceAndEnablingAppends)
{
    WindScene scene;
    WindZone& a = scene.MakeZone(0, {0, 0, 0});
    WindZone& b = scene.MakeZone(0, {0, 0, 0});
    // With both pulses at 0 the forces are just the main strengths: 1 from a and 3 from b, hence 4
    // together and 3 once a is disabled.
    b.m_WindMain = 3.0f;
    b.m_WindPulseMagnitude = 0.0f;
    a.m_WindPulseMagnitude = 0.0f;
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{&a, &b}));
    const AABB box = Box({0, 0, 0}, {1, 1, 1});
    EXPECT_NEAR(WindManager::GetInstance()->ComputeWindForce(box, 0).z, 4.0f, 1e-6f);
    a.SetEnabled(false);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{&b}));
    EXPECT_NEAR(WindManager::GetInstance()->ComputeWindForce(box, 0).z, 3.0f, 1e-6f);
    // Enabling again does not restore the old place: a now comes after b.
    a.SetEnabled(true);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{&b, &a}));
    // Deactivating the game object takes the zone out just as disabling the component does.
    b.GetGameObject()->SetActive(false);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{&a}));
}

// Fixes the order, width and names of the stored fields, since existing data depends on them. The
// zone is written, picked apart by offset, read back with its words reversed and then described as
// a type tree.
TEST_F(TerrainWindZone, StoredFormIsSixWordsAfterTheBehaviour)
{
    WindScene scene;
    WindZone& zone = scene.Make<WindZone>();
    zone.m_Mode = 1;
    zone.m_Radius = 7.5f;
    zone.m_WindMain = 2.0f;
    zone.m_WindTurbulence = 0.25f;
    zone.m_WindPulseMagnitude = 0.125f;
    zone.m_WindPulseFrequency = 3.0f;
    const std::vector<uint8_t> bytes = WriteObject(zone);
    // Holds the defaults, which differ from the values written above, so the read further down
    // cannot pass by leaving the fields alone.
    WindZone& fresh = scene.Make<WindZone>();
    EXPECT_EQ(fresh.m_Radius, 20.0f);
    EXPECT_EQ(fresh.m_WindTurbulence, 1.0f);
    EXPECT_EQ(fresh.m_WindPulseFrequency, 0.01f);
    const std::vector<uint8_t> before = WriteObject(fresh);
    // Different values must not change the size, because the offsets below are counted from the
    // end.
    ASSERT_EQ(bytes.size(), before.size());
    // The six values are the last 24 bytes, one word each.
    float words[5];
    int32_t mode;
    // Counting back from the end keeps these offsets independent of how long the behaviour's own
    // part is. The integer mode comes first and the five floats follow.
    std::memcpy(&mode, bytes.data() + bytes.size() - 24, 4);
    std::memcpy(words, bytes.data() + bytes.size() - 20, 20);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(words[0], 7.5f);
    EXPECT_EQ(words[4], 3.0f);
    std::vector<uint8_t> swapped = bytes;
    // Reverses each of the six words on its own, which turns the fields into the big-endian form
    // that the swapped reader expects.
    for (size_t at = bytes.size() - 24; at < bytes.size(); at += 4)
        std::reverse(swapped.begin() + long(at), swapped.begin() + long(at) + 4);
    std::reverse(swapped.begin(), swapped.begin() + 4);  // m_GameObject's file id
    ReadObject<SwappedReadTransfer>(fresh, swapped);
    EXPECT_EQ(fresh.m_Mode, 1);
    EXPECT_EQ(fresh.m_WindMain, 2.0f);
    EXPECT_EQ(fresh.m_WindPulseMagnitude, 0.125f);
    TypeTree tree;
    GenerateTypeTree(zone, tree, 0);
    EXPECT_STREQ(tree.Root().GetTypeName(), "WindZone");
    const char* names[] = {
        "m_Mode", "m_Radius", "m_WindMain", "m_WindTurbulence", "m_WindPulseMagnitude", "m_WindPulseFrequency"};
    for (const char* name : names)
    {
        const TypeTreeIterator node = tree.Root().FindByPath(name);
        ASSERT_FALSE(node.IsNull()) << name;
        // Six nodes of four bytes account for the 24 bytes looked at above.
        EXPECT_EQ(node.GetNode().m_ByteSize, 4) << name;
        EXPECT_EQ(node.GetNode().m_MetaFlag, 0u) << name;
    }
}

// ---- the asset ----

class TerrainTreeWindAsset : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    WindScene m_Scene;
};

// The last 1376 bytes of the asset's stored form: the parameter part.
std::vector<uint8_t> StoredParameters(TreeWindAsset& asset)
{
    // Taking the tail skips the name, whose length varies, so this works for named and unnamed
    // assets alike.
    const std::vector<uint8_t> bytes = WriteObject(asset);
    return std::vector<uint8_t>(bytes.end() - kTreeWindParameterBytes, bytes.end());
}

// Copies the bytes instead of casting the pointer, so the offset needs no alignment. The value is
// taken in the machine's own byte order.
float StoredFloat(const std::vector<uint8_t>& parameters, size_t offset)
{
    float value;
    std::memcpy(&value, parameters.data() + offset, 4);
    return value;
}

// Pins the default parameters to their offsets and ties the CRC to exactly the stored parameter
// bytes. A moved field or a changed default would change what saved assets mean and which of them
// share a wind.
TEST_F(TerrainTreeWindAsset, DefaultsStoredFormAndCRC)
{
    TreeWindAsset& asset = m_Scene.Make<TreeWindAsset>();
    const std::vector<uint8_t> parameters = StoredParameters(asset);
    // The name is empty: four bytes of length, then exactly the 1376 bytes.
    EXPECT_EQ(WriteObject(asset).size(), 4u + kTreeWindParameterBytes);
    // Ten oscillation curves of ten floats fill bytes 16 to 416. Branch levels start at 504 and
    // 636 with 132 bytes each, leaf groups at 768 and 992 with 224 each. The parameters end at
    // 1332, three anchor floats follow, the maximum length is at 1344, and 28 flags fill 1348 to
    // 1376.
    struct Field
    {
        size_t offset;
        float value;
    } fields[] = {
        {0, 5.0f},          {4, 2.5f},          {8, 0.0f},         {12, 1.0f},         {16, 0.0f},
        {416, 50.0f},       {420, 2.0f},        {504 + 120, 0.3f}, {504 + 124, 0.75f}, {504 + 128, 0.3f},
        {636 + 124, 0.75f}, {768 + 200, 20.0f}, {768 + 204, 1.0f}, {768 + 212, 0.3f},  {768 + 216, 0.005f},
        {768 + 220, 1.0f},  {992 + 200, 20.0f}, {1256, 10.0f},     {1260, 1.0f},       {1264, 0.005f},
        {1268, 9.0f},       {1272, 32.0f},      {1276, 0.4f},      {1280, 0.05f},      {1284, 0.5f},
        {1288, 0.5f},       {1292, -0.5f},      {1296, 0.5f},      {1300, 0.5f},       {1304, 0.0f},
        {1308, 0.5f},       {1312, 1.0f},       {1316, 1.0f},      {1320, 4.0f},       {1324, 1.0f},
        {1328, 1.0f},       {1332, 0.0f},       {1344, 0.0f},
    };
    for (const Field& f : fields)
        EXPECT_EQ(StoredFloat(parameters, f.offset), f.value) << f.offset;
    // All the flags are off by default.
    for (size_t at = 1348; at < kTreeWindParameterBytes; ++at)
        EXPECT_EQ(parameters[at], 0) << at;
    // The CRC covers the 1376 parameter bytes and not the name, so renaming an asset does not
    // change it.
    const uint32_t expected = CRC32Finish(CRC32Update(CRC32Begin(), parameters.data(), parameters.size()));
    EXPECT_EQ(asset.GetParamsCRC(), expected);

    // The flags are single bytes after the maximum length, no padding.
    asset.m_Wind.m_Options[kTreeWindRolling] = true;
    asset.m_Wind.m_Options[kTreeWindGlobalWind] = true;
    asset.m_Wind.m_MaxBranchLevel1Length = 6.0f;
    const std::vector<uint8_t> flagged = StoredParameters(asset);
    // The two options switched on above are the first and the last of the 28 flag bytes, which
    // fixes both ends of the flag range.
    EXPECT_EQ(flagged[1348], 1);
    EXPECT_EQ(flagged[1375], 1);
    EXPECT_EQ(StoredFloat(flagged, 1344), 6.0f);
}

// The CRC is worked out when first asked for and then kept. This test covers the ways it is
// renewed, which matters because the manager decides by it which assets share a wind.
TEST_F(TerrainTreeWindAsset, EqualParametersShareACRCAndReadsRenewIt)
{
    TreeWindAsset& a = m_Scene.Make<TreeWindAsset>();
    TreeWindAsset& b = m_Scene.Make<TreeWindAsset>();
    a.SetName("oak");
    b.SetName("beech");
    // Written before the first request for the CRC, so the value is counted without a call to
    // SetParamsChanged.
    a.m_Wind.m_Params.m_Oscillation[3][4] = 2.0f;
    b.m_Wind.m_Params.m_Oscillation[3][4] = 2.0f;
    EXPECT_EQ(a.GetParamsCRC(), b.GetParamsCRC());

    // A stream read of other values gives a new CRC.
    const uint32_t before = a.GetParamsCRC();
    TreeWindAsset& other = m_Scene.Make<TreeWindAsset>();
    other.m_Wind.m_Params.m_LeafGroup2.m_RollSpeed = 9.0f;
    ReadObject<StreamReadTransfer>(a, WriteObject(other));
    EXPECT_EQ(a.m_Wind.m_Params.m_LeafGroup2.m_RollSpeed, 9.0f);
    // The read replaces the whole record, so the 2 written earlier is gone, not merged with the
    // new data.
    EXPECT_EQ(a.m_Wind.m_Params.m_Oscillation[3][4], 0.0f);
    EXPECT_NE(a.GetParamsCRC(), before);
    EXPECT_EQ(a.GetParamsCRC(), other.GetParamsCRC());

    // A changed value without a read keeps the cached CRC until told.
    const uint32_t cached = a.GetParamsCRC();
    // A direct write leaves no trace that the asset could notice. Code that changes m_Wind after
    // the CRC has been taken must call SetParamsChanged, or the asset goes on being matched by its
    // old values.
    a.m_Wind.m_Params.m_GustFallScalar = 3.0f;
    EXPECT_EQ(a.GetParamsCRC(), cached);
    a.SetParamsChanged();
    EXPECT_NE(a.GetParamsCRC(), cached);
}

// Builds the big-endian form by hand from the native bytes and requires the read to give the same
// parameter record, byte for byte, and so the same CRC.
TEST_F(TerrainTreeWindAsset, BigEndianTwinReadsTheSameValues)
{
    TreeWindAsset& written = m_Scene.Make<TreeWindAsset>();
    written.SetName("ash");
    // Each sample gets its own value, such as 3 + 5 / 16 = 3.3125 for curve 3 and sample 5.
    // Sixteenths are exact in a float, so the byte comparison below is not upset by rounding.
    for (int i = 0; i < kTreeWindOscillationCount; ++i)
        for (int j = 0; j < kTreeWindCurveSamples; ++j)
            written.m_Wind.m_Params.m_Oscillation[i][j] = float(i) + float(j) / 16.0f;
    written.m_Wind.m_Params.m_BranchLevel2.m_Whip[9] = -4.5f;
    written.m_Wind.m_BranchWindAnchor[1] = 1.25f;
    written.m_Wind.m_Options[kTreeWindBranchDirectional2] = true;
    std::vector<uint8_t> bytes = WriteObject(written);
    // Name length word, three name bytes and one byte of padding, then the record.
    ASSERT_EQ(bytes.size(), 8u + kTreeWindParameterBytes);
    std::vector<uint8_t> swapped = bytes;
    // The length word is reversed; the characters of the name and the padding byte are single
    // bytes and stay as they are.
    std::reverse(swapped.begin(), swapped.begin() + 4);
    // Covers the 337 floats, 1348 bytes in all. The 28 flags after them have no byte order and are
    // left alone.
    for (size_t at = 8; at < 8 + 1348; at += 4)
        std::reverse(swapped.begin() + long(at), swapped.begin() + long(at) + 4);
    TreeWindAsset& read = m_Scene.Make<TreeWindAsset>();
    ReadObject<SwappedReadTransfer>(read, swapped);
    EXPECT_STREQ(read.GetName(), "ash");
    EXPECT_EQ(std::memcmp(read.m_Wind.GetParameterBytes(), written.m_Wind.GetParameterBytes(), kTreeWindParameterBytes),
              0);
    EXPECT_TRUE(read.m_Wind.m_Options[kTreeWindBranchDirectional2]);
    EXPECT_EQ(read.GetParamsCRC(), written.GetParamsCRC());
}

// Checks the description of the stored layout and then uses it for reading, once unchanged and
// once with the record renamed so that it is not found.
TEST_F(TerrainTreeWindAsset, TypeTreeAndSafeRead)
{
    TreeWindAsset& asset = m_Scene.Make<TreeWindAsset>();
    TypeTree tree;
    GenerateTypeTree(asset, tree, 0);
    EXPECT_STREQ(tree.Root().GetTypeName(), "TreeWindAsset");
    // The size of m_Wind is the sum of its parts: 1332 for the parameters, 12 for the anchor, 4
    // for the maximum length and 28 for the flags. Samples of a curve are separate float nodes
    // with their index in the name, not an array.
    struct Node
    {
        const char* path;
        const char* type;
        int32_t size;
    } nodes[] = {
        {"m_Wind", "TreeWind", 1376},
        {"m_Wind.m_Params", "TreeWindParams", 1332},
        {"m_Wind.m_Params.m_StrengthResponse", "float", 4},
        {"m_Wind.m_Params.Oscillation5_3", "float", 4},
        {"m_Wind.m_Params.m_GlobalDirectionAdherence_9", "float", 4},
        {"m_Wind.m_Params.BranchLevel1", "BranchWindLevel", 132},
        {"m_Wind.m_Params.BranchLevel2.m_Whip_0", "float", 4},
        {"m_Wind.m_Params.LeafGroup2", "LeafWindGroup", 224},
        {"m_Wind.m_Params.LeafGroup1.m_TumbleDirectionAdherence_4", "float", 4},
        {"m_Wind.m_Params.m_GustFallScalar", "float", 4},
        {"m_Wind.BranchWindAnchor2", "float", 4},
        {"m_Wind.m_MaxBranchLevel1Length", "float", 4},
        {"m_Wind.GlobalWind", "bool", 1},
        {"m_Wind.BranchDirectional1", "bool", 1},
        {"m_Wind.Rolling", "bool", 1},
    };
    for (const Node& n : nodes)
    {
        const TypeTreeIterator node = tree.Root().FindByPath(n.path);
        ASSERT_FALSE(node.IsNull()) << n.path;
        EXPECT_STREQ(node.GetTypeName(), n.type) << n.path;
        EXPECT_EQ(node.GetNode().m_ByteSize, n.size) << n.path;
        EXPECT_EQ(node.GetNode().m_MetaFlag, 0u) << n.path;
    }

    // Safe read of the full layout takes every value and renews the CRC.
    TreeWindAsset& source = m_Scene.Make<TreeWindAsset>();
    source.m_Wind.m_Params.m_LeafGroup1.m_TwitchThrow[2] = 0.75f;
    source.m_Wind.m_Options[kTreeWindLeafTwitch2] = true;
    // Asking for the CRC here also makes the asset keep it, so the check below proves that the
    // safe read renews a kept value.
    const uint32_t before = asset.GetParamsCRC();
    SafeReadObject(asset, tree, WriteObject(source));
    EXPECT_EQ(asset.m_Wind.m_Params.m_LeafGroup1.m_TwitchThrow[2], 0.75f);
    EXPECT_TRUE(asset.m_Wind.m_Options[kTreeWindLeafTwitch2]);
    EXPECT_NE(asset.GetParamsCRC(), before);
    EXPECT_EQ(asset.GetParamsCRC(), source.GetParamsCRC());

    // Stored data without the record (here under another name) keeps the
    // parameters and the CRC.
    TypeTree renamed;
    GenerateTypeTree(asset, renamed, 0);
    // The safe read finds fields by name, so this one change hides the whole record although the
    // bytes still have the same layout.
    renamed.SetFieldName(renamed.Root().FindByPath("m_Wind"), "m_Breeze");
    TreeWindAsset& different = m_Scene.Make<TreeWindAsset>();
    // A value that would show up in the asset if the bytes were taken by position after all.
    different.m_Wind.m_Params.m_LeafGroup1.m_TwitchThrow[2] = 5.0f;
    const uint32_t kept = asset.GetParamsCRC();
    SafeReadObject(asset, renamed, WriteObject(different));
    EXPECT_EQ(asset.GetParamsCRC(), kept);
    EXPECT_EQ(asset.m_Wind.m_Params.m_LeafGroup1.m_TwitchThrow[2], 0.75f);
}

// ---- the simulation ----

// A wind whose curves and rates differ at every sample, so that a wrong
// index or fraction shows.
TreeWind MakeCurvedWind()
{
    TreeWind wind;
    TreeWindParams& p = wind.m_Params;
    for (int j = 0; j < kTreeWindCurveSamples; ++j)
    {
        // Curves differ by a factor and samples by a step: curve 2 at sample 3 is 3 * (1 + 1.5) =
        // 7.5.
        for (int i = 0; i < kTreeWindOscillationCount; ++i)
            p.m_Oscillation[i][j] = float(i + 1) * (1.0f + float(j) * 0.5f);
        p.m_GlobalDistance[j] = 0.1f * float(j * j);
        p.m_GlobalDirectionAdherence[j] = 2.0f - 0.2f * float(j);
        p.m_BranchLevel1.m_Distance[j] = float(j) + 0.25f;
        p.m_BranchLevel1.m_DirectionAdherence[j] = 0.5f * float(j);
        p.m_BranchLevel1.m_Whip[j] = 3.0f * float(j);
        p.m_BranchLevel2.m_Distance[j] = 10.0f - float(j);
        p.m_BranchLevel2.m_DirectionAdherence[j] = float(j * j) * 0.01f;
        p.m_BranchLevel2.m_Whip[j] = -float(j);
        for (LeafWindGroup* leaf : {&p.m_LeafGroup1, &p.m_LeafGroup2})
        {
            // The second group uses twice the factor, so values taken from the wrong leaf group
            // stand out.
            const float k = leaf == &p.m_LeafGroup1 ? 1.0f : 2.0f;
            leaf->m_RippleDistance[j] = k * float(j);
            leaf->m_TumbleFlip[j] = k + float(j);
            leaf->m_TumbleTwist[j] = k * 0.5f * float(j);
            leaf->m_TumbleDirectionAdherence[j] = k - 0.1f * float(j);
            leaf->m_TwitchThrow[j] = k * float(j * j);
        }
        p.m_FrondRippleDistance[j] = 7.0f * float(j);
    }
    p.m_LeafGroup2.m_LeewardScalar = 0.5f;
    p.m_GlobalHeight = 40.0f;
    p.m_AnchorOffset = 0.5f;
    p.m_AnchorDistanceScale = 2.0f;
    // With a length of 3 and a distance scale of 2, the anchor lies 6 units from this base point,
    // the 6.0 used in the table test.
    wind.m_BranchWindAnchor[0] = 1.0f;
    wind.m_MaxBranchLevel1Length = 3.0f;
    wind.m_Options[kTreeWindBranchDirectional2] = true;
    return wind;
}

// A curve read at strength g, in double precision.
double ReadCurve(const float (&curve)[kTreeWindCurveSamples], double g)
{
    // Ten samples span strengths 0 to 1. At 0.37 the position is 3.33, so the result is 0.67 of
    // sample 3 plus 0.33 of sample 4.
    const double x = 9.0 * g;
    const int low = std::min(int(x), 9);
    // At strength 1 the position is 9 and there is no sample after it, so both ends are sample 9
    // and the fraction is 0.
    const int high = std::min(low + 1, 9);
    const double f = x - low;
    return (1.0 - f) * curve[low] + f * curve[high];
}

// Checks how long a change of direction or strength takes, its half-way strength, and that it ends
// exactly on the strength asked for. Direction and strength run on separate timers, and the wind
// counts as in transition until both are done.
TEST(TerrainTreeWind, TransitionsTakeTheirDurationsAndEase)
{
    // A wind starts out along +x with strength 0, so a case that keeps one of the two expects 0
    // seconds for it. Half of the greatest change takes three quarters of the full time: 0.75 * 5
    // = 3.75 for strength and 0.75 * 2.5 = 1.875 for a quarter turn.
    struct Case
    {
        const char* name;
        Vector4f input;
        double directionSeconds;
        double strengthSeconds;
    } cases[] = {
        {"quarter turn", {0, 0, 1, 0}, 1.875, 0},
        {"opposite turn", {-1, 0, 0, 0}, 2.5, 0},
        {"strength 0 to 1", {1, 0, 0, 1}, 0, 5},
        {"strength 0 to 0.5", {1, 0, 0, 0.5f}, 0, 3.75},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TreeWind wind;
        // Sets the wind's own time before the input arrives, as the transitions start from the
        // last time it was advanced to.
        wind.Advance(10.0);
        wind.SetStrengthAndDirection(c.input);
        EXPECT_DOUBLE_EQ(wind.m_DirectionEnd - wind.m_DirectionStart, c.directionSeconds);
        EXPECT_DOUBLE_EQ(wind.m_StrengthEnd - wind.m_StrengthStart, c.strengthSeconds);
        EXPECT_EQ(wind.IsTransitioning(), true);
        // Half-way: the direction's eased factor is 0.5, the strength's smoothstep 0.5.
        const double half = std::max(c.directionSeconds, c.strengthSeconds) * 0.5;
        wind.Advance(10.0 + half);
        // The strength starts from 0, so half-way through the easing it is half the target.
        if (c.strengthSeconds > 0)
        {
            EXPECT_NEAR(wind.m_CurrentStrength, c.input.w * 0.5f, 1e-6f);
        }
        wind.Advance(10.0 + 2 * half);
        EXPECT_EQ(wind.m_CurrentStrength, c.input.w);
        EXPECT_NEAR(wind.m_CurrentDirection.x, c.input.x, 1e-6f);
        EXPECT_NEAR(wind.m_CurrentDirection.z, c.input.z, 1e-6f);
        EXPECT_FALSE(wind.IsTransitioning());
    }
}

// Collects the edge cases of a transition: no earlier time, no half-way direction, no duration and
// a duration that is not a number.
TEST(TerrainTreeWind, FirstAdvanceOppositeTurnAndZeroLengthStrength)
{
    TreeWind wind;
    wind.m_Params.m_Oscillation[0][0] = 3.0f;
    wind.Advance(4.0);
    // The first advance has no earlier time to measure from, so its step is 0. Otherwise the clock
    // would already stand at 4 * 3 = 12.
    EXPECT_EQ(wind.m_Step, 0.0);
    EXPECT_EQ(wind.m_Clocks[0], 0.0f);
    EXPECT_EQ(wind.m_ClockIncrements[0], 0.0f);
    EXPECT_EQ(wind.m_CurrentDirection, Vector3f(1, 0, 0));
    EXPECT_EQ(wind.GetShaderTable().m_Vectors[0], Vector4f(1, 0, 0, 0));

    // An opposite turn has no half-way vector: the start direction until
    // the middle, nothing at the middle, then the target.
    wind.SetStrengthAndDirection(Vector4f(-1, 0, 0, 0));
    // The middle direction comes from the sum of start and target, and (1, 0, 0) plus (-1, 0, 0)
    // has no length to normalise.
    EXPECT_EQ(wind.m_MiddleDirection, Vector3f(0, 0, 0));
    // The turn takes 2.5 s from time 4, so 4.5 is before the middle, 5.25 exactly on it and 5.5
    // past it.
    wind.Advance(4.0 + 0.5);
    EXPECT_EQ(wind.m_CurrentDirection, Vector3f(1, 0, 0));
    wind.Advance(4.0 + 1.25);
    EXPECT_EQ(wind.m_CurrentDirection, Vector3f(0, 0, 0));
    wind.Advance(4.0 + 1.5);
    EXPECT_EQ(wind.m_CurrentDirection, Vector3f(-1, 0, 0));

    // A strength change of no length completes at the next advance.
    TreeWind instant;
    instant.m_Params.m_StrengthResponse = 0.0f;
    instant.Advance(1.0);
    instant.SetStrengthAndDirection(Vector4f(1, 0, 0, 0.75f));
    EXPECT_EQ(instant.m_StrengthEnd, instant.m_StrengthStart);
    // The time has not moved on, yet the change completes. The easing must not divide by the
    // duration here, as it is 0.
    instant.Advance(1.0);
    EXPECT_EQ(instant.m_CurrentStrength, 0.75f);
    EXPECT_FALSE(instant.IsTransitioning());

    // A stored duration that is not a number never turns into a curve index.
    TreeWind broken;
    // The bad duration makes the eased strength not a number as well, and converting that to an
    // integer index is undefined in C++. The strength used for the curves therefore falls back to
    // 0.
    broken.m_Params.m_StrengthResponse = std::nanf("");
    broken.m_Params.m_Oscillation[2][0] = 4.0f;
    broken.Advance(0.0);
    broken.SetStrengthAndDirection(Vector4f(1, 0, 0, 1));
    broken.Advance(1.0);
    EXPECT_EQ(broken.m_EffectiveStrength, 0.0f);
    // At effective strength 0 the rate is sample 0, so one second adds 1 * 4.
    EXPECT_EQ(broken.m_Clocks[2], 4.0f);
}

// Covers the two ends of the curves and the way clocks follow the time they are given, including
// backwards and not at all.
TEST(TerrainTreeWind, ClocksStepsAndStrengthBeyondOne)
{
    TreeWind wind = MakeCurvedWind();
    wind.Advance(0.0);
    // Above 1 the strength eases to the input, the curves stop at their last element.
    wind.SetStrengthAndDirection(Vector4f(1, 0, 0, 2.0f));
    wind.Advance(100.0);
    EXPECT_EQ(wind.m_CurrentStrength, 2.0f);
    EXPECT_EQ(wind.m_EffectiveStrength, 1.0f);
    EXPECT_EQ(wind.GetShaderTable().m_Vectors[0].w, 1.0f);
    EXPECT_EQ(wind.GetShaderTable().m_Vectors[2].y, wind.m_Params.m_BranchLevel1.m_Distance[9]);
    const float rate0 = wind.m_Params.m_Oscillation[0][9];
    // The strength is eased first and the whole step then runs at the resulting rate, with no
    // blend over the step. Here that is 100 s at sample 9 of curve 0, 1 * 5.5, which makes 550.
    EXPECT_FLOAT_EQ(wind.m_Clocks[0], 100.0f * rate0);

    // A step back runs the clocks backwards; two advances to one time add nothing.
    const float before = wind.m_Clocks[4];
    wind.Advance(99.5);
    // Half a second back at a rate of 5 * 5.5 = 27.5 takes off 13.75.
    EXPECT_FLOAT_EQ(wind.m_Clocks[4], before - 0.5f * wind.m_Params.m_Oscillation[4][9]);
    // This advance has a step of 0, and AccumulateInstanceTimes adds the increments of the last
    // advance, so the clocks below stay at 1.
    wind.Advance(99.5);
    float clocks[kTreeWindOscillationCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    wind.AccumulateInstanceTimes(clocks);
    for (float clock : clocks)
        EXPECT_EQ(clock, 1.0f);

    // At strength 0 the curves give their first element.
    TreeWind calm = MakeCurvedWind();
    // The first advance just sets the time, and the second runs for one second at strength 0.
    // Curve 9 starts at 10, so the instance clock goes from 1 to 11.
    calm.Advance(2.0);
    calm.Advance(3.0);
    EXPECT_EQ(calm.GetShaderTable().m_Vectors[2].y, calm.m_Params.m_BranchLevel1.m_Distance[0]);
    EXPECT_FLOAT_EQ(calm.m_Clocks[9], calm.m_Params.m_Oscillation[9][0]);
    // The array still holds 1 in each place, which shows that the increments are added and do not
    // replace what is there.
    calm.AccumulateInstanceTimes(clocks);
    EXPECT_FLOAT_EQ(clocks[9], 1.0f + calm.m_Params.m_Oscillation[9][0]);
}

// Works out the complete shader table in double precision and compares each component. The three
// strengths read the curves between samples, near their end and exactly on the last sample.
TEST(TerrainTreeWind, ShaderTableMatchesTheRules)
{
    for (float strength : {0.37f, 0.8f, 1.0f})
    {
        SCOPED_TRACE(strength);
        TreeWind wind = MakeCurvedWind();
        wind.Advance(0.0);
        // Gives a unit direction half-way between +x and +z, so that x and z both take part in the
        // anchor and the direction.
        const float s = std::sqrt(0.5f);
        wind.SetStrengthAndDirection(Vector4f(s, 0, s, strength));
        // The wind is still in transition at 1 s and has settled by 20 s. Two advances are needed
        // to show that the last increment covers 19 s and not the full 20.
        wind.Advance(1.0);
        wind.Advance(20.0);
        const double g = wind.m_EffectiveStrength;
        // The comparison is exact because a settled wind takes over the target itself; the curve
        // reads below rely on g being that value.
        ASSERT_EQ(g, strength);
        const TreeWindParams& p = wind.m_Params;
        const Vector4f* t = wind.GetShaderTable().m_Vectors;
        // Anchor: base + unit(direction + offset on y) * length * scale.
        const Vector3f d = wind.m_CurrentDirection;
        const double vy = d.y + 0.5;
        const double vl = std::sqrt(d.x * d.x + vy * vy + d.z * d.z);
        const double ax = 1.0 + d.x / vl * 6.0, ay = vy / vl * 6.0, az = d.z / vl * 6.0;
        const double al = std::sqrt(ax * ax + ay * ay + az * az);
        const double rate5 = ReadCurve(p.m_Oscillation[5], g), rate8 = ReadCurve(p.m_Oscillation[8], g);
        // Fifteen vectors in the order the shader reads them. Clock 0 belongs to the whole tree, 1
        // and 2 to the branch levels, 3 to 5 and 6 to 8 to the two leaf groups and 9 to the
        // fronds. The global height of 40 is stored as its reciprocal.
        const double expected[kTreeWindShaderVectorCount][4] = {
            {d.x, d.y, d.z, g},
            {wind.m_Clocks[0], ReadCurve(p.m_GlobalDistance, g), 1.0 / 40.0, 2.0},
            {wind.m_Clocks[1], ReadCurve(p.m_BranchLevel1.m_Distance, g), wind.m_Clocks[2],
             ReadCurve(p.m_BranchLevel2.m_Distance, g)},
            {0.75, 0.3, 0.75, 0.3},
            {ReadCurve(p.m_BranchLevel1.m_Whip, g), ReadCurve(p.m_BranchLevel2.m_Whip, g), 0, 0},
            {ax / al, ay / al, az / al, al},
            {ReadCurve(p.m_GlobalDirectionAdherence, g), ReadCurve(p.m_BranchLevel1.m_DirectionAdherence, g),
             ReadCurve(p.m_BranchLevel2.m_DirectionAdherence, g) * 3.0, 0},
            {0.3, 0.3, 0, 0},
            {wind.m_Clocks[3], ReadCurve(p.m_LeafGroup1.m_RippleDistance, g), 1.0, 0},
            {wind.m_Clocks[4], ReadCurve(p.m_LeafGroup1.m_TumbleFlip, g), ReadCurve(p.m_LeafGroup1.m_TumbleTwist, g),
             ReadCurve(p.m_LeafGroup1.m_TumbleDirectionAdherence, g)},
            {ReadCurve(p.m_LeafGroup1.m_TwitchThrow, g), 200.0 / rate5, wind.m_Clocks[5], 0},
            {wind.m_Clocks[6], ReadCurve(p.m_LeafGroup2.m_RippleDistance, g), 0.5, 0},
            {wind.m_Clocks[7], ReadCurve(p.m_LeafGroup2.m_TumbleFlip, g), ReadCurve(p.m_LeafGroup2.m_TumbleTwist, g),
             ReadCurve(p.m_LeafGroup2.m_TumbleDirectionAdherence, g)},
            {ReadCurve(p.m_LeafGroup2.m_TwitchThrow, g), 200.0 / rate8, wind.m_Clocks[8], 0},
            {wind.m_Clocks[9], ReadCurve(p.m_FrondRippleDistance, g), 10.0, 1.0},
        };
        // The tolerance grows with the expected value above 1, since floats lose absolute
        // precision there; below 1 it stays at 0.0001.
        for (int n = 0; n < kTreeWindShaderVectorCount; ++n)
            for (int a = 0; a < 4; ++a)
                EXPECT_NEAR(t[n][a], expected[n][a], 1e-4 * std::max(1.0, std::fabs(expected[n][a]))) << n << "." << a;
        // Clock k ran 1 s at the eased strengths, then 19 s at the target.
        EXPECT_NEAR(wind.m_ClockIncrements[3], 19.0 * ReadCurve(p.m_Oscillation[3], g), 1e-3);
    }
    // A global height of 0 gives 1; a twitch rate below 2^-23 no sharpness term.
    TreeWind flat;
    flat.m_Params.m_GlobalHeight = 0.0f;
    flat.Advance(0.0);
    EXPECT_EQ(flat.GetShaderTable().m_Vectors[1].z, 1.0f);
    EXPECT_EQ(flat.GetShaderTable().m_Vectors[10].y, 0.0f);
    TreeWind slow;
    // 2^-23 is about 1.19e-7, so this rate lies just under the limit and the next one just over
    // it. The second gives 200 / 2e-7, a very large but finite term.
    slow.m_Params.m_Oscillation[kTreeWindLeaf1Twitch][0] = 1e-7f;
    slow.m_Params.m_Oscillation[kTreeWindLeaf2Twitch][0] = 2e-7f;
    slow.Advance(0.0);
    EXPECT_EQ(slow.GetShaderTable().m_Vectors[10].y, 0.0f);
    EXPECT_FLOAT_EQ(slow.GetShaderTable().m_Vectors[13].y, 200.0f / 2e-7f);
    // The default anchor and maximum length are 0, so the anchor vector has no length. It stays
    // zero and is not divided by that length.
    EXPECT_EQ(flat.GetShaderTable().m_Vectors[5], Vector4f(0, 0, 0, 0));
}

// ---- the manager ----

class TerrainTreeWindManager : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    // Curve 0 has the same rate at every strength, so the first clock is simply rate times
    // seconds, however the wind eases. The responses of 1 keep transitions short enough for the
    // loops below, and different rates give different CRCs.
    TreeWindAsset& MakeAsset(float rate = 1.0f)
    {
        TreeWindAsset& asset = m_Scene.Make<TreeWindAsset>();
        for (int j = 0; j < kTreeWindCurveSamples; ++j)
            asset.m_Wind.m_Params.m_Oscillation[0][j] = rate;
        asset.m_Wind.m_Params.m_StrengthResponse = 1.0f;
        asset.m_Wind.m_Params.m_DirectionResponse = 1.0f;
        asset.SetParamsChanged();
        return asset;
    }
    // A cleared record is how a tree starts; each tree keeps its own, while the wind behind it may
    // be shared.
    TreeWindInstanceTimes Clocks()
    {
        TreeWindInstanceTimes clocks;
        clocks.Clear();
        return clocks;
    }
    // Declared before the manager, so the manager is destroyed while the zones and assets still
    // exist.
    WindScene m_Scene;
    // A manager of its own, not the global instance, so each test chooses the times and sees no
    // winds but its own.
    TreeWindManager m_Manager;
};

// Follows a global wind through its life: not made before an update, shared by CRC, advanced while
// in use, freed when unused, and no longer handed out once it has calmed down.
TEST_F(TerrainTreeWindManager, EqualParametersShareOneGlobalWind)
{
    WindZone& zone = m_Scene.MakeZone(kWindZoneDirectional, {0, 0, 0});
    TreeWindAsset& a = MakeAsset();
    TreeWindAsset& b = MakeAsset();
    const AABB box = Box({3, 0, 3}, {1, 2, 1});
    TreeWindInstanceTimes ca = Clocks(), cb = Clocks();
    // Before an update at a time other than 0 the global vector reads zero.
    EXPECT_EQ(m_Manager.GetWindData(ca, box, a), nullptr);
    EXPECT_EQ(m_Manager.GetGlobalWinds().size(), 0u);
    m_Manager.Update(0.5f);
    TreeWindManager::WindData* da = m_Manager.GetWindData(ca, box, a);
    ASSERT_NE(da, nullptr);
    // The box is far from the first and the asset is another one, yet the wind is the same.
    // Directional zones blow alike everywhere, so only the parameters tell global winds apart.
    EXPECT_EQ(m_Manager.GetWindData(cb, Box({40, 0, 0}, {1, 1, 1}), b), da);
    EXPECT_EQ(m_Manager.GetGlobalWinds().size(), 1u);
    EXPECT_EQ(m_Manager.GetLocalWinds().size(), 0u);
    // Forward, strength 1 (the main strength, not pulsed).
    EXPECT_EQ(da->m_Wind.m_TargetDirection, Vector3f(0, 0, 1));
    EXPECT_EQ(da->m_Wind.m_TargetStrength, 1.0f);
    TreeWindAsset& c = MakeAsset(2.0f);
    EXPECT_NE(m_Manager.GetWindData(cb, box, c), da);
    EXPECT_EQ(m_Manager.GetGlobalWinds().size(), 2u);
    // Used this frame: advanced by the next update; unused: freed by the one after.
    m_Manager.Update(1.0f);
    EXPECT_EQ(da->m_Wind.m_LastTime, 1.0);
    EXPECT_EQ(m_Manager.GetGlobalWinds().size(), 2u);
    // No wind was requested after the update at 1.0, so both are freed here. Pointers to wind data
    // last only while the wind is asked for between updates, and da must not be read through after
    // this.
    m_Manager.Update(1.5f);
    EXPECT_EQ(m_Manager.GetGlobalWinds().size(), 0u);

    // The zone calms down: the wind eases to strength 0 and, settled there,
    // is no longer handed out, so the next update frees it.
    zone.m_WindMain = 0.0f;
    // This update runs while the zone is calm, yet the request after it succeeds with the strength
    // back at 1. The zones are read when a wind is asked for, not inside the update.
    m_Manager.Update(2.0f);
    zone.m_WindMain = 1.0f;
    ASSERT_NE(m_Manager.GetWindData(ca, box, a), nullptr);
    zone.m_WindMain = 0.0f;
    float t = 2.0f;
    // Any value other than null will do to enter the loop; the pointer is not read through.
    TreeWindManager::WindData* handed = da;
    // The limit of 20 frames, 10 s in all, only stops the loop if the wind fails to settle.
    for (int frame = 0; frame < 20 && handed != nullptr; ++frame)
    {
        t += 0.5f;
        m_Manager.Update(t);
        handed = m_Manager.GetWindData(ca, box, a);
    }
    EXPECT_EQ(handed, nullptr);
    // A request that hands out nothing also clears the caller's clocks.
    EXPECT_EQ(ca.m_Clocks[0], 0.0f);
    m_Manager.Update(t + 0.5f);
    EXPECT_EQ(m_Manager.GetGlobalWinds().size(), 0u);
}

// Separates the wind that is the same everywhere from the one a nearby sphere adds. A local wind
// is made for each box in reach, and it gives way to the global one after the sphere is gone.
TEST_F(TerrainTreeWindManager, SphericalZonesMakeALocalWindPerBoxThatEasesBackAndGoes)
{
    m_Scene.MakeZone(kWindZoneDirectional, {0, 0, 0});
    WindZone& sphere = m_Scene.MakeZone(kWindZoneSpherical, {10, 0, 0}, 5.0f);
    // A third kind of mode moves the legacy force but no tree wind.
    WindZone& other = m_Scene.MakeZone(2, {0, 0, 0}, 100.0f);
    TreeWindAsset& asset = MakeAsset();
    // The first box contains the sphere's centre and the second starts 1 unit from it, so both lie
    // within the radius of 5. The last one is 9 units off on x alone and gets just the global
    // wind.
    const AABB near1 = Box({10, 0, 1}, {1, 1, 1}), near2 = Box({12, 0, 0}, {1, 1, 1}), far = Box({0, 0, 30}, {1, 1, 1});
    // SumWindZones counts zones of exactly the mode it is given, so the mode 2 zone is in neither
    // sum although its radius of 100 covers this box.
    EXPECT_EQ(TreeWindManager::SumWindZones(far, kWindZoneSpherical), Vector3f(0, 0, 0));
    EXPECT_EQ(TreeWindManager::SumWindZones(far, kWindZoneDirectional), Vector3f(0, 0, 1));
    // The directional zone blows level. An upward part can only come from the mode 2 zone, which
    // aims half an extent above the box's centre.
    EXPECT_GT(WindManager::GetInstance()->ComputeWindForce(far, 0.0f).y, 0.0f);
    other.SetEnabled(false);
    m_Manager.Update(1.0f);
    TreeWindInstanceTimes clocks = Clocks();
    TreeWindManager::WindData* global = m_Manager.GetWindData(clocks, far, asset);
    TreeWindManager::WindData* local1 = m_Manager.GetWindData(clocks, near1, asset);
    TreeWindManager::WindData* local2 = m_Manager.GetWindData(clocks, near2, asset);
    ASSERT_NE(global, nullptr);
    ASSERT_NE(local1, nullptr);
    EXPECT_NE(local1, global);
    EXPECT_NE(local2, local1);
    EXPECT_EQ(m_Manager.GetLocalWinds().size(), 2u);
    // The local winds are kept sorted by key, so that Find can look one up.
    EXPECT_LT(m_Manager.GetLocalWinds().begin()->first, (m_Manager.GetLocalWinds().end() - 1)->first);
    // The key is made from the box and the parameter CRC. Two trees with the same asset but
    // different bounds therefore get different local winds.
    const uint32_t key = TreeWindManager::ComputeLocalKey(near1, asset.GetParamsCRC());
    EXPECT_EQ(m_Manager.GetLocalWinds().Find(key), local1);
    // The local input is the global plus the sphere's push, outwards.
    EXPECT_GT(local1->m_Wind.m_TargetStrength, 1.0f);
    // The wind remembers the box it was made for, the first one and not the last one asked about.
    EXPECT_EQ(local1->m_Bounds.m_Center, near1.m_Center);

    // The sphere goes: the local wind eases back to the global input and,
    // once settled there, the global wind is handed out and the local freed.
    sphere.SetEnabled(false);
    float t = 1.0f;
    TreeWindManager::WindData* handed = local1;
    for (int frame = 0; frame < 40 && handed == local1; ++frame)
    {
        t += 0.25f;
        m_Manager.Update(t);
        // Asking for the far box in each frame keeps the global wind in use, so the pointer
        // compared after the loop still refers to a living wind.
        m_Manager.GetWindData(clocks, far, asset);
        handed = m_Manager.GetWindData(clocks, near1, asset);
    }
    EXPECT_EQ(handed, global);
    // The last request handed out the global wind and did not mark the local ones, so this update
    // drops them.
    m_Manager.Update(t + 0.25f);
    EXPECT_EQ(m_Manager.GetLocalWinds().size(), 0u);
}

// The instance clocks belong to the tree and not to the wind, so drawing a tree twice at one
// manager time must not move them twice.
TEST_F(TerrainTreeWindManager, ClocksAccumulateOncePerManagerTimeAndClearWithoutWind)
{
    TreeWindAsset& asset = MakeAsset(2.0f);
    const AABB box = Box({0, 0, 0}, {1, 1, 1});
    TreeWindInstanceTimes clocks = Clocks();
    // Leftover values, so that the checks below can tell a cleared record from one that was left
    // alone.
    clocks.m_Clocks[3] = 9.0f;
    clocks.m_LastTime = 4.0f;
    // No zone: nothing is made and the clocks are cleared.
    m_Manager.Update(1.0f);
    EXPECT_EQ(m_Manager.GetWindData(clocks, box, asset), nullptr);
    EXPECT_EQ(clocks.m_Clocks[3], 0.0f);
    EXPECT_EQ(clocks.m_LastTime, 0.0f);

    m_Scene.MakeZone(kWindZoneDirectional, {0, 0, 0});
    m_Manager.Update(2.0f);
    ASSERT_NE(m_Manager.GetWindData(clocks, box, asset), nullptr);
    m_Manager.Update(3.0f);
    TreeWindManager::WindData* data = m_Manager.GetWindData(clocks, box, asset);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(clocks.m_LastTime, 3.0f);
    // The request at 2.0 made the wind and added nothing, as a first advance has no step. The
    // second from 2.0 to 3.0 at rate 2 gives 2.
    EXPECT_FLOAT_EQ(clocks.m_Clocks[0], 2.0f);
    // Drawn again at the same manager time: no second accumulation.
    EXPECT_EQ(m_Manager.GetWindData(clocks, box, asset), data);
    EXPECT_FLOAT_EQ(clocks.m_Clocks[0], 2.0f);
}

// Pins the position of each value in the full and the reduced block. The shader sees these by
// name, but code that writes in place or copies between the layouts depends on the positions.
TEST_F(TerrainTreeWindManager, PropertyBlockLayouts)
{
    m_Scene.MakeZone(kWindZoneDirectional, {0, 0, 0});
    TreeWindAsset& asset = MakeAsset(2.0f);
    m_Manager.Update(1.0f);
    TreeWindInstanceTimes clocks = Clocks();
    const AABB box = Box({0, 0, 0}, {1, 1, 1});
    m_Manager.GetWindData(clocks, box, asset);
    m_Manager.Update(2.0f);
    TreeWindManager::WindData* data = m_Manager.GetWindData(clocks, box, asset);
    ASSERT_NE(data, nullptr);
    // The shared wind's own clock 5 is not 55, so finding 55 in the block proves that the clocks
    // come from the instance and not from the table.
    clocks.m_Clocks[5] = 55.0f;
    const WindShaderTable& table = data->m_Wind.GetShaderTable();

    MaterialPropertyBlock full(kMemTempAlloc);
    TreeWindManager::ApplyToPropertyBlock(full, false, false, data, clocks);
    ASSERT_EQ(full.GetValueCount(), size_t(TreeWindManager::kFullLayoutValues));
    const float* v = full.GetValuesBegin();
    EXPECT_EQ(v[0], 1.0f);
    // Value 0 is the enabled flag, and component a of vector n is at 1 + 4 * n + a. Vector 10,
    // component 2 is value 43, and the last one, vector 14, component 3, is value 60.
    EXPECT_EQ(v[1 + 4 * 0 + 3], table.m_Vectors[0].w);
    EXPECT_EQ(v[1 + 4 * 1 + 0], clocks.m_Clocks[0]);
    EXPECT_EQ(v[1 + 4 * 10 + 2], 55.0f);
    EXPECT_EQ(v[1 + 4 * 14 + 3], table.m_Vectors[14].w);
    // The copy works its hash out afresh from the values, which catches a stored hash that was not
    // renewed after they were written.
    MaterialPropertyBlock rehashed = full;
    EXPECT_EQ(full.GetHash(), rehashed.ComputeHash());

    // The layout already built: values written in place.
    MaterialPropertyBlock built(kMemTempAlloc);
    // Lays out the names and leaves the values at 0, including the enabled flag, so a block that
    // is set up but not yet filled means no wind.
    TreeWindManager::SetupPropertyBlock(built, false);
    EXPECT_EQ(built.GetValuesBegin()[0], 0.0f);
    TreeWindManager::ApplyToPropertyBlock(built, true, false, data, clocks);
    ASSERT_EQ(built.GetValueCount(), full.GetValueCount());
    EXPECT_EQ(std::memcmp(built.GetValuesBegin(), v, 61 * sizeof(float)), 0);

    MaterialPropertyBlock reduced(kMemTempAlloc);
    TreeWindManager::ApplyToPropertyBlock(reduced, false, true, data, clocks);
    ASSERT_EQ(reduced.GetValueCount(), size_t(TreeWindManager::kReducedLayoutValues));
    // The 13 values are the flag, then vectors 0, 1 and 6 from positions 1, 5 and 9. Position 5
    // would be the global clock and is left at 0, as a billboard carries its wind time separately.
    EXPECT_EQ(reduced.GetValuesBegin()[0], 1.0f);
    EXPECT_EQ(reduced.GetValuesBegin()[5], 0.0f);
    EXPECT_EQ(reduced.GetValuesBegin()[6], table.m_Vectors[1].y);
    EXPECT_EQ(reduced.GetValuesBegin()[9], table.m_Vectors[6].x);

    // Copied from the full layout: the same values, global clock 0, and a hash
    // that matches them.
    MaterialPropertyBlock copied(kMemTempAlloc);
    // Needs a source in the full layout, since the values are picked out by position.
    TreeWindManager::CopyReducedPropertyBlock(copied, full);
    ASSERT_EQ(copied.GetValueCount(), size_t(TreeWindManager::kReducedLayoutValues));
    EXPECT_EQ(std::memcmp(copied.GetValuesBegin(), reduced.GetValuesBegin(), 13 * sizeof(float)), 0);
    MaterialPropertyBlock check = copied;
    EXPECT_EQ(copied.GetHash(), check.ComputeHash());
    EXPECT_EQ(copied.GetHash(), reduced.GetHash());

    // Without a wind every value is 0.
    TreeWindManager::ApplyToPropertyBlock(full, false, false, nullptr, clocks);
    for (size_t i = 0; i < full.GetValueCount(); ++i)
        EXPECT_EQ(full.GetValuesBegin()[i], 0.0f) << i;
}

// ---- the tree component ----

const char kWindPrograms[] = R"(Program "vp" {
        SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
out lowp vec4 _glesFragData;
void main() { _glesFragData = vec4(1.0); }
#endif
" }
    }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } })";

// A billboard whose material is given, as the batch manager would hand it.
class MaterialBillboard : public BillboardRenderer
{
public:
    // Passes its arguments on, as MakeLiveObject creates objects through this form of constructor.
    MaterialBillboard(MemLabelIdentifier label, ObjectCreationMode mode) : BillboardRenderer(label, mode) {}
    // The index is ignored: each slot gives the one material that the test assigned.
    PPtr<Vantu::Material> GetMaterial(int) const override { return material; }
    PPtr<Vantu::Material> material;
};

using WindTreeDevice = ShaderPassTesting::CombinerProgramDevice;

// Runs Tree components against a test graphics device, a time manager of its own and the global
// TreeWindManager. Whatever SetUp replaces is global, so TearDown puts back the time manager and
// the play state and leaves no winds behind for later tests.
class TerrainTreeComponent : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        // The shader system and the device come first, because the shaders made below are parsed
        // and applied at once.
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(&m_Device);
        GetShaderGlobalState().keywordWordCount = 2;
        m_Scene = std::make_unique<WindScene>();
        // The two shaders differ in whether they declare _WindQuality, which is what decides if a
        // tree with an asset gets a block.
        m_WindShader = MakeShader("Tests/Wind Tree", "_WindQuality (\"Wind\", Float) = 1");
        m_PlainShader = MakeShader("Tests/Plain Tree", "_Color (\"Tint\", Color) = (1,1,1,1)");
        m_PreviousTime = GetManagerFromTable(kTimeManagerSlot);
        m_WasPlaying = IsRuntimePlaying();
        SetIsRuntimePlaying(true);
        m_Time = &m_Scene->Make<TimeManager>();
        // The trees take their time from this slot, so from here on the test decides when the
        // clock moves.
        SetManagerSlot(kTimeManagerSlot, m_Time);
        LoadTimeSettings(*m_Time, 0.02f, 1.0f, 1.0f);
        m_Time->SetCaptureFramerate(10);
        m_Time->Update();
        m_Time->Update();
        ASSERT_NE(TreeWindManager::GetInstance(), nullptr);
    }
    void TearDown() override
    {
        // Nothing asks for the winds any more: two updates free them.
        TreeWindManager::GetInstance()->Update(TreeWindManager::GetInstance()->GetTime() + 1.0f);
        TreeWindManager::GetInstance()->Update(TreeWindManager::GetInstance()->GetTime() + 1.0f);
        EXPECT_EQ(TreeWindManager::GetInstance()->GetGlobalWinds().size(), 0u);
        // The previous manager goes back into the slot before the scene is destroyed, because the
        // scene owns the one in use until now.
        SetManagerSlot(kTimeManagerSlot, m_PreviousTime);
        SetIsRuntimePlaying(m_WasPlaying);
        // Reset by hand and not left to the destructor: the shaders and materials must be gone
        // before the shader system and the device are taken away.
        m_Scene.reset();
        Shader::ShutdownShaderSystem();
        SetGfxDevice(nullptr);
        DestroyShaderGlobalState();
    }
    // Puts the given property line into a shader with a single pass. A shader that fails to parse
    // marks the test as failed here, close to the cause.
    Shader* MakeShader(const char* name, const char* properties)
    {
        Shader& shader = m_Scene->Make<Shader>();
        shader.SetShaderIsBaked(true);
        EXPECT_TRUE(shader.SetScriptTextAndApply(std::string("Shader \"") + name + "\" { Properties { " + properties +
                                                 " } SubShader { Pass { " + kWindPrograms + " } } }"));
        return &shader;
    }
    // The quality is set only for the wind shader, as the plain one does not declare it; the
    // argument has no effect there.
    Vantu::Material* MakeMaterial(Shader* shader, float windQuality = 1.0f)
    {
        Vantu::Material& material = m_Scene->Make<Vantu::Material>();
        material.SetShader(shader);
        if (shader == m_WindShader)
            material.SetFloat(FastPropertyName::Intern("_WindQuality"), windQuality);
        return &material;
    }
    // A frame: the clock moves on and the wind hook runs.
    void Frame()
    {
        // The clock moves first, so the hook passes the new time to the wind manager and the trees
        // drawn afterwards see it.
        m_Time->Update();
        TreeWindManager::FrameUpdate();
    }
    // Adds what a drawn tree needs: a mesh four units high standing on the object's origin, a
    // renderer with one material and the Tree itself. Without an asset the tree takes the path
    // that uses the plain zone force.
    MeshRenderer& MakeMeshTree(Vantu::GameObject& object, TreeWindAsset* asset, Vantu::Material* material)
    {
        Mesh& mesh = m_Scene->Make<Mesh>();
        mesh.SetBounds(Box({0, 2, 0}, {1, 2, 1}));
        m_Scene->Add<MeshFilter>(object).SetMeshPPtr(&mesh);
        MeshRenderer& renderer = m_Scene->Add<MeshRenderer>(object);
        // The slot has to exist before a material can be put into it.
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material, 0);
        m_Scene->Add<Tree>(object).SetTreeWindAsset(asset);
        return renderer;
    }
    static Tree& TreeOf(Renderer& renderer)
    {
        return *static_cast<Tree*>(renderer.GetGameObject()->GetComponentExactClassID(ClassID(Tree)));
    }
    // Sends the message that drawing would send. The tree does its wind work in response, so
    // nothing changes on a renderer until this is called.
    static void WillRender(Renderer& renderer)
    {
        MessageData data;
        renderer.GetGameObject()->SendMessageAny(kOnWillRenderObject, data);
    }
    static const MaterialPropertyBlock* OwnBlock(Renderer& renderer)
    {
        // The const overload returns a pointer that is null when there is no block. The other
        // overload returns a reference and could not report that.
        return static_cast<const BaseRenderer&>(renderer).GetCustomProperties();
    }
    // Gives an empty list when the renderer has no block, which keeps "no block" apart from a
    // block of zeros.
    static std::vector<float> Values(Renderer& renderer)
    {
        const MaterialPropertyBlock* block = OwnBlock(renderer);
        return block != nullptr
                   ? std::vector<float>(block->GetValuesBegin(), block->GetValuesBegin() + block->GetValueCount())
                   : std::vector<float>();
    }

    WindTreeDevice m_Device;
    // Held by pointer so that TearDown can destroy the scene at a chosen moment.
    std::unique_ptr<WindScene> m_Scene;
    Shader* m_WindShader = nullptr;
    Shader* m_PlainShader = nullptr;
    TimeManager* m_Time = nullptr;
    Object* m_PreviousTime = nullptr;
    bool m_WasPlaying = false;
};

// Covers a tree without a wind asset. It gets a single vector with the zone force turned into its
// own space, and any tree wind state on the renderer is taken off.
TEST_F(TerrainTreeComponent, WithoutAnAssetTheZoneForceGoesIntoTheTreesSpace)
{
    Vantu::GameObject& object = m_Scene->MakeGameObject("Birch", {0, 0, 0});
    MeshRenderer& renderer = MakeMeshTree(object, nullptr, MakeMaterial(m_PlainShader));
    EXPECT_EQ(TreeOf(renderer).GetSupportedMessages(), 16u);
    // No zone: a zero "_Wind", no tree wind.
    renderer.SetTreeWind(true);
    WillRender(renderer);
    EXPECT_EQ(Values(renderer), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_NE(OwnBlock(renderer)->GetVector(FastPropertyName::Intern("_Wind")), nullptr);
    // The flag was set just before the message, so this shows that the tree clears it and does not
    // merely leave it unset.
    EXPECT_FALSE(renderer.GetTreeWind());

    // A zone blowing along world +x on a tree turned 90 degrees about y
    // blows along the tree's own +z; the turbulence is not turned.
    WindZone& zone = m_Scene->MakeZone(kWindZoneDirectional, {0, 0, 0});
    zone.GetGameObject()->GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0, kPi / 2, 0)));
    zone.m_WindTurbulence = 0.5f;
    object.GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0, kPi / 2, 0)));
    AABB bounds;
    renderer.GetWorldAABB(bounds);
    // No frame passes between this call and the message below, so both forces belong to the same
    // time and the same pulse.
    const Vector4f world = WindManager::GetInstance()->ComputeWindForce(bounds);
    ASSERT_GT(world.x, 1.0f);
    WillRender(renderer);
    const std::vector<float> local = Values(renderer);
    ASSERT_EQ(local.size(), 4u);
    EXPECT_NEAR(local[0], 0.0f, 1e-5f);
    // Zone and tree are turned by the same angle, so the tree's +z points along world +x and the
    // whole force lands on the local z.
    EXPECT_NEAR(local[2], world.x, 1e-5f);
    EXPECT_EQ(local[3], world.w);
    // The fourth component is the force scaled by the turbulence of 0.5. It is a plain number and
    // not part of the direction.
    EXPECT_EQ(local[3], world.x * 0.5f);

    // Destroying the tree takes the renderer's block and flag.
    renderer.SetTreeWind(true);
    DestroyObjectHighLevel(&TreeOf(renderer), true);
    EXPECT_EQ(OwnBlock(renderer), nullptr);
    EXPECT_FALSE(renderer.GetTreeWind());
}

// Four levels of one tree share a single set of clocks, held by the tree of the first level. The
// test draws the levels in different orders over several frames and checks that the update happens
// once per time and reaches all of them.
TEST_F(TerrainTreeComponent, ALODGroupSharesOneUpdateAndTheBillboardGetsTheReducedSet)
{
    m_Scene->MakeZone(kWindZoneDirectional, {0, 0, 0});
    TreeWindAsset& asset = m_Scene->Make<TreeWindAsset>();
    for (int j = 0; j < kTreeWindCurveSamples; ++j)
        asset.m_Wind.m_Params.m_Oscillation[0][j] = 2.0f;
    asset.SetParamsChanged();
    Vantu::Material* material = MakeMaterial(m_WindShader);
    Vantu::GameObject& root = m_Scene->MakeGameObject("Oak", {4, 0, 4});
    MeshRenderer* meshes[3];
    for (int i = 0; i < 3; ++i)
    {
        Vantu::GameObject& child = m_Scene->MakeGameObject("level", {4, 0, 4});
        child.GetTransform()->SetParent(root.GetTransform());
        meshes[i] = &MakeMeshTree(child, &asset, material);
    }
    Vantu::GameObject& far = m_Scene->MakeGameObject("billboard", {4, 0, 4});
    far.GetTransform()->SetParent(root.GetTransform());
    // Created directly and not through the scene, because the game object owns the component once
    // it is added and destroys it; the scene would do so a second time.
    MaterialBillboard* billboard = MakeLiveObject<MaterialBillboard>();
    far.AddComponentInternal(billboard);
    billboard->material = material;
    m_Scene->Add<Tree>(far).SetTreeWindAsset(&asset);
    LODGroup& group = m_Scene->Add<LODGroup>(root);
    std::vector<LOD> lods(4);
    Renderer* levels[4] = {meshes[0], meshes[1], meshes[2], billboard};
    for (int i = 0; i < 4; ++i)
        lods[size_t(i)].renderers.push_back(LODRenderer{PPtr<Renderer>(levels[i])});
    group.GetLODs() = lods;
    root.SetActive(true);
    // Registered by hand, and matched by the call at the end of the test, before the scene
    // destroys the group.
    group.RegisterLODGroup();
    for (Renderer* renderer : levels)
        renderer->SetLODGroup(&group);

    Frame();
    Frame();
    // The second level is drawn first: the first does the update for all.
    WillRender(*meshes[1]);
    Tree& master = TreeOf(*meshes[0]);
    EXPECT_EQ(master.GetLastWindUpdateTime(), float(m_Time->GetCurTime()));
    // A time of -1 means that this tree has made no update of its own. The level that was drawn
    // handed the work to the first level and then shared its block.
    EXPECT_EQ(TreeOf(*meshes[1]).GetLastWindUpdateTime(), -1.0f);
    const std::vector<float> shared = Values(*meshes[0]);
    ASSERT_EQ(shared.size(), 61u);
    EXPECT_EQ(shared[0], 1.0f);
    EXPECT_EQ(Values(*meshes[1]), shared);
    EXPECT_TRUE(meshes[1]->GetTreeWind());
    WillRender(*meshes[0]);
    WillRender(*meshes[2]);
    WillRender(*billboard);
    EXPECT_EQ(Values(*meshes[2]), shared);
    EXPECT_TRUE(meshes[0]->GetTreeWind());
    const std::vector<float> reduced = Values(*billboard);
    ASSERT_EQ(reduced.size(), 13u);
    EXPECT_EQ(reduced[0], 1.0f);
    EXPECT_EQ(std::vector<float>(reduced.begin() + 1, reduced.begin() + 5),
              std::vector<float>(shared.begin() + 1, shared.begin() + 5));
    EXPECT_EQ(reduced[5], 0.0f);
    EXPECT_EQ(reduced[6], shared[6]);
    // Vector 6 starts at 1 + 4 * 6 = 25 in the full block and at 9 in the reduced one.
    EXPECT_EQ(reduced[9], shared[1 + 4 * 6]);
    // The global clock that is 0 in the reduced block reaches the billboard this way, taken from
    // the first level's clocks.
    EXPECT_EQ(billboard->GetWindTime(), master.GetInstanceTimes().m_Clocks[0]);
    EXPECT_EQ(OwnBlock(*billboard)->GetHash(), MaterialPropertyBlock(*OwnBlock(*billboard)).ComputeHash());
    EXPECT_EQ(TreeWindManager::GetInstance()->GetGlobalWinds().size(), 1u);

    // A second camera in the same frame: the time is unchanged, so the
    // levels only share what the master holds.
    const float mark = 1234.0f;
    // Writes a marker into the master's block. Another update would put the enabled flag back to
    // 1, so a marker that survives proves there was none.
    meshes[0]->GetCustomProperties().SetFloat(FastPropertyName::Intern("_WindEnabled"), mark);
    WillRender(*meshes[1]);
    EXPECT_EQ(Values(*meshes[1])[0], mark);

    // The next frame updates once more; the clocks moved on.
    const float clock = master.GetInstanceTimes().m_Clocks[0];
    Frame();
    WillRender(*meshes[2]);
    // The marker is gone, so drawing the third level did update the master's block, although the
    // master itself was not drawn in this frame.
    EXPECT_EQ(Values(*meshes[0])[0], 1.0f);
    EXPECT_GT(master.GetInstanceTimes().m_Clocks[0], clock);
    WillRender(*billboard);
    EXPECT_EQ(billboard->GetWindTime(), master.GetInstanceTimes().m_Clocks[0]);
    // The billboard drawn first in a frame does the update into the master's
    // block, which keeps its full layout.
    Frame();
    WillRender(*billboard);
    EXPECT_EQ(Values(*meshes[0]).size(), 61u);
    EXPECT_EQ(Values(*billboard).size(), 13u);
    EXPECT_EQ(master.GetLastWindUpdateTime(), float(m_Time->GetCurTime()));
    group.UnregisterLODGroup();
}

// A wind quality of 0 and a shader without the property both mean no wind: the block and the flag
// go, and they come back as soon as a material with wind is set.
TEST_F(TerrainTreeComponent, WindQualityZeroDropsTheBlock)
{
    m_Scene->MakeZone(kWindZoneDirectional, {0, 0, 0});
    TreeWindAsset& asset = m_Scene->Make<TreeWindAsset>();
    Vantu::Material* on = MakeMaterial(m_WindShader, 1.0f);
    Vantu::Material* off = MakeMaterial(m_WindShader, 0.0f);
    Vantu::Material* without = MakeMaterial(m_PlainShader);
    Vantu::GameObject& object = m_Scene->MakeGameObject("Pine", {0, 0, 0});
    MeshRenderer& renderer = MakeMeshTree(object, &asset, on);
    Frame();
    Frame();
    WillRender(renderer);
    EXPECT_EQ(Values(renderer).size(), 61u);
    EXPECT_TRUE(renderer.GetTreeWind());
    for (Vantu::Material* material : {off, without})
    {
        renderer.SetMaterial(material, 0);
        WillRender(renderer);
        EXPECT_EQ(OwnBlock(renderer), nullptr);
        EXPECT_FALSE(renderer.GetTreeWind());
        // Going back to -1 is what lets the last step work. If the tree kept the time of this
        // frame, it would take its wind as up to date and build no block until the clock moved.
        EXPECT_EQ(TreeOf(renderer).GetLastWindUpdateTime(), -1.0f);
    }
    // Switched back on in the same frame: the block is built again at once.
    renderer.SetMaterial(on, 0);
    WillRender(renderer);
    EXPECT_EQ(Values(renderer)[0], 1.0f);
}
}  // namespace TerrainWindTests
