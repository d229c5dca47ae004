#pragma once

class PhysicsKitClothScene;

// The cloth scene: made on first use from the manager's gravity, and
// released by the cloth update of the first frame that holds no cloth.
PhysicsKitClothScene* GetOrCreateClothScene();
// Null while there is none.
PhysicsKitClothScene* GetClothScene();
void ReleaseClothScene();
