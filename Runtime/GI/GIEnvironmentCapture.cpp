/*
 * Fills a caller's float buffer with six cube faces of ambient light in linear values, choosing
 * the source by the ambient mode. A sky material is rendered face by face into a pooled target,
 * read back and converted; three-colour ambient is painted into a byte image and passes through
 * the same converter; anything else becomes one flat colour written straight to the buffer. The
 * skybox path borrows the graphics device, so it saves the state it changes, may open its own
 * frame, and puts things back before it returns. The replaceable face drawer is the one piece of
 * state kept between calls.
 */
#include "Runtime/GI/GIEnvironmentCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/GI/GIEnvironmentInputs.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SubShader.h"

namespace
{
// Uses the sRGB curve below 1 and a plain 2.2 power from 1 up, so values brighter than white still
// convert. Both curves give 1 at 1, so there is no jump; an intensity of 2 becomes about 4.59.
// Negative input takes the linear branch and never reaches pow.
float GammaToLinear(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    return std::pow(x, 2.2f);
}

// Clamps to 0..1 before rounding to nearest, since converting an out-of-range float to uint8_t is
// undefined. 0.5 gives 127.5 + 0.5 = 128.
uint8_t ToByte(float v)
{
    return uint8_t(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f);
}

void DrawFaceWithSkybox(Vantu::Material& material, int pass, int face)
{
    (void)face;
    DrawSkyboxFace(material, pass);
}

// Never null, because the setter puts the default back when given null; the capture loop calls it
// without a check.
GISkyboxFaceDrawer s_FaceDrawer = &DrawFaceWithSkybox;

// Rows x, y, z of each face's view rotation.
const float kFaceAxes[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// Counts the passes of the active subshader, or gives 0 without a runtime shader or subshaders.
// The index is clamped first, so a negative or too large active index still picks an existing
// subshader.
int PassCount(Vantu::Material& material)
{
    Shader* shader = material.GetShader();
    Shadrel::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    const int active = std::clamp(runtime->GetActiveSubShaderIndex(), 0, runtime->GetSubShaderCount() - 1);
    return runtime->GetSubShader(active).GetPassCount();
}

// A name the builtin table does not know is ignored, leaving the device's values untouched.
void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int index = -1;
    if (FindBuiltinVector(name, &index))
        device.GetBuiltinParamValues().vectors[index] = value;
}

ColorRGBAf Scaled(const ColorRGBAf& c, float k)
{
    return ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a * k);
}

// Renders the sky into all six faces and answers false as soon as a readback fails; faces
// converted before that stay in the buffer, so its content counts only when the result is true.
bool CaptureSkybox(Vantu::Material& material, const RenderSettings& settings, int resolution, float* buffer)
{
    GfxDevice* device = GetGfxDevice();
    RenderTexturePool* pool = GetRenderTexturePool();
    if (device == nullptr || pool == nullptr)
        return false;
    // Remembers who opened the frame: EndFrame may only be called here if BeginFrame was, or a
    // capture made in the middle of a frame would end the caller's.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
    {
        device->BeginFrame();
        // BeginFrame reports nothing, so the state is asked again; without a frame there is
        // nothing to undo yet.
        if (!device->IsInsideFrame())
            return false;
    }
    // Half floats keep sky values above 1, while the ARGB32 fallback cuts them off at 1. The
    // readback image below must pair with this choice, and its two formats are the only ones the
    // converter accepts.
    const bool half = GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf];
    RenderTexture* target = pool->GetTemporaryTexture(resolution, resolution, 1, half ? kRTFormatARGBHalf : kRTFormatARGB32,
                                                      0, 0, 1);
    if (target == nullptr)
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    // Copies of the state changed below. The matrices are copied by value because the device hands
    // out pointers and the face loop sets new matrices.
    RenderTexture* previousTarget = RenderTexture::GetActive();
    const bool previousSRGBWrite = device->GetSRGBWrite();
    const bool previousBackface = device->GetUserBackfaceMode();
    Matrix4x4f savedWorld, savedView, savedProjection;
    std::memcpy(savedWorld.m_Data, device->GetWorldMatrix(), sizeof(savedWorld.m_Data));
    std::memcpy(savedView.m_Data, device->GetViewMatrix(), sizeof(savedView.m_Data));
    std::memcpy(savedProjection.m_Data, device->GetProjectionMatrix(), sizeof(savedProjection.m_Data));

    ImageBuffer image(resolution, resolution, half ? kTexFormatARGBFloat : kTexFormatARGB32);
    RenderTexture::SetActive(target, 0, -1);
    RenderTexture::ApplySRGBWrite(target);
    device->SetUserBackfaceMode(true);

    Matrix4x4f projection;
    // A square 90 degree view covers exactly one cube face, so the six views meet without gap or
    // overlap.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection.m_Data);

    // The sky's sun: the render settings' own, else the light manager's.
    Light* sun = settings.GetSun();
    if (sun == nullptr)
        sun = GetLightManager().FindBrightestDirectionalLight();
    // Points from the scene toward the sun: a light shines along its local +Z, so -Z is rotated
    // into the world. Without a sun or its transform the default (0, 0, -1) stands, as for an
    // unrotated light. The w of 0 below marks a direction rather than a position.
    Vector3f direction(0.0f, 0.0f, -1.0f);
    const Vantu::GameObject* sunObject = sun != nullptr ? sun->GetGameObject() : nullptr;
    if (const Transform* transform = sunObject != nullptr ? sunObject->GetTransform() : nullptr)
        direction = RotateVector(transform->GetRotation(), Vector3f(0.0f, 0.0f, -1.0f));
    SetBuiltinVector(*device, "_WorldSpaceLightPos0", Vector4f(direction.x, direction.y, direction.z, 0.0f));
    SetBuiltinVector(*device, "_LightColor0", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    // Only a material with exactly six passes is drawn as one pass per face; any other count draws
    // the whole sky sphere for each view.
    const bool sixPasses = PassCount(material) == 6;
    const float intensity = settings.GetAmbientIntensity();
    const size_t faceFloats = size_t(resolution) * size_t(resolution) * 4;
    // An invalid image skips the loop but still runs through the restoring code below.
    bool ok = image.IsValid();
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int face = 0; face < 6 && ok; ++face)
    {
        Matrix4x4f view;
        view.SetIdentity();
        // Only the rotation part is filled, so the eye stays at the origin. For face 0 the point
        // (1, 0, 0) becomes (0, 0, -1), straight ahead for a camera looking down -Z.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                view.Get(row, column) = kFaceAxes[face][row][column];
        device->SetViewMatrix(view.m_Data);
        device->SetWorldMatrix(identity.m_Data);
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // One target serves all six faces, so the previous face's colour and depth must go before
        // the next is drawn.
        device->Clear(7, black, 1.0f, 0);
        if (sixPasses)
            s_FaceDrawer(material, GetGISkyboxPassOfFace(face), face);
        else
            DrawSkyboxSphere(material);
        ok = device->ReadbackImageToTexture(image, 0, 0, resolution, resolution, 0, 0);
        if (ok)
            ConvertGIEnvironmentFace(image, intensity, buffer + size_t(face) * faceFloats, resolution);
    }

    // Reached on success and on failed readback alike, so an early return must not be added
    // between the state changes and here.
    device->SetUserBackfaceMode(previousBackface);
    device->SetProjectionMatrix(savedProjection.m_Data);
    device->SetViewMatrix(savedView.m_Data);
    device->SetWorldMatrix(savedWorld.m_Data);
    pool->ReleaseTemporaryTexture(target);
    RenderTexture::SetActive(previousTarget, 0, -1);
    device->SetSRGBWrite(previousSRGBWrite);
    if (beganFrame)
        device->EndFrame();
    return ok;
}
}  // namespace

// Maps cube face order to the pass order of a six-pass sky: face 0 (+X) uses pass 2 and face 4
// (+Z) pass 0. An index outside 0..5 gives pass 0.
int GetGISkyboxPassOfFace(int face)
{
    static const int kPasses[6] = {2, 3, 4, 5, 0, 1};
    return face >= 0 && face < 6 ? kPasses[face] : 0;
}

void SetGISkyboxFaceDrawer(GISkyboxFaceDrawer drawer)
{
    s_FaceDrawer = drawer != nullptr ? drawer : &DrawFaceWithSkybox;
}

// Leaves the face untouched when the format is unsupported or the image is smaller than resolution
// in either direction. The output needs resolution * resolution * 4 floats, and its alpha is
// always 1.
void ConvertGIEnvironmentFace(const ImageRef& image, float intensity, float* face, int resolution)
{
    const int format = image.GetFormat();
    if ((format != kTexFormatARGB32 && format != kTexFormatARGBFloat) || image.GetWidth() < resolution ||
        image.GetHeight() < resolution)
        return;
    const float k = GammaToLinear(intensity);
    const bool floats = format == kTexFormatARGBFloat;
    // Float pixels are already linear when the shader colour space is 1, so converting them again
    // would darken them. Byte pixels are converted in either colour space.
    const bool linearFloats = floats && GetShaderColorSpace() == 1;
    for (int y = 0; y < resolution; ++y)
    {
        const uint8_t* row = image.GetImageData() + size_t(y) * size_t(image.GetRowBytes());
        for (int x = 0; x < resolution; ++x)
        {
            float channel[3];
            for (int c = 0; c < 3; ++c)
            {
                float v;
                // The + 1 steps over the alpha stored first: red of texel 2 lies at byte 2 * 16 +
                // 4 = 36. memcpy avoids assuming that the row is aligned for floats.
                if (floats)
                    std::memcpy(&v, row + size_t(x) * 16 + size_t(c + 1) * 4, 4);
                else
                    v = float(row[size_t(x) * 4 + size_t(c + 1)]) / 255.0f;
                channel[c] = linearFloats ? v : GammaToLinear(v);
            }
            float* out = face + (size_t(y) * size_t(resolution) + size_t(x)) * 4;
            out[0] = k * channel[0];
            out[1] = k * channel[1];
            out[2] = k * channel[2];
            out[3] = 1.0f;
        }
    }
}

// The buffer must hold 6 * resolution * resolution * 4 floats, which is 393216 at resolution 128.
bool CaptureGIEnvironment(int resolution, float* buffer)
{
    const RenderSettings* settings = GetRenderSettingsIfExists();
    if (settings == nullptr || buffer == nullptr || resolution <= 0 || resolution > 256)
        return false;
    const float intensity = settings->GetAmbientIntensity();
    const size_t faceFloats = size_t(resolution) * size_t(resolution) * 4;
    // Skybox mode without a material falls through to the flat colour at the end.
    if (settings->GetAmbientMode() == 0)
        if (Vantu::Material* sky = settings->GetSkyboxMaterial())
            return CaptureSkybox(*sky, *settings, resolution, buffer);
    if (settings->GetAmbientMode() == 1)
    {
        const ColorRGBAf sky = Scaled(settings->GetAmbientSkyColor(), intensity);
        const ColorRGBAf equator = Scaled(settings->GetAmbientEquatorColor(), intensity);
        const ColorRGBAf ground = Scaled(settings->GetAmbientGroundColor(), intensity);
        // In cube face order: only +Y takes the sky and -Y the ground, the four sides take the
        // equator.
        const ColorRGBAf* faces[6] = {&equator, &equator, &sky, &ground, &equator, &equator};
        ImageBuffer image(resolution, resolution, kTexFormatARGB32);
        if (!image.IsValid())
            return false;
        for (int face = 0; face < 6; ++face)
        {
            const uint8_t texel[4] = {ToByte(faces[face]->a), ToByte(faces[face]->r), ToByte(faces[face]->g),
                                      ToByte(faces[face]->b)};
            for (int y = 0; y < resolution; ++y)
                for (int x = 0; x < resolution; ++x)
                    std::memcpy(image.GetImageData() + size_t(y) * size_t(image.GetRowBytes()) + size_t(x) * 4, texel,
                                4);
            // The colours already carry the ambient intensity, so 1 is passed here to avoid
            // applying it twice. Going through bytes limits each scaled channel to 1: 0.8 at
            // intensity 2 is stored as 255.
            ConvertGIEnvironmentFace(image, 1.0f, buffer + size_t(face) * faceFloats, resolution);
        }
        return true;
    }
    const ColorRGBAf& sky = settings->GetAmbientSkyColor();
    // Scaled first and converted afterwards, without the byte step, so values above 1 survive
    // here. Alpha is scaled but not converted.
    const float texel[4] = {GammaToLinear(sky.r * intensity), GammaToLinear(sky.g * intensity),
                            GammaToLinear(sky.b * intensity), sky.a * intensity};
    for (size_t i = 0; i < 6 * faceFloats; i += 4)
        std::memcpy(buffer + i, texel, sizeof texel);
    return true;
}
