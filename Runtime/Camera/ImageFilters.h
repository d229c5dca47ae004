#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Startup/IScriptBehaviourHosts.h"

namespace Vantu
{
class Material;
}
class Object;
class RenderTexture;
class Texture;
struct RenderSurfaceBase;

// One image effect of a camera: the component whose callback reads the
// source image and renders into the destination (null: the back buffer).
struct ImageFilter
{
    Object* behaviour = nullptr;
    ScriptImageFilterCallback callback = nullptr;
    bool transformsToLDR = false;
    bool afterOpaque = false;
};

// A camera's image-filter chains and the two temporaries they run over, and
// the full-target blits the chains, the render loops, command buffers and
// the player's final copy draw with.
class ImageFilters
{
public:
    ImageFilters() = default;
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;
    // Buffers still held go back to the pool.
    ~ImageFilters();

    // Into the after-opaque or the final list, after the filters whose
    // behaviour comes at or before its own among the game object's
    // components (a behaviour that is no component counts as -1).
    void AddFilter(const ImageFilter& filter);
    // Every entry of both lists with that behaviour and callback.
    void RemoveFilter(Object* behaviour, ScriptImageFilterCallback callback);
    const std::vector<ImageFilter>& GetAfterOpaqueFilters() const { return m_AfterOpaqueFilters; }
    const std::vector<ImageFilter>& GetFinalFilters() const { return m_FinalFilters; }
    bool IsListed(const ImageFilter& filter) const;
    bool IsEmpty() const { return m_AfterOpaqueFilters.empty() && m_FinalFilters.empty(); }

    RenderTexture* GetBufferA() const { return m_BufferA; }
    RenderTexture* GetBufferB() const { return m_BufferB; }
    RenderTexture* GetLastTarget() const { return m_LastTarget; }

    // Takes buffer A (with depth) and B for a frame when there are filters
    // or force is set; without non-power-of-two render textures it says so
    // once per run and takes none.
    static void Prepare(ImageFilters& filters, bool force, bool hdr, int antiAliasing);
    // Runs the after-opaque (afterOpaque) or the final chain into the final
    // destination; intermediate: the camera rendered into buffer A, which
    // must reach the destination even without filters; opaqueDirect: the
    // after-opaque chain writes the final destination directly. The end of
    // the camera releases A and B.
    static void Render(ImageFilters& filters, RenderTexture* finalDestination, bool intermediate, bool afterOpaque,
                       bool opaqueDirect, bool hdr);
    // An LDR temporary in place of the buffer (null for none), which goes
    // back to the pool; A or B is replaced by it.
    static RenderTexture* ReplaceWithLDRBuffer(ImageFilters& filters, RenderTexture* buffer, bool sRGB);
    // Back to the pool, clearing A or B when it was one; the reference is cleared.
    static void ReleaseBuffer(ImageFilters& filters, RenderTexture*& buffer);
    // A temporary of the current camera's pixel size, flipped, named
    // "ImageEffects Temp"; null when the pool cannot give one.
    static RenderTexture* GetTempBuffer(bool withDepth, bool hdr, bool sRGB, int antiAliasing);

    // Copies the source over the whole destination (null: the back buffer)
    // with the built-in copy shader; without a source, grabs the current
    // camera's rectangle of the current target into the destination.
    static void Blit(Texture* source, RenderTexture* destination);
    // Draws the unit quad with every pass of the material (pass -1) or the
    // given one; setTarget binds the destination first (at the cube face, -1
    // for none). A source becomes the material's "_MainTex" for the draw.
    static void BlitWithMaterial(Texture* source, RenderTexture* destination, Vantu::Material& material, int pass,
                                 bool setTarget, int cubeFace);
    // Every pass of the material over the given device viewport of the
    // active target.
    static void BlitIntoViewport(Texture* source, Vantu::Material& material, const int viewport[4]);
    // The destination's colour and depth surfaces (or the back buffer's) as
    // the only target, with the device's sRGB writing to match.
    static void SetBlitTarget(RenderTexture* destination, uint32_t flags, int cubeFace);
    // The destination's surfaces; while a filter runs into the chain's
    // destination of the source's size, the depth surface is the source's.
    static void GetTargetSurfaces(RenderTexture* texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth);

    // A material the engine makes once from a built-in shader, by instance ids.
    struct BuiltinMaterialSlot
    {
        int32_t materialID = 0;
        int32_t compiledShaderID = 0;
        uint32_t generation = 0;
    };
    // The slot's material, made on first use (and again for a new graphics
    // device) from the shader of that name, else the player's built-in
    // resource, else the shader text compiled into the engine; null when
    // none parses.
    static Vantu::Material* GetBuiltinMaterial(BuiltinMaterialSlot& slot, const char* shaderName,
                                               const char* resourceName);
    // The built-in copy material ("Hidden/Copy"), made at first use; null
    // (with its error) when the shader is missing.
    static Vantu::Material* GetBlitCopyMaterial();

private:
    std::vector<ImageFilter> m_AfterOpaqueFilters;
    std::vector<ImageFilter> m_FinalFilters;
    RenderTexture* m_BufferA = nullptr;
    RenderTexture* m_BufferB = nullptr;
    RenderTexture* m_LastTarget = nullptr;
};
