// The internal calls behind the scripting API's rendering classes: shaders and
// materials, textures and temporary render textures, full-screen blits,
// renderers, the scene's render settings, the colour space and sprites.

#include <cstdint>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/DrawGUITexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
// Rounds a requested depth up to 16 or 24 bits: 1 to 16 give the 16-bit format and anything larger
// gives 24, so a request for 32 also ends at 24. Zero and negative values mean no depth buffer.
int TemporaryDepthFormatForBits(int depthBits)
{
    if (depthBits < 1)
        return kDepthFormatNone;
    return depthBits <= 16 ? kDepthFormat16 : kDepthFormat24;
}

// Used only to estimate the size for the check below. Formats not listed count as 4 bytes, so a
// new wide format has to be added here, or its size will be underestimated.
uint64_t RenderTextureBytesPerPixel(int format)
{
    switch (format)
    {
        case kRTFormatARGBFloat:
        case kRTFormatARGBInt:
            return 16;
        case kRTFormatARGBHalf:
        case kRTFormatRGFloat:
        case kRTFormatRGInt:
        case kRTFormatDefaultHDR:
            return 8;
        default:
            return 4;
    }
}

// The sizes a texture refuses, and sizes whose pixels overflow 32 bits.
bool TemporaryRenderTextureSizeAccepted(int width, int height, int format)
{
    // Zero passes this test; only negative sides and sides above the limit are refused.
    if (width < 0 || width > kMaxTextureSide || height < 0 || height > kMaxTextureSide)
        return false;
    // Widened to 64 bits before multiplying. 16384 by 16384 pixels at 16 bytes make 4294967296,
    // one more than the limit, which 32-bit arithmetic would wrap to 0 and accept; at 8 bytes the
    // product is 2147483648 and passes this test.
    return uint64_t(width) * uint64_t(height) * RenderTextureBytesPerPixel(format) <= 0xFFFFFFFFull;
}

RenderTexture* GetScriptTemporaryRenderTexture(int width, int height, int depthBits, int format, int readWrite,
                                               int antiAliasing)
{
    // Sizes are checked before the pool is asked, so a refused request logs an error and never
    // reaches it.
    if (!TemporaryRenderTextureSizeAccepted(width, height, format))
    {
        ErrorString("Texture has out of range width / height");
        return nullptr;
    }
    RenderTexturePool* pool = GetRenderTexturePool();
    // Without a pool the result is null and, unlike a refused size, nothing is logged here.
    if (pool == nullptr)
        return nullptr;
    const uint32_t kTemporaryFlags = 2;
    return pool->GetTemporaryTexture(width, height, TemporaryDepthFormatForBits(depthBits), format, kTemporaryFlags,
                                     readWrite, antiAliasing);
}
}  // namespace

// ---- Shaders and materials ----

static bool Shader_get_isSupported(ScriptingObject* self)
{
    Shader* shader = ScriptingReceiver<Shader>(self);
    // An unresolved receiver reads as not supported, so a script takes its fallback path.
    return shader != nullptr && shader->IsSupported();
}
// The string is the managed name the function is bound to. It has to match the managed
// declaration, and so do the parameters and return type, because the C++ compiler checks neither
// against the script side.
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Shader::get_isSupported", Shader_get_isSupported)

static void Material_Internal_CreateWithShader(ScriptingObject* self, ScriptingObject* shaderWrapper)
{
    Shader* shader = ScriptingReceiver<Shader>(shaderWrapper);
    // Leaves self without a native material; nothing is created or bound.
    if (shader == nullptr)
        return;
    // The managed object already exists when this runs, so the new material is attached to self
    // rather than returned in a wrapper of its own.
    BindScriptingWrapper(self, Vantu::Material::CreateMaterial(shader, 0));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Material::Internal_CreateWithShader", Material_Internal_CreateWithShader)

static void Material_Internal_CreateWithMaterial(ScriptingObject* self, ScriptingObject* sourceWrapper)
{
    Vantu::Material* source = ScriptingReceiver<Vantu::Material>(sourceWrapper);
    if (source == nullptr)
        return;
    // CreateMaterialCopy takes a reference, so the null check above has to come first.
    BindScriptingWrapper(self, Vantu::Material::CreateMaterialCopy(*source, 0));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Material::Internal_CreateWithMaterial", Material_Internal_CreateWithMaterial)

static ScriptingObject* Material_GetTexture(ScriptingObject* self, int32_t nameID)
{
    Vantu::Material* material = ScriptingReceiver<Vantu::Material>(self);
    return material != nullptr ? ScriptingWrapperFor(material->GetTexture(nameID)) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Material::GetTexture", Material_GetTexture)

static void Material_INTERNAL_CALL_SetColor(ScriptingObject* self, int32_t nameID, const ColorRGBAf* color)
{
    // The colour arrives by address and is read only once the material has resolved.
    if (Vantu::Material* material = ScriptingReceiver<Vantu::Material>(self))
        material->SetColor(nameID, *color);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Material::INTERNAL_CALL_SetColor", Material_INTERNAL_CALL_SetColor)

static void Material_SetTexture(ScriptingObject* self, int32_t nameID, ScriptingObject* textureWrapper)
{
    // The two wrappers are resolved differently: the material is required, while the texture is
    // optional and a null one is still passed on to SetTexture.
    if (Vantu::Material* material = ScriptingReceiver<Vantu::Material>(self))
        material->SetTexture(nameID, ScriptingOptionalArgument<Texture>(textureWrapper));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Material::SetTexture", Material_SetTexture)

static void Material_SetFloat(ScriptingObject* self, int32_t nameID, float value)
{
    if (Vantu::Material* material = ScriptingReceiver<Vantu::Material>(self))
        material->SetFloat(nameID, value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Material::SetFloat", Material_SetFloat)

static bool Material_HasProperty(ScriptingObject* self, int32_t nameID)
{
    Vantu::Material* material = ScriptingReceiver<Vantu::Material>(self);
    // False stands both for a material without the property and for an unresolved receiver.
    return material != nullptr && material->HasProperty(nameID);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Material::HasProperty", Material_HasProperty)

// ---- Textures ----

static int32_t Texture_Internal_GetWidth(ScriptingObject* wrapper)
{
    Texture* texture = ScriptingReceiver<Texture>(wrapper);
    // Reads the data width, whereas the RenderTexture call further down reads GetWidth; the two
    // are separate getters and should not be swapped for one another.
    return texture != nullptr ? texture->GetDataWidth() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Texture::Internal_GetWidth", Texture_Internal_GetWidth)

static int32_t Texture_Internal_GetHeight(ScriptingObject* wrapper)
{
    Texture* texture = ScriptingReceiver<Texture>(wrapper);
    return texture != nullptr ? texture->GetDataHeight() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Texture::Internal_GetHeight", Texture_Internal_GetHeight)

static ScriptingObject* Texture2D_get_whiteTexture()
{
    return ScriptingWrapperFor(GetWhiteTexture());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Texture2D::get_whiteTexture", Texture2D_get_whiteTexture)

static ColorRGBAf Texture2D_GetPixelBilinear(ScriptingObject* self, float u, float v)
{
    // Returned whenever no pixel can be read, so those paths still give the caller a defined
    // colour.
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    Texture2D* texture = ScriptingReceiver<Texture2D>(self);
    if (texture == nullptr)
        return white;
    // Must come before the read at the end, which needs pixel memory that scripts may access.
    if (!texture->IsReadable())
    {
        RaiseVantuException(
            "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
            "can make the texture readable in the Texture Import Settings.",
            texture->GetName());
        return white;
    }
    return texture->GetPixelBilinear(0, u, v);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Texture2D::GetPixelBilinear", Texture2D_GetPixelBilinear)

static ScriptingObject* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format,
                                                   int32_t readWrite, int32_t antiAliasing)
{
    // Takes the depth as a number of bits, not as a format; the helper converts it. A refused size
    // or a missing pool reaches the wrapper lookup as a null texture.
    return ScriptingWrapperFor(
        GetScriptTemporaryRenderTexture(width, height, depthBuffer, format, readWrite, antiAliasing));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RenderTexture::GetTemporary", RenderTexture_GetTemporary)

static int32_t RenderTexture_Internal_GetWidth(ScriptingObject* wrapper)
{
    RenderTexture* texture = ScriptingReceiver<RenderTexture>(wrapper);
    // A result of 0 means the wrapper did not resolve, or that the texture itself reports 0.
    return texture != nullptr ? texture->GetWidth() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RenderTexture::Internal_GetWidth", RenderTexture_Internal_GetWidth)

static int32_t RenderTexture_Internal_GetHeight(ScriptingObject* wrapper)
{
    RenderTexture* texture = ScriptingReceiver<RenderTexture>(wrapper);
    return texture != nullptr ? texture->GetHeight() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RenderTexture::Internal_GetHeight", RenderTexture_Internal_GetHeight)

static void RenderTexture_INTERNAL_CALL_Release(ScriptingObject* self)
{
    if (RenderTexture* texture = ScriptingReceiver<RenderTexture>(self))
        texture->Release();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RenderTexture::INTERNAL_CALL_Release", RenderTexture_INTERNAL_CALL_Release)

// ---- Blits and GUI textures ----

// Laid out as the managed argument record: wrapper references sit between
// the value fields, so the record is read in place and never copied.
struct InternalDrawTextureArguments
{
    // The order and types of the fields are a contract with the managed record. Moving, resizing
    // or inserting one shifts those after it, and the draw call would then read the wrong memory.
    Rectf screenRect;
    // A managed wrapper, not a native texture; it has to be resolved before use, as does mat
    // below.
    ScriptingObject* texture;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    ColorRGBA32 color;
    ScriptingObject* mat;
};

static void Graphics_DrawTexture(const InternalDrawTextureArguments* arguments)
{
    // Both wrappers are resolved here as optional, so a draw without a texture or material is
    // passed on as null for DrawGUITexture to handle. The record itself is dereferenced unchecked
    // and must not be null.
    DrawGUITexture(arguments->screenRect, ScriptingOptionalArgument<Texture>(arguments->texture), arguments->sourceRect,
                   arguments->leftBorder, arguments->rightBorder, arguments->topBorder, arguments->bottomBorder,
                   arguments->color, ScriptingOptionalArgument<Vantu::Material>(arguments->mat));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Graphics::DrawTexture", Graphics_DrawTexture)

static void Graphics_Blit(ScriptingObject* source, ScriptingObject* dest)
{
    // Either side may be null and is passed on as such.
    ImageFilters::Blit(ScriptingOptionalArgument<Texture>(source), ScriptingOptionalArgument<RenderTexture>(dest));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Graphics::Blit", Graphics_Blit)

static void Graphics_Internal_BlitMaterial(ScriptingObject* source, ScriptingObject* dest, ScriptingObject* mat,
                                           int32_t pass, bool setRenderTarget)
{
    // Resolved as optional so that a missing material is reported with the message below. The
    // return is essential, since the blit takes the material by reference.
    Vantu::Material* material = ScriptingOptionalArgument<Vantu::Material>(mat);
    if (material == nullptr)
    {
        ErrorString("Graphics.Blit: material is null");
        return;
    }
    ImageFilters::BlitWithMaterial(ScriptingOptionalArgument<Texture>(source),
                                   ScriptingOptionalArgument<RenderTexture>(dest), *material, pass, setRenderTarget,
                                   -1);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Graphics::Internal_BlitMaterial", Graphics_Internal_BlitMaterial)

// ---- Renderers ----

static void Renderer_set_enabled(ScriptingObject* self, bool value)
{
    if (Renderer* renderer = ScriptingReceiver<Renderer>(self))
        renderer->SetEnabled(value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Renderer::set_enabled", Renderer_set_enabled)

static int32_t Renderer_get_sortingLayerID(ScriptingObject* self)
{
    Renderer* renderer = ScriptingReceiver<Renderer>(self);
    // The fallback 0 cannot be told apart from a renderer whose layer ID really is 0.
    return renderer != nullptr ? renderer->GetSortingLayerID() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Renderer::get_sortingLayerID", Renderer_get_sortingLayerID)

static int32_t Renderer_get_sortingOrder(ScriptingObject* self)
{
    Renderer* renderer = ScriptingReceiver<Renderer>(self);
    return renderer != nullptr ? renderer->GetSortingOrder() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Renderer::get_sortingOrder", Renderer_get_sortingOrder)

// ---- Render settings and the colour space ----

// A scene without render settings has nothing to store the colour in.
static void RenderSettings_INTERNAL_set_fogColor(const ColorRGBAf* value)
{
    if (RenderSettings* settings = GetRenderSettingsIfExists())
        settings->SetFogColor(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RenderSettings::INTERNAL_set_fogColor", RenderSettings_INTERNAL_set_fogColor)

static void RenderSettings_INTERNAL_set_ambientLight(const ColorRGBAf* value)
{
    // The script's single ambient light is stored as the ambient sky colour. As with fog, the
    // value is dropped when the scene has no render settings.
    if (RenderSettings* settings = GetRenderSettingsIfExists())
        settings->SetAmbientSkyColor(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RenderSettings::INTERNAL_set_ambientLight",
                             RenderSettings_INTERNAL_set_ambientLight)

static ScriptingObject* RenderSettings_get_skybox()
{
    // Scripts get null when there are no render settings; otherwise the result depends on the
    // skybox material, which may itself be null.
    RenderSettings* settings = GetRenderSettingsIfExists();
    if (settings == nullptr)
        return nullptr;
    Vantu::Material* skybox = settings->GetSkyboxMaterial();
    return ScriptingWrapperFor(skybox);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RenderSettings::get_skybox", RenderSettings_get_skybox)

static int32_t QualitySettings_get_activeColorSpace()
{
    // Before the player settings exist the player renders in gamma space.
    const int colorSpace = GetActiveColorSpace();
    // Scripts never see the uninitialized marker; every other value passes through unchanged.
    return colorSpace == kUninitializedColorSpace ? 0 : colorSpace;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.QualitySettings::get_activeColorSpace", QualitySettings_get_activeColorSpace)

// ---- Sprites ----

static Rectf Sprite_get_rect(ScriptingObject* self)
{
    Sprite* sprite = ScriptingReceiver<Sprite>(self);
    // Rectf{} is value-initialized, so an unresolved sprite gives a defined rectangle rather than
    // stray memory.
    return sprite != nullptr ? sprite->GetRect() : Rectf{};
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Sprite::get_rect", Sprite_get_rect)

static float Sprite_get_pixelsPerUnit(ScriptingObject* self)
{
    Sprite* sprite = ScriptingReceiver<Sprite>(self);
    // Zero marks an unresolved sprite, so a script that divides by the result has to allow for it.
    return sprite != nullptr ? sprite->GetPixelsToUnits() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Sprite::get_pixelsPerUnit", Sprite_get_pixelsPerUnit)

static ScriptingObject* Sprite_get_texture(ScriptingObject* self)
{
    Sprite* sprite = ScriptingReceiver<Sprite>(self);
    return sprite != nullptr ? ScriptingWrapperFor(sprite->GetTexture()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Sprite::get_texture", Sprite_get_texture)

static Rectf Sprite_get_textureRect(ScriptingObject* self)
{
    Sprite* sprite = ScriptingReceiver<Sprite>(self);
    Rectf rect{};
    // GetTextureRect returns false when it has no rectangle to give, and that raises an exception.
    // An unresolved sprite skips this branch and just returns the empty rectangle. The message
    // goes through "%s" so that a percent sign in it is not taken as a format.
    if (sprite != nullptr && !sprite->GetTextureRect(rect))
        RaiseVantuException("%s", kSpriteNotRectanglePackedMessage);
    return rect;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Sprite::get_textureRect", Sprite_get_textureRect)

static Vector4f Sprite_get_border(ScriptingObject* self)
{
    Sprite* sprite = ScriptingReceiver<Sprite>(self);
    // The same zero-vector fallback is used by the UV and padding calls below, so a zero border
    // may also mean that the sprite did not resolve.
    return sprite != nullptr ? sprite->GetBorder() : Vector4f(0, 0, 0, 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Sprite::get_border", Sprite_get_border)

static Vector4f DataUtility_GetInnerUV(ScriptingObject* wrapper)
{
    Sprite* sprite = ScriptingReceiver<Sprite>(wrapper);
    return sprite != nullptr ? sprite->GetInnerUV() : Vector4f(0, 0, 0, 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Sprites.DataUtility::GetInnerUV", DataUtility_GetInnerUV)

static Vector4f DataUtility_GetOuterUV(ScriptingObject* wrapper)
{
    Sprite* sprite = ScriptingReceiver<Sprite>(wrapper);
    return sprite != nullptr ? sprite->GetOuterUV() : Vector4f(0, 0, 0, 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Sprites.DataUtility::GetOuterUV", DataUtility_GetOuterUV)

static Vector4f DataUtility_GetPadding(ScriptingObject* wrapper)
{
    Sprite* sprite = ScriptingReceiver<Sprite>(wrapper);
    return sprite != nullptr ? sprite->GetPadding() : Vector4f(0, 0, 0, 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Sprites.DataUtility::GetPadding", DataUtility_GetPadding)

static void DataUtility_Internal_GetSliceVectors(ScriptingObject* wrapper, Vector4f* outer, Vector4f* inner,
                                                 Vector4f* padding, Vector4f* border)
{
    // Gathers in one call from script what GetOuterUV, GetInnerUV, GetPadding and get_border
    // return one by one. The pointers come in the order outer, inner, padding, border; all have
    // the same type, so a mix-up would still compile.
    Sprite* sprite = ScriptingReceiver<Sprite>(wrapper);
    // All four outputs are written on this path too, so the caller never reads a stale vector.
    if (sprite == nullptr)
    {
        *outer = *inner = *padding = *border = Vector4f(0, 0, 0, 0);
        return;
    }
    *outer = sprite->GetOuterUV();
    *inner = sprite->GetInnerUV();
    *padding = sprite->GetPadding();
    *border = sprite->GetBorder();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Sprites.DataUtility::Internal_GetSliceVectors",
                             DataUtility_Internal_GetSliceVectors)

static void DataUtility_Internal_GetMinSize(ScriptingObject* wrapper, Vector2f* output)
{
    // Unlike the slice vectors, output is left untouched when the sprite does not resolve, so the
    // caller keeps whatever value it put there beforehand.
    if (Sprite* sprite = ScriptingReceiver<Sprite>(wrapper))
        *output = sprite->GetMinSize();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Sprites.DataUtility::Internal_GetMinSize", DataUtility_Internal_GetMinSize)
