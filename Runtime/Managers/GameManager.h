#pragma once

#include "Runtime/BaseClasses/Object.h"

// The base of every manager kept in the ManagerTable: one object per manager
// class, reached through its table slot.
class GameManager : public Object
{
    VANTU_DECLARE_OBJECT_CLASS(GameManager, Object, GameManager)

public:
    GameManager(MemLabelIdentifier label, ObjectCreationMode mode);

    // Clears every table slot that points at this manager, so no getter hands
    // out a manager that is going away. Overrides call it too.
    void CleanupBeforeDestroy() override;
    // Managers are named after their class.
    const char* GetName() const override;

    // Called for the network managers when the player quits.
    virtual void CleanupOnQuit();
    // Called for the network managers once per frame by the player loop.
    virtual void FrameUpdate();
};
