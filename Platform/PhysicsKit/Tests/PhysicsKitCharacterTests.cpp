/*
 * Moves capsule controllers through a small scene and checks where each move ends, which collision
 * flags it answers and which hits it reports. The fixture builds the scene for each test: a
 * controller manager and a floor whose top is y = 0. Tests add static boxes as steps, ramps, walls
 * or ceilings, create a capsule from a shared valid description, changed where a case needs it,
 * and move it by explicit displacements. Expected positions are worked out from the box faces, the
 * capsule's radius and the contact offset. Loops over cases release their controller and added
 * actor at the end of each pass, so the next case starts on a clear floor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKitCharacter.h"
#include "Platform/PhysicsKit/Tests/PhysicsKitTestSupport.h"

namespace
{
// Keeps a copy of each shape and controller hit in arrival order. Nothing clears the lists between
// moves, so a test that counts entries counts them since its start.
struct RecordedHits : PhysicsKitUserControllerHitReport
{
    void onShapeHit(const PhysicsKitControllerShapeHit& hit) override { shapes.push_back(hit); }
    void onControllerHit(const PhysicsKitControllersHit& hit) override { controllers.push_back(hit); }
    void onObstacleHit(const PhysicsKitControllerHit&) override {}
    std::vector<PhysicsKitControllerShapeHit> shapes;
    std::vector<PhysicsKitControllersHit> controllers;
};

// Gives one fixed answer for every pair of controllers. With answer set to false the controllers
// pass through each other.
struct AnswerFilter : PhysicsKitControllerFilterCallback
{
    bool filter(const PhysicsKitController&, const PhysicsKitController&) override { return answer; }
    bool answer = true;
};

// Serves as the contact offset: the gap a controller keeps from what blocks it, so expected
// stopping positions subtract it along with the radius.
constexpr float kSkin = 0.08f;
constexpr float kRadius = 0.3f;
// Length of the straight part between the two round ends, not the full height, which is 1.4 + 2 *
// 0.3 = 2.0.
constexpr float kCylinder = 1.4f;
// The capsule's centre when it stands on the floor at y = 0.
constexpr double kStandingY = kCylinder * 0.5 + kRadius + kSkin;

// The report and filter records are fixture members because controllers keep a pointer to the
// report: members are destroyed after TearDown, so they outlast the manager.
class PhysicsKitCharacter : public PhysicsKitSceneTest<>
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper returns from that helper alone; the wrapper makes
        // SetUp stop too, before it uses a scene that failed to open.
        ASSERT_NO_FATAL_FAILURE(OpenScene(KeepAllSceneDesc()));
        manager = PhysicsKitCreateControllerManager(*scene);
        // Half a unit thick each way and centred at -0.5, which puts the top face at y = 0.
        floor = AddBox({50.0f, 0.5f, 50.0f}, {0.0f, -0.5f, 0.0f});
    }
    void TearDown() override
    {
        // The manager was created from the scene, so it is released while the scene still exists.
        manager->release();
        PhysicsKitSceneTest::TearDown();
    }

    // Takes half extents and the box's centre, so a box standing on the floor needs a centre y
    // equal to its half height. The returned shape leads back to its actor, which is how callers
    // release the box.
    PhysicsKitShape* AddBox(const PhysicsKitVec3& halfExtents, const PhysicsKitVec3& at,
                            const PhysicsKitQuat& rotation = {0, 0, 0, 1})
    {
        PhysicsKitRigidStatic* actor = physics->createRigidStatic({rotation, at});
        PhysicsKitShape* shape =
            actor->createShape(PhysicsKitGeometry::Box(halfExtents), material, eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
        scene->addActor(*actor);
        return shape;
    }

    // A valid description of a capsule standing at the given x, its skin just reaching the floor.
    // Tests change single fields from here; a new radius or height also needs a new position.y to
    // keep it standing.
    PhysicsKitCapsuleControllerDesc Desc(double x = 0.0)
    {
        PhysicsKitCapsuleControllerDesc desc;
        desc.position = {x, kStandingY, 0.0};
        // The limit is the cosine of the steepest angle, about 0.707 for 45 degrees, so a steeper
        // slope has a smaller value.
        desc.slopeLimit = std::cos(45.0f / 360.0f * 2.0f * 3.1415927f);
        desc.contactOffset = kSkin;
        desc.stepOffset = 0.3f;
        desc.material = material;
        desc.radius = kRadius;
        desc.height = kCylinder;
        desc.reportCallback = &hits;
        return desc;
    }

    // Walks along +X in small moves with a little gravity in each; answers the last move's flags.
    uint32_t Walk(PhysicsKitController& controller, int moves, float step = 0.05f)
    {
        uint32_t flags = 0;
        // The flags are overwritten each time, so a collision in an earlier move does not show.
        // Forty moves of 0.05 ask for 2.0 along X in total.
        for (int i = 0; i < moves; ++i)
            flags = controller.move({step, -0.02f, 0.0f}, 0.001f, 0.02f, filters);
        return flags;
    }

    RecordedHits hits;
    PhysicsKitControllerFilters filters;
    PhysicsKitControllerManager* manager = nullptr;
    PhysicsKitShape* floor = nullptr;
};

// Placed closer to the floor than its contact offset, a controller walking
// on the level stays at the height it was placed at: its first move is not
// a lift to the offset, which would show in that move's velocity.
TEST_F(PhysicsKitCharacter, AControllerPlacedInsideItsContactOffsetIsNotLiftedByAMove)
{
    PhysicsKitCapsuleControllerDesc desc = Desc();
    // Three quarters of the skin lower than standing: 1.08 - 0.06 = 1.02, a gap of 0.02 to the
    // floor instead of 0.08.
    const double placed = kStandingY - kSkin * 0.75;
    desc.position.y = placed;
    PhysicsKitController* controller = manager->createController(desc);
    ASSERT_NE(controller, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // No vertical displacement is asked for, so a change in y could come only from the
        // controller's own correction.
        controller->move({0.05f, 0.0f, 0.0f}, 0.001f, 0.02f, filters);
        EXPECT_NEAR(controller->getPosition().y, placed, 1e-4);
    }
    EXPECT_NEAR(controller->getPosition().x, 0.15, 1e-3);
    controller->release();
}

// The step offset is 0.3, and the two heights lie just under and just over it.
TEST_F(PhysicsKitCharacter, StepsUpToTheStepOffsetAndNoHigher)
{
    struct Case
    {
        float height;
        bool climbed;
    };
    for (const Case& c : {Case{0.25f, true}, Case{0.35f, false}})
    {
        SCOPED_TRACE(c.height);
        // Centred at x = 3 with half width 2, the step has its face at x = 1 and its top at
        // c.height.
        PhysicsKitShape* step = AddBox({2.0f, c.height * 0.5f, 5.0f}, {3.0f, c.height * 0.5f, 0.0f});
        PhysicsKitController* controller = manager->createController(Desc());
        ASSERT_NE(controller, nullptr);
        const uint32_t flags = Walk(*controller, 40);
        const PhysicsKitExtendedVec3 p = controller->getPosition();
        if (c.climbed)
        {
            // On top of the 0.25 step the centre is at 1.08 + 0.25 = 1.33, and the full 2.0 of
            // travel is kept: climbing costs no forward distance.
            EXPECT_NEAR(p.y, kStandingY + c.height, 0.01);
            EXPECT_NEAR(p.x, 2.0, 0.01);
            EXPECT_EQ(flags & eCOLLISION_DOWN, eCOLLISION_DOWN);
        }
        else
        {
            EXPECT_NEAR(p.y, kStandingY, 0.01);
            // Stopped at the face: within the skin of it, never into it.
            EXPECT_GE(p.x, 1.0 - kRadius - kSkin - 0.01);
            EXPECT_LE(p.x, 1.0 - kRadius + 1e-4);
            // Compared whole rather than masked, so a stray upward flag fails as well.
            EXPECT_EQ(flags, (uint32_t)(eCOLLISION_SIDES | eCOLLISION_DOWN));
        }
        controller->release();
        step->getActor()->release();
    }
}

// The skin holds across the motion too: a capsule walking into a step too
// high for it, or grazing a step's edge, stops outside it, never inside.
TEST_F(PhysicsKitCharacter, ABlockedCapsuleEndsOutsideWhatBlocksIt)
{
    struct Case
    {
        float radius, stepHeight;
    };
    // Every step is higher than the 0.3 step offset. They differ in where the edge meets the
    // capsule: the lower round end's centre is at radius + skin, 0.38 for the small capsule, so a
    // 0.35 edge meets the round part and a 0.45 one the straight side. For radius 0.5 that centre
    // is at 0.58, just under the 0.6 edge.
    for (const Case& c : {Case{0.5f, 0.6f}, Case{kRadius, 0.35f}, Case{kRadius, 0.45f}})
    {
        SCOPED_TRACE(std::to_string(c.radius) + " " + std::to_string(c.stepHeight));
        PhysicsKitShape* step = AddBox({2.0f, c.stepHeight * 0.5f, 5.0f}, {3.0f, c.stepHeight * 0.5f, 0.0f});
        PhysicsKitCapsuleControllerDesc desc = Desc();
        desc.radius = c.radius;
        // The shared description stands a capsule of radius 0.3; this one needs its own height,
        // 1.28 for radius 0.5.
        desc.position.y = kCylinder * 0.5 + c.radius + kSkin;
        PhysicsKitController* controller = manager->createController(desc);
        ASSERT_NE(controller, nullptr);
        for (int move = 0; move < 40; ++move)
        {
            // One move at a time, so that the checks below run after each and a brief dip into the
            // step cannot go unnoticed.
            const uint32_t flags = Walk(*controller, 1);
            const PhysicsKitExtendedVec3 p = controller->getPosition();
            ASSERT_LE(p.x, 1.0 - c.radius + 1e-4) << "move " << move;
            // The real capsule overlaps nothing: not the step, not the floor.
            PhysicsKitHitCallback touching(nullptr, 0);
            PhysicsKitQueryFilterData data;
            // Limits the overlap to static actors, which the floor and the step are.
            data.flags = eSTATIC;
            // The quaternion (0, 0, s, s) is a quarter turn about Z, which stands a capsule lying
            // along X upright.
            const float s = std::sqrt(0.5f);
            // The radius is 2 mm smaller than the real one, so that mere touching or rounding does
            // not count as overlap.
            ASSERT_FALSE(scene->overlap(PhysicsKitGeometry::Capsule(c.radius - 2e-3f, kCylinder * 0.5f),
                                        {{0, 0, s, s}, {(float)p.x, (float)p.y, (float)p.z}}, touching, data, nullptr))
                << "move " << move << " at " << p.x << ", " << p.y;
            // Only the last move must show the block: by then the capsule has been asked to go
            // 2.0, well past the face, so it must be pressed against it.
            if (move == 39)
            {
                EXPECT_EQ(flags & eCOLLISION_SIDES, eCOLLISION_SIDES);
                EXPECT_NEAR(p.y, desc.position.y, 0.01);
                EXPECT_GE(p.x, 1.0 - c.radius - kSkin - 0.02);
            }
        }
        controller->release();
        step->getActor()->release();
    }
}

// The limit is 45 degrees, and the two ramps lie 5 degrees to either side of it.
TEST_F(PhysicsKitCharacter, WalksSlopesUpToTheLimit)
{
    struct Case
    {
        float degrees;
        bool walked;
    };
    for (const Case& c : {Case{40.0f, true}, Case{50.0f, false}})
    {
        SCOPED_TRACE(c.degrees);
        const float angle = c.degrees / 360.0f * 2.0f * 3.1415927f;
        // A long box whose top face starts on the floor at x = 1 and rises along +X.
        const PhysicsKitVec3 centre{1.0f + 10.0f * std::cos(angle) + 0.5f * std::sin(angle),
                                    10.0f * std::sin(angle) - 0.5f * std::cos(angle), 0.0f};
        // The centre computed above goes 10 up the slope from the foot at (1, 0), then half the
        // thickness, 0.5, back against the surface normal (-sin, cos). The rotation is a
        // quaternion about Z, hence the half angles.
        PhysicsKitShape* ramp =
            AddBox({10.0f, 0.5f, 5.0f}, centre, {0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)});
        PhysicsKitController* controller = manager->createController(Desc());
        ASSERT_NE(controller, nullptr);
        const uint32_t flags = Walk(*controller, 60);
        const PhysicsKitExtendedVec3 p = controller->getPosition();
        if (c.walked)
        {
            EXPECT_GT(p.x, 2.0);
            // A lower bound on the climb, with the slope's rise counted from one radius past the
            // foot to leave slack. At x = 2.5 on 40 degrees it asks for more than 1.2 * 0.839,
            // about 1.0.
            EXPECT_GT(p.y - kStandingY, (p.x - 1.0 - kRadius) * std::tan(angle));
            EXPECT_EQ(flags & eCOLLISION_DOWN, eCOLLISION_DOWN);
        }
        else
        {
            // The capsule may be nudged up slightly at the foot, but it must not gain height along
            // the ramp.
            EXPECT_LT(p.y - kStandingY, 0.1);
            EXPECT_LT(p.x, 1.0);
            EXPECT_EQ(flags & eCOLLISION_SIDES, eCOLLISION_SIDES);
        }
        controller->release();
        ramp->getActor()->release();
    }
}

TEST_F(PhysicsKitCharacter, GroundAnswersBelowAWallSidesACeilingAbove)
{
    // The wall's near face is at x = 1.5. The block added next spans x from -15 to -5, clear of
    // the first part of the test.
    AddBox({0.5f, 3.0f, 5.0f}, {2.0f, 3.0f, 0.0f});
    AddBox({5.0f, 0.5f, 5.0f}, {-10.0f, 3.0f, 0.0f});
    PhysicsKitController* controller = manager->createController(Desc());
    ASSERT_NE(controller, nullptr);
    // The capsule already stands at its skin distance, so the whole 0.5 is blocked and the height
    // stays the same.
    EXPECT_EQ(controller->move({0.0f, -0.5f, 0.0f}, 0.001f, 0.02f, filters), (uint32_t)eCOLLISION_DOWN);
    EXPECT_NEAR(controller->getPosition().y, kStandingY, 1e-3);
    // Walking, the step's down pass finds the ground again: Below with Sides.
    EXPECT_EQ(controller->move({2.0f, 0.0f, 0.0f}, 0.001f, 0.02f, filters),
              (uint32_t)(eCOLLISION_SIDES | eCOLLISION_DOWN));
    // 1.5 - 0.3 - 0.08 = 1.12, well short of the 2.0 asked for.
    EXPECT_NEAR(controller->getPosition().x, 1.5 - kRadius - kSkin, 1e-3);
    // Under the ceiling block (its bottom at 2.5): a jump stops below it.
    controller->setPosition({-10.0, kStandingY, 0.0});
    EXPECT_EQ(controller->move({0.0f, 2.0f, 0.0f}, 0.001f, 0.02f, filters), (uint32_t)eCOLLISION_UP);
    // The highest centre under the ceiling is 2.5 - 0.3 - 0.7 - 0.08 = 1.42.
    EXPECT_NEAR(controller->getPosition().y, 2.5 - kRadius - kCylinder * 0.5 - kSkin, 1e-3);
    // Nothing below in open air: a fall answers no flag.
    controller->setPosition({0.0, 10.0, 0.0});
    EXPECT_EQ(controller->move({0.0f, -1.0f, 0.0f}, 0.001f, 0.02f, filters), 0u);
    // The full displacement is taken and nothing more: a move adds no gravity of its own.
    EXPECT_NEAR(controller->getPosition().y, 9.0, 1e-6);
}

// One bad component refuses the whole move: no flags, no hit report, and a position compared
// exactly because it must not change at all.
TEST_F(PhysicsKitCharacter, NonFiniteDisplacementsAreRefused)
{
    PhysicsKitController* controller = manager->createController(Desc());
    ASSERT_NE(controller, nullptr);
    for (float bad : {NAN, INFINITY, -INFINITY})
    {
        EXPECT_EQ(controller->move({bad, 0.0f, 0.0f}, 0.001f, 0.02f, filters), 0u);
        EXPECT_EQ(controller->getPosition().x, 0.0);
        EXPECT_EQ(controller->getPosition().y, kStandingY);
    }
    EXPECT_TRUE(hits.shapes.empty());
}

TEST_F(PhysicsKitCharacter, HitsNameTheShapeOrTheOtherControllerAndTheFilterLetsControllersPass)
{
    PhysicsKitController* first = manager->createController(Desc());
    PhysicsKitController* second = manager->createController(Desc(1.0));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(manager->findController(second->getActor()), second);
    // The only downward move here, stopped at once by the floor, gives exactly one shape hit.
    first->move({0.0f, -0.1f, 0.0f}, 0.001f, 0.02f, filters);
    ASSERT_EQ(hits.shapes.size(), 1u);
    EXPECT_EQ(hits.shapes[0].shape, floor);
    EXPECT_EQ(hits.shapes[0].controller, first);
    EXPECT_NEAR(hits.shapes[0].worldNormal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(hits.shapes[0].worldPos.y, 0.0, 1e-3);
    // The reported length is the distance the move asked for, not the distance travelled, which is
    // near zero here.
    EXPECT_NEAR(hits.shapes[0].length, 0.1f, 1e-6f);

    // Along +X the second capsule blocks the first, and is reported as a controller.
    first->move({1.0f, 0.0f, 0.0f}, 0.001f, 0.02f, filters);
    ASSERT_EQ(hits.controllers.size(), 1u);
    EXPECT_EQ(hits.controllers[0].other, second);
    // Two radii and one skin apart: 1.0 - 0.6 - 0.08 = 0.32.
    EXPECT_NEAR(first->getPosition().x, 1.0 - 2.0 * kRadius - kSkin, 1e-3);

    AnswerFilter pass;
    pass.answer = false;
    filters.cctFilterCallback = &pass;
    first->move({1.0f, 0.0f, 0.0f}, 0.001f, 0.02f, filters);
    // With the filter answering false the first capsule travels the full 1.0, from 0.32 to 1.32,
    // through the second one at x = 1.
    EXPECT_NEAR(first->getPosition().x, 1.0 - 2.0 * kRadius - kSkin + 1.0, 1e-3);
    EXPECT_EQ(manager->getNbControllers(), 2);
}

TEST_F(PhysicsKitCharacter, DescriptorChecksEachRule)
{
    struct Case
    {
        const char* name;
        void (*change)(PhysicsKitCapsuleControllerDesc&);
    };
    // Each entry breaks one rule of an otherwise valid description, so a rejection can be put down
    // to that rule. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    const Case cases[] = {
        {"box type", [](PhysicsKitCapsuleControllerDesc& d) { d.type = PhysicsKitControllerShapeType::eBOX; }},
        {"scale coefficient", [](PhysicsKitCapsuleControllerDesc& d) { d.scaleCoeff = -0.1f; }},
        {"volume growth", [](PhysicsKitCapsuleControllerDesc& d) { d.volumeGrowth = 0.9f; }},
        {"density", [](PhysicsKitCapsuleControllerDesc& d) { d.density = -1.0f; }},
        {"slope limit", [](PhysicsKitCapsuleControllerDesc& d) { d.slopeLimit = -0.1f; }},
        {"step offset", [](PhysicsKitCapsuleControllerDesc& d) { d.stepOffset = -0.1f; }},
        {"contact offset", [](PhysicsKitCapsuleControllerDesc& d) { d.contactOffset = 0.0f; }},
        {"material", [](PhysicsKitCapsuleControllerDesc& d) { d.material = nullptr; }},
        {"radius", [](PhysicsKitCapsuleControllerDesc& d) { d.radius = 0.0f; }},
        {"height", [](PhysicsKitCapsuleControllerDesc& d) { d.height = 0.0f; }},
        {"step above the capsule",
         [](PhysicsKitCapsuleControllerDesc& d) { d.stepOffset = 2.0f * 0.3f + 1.4f + 0.01f; }},
        {"position", [](PhysicsKitCapsuleControllerDesc& d) { d.position.x = NAN; }},
    };
    // Without this check an invalid starting description would make every case below pass for the
    // wrong reason.
    EXPECT_TRUE(Desc().isValid());
    for (const Case& c : cases)
    {
        PhysicsKitCapsuleControllerDesc desc = Desc();
        c.change(desc);
        EXPECT_FALSE(desc.isValid()) << c.name;
        EXPECT_EQ(manager->createController(desc), nullptr) << c.name;
    }
    PhysicsKitCapsuleControllerDesc edge = Desc();
    // The step offset may equal the full capsule height, 2 * 0.3 + 1.4 = 2.0; the case above, 0.01
    // more, is refused.
    edge.stepOffset = 2.0f * 0.3f + 1.4f;
    EXPECT_TRUE(edge.isValid());
    EXPECT_EQ(manager->getNbControllers(), 0);
}

TEST_F(PhysicsKitCharacter, ResizingTakesPositiveFiniteValuesOnly)
{
    // The manager returns the base type; the cast holds because the description asks for a
    // capsule.
    auto* capsule = static_cast<PhysicsKitCapsuleController*>(manager->createController(Desc()));
    ASSERT_NE(capsule, nullptr);
    EXPECT_TRUE(capsule->setRadius(0.5f));
    EXPECT_TRUE(capsule->setHeight(1.0f));
    for (float bad : {0.0f, -1.0f, NAN, INFINITY})
    {
        EXPECT_FALSE(capsule->setRadius(bad));
        EXPECT_FALSE(capsule->setHeight(bad));
    }
    // Read after the refused values, so it shows both that the good sizes reached the actor's
    // shape and that the bad ones left it alone. The half height is half of the 1.0 set.
    const PhysicsKitGeometry shape = capsule->getActor()->getShape(0)->getGeometry();
    EXPECT_FLOAT_EQ(shape.radius, 0.5f);
    EXPECT_FLOAT_EQ(shape.halfHeight, 0.5f);
    EXPECT_FALSE(capsule->setPosition({NAN, 0.0, 0.0}));
    // Neither the resizing nor the refused position has moved the centre.
    EXPECT_EQ(capsule->getPosition().y, kStandingY);
}

TEST_F(PhysicsKitCharacter, BodiesMeetTheKinematicCapsule)
{
    PhysicsKitController* controller = manager->createController(Desc());
    ASSERT_NE(controller, nullptr);
    PhysicsKitRigidDynamic* ball = physics->createRigidDynamic({{0, 0, 0, 1}, {0.0f, 4.0f, 0.0f}});
    ball->createShape(PhysicsKitGeometry::Sphere(0.2f), material, eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
    scene->addActor(*ball);
    // The scene's gravity is for the ball; the controller moves only by the displacements it is
    // given, and gets none here.
    scene->setGravity({0.0f, -9.81f, 0.0f});
    // Two seconds of steps. The fall from 4.0 to the capsule's top at 2.08 takes about 0.6 of
    // them, leaving time to settle or roll off.
    for (int i = 0; i < 120; ++i)
    {
        scene->simulate(1.0f / 60.0f);
        scene->fetchResults(true);
    }
    // It rests on the capsule's top (or rolled off it), never inside it.
    const PhysicsKitVec3 at = ball->getGlobalPose().p;
    const double dx = at.x, dz = at.z;
    // The ball's centre must be above the centre of the upper round end, at 1.78, or farther from
    // the axis than the radius.
    EXPECT_TRUE(at.y > kStandingY + kCylinder * 0.5 || std::sqrt(dx * dx + dz * dz) > kRadius) << at.y;
    // Rules out a ball that fell through the floor; resting on it, its centre would be at 0.2.
    EXPECT_GT(at.y, 0.1f);
}

// A small body that came to rest inside the capsule (a log dropped on the
// character) must not pin it: every sweep starts inside the body, and a
// controller that took those as blocks could go nowhere. Walls and static
// boxes it starts clear of still stop it.
TEST_F(PhysicsKitCharacter, ABodyInsideTheCapsuleDoesNotPinItButWallsStillStopIt)
{
    // The wall's near face is at x = 1.0 and the static box's at z = -1.2. Both are taller than
    // the step offset, so neither can be climbed.
    AddBox({0.1f, 2.0f, 2.0f}, {1.1f, 2.0f, 0.0f});   // a wall ahead along +X
    AddBox({0.3f, 0.6f, 0.3f}, {0.0f, 0.6f, -1.5f});  // a static box along -Z
    struct Case
    {
        const char* name;
        PhysicsKitVec3 step;
    };
    const Case cases[] = {
        {"towards the body's side", {0.05f, -0.02f, 0.0f}},
        {"away from it", {-0.05f, -0.02f, 0.0f}},
        {"across it", {0.0f, -0.02f, -0.05f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhysicsKitController* controller = manager->createController(Desc());
        ASSERT_NE(controller, nullptr);
        // The log spans x from -0.35 to 0.65 and y from 0.4 to 0.6, right through the capsule at x
        // = 0. The scene is not simulated in this test, so no solver step pushes the two apart.
        PhysicsKitRigidDynamic* log = physics->createRigidDynamic({{0, 0, 0, 1}, {0.15f, 0.5f, 0.0f}});
        log->createShape(PhysicsKitGeometry::Box({0.5f, 0.1f, 0.1f}), material, eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
        scene->addActor(*log);
        const PhysicsKitExtendedVec3 start = controller->getPosition();
        for (int i = 0; i < 40; ++i)
            controller->move(c.step, 0.001f, 0.02f, filters);
        const PhysicsKitExtendedVec3 end = controller->getPosition();
        // Horizontal distance only, so a lift onto the log would not count as progress.
        const double moved = std::sqrt((end.x - start.x) * (end.x - start.x) + (end.z - start.z) * (end.z - start.z));
        // Less than the 2.0 asked for, because the obstacles stop the capsule first: about 0.62 at
        // the wall and 0.82 at the static box.
        EXPECT_GT(moved, 0.5) << end.x << " " << end.z;
        // Stopped by the wall or the static box, clear of them.
        EXPECT_LT(end.x, 1.0 - kRadius + 1e-3);
        EXPECT_GT(end.z, -1.2 + kRadius - 1e-3);
        // The capsule leaves the log by moving through it, not by climbing onto it.
        EXPECT_NEAR(end.y, kStandingY, 0.02);
        log->release();
        controller->release();
    }
}
}  // namespace
