#pragma once

#include "Runtime/Managers/GameManager.h"

// The base of the per-scene managers (table slots 18-22), stored in every scene
// file and replaced when a level is loaded.
class LevelGameManager : public GameManager
{
    VANTU_DECLARE_OBJECT_CLASS(LevelGameManager, GameManager, LevelGameManager)

public:
    LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode);

    // Whether the manager carries data of its scene (occlusion culling,
    // navigation meshes) rather than settings only.
    virtual bool HasSceneData() const;
};
