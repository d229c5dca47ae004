#pragma once

#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector3.h"

class Camera;
namespace Vantu
{
class Material;
}

// A camera's own sky material, drawn instead of the scene's.
class Skybox : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Skybox, Behaviour, Skybox)

public:
    Skybox(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // A sky is drawn by the camera, never from an update list.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    Vantu::Material* GetCustomSkybox() const;
    void SetCustomSkybox(const PPtr<Vantu::Material>& material) { m_CustomSkybox = material; }

private:
    PPtr<Vantu::Material> m_CustomSkybox;
};

// Draws the material as a sky around the camera: its six passes on the six
// cube faces when it has exactly six and no lit pass, else every eligible
// pass on the sphere. Nothing for a null material.
void DrawSkybox(Vantu::Material* material, const Camera& camera);
// The sun's direction and colour (black while a probe is captured) with no
// other light and no ambient SH.
void SetupSkyboxLighting();
void DrawSkyboxFace(Vantu::Material& material, int face);
void DrawSkyboxSphere(Vantu::Material& material);
// Forgets the sky geometry; the shutdown sequence calls it.
void ReleaseSkyboxMeshes();

// The sky sphere's triangles as corner triples: the octahedron subdivided
// `uniformSteps` times (at most 3), then refined near the horizon with the
// first `horizonSteps` (at most 2) thresholds.
std::vector<Vector3f> GenerateSkyboxSphere(int uniformSteps = 3, int horizonSteps = 2);
// The six-face mesh's corners, six per face (two triangles).
const Vector3f* GetSkyboxFaceCorners();
