#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Player/UserAuthorizationDialog.h"

namespace
{
TEST(PlayerUserAuthorizationDialog, ExistsExactlyWhileRequested)
{
    EnsureEngineClassesInitialized();
    UserAuthorizationDialogRecord record = {0, PPtr<Vantu::GameObject>()};
    EXPECT_EQ(GetUserAuthorizationDialog(record), nullptr);
    EXPECT_EQ(record.dialog.GetInstanceID(), 0);

    record.requested = 1;
    // Made once, hidden, with a transform; no script behaviour on it yet.
    EXPECT_EQ(GetUserAuthorizationDialog(record), nullptr);
    Vantu::GameObject* dialog = record.dialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->GetName(), "UserAuthorizationDialog");
    EXPECT_EQ(dialog->GetHideFlags(), 1);
    ASSERT_EQ(dialog->GetComponentCount(), 1);
    EXPECT_NE(dialog->GetTransform(), nullptr);
    EXPECT_EQ(GetUserAuthorizationDialog(record), nullptr);
    EXPECT_EQ(static_cast<Vantu::GameObject*>(record.dialog), dialog);

    Vantu::Component* behaviour = AddComponent(*dialog, ClassID(ScriptBehaviour), nullptr, nullptr);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(GetUserAuthorizationDialog(record), behaviour);

    const int dialogID = dialog->GetInstanceID();
    record.requested = 0;
    EXPECT_EQ(GetUserAuthorizationDialog(record), nullptr);
    EXPECT_EQ(Object::IDToPointer(dialogID), nullptr);
    EXPECT_EQ(record.dialog.GetInstanceID(), 0);
}
}  // namespace
