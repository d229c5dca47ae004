#pragma once

#include <cstdint>

#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;

// Rectangles, projections and device matrices shared by the cameras, the
// render loops, the shadows and the blits. Pixel rectangles have their origin
// at the bottom left of the target; integer rectangles are x, y, width, height.

// To the device's top-down convention when it draws to the screen with a
// top-down device (or one that inverts the projection); a render texture
// active on the device leaves the rectangle alone.
void FlipRectForRenderTarget(GfxDevice& device, int rect[4]);
// Rounds the corners to the nearest pixel (halves away from the origin's
// side), so adjacent rectangles share their edges.
void RoundToPixelRect(const Rectf& rect, int out[4]);
void SetViewportFromRect(GfxDevice& device, const Rectf& rect);

// Left x, right x + width, bottom y, top y + height, near -1, far 100.
void RectToOrthoMatrix(const Rectf& rect, Matrix4x4f& out);
// Neither device here draws with half-texel offsets.
void GetHalfTexelOffset(GfxDevice& device, float& x, float& y);
void ApplyHalfTexelOffset(GfxDevice& device, bool negateY, Matrix4x4f& matrix);
void SetupPixelOrthoProjection(const Rectf& rect, GfxDevice& device, bool setIdentityView, bool negateY);
// A projection of the unit square onto the viewport.
void SetupUnitOrthoProjection(bool noHalfTexel, GfxDevice& device, float nearPlane, float farPlane);

// The six planes (left, right, bottom, top, near, far; normals inwards,
// normalised) of a view-projection matrix.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[6]);
// The planes of the device's projection x view, kept for culling by device state.
void UpdateDeviceFrustumPlanes(GfxDevice& device);
const Plane* GetDeviceFrustumPlanes();

// Puts the device's world, view and projection back when it goes out of scope.
class SavedDeviceMatrices
{
public:
    explicit SavedDeviceMatrices(GfxDevice& device);
    ~SavedDeviceMatrices();
    SavedDeviceMatrices(const SavedDeviceMatrices&) = delete;
    SavedDeviceMatrices& operator=(const SavedDeviceMatrices&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The same for the view and projection only.
class SavedViewAndProjectionMatrices
{
public:
    explicit SavedViewAndProjectionMatrices(GfxDevice& device);
    ~SavedViewAndProjectionMatrices();
    SavedViewAndProjectionMatrices(const SavedViewAndProjectionMatrices&) = delete;
    SavedViewAndProjectionMatrices& operator=(const SavedViewAndProjectionMatrices&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The device's world matrix with its transform type (bit 2: negative scale).
void SetupObjectMatrix(GfxDevice& device, const Matrix4x4f& world, uint32_t transformType);

class Shader;

// Which subshader of the object's shader draws under a replacement shader:
// the active one without a replacement, 0 without a tag (tag < 0), else the
// replacement's first subshader whose value for the tag matches the object
// shader's active subshader (-1: not drawn).
int GetReplacementSubShaderIndex(const Shader* shader, const Shader* replacement, int32_t tag);

namespace Vantu
{
class Material;
}

// The current quality level's soft-vegetation flag; false while no quality
// settings are registered.
bool GetSoftVegetation();
// A pass of the material's active subshader that requires soft vegetation is
// enabled only while the quality level enables it; every other pass, and any
// pass the material's shader does not have, is enabled.
bool IsPassEnabledBySoftVegetation(int passIndex, const Vantu::Material& material);
