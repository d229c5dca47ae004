/*
 * Checks that the hits of a CharacterController move reach the scripts on its object, even when a
 * handler moves or disables the controller while hits are being sent. SetUp installs its own
 * physics manager, then builds a floor, a character and a recording script. The tests choose the
 * script's behaviour with SetMode, call Move and compare the text from Take, the returned flags
 * and the controller's state.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace
{
// A floor, and a character standing on it with a script that writes down its hits.
class PhysicsControllerHits : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        ASSERT_NE(GetPhysicsScene(), nullptr);
        // Kept so that TearDown can put the slot back as it was.
        m_PreviousManager = GetManagerFromTable(kPhysicsManagerSlot);
        manager = MakeLiveObject<PhysicsManager>();
        SetManagerSlot(kPhysicsManagerSlot, manager);
        manager->OnAfterLoad(0);
        Vantu::GameObject* floorObject = MakeGameObject("Floor");
        // With a height of 1 and its centre at -0.5, the floor's top lies at y = 0.
        floorObject->GetTransform()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
        auto* floor = static_cast<BoxCollider*>(AddComponentByName(*floorObject, "BoxCollider", nullptr));
        ASSERT_NE(floor, nullptr);
        floor->SetSize(Vector3f(100.0f, 1.0f, 100.0f));
        character = MakeGameObject("Character");
        character->GetTransform()->SetPosition(Vector3f(0.0f, 1.08f, 0.0f));
        controller = static_cast<CharacterController*>(AddComponentByName(*character, "CharacterController", nullptr));
        ASSERT_NE(controller, nullptr);
        recorder = AddScript(*character, "ControllerHitRecorder");
        Take();
    }
    void TearDown() override
    {
        // The order matters: the world is torn down while the manager is still in its slot, and
        // the slot is restored before the manager is destroyed, so it isn't left pointing at a
        // dead object.
        ScriptWorldTest::TearDown();
        SetManagerSlot(kPhysicsManagerSlot, m_PreviousManager);
        DestroySingleObject(manager);
    }
    void SetMode(const char* mode)
    {
        // An exception thrown by the script comes back through this pointer and has to be checked,
        // or a mode that wasn't set would go unnoticed.
        ScriptingException* exception = nullptr;
        CallScript(*recorder, "SetMode", &exception, mode);
        ASSERT_EQ(exception, nullptr);
    }

    PhysicsManager* manager = nullptr;
    Vantu::GameObject* character = nullptr;
    CharacterController* controller = nullptr;
    ScriptBehaviour* recorder = nullptr;
    Object* m_PreviousManager = nullptr;
};

TEST_F(PhysicsControllerHits, EachHitReachesTheScriptsWithItsRecord)
{
    EXPECT_EQ(controller->Move(Vector3f(0.0f, -0.25f, 0.0f)), (uint32_t)kCollidedBelow);
    // The reported length is that of the requested move, 0.25 straight down.
    EXPECT_EQ(Take(), "hit BoxCollider n=1 own=True len=0.25");
    // A move that meets nothing reports nothing.
    controller->Move(Vector3f(0.0f, 0.5f, 0.0f));
    EXPECT_EQ(Take(), "");
}

TEST_F(PhysicsControllerHits, AMoveFromAHandlerCollectsAndSendsItsOwnHits)
{
    SetMode("nest");
    EXPECT_EQ(controller->Move(Vector3f(0.0f, -0.25f, 0.0f)), (uint32_t)kCollidedBelow);
    // The handler's own move is reported in full before the outer Move returns. Its hit shows
    // length 0.5 and the outer one 0.25, so the two moves don't share a record.
    EXPECT_EQ(Take(), "hit BoxCollider n=1 own=True len=0.25 hit BoxCollider n=1 own=True len=0.5 nested 4");
    EXPECT_EQ(controller->GetCollisionFlags(), (uint32_t)kCollidedBelow);
}

TEST_F(PhysicsControllerHits, AHandlerThatDisablesTheControllerEndsTheDispatch)
{
    // A wall beside the character: the move along it meets the wall, then the floor.
    Vantu::GameObject* wallObject = MakeGameObject("Wall");
    wallObject->GetTransform()->SetPosition(Vector3f(1.0f, 1.0f, 0.0f));
    auto* wall = static_cast<BoxCollider*>(AddComponentByName(*wallObject, "BoxCollider", nullptr));
    // The wall is 0.2 thick around x = 1, so its near face is at 0.9 and a move of 1 in x runs
    // into it.
    wall->SetSize(Vector3f(0.2f, 4.0f, 4.0f));
    SetMode("disable");
    const Vector3f before = character->GetTransform()->GetPosition();
    controller->Move(Vector3f(1.0f, -0.25f, 0.0f));
    const std::string heard = Take();
    // The search starts after the first character, so the hit that opens the text is allowed and a
    // second one fails the test.
    EXPECT_EQ(heard.find("hit", 1), std::string::npos) << heard;
    // Disabling the controller releases its kit controller, so the interrupted Move has none left
    // to take a position from.
    EXPECT_EQ(controller->GetKitController(), nullptr);
    EXPECT_EQ(character->GetTransform()->GetPosition().x, before.x) << "the transform stays where it was";
}
}  // namespace
