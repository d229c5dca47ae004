/*
 * Draws a texture over a screen rectangle, as one quad or as nine slices, through the device's
 * dynamic vertex buffer. The main DrawGUITexture snaps the rectangle to pixels, builds the mesh on
 * the stack, points the material's "_MainTex" at the texture and then hands both to
 * DrawGUITextureVertices, which draws the mesh once per pass. The texture has to be set before the
 * passes are, since SetPass is what applies the material. One shared material is kept between
 * calls and replaced when the device generation changes; a material given by the caller takes its
 * place for that draw.
 */
#include "Runtime/IMGUI/DrawGUITexture.h"

#include <cstring>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/IGUIPlayerServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// The channels of GUITextureVertex: position, colour and one texture coordinate. A field added to
// that struct needs its channel here.
const uint32_t kGUITextureChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// The material is an object of the run: it is found again by id, so a
// shut-down that destroyed it leaves nothing dangling. Its passes keep the
// programs of the device that was current when it was made, so a device made
// since gets a new one.
struct GUITextureMaterialSlot
{
    // 0 while no material has been found or made.
    int32_t materialID = 0;
    uint32_t generation = 0;
    // Made here from the built-in shader (and so destroyed here), rather
    // than the device's copy material standing in.
    bool owned = false;
};
GUITextureMaterialSlot s_GUITextureMaterial;
}  // namespace

// Answers the kept material while the device generation is the same and its id still finds an
// object; otherwise it makes a new one. The result can be null, which DrawGUITexture checks.
Vantu::Material* GetGUITextureMaterial()
{
    GUITextureMaterialSlot& slot = s_GUITextureMaterial;
    const uint32_t generation = GetGfxDeviceGeneration();
    if (generation != slot.generation)
    {
        // The owned flag must be read before the slot is reset below. The copy material is
        // borrowed from ImageFilters, so it is dropped here without being destroyed.
        if (Object* stale = Object::IDToPointer(slot.materialID); stale != nullptr && slot.owned)
            DestroySingleObject(stale);
        slot = GUITextureMaterialSlot();
        slot.generation = generation;
    }
    if (Object* existing = Object::IDToPointer(slot.materialID))
        return static_cast<Vantu::Material*>(existing);
    Shader* shader = nullptr;
    if (IGUIPlayerServices* player = GetModuleInterface<IGUIPlayerServices>())
    {
        Object* found = player->GetBuiltinResource(ClassID(Shader), "Internal-GUITexture.shader");
        // The class is checked before the cast, so a resource of another type counts as no shader.
        if (found != nullptr && found->IsDerivedFromClassID(ClassID(Shader)))
            shader = static_cast<Shader*>(found);
    }
    Vantu::Material* material = nullptr;
    slot.owned = shader != nullptr;
    if (shader != nullptr)
        material = Vantu::Material::CreateMaterial(shader, Vantu::Material::kDefaultMaterialHideFlags);
    else
        // Without the built-in resources (tests, tools) the device's copy
        // material stands in.
        material = ImageFilters::GetBlitCopyMaterial();
    // Only the id is kept, not the pointer, so each call looks the object up afresh.
    slot.materialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void BuildGUINineSlice(float x0, float x1, float firstY, float lastY, const Rectf& source, float textureWidth,
                       float textureHeight, int left, int right, int firstBorder, int lastBorder, ColorRGBA32 color,
                       GUITextureVertex vertices[16], uint16_t indices[54])
{
    // A texture size of 0 gives a factor of 0 instead of a division by zero; the inner texture
    // coordinates then fall on the source's outer edges.
    const float invWidth = textureWidth > 0.0f ? 1.0f / textureWidth : 0.0f;
    const float invHeight = textureHeight > 0.0f ? 1.0f / textureHeight : 0.0f;
    // The borders keep their size in pixels and the middle column takes the rest: with x0 10, x1
    // 110, left 8 and right 12 the columns lie at 10, 18, 98 and 110. For a 64 texel wide texture
    // and a source from 0 to 1, u is 0, 0.125, 0.8125 and 1.
    const float x[4] = {x0, x0 + (float)left, x1 - (float)right, x1};
    const float u[4] = {source.x, source.x + (float)left * invWidth, source.x + source.width - (float)right * invWidth,
                        source.x + source.width};
    // Borders are measured inwards from both ends whichever way the rows run: firstY 100, lastY
    // 20, firstBorder 8 and lastBorder 4 give rows at 100, 92, 24 and 20.
    const float direction = lastY >= firstY ? 1.0f : -1.0f;
    const float y[4] = {firstY, firstY + direction * (float)firstBorder, lastY - direction * (float)lastBorder, lastY};
    const float v[4] = {source.y, source.y + (float)firstBorder * invHeight,
                        source.y + source.height - (float)lastBorder * invHeight, source.y + source.height};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            vertices[row * 4 + column] = GUITextureVertex{x[column], y[row], 0.0f, color, u[column], v[row]};
    }
    int n = 0;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            // A row has four vertices, so i + 4 is the same column in the next row. The first cell
            // gives 0, 4, 1 and 1, 4, 5; the last has i = 10 and ends at vertex 15. Nine cells of
            // six fill the 54 indices exactly.
            const uint16_t i = (uint16_t)(row * 4 + column);
            const uint16_t cell[6] = {
                i, (uint16_t)(i + 4), (uint16_t)(i + 1), (uint16_t)(i + 1), (uint16_t)(i + 4), (uint16_t)(i + 5)};
            for (uint16_t index : cell)
                indices[n++] = index;
        }
    }
}

bool DrawGUITextureVertices(const GUITextureVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                            Vantu::Material& material)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    DynamicVBO& vbo = device->GetDynamicVBO();
    void* vertexOut = nullptr;
    uint16_t* indexOut = nullptr;
    if (!vbo.GetChunk(sizeof(GUITextureVertex), (uint32_t)vertexCount, (uint32_t)indexCount, kPrimitiveTriangles,
                      &vertexOut, &indexOut))
        return false;
    // The chunk's memory is written between GetChunk and ReleaseChunk, and ReleaseChunk is told
    // how much was filled before anything is drawn.
    std::memcpy(vertexOut, vertices, sizeof(GUITextureVertex) * (size_t)vertexCount);
    std::memcpy(indexOut, indices, sizeof(uint16_t) * (size_t)indexCount);
    vbo.ReleaseChunk((uint32_t)vertexCount, (uint32_t)indexCount);
    // Built on the first call that gets this far and shared by the later ones.
    static ChannelVertexDeclaration s_Declaration(kGUITextureChannels);
    IChannelVertexFormats* formats = GetModuleInterface<IChannelVertexFormats>();
    MeshVertexFormat* format = s_Declaration.Get();
    const int passes = material.GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        const ChannelAssigns* channels = material.SetPass(pass, GetShaderGlobalState());
        // A pass that gives no channels is skipped and the others are still drawn; the function
        // answers true even when each pass was skipped.
        if (channels == nullptr)
            continue;
        // The declaration depends on the channels the pass reads, so it is looked up per pass.
        // Without a format or the formats module the chunk is drawn with a null declaration.
        VertexDeclaration* declaration = format != nullptr && formats != nullptr
                                             ? formats->GetVertexDeclaration(format, channels->channelMask)
                                             : nullptr;
        vbo.DrawChunk(*channels, declaration);
    }
    return true;
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, const ColorRGBA32& color, Vantu::Material* material)
{
    // Fetched before the texture check, so the shared material is brought up to date even by a
    // call that draws nothing or brings its own material.
    Vantu::Material* shared = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    const float x0 = (float)GUINearestPixel(screenRect.x);
    // The far edge is snapped by itself rather than the width, so rectangles that touch still
    // touch: x 10.4 and width 5.3 give 10 and 16, and a neighbour starting at 15.7 starts at 16
    // too.
    const float x1 = (float)GUINearestPixel(screenRect.x + screenRect.width);
    const float y0 = (float)GUINearestPixel(screenRect.y);
    const float y1 = (float)GUINearestPixel(screenRect.y + screenRect.height);
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    int vertexCount = 4;
    int indexCount = 6;
    if (leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0)
    {
        // GUI rows run downwards: the bottom edge is y1, where the texture starts.
        BuildGUINineSlice(x0, x1, y1, y0, sourceRect, (float)texture->GetDataWidth(), (float)texture->GetDataHeight(),
                          leftBorder, rightBorder, bottomBorder, topBorder, color, vertices, indices);
        vertexCount = 16;
        indexCount = 54;
    }
    else
    {
        const float u0 = sourceRect.x, u1 = sourceRect.x + sourceRect.width;
        const float v0 = sourceRect.y, v1 = sourceRect.y + sourceRect.height;
        // The same layout as the nine slices: the bottom row first with the lower v, then the top
        // row, and triangles turning the same way.
        vertices[0] = GUITextureVertex{x0, y1, 0.0f, color, u0, v0};
        vertices[1] = GUITextureVertex{x1, y1, 0.0f, color, u1, v0};
        vertices[2] = GUITextureVertex{x0, y0, 0.0f, color, u0, v1};
        vertices[3] = GUITextureVertex{x1, y0, 0.0f, color, u1, v1};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::memcpy(indices, quad, sizeof(quad));
    }
    Vantu::Material* drawWith = material != nullptr ? material : shared;
    if (drawWith == nullptr)
        return;
    // This changes the material passed in: a caller's own material keeps this texture as its
    // "_MainTex" afterwards.
    SetGUITextureOfMaterial(*drawWith, *texture);
    DrawGUITextureVertices(vertices, vertexCount, indices, indexCount, *drawWith);
}

namespace
{
bool IsSidePowerOfTwo(int value)
{
    // A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. The first test is
    // needed because 0 & -1 is 0 as well.
    return value > 0 && (value & (value - 1)) == 0;
}
}  // namespace

Vector4f GUITextureTexelSizeEntry(const Texture& texture)
{
    float x = texture.GetTexelSizeX(), y = texture.GetTexelSizeY();
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    const bool powerOfTwo = IsSidePowerOfTwo(width) && IsSidePowerOfTwo(height);
    const Texture2D* plain = dynamic_cast<const Texture2D*>(&texture);
    if (texture.GetDimension() == kTextureDimension2D && !powerOfTwo && !texture.IsNonPowerOfTwoAllowed() &&
        (plain == nullptr || plain->GetTextureFormat() != 6))
    {
        // Without mips the limit is 0 and nothing is shifted. A 100 x 50 image stored as 128 x 64
        // then has both texel sizes multiplied by 0.78125; with mips and a limit of 1 the sizes
        // compared are 50 x 25 and 64 x 32.
        const int limit = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
        const int storedWidth = texture.GetGLWidth() >> limit, storedHeight = texture.GetGLHeight() >> limit;
        if (storedWidth >= 1)
            x *= float(width >> limit) / float(storedWidth);
        if (storedHeight >= 1)
            y *= float(height >> limit) / float(storedHeight);
    }
    return Vector4f(x, y, 0.0f, float(height));
}

void SetGUITextureOfMaterial(Vantu::Material& material, Texture& texture)
{
    const int32_t mainTex = FastPropertyName::Intern("_MainTex");
    // Setting is skipped when the material already has this texture, but the texel size below is
    // written on every call.
    if (material.GetTexture(mainTex) != &texture)
        material.SetTexture(mainTex, &texture);
    Shadrel::PropertySheet* sheet = material.GetOrBuildProperties();
    const Shadrel::TexEnvEntry* entry = sheet != nullptr ? sheet->FindTexEnv(mainTex) : nullptr;
    if (entry != nullptr && entry->texelSize != nullptr)
    {
        // Written after SetTexture, so this is the value that stands when the passes are set.
        const Vector4f texel = GUITextureTexelSizeEntry(texture);
        std::memcpy(entry->texelSize, texel.GetPtr(), sizeof(float) * 4);
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const ColorRGBA32& color, Vantu::Material* material)
{
    // The full 0..1 source without borders takes the single-quad path.
    DrawGUITexture(screenRect, texture, Rectf{0.0f, 0.0f, 1.0f, 1.0f}, 0, 0, 0, 0, color, material);
}
