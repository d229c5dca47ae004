/*
 * Keeps the process-wide record of device capabilities and answers whether an OpenGL extension is
 * present. The record starts from constant defaults, and FinishInitialization later derives the
 * deferred flags from its other fields. The extension lookup is separate: it caches the device's
 * string until ResetGLExtensionCache drops it.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>

#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/System/SystemInfo.h"

GraphicsCaps::GraphicsCaps()
{
    // The two format arrays have no initializer in the class, so these loops must set each entry;
    // texture formats 0 to 21 start on, 22 to 59 off.
    for (int i = 0; i < 60; ++i)
        supportsTextureFormat[i] = i <= 21;
    for (int i = 0; i < 22; ++i)
        supportsRenderTextureFormat[i] = i == 7 || i == 9;
}

void GraphicsCaps::FinishInitialization()
{
    // Deferred lighting needs shader model 3, render textures with the
    // formats and depth-stencil targets it draws into, and memory to spare.
    int memory = GetPhysicalMemoryMB();
    // The constructed shaderLevel of 20 fails this test, so the fields must be filled before this
    // runs.
    supportsDeferredLighting = shaderLevel >= 30 && hasRenderTextures && supportsRenderTextureFormat[1] &&
                               hasDepthStencilCube && hasDepthStencilRenderTargets && (memory >= 450 || memory == 0);
    supportsDeferredShading = false;
}

std::string GraphicsCaps::CheckGPUSupported() const
{
    return std::string();
}

GraphicsCaps& GetGraphicsCaps()
{
    // Constructed on first use with constant defaults: safe before any device.
    static GraphicsCaps s_Caps;
    return s_Caps;
}

bool FindGLExtension(const char* extensions, const char* name)
{
    if (name == nullptr || name[0] == '\0' || std::strchr(name, ' ') != nullptr || extensions == nullptr)
        return false;
    size_t length = std::strlen(name);
    const char* search = extensions;
    while (true)
    {
        const char* hit = std::strstr(search, name);
        if (hit == nullptr)
            return false;
        bool startsWord = hit == extensions || hit[-1] == ' ';
        bool endsWord = hit[length] == ' ' || hit[length] == '\0';
        if (startsWord && endsWord)
            return true;
        // A hit inside a longer word is passed over: looking for GL_ab in "GL_abc GL_ab", the
        // first hit is followed by c, so the search resumes one character on.
        search = hit + 1;
    }
}

namespace
{
std::string s_ExtensionCache;
bool s_ExtensionCached = false;
}  // namespace

bool HasGLExtension(const char* name)
{
    if (!s_ExtensionCached)
    {
        IGLExtensionSource* source = GetModuleInterface<IGLExtensionSource>();
        const char* extensions = source != nullptr ? source->GetExtensionString() : nullptr;
        // A failed fetch leaves the cache unset, so the next call asks again.
        if (extensions == nullptr)
            return false;
        s_ExtensionCache = extensions;
        s_ExtensionCached = true;
    }
    return FindGLExtension(s_ExtensionCache.c_str(), name);
}

void ResetGLExtensionCache()
{
    s_ExtensionCache.clear();
    s_ExtensionCached = false;
}
