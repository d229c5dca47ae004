#pragma once

class Object;
class ScriptBehaviour;

// What the immediate-mode GUI needs of the player, which sits above it: the
// cursor lock state, the built-in resources by class and name, and the
// component of a pending user-authorization request. The player registers it
// in the module interface registry at engine start; without it the cursor is
// never locked, no built-in resource is found and no dialog is pending.
class IGUIPlayerServices
{
public:
    // A value of VantuEngine.CursorLockMode: 0 none, 1 locked.
    virtual int GetCursorLockState() = 0;
    // Null when no such resource is built in.
    virtual Object* GetBuiltinResource(int classID, const char* name) = 0;
    // The dialog's script component while a user-authorization request is
    // pending (the query makes its game object when it is missing), else null.
    virtual ScriptBehaviour* GetAuthorizationDialogComponent() = 0;

protected:
    ~IGUIPlayerServices() = default;
};
