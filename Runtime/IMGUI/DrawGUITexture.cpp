#include "Runtime/IMGUI/DrawGUITexture.h"

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, const ColorRGBA32& color, Vantu::Material* material)
{
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr)
        material = ImageFilters::GetBlitCopyMaterial();
    if (device == nullptr || material == nullptr)
        return;
    material->SetTexture(FastPropertyName::Intern("_MainTex"), texture);

    const Rectf window = GetRenderManager().GetWindowRect();
    SavedDeviceMatrices saved(*device);
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, window.width, window.height, 0.0f, -1.0f, 100.0f);
    device->SetProjectionMatrix(projection.GetPtr());
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity.GetPtr());
    device->SetWorldMatrix(identity.GetPtr());

    // The cell edges of the nine-slice grid, on screen and in the texture;
    // without borders the outer cells are empty and only the middle one draws.
    const float texelU = texture->GetDataWidth() > 0 ? 1.0f / float(texture->GetDataWidth()) : 0.0f;
    const float texelV = texture->GetDataHeight() > 0 ? 1.0f / float(texture->GetDataHeight()) : 0.0f;
    const float x[4] = {screenRect.x, screenRect.x + float(leftBorder),
                        screenRect.x + screenRect.width - float(rightBorder), screenRect.x + screenRect.width};
    const float y[4] = {screenRect.y, screenRect.y + float(topBorder),
                        screenRect.y + screenRect.height - float(bottomBorder), screenRect.y + screenRect.height};
    const float u[4] = {sourceRect.x, sourceRect.x + float(leftBorder) * texelU,
                        sourceRect.x + sourceRect.width - float(rightBorder) * texelU, sourceRect.x + sourceRect.width};
    const float top = sourceRect.y + sourceRect.height;
    const float v[4] = {top, top - float(topBorder) * texelV, sourceRect.y + float(bottomBorder) * texelV,
                        sourceRect.y};
    const float tint[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};

    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        const ChannelAssigns* channels = material->SetPass(pass, GetShaderGlobalState());
        if (channels == nullptr)
            continue;
        device->ImmediateBegin(kPrimitiveQuads, channels);
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
            {
                if (!(x[column + 1] > x[column]) || !(y[row + 1] > y[row]))
                    continue;
                const int corners[4][2] = {{column, row}, {column + 1, row}, {column + 1, row + 1}, {column, row + 1}};
                for (const auto& corner : corners)
                {
                    device->ImmediateColor(tint[0], tint[1], tint[2], tint[3]);
                    device->ImmediateTexCoordAll(u[corner[0]], v[corner[1]], 0.0f);
                    device->ImmediateVertex(x[corner[0]], y[corner[1]], 0.0f);
                }
            }
        }
        device->ImmediateEnd();
    }
}
