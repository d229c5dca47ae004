/*
 * Turns camera rectangles into viewports and orthographic projections, pushes matrices to the
 * graphics device, and answers which subshader or pass may draw. Viewports go from float rectangle
 * to rounded integers and then through the flip for the target's row order. The frustum planes are
 * one shared array, refreshed only by UpdateDeviceFrustumPlanes. The two matrix savers refresh it
 * when they restore, while the ortho setup functions and SetupObjectMatrix leave it as it was.
 * Code that changes the view or projection and then reads the planes must update them first.
 */
#include "Runtime/Camera/CameraUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
Plane s_DeviceFrustumPlanes[kPlaneFrustumCount] = {};

// The device's current target as the engine sees it: a render texture bound,
// or the screen.
bool IsRenderTextureActive(const GfxDevice& device)
{
    return device.m_ActiveRenderTexture != nullptr;
}

// Metal's pixel rows run top-down; OpenGL ES's bottom-up.
bool IsTopDownDevice(const GfxDevice& device)
{
    return device.GetRenderer() == kGfxRendererMetal;
}

// Stays 0 when no screen module is registered, and the flip then collapses a rectangle with
// non-negative y and height to zero height.
int ScreenHeight()
{
    int width = 0;
    int height = 0;
    if (IScreenSize* screen = GetModuleInterface<IScreenSize>())
        screen->GetScreenSize(width, height);
    return height;
}

// Stored rectangles can hold any float: pixel values are kept within a billion
// either way (NaN reads 0), so conversions and the size differences below
// always fit an int.
float ClampToPixelRange(float value)
{
    const float limit = 1.0e9f;
    if (!(value == value))
        return 0.0f;
    return std::max(-limit, std::min(limit, value));
}

// Truncation toward zero with negative sums moved down first: floor for any
// value the rectangles see.
int FloorToPixel(float value)
{
    value = ClampToPixelRange(value);
    return int(value < 0.0f ? value - 0.99999994f : value);
}

// Copies the values out, so a saved matrix does not follow later changes to the device's own
// storage.
Matrix4x4f CopyMatrix(const float* values)
{
    Matrix4x4f m;
    std::memcpy(m.m_Data, values, sizeof(m.m_Data));
    return m;
}
}  // namespace

void FlipRectForRenderTarget(GfxDevice& device, int rect[4])
{
    if (IsRenderTextureActive(device))
        return;
    const bool topDown = IsTopDownDevice(device);
    if (!topDown && !device.GetInvertProjectionMatrix())
        return;
    // A top-down device measures against its current target. The inverted-projection case on the
    // other device uses the screen's height instead.
    const int height = topDown ? device.GetCurrentTargetHeight() : ScreenHeight();
    // With height 600, y 100 and rectangle height 200, the edges become 300 and 500, giving y 300
    // and height 200. Taking min and max of the edges also copes with a negative height. A
    // rectangle reaching past the top is cut at 0: y 500 and height 200 give edges -100 and 100,
    // so y 0 and height 100.
    const int fromTop = height - rect[1] - rect[3];
    const int y = std::max(0, std::min(fromTop, height - rect[1]));
    rect[3] = std::max(0, std::max(fromTop, height - rect[1]) - y);
    rect[1] = y;
}

void RoundToPixelRect(const Rectf& rect, int out[4])
{
    const int x0 = FloorToPixel(rect.x + 0.5f);
    const int y0 = FloorToPixel(rect.y + 0.5f);
    // The far edge is rounded by itself, not the width, which is what lets neighbours meet. For x
    // 10.4 and width 5.2 the edges round to 10 and 16, so the width is 6, and a rectangle starting
    // at 15.6 also starts at pixel 16.
    const float right = ClampToPixelRange(rect.x + rect.width + 0.5f);
    const float top = ClampToPixelRange(rect.y + rect.height + 0.5f);
    out[0] = x0;
    out[1] = y0;
    out[2] = (right < 0.0f ? 0 : int(right)) - x0;
    out[3] = (top < 0.0f ? 0 : int(top)) - y0;
}

void SetViewportFromRect(GfxDevice& device, const Rectf& rect)
{
    int pixels[4];
    RoundToPixelRect(rect, pixels);
    FlipRectForRenderTarget(device, pixels);
    device.SetViewport(pixels);
}

void RectToOrthoMatrix(const Rectf& rect, Matrix4x4f& out)
{
    out.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
}

void GetHalfTexelOffset(GfxDevice&, float& x, float& y)
{
    // Half-texel offsets belong to a device family neither of ours is.
    x = 0.0f;
    y = 0.0f;
}

void ApplyHalfTexelOffset(GfxDevice& device, bool negateY, Matrix4x4f& matrix)
{
    float x = 0.0f;
    float y = 0.0f;
    GetHalfTexelOffset(device, x, y);
    if (negateY)
        y = -y;
    // Scaling the offset by the matrix's diagonal moves the input by -x and -y before projection,
    // which holds for the scale-and-translate matrices built here. Zero offsets leave the matrix
    // unchanged.
    matrix.Get(0, 3) -= x * matrix.Get(0, 0);
    matrix.Get(1, 3) -= y * matrix.Get(1, 1);
}

// Without setIdentityView the device keeps its current view, which then also applies to whatever
// is drawn in pixel coordinates. The world matrix is left alone in both cases.
void SetupPixelOrthoProjection(const Rectf& rect, GfxDevice& device, bool setIdentityView, bool negateY)
{
    Matrix4x4f projection;
    RectToOrthoMatrix(rect, projection);
    ApplyHalfTexelOffset(device, negateY, projection);
    device.SetProjectionMatrix(projection.GetPtr());
    if (setIdentityView)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity.GetPtr());
    }
}

void SetupUnitOrthoProjection(bool, GfxDevice& device, float nearPlane, float farPlane)
{
    // Without half-texel offsets on either device the offsets are zero.
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection.GetPtr());
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity.GetPtr());
}

// A point is inside when -w <= x <= w in clip space, and likewise for y and z. Row 3 plus row 0 is
// therefore the left plane and row 3 minus row 0 the right, each non-negative on the inner side.
// Axis n fills entries 2n and 2n + 1, so the near and far planes land in 4 and 5.
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[6])
{
    const Vector4f r3(m.Get(3, 0), m.Get(3, 1), m.Get(3, 2), m.Get(3, 3));
    for (int axis = 0; axis < 3; ++axis)
    {
        const Vector4f r(m.Get(axis, 0), m.Get(axis, 1), m.Get(axis, 2), m.Get(axis, 3));
        const Vector4f plus = r3 + r;
        const Vector4f minus = r3 - r;
        planes[axis * 2] = Plane{Vector3f(plus.x, plus.y, plus.z), plus.w};
        planes[axis * 2 + 1] = Plane{Vector3f(minus.x, minus.y, minus.z), minus.w};
    }
    for (int i = 0; i < 6; ++i)
        planes[i].NormalizeRobust();
}

void UpdateDeviceFrustumPlanes(GfxDevice& device)
{
    Matrix4x4f viewProjection;
    // The planes come from the device projection matrix, whereas the savers below store and
    // restore the one from GetProjectionMatrix.
    MultiplyMatrices4x4(CopyMatrix(device.GetDeviceProjectionMatrix()), CopyMatrix(device.GetViewMatrix()),
                        viewProjection);
    ExtractProjectionPlanes(viewProjection, s_DeviceFrustumPlanes);
}

// Points at the shared array, so the next update changes what the caller sees. Until the first
// update every plane is zero.
const Plane* GetDeviceFrustumPlanes()
{
    return s_DeviceFrustumPlanes;
}

// Keeps a reference to the device, which must outlive this object.
SavedDeviceMatrices::SavedDeviceMatrices(GfxDevice& device)
    : m_Device(device),
      m_World(CopyMatrix(device.GetWorldMatrix())),
      m_View(CopyMatrix(device.GetViewMatrix())),
      m_Projection(CopyMatrix(device.GetProjectionMatrix()))
{
}

SavedDeviceMatrices::~SavedDeviceMatrices()
{
    m_Device.SetProjectionMatrix(m_Projection.GetPtr());
    m_Device.SetViewMatrix(m_View.GetPtr());
    m_Device.SetWorldMatrix(m_World.GetPtr());
    // Has to follow the restored view and projection, or the planes would still describe the scope
    // that just ended.
    UpdateDeviceFrustumPlanes(m_Device);
}

SavedViewAndProjectionMatrices::SavedViewAndProjectionMatrices(GfxDevice& device)
    : m_Device(device),
      m_View(CopyMatrix(device.GetViewMatrix())),
      m_Projection(CopyMatrix(device.GetProjectionMatrix()))
{
}

// A world matrix set inside the scope stays on the device.
SavedViewAndProjectionMatrices::~SavedViewAndProjectionMatrices()
{
    m_Device.SetProjectionMatrix(m_Projection.GetPtr());
    m_Device.SetViewMatrix(m_View.GetPtr());
    UpdateDeviceFrustumPlanes(m_Device);
}

void SetupObjectMatrix(GfxDevice& device, const Matrix4x4f& world, uint32_t transformType)
{
    device.SetWorldMatrixAndType(world.GetPtr(), transformType);
}

int GetReplacementSubShaderIndex(const Shader* shader, const Shader* replacement, int32_t tag)
{
    if (replacement == nullptr)
        return shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
    if (tag < 0)
        return 0;
    const Shadrel::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int32_t value = runtime != nullptr ? runtime->GetTag(tag, true) : -1;
    // An object shader that is missing or lacks the tag stops here, so -1 is never searched for as
    // a tag value in the replacement.
    if (value == -1)
        return -1;
    return replacement->FindSubShaderWithTagValue(tag, value);
}

bool GetSoftVegetation()
{
    IQualityOptions* options = GetModuleInterface<IQualityOptions>();
    return options != nullptr && options->GetSoftVegetation();
}

bool IsPassEnabledBySoftVegetation(int passIndex, const Vantu::Material& material)
{
    const Shader* shader = material.GetShader();
    const Shadrel::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return true;
    const int subShaderIndex = shader->GetActiveSubShaderIndex();
    if (subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
        return true;
    const Shadrel::SubShader& subShader = runtime->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return true;
    const uint32_t required = subShader.GetPass(passIndex)->RequiresSoftVegetation() ? 1u : 0u;
    const uint32_t soft = GetSoftVegetation() ? 1u : 0u;
    // Fails only for required 1 with soft 0. A pass that requires nothing gives 0 == 0 and is
    // enabled whatever the quality level says.
    return (required & soft) == required;
}
