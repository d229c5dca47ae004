/*
 * Runs a camera's image effects as chains that pass the picture from texture to texture, and
 * supplies the full-target copies they and others draw with. Prepare takes buffers A and B at the
 * start of a frame; Render then runs the after-opaque chain and later the final one, whose end
 * gives both buffers back. The chain under way sits in one file-wide state that GetTargetSurfaces
 * reads, so a blit made inside a filter's callback binds the same surfaces as the chain did. Blits
 * go through SetBlitTarget for the target and DrawPasses for the quad, with materials that are
 * remade when the graphics device changes.
 */
#include "Runtime/Camera/ImageFilters.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/BlitQuad.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// The chain under way: read by the filters' target surfaces, saved and
// restored around each chain so a filter that renders a camera keeps it.
struct ChainState
{
    // True only while a filter's callback and the binding just before it run; GetTargetSurfaces
    // swaps in the source's depth only then.
    bool running = false;
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
};
ChainState s_Chain;
// Keeps the message in Prepare to one per run, since Prepare would otherwise repeat it for each
// camera and frame.
bool s_LoggedUnsupported = false;

// The temporaries have the camera's pixel size, which is rarely a power of two, so render textures
// alone are not enough.
bool FiltersSupported()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasRenderTextures && caps.npotRenderTextureSupport != 0)
        return true;
    return false;
}

// A null object, one that is not a component and a component without a game object all give -1,
// which sorts them ahead of real components.
int ComponentIndexOf(Object* behaviour)
{
    if (behaviour == nullptr || !behaviour->IsDerivedFromClassID(ClassID(Component)))
        return -1;
    const Vantu::Component* component = static_cast<Vantu::Component*>(behaviour);
    const Vantu::GameObject* gameObject = component->GetGameObject();
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}

// Searches from the back for the last entry at or below the new index and inserts after it, so
// equal indices keep their order of arrival. With entries at 1, 3, 3, 5 a new 3 passes the 5,
// stops at the second 3 and lands at position 3. When no entry qualifies, or the list is empty, it
// goes to the front. Indices are looked up at insertion, and nothing here sorts the list again if
// components move later.
void InsertInComponentOrder(std::vector<ImageFilter>& list, const ImageFilter& filter)
{
    const int index = ComponentIndexOf(filter.behaviour);
    size_t position = 0;
    for (size_t i = list.size(); i-- > 0;)
    {
        if (ComponentIndexOf(list[i].behaviour) <= index)
        {
            position = i + 1;
            break;
        }
    }
    list.insert(list.begin() + std::ptrdiff_t(position), filter);
}

void RemoveMatching(std::vector<ImageFilter>& list, Object* behaviour, ScriptImageFilterCallback callback)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const ImageFilter& f) { return f.behaviour == behaviour && f.callback == callback; }),
               list.end());
}

// The texture's own surfaces bind as the texture (the back buffer's as the
// screen); a borrowed depth surface needs the explicit form.
void BindSurfaces(RenderTexture* texture, RenderSurfaceBase* color, RenderSurfaceBase* depth, int face, uint32_t flags)
{
    if (texture == nullptr || depth == texture->GetDepthSurface())
        RenderTexture::SetActive(texture, 0, face, flags);
    else
        RenderTexture::SetActiveWithSurfaces(1, &color, depth, texture, 0, face, flags);
}

bool LinearProject()
{
    return GetShaderColorSpace() == 1;
}
}  // namespace

// Without a pool there is nothing to return the buffers to, and the pointers simply go away with
// the object.
ImageFilters::~ImageFilters()
{
    if (GetRenderTexturePool() == nullptr)
        return;
    ReleaseBuffer(*this, m_BufferA);
    ReleaseBuffer(*this, m_BufferB);
}

// Compares only the behaviour pointer and the callback and does not dereference the behaviour, so
// Render can ask about a filter whose component is already gone.
bool ImageFilters::IsListed(const ImageFilter& filter) const
{
    for (const std::vector<ImageFilter>* list : {&m_AfterOpaqueFilters, &m_FinalFilters})
    {
        for (const ImageFilter& listed : *list)
        {
            if (listed.behaviour == filter.behaviour && listed.callback == filter.callback)
                return true;
        }
    }
    return false;
}

// Duplicates are not filtered out: a pair added twice runs twice, and one RemoveFilter call drops
// both entries.
void ImageFilters::AddFilter(const ImageFilter& filter)
{
    InsertInComponentOrder(filter.afterOpaque ? m_AfterOpaqueFilters : m_FinalFilters, filter);
}

void ImageFilters::RemoveFilter(Object* behaviour, ScriptImageFilterCallback callback)
{
    RemoveMatching(m_AfterOpaqueFilters, behaviour, callback);
    RemoveMatching(m_FinalFilters, behaviour, callback);
}

RenderTexture* ImageFilters::GetTempBuffer(bool withDepth, bool hdr, bool sRGB, int antiAliasing)
{
    GfxDevice* device = GetGfxDevice();
    RenderTexturePool* pool = GetRenderTexturePool();
    if (device == nullptr || pool == nullptr)
        return nullptr;
    // The sRGB request counts only for an LDR buffer; with hdr set the flag has no effect on the
    // texture taken.
    const int format = hdr ? device->GetDefaultHDRRenderTextureFormat() : device->GetDefaultRenderTextureFormat();
    // Width and height 0 take the current camera's pixel size.
    RenderTexture* buffer = pool->GetTemporaryTexture(0, 0, withDepth ? kDepthFormat24 : kDepthFormatNone, format, 0,
                                                      sRGB && !hdr ? 2 : 1, antiAliasing);
    if (buffer == nullptr)
        return nullptr;
    // DrawPasses decides on its vertical flip from the sign of the texel height, so the sign is
    // set on each take and not left to what the texture carried.
    SetTexelSizeYFlipped(*buffer, false);
    buffer->SetName("ImageEffects Temp");
    return buffer;
}

// The reference may be the member m_BufferA or m_BufferB itself.
void ImageFilters::ReleaseBuffer(ImageFilters& filters, RenderTexture*& buffer)
{
    if (buffer == nullptr)
        return;
    // The copy keeps the pointer for the comparisons below: when buffer refers to m_BufferA,
    // clearing that member clears buffer as well.
    RenderTexture* released = buffer;
    if (RenderTexturePool* pool = GetRenderTexturePool())
        pool->ReleaseTemporaryTexture(released);
    if (filters.m_BufferA == released)
        filters.m_BufferA = nullptr;
    if (filters.m_BufferB == released)
        filters.m_BufferB = nullptr;
    buffer = nullptr;
}

// Callers must go on with the returned pointer, since the old texture is back in the pool. The
// result is null when no replacement could be had, and A or B then becomes null too.
RenderTexture* ImageFilters::ReplaceWithLDRBuffer(ImageFilters& filters, RenderTexture* buffer, bool sRGB)
{
    if (buffer == nullptr)
        return nullptr;
    // Taken before the old buffer goes back, so that the pool cannot hand the same texture out
    // again as its own replacement.
    RenderTexture* replacement = GetTempBuffer(false, false, sRGB, 1);
    // Noted before the release, because ReleaseBuffer clears whichever member held the buffer.
    const bool wasA = filters.m_BufferA == buffer, wasB = filters.m_BufferB == buffer;
    ReleaseBuffer(filters, buffer);
    if (wasA)
        filters.m_BufferA = replacement;
    if (wasB)
        filters.m_BufferB = replacement;
    return replacement;
}

// Leaves A and B as they are when there is nothing to do or no support, so Render has to cope with
// null buffers.
void ImageFilters::Prepare(ImageFilters& filters, bool force, bool hdr, int antiAliasing)
{
    if (filters.IsEmpty() && !force)
        return;
    if (!FiltersSupported())
    {
        if (!s_LoggedUnsupported)
        {
            s_LoggedUnsupported = true;
            LogString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        }
        return;
    }
    // Buffers of an earlier frame that never reached its end go back first.
    ReleaseBuffer(filters, filters.m_BufferA);
    ReleaseBuffer(filters, filters.m_BufferB);
    const bool sRGB = LinearProject();
    filters.m_BufferA = GetTempBuffer(true, hdr, sRGB, antiAliasing);
    // B receives the after-opaque chain's result, so one converting filter among them is enough to
    // make it LDR. With hdr set and two filters of which the second converts, the value goes true,
    // true, false.
    bool hdrForB = hdr;
    for (const ImageFilter& filter : filters.m_AfterOpaqueFilters)
        hdrForB = hdrForB && !filter.transformsToLDR;
    filters.m_BufferB = GetTempBuffer(false, hdrForB, sRGB, antiAliasing);
}

// Each filter reads the previous one's output, and all but the last write a spare texture that
// swaps roles with the source. For three final filters without LDR conversion, starting from A:
// the first writes a new temporary X, the second reads X and overwrites A, the third reads A and
// writes the target. A's original picture is therefore lost once a chain has three filters or
// more.
void ImageFilters::Render(ImageFilters& filters, RenderTexture* finalDestination, bool intermediate, bool afterOpaque,
                          bool opaqueDirect, bool hdr)
{
    if (!FiltersSupported())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Stands as the result if the chain turns out to draw nothing; otherwise the target replaces
    // it near the end.
    filters.m_LastTarget = RenderTexture::GetActive();
    const bool hasFinal = !filters.m_FinalFilters.empty();
    const bool hasOpaque = !filters.m_AfterOpaqueFilters.empty();
    RenderTexture* source;
    RenderTexture* target;
    if (afterOpaque)
    {
        source = filters.m_BufferA;
        // B holds the result when a later step has to read it; otherwise the chain writes straight
        // to the final destination.
        target = (hasFinal && !opaqueDirect) || intermediate ? filters.m_BufferB : finalDestination;
    }
    else
    {
        // The same condition under which the after-opaque chain wrote B, plus that the chain had
        // filters at all. The two must change together, or the final chain would read a buffer
        // that was not written. With one filter in each list and opaqueDirect and intermediate
        // both false, the first chain writes B and this one reads B.
        const bool fromB = hasOpaque && (hasFinal || intermediate) && (!opaqueDirect || intermediate);
        source = fromB ? filters.m_BufferB : filters.m_BufferA;
        target = finalDestination;
    }

    // Put back on the last line; a callback that renders another camera runs this function again
    // and replaces the state meanwhile.
    const ChainState saved = s_Chain;
    s_Chain = {false, source, target};
    // Callbacks are scripts that may add or remove this camera's filters
    // (an effect switching itself off): the walk runs over a copy.
    const std::vector<ImageFilter> list = afterOpaque ? filters.m_AfterOpaqueFilters : filters.m_FinalFilters;
    const bool sRGB = LinearProject();
    // Temporaries this run took beyond A and B: every one goes back.
    std::vector<RenderTexture*> taken;
    // Drops a texture from the list without releasing it, for those that go back to the pool
    // earlier than the end of the run.
    auto forget = [&taken](RenderTexture* texture)
    { taken.erase(std::remove(taken.begin(), taken.end(), texture), taken.end()); };
    // The next destination, or null when a fresh temporary has to be taken first.
    RenderTexture* spare = nullptr;
    // Turns false at the first converting filter that is not the last, and stays false:
    // temporaries taken from then on are LDR.
    bool hdrNow = hdr;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const ImageFilter& filter = list[i];
        // A filter an earlier callback took off the camera is not called:
        // its component may be gone. What the chain made so far still
        // reaches the chain's destination.
        if (!filters.IsListed(filter))
        {
            if (i + 1 == list.size() && source != target)
                Blit(source, target);
            continue;
        }
        RenderTexture* destination;
        if (i + 1 == list.size())
            destination = target;
        else
        {
            // This filter's output is LDR, so an HDR spare would be the wrong format. If there is
            // no spare yet the replacement is null as well, and the branch below takes one that is
            // already LDR.
            if (filter.transformsToLDR && hdrNow)
            {
                // Looked up before the swap. The list must follow the exchange, or the loop at the
                // end would release the old texture a second time and miss the new one.
                const bool wasTaken = std::find(taken.begin(), taken.end(), spare) != taken.end();
                RenderTexture* old = spare;
                spare = ReplaceWithLDRBuffer(filters, spare, sRGB);
                if (wasTaken)
                {
                    forget(old);
                    if (spare != nullptr)
                        taken.push_back(spare);
                }
                hdrNow = false;
            }
            if (spare == nullptr)
            {
                spare = GetTempBuffer(false, hdrNow, sRGB, 1);
                if (spare != nullptr)
                    taken.push_back(spare);
            }
            destination = spare;
        }

        // Set before the surfaces are looked up, so that the chain's destination pairs with the
        // source's depth surface where the sizes match.
        s_Chain.running = true;
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
        GetTargetSurfaces(destination, color, depth);
        // The filter is to fill the whole destination, so its old pixels need not be kept; the
        // back buffer's are left alone.
        if (color != nullptr && !color->backBuffer)
            device->DiscardContents(&color);
        RenderSurfaceBase* sourceDepth = source != nullptr ? source->GetDepthSurface() : nullptr;
        const bool keepDepth = depth == nullptr || depth->backBuffer || (source != nullptr && depth == sourceDepth);
        if (!keepDepth)
            device->DiscardContents(&depth);
        // A filter that draws without a blit of its own still writes its
        // destination.
        BindSurfaces(destination, color, depth, -1, 0);
        // A null destination tells the callback to render to the back buffer.
        if (filter.callback != nullptr)
            filter.callback(filter.behaviour, source, destination);
        s_Chain.running = false;

        const bool lastFilter = i + 1 == list.size();
        // Once the chain has left HDR, a converting filter's source goes back at once and is not
        // reused as the spare. With a converting filter first and a plain one after it, the first
        // reads A and writes an LDR temporary X, A is released, and the second reads X.
        if (filter.transformsToLDR && hdr && source != nullptr && !hdrNow)
        {
            if (std::find(taken.begin(), taken.end(), source) != taken.end())
                forget(source);
            RenderTexture* old = source;
            ReleaseBuffer(filters, old);
            // The spare is this filter's output, the next one's source: the
            // next destination must be another texture.
            if (!lastFilter)
                spare = nullptr;
        }
        else if (!lastFilter)
        {
            // The texture just read becomes the next destination; this swap lets a long chain
            // manage with two textures. Its flip sign is set anew because it is about to hold a
            // new picture.
            spare = source;
            if (spare != nullptr)
                SetTexelSizeYFlipped(*spare, false);
        }
        // The last filter keeps the spare it has; its source, when a
        // temporary of this run, is released with the others below.
        source = destination;
    }

    bool blitted = false;
    // The camera drew into buffer A but no filter is there to carry the picture on, so a plain
    // copy takes it to the destination.
    if (!afterOpaque && intermediate && list.empty())
    {
        Blit(source, target);
        blitted = true;
    }

    RenderTexture* chainSource = s_Chain.source;
    if (chainSource != nullptr && s_Chain.destination != nullptr && chainSource->GetDepthSurface() != nullptr)
    {
        RenderSurfaceBase* current = device->GetActiveRenderDepthSurface();
        RenderSurfaceBase* kept = chainSource->GetDepthSurface();
        // Only a surface of the same width, height and sample count can stand in for the one
        // bound. The colour surface stays, and later drawing into this target then uses the depth
        // surface of the chain's source.
        if (current != nullptr && current != kept && current->width == kept->width && current->height == kept->height &&
            current->samples == kept->samples)
        {
            RenderSurfaceBase* colorSurface = device->GetActiveRenderColorSurface(0);
            RenderTexture::SetActiveWithSurfaces(1, &colorSurface, kept, s_Chain.destination, 0, -1, 0);
        }
    }
    // An empty chain without a copy drew nothing, so the target that was active on entry remains
    // the answer.
    if (!list.empty() || blitted)
        filters.m_LastTarget = target;

    for (RenderTexture* texture : taken)
    {
        // A and B have their own release below, and the target holds the result the caller is
        // waiting for.
        if (texture != filters.m_BufferA && texture != filters.m_BufferB && texture != target)
        {
            // ReleaseBuffer clears the reference it is given, so it gets a copy and the list stays
            // unchanged during the loop.
            RenderTexture* held = texture;
            ReleaseBuffer(filters, held);
        }
    }
    // Only the final chain ends the frame; after the opaque chain A and B must survive, since the
    // final chain still reads one of them.
    if (!afterOpaque)
    {
        // B is about to return to the pool, and a pointer kept to it could later show another
        // user's picture.
        if (filters.m_LastTarget == filters.m_BufferB)
            filters.m_LastTarget = nullptr;
        ReleaseBuffer(filters, filters.m_BufferA);
        ReleaseBuffer(filters, filters.m_BufferB);
    }
    device->SetSRGBWrite(false);
    s_Chain = saved;
}

// Null returns before the depth exchange, so the back buffer keeps its own depth surface. A
// texture is created on demand first, because its surfaces are asked for right after. The exchange
// needs equal width and height, as colour and depth are bound together.
void ImageFilters::GetTargetSurfaces(RenderTexture* texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
{
    if (texture == nullptr)
    {
        GfxDevice* device = GetGfxDevice();
        color = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
        depth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
        return;
    }
    if (!texture->IsCreated())
        texture->Create();
    color = texture->GetColorSurface();
    depth = texture->GetDepthSurface();
    RenderTexture* source = s_Chain.source;
    // The filters keep the camera's depth buffer.
    if (texture == s_Chain.destination && s_Chain.running && source != nullptr &&
        source->GetWidth() == texture->GetWidth() && source->GetHeight() == texture->GetHeight())
    {
        if (!source->IsCreated())
            source->Create();
        depth = source->GetDepthSurface();
    }
}

void ImageFilters::SetBlitTarget(RenderTexture* destination, uint32_t flags, int cubeFace)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GetTargetSurfaces(destination, color, depth);
    BindSurfaces(destination, color, depth, cubeFace, flags);
    RenderTexture::ApplySRGBWrite(destination);
}

namespace
{
// Shared by the blits; it draws into whatever target and viewport are bound.
void DrawPasses(GfxDevice& device, Texture* source, Vantu::Material& material, int pass)
{
    const int mainTex = FastPropertyName::Intern("_MainTex");
    bool flip = false;
    float uScale = 1.0f, vScale = 1.0f;
    bool setMainTex = false;
    if (source != nullptr)
    {
        if (material.HasProperty(mainTex))
        {
            material.SetTexture(mainTex, source);
            setMainTex = true;
        }
        // A negative texel height marks a source stored upside down relative to the quad.
        flip = source->GetTexelSizeY() < 0.0f;
        // The image fills only part of a padded texture, so the coordinates stop at its edge: 640
        // by 480 data in a 1024 by 512 texture gives 0.625 and 0.9375.
        if (source->GetUsageMode() == kTextureUsageOnlyPadded && source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
        {
            uScale = float(source->GetDataWidth()) / float(source->GetGLWidth());
            vScale = float(source->GetDataHeight()) / float(source->GetGLHeight());
        }
    }
    {
        SavedDeviceMatrices saved(device);
        SetupUnitOrthoProjection(false, device, -1.0f, 100.0f);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity.GetPtr());
        const int passCount = material.GetPassCount();
        if (pass < 0)
        {
            for (int p = 0; p < passCount; ++p)
            {
                // A pass that cannot be set up returns null and is skipped, while the others still
                // draw.
                if (const ChannelAssigns* channels = material.SetPass(p, GetShaderGlobalState()))
                    DrawBlitQuad(device, channels, flip, uScale, vScale);
            }
        }
        else if (pass < passCount)
        {
            if (const ChannelAssigns* channels = material.SetPass(pass, GetShaderGlobalState()))
                DrawBlitQuad(device, channels, flip, uScale, vScale);
        }
        else
        {
            // With three passes, 0 to 2 are valid and 3 ends up here: nothing is drawn and the
            // error names the material.
            ErrorString(Format("Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass,
                               material.GetName(), passCount));
        }
    }
    // The source is often a temporary, and a material that kept it would refer to a texture
    // already back in the pool. A texture the material had there before the draw is not restored.
    if (setMainTex)
        material.SetTexture(mainTex, nullptr);
}
}  // namespace

// Without setTarget the quad goes to the active target and viewport, and destination and cubeFace
// are ignored, unless the active texture is anti-aliased: then the destination is bound in any
// case, with its own flags.
void ImageFilters::BlitWithMaterial(Texture* source, RenderTexture* destination, Vantu::Material& material, int pass,
                                    bool setTarget, int cubeFace)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const RenderTexture* active = RenderTexture::GetActive();
    const bool antiAliased = active != nullptr && active->GetAntiAliasing() > 1;
    if (antiAliased || setTarget)
    {
        SetBlitTarget(destination, antiAliased ? 2u : 0u, cubeFace);
        // The whole destination: the texture, or the window.
        int viewport[4] = {0, 0, 0, 0};
        if (destination != nullptr)
        {
            viewport[2] = destination->GetWidth();
            viewport[3] = destination->GetHeight();
        }
        else
        {
            const Rectf window = GetRenderManager().GetWindowRect();
            viewport[2] = int(window.width);
            viewport[3] = int(window.height);
        }
        device->SetViewport(viewport);
    }
    DrawPasses(*device, source, material, pass);
}

// Binds no target, so the caller must have done that; only the viewport changes, and it is not put
// back.
void ImageFilters::BlitIntoViewport(Texture* source, Vantu::Material& material, const int viewport[4])
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetViewport(viewport);
    DrawPasses(*device, source, material, -1);
}

// The slot holds instance ids and not pointers, so a material destroyed elsewhere is looked up as
// missing and made again.
Vantu::Material* ImageFilters::GetBuiltinMaterial(BuiltinMaterialSlot& slot, const char* shaderName,
                                                  const char* resourceName)
{
    // The material and a shader made here keep programs of the device that
    // was current when they were made; a device made since needs its own.
    const uint32_t generation = GetGfxDeviceGeneration();
    if (generation != slot.generation)
    {
        // Only the material and a shader compiled here belong to the slot; shaders found by name
        // or in the resources are not recorded, and so not destroyed.
        for (const int32_t id : {slot.materialID, slot.compiledShaderID})
        {
            if (Object* stale = Object::IDToPointer(id))
                DestroySingleObject(stale);
        }
        slot.materialID = slot.compiledShaderID = 0;
        slot.generation = generation;
    }
    if (Object* made = Object::IDToPointer(slot.materialID))
        return static_cast<Vantu::Material*>(made);
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
    {
        if (IBuiltinShaderResources* resources = GetModuleInterface<IBuiltinShaderResources>())
            shader = resources->GetBuiltinShader(resourceName);
    }
    // Without the player's resources the text compiled into the engine
    // still gives the shader.
    if (shader == nullptr)
    {
        const char* text = GetBuiltinShaderText(resourceName);
        Object* object =
            text != nullptr ? Object::Produce(ClassID(Shader), 0, kMemShader, kCreateObjectDefault) : nullptr;
        // The slot still has no material, so the next call goes through the whole search again.
        if (object == nullptr)
            return nullptr;
        shader = static_cast<Shader*>(object);
        shader->SetHideFlags(Vantu::Material::kDefaultMaterialHideFlags);
        shader->SetScriptTextAndApply(text);
        // Recorded so that the change to a new device can destroy this shader along with the
        // material.
        slot.compiledShaderID = shader->GetInstanceID();
    }
    Vantu::Material* material = Vantu::Material::CreateMaterial(shader, Vantu::Material::kDefaultMaterialHideFlags);
    slot.materialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

Vantu::Material* ImageFilters::GetBlitCopyMaterial()
{
    // One slot serves all callers, so they share a single copy material.
    static BuiltinMaterialSlot s_Slot;
    Vantu::Material* material = GetBuiltinMaterial(s_Slot, "Hidden/Copy", "Internal-BlitCopy.shader");
    if (material == nullptr)
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
    return material;
}

void ImageFilters::Blit(Texture* source, RenderTexture* destination)
{
    // Only a null source with a real texture as destination means a grab; a null source with a
    // null destination still draws the copy quad, with no texture set.
    if (source != nullptr || destination == nullptr)
    {
        if (Vantu::Material* material = GetBlitCopyMaterial())
            BlitWithMaterial(source, destination, *material, -1, true, -1);
        return;
    }
    // A grab of what the current camera rendered.
    Rectf rect{0.0f, 0.0f, float(destination->GetWidth()), float(destination->GetHeight())};
    // Without a current camera the grab starts at the origin and has the destination's size: a 640
    // by 360 texture takes 0, 0, 640, 360.
    if (const Camera* camera = GetRenderManager().GetCurrentCamera())
        rect = camera->GetRenderRect();
    int pixels[4];
    RoundToPixelRect(rect, pixels);
    RenderTexture::GrabFromCurrentTarget(destination, pixels[0], pixels[1], pixels[2], pixels[3]);
}
