#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"

namespace Vantu
{
class Component;
class GameObject;
}  // namespace Vantu

// The holder of the user-authorization dialog: while a request is pending, a
// hidden game object carries the dialog's script behaviour. Nothing in the
// engine sets the request; the GUI event processing asks on every event.
struct UserAuthorizationDialogRecord
{
    int32_t requested;
    PPtr<Vantu::GameObject> dialog;
};

UserAuthorizationDialogRecord& GetUserAuthorizationDialogRecord();

// While the request is set: makes sure the game object
// "UserAuthorizationDialog" with a transform exists (hide flags 1) and returns
// its script behaviour, or null. While it is clear: destroys the game object
// if there is one and returns null.
Vantu::Component* GetUserAuthorizationDialog(UserAuthorizationDialogRecord& record);
