#pragma once

#include <cstdint>

class ImageRef;
namespace Vantu
{
class Material;
}

// The scene's ambient environment as the GI kit reads it: 6 faces (+X, -X,
// +Y, -Y, +Z, -Z) of resolution^2 texels of 4 floats, rows top to bottom.
// Skybox mode renders the sky material into each face; trilight fills the
// faces with the sky, equator and ground colours; any other mode is flat.
// False when nothing could be captured.
bool CaptureGIEnvironment(int resolution, float* buffer);

// The pass drawn for cube face i of a six-pass sky material.
int GetGISkyboxPassOfFace(int face);

// Converts an ARGB32 or 4-float (alpha first) image into one face of the
// buffer, scaled by the linear intensity; other formats are skipped.
void ConvertGIEnvironmentFace(const ImageRef& image, float intensity, float* face, int resolution);

// Draws one face of the capture; tests put their own in to see the passes.
typedef void (*GISkyboxFaceDrawer)(Vantu::Material& material, int pass, int face);
void SetGISkyboxFaceDrawer(GISkyboxFaceDrawer drawer);
