/*
 * Checks the physics manager's stored settings, the filter that decides which shapes may collide,
 * and the start and rebuild of the scene. Most settings tests write the manager to bytes, patch
 * single values at fixed offsets, read the bytes back and compare the getters with what the kit
 * holds. Reading fills the component, while OnAfterLoad carries values on to the kit. The scene
 * and the kit are shared between tests, so those that replace them put them back before they end.
 */
#include <algorithm>
#include <cstring>

#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Stored settings: gravity 0-11, material reference 12-23, then the four
// numbers and the two flags before the matrix.
enum StoredOffset
{
    // Each number takes four bytes and the flags one byte each. The matrix count is aligned to
    // four, which puts it at 44 with the first row at 48.
    kBounceOffset = 24,
    kSleepOffset = 28,
    kContactOffsetOffset = 32,
    kIterationsOffset = 36,
    kAdaptiveForceOffset = 41,
    kMatrixCountOffset = 44,
};

// Overwrites as many bytes as T has, so the argument's type must match the stored width: 4u for a
// count, uint8_t for a flag. The caller keeps the offset inside the vector. Copying bytes also
// avoids any need for alignment.
template <class T>
void Patch(std::vector<uint8_t>& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Reads by matching the field names in the given tree, so a renamed or differently laid out field
// can be tried by editing the tree.
void SafeRead(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    object.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
}

class PhysicsManagerSettings : public PhysicsWorldTest
{
};

class PhysicsFilter : public PhysicsWorldTest
{
};
}  // namespace

TEST_F(PhysicsManagerSettings, StoredValuesAreClampedAndABadContactOffsetIsRefused)
{
    std::vector<uint8_t> stored = WriteObjectBytes(*manager);
    // 48 bytes up to the first row plus 32 rows of 4 bytes make 176. A changed layout stops the
    // test here, before a patch can hit the wrong field.
    ASSERT_EQ(stored.size(), 176u) << "the stored layout the offsets assume";
    struct Case
    {
        int iterations;
        float contactOffset;
        int expectedIterations;
        float expectedOffset;
        const char* error;
    } cases[] = {{0, 0.02f, 1, 0.02f, nullptr},
                 {250, 0.0f, 100, 0.02f, "The default contact offset must be greater than zero"},
                 {7, -1.0f, 7, 0.02f, "The default contact offset must be greater than zero"}};
    // The order of the cases matters. The first one loads an offset of 0.02, and the two refused
    // offsets after it must leave that value in place.
    for (const Case& c : cases)
    {
        Patch(stored, kIterationsOffset, c.iterations);
        Patch(stored, kContactOffsetOffset, c.contactOffset);
        ConsoleCapture console;
        ReadObjectBytes(*manager, stored);
        EXPECT_EQ(manager->GetSolverIterationCount(), c.expectedIterations);
        EXPECT_FLOAT_EQ(manager->GetDefaultContactOffset(), c.expectedOffset);
        // When no error is expected, it searches for the general words "contact offset" instead,
        // so any message on the subject fails the case.
        EXPECT_EQ(console.Text().find(c.error != nullptr ? c.error : "contact offset") != std::string::npos,
                  c.error != nullptr)
            << console.Text();
    }
}

TEST_F(PhysicsManagerSettings, TheOldBounceThresholdNameAndAShortMatrixStillRead)
{
    TypeTree tree;
    GenerateTypeTree(*manager, tree, 0);
    TypeTreeIterator bounce = tree.Root().FindByPath("m_BounceThreshold");
    ASSERT_FALSE(bounce.IsNull());
    // Renames the field in the tree alone. The bytes stay as they are, so the reader has to accept
    // the old name to find the 3.5.
    tree.SetFieldName(bounce, "m_BounceTreshold");
    std::vector<uint8_t> stored = WriteObjectBytes(*manager);
    Patch(stored, kBounceOffset, 3.5f);
    // Four rows stored: row 2 lets layer 2 meet only layer 0.
    stored.resize(kMatrixCountOffset + 4 + 16);
    Patch(stored, kMatrixCountOffset, 4u);
    // Row 2 starts 8 bytes into the rows. The value 1 sets just bit 0, so layer 2 meets layer 0
    // and ignores layer 1.
    Patch(stored, kMatrixCountOffset + 4 + 8, 1u);
    SafeRead(*manager, tree, stored);
    EXPECT_FLOAT_EQ(manager->GetBounceThreshold(), 3.5f);
    EXPECT_FLOAT_EQ(GetPhysicsScene()->getBounceThresholdVelocity(), 2.0f) << "applied at load, not at read";
    manager->OnAfterLoad(0);
    EXPECT_FLOAT_EQ(GetPhysicsScene()->getBounceThresholdVelocity(), 3.5f);
    ASSERT_EQ(manager->GetLayerCollisionMatrix().size(), 4u);
    EXPECT_FALSE(manager->IsLayerCollisionIgnored(2, 0));
    EXPECT_TRUE(manager->IsLayerCollisionIgnored(2, 1));
    // Rows the data lacks let everything collide.
    EXPECT_FALSE(manager->IsLayerCollisionIgnored(20, 1));
    // Reset fills the matrix up to 32 rows but must not touch the rows that were read.
    manager->Reset();
    EXPECT_EQ(manager->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_TRUE(manager->IsLayerCollisionIgnored(2, 1)) << "kept rows keep their bits";
}

TEST_F(PhysicsFilter, TheShaderDecidesEachPairByLayersFlagsAndDetection)
{
    std::vector<uint32_t>& matrix = manager->GetLayerCollisionMatrix();
    // Clears the bit for layer 8 in row 3 and leaves row 8 alone. The matrix is thereby uneven on
    // purpose, and swapping the two objects changes the answer.
    matrix[3] &= ~(1u << 8);
    struct Case
    {
        // The first word holds the layer in its low byte and the requested report bits above it.
        // For 0x21C00 | 5 the layer is 5 and the shift by 8 gives 0x21C, and with 1025 that makes
        // flags of 1565.
        uint32_t word0A, word2A, attributesA, word0B, word2B, attributesB;
        uint32_t result, flags;
    } cases[] = {
        {0, 2, 1, 0, 1, 0, eKEEP, 1025},
        // Only row 3 ignores layer 8: the first object's row decides.
        {3, 2, 1, 8, 1, 0, eSUPPRESS, 0},
        {8, 2, 1, 3, 1, 0, eKEEP, 1025},
        {0, 2 | 16, 1, 0, 1, 0, eSUPPRESS, 0},
        {0, 2, 1, 0, 1 | 16, 0x20, eSUPPRESS, 0},
        // A trigger against a body that asks for enter reports: 20 plus the asked bits, no 1024.
        {0x21400, 2, 1, 0, 1, 0x20, eKEEP, 0x214 | 20},
        {0x21C00 | 5, 2, 1, 5, 1, 0, eKEEP, 0x21C | 1025},
        // Continuous detection against static shapes, and against dynamic ones.
        {0, 4 | 2, 1, 0, 1, 0, eKEEP, 1025 | 2049},
        {0, 4 | 2, 1, 0, 2, 1, eKEEP, 1025},
        {0, 12 | 2, 1, 0, 2, 1, eKEEP, 1025 | 2049},
        {0, 12 | 2, 1, 0, 1, 0x20, eKEEP, 20 | 2049},
    };
    for (const Case& c : cases)
    {
        uint32_t flags = 0;
        const uint32_t result = PhysicsFilterShader(c.attributesA, {c.word0A, 0, c.word2A, 0}, c.attributesB,
                                                    {c.word0B, 0, c.word2B, 0}, flags);
        EXPECT_EQ(result, c.result) << c.word0A << " " << c.word0B << " " << c.word2A << " " << c.word2B;
        // The flags are compared for kept pairs alone, since a suppressed pair produces no contact
        // for them to describe.
        if (result == eKEEP)
        {
            EXPECT_EQ(flags, c.flags) << c.word0A << " " << c.word0B << " " << c.word2A << " " << c.word2B;
        }
    }
    ConsoleCapture console;
    uint32_t flags = 0;
    // Layer 40 has no row in a 32-row matrix. The pair is still kept, and the mistake is reported
    // on the console.
    EXPECT_EQ(PhysicsFilterShader(1, {40, 0, 2, 0}, 0, {0, 0, 1, 0}, flags), (uint32_t)eKEEP);
    EXPECT_NE(console.Text().find("layer numbers must be between 0 and 31"), std::string::npos) << console.Text();
}

TEST_F(PhysicsFilter, IgnoredPairsAreSuppressedAndAStaleWordIgnoresNothing)
{
    BoxCollider& a = Place<BoxCollider>("A", Vector3f(0, 0, 0));
    BoxCollider& b = Place<BoxCollider>("B", Vector3f(0, 0, 0));
    a.SetIgnoreCollisionWith(b, true);
    ASSERT_TRUE(b.IsIgnoringCollisionWith(&a)) << "both sides hold the pair";
    // These are copies, so they keep the old contents when the shape is replaced below.
    const ColliderFilterData wordsA = a.GetShape()->getSimulationFilterData();
    const ColliderFilterData wordsB = b.GetShape()->getSimulationFilterData();
    EXPECT_EQ(wordsA.word1, (uint32_t)a.GetInstanceID());
    uint32_t flags = 0;
    EXPECT_EQ(PhysicsFilterShader(0, wordsA, 0, wordsB, flags), (uint32_t)eSUPPRESS);
    // A new shape of A makes the old words stale.
    a.RecreateShape();
    // The collider and its instance ID are the same as before, so the ID in word1 cannot be what
    // makes the old words stale. The ignore setting itself belongs to the collider and holds for
    // the new shape's words.
    EXPECT_FALSE(PhysicsManager::IsColliderPairIgnored(wordsA, wordsB));
    EXPECT_TRUE(PhysicsManager::IsColliderPairIgnored(a.GetShape()->getSimulationFilterData(), wordsB));
    // A destroyed collider's words name nothing and leave nothing behind.
    const ColliderFilterData current = a.GetShape()->getSimulationFilterData();
    DestroyObjectHighLevel(&a);
    EXPECT_FALSE(b.IsIgnoringCollisionWith(nullptr));
    // The words still carry the ID of a destroyed collider. The lookup must cope with that and
    // keep the pair.
    EXPECT_EQ(PhysicsFilterShader(0, current, 0, wordsB, flags), (uint32_t)eKEEP);
}

TEST_F(PhysicsManagerSettings, AnEmptySceneIsRebuiltWithTheStoredAdaptiveForceButNotOneWithAStaticActor)
{
    std::vector<uint8_t> stored = WriteObjectBytes(*manager);
    Patch(stored, kAdaptiveForceOffset, (uint8_t)1);
    ReadObjectBytes(*manager, stored);
    ASSERT_TRUE(manager->GetEnableAdaptiveForce());
    // A collider without a body gives a static actor, which is enough to make the scene count as
    // occupied.
    BoxCollider& box = Place<BoxCollider>("Keeps the scene", Vector3f(0, 0, 0));
    PhysicsKitScene* before = GetPhysicsScene();
    PhysicsManager::RecreateSceneIfEmpty();
    EXPECT_EQ(GetPhysicsScene(), before);
    EXPECT_EQ(GetPhysicsScene()->getFlags() & eADAPTIVE_FORCE, 0u);
    DestroyObjectHighLevel(box.GetGameObject());
    PhysicsManager::RecreateSceneIfEmpty();
    // Looks at the flag and not at the pointer, because a new scene could be placed at the address
    // of the old one.
    EXPECT_NE(GetPhysicsScene()->getFlags() & eADAPTIVE_FORCE, 0u);
    EXPECT_EQ(GetPhysicsScene()->getNbActors(1 | 2), 0);
    // Back to the start-up scene for the tests after this one.
    DestroyPhysicsScene();
    CreatePhysicsScene(false);
    manager->OnAfterLoad(0);
}

TEST_F(PhysicsManagerSettings, MaterialsApplyClampedBouncinessAndTheDefaultMaterialReachesTheKit)
{
    PhysicMaterial* material = MakeLiveObject<PhysicMaterial>();
    std::vector<uint8_t> stored = WriteObjectBytes(*material);
    // After the name: dynamic and static friction, bounciness.
    const size_t bounciness = stored.size() - 32;
    for (float value : {1.5f, -0.2f})
    {
        Patch(stored, bounciness, value);
        ReadObjectBytes(*material, stored);
        material->OnAfterLoad(0);
        // The component keeps the value as stored, and the limit to 0..1 applies only to what the
        // kit gets: 1.5 becomes 1 and -0.2 becomes 0.
        EXPECT_FLOAT_EQ(material->GetBounciness(), value);
        ASSERT_NE(material->GetKitMaterial(), nullptr);
        EXPECT_FLOAT_EQ(material->GetKitMaterial()->getRestitution(), value > 1 ? 1.0f : 0.0f);
    }
    PhysicsKitMaterial* first = GetPxPhysics()->getMaterial(0);
    EXPECT_FLOAT_EQ(first->getStaticFriction(), 0.6f) << "no default material: the plain default";
    Patch(stored, bounciness - 8, 0.25f);
    ReadObjectBytes(*material, stored);
    manager->SetDefaultMaterial(material);
    // Material 0 keeps its identity and takes over the values, so the pointer fetched before still
    // shows the change.
    manager->ApplyDefaultMaterial();
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.25f);
    material->OnAfterLoad(0);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.25f);

    PhysicMaterial* refused = MakeLiveObject<PhysicMaterial>();
    GetPxPhysics()->failNextMaterials(1);
    {
        ConsoleCapture console;
        refused->OnAfterLoad(0);
        EXPECT_NE(console.Text().find("Could not create Material. Maybe you have too many materials in your scene. "
                                      "Only 65535 are allowed."),
                  std::string::npos)
            << console.Text();
    }
    EXPECT_EQ(refused->GetKitMaterial(), nullptr);
    // The default is withdrawn and applied again before the material is destroyed, so that the
    // manager does not go on referring to it and later tests find the plain default.
    manager->SetDefaultMaterial(nullptr);
    manager->ApplyDefaultMaterial();
    DestroySingleObject(refused);
    DestroySingleObject(material);
}

TEST_F(PhysicsManagerSettings, AKitThatFailsToStartLeavesEveryOperationANoOp)
{
    CleanupPhysics();
    // Arms a failure for the next start alone, so the second InitializePhysics below succeeds.
    PhysicsKitFailNextFoundation();
    {
        ConsoleCapture console;
        InitializePhysics();
        EXPECT_NE(console.Text().find("Couldn't load physics"), std::string::npos) << console.Text();
    }
    EXPECT_EQ(GetPhysicsScene(), nullptr);
    EXPECT_EQ(GetPxPhysics(), nullptr);
    BoxCollider& box = Place<BoxCollider>("No kit", Vector3f(0, 0, 0));
    EXPECT_EQ(box.GetShape(), nullptr);
    RaycastHit hit;
    EXPECT_FALSE(manager->Raycast(Vector3f(0, 0, -5), Vector3f(0, 0, 1), hit, ~0u, 10.0f));
    EXPECT_TRUE(manager->OverlapSphere(Vector3f(0, 0, 0), 1.0f, ~0u).empty());
    // Without a kit the setter has no effect: the offset stays at 0.01 and does not become 0.5.
    manager->SetDefaultContactOffset(0.5f);
    EXPECT_FLOAT_EQ(manager->GetDefaultContactOffset(), 0.01f);
    PhysicsManager::RecreateSceneIfEmpty();
    // The box goes while there is still no kit, so its removal must cope with having no shape.
    DestroyObjectHighLevel(box.GetGameObject());
    InitializePhysics();
    ASSERT_NE(GetPhysicsScene(), nullptr);
    manager->OnAfterLoad(0);
}

TEST_F(PhysicsManagerSettings, HostileStoredValuesStayInTheirBounds)
{
    const std::vector<uint8_t> original = WriteObjectBytes(*manager);
    struct Case
    {
        const char* what;
        uint32_t rows;     // the matrix's stored row count
        size_t rowsGiven;  // how many rows the bytes really hold
    } cases[] = {
        {"a count far past the bytes", 0xFFFFFFF0u, 2},
        {"more rows than layers", 40, 40},
        {"no rows", 0, 0},
    };
    for (const Case& c : cases)
    {
        // Keeps the 44 bytes before the matrix, then adds a count and the real rows, all bits set.
        // In the first case the count claims billions of rows while the data ends after 8 bytes.
        std::vector<uint8_t> stored(original.begin(), original.begin() + kMatrixCountOffset);
        stored.resize(kMatrixCountOffset + 4 + 4 * c.rowsGiven, 0xFF);
        Patch(stored, kMatrixCountOffset, c.rows);
        Patch(stored, kIterationsOffset, -5);
        ConsoleCapture console;
        ReadObjectBytes(*manager, stored);
        manager->CheckConsistency();
        manager->OnAfterLoad(0);
        // The allowed size follows the rows really present, or 32 if that is more: 32, 40 and 32
        // for the three cases.
        EXPECT_LE(manager->GetLayerCollisionMatrix().size(), std::max<size_t>(c.rowsGiven, 32)) << c.what;
        EXPECT_GE(manager->GetSolverIterationCount(), 1) << c.what;
        // Every layer pair still has an answer.
        for (int a = 0; a < 32; ++a)
            for (int b = 0; b < 32; ++b)
                manager->IsLayerCollisionIgnored(a, b);
        manager->Reset();
        // At least 32 rows and not exactly 32, since the case with 40 rows may keep them all.
        EXPECT_EQ(manager->GetLayerCollisionMatrix().size() >= 32u, true) << c.what;
    }
}
