#pragma once

// What the cameras' render loops ask of the lighting, which sits above them:
// the render and lightmap settings, the skybox, and the reflection probes'
// hooks and manager. The lighting implements it and registers it in the
// module interface registry while its classes are set up; each operation
// joins it with the loop that calls it.
class ILightingEnvironment
{
protected:
    ~ILightingEnvironment() = default;
};
