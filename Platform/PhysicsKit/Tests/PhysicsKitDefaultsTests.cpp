/*
 * Hands the kit unmodified callback objects for memory, errors, streams, query filtering and
 * character controllers. The allocator and error tests call their object directly and need no
 * scene; the others use a fixture that opens one and records error reports as text. The filter
 * test runs one query with and without the callback, while the rest check against fixed
 * expectations.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitCharacter.h"
#include "Platform/PhysicsKit/Tests/PhysicsKitTestSupport.h"

// A caller may hand the kit any of its callback interfaces as it is: each
// then does what the kit does stand-alone, so these tests drive the kit with
// the interfaces themselves and compare with the answers without them.

namespace
{
class RecordingErrors : public PhysicsKitErrorCallback
{
public:
    void reportError(int code, const char* message, const char*, int) override
    {
        // message must not be null, as it is appended to a std::string.
        lines.push_back(std::to_string(code) + " " + message);
    }
    std::vector<std::string> lines;
};

class PhysicsKitDefaults : public PhysicsKitSceneTest<RecordingErrors>
{
protected:
    void SetUp() override { OpenScene(PhysicsKitSceneDesc()); }
};
}  // namespace

TEST(PhysicsKitDefaultsAllocator, BlocksAreAlignedAndUsableAndAnImpossibleSizeIsNull)
{
    PhysicsKitAllocatorCallback allocator;
    // 15, 16 and 17 surround the alignment of 16, and size 0 must still give a block that can be
    // freed.
    for (size_t size : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(1000), size_t(1) << 20})
    {
        void* block = allocator.allocate(size, "test", __FILE__, __LINE__);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
        std::memset(block, 0xab, size);
        allocator.deallocate(block);
    }
    allocator.deallocate(nullptr);
    EXPECT_EQ(allocator.allocate(SIZE_MAX, "test", __FILE__, __LINE__), nullptr);
    // This size is already a multiple of 16, so rounding up leaves it alone, but adding 16 bytes
    // more would wrap to 0. The answer must be null, not a tiny block.
    EXPECT_EQ(allocator.allocate(SIZE_MAX - 15, "test", __FILE__, __LINE__), nullptr);
}

TEST(PhysicsKitDefaultsErrors, EachReportIsOneLineOnStandardError)
{
    PhysicsKitErrorCallback errors;
    // Capturing must start before the reports. The whole text is compared, so a stray line fails,
    // and a null message or file prints as empty.
    testing::internal::CaptureStderr();
    errors.reportError(eINVALID_PARAMETER, "the mass is negative", "Scene.cpp", 12);
    errors.reportError(eOUT_OF_MEMORY, nullptr, nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PhysicsKit error 4: the mass is negative (Scene.cpp:12)\nPhysicsKit error 16:  (:0)\n");
}

TEST_F(PhysicsKitDefaults, ClosedStreamsFailCookingAndMeshCreation)
{
    PhysicsKitCooking* cooking =
        PhysicsKitCreateCooking(*foundation, PhysicsKitCookingParams(PhysicsKitTolerancesScale()));
    // Four points not in one plane and indices within 0 to 3 give the cooker nothing to object to,
    // so a refusal comes from the stream.
    const PhysicsKitVec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    const uint16_t triangles[] = {0, 2, 1, 0, 1, 3};
    PhysicsKitTriangleMeshDesc mesh;
    mesh.points = {4, sizeof(PhysicsKitVec3), points};
    mesh.triangles = {2, 6, triangles};
    mesh.flags = e16_BIT_INDICES;
    PhysicsKitConvexMeshDesc hull;
    hull.points = {4, sizeof(PhysicsKitVec3), points};
    PhysicsKitOutputStream closedOut;
    EXPECT_FALSE(cooking->cookTriangleMesh(mesh, closedOut));
    EXPECT_FALSE(cooking->cookConvexMesh(hull, closedOut));
    cooking->release();

    PhysicsKitInputData closedIn;
    // Taken after the cooking calls, so that their reports don't count.
    const size_t reportsBefore = errors.lines.size();
    EXPECT_EQ(physics->createTriangleMesh(closedIn), nullptr);
    EXPECT_EQ(physics->createConvexMesh(closedIn), nullptr);
    EXPECT_EQ(errors.lines.size(), reportsBefore + 2) << "each refusal is reported";
}

TEST_F(PhysicsKitDefaults, QueryFilterLeftAsItIsAnswersAsNoFilter)
{
    // The boxes reach 1 to each side of their centre, so the ray meets the nearer at 4 - 1 = 3 and
    // the other at 7.
    for (float z : {4.0f, 8.0f})
    {
        PhysicsKitRigidStatic* actor = physics->createRigidStatic({{0, 0, 0, 1}, {0, 0, z}});
        actor->createShape(PhysicsKitGeometry::Box({1, 1, 1}), material, eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
        scene->addActor(*actor);
    }
    PhysicsKitQueryHit touches[4];
    PhysicsKitHitCallback without(touches, 4);
    ASSERT_TRUE(scene->raycast({0, 0, 0}, {0, 0, 1}, 100.0f, without, eDISTANCE, PhysicsKitQueryFilterData(), nullptr));

    PhysicsKitQueryFilterCallback plain;
    PhysicsKitQueryFilterData filter;
    // Requests both filter stages; if either answer dropped the near box, the distance would not
    // be 3.
    filter.flags |= ePREFILTER | ePOSTFILTER;
    PhysicsKitHitCallback with(touches, 4);
    ASSERT_TRUE(scene->raycast({0, 0, 0}, {0, 0, 1}, 100.0f, with, eDISTANCE, filter, &plain));
    EXPECT_FLOAT_EQ(with.block.distance, without.block.distance);
    EXPECT_FLOAT_EQ(with.block.distance, 3.0f);
    EXPECT_EQ(with.block.actor, without.block.actor);
}

TEST_F(PhysicsKitDefaults, ControllerCallbacksLeftAsTheyAreLetControllersBlockEachOther)
{
    PhysicsKitControllerManager* manager = PhysicsKitCreateControllerManager(*scene);
    PhysicsKitCapsuleControllerDesc desc;
    desc.radius = 0.5f;
    desc.height = 1.0f;
    desc.material = material;
    PhysicsKitUserControllerHitReport report;
    // Passed by address, like plain below, so both must live until the manager is released.
    desc.reportCallback = &report;
    // With a radius of 0.5 each, the capsules touch when mover's centre reaches x = 2; unblocked,
    // it would end at 4.
    desc.position = {0, 1, 0};
    PhysicsKitController* mover = manager->createController(desc);
    desc.position = {3, 1, 0};
    PhysicsKitController* standing = manager->createController(desc);
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(standing, nullptr);

    PhysicsKitControllerFilterCallback plain;
    PhysicsKitControllerFilters filters;
    filters.cctFilterCallback = &plain;
    EXPECT_NE(mover->move({4, 0, 0}, 0.0f, 1.0f / 60.0f, filters) & eCOLLISION_SIDES, 0u);
    EXPECT_LT(mover->getPosition().x, 2.0);
    manager->release();
}
