/*
 * Connects code that knows only interfaces (the shader parser, the passes, the devices, variant
 * warm-up) to the Shader assets. Five adapter objects without data members live as long as the
 * program; RegisterShaderAssetServices installs one as the parse lookup and four in the module
 * interface registry, and callers reach the assets through those pointers. The adapters translate
 * between a Shader asset and its RuntimeShader, which may be null, so they check for null, and the
 * lookups by index check ranges too. Draw-time failures travel the other way, from a RuntimeShader
 * back to the assets that hold it. ScopedShaderAssetServices does the same registration for a
 * scope and restores the earlier pointers at its end.
 */
#include "Runtime/Shaders/ShaderAssetServices.h"

#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/IClearByDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RenderTargetClear.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

using Shadrel::Pass;
using Shadrel::RuntimeShader;
using Shadrel::SubShader;

namespace
{
class ShaderAssetParseLookup : public Shadrel::IShaderParseLookup
{
public:
    // The return value and *runtime answer different questions: a shader that is found but has no
    // runtime form gives true with *runtime null. A caller that wants to use the runtime shader
    // has to test both, as AddUsedPasses in ShaderBuilder.cpp does.
    bool FindShaderForParse(const std::string& name, Shadrel::ShaderReferences& references, bool baked,
                            const RuntimeShader** runtime) override
    {
        // The leading :: is needed to reach the free function; the plain name would find this
        // method first, whose parameters differ, and the call would not compile.
        Shader* shader = ::FindShaderForParse(name, references, baked);
        *runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        return shader != nullptr;
    }
};

// The shaders that own a runtime form. The error shader's form is shared by
// every shader that falls back to it, and sending those to the error shader
// changes nothing, so it maps to none.
void ForEachOwner(const RuntimeShader* runtime, void (*queue)(Shader*))
{
    // Null has to leave here as well: the loop compares pointers, so a null argument would match
    // each shader that has no runtime form yet and queue them all.
    if (runtime == nullptr || runtime == Shader::GetDefaultRuntimeShader())
        return;
    // Nothing here leads from a runtime shader back to its asset, so the owners are found by
    // scanning the Shader objects. The cost grows with their number, which is acceptable for
    // failures but not for work done on each draw.
    std::vector<Object*> shaders;
    Object::FindAllDerivedObjects(ClassID(Shader), &shaders, true);
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        if (shader->GetRuntimeShader() == runtime)
            queue(shader);
    }
}

class ShaderAssetPassHost : public Shadrel::IShaderPassHost
{
public:
    // Answers null whenever there is nothing to draw with: no error shader, no runtime form, no
    // active subshader, or an active subshader without passes. Callers must be ready for that.
    Pass* GetErrorShaderPass() override
    {
        Shader* errorShader = Shader::GetErrorShader();
        const RuntimeShader* runtime = errorShader != nullptr ? errorShader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            return nullptr;
        const int active = runtime->GetActiveSubShaderIndex();
        // The order of the tests matters, because GetSubShader is reached only with a valid index.
        // With two subshaders, an active index of -1 or 2 returns null before the pass count is
        // read.
        if (active < 0 || active >= runtime->GetSubShaderCount() || runtime->GetSubShader(active).GetPassCount() == 0)
            return nullptr;
        return runtime->GetSubShader(active).GetPass(0);
    }
    // Queuing only records the assets' instance ids. The switch to the error shader happens later,
    // in Shader::ProcessQueuedShaders, so a failure reported in the middle of a draw does not
    // replace the runtime shader in use.
    void QueueForErrorShader(RuntimeShader* shader) override { ForEachOwner(shader, &Shader::QueueForErrorShader); }
    void QueueForSubShaderCheck(RuntimeShader* shader) override
    {
        ForEachOwner(shader, &Shader::QueueForSubShaderCheck);
    }

    // The cameras answer the grab-pass questions once their code registered;
    // before that no grab pass is inside a camera render: "no camera", the
    // current target's size, no HDR and no render texture.
    static Shadrel::IGrabPassCamera* Cameras() { return GetModuleInterface<Shadrel::IGrabPassCamera>(); }
    // The camera interface is fetched again for each question instead of being stored, so cameras
    // that register after this host are picked up at once.
    bool HasCurrentCamera() override { return Cameras() != nullptr && Cameras()->HasCurrentCamera(); }
    void GetGrabSize(int& width, int& height) override
    {
        if (Cameras() != nullptr)
        {
            Cameras()->GetGrabSize(width, height);
            return;
        }
        GfxDevice* device = GetGfxDevice();
        // Without a device both sizes become 0, so the caller's variables are not left unset here.
        width = device != nullptr ? device->GetCurrentTargetWidth() : 0;
        height = device != nullptr ? device->GetCurrentTargetHeight() : 0;
    }
    bool IsCameraHDR() override { return Cameras() != nullptr && Cameras()->IsCameraHDR(); }
    void* GetTemporaryRenderTexture(int width, int height, int depthFormat, int colorFormat, int flags, int readWrite,
                                    int antiAliasing) override
    {
        // Null means that no texture was made. The calls below do nothing without cameras, so a
        // grab pass may go through its usual sequence with that null.
        return Cameras() != nullptr ? Cameras()->GetTemporaryRenderTexture(width, height, depthFormat, colorFormat,
                                                                           flags, readWrite, antiAliasing)
                                    : nullptr;
    }
    void ReleaseTemporaryRenderTexture(void* texture) override
    {
        if (Cameras() != nullptr)
            Cameras()->ReleaseTemporaryRenderTexture(texture);
    }
    void SetRenderTextureName(void* texture, const char* name) override
    {
        if (Cameras() != nullptr)
            Cameras()->SetRenderTextureName(texture, name);
    }
    void GrabFromCurrentTarget(void* texture) override
    {
        if (Cameras() != nullptr)
            Cameras()->GrabFromCurrentTarget(texture);
    }
    void BindGrabTexture(void* texture, int32_t nameId) override
    {
        if (Cameras() != nullptr)
            Cameras()->BindGrabTexture(texture, nameId);
    }
};

class ShaderAssetClearSource : public IClearShaderSource
{
public:
    // *passes points into the subshader's own list and is not a copy. It stays valid only while
    // that list is unchanged and the clear shader keeps this runtime form, so ask again after
    // shaders were reloaded. When the answer is 0 because of a failed check, *passes is null.
    int GetClearShaderPasses(Pass* const** passes) override
    {
        *passes = nullptr;
        Shader* clearShader = Shader::GetClearShader();
        const RuntimeShader* runtime = clearShader != nullptr ? clearShader->GetRuntimeShader() : nullptr;
        // A clear shader that fell back to the error shader has no clear
        // passes to offer.
        if (runtime == nullptr || !clearShader->IsSupported())
            return 0;
        const int active = runtime->GetActiveSubShaderIndex();
        if (active < 0 || active >= runtime->GetSubShaderCount())
            return 0;
        const SubShader& subShader = runtime->GetSubShader(active);
        *passes = subShader.GetPasses().data();
        return subShader.GetPassCount();
    }
};

// The clear shader's quad, drawn for a device that clears inside a pass.
class ShaderAssetClearByDrawing : public IClearByDrawing
{
public:
    bool ClearByDrawing(uint32_t clearFlags, const float color[4], float, int data) override
    {
        return ClearWithShader(clearFlags, color, data);
    }
};

class ShaderAssetWarmupSource : public IShaderVariantWarmupSource
{
public:
    int GetGlobalMaximumLOD() override { return Shader::GetGlobalMaximumLOD(); }
    // This has to be the first question about a shader. One that the loading thread only marked
    // for parsing has no runtime form until EnsureParsed runs, and the other queries do not parse:
    // they would answer 0, -1 or null for it.
    bool HasRuntimeShader(Shader& shader) override
    {
        shader.EnsureParsed();
        return shader.GetRuntimeShader() != nullptr;
    }
    int GetSubShaderCount(Shader& shader) override
    {
        return shader.GetRuntimeShader() != nullptr ? shader.GetRuntimeShader()->GetSubShaderCount() : 0;
    }
    int GetSubShaderLOD(Shader& shader, int subShader) override
    {
        const SubShader* found = Find(shader, subShader);
        return found != nullptr ? found->GetLOD() : 0;
    }
    int GetPassCount(Shader& shader, int subShader) override
    {
        const SubShader* found = Find(shader, subShader);
        return found != nullptr ? found->GetPassCount() : 0;
    }
    // A subshader or pass index out of range gives -1 instead of reading past the list: with two
    // passes, pass 2 answers -1.
    int GetPassLightMode(Shader& shader, int subShader, int pass) override
    {
        const Pass* found = Find(shader, subShader, pass);
        return found != nullptr ? found->GetLightMode() : -1;
    }
    int GetPassKind(Shader& shader, int subShader, int pass) override
    {
        const Pass* found = Find(shader, subShader, pass);
        return found != nullptr ? found->GetKind() : -1;
    }
    // Unlike the queries above, this hands subShader and pass on without a range check of its own,
    // so take them from GetSubShaderCount and GetPassCount.
    const ChannelAssigns* ApplyPass(Shader& shader, int subShader, int pass) override
    {
        const RuntimeShader* runtime = shader.GetRuntimeShader();
        if (runtime == nullptr)
            return nullptr;
        // Warm-up has a shader but no material, so the shader's own default properties stand in
        // for a material's sheet.
        return shader.ApplyPass(subShader, pass, 0, runtime->GetDefaultProperties(), GetShaderGlobalState());
    }

private:
    static const SubShader* Find(Shader& shader, int subShader)
    {
        const RuntimeShader* runtime = shader.GetRuntimeShader();
        if (runtime == nullptr || subShader < 0 || subShader >= runtime->GetSubShaderCount())
            return nullptr;
        return &runtime->GetSubShader(subShader);
    }
    // Builds on the other Find, so the subshader index is already checked when the pass count is
    // read.
    static const Pass* Find(Shader& shader, int subShader, int pass)
    {
        const SubShader* found = Find(shader, subShader);
        if (found == nullptr || pass < 0 || pass >= found->GetPassCount())
            return nullptr;
        return found->GetPass(pass);
    }
};

// Raw pointers to these objects are handed out, so they need static lifetime. Their addresses also
// identify them when the services are removed.
ShaderAssetParseLookup s_ParseLookup;
ShaderAssetPassHost s_PassHost;
ShaderAssetClearSource s_ClearSource;
ShaderAssetClearByDrawing s_ClearByDrawing;
ShaderAssetWarmupSource s_WarmupSource;
}  // namespace

// Keeps no record of what was registered before; use ScopedShaderAssetServices where that has to
// come back.
void RegisterShaderAssetServices()
{
    Shadrel::SetShaderParseLookup(&s_ParseLookup);
    SetModuleInterface<Shadrel::IShaderPassHost>(&s_PassHost);
    SetModuleInterface<IClearShaderSource>(&s_ClearSource);
    SetModuleInterface<IClearByDrawing>(&s_ClearByDrawing);
    SetModuleInterface<IShaderVariantWarmupSource>(&s_WarmupSource);
}

void UnregisterShaderAssetServices()
{
    // The lookup's setter takes whatever it is given, so the comparison is made here: a lookup
    // that someone else installed in the meantime stays in place.
    if (Shadrel::GetShaderParseLookup() == &s_ParseLookup)
        Shadrel::SetShaderParseLookup(nullptr);
    ClearModuleInterface<Shadrel::IShaderPassHost>(&s_PassHost);
    ClearModuleInterface<IClearShaderSource>(&s_ClearSource);
    ClearModuleInterface<IClearByDrawing>(&s_ClearByDrawing);
    ClearModuleInterface<IShaderVariantWarmupSource>(&s_WarmupSource);
}

// The earlier pointers are read in the initializer list, which runs before the body. Reading them
// after the registration would save this file's own adapters, and the destructor would restore
// nothing.
ScopedShaderAssetServices::ScopedShaderAssetServices()
    : m_PreviousLookup(Shadrel::GetShaderParseLookup()),
      m_PreviousHost(GetModuleInterface<Shadrel::IShaderPassHost>()),
      m_PreviousClear(GetModuleInterface<IClearShaderSource>()),
      m_PreviousClearByDrawing(GetModuleInterface<IClearByDrawing>()),
      m_PreviousWarmup(GetModuleInterface<IShaderVariantWarmupSource>())
{
    RegisterShaderAssetServices();
}

// Restores without looking at what is registered now, so scopes must end in reverse order. If A
// saved null and B then saved the adapters, ending A first puts back null, and ending B afterwards
// leaves the adapters registered with no scope alive.
ScopedShaderAssetServices::~ScopedShaderAssetServices()
{
    Shadrel::SetShaderParseLookup(m_PreviousLookup);
    SetModuleInterface<Shadrel::IShaderPassHost>(m_PreviousHost);
    SetModuleInterface<IClearShaderSource>(m_PreviousClear);
    SetModuleInterface<IClearByDrawing>(m_PreviousClearByDrawing);
    SetModuleInterface<IShaderVariantWarmupSource>(m_PreviousWarmup);
}
