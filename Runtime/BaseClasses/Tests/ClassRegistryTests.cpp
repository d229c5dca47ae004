/*
 * Holds the class registry, the callbacks table and the instance id table to their rules. For the
 * engine's own registry a hand-written class table is the reference: records, produced objects and
 * derivation answers are compared with it, the last by walking its base ids. Small local
 * registries and callback tables cover what the engine's does not contain, such as duplicate ids
 * and absent bases. The id table's tests detect a rehash by watching whether the address of its
 * first bucket changes. Only the fixture's tests depend on the engine start-up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"

namespace
{
// One row of the reference table. A baseClassID of -1 marks the root, which has no base.
struct ExpectedClass
{
    int classID;
    const char* name;
    int baseClassID;
    bool isAbstract;
};

// Every class the engine registers: id, registered name, base id, abstract.
// Class ids are stored in serialized files; none of these may change.
const ExpectedClass kExpectedClasses[] = {
    {0, "Object", -1, true},
    {1, "GameObject", 18, false},
    {2, "Component", 18, false},
    {3, "LevelGameManager", 9, true},
    {4, "Transform", 2, false},
    {5, "TimeManager", 6, false},
    {6, "GlobalGameManager", 9, true},
    {8, "Behaviour", 2, true},
    {9, "GameManager", 0, true},
    {11, "AudioManager", 6, false},
    {12, "ParticleAnimator", 2, false},
    {13, "InputManager", 6, false},
    {15, "EllipsoidParticleEmitter", 88, false},
    {18, "EditorExtension", 0, false},
    {19, "Physics2DSettings", 6, false},
    {20, "Camera", 8, false},
    {21, "Material", 130, false},
    {23, "MeshRenderer", 25, false},
    {25, "Renderer", 2, true},
    {26, "ParticleRenderer", 25, false},
    {27, "Texture", 130, true},
    {28, "Texture2D", 27, false},
    {29, "SceneSettings", 3, false},
    {30, "GraphicsSettings", 6, false},
    {33, "MeshFilter", 2, false},
    {41, "OcclusionPortal", 2, false},
    {43, "Mesh", 130, false},
    {45, "Skybox", 8, false},
    {47, "QualitySettings", 6, false},
    {48, "Shader", 49, false},
    {49, "TextAsset", 130, false},
    {50, "Rigidbody2D", 2, false},
    {53, "Collider2D", 8, true},
    {54, "Rigidbody", 2, false},
    {55, "PhysicsManager", 6, false},
    {56, "Collider", 2, true},
    {57, "Joint", 2, true},
    {58, "CircleCollider2D", 53, false},
    {59, "HingeJoint", 57, false},
    {60, "PolygonCollider2D", 53, false},
    {61, "BoxCollider2D", 53, false},
    {62, "PhysicsMaterial2D", 130, false},
    {64, "MeshCollider", 56, false},
    {65, "BoxCollider", 56, false},
    {68, "EdgeCollider2D", 53, false},
    {72, "ComputeShader", 130, false},
    {74, "AnimationClip", 207, false},
    {75, "ConstantForce", 8, false},
    {76, "WorldParticleCollider", 2, false},
    {78, "TagManager", 6, false},
    {81, "AudioListener", 180, false},
    {82, "AudioSource", 180, false},
    {83, "AudioClip", 271, false},
    {84, "RenderTexture", 27, false},
    {87, "MeshParticleEmitter", 88, false},
    {88, "ParticleEmitter", 2, true},
    {89, "Cubemap", 28, false},
    {90, "Avatar", 130, false},
    {91, "AnimatorController", 93, false},
    {92, "GUILayer", 8, false},
    {93, "RuntimeAnimatorController", 130, true},
    {94, "ScriptMapper", 6, false},
    {95, "Animator", 8, false},
    {96, "TrailRenderer", 25, false},
    {98, "DelayedCallManager", 6, false},
    {102, "TextMesh", 2, false},
    {104, "RenderSettings", 3, false},
    {108, "Light", 8, false},
    {109, "CGProgram", 49, false},
    {111, "Animation", 8, false},
    {114, "ScriptBehaviour", 8, false},
    {115, "ScriptAsset", 49, false},
    {116, "ScriptManager", 6, false},
    {117, "Texture3D", 27, false},
    {119, "Projector", 8, false},
    {120, "LineRenderer", 25, false},
    {121, "Flare", 130, false},
    {122, "Halo", 8, false},
    {123, "LensFlare", 8, false},
    {124, "FlareLayer", 8, false},
    {125, "HaloLayer", 8, false},
    {126, "NavMeshAreas", 6, false},
    {127, "HaloManager", 3, false},
    {128, "Font", 130, false},
    {129, "PlayerSettings", 6, false},
    {130, "NamedObject", 18, true},
    {131, "GUITexture", 133, false},
    {132, "GUIText", 133, false},
    {133, "GUIElement", 8, true},
    {134, "PhysicMaterial", 130, false},
    {135, "SphereCollider", 56, false},
    {136, "CapsuleCollider", 56, false},
    {137, "SkinnedMeshRenderer", 25, false},
    {138, "FixedJoint", 57, false},
    {141, "BuildSettings", 6, false},
    {142, "AssetBundle", 130, false},
    {143, "CharacterController", 56, false},
    {144, "CharacterJoint", 57, false},
    {145, "SpringJoint", 57, false},
    {146, "WheelCollider", 56, false},
    {147, "ResourceManager", 6, false},
    {148, "NetworkView", 8, false},
    {149, "NetworkManager", 6, false},
    {150, "PreloadData", 130, false},
    {153, "ConfigurableJoint", 57, false},
    {154, "TerrainCollider", 56, false},
    {155, "MasterServerInterface", 6, false},
    {156, "TerrainData", 130, false},
    {157, "LightmapSettings", 3, false},
    {158, "WebCamTexture", 27, false},
    {164, "AudioReverbFilter", 181, false},
    {165, "AudioHighPassFilter", 181, false},
    {166, "AudioChorusFilter", 181, false},
    {167, "AudioReverbZone", 8, false},
    {168, "AudioEchoFilter", 181, false},
    {169, "AudioLowPassFilter", 181, false},
    {170, "AudioDistortionFilter", 181, false},
    {171, "SparseTexture", 27, false},
    {180, "AudioBehaviour", 8, true},
    {181, "AudioFilter", 8, true},
    {182, "WindZone", 8, false},
    {183, "Cloth", 8, false},
    {184, "ProceduralKitArchive", 130, false},
    {185, "ProceduralMaterial", 21, false},
    {186, "ProceduralTexture", 27, false},
    {191, "OffMeshLink", 8, false},
    {192, "OcclusionArea", 2, false},
    {193, "Tree", 2, false},
    {194, "NavMeshObsolete", 130, false},
    {195, "NavMeshAgent", 8, false},
    {196, "NavMeshSettings", 3, false},
    {198, "ParticleSystem", 2, false},
    {199, "ParticleSystemRenderer", 25, false},
    {200, "ShaderVariantCollection", 130, false},
    {205, "LODGroup", 2, false},
    {207, "Motion", 130, true},
    {208, "NavMeshObstacle", 8, false},
    {212, "SpriteRenderer", 25, false},
    {213, "Sprite", 130, false},
    {215, "ReflectionProbe", 8, false},
    {218, "Terrain", 8, false},
    {220, "LightProbeGroup", 8, false},
    {221, "AnimatorOverrideController", 93, false},
    {222, "CanvasRenderer", 2, false},
    {223, "Canvas", 8, false},
    {224, "RectTransform", 4, false},
    {225, "CanvasGroup", 8, false},
    {226, "BillboardAsset", 130, false},
    {227, "BillboardRenderer", 25, false},
    {228, "TreeWindAsset", 130, false},
    {229, "AnchoredJoint2D", 230, true},
    {230, "Joint2D", 8, true},
    {231, "SpringJoint2D", 229, false},
    {232, "DistanceJoint2D", 229, false},
    {233, "HingeJoint2D", 229, false},
    {234, "SliderJoint2D", 229, false},
    {235, "WheelJoint2D", 229, false},
    {237, "BaseVideoTexture", 27, true},
    {238, "NavMeshData", 130, false},
    {240, "AudioMixer", 130, false},
    {246, "PhysicsUpdateBehaviour2D", 8, true},
    {247, "ConstantForce2D", 246, false},
    {248, "Effector2D", 8, true},
    {249, "AreaEffector2D", 248, false},
    {250, "PointEffector2D", 248, false},
    {251, "PlatformEffector2D", 248, false},
    {252, "SurfaceEffector2D", 248, false},
    {258, "LightProbes", 130, false},
    {271, "SampleClip", 130, false},
    {272, "AudioMixerSnapshot", 130, false},
    {273, "AudioMixerGroup", 130, false},
    {290, "AssetBundleManifest", 130, false},
    {300, "RuntimeInitializeOnLoadManager", 6, false},
};

// Returns null for an id without a row, including -1; that null ends the walk in
// ExpectedDerivation.
const ExpectedClass* FindExpected(int classID)
{
    for (const ExpectedClass& expected : kExpectedClasses)
    {
        if (expected.classID == classID)
            return &expected;
    }
    return nullptr;
}

// Works from the reference table alone, so it does not share an error with the registry's matrix.
// For RectTransform it visits 224, 4, 2, 18 and 0, then looks up -1 and stops. A registered class
// derives from itself; an unregistered id derives from nothing, itself included, since the loop is
// never entered.
bool ExpectedDerivation(int derived, int base)
{
    for (const ExpectedClass* c = FindExpected(derived); c != nullptr; c = FindExpected(c->baseClassID))
    {
        if (c->classID == base)
            return true;
    }
    return false;
}

class BaseClassesClassRegistry : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
};

TEST_F(BaseClassesClassRegistry, EveryClassIsRegisteredWithItsNameBaseAndAbstractFlag)
{
    // With equal counts on both sides, finding every row in the registry leaves no room for a
    // class that the table does not list.
    ASSERT_EQ(sizeof(kExpectedClasses) / sizeof(kExpectedClasses[0]), 173u);
    EXPECT_EQ(GetClassRegistry().GetRecordCount(), 173u);
    // This is the size of the id range, one more than the highest id 300, and not the number of
    // classes.
    EXPECT_EQ(GetClassRegistry().GetClassCount(), 301);
    for (const ExpectedClass& expected : kExpectedClasses)
    {
        SCOPED_TRACE(expected.name);
        const ClassRecord* record = Object::FindClassRecord(expected.classID);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->classID, expected.classID);
        EXPECT_STREQ(record->name, expected.name);
        EXPECT_EQ(record->isAbstract, expected.isAbstract);
        EXPECT_GE(record->instanceSize, (int)sizeof(Object));
        EXPECT_EQ(Object::StringToClassID(expected.name), expected.classID);
        EXPECT_STREQ(Object::ClassIDToString(expected.classID), expected.name);
        // The root answers 0, its own id, although its record has no base. A walk up through
        // GetSuperClassID must therefore stop at 0, not wait for a negative id.
        EXPECT_EQ(Object::GetSuperClassID(expected.classID), expected.baseClassID < 0 ? 0 : expected.baseClassID);
        if (expected.baseClassID >= 0)
            EXPECT_EQ(record->base, Object::FindClassRecord(expected.baseClassID));
        else
            EXPECT_EQ(record->base, nullptr);
        // Abstract classes other than Object have a factory too, so a factory in the record does
        // not mean that the class can be produced.
        EXPECT_EQ(record->factory == nullptr, expected.classID == ClassID(Object));
    }
}

// The whole matrix, registered and unregistered ids alike.
TEST_F(BaseClassesClassRegistry, DerivationMatrixMatchesTheBaseChainsOfTheTable)
{
    int mismatches = 0;
    for (int derived = 0; derived < kClassIDCount; ++derived)
    {
        EXPECT_EQ(GetClassRegistry().IsRegistered(derived), FindExpected(derived) != nullptr) << derived;
        for (int base = 0; base < kClassIDCount; ++base)
        {
            // The counter rises only on a mismatch, because && evaluates its right side only then.
            // The first ten are printed and the rest just counted, so a broken matrix does not
            // flood the log.
            if (Object::IsDerivedFrom(derived, base) != ExpectedDerivation(derived, base) && ++mismatches <= 10)
                ADD_FAILURE() << "IsDerivedFrom(" << derived << ", " << base << ")";
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Ids outside the registry's range, as a damaged file could carry them.
    const int outside[] = {-1, 301, 2047, 1 << 20};
    for (int id : outside)
    {
        EXPECT_FALSE(Object::IsDerivedFrom(id, ClassID(Object))) << id;
        // The outside id is tried as the base too, because either argument could index past the
        // matrix.
        EXPECT_FALSE(Object::IsDerivedFrom(ClassID(Transform), id)) << id;
        EXPECT_EQ(Object::FindClassRecord(id), nullptr);
        EXPECT_STREQ(Object::ClassIDToString(id), "");
    }
}

TEST_F(BaseClassesClassRegistry, ProducesEveryConcreteClassAndNothingForTheRest)
{
    for (const ExpectedClass& expected : kExpectedClasses)
    {
        SCOPED_TRACE(expected.name);
        // Instance id 0 lets Produce assign an id, and the object is in the table as soon as the
        // call returns.
        Object* object = Object::Produce(expected.classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (expected.isAbstract)
        {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClassID(), expected.classID);
        EXPECT_EQ(object->GetCachedClassID(), expected.classID);
        EXPECT_STREQ(object->GetClassName(), expected.name);
        EXPECT_EQ(object->GetMemoryLabel(), kMemBaseObject);
        EXPECT_EQ(Object::IDToPointer(object->GetInstanceID()), object);
        // Read before the object is destroyed, since it cannot be asked afterwards.
        int id = object->GetInstanceID();
        DestroySingleObject(object);
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
    }
    // 7, 10 and 299 are gaps inside the range; 301 and -1 lie outside it.
    const int unknown[] = {7, 10, 299, 301, -1};
    for (int id : unknown)
        EXPECT_EQ(Object::Produce(id, 0, kMemBaseObject, kCreateObjectDefault), nullptr) << id;
}

TEST_F(BaseClassesClassRegistry, QueriesByNameAndDerivation)
{
    std::vector<int> managers;
    Object::FindAllDerivedClasses(ClassID(GlobalGameManager), &managers, true);
    const std::vector<int> expectedManagers = {5,  11,  13,  19,  30,  47,  55,  78,  94,
                                               98, 116, 126, 129, 141, 147, 149, 155, 300};
    EXPECT_EQ(managers, expectedManagers);
    managers.clear();
    Object::FindAllDerivedClasses(ClassID(GlobalGameManager), &managers, false);
    // With false the asked class itself, which is abstract, joins the 18 others. The results
    // ascend by id, so 6 stands at index 1, right after 5.
    ASSERT_EQ(managers.size(), expectedManagers.size() + 1);
    EXPECT_EQ(managers[1], ClassID(GlobalGameManager));

    EXPECT_EQ(Object::StringToClassID("Transform"), 4);
    // Names match by exact case. Not found is -1 because 0 is a valid id, that of Object.
    EXPECT_EQ(Object::StringToClassID("transform"), -1);
    EXPECT_EQ(Object::StringToClassID("Vantu::GameObject"), -1);
    EXPECT_EQ(Object::StringToClassID(""), -1);
    EXPECT_EQ(Object::GetSuperClassID(1), 18);
    EXPECT_EQ(Object::GetSuperClassID(18), 0);
    EXPECT_EQ(Object::GetSuperClassID(0), 0);
}

// Each register callback registers its base first, wherever the base's id
// lies; a base registered too late would leave a null base record.
TEST(BaseClassesClassRegistryLocal, RecordsAreMadeOnceAndPointAtTheirBaseWhenItExists)
{
    ClassRegistry registry(kMemBaseObject);
    registry.RegisterClass(0, -1, "Object", 40, nullptr, true);
    registry.RegisterClass(9, 0, "GameManager", 48, nullptr, true);
    // Id 9 is taken, so this call changes nothing: the name "GameManager" and the size 48 stay,
    // and "Another" cannot be looked up.
    registry.RegisterClass(9, 0, "Another", 99, nullptr, false);
    registry.RegisterClass(3, 9, "LevelGameManager", 48, nullptr, true);
    // Base 230 is not registered yet: the record has no base.
    registry.RegisterClass(229, 230, "AnchoredJoint2D", 60, nullptr, true);
    // One past the highest valid id, so it is refused. That leaves the four records 0, 9, 3 and
    // 229.
    registry.RegisterClass(301, 0, "TooHigh", 60, nullptr, false);
    // Comes after the last registration and before the first derivation query.
    registry.BuildDerivationMatrix();

    EXPECT_EQ(registry.GetRecordCount(), 4u);
    EXPECT_STREQ(registry.ClassIDToString(9), "GameManager");
    EXPECT_EQ(registry.FindClassRecord(9)->instanceSize, 48);
    EXPECT_EQ(registry.StringToClassID("Another"), -1);
    EXPECT_EQ(registry.FindClassRecord(3)->base, registry.FindClassRecord(9));
    EXPECT_TRUE(registry.IsDerivedFrom(3, 0));
    EXPECT_TRUE(registry.IsDerivedFrom(3, 3));
    EXPECT_FALSE(registry.IsDerivedFrom(9, 3));
    EXPECT_EQ(registry.FindClassRecord(229)->base, nullptr);
    // Without a base record the chain ends at once: 229 derives from itself but not from the root.
    EXPECT_TRUE(registry.IsDerivedFrom(229, 229));
    EXPECT_FALSE(registry.IsDerivedFrom(229, 0));
    // The same answer as for the root, so GetSuperClassID alone does not tell a class without a
    // base record from a child of Object.
    EXPECT_EQ(registry.GetSuperClassID(229), 0);
    // An id that is merely named as a base does not become registered by that.
    EXPECT_FALSE(registry.IsDerivedFrom(230, 230));
    EXPECT_FALSE(registry.IsRegistered(230));
    EXPECT_EQ(registry.FindClassRecord(301), nullptr);
}

std::vector<std::string>* g_CallbackLog = nullptr;
// The callbacks are plain functions without arguments, so each N gives a distinct function that
// logs its own number, and the log must be reached through a global.
template <int N>
void LogCallback()
{
    g_CallbackLog->push_back(std::to_string(N));
}

// The callback arguments run in the order register, initialize, post-initialize, clean-up. Class 5
// is registered twice, and the later set replaces the earlier one as a whole: the initialize
// callback of the first set is not kept although the second has none.
TEST(BaseClassesClassRegistryLocal, DuplicateCallbacksAreReportedAndTheLaterSetWins)
{
    std::vector<std::string> log;
    g_CallbackLog = &log;
    ClassCallbacksTable table;
    EXPECT_TRUE(table.IsEmpty());
    table.Register(20, LogCallback<20>, nullptr, nullptr, nullptr);
    table.Register(5, LogCallback<1>, LogCallback<1>, nullptr, nullptr);
    table.Register(3, nullptr, nullptr, LogCallback<3>, nullptr);
    {
        BaseClassesLogCapture capture;
        table.Register(5, LogCallback<5>, nullptr, nullptr, LogCallback<55>);
        // A set of four nulls leaves the class counted as unregistered, so the next call for 4
        // reports no duplicate and 5 gives the only error.
        table.Register(4, nullptr, nullptr, nullptr, nullptr);
        table.Register(4, LogCallback<4>, nullptr, nullptr, nullptr);
        ASSERT_EQ(capture.Errors().size(), 1u);
        EXPECT_EQ(capture.Errors()[0], "ClassID: 5 is already registered. ClassID's have to be unique");
    }
    table.CallRegister();
    // Calls go by ascending class id and not in the order of registration, which began with 20.
    // Class 3 has no register callback and is passed over.
    EXPECT_EQ(log, (std::vector<std::string>{"4", "5", "20"}));
    log.clear();
    table.CallInitialize();
    table.CallPostInitialize();
    table.CallCleanup();
    // Initialize adds nothing, post-initialize adds "3" and clean-up adds "55".
    EXPECT_EQ(log, (std::vector<std::string>{"3", "55"}));
    table.Clear();
    EXPECT_TRUE(table.IsEmpty());
    // The log is local to this test, so the global must not outlive it.
    g_CallbackLog = nullptr;
}

TEST(BaseClassesObjectTable, StartsWithItsBucketsAndNeverReplacesAnEntry)
{
    InstanceIDToObjectMap table;
    EXPECT_EQ(table.bucket_count(), (size_t)InstanceIDToObjectMap::kInitialBucketCount);
    // Made-up addresses serve here because the test only compares the pointers and does not follow
    // them.
    Object* first = reinterpret_cast<Object*>(uintptr_t(0x1000));
    Object* second = reinterpret_cast<Object*>(uintptr_t(0x2000));
    table.insert(InstanceIDToObjectMap::value_type(-12, first));
    // The second insert for a key is ignored without an error, so the object listed first under an
    // id keeps it.
    table.insert(InstanceIDToObjectMap::value_type(-12, second));
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.find(-12)->second, first);
    // The keys that mark empty and deleted buckets are never found.
    EXPECT_TRUE(table.find(-1) == table.end());
    EXPECT_TRUE(table.find(-2) == table.end());
    // Zero is refused as well, although it is not one of the two marking keys.
    EXPECT_FALSE(InstanceIDToObjectMap::IsStorableKey(0));
    EXPECT_FALSE(InstanceIDToObjectMap::IsStorableKey(-1));
    EXPECT_FALSE(InstanceIDToObjectMap::IsStorableKey(-2));
    EXPECT_TRUE(InstanceIDToObjectMap::IsStorableKey(-12));
}

// The table's answer to how far its next rehash is, checked before every
// insertion of a long run of growth, erasures that shrink it, erased buckets
// taken again and insertions of present keys: an insertion moves the bucket
// array exactly when the answer was 0 (never sooner, and no 0 without it),
// and with no erasure since the last rehash the answer is the number of new
// keys that go in before the next. Asking moves no entry: a twin fed the same
// operations, never asked, enumerates in the same order.
TEST(BaseClassesObjectTable, TellsHowManyInsertionsComeBeforeItsNextRehash)
{
    InstanceIDToObjectMap table;
    InstanceIDToObjectMap twin;
    Object* value = reinterpret_cast<Object*>(uintptr_t(0x1000));
    std::vector<int32_t> present;
    int rehashes = 0;
    // {answer, new keys inserted before it} since the last rehash, while no
    // erasure came after that rehash.
    std::vector<std::pair<size_t, size_t>> answers;
    size_t newKeys = 0;
    bool erasedSinceRehash = false;
    const auto insert = [&](int32_t key)
    {
        // Asked before the insertion, and of this table only; the twin is never asked, so any
        // effect of asking would make the two differ.
        const size_t headroom = table.InsertsBeforeRehash();
        if (!erasedSinceRehash)
            answers.push_back({headroom, newKeys});
        // The address of bucket 0 identifies the bucket array. It also reveals a rehash that keeps
        // the number of buckets, which bucket_count would not show.
        const InstanceIDToObjectMap::value_type* buckets = &*table.begin((size_t)0);
        const size_t before = table.size();
        table.insert(InstanceIDToObjectMap::value_type(key, value));
        twin.insert(InstanceIDToObjectMap::value_type(key, value));
        const bool rehashed = &*table.begin((size_t)0) != buckets;
        EXPECT_EQ(rehashed, headroom == 0) << "key " << key << ", headroom " << headroom << ", size " << before;
        rehashes += rehashed ? 1 : 0;
        if (rehashed)
        {
            // Each stored answer must equal the number of new keys since it was given. If the
            // answers were 2, 1 and 0 at 10, 11 and 12 new keys, the third insertion rehashes and
            // the differences are 2, 1 and 0. The check runs before newKeys is raised, so the
            // insertion that caused the rehash is not counted.
            for (const std::pair<size_t, size_t>& answer : answers)
                EXPECT_EQ(newKeys - answer.second, answer.first) << "key " << key;
            answers.clear();
            erasedSinceRehash = false;
        }
        // Inserting a present key leaves the size as it was. Counting it would spoil the headroom
        // check and put the key into the list twice.
        if (table.size() != before)
        {
            present.push_back(key);
            ++newKeys;
        }
    };
    const auto erase = [&](size_t index)
    {
        // One table erases by key and the other by iterator; both ways must leave the same layout.
        EXPECT_EQ(table.erase(present[index]), 1u);
        twin.erase(twin.find(present[index]));
        // Moves the last key into the gap, so removal takes constant time. It also works when the
        // index is the last one.
        present[index] = present.back();
        present.pop_back();
        erasedSinceRehash = true;
        // From here on an insertion may take an erased bucket without using up headroom, so the
        // answers collected so far no longer predict an exact count.
        answers.clear();
    };

    // Keys count up from 1, which keeps them clear of 0, -1 and -2, the keys that cannot be
    // stored.
    int32_t next = 1;
    for (int i = 0; i < 2000; ++i)
        insert(next++);
    // The initial bucket array is large enough for all 2,000 keys.
    EXPECT_EQ(rehashes, 0);
    // Below a fifth of the buckets, the next insertion shrinks the table to
    // 32 buckets; growing again doubles it nine times on the way to 16,384.
    while (present.size() > 10)
        erase(present.size() - 1);
    for (int i = 0; i < 6000; ++i)
        insert(next++);
    // One shrink to 32 and nine doublings, 64, 128 and so on up to 16,384. The 10 kept and 6,000
    // new keys are more than half of 8,192 but less than half of 16,384, and the table grows when
    // it would pass half full.
    EXPECT_EQ(rehashes, 1 + 9);
    EXPECT_EQ(table.bucket_count(), 16384u);
    // Erasures and insertions mixed: new insertions take erased buckets, the
    // same key goes in twice, and the table regrows or purges its erasures.
    uint32_t random = 12345;
    for (int i = 0; i < 30000; ++i)
    {
        // A linear congruential generator with a fixed seed: unsigned arithmetic wraps by
        // definition, so each run makes the same choices. The shift below drops the lowest bits,
        // which repeat with very short periods in such a generator.
        random = random * 1103515245u + 12345u;
        const uint32_t pick = random >> 8;
        // About a third of the steps erase, a seventh of the rest repeat a present key, and the
        // remaining four sevenths insert a new one. The table thus gains some 7,000 keys on
        // balance and has to grow along the way.
        if (pick % 3 == 0 && !present.empty())
            erase(pick % present.size());
        else if (pick % 7 == 0 && !present.empty())
            insert(present[pick % present.size()]);
        else
            insert(next++);
    }
    EXPECT_GT(rehashes, 1 + 9);
    while (present.size() > 100)
        erase(0);
    const int beforeShrink = rehashes;
    // Erasing does not shrink the table by itself; the next insertion does, which is why a single
    // one is enough to see it.
    insert(next++);
    EXPECT_EQ(rehashes, beforeShrink + 1);
    EXPECT_LT(table.bucket_count(), 16384u);
    // A few erasures, which the next growth forgets: the growth after it is
    // answered exactly again.
    for (int i = 0; i < 5; ++i)
        erase(0);
    // Runs until two more rehashes have happened. The first clears out the five erasures, and
    // answers are collected again from there; the second checks them.
    for (const int target = rehashes + 2; rehashes < target;)
        insert(next++);

    // Enumeration follows the buckets, so equal sequences mean that both tables hold the same
    // entries in the same layout.
    ASSERT_EQ(table.size(), twin.size());
    std::vector<int32_t> order, twinOrder;
    for (const InstanceIDToObjectMap::value_type& entry : table)
        order.push_back(entry.first);
    for (const InstanceIDToObjectMap::value_type& entry : twin)
        twinOrder.push_back(entry.first);
    EXPECT_EQ(order, twinOrder);
}
}  // namespace

namespace
{
// A batch reserved for, in a table that erasures left waiting to shrink: one
// rehash, then the whole batch goes in without another, and the table's
// answer about its next rehash is exact again from the reserve on.
TEST(BaseClassesObjectTable, ReservingForABatchRehashesOnceAndKeepsTheHeadroomExact)
{
    // Keys 1 to 40,000 go in and 1 to 39,989 come out, which leaves 11 in an array sized for all
    // of them.
    InstanceIDToObjectMap table;
    Object* value = reinterpret_cast<Object*>(uintptr_t(0x1000));
    int32_t next = 1;
    for (int i = 0; i < 40000; ++i, ++next)
        table.insert(InstanceIDToObjectMap::value_type(next, value));
    for (int32_t key = 1; key < 39990; ++key)
        table.erase(key);
    // Zero here because the table is waiting to shrink, not because it is full. A reserve that
    // looked only at free room would let the first insertion rehash.
    ASSERT_EQ(table.InsertsBeforeRehash(), 0u);
    const size_t kept = table.size();

    const size_t batch = 100000;
    table.ReserveForInsertions(batch);
    // 11 + 100,000 keys must fit in half the buckets: 131,072 buckets take only 65,536, so the
    // next power of two is needed.
    EXPECT_EQ(table.bucket_count(), 262144u);
    const size_t headroom = table.InsertsBeforeRehash();
    // 131,072 - 11 = 131,061 insertions.
    EXPECT_EQ(headroom, 262144u / 2 - table.size());
    const InstanceIDToObjectMap::value_type* buckets = &*table.begin((size_t)0);
    for (size_t i = 0; i < batch; ++i, ++next)
        table.insert(InstanceIDToObjectMap::value_type(next, value));
    // The same array after the whole batch: none of the 100,000 insertions rehashed.
    EXPECT_EQ(&*table.begin((size_t)0), buckets);
    // 131,061 - 100,000 = 31,061 are left, more than enough for the 10 asked for next.
    EXPECT_EQ(table.InsertsBeforeRehash(), headroom - batch);
    // Room already there: nothing moves.
    table.ReserveForInsertions(10);
    EXPECT_EQ(&*table.begin((size_t)0), buckets);
    EXPECT_EQ(table.size(), kept + batch);
}
}  // namespace
