/*
 * Checks the 2D physics settings object and the physics material: their defaults, the limits
 * CheckConsistency enforces, their stored form, and how their values reach Box2D. The world tests
 * change the fixture's settings object, call OnAfterLoad or RecreateCollider to carry the change
 * over, and then read the result back from the Box2D world or a fixture through Box2DAdapter. The
 * storage tests write an object to bytes, describe its layout with a type tree, alter one of the
 * two, and read the bytes back through that tree, which is how data from older layouts is
 * imitated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<uint8_t> WriteBytes(Object& object)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { object.VirtualTransferStreamWrite(transfer); });
}

// Reads bytes into the object by following the tree rather than the object's current layout. The
// tree must describe how the bytes were laid out, but its field names may differ from today's; the
// storage tests depend on that.
void SafeRead(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 16);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    object.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
}

// Only the layout is recorded here, not the object's values, so one tree serves for several byte
// streams written by objects of the same type.
TypeTree TreeOf(Object& object)
{
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &object, 0);
    object.VirtualTransferTypeTree(generate);
    return tree;
}
}  // namespace

using Physics2DSettingsTest = Physics2DWorldTest;

TEST_F(Physics2DSettingsTest, DefaultsAndTheLibraryValuesTheyBecome)
{
    EXPECT_EQ(settings->GetGravity(), Vector2f(0.0f, -9.81f));
    EXPECT_EQ(settings->GetVelocityIterations(), 8);
    EXPECT_EQ(settings->GetPositionIterations(), 3);
    EXPECT_TRUE(settings->GetRaycastsHitTriggers());
    EXPECT_TRUE(settings->GetRaycastsStartInColliders());
    EXPECT_FALSE(settings->GetChangeStopsCallbacks());
    ASSERT_EQ(settings->GetLayerCollisionMatrix().size(), 32u);
    // A set bit means the two layers collide, so full rows ignore no pair, and the query for
    // layers 3 and 17 below must be false.
    for (uint32_t row : settings->GetLayerCollisionMatrix())
        EXPECT_EQ(row, 0xFFFFFFFFu);
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(3, 17));
    EXPECT_EQ(Box2DAdapter::GetGravity(GetBox2DWorld()), Vector2f(0.0f, -9.81f));

    // Degrees reach the library as radians.
    float values[Physics2DSettings::kTuningCount];
    // The angles are stored in degrees: 8 degrees become 8 * pi / 180 = 0.1396, 360 become 6.2832
    // and 2 become 0.0349. Speeds along a line are passed on unchanged.
    settings->GetBox2DTuningValues(values);
    EXPECT_FLOAT_EQ(values[Physics2DSettings::kMaxAngularCorrection], 0.13962634f);
    EXPECT_FLOAT_EQ(values[Physics2DSettings::kMaxRotationSpeed], 6.2831855f);
    EXPECT_FLOAT_EQ(values[Physics2DSettings::kMaxRotationSpeed] * values[Physics2DSettings::kMaxRotationSpeed],
                    39.47842f);
    EXPECT_FLOAT_EQ(values[Physics2DSettings::kAngularSleepTolerance], 0.034906585f);
    EXPECT_FLOAT_EQ(values[Physics2DSettings::kMaxTranslationSpeed], 100.0f);
}

TEST_F(Physics2DSettingsTest, TheLibraryHonoursOnlyTheThresholdAndThePolygonRadius)
{
    struct Case
    {
        Box2DAdapter::TuningValue value;
        bool honoured;
        float libraryValue;
    };
    // The two honoured rows expect the values that come from the settings' defaults. The other
    // rows expect constants of the library, which stay as they are whatever the settings say.
    const Case cases[] = {
        {Box2DAdapter::kVelocityThreshold, true, 1.0f},
        {Box2DAdapter::kMaxLinearCorrection, false, 0.2f},
        {Box2DAdapter::kMaxAngularCorrection, false, 0.13962634f},
        {Box2DAdapter::kMaxTranslation, false, 2.0f},
        {Box2DAdapter::kMaxRotation, false, 1.5707964f},
        {Box2DAdapter::kPolygonRadius, true, 0.01f},
        {Box2DAdapter::kBaumgarte, false, 0.2f},
        {Box2DAdapter::kTimeOfImpactBaumgarte, false, 0.75f},
        {Box2DAdapter::kTimeToSleep, false, 0.5f},
        {Box2DAdapter::kLinearSleepTolerance, false, 0.01f},
        {Box2DAdapter::kAngularSleepTolerance, false, 0.034906585f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Box2DAdapter::IsTuningValueHonoured(c.value), c.honoured) << c.value;
        EXPECT_FLOAT_EQ(Box2DAdapter::GetLibraryTuningValue(c.value), c.libraryValue) << c.value;
    }

    // The threshold reaches existing fixtures; the radius only shapes built later.
    BoxCollider2D& first = Add<BoxCollider2D>(MakeObject("first"), "BoxCollider2D");
    ASSERT_EQ(first.GetFixtureCount(), 1);
    // The 0.01 is the default minimum penetration for penalty, which the adapter uses as the
    // radius of polygon shapes.
    EXPECT_FLOAT_EQ(Box2DAdapter::GetFixtureShape(first.GetFixture(0)).radius, 0.01f);
    settings->SetTuning(Physics2DSettings::kVelocityThreshold, 3.0f);
    settings->SetTuning(Physics2DSettings::kMinPenetrationForPenalty, 0.02f);
    settings->OnAfterLoad(0);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetRestitutionThreshold(first.GetFixture(0)), 3.0f);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetFixtureShape(first.GetFixture(0)).radius, 0.01f);
    // Built after the change, so this box must show both new values, while the first one above
    // kept its old radius of 0.01.
    BoxCollider2D& second = Add<BoxCollider2D>(MakeObject("second", Vector3f(5, 0, 0)), "BoxCollider2D");
    ASSERT_EQ(second.GetFixtureCount(), 1);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetFixtureShape(second.GetFixture(0)).radius, 0.02f);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetRestitutionThreshold(second.GetFixture(0)), 3.0f);
    settings->Reset();
}

TEST_F(Physics2DSettingsTest, ConsistencyClampsAndReplacesNaN)
{
    struct Case
    {
        Physics2DSettings::Tuning value;
        float stored;
        float expected;
    };
    // Values outside a field's range move to the nearest bound, so 5e6 becomes 1000000 and -1
    // becomes 0.0001. NaN has no nearest bound and gets a fixed value of that field instead, such
    // as 2 degrees for the angular sleep tolerance. A value already in range, like 0.3, must come
    // back exactly.
    const Case cases[] = {
        {Physics2DSettings::kVelocityThreshold, 0.0f, 0.0001f},
        {Physics2DSettings::kMaxTranslationSpeed, 5e6f, 1000000.0f},
        {Physics2DSettings::kMaxRotationSpeed, -1.0f, 0.0001f},
        {Physics2DSettings::kMinPenetrationForPenalty, 2.0f, 1.0f},
        {Physics2DSettings::kMinPenetrationForPenalty, 0.0f, 0.0001f},
        {Physics2DSettings::kTimeToSleep, 0.3f, 0.3f},
        {Physics2DSettings::kBaumgarteScale, kNaN, 0.2f},
        {Physics2DSettings::kAngularSleepTolerance, kNaN, 2.0f},
        {Physics2DSettings::kMinPenetrationForPenalty, kNaN, 0.01f},
    };
    for (const Case& c : cases)
    {
        settings->SetTuning(c.value, c.stored);
        settings->CheckConsistency();
        EXPECT_EQ(settings->GetTuning(c.value), c.expected) << c.value << " " << c.stored;
    }
    // Zero and negative counts both rise to 1, so the solver runs at least one iteration of each
    // kind.
    settings->SetVelocityIterations(0);
    settings->SetPositionIterations(-4);
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetVelocityIterations(), 1);
    EXPECT_EQ(settings->GetPositionIterations(), 1);
}

TEST_F(Physics2DSettingsTest, LayerQueriesOutsideTheMatrixAreReported)
{
    // The capture must exist before the queries, as it is what collects their errors. Each call
    // has one bad layer, too high in the second argument or negative in the first, and each must
    // log once and answer false.
    BaseClassesLogCapture log;
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(3, 40));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(-1, 2));
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0], "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31");
}

TEST_F(Physics2DSettingsTest, TheOldCallbackSwitchNameIsReadAsTheNewOne)
{
    Physics2DSettings* stored = MakeLiveObject<Physics2DSettings>();
    stored->Reset();
    // Written with the switch set under its old name.
    TypeTree tree = TreeOf(*stored);
    // Only the name in the tree changes, so the bytes keep their layout and the reader has to
    // match the old name to the current field.
    tree.SetFieldName(tree.Root().FindByPath("m_ChangeStopsCallbacks"), "m_DeleteStopsCallbacks");
    Physics2DSettings* source = MakeLiveObject<Physics2DSettings>();
    Physics2DSettings* read = MakeLiveObject<Physics2DSettings>();
    // The order matters: the same object is read twice, so after the first pass it holds true, and
    // a reader that skipped the renamed field would fail on the second.
    for (bool value : {true, false})
    {
        // The stream bytes carry the switch at the same place.
        source->Reset();
        std::vector<uint8_t> bytes = WriteBytes(*source);
        // Three switches and a pad byte before the matrix's count and rows.
        const size_t at = bytes.size() - 4 * 32 - 4 - 2;
        // Counting back from the end, 128 bytes of rows, 4 of count and 1 of padding come after
        // the last switch, which puts it 134 bytes before the end. This holds only while the
        // matrix has 32 rows and is written last.
        bytes[at] = value ? 1 : 0;
        SafeRead(*read, tree, bytes);
        EXPECT_EQ(read->GetChangeStopsCallbacks(), value);
    }
    DestroySingleObject(stored);
    DestroySingleObject(source);
    DestroySingleObject(read);
}

TEST_F(Physics2DSettingsTest, ResetFillsMissingMatrixRowsAndKeepsStoredOnes)
{
    Physics2DSettings* stored = MakeLiveObject<Physics2DSettings>();
    std::vector<uint8_t> bytes = WriteBytes(*stored);
    // Cut the matrix to three rows, the second of which lets nothing collide.
    const size_t matrixAt = bytes.size() - 4 * 32 - 4;
    // Keeps the 4-byte count and three 4-byte rows, and drops the other 29 rows.
    bytes.resize(matrixAt + 4 + 3 * 4);
    // The count is stored low byte first and was 32, so its upper bytes are already zero and
    // writing one byte is enough.
    bytes[matrixAt] = 3;
    // The first 4 skips the count and the second skips row 0, so this clears row 1.
    for (int i = 0; i < 4; ++i)
        bytes[matrixAt + 4 + 4 + (size_t)i] = 0;
    SafeRead(*stored, TreeOf(*stored), bytes);
    ASSERT_EQ(stored->GetLayerCollisionMatrix().size(), 3u);
    stored->Reset();
    ASSERT_EQ(stored->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_EQ(stored->GetLayerCollisionMatrix()[1], 0u);
    EXPECT_EQ(stored->GetLayerCollisionMatrix()[31], 0xFFFFFFFFu);
    // Row 5 was filled in with all bits set, yet the pair is ignored because the answer comes from
    // the row of the first layer, 1.
    EXPECT_TRUE(stored->GetIgnoreLayerCollision(1, 5));
    DestroySingleObject(stored);
}

TEST_F(Physics2DSettingsTest, ANewGravityWakesSleepingBodiesButZeroGravityDoesNot)
{
    Rigidbody2D& body = Add<Rigidbody2D>(MakeObject("body"), "Rigidbody2D");
    Rigidbody2D& floating = Add<Rigidbody2D>(MakeObject("floating", Vector3f(5, 0, 0)), "Rigidbody2D");
    // Gravity cannot move a body with a gravity scale of zero, so no change of gravity should wake
    // it.
    floating.SetGravityScale(0.0f);
    for (Vector2f gravity : {Vector2f(0, 0), Vector2f(1, -3)})
    {
        // Both bodies are put to sleep again on each pass, so a wake-up seen below can only come
        // from that pass's gravity.
        Box2DAdapter::SetAwake(body.GetBody(), false);
        Box2DAdapter::SetAwake(floating.GetBody(), false);
        settings->SetGravity(gravity);
        settings->OnAfterLoad(0);
        EXPECT_EQ(body.IsSleeping(), gravity == Vector2f(0, 0));
        EXPECT_TRUE(floating.IsSleeping());
        EXPECT_EQ(Box2DAdapter::GetGravity(GetBox2DWorld()), gravity);
    }
}

TEST(Physics2DMaterial, ConsistencyClampsAndReplacesNaN)
{
    // This test uses no world fixture, so it must set up the engine classes itself before it
    // creates an object.
    EnsureEngineClassesInitialized();
    PhysicsMaterial2D* material = MakeLiveObject<PhysicsMaterial2D>();
    struct Case
    {
        float friction, bounciness, expectedFriction, expectedBounciness;
    };
    // Friction may not fall below 0 and bounciness may not exceed 100000. NaN turns into 0.4 and
    // 0, the same values Reset gives.
    const Case cases[] = {
        {-1.0f, 200000.0f, 0.0f, 100000.0f},
        {0.9f, 0.5f, 0.9f, 0.5f},
        {kNaN, kNaN, 0.4f, 0.0f},
    };
    for (const Case& c : cases)
    {
        material->SetFriction(c.friction);
        material->SetBounciness(c.bounciness);
        material->CheckConsistency();
        EXPECT_EQ(material->GetFriction(), c.expectedFriction);
        EXPECT_EQ(material->GetBounciness(), c.expectedBounciness);
    }
    material->Reset();
    EXPECT_EQ(material->GetFriction(), 0.4f);
    EXPECT_EQ(material->GetBounciness(), 0.0f);
    DestroySingleObject(material);
}

TEST_F(Physics2DSettingsTest, FixturesTakeTheMaterialThenTheDefaultThenTheBuiltInValues)
{
    PhysicsMaterial2D* own = MakeLiveObject<PhysicsMaterial2D>();
    own->SetFriction(0.9f);
    own->SetBounciness(0.5f);
    PhysicsMaterial2D* fallback = MakeLiveObject<PhysicsMaterial2D>();
    fallback->SetFriction(0.1f);
    fallback->SetBounciness(0.25f);
    BoxCollider2D& box = Add<BoxCollider2D>(MakeObject("box"), "BoxCollider2D");
    ASSERT_EQ(box.GetFixtureCount(), 1);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetFriction(box.GetFixture(0)), 0.4f);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetRestitution(box.GetFixture(0)), 0.0f);
    settings->SetDefaultMaterial(fallback);
    // The collider is rebuilt after each change of material, because the checks read the friction
    // and restitution its new fixture was given.
    box.RecreateCollider(false, nullptr);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetFriction(box.GetFixture(0)), 0.1f);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetRestitution(box.GetFixture(0)), 0.25f);
    box.SetMaterial(own);
    box.RecreateCollider(false, nullptr);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetFriction(box.GetFixture(0)), 0.9f);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetRestitution(box.GetFixture(0)), 0.5f);
    // A reference that no longer resolves falls back again.
    DestroySingleObject(own);
    box.RecreateCollider(false, nullptr);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetFriction(box.GetFixture(0)), 0.1f);
    // The default is cleared before its material is destroyed, so the settings are not left
    // referring to a dead object.
    settings->SetDefaultMaterial(nullptr);
    DestroySingleObject(fallback);
}
