/*
 * Clears the current render target and sends a pass's fixed-function values to the device.
 * ClearCurrentTarget uses the device's own clear where that can honour the viewport, and otherwise
 * goes to ClearWithShader, which draws a unit quad under temporary matrices. The Apply functions
 * share one pattern: without a device they do nothing, a recording device gets property ids, and
 * otherwise literals and property references are resolved to plain floats before the device call.
 */
#include "Runtime/Shaders/RenderTargetClear.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace Shadrel
{
float ResolvePassValue(const ParserValue& value, const PropertySheet* sheet, const PropertySheet* globals)
{
    // A property of -1 means the value is a literal; any other id is looked up in the sheets and
    // the literal is ignored.
    if (value.property == -1)
        return value.value;
    int kind;
    return *PropertySheet::FindFloatSource(sheet, globals, value.property, &kind);
}

void ResolvePassColor(const ParserColor& color, const PropertySheet* sheet, const PropertySheet* globals, float out[4])
{
    // A colour that refers to a whole vector property ignores its four channels. Otherwise each
    // channel resolves by itself, so literals and float properties can mix: {1, property, 0, 1}
    // changes only the second component.
    if (color.reference != -1)
    {
        int kind;
        std::memcpy(out, PropertySheet::FindVectorSource(sheet, globals, color.reference, &kind), sizeof(float) * 4);
        return;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = ResolvePassValue(color.channels[i], sheet, globals);
}
}  // namespace Shadrel

using Shadrel::ParserColor;
using Shadrel::ParserValue;
using Shadrel::PropertySheet;
using Shadrel::ResolvePassColor;
using Shadrel::ResolvePassValue;

namespace
{
// The device matrices a clear quad replaces, put back afterwards.
struct SavedMatrices
{
    // Takes copies rather than keeping the getters' pointers, because the setters called during
    // the clear replace the device's matrices.
    explicit SavedMatrices(GfxDevice& device) : m_Device(device)
    {
        std::memcpy(m_World, device.GetWorldMatrix(), sizeof(m_World));
        std::memcpy(m_View, device.GetViewMatrix(), sizeof(m_View));
        std::memcpy(m_Projection, device.GetProjectionMatrix(), sizeof(m_Projection));
    }
    // Restores on scope exit, so the object must be destroyed after the quad has ended and while
    // the device still exists.
    ~SavedMatrices()
    {
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
    }
    GfxDevice& m_Device;
    float m_World[16];
    float m_View[16];
    float m_Projection[16];
};

// Orthographic over 0..1 x 0..1, near -1 and far 100, identity view and world.
void SetupUnitOrthoProjection(GfxDevice& device)
{
    const float nearPlane = -1.0f, farPlane = 100.0f;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Column-major: the scale of 2 and the offset of -1 in elements 12 and 13 map x and y from
    // 0..1 to -1..1.
    float ortho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, -1, -1, 0, 1};
    // With these planes the z scale is -2/101 and the offset -99/101, so z = -100 maps to 200/101
    // - 99/101 = 1, the far end.
    ortho[10] = -2.0f / (farPlane - nearPlane);
    ortho[14] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    device.SetWorldMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(ortho);
}
}  // namespace

void ClearCurrentTarget(uint32_t clearFlags, const float color[4], float depth, int stencil, int passArgument)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    int viewport[4];
    device->GetViewport(viewport);
    const int width = device->GetCurrentTargetWidth();
    const int height = device->GetCurrentTargetHeight();
    // The viewport is x, y, width, height. On a 1920 x 1080 target, {0, 0, 960, 1080} is partial,
    // so a device that can only clear whole targets would also wipe the right half; that case
    // takes the quad path.
    const bool wholeTarget = viewport[0] == 0 && viewport[1] == 0 && viewport[2] == width && viewport[3] == height;
    if (GetGraphicsCaps().hasNonFullscreenClear || wholeTarget)
        device->Clear(clearFlags, color, depth, stencil);
    else
        ClearWithShader(clearFlags, color, passArgument);
}

bool ClearWithShader(uint32_t clearFlags, const float color[4], int passArgument)
{
    enum
    {
        kClearShaderPassCount = 8
    };
    GfxDevice* device = GetGfxDevice();
    IClearShaderSource* source = GetModuleInterface<IClearShaderSource>();
    if (device == nullptr || source == nullptr)
        return false;
    Shadrel::Pass* const* passes = nullptr;
    // The exact count makes the masked index below valid: clearFlags & 7 runs from 0 to 7, one
    // pass for each combination of the low three bits. Flags of 5 pick passes[5].
    if (source->GetClearShaderPasses(&passes) != kClearShaderPassCount || passes == nullptr)
        return false;
    Shadrel::Pass* pass = passes[clearFlags & 7];
    if (pass == nullptr)
        return false;
    // The pass is applied before the quad begins, since ImmediateBegin needs the channel
    // assignments it returns. No property sheet is given.
    const ChannelAssigns* channels =
        pass->ApplyPass(uint32_t(passArgument), nullptr, GetShaderGlobalState(), nullptr, int(clearFlags & 7));

    // In wireframe mode only the quad's edges would be drawn, so the mode is switched off and the
    // old setting put back at the end.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    {
        // The inner scope ends after ImmediateEnd, so the quad is complete before the destructor
        // puts the matrices back.
        SavedMatrices saved(*device);
        SetupUnitOrthoProjection(*device);
        device->ImmediateBegin(kPrimitiveQuads, channels);
        device->ImmediateColor(color[0], color[1], color[2], color[3]);
        // The corners span the unit square, which fills the viewport under the projection just
        // set; z = -100 lies on its far plane.
        device->ImmediateVertex(0, 0, -100);
        device->ImmediateVertex(0, 1, -100);
        device->ImmediateVertex(1, 1, -100);
        device->ImmediateVertex(1, 0, -100);
        device->ImmediateEnd();
    }
    device->SetWireframe(wireframe);
    return true;
}

void ApplyFixedFunctionFog(int mode, const ParserValue& start, const ParserValue& end, const ParserValue& density,
                           const ParserColor& color, const PropertySheet* sheet, const PropertySheet* globals)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Checked before anything is resolved: the recording call receives property ids instead of
    // their present values, and the globals sheet is not passed to it.
    if (device->IsRecording())
    {
        device->RecordEnableFog(mode, start.property, end.property, density.property, color.reference, sheet, &color);
        return;
    }
    GfxFogParams fog;
    fog.mode = mode;
    ResolvePassColor(color, sheet, globals, fog.color);
    fog.start = ResolvePassValue(start, sheet, globals);
    fog.end = ResolvePassValue(end, sheet, globals);
    fog.density = ResolvePassValue(density, sheet, globals);
    device->EnableFog(fog);
}

void ApplyFixedFunctionMaterial(const ParserColor& ambient, const ParserColor& diffuse, const ParserColor& specular,
                                const ParserColor& emission, const ParserValue& shininess, const PropertySheet* sheet,
                                const PropertySheet* globals)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (device->IsRecording())
    {
        device->RecordSetMaterial(ambient.reference, diffuse.reference, specular.reference, emission.reference,
                                  shininess.property, sheet, &ambient);
        return;
    }
    // Each of the four colours resolves independently, so one may come from a vector property
    // while another is built from literals.
    float a[4], d[4], s[4], e[4];
    ResolvePassColor(ambient, sheet, globals, a);
    ResolvePassColor(diffuse, sheet, globals, d);
    ResolvePassColor(specular, sheet, globals, s);
    ResolvePassColor(emission, sheet, globals, e);
    device->SetMaterial(a, d, s, e, ResolvePassValue(shininess, sheet, globals));
}

void ApplyFixedFunctionColor(const ParserColor& color, const PropertySheet* sheet, const PropertySheet* globals)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (device->IsRecording())
    {
        device->RecordSetColor(color.reference, sheet, &color);
        return;
    }
    float value[4];
    ResolvePassColor(color, sheet, globals, value);
    device->SetColor(value);
}

void ApplyBlendStateWithAlphaRef(const DeviceBlendState* blend, const ParserValue& alphaReference,
                                 const PropertySheet* sheet, const PropertySheet* globals)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (device->IsRecording())
    {
        device->RecordSetBlendState(blend, alphaReference.property, sheet, &alphaReference);
        return;
    }
    // Only the alpha reference can depend on a property; the blend state pointer is passed through
    // unchanged on both paths.
    device->SetBlendState(blend, ResolvePassValue(alphaReference, sheet, globals));
}
