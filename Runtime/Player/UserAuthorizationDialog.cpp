/*
 * Keeps one shared dialog record and brings the dialog's game object in line with its request flag
 * whenever asked.
 */
#include "Runtime/Player/UserAuthorizationDialog.h"

#include "Runtime/GameObjects/GameObjectUtility.h"

UserAuthorizationDialogRecord& GetUserAuthorizationDialogRecord()
{
    static UserAuthorizationDialogRecord record = {0, PPtr<Vantu::GameObject>()};
    return record;
}

Vantu::Component* GetUserAuthorizationDialog(UserAuthorizationDialogRecord& record)
{
    Vantu::GameObject* dialog = record.dialog;
    if (record.requested == 0)
    {
        if (dialog != nullptr)
            DestroyObjectHighLevel(dialog);
        record.dialog = nullptr;
        return nullptr;
    }
    if (dialog == nullptr)
    {
        dialog = CreateGameObject("UserAuthorizationDialog", "Transform", nullptr);
        if (dialog == nullptr)
            return nullptr;
        dialog->SetHideFlags(1);
        record.dialog = dialog;
    }
    // A newly created object has only the transform requested above, so this gives null until a
    // script behaviour is added.
    return dialog->GetComponentDerivedFrom(ClassID(ScriptBehaviour));
}
