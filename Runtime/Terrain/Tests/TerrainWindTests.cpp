#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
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

AABB Box(Vector3f centre, Vector3f extent)
{
    AABB box;
    box.m_Center = centre;
    box.m_Extent = extent;
    return box;
}

std::vector<uint8_t> WriteObject(Object& object)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { object.VirtualTransferStreamWrite(transfer); });
}

template <class Kind>
void ReadObject(Object& object, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 64);
    Kind transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    if constexpr (std::is_same_v<Kind, SwappedReadTransfer>)
        object.VirtualTransferSwappedRead(transfer);
    else
        object.VirtualTransferStreamRead(transfer);
    transfer.GetCachedReader().End();
}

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
        for (Vantu::GameObject* object : m_GameObjects)
            DestroyObjectHighLevel(object, true);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
    }
    Vantu::GameObject& MakeGameObject(const char* name, Vector3f position = Vector3f(0, 0, 0))
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", nullptr);
        object->GetTransform()->SetLocalPosition(position);
        m_GameObjects.push_back(object);
        return *object;
    }
    template <class T>
    T& Add(Vantu::GameObject& object)
    {
        return *static_cast<T*>(AddComponent(object, T::kClassID, nullptr, nullptr));
    }
    template <class T>
    T& Make()
    {
        T* object = MakeLiveObject<T>();
        m_Objects.push_back(object);
        return *object;
    }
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
    std::vector<Vantu::GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};

class TerrainWindZone : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override { ASSERT_NE(WindManager::GetInstance(), nullptr); }
    void TearDown() override { EXPECT_TRUE(WindManager::GetInstance()->IsEmpty()); }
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
    const double phase = double(t) * kPi * 0.01 + box.m_Center.x * 0.1 + box.m_Center.z * 0.1;
    double pulse = pulseMagnitude * ((std::cos(phase) + std::cos(phase * 0.375) + std::cos(phase * 0.05)) * 0.333) + 1;
    double dx = std::sin(yaw), dy = 0, dz = std::cos(yaw);
    if (mode != kWindZoneDirectional)
    {
        double d2 = 0;
        for (int a = 0; a < 3; ++a)
        {
            const double lo = box.m_Center[a] - box.m_Extent[a], hi = box.m_Center[a] + box.m_Extent[a];
            const double p = zone[a];
            const double excess = p < lo ? lo - p : (p > hi ? p - hi : 0.0);
            d2 += excess * excess;
        }
        const double attenuation = 1 - d2 / (double(radius) * radius);
        if (attenuation <= 0)
            return Vector4f(0, 0, 0, 0);
        dx = box.m_Center.x - zone.x;
        dy = box.m_Center.y + box.m_Extent.y * 0.5 - zone.y;
        dz = box.m_Center.z - zone.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        dx /= length, dy /= length, dz /= length;
        pulse *= attenuation;
    }
    return Vector4f(float(pulse * dx), float(pulse * dy), float(pulse * dz), float(pulse));
}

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
    EXPECT_NEAR(force.z, 1.4995f, 1e-6f);
    EXPECT_NEAR(force.w, 1.4995f, 1e-6f);
    EXPECT_EQ(force.x, 0.0f);
}

TEST_F(TerrainWindZone, DisablingLeavesTheRingAtOnceAndEnablingAppends)
{
    WindScene scene;
    WindZone& a = scene.MakeZone(0, {0, 0, 0});
    WindZone& b = scene.MakeZone(0, {0, 0, 0});
    b.m_WindMain = 3.0f;
    b.m_WindPulseMagnitude = 0.0f;
    a.m_WindPulseMagnitude = 0.0f;
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{&a, &b}));
    const AABB box = Box({0, 0, 0}, {1, 1, 1});
    EXPECT_NEAR(WindManager::GetInstance()->ComputeWindForce(box, 0).z, 4.0f, 1e-6f);
    a.SetEnabled(false);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{&b}));
    EXPECT_NEAR(WindManager::GetInstance()->ComputeWindForce(box, 0).z, 3.0f, 1e-6f);
    a.SetEnabled(true);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{&b, &a}));
    b.GetGameObject()->SetActive(false);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{&a}));
}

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
    WindZone& fresh = scene.Make<WindZone>();
    EXPECT_EQ(fresh.m_Radius, 20.0f);
    EXPECT_EQ(fresh.m_WindTurbulence, 1.0f);
    EXPECT_EQ(fresh.m_WindPulseFrequency, 0.01f);
    const std::vector<uint8_t> before = WriteObject(fresh);
    ASSERT_EQ(bytes.size(), before.size());
    // The six values are the last 24 bytes, one word each.
    float words[5];
    int32_t mode;
    std::memcpy(&mode, bytes.data() + bytes.size() - 24, 4);
    std::memcpy(words, bytes.data() + bytes.size() - 20, 20);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(words[0], 7.5f);
    EXPECT_EQ(words[4], 3.0f);
    std::vector<uint8_t> swapped = bytes;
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
    const std::vector<uint8_t> bytes = WriteObject(asset);
    return std::vector<uint8_t>(bytes.end() - kTreeWindParameterBytes, bytes.end());
}

float StoredFloat(const std::vector<uint8_t>& parameters, size_t offset)
{
    float value;
    std::memcpy(&value, parameters.data() + offset, 4);
    return value;
}

TEST_F(TerrainTreeWindAsset, DefaultsStoredFormAndCRC)
{
    TreeWindAsset& asset = m_Scene.Make<TreeWindAsset>();
    const std::vector<uint8_t> parameters = StoredParameters(asset);
    // The name is empty: four bytes of length, then exactly the 1376 bytes.
    EXPECT_EQ(WriteObject(asset).size(), 4u + kTreeWindParameterBytes);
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
    for (size_t at = 1348; at < kTreeWindParameterBytes; ++at)
        EXPECT_EQ(parameters[at], 0) << at;
    const uint32_t expected = CRC32Finish(CRC32Update(CRC32Begin(), parameters.data(), parameters.size()));
    EXPECT_EQ(asset.GetParamsCRC(), expected);

    // The flags are single bytes after the maximum length, no padding.
    asset.m_Wind.m_Options[kTreeWindRolling] = true;
    asset.m_Wind.m_Options[kTreeWindGlobalWind] = true;
    asset.m_Wind.m_MaxBranchLevel1Length = 6.0f;
    const std::vector<uint8_t> flagged = StoredParameters(asset);
    EXPECT_EQ(flagged[1348], 1);
    EXPECT_EQ(flagged[1375], 1);
    EXPECT_EQ(StoredFloat(flagged, 1344), 6.0f);
}

TEST_F(TerrainTreeWindAsset, EqualParametersShareACRCAndReadsRenewIt)
{
    TreeWindAsset& a = m_Scene.Make<TreeWindAsset>();
    TreeWindAsset& b = m_Scene.Make<TreeWindAsset>();
    a.SetName("oak");
    b.SetName("beech");
    a.m_Wind.m_Params.m_Oscillation[3][4] = 2.0f;
    b.m_Wind.m_Params.m_Oscillation[3][4] = 2.0f;
    EXPECT_EQ(a.GetParamsCRC(), b.GetParamsCRC());

    // A stream read of other values gives a new CRC.
    const uint32_t before = a.GetParamsCRC();
    TreeWindAsset& other = m_Scene.Make<TreeWindAsset>();
    other.m_Wind.m_Params.m_LeafGroup2.m_RollSpeed = 9.0f;
    ReadObject<StreamReadTransfer>(a, WriteObject(other));
    EXPECT_EQ(a.m_Wind.m_Params.m_LeafGroup2.m_RollSpeed, 9.0f);
    EXPECT_EQ(a.m_Wind.m_Params.m_Oscillation[3][4], 0.0f);
    EXPECT_NE(a.GetParamsCRC(), before);
    EXPECT_EQ(a.GetParamsCRC(), other.GetParamsCRC());

    // A changed value without a read keeps the cached CRC until told.
    const uint32_t cached = a.GetParamsCRC();
    a.m_Wind.m_Params.m_GustFallScalar = 3.0f;
    EXPECT_EQ(a.GetParamsCRC(), cached);
    a.SetParamsChanged();
    EXPECT_NE(a.GetParamsCRC(), cached);
}

TEST_F(TerrainTreeWindAsset, BigEndianTwinReadsTheSameValues)
{
    TreeWindAsset& written = m_Scene.Make<TreeWindAsset>();
    written.SetName("ash");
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
    std::reverse(swapped.begin(), swapped.begin() + 4);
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

TEST_F(TerrainTreeWindAsset, TypeTreeAndSafeRead)
{
    TreeWindAsset& asset = m_Scene.Make<TreeWindAsset>();
    TypeTree tree;
    GenerateTypeTree(asset, tree, 0);
    EXPECT_STREQ(tree.Root().GetTypeName(), "TreeWindAsset");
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
    renamed.SetFieldName(renamed.Root().FindByPath("m_Wind"), "m_Breeze");
    TreeWindAsset& different = m_Scene.Make<TreeWindAsset>();
    different.m_Wind.m_Params.m_LeafGroup1.m_TwitchThrow[2] = 5.0f;
    const uint32_t kept = asset.GetParamsCRC();
    SafeReadObject(asset, renamed, WriteObject(different));
    EXPECT_EQ(asset.GetParamsCRC(), kept);
    EXPECT_EQ(asset.m_Wind.m_Params.m_LeafGroup1.m_TwitchThrow[2], 0.75f);
}
}  // namespace TerrainWindTests
