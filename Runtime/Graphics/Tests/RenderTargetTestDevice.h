/*
 * Gives texture tests their objects, helpers for stored bytes, a device that records calls and a
 * full set of caps. The device renders nothing: its overrides append their arguments to public
 * lists in call order, and a test compares those lists with what it expects. Surface handles point
 * at records held by the device, so it must outlive the textures using them.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

// Class setup runs first because Produce finds the type by its class ID. The cast is unchecked, so
// T::kClassID must belong to T, and the caller has to destroy the result.
template <class T>
T* MakeTextureObject()
{
    EnsureEngineClassesInitialized();
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

// The texture objects a test made, destroyed with it.
class MadeTextureObjects
{
public:
    // Destroys in order of creation. An object destroyed elsewhere must be passed to Forget first,
    // or it would be destroyed twice here.
    ~MadeTextureObjects()
    {
        for (Object* object : m_Made)
            DestroySingleObject(object);
    }
    template <class T>
    T* Make()
    {
        T* object = MakeTextureObject<T>();
        m_Made.push_back(object);
        return object;
    }
    // The caller destroys it itself.
    void Forget(Object* object) { m_Made.erase(std::remove(m_Made.begin(), m_Made.end(), object), m_Made.end()); }

private:
    std::vector<Object*> m_Made;
};

// Returns the bytes that the object's own stream-write transfer produces, which ReadStoredObject
// can read back.
inline std::vector<uint8_t> WriteStoredObject(Object& object)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { object.VirtualTransferStreamWrite(transfer); });
}

// Kind selects the byte order to read. The choice is made at compile time because each virtual
// method takes its own transfer type, and the unused branch would not compile.
template <class Kind>
void ReadStoredObject(Object& object, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 64);
    Kind transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    if constexpr (std::is_same_v<Kind, SwappedReadTransfer>)
        object.VirtualTransferSwappedRead(transfer);
    else
        object.VirtualTransferStreamRead(transfer);
    transfer.GetCachedReader().End();
}

// Byte-swaps the 4-byte words at the given offsets, as a machine of the other
// byte order stores them.
inline std::vector<uint8_t> SwapWordsAt(std::vector<uint8_t> bytes, std::initializer_list<size_t> offsets)
{
    // Each offset needs four bytes after it; bytes 1 2 3 4 become 4 3 2 1. Listing an offset twice
    // would restore the word. The vector is passed by value, so the caller's copy is unchanged.
    for (size_t at : offsets)
        std::reverse(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
    return bytes;
}

// Overwrites four existing bytes in the machine's own order and never grows the vector. memcpy
// allows an offset that is not aligned for an int32_t.
inline void PutStoredWord(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(&bytes[at], &value, 4);
}

// Records what render targets the textures make and bind: surfaces it hands
// out are plain records, and the back buffer is a 640 x 480 pair.
class RenderTargetTestDevice : public TextureRecordingDevice
{
public:
    // One request for a surface. Colour and depth requests share a list, with the first field
    // telling them apart.
    struct Surface
    {
        bool color;
        TextureID texture;
        int width, height, samples, dimension, format;
        uint32_t flags;
    };
    struct Grab
    {
        RenderSurfaceHandle color;
        int x, y, width, height;
    };

    RenderTargetTestDevice()
    {
        m_BackColor.backBuffer = m_BackDepth.backBuffer = true;
        m_BackColor.width = m_BackDepth.width = 640;
        m_BackColor.height = m_BackDepth.height = 480;
        m_BackDepth.colorSurface = false;
        m_BackBufferColor = &m_BackColor;
        m_BackBufferDepth = &m_BackDepth;
        // Starts as if the back buffer were bound, so the active surface can be asked for before
        // any SetRenderTargets call.
        m_ActiveColor = &m_BackColor;
    }

    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int,
                                                 int dimension, int format, uint32_t flags) override
    {
        // Recorded before failColor is looked at, so a failed attempt still shows up in the list.
        surfaces.push_back({true, texture, width, height, samples, dimension, format, flags});
        return failColor ? nullptr : m_Owned.Make(texture, width, height, samples, true);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
                                                 int format, uint32_t flags) override
    {
        surfaces.push_back({false, texture, width, height, samples, dimension, format, flags});
        return m_Owned.Make(texture, width, height, samples, false);
    }
    void DestroyRenderSurface(RenderSurfaceHandle* surface) override
    {
        // Only counts the call and clears the caller's handle; the record in m_Owned is not
        // touched.
        ++destroyed;
        *surface = nullptr;
    }
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override
    {
        setups.push_back(setup);
        // Only the first colour target is remembered, and GetActiveRenderColorSurface returns it
        // for any index.
        m_ActiveColor = setup.color[0];
    }
    RenderSurfaceHandle GetActiveRenderColorSurface(int) override { return m_ActiveColor; }
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
    {
        resolves.push_back({source, destination});
    }
    // Stores the handle, not the pointer to it, so a later change to the caller's variable does
    // not alter the record.
    void DiscardContents(RenderSurfaceHandle* surface) override { discards.push_back(*surface); }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                               int height) override
    {
        grabs.push_back({color, x, y, width, height});
    }
    // Copies the four values, since the array belongs to the caller, and lets tests compare
    // against a plain vector.
    void SetViewport(const int rect[4]) override { viewports.push_back({rect[0], rect[1], rect[2], rect[3]}); }
    void SetProjectionFlip(bool flip) override { flips.push_back(flip); }
    void SetSRGBWrite(bool enable) override { srgbWrites.push_back(enable); }

    RenderSurfaceHandle BackColor() { return &m_BackColor; }
    RenderSurfaceHandle BackDepth() { return &m_BackDepth; }

    std::vector<Surface> surfaces;
    std::vector<GfxRenderTargetSetup> setups;
    std::vector<std::pair<RenderSurfaceHandle, RenderSurfaceHandle>> resolves;
    std::vector<RenderSurfaceHandle> discards;
    std::vector<Grab> grabs;
    std::vector<std::vector<int>> viewports;
    std::vector<bool> flips;
    std::vector<bool> srgbWrites;
    int destroyed = 0;
    // Makes colour surface creation return null; depth creation is unaffected.
    bool failColor = false;

private:
    RenderSurfaceBase m_BackColor;
    RenderSurfaceBase m_BackDepth;
    RenderSurfaceHandle m_ActiveColor;
    OwnedRenderSurfaces m_Owned;
};

// Caps of a device that renders to textures of every kind the surfaces
// make; tests take features away one at a time.
inline void SetRenderTextureCaps(GraphicsCaps& caps)
{
    caps.hasRenderTextures = true;
    // The reference is needed: a plain bool would change copies and leave the caps as they were.
    for (bool& format : caps.supportsRenderTextureFormat)
        format = true;
    caps.maxRenderTextureSize = 2048;
    caps.npotRenderTextureSupport = 2;
    caps.hasRenderToCubemap = true;
    caps.hasRenderTo3D = true;
    caps.has3DTextures = true;
    caps.hasMipMappedRenderTextures = true;
    caps.hasMultisampleRenderTargets = true;
    // The one feature set to false here. The activation tests expect explicit ResolveColorSurface
    // calls when an antialiased texture is left.
    caps.hasMultisampleAutoResolve = false;
    caps.hasDepthTextures = true;
    caps.hasShadowSamplers = true;
    caps.hasSampledRenderTextureDepth = true;
}
