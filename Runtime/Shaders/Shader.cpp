/*
 * Turns a shader's text into a runtime form and keeps that form up to date through loading,
 * reloading and support checks. Parse builds the form or falls back to a default one, which comes
 * from the error shader and is shared by pointer; CacheShadowCasterPass then chooses the
 * subshaders and finds the shadow pass. A parse can be put off, and EnsureParsed does it on
 * demand. Two global queues collect shaders to recheck or replace until ProcessQueuedShaders works
 * through them. A shader deletes a form of its own but not the shared one.
 */
#include "Runtime/Shaders/Shader.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/StoredDataReading.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

using Shadrel::Pass;
using Shadrel::RuntimeShader;
using Shadrel::SubShader;

namespace
{
// The queues hold instance ids instead of pointers, so a shader destroyed while waiting is simply
// not found when its turn comes.
dynamic_array<int32_t>* g_ErrorShaderQueue = nullptr;
dynamic_array<int32_t>* g_SubShaderCheckQueue = nullptr;

// The error shader's runtime form, shared by every shader that cannot be
// used; null until the error shader is loaded.
RuntimeShader* g_DefaultRuntimeShader = nullptr;
Shader* g_ErrorShader = nullptr;
Shader* g_ClearShader = nullptr;
Shader::ShadersReparsedCallback g_ShadersReparsed = nullptr;

// Hidden and never saved, like every object the engine makes for itself.
constexpr int kBuiltinHideFlags = 61;

// May run repeatedly, as an existing queue is kept. The queue functions call it first, so they
// also work before the registered start-up call has run.
void CreateShaderQueues()
{
    if (g_ErrorShaderQueue == nullptr)
        g_ErrorShaderQueue = VANTU_NEW(dynamic_array<int32_t>, kMemShader, kMemShader);
    if (g_SubShaderCheckQueue == nullptr)
        g_SubShaderCheckQueue = VANTU_NEW(dynamic_array<int32_t>, kMemShader, kMemShader);
}

void DestroyShaderQueues()
{
    VANTU_DELETE(g_ErrorShaderQueue, kMemShader);
    VANTU_DELETE(g_SubShaderCheckQueue, kMemShader);
    g_ErrorShaderQueue = nullptr;
    g_SubShaderCheckQueue = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ShaderQueuesRegistration(CreateShaderQueues, DestroyShaderQueues);

int32_t InstanceIdOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

// A live shader of that id, never loaded for the asking: the queues and the
// reparse only deal with shaders that exist.
Shader* FindLiveShader(int32_t id)
{
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    if (object == nullptr || !object->IsDerivedFromClassID(ClassID(Shader)))
        return nullptr;
    return static_cast<Shader*>(object);
}

void PrintShaderError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintShaderError(const char* format, ...)
{
    PrintConsole("ERROR: Shader ");
    va_list args;
    va_start(args, format);
    WriteToConsole(5, format, args);
    va_end(args);
}

int CurrentRenderer()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? int(device->GetRenderer()) : int(kGfxRendererNone);
}

Shadrel::ShaderReferences ToReferences(const Shader::Dependencies& dependencies)
{
    Shadrel::ShaderReferences references;
    references.reserve(dependencies.size());
    for (const PPtr<Shader>& dependency : dependencies)
        references.push_back(dependency.GetInstanceID());
    return references;
}

void FromReferences(const Shadrel::ShaderReferences& references, Shader::Dependencies& dependencies)
{
    dependencies.clear();
    dependencies.reserve(references.size());
    for (int32_t id : references)
        dependencies.push_back(PPtr<Shader>(id));
}

// A built-in shader: the player's resource when it has one, otherwise a
// run-time object made from the text compiled into the engine.
Shader* LoadBuiltinShader(const char* resourceName)
{
    if (IBuiltinShaderResources* resources = GetModuleInterface<IBuiltinShaderResources>())
    {
        if (Shader* shader = resources->GetBuiltinShader(resourceName))
        {
            // The resource may still be waiting for its parse, and GetErrorShader takes over the
            // runtime form right after this returns.
            shader->EnsureParsed();
            return shader;
        }
    }
    const char* text = GetBuiltinShaderText(resourceName);
    if (text == nullptr)
        return nullptr;
    Object* object = Object::Produce(ClassID(Shader), 0, kMemShader, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    Shader* shader = static_cast<Shader*>(object);
    shader->SetHideFlags(kBuiltinHideFlags);
    shader->SetScriptTextAndApply(text);
    return shader;
}
}  // namespace

// Starts on the shared default form, which is null until the error shader is loaded.
// CacheShadowCasterPass would run SelectSubShaders on that shared form, so it is left out when the
// object is created off the main thread.
Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_RuntimeShader = g_DefaultRuntimeShader;
    if (g_DefaultRuntimeShader == nullptr)
        Shadrel::InitializeShaderSystem();
    if (mode != kCreateObjectFromNonMainThread)
        CacheShadowCasterPass();
}

Shader::~Shader()
{
    if (g_ErrorShader == this)
        g_ErrorShader = nullptr;
    if (g_ClearShader == this)
        g_ClearShader = nullptr;
}

template <class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    if constexpr (kReadsStoredData<TransferFunction>)
    {
        // Stored shaders are outside data: a damaged one keeps what it had.
        const std::string name = m_Name.c_str();
        // Super::Transfer writes straight into the members, so name, text and path are copied
        // first for putting back. The dependencies and the baked flag are read into locals and
        // need no restoring.
        const std::string script = m_Script;
        const std::string path = m_PathName;
        Super::Transfer(transfer);
        Dependencies dependencies;
        transfer.Transfer(dependencies, "m_Dependencies");
        const bool hasDependencies = transfer.DidReadLastProperty();
        bool baked = m_ShaderIsBaked;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
        if (StoredDataIsDamaged(transfer))
        {
            ErrorString(Format("The Shader '%s' holds damaged data and was not loaded.", name.c_str()));
            SetName(name.c_str());
            m_Script = script;
            m_PathName = path;
            return;
        }
        if (hasDependencies)
            m_Dependencies.swap(dependencies);
        m_ShaderIsBaked = baked;
    }
    else
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
        {
            // Whatever the shader holds, what is written out is baked: the
            // references it recorded are the ones it needs.
            bool baked = true;
            // The local goes out instead of the member, which stays as it was. Once read back,
            // true makes FindShaderForParse search the recorded references instead of asking the
            // ScriptMapper.
            transfer.Transfer(baked, "m_ShaderIsBaked");
        }
        else
            transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
        transfer.Align();
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Shader)

void Shader::CleanupBeforeDestroy()
{
    // The form is freed here, not in the destructor. The cached pass points into it, so the cache
    // is cleared along with it.
    DeleteOwnRuntimeShader();
    ClearShadowCasterCache();
    Super::CleanupBeforeDestroy();
}

void Shader::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    Parse(m_Script.data(), m_Script.size());
    CacheShadowCasterPass();
}

// Lets go of the shared default without deleting it and leaves the real parse to EnsureParsed or
// OnAfterLoad. A shader with a form of its own is left untouched.
void Shader::OnAfterLoadThreaded()
{
    if (m_RuntimeShader == g_DefaultRuntimeShader)
    {
        m_RuntimeShader = nullptr;
        ClearShadowCasterCache();
        m_NeedsParsing = true;
    }
}

// Gives the name the last parse found in the shader text, not the object's m_Name.
const char* Shader::GetName() const
{
    return m_ParsedName.c_str();
}

const std::string& Shader::GetScriptClassName() const
{
    return m_ParsedName;
}

// The cached pass is dropped before Parse frees the form it points into. The result is false when
// the shader ended up on the default form.
bool Shader::SetScriptTextAndApply(const std::string& text)
{
    m_Script = text;
    ClearShadowCasterCache();
    Parse(m_Script.data(), m_Script.size());
    CacheShadowCasterPass();
    return IsSupported();
}

bool Shader::SetScriptText(const std::string& text, bool)
{
    return SetScriptTextAndApply(text);
}

// Many shaders may hold the default form, so only a form of this shader's own is deleted. The
// pointer ends up null either way, and a repeated call then deletes nothing.
void Shader::DeleteOwnRuntimeShader()
{
    if (m_RuntimeShader != nullptr && m_RuntimeShader != g_DefaultRuntimeShader)
        VANTU_DELETE(m_RuntimeShader, kMemShader);
    m_RuntimeShader = nullptr;
}

void Shader::SetRuntimeShaderToDefault()
{
    DeleteOwnRuntimeShader();
    m_RuntimeShader = g_DefaultRuntimeShader;
}

void Shader::ClearShadowCasterCache()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

// Ends with a form of the shader's own or with the default, which is itself null while no error
// shader is loaded. It leaves the shadow pass cache empty and chooses no subshaders, so callers
// run CacheShadowCasterPass afterwards.
void Shader::Parse(const char* text, size_t length)
{
    // Cleared before the build, because building may look up other shaders: one that refers back
    // to this shader then finds nothing to do in EnsureParsed, instead of starting this parse
    // again without end.
    m_NeedsParsing = false;
    DeleteOwnRuntimeShader();

    // The lookup works on instance ids and, when not baked, appends the shaders it finds, so the
    // list is copied out here and copied back after the build.
    Shadrel::ShaderReferences references = ToReferences(m_Dependencies);
    ShaderErrors errors;
    Shadrel::ParserShader* tree = nullptr;
    RuntimeShader* runtime =
        Shadrel::BuildShaderFromText(text, length, references, m_ShaderIsBaked, &tree, errors, CurrentRenderer(), this);
    if (tree != nullptr)
        Shadrel::DeleteParserShader(tree);
    FromReferences(references, m_Dependencies);

    ClearShadowCasterCache();
    // The name comes from a global that a nested parse overwrites, which is why EnsureParsed and
    // FindShaderForParse save and restore it.
    m_ParsedName = Shadrel::GetCurrentlyParsedShaderName();
    m_RuntimeShader = runtime;

    // Without fixed function a first subshader that lost passes would draw
    // nothing for them; the error shader's pass in front makes that visible.
    if (!GetGraphicsCaps().hasFixedFunction && runtime != nullptr && g_DefaultRuntimeShader != nullptr &&
        runtime->GetSubShaderCount() > 0 && runtime->GetSubShader(0).PassesRemoved())
    {
        Shadrel::PrintShaderSupportWarning("Unsupported: '%s' - Inserting default pass.\n", m_ParsedName.c_str());
        const int active = g_DefaultRuntimeShader->GetActiveSubShaderIndex();
        if (active >= 0 && active < g_DefaultRuntimeShader->GetSubShaderCount() &&
            g_DefaultRuntimeShader->GetSubShader(active).GetPassCount() > 0)
            runtime->GetSubShader(0).InsertPassAtFront(g_DefaultRuntimeShader->GetSubShader(active).GetPass(0));
    }

    if (runtime == nullptr)
    {
        // Without a graphics device (a tool writing data files) no program
        // can be built and support cannot be judged: that is no warning.
        if (GetGfxDevice() != nullptr)
            Shadrel::PrintShaderSupportWarning("Unsupported: '%s' - Setting to default shader.\n",
                                               m_ParsedName.c_str());
        m_RuntimeShader = g_DefaultRuntimeShader;
    }

    // A form that was built but kept no subshader passes the null test above, yet has nothing to
    // draw with. SetRuntimeShaderToDefault deletes it before switching over.
    if (m_RuntimeShader != nullptr && m_RuntimeShader->GetSubShaderCount() == 0)
    {
        PrintShaderError("%s - Has No SubShaders - Setting to default shader.\n", m_ParsedName.c_str());
        std::string message = Format("No valid subshaders in '%s'.shader", GetName());
        if (message.size() > 254)
            message.resize(254);
        ErrorStringObject(message, GetInstanceID());
        SetRuntimeShaderToDefault();
    }
}

// Does a postponed parse once and may be called while another shader is being built. Parse changes
// the global current name, so the old one is put back; otherwise the outer shader would end up
// with this shader's name.
void Shader::EnsureParsed()
{
    if (!m_NeedsParsing)
        return;
    const std::string parsing = Shadrel::GetCurrentlyParsedShaderName();
    Parse(m_Script.data(), m_Script.size());
    CacheShadowCasterPass();
    Shadrel::SetCurrentlyParsedShaderName(parsing.c_str());
}

// Also refreshes the choice of the active subshader, so it has to run after a change to the
// subshaders even where shadows don't matter. The search goes through the subshaders in order, not
// just the active one, and the first pass whose LIGHTMODE is SHADOWCASTER, in any letter case,
// wins. The pass stays owned by the runtime form.
void Shader::CacheShadowCasterPass()
{
    ClearShadowCasterCache();
    if (m_RuntimeShader == nullptr)
        return;
    m_RuntimeShader->SelectSubShaders();
    const int32_t lightModeTag = ShaderTag::GetOrCreate("LIGHTMODE");
    for (const SubShader* subShader : m_RuntimeShader->GetSubShaders())
    {
        for (int i = 0; i < subShader->GetPassCount(); ++i)
        {
            Pass* pass = subShader->GetPass(i);
            auto tag = pass->GetTags().find(lightModeTag);
            if (tag != pass->GetTags().end() &&
                strcasecmp(ShaderTag::GetName(tag->second).c_str(), "SHADOWCASTER") == 0)
            {
                m_ShadowCasterPass = pass;
                m_ShadowCasterPassIndex = i;
                return;
            }
        }
    }
}

bool Shader::IsSupported() const
{
    return m_RuntimeShader != g_DefaultRuntimeShader;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->GetActiveSubShaderIndex() : 0;
}

// Prefers the subshader's own shadow pass. Otherwise it hands out the cached one, which may belong
// to another subshader; passIndex then counts within that subshader, not the one asked for. A bad
// index or a subshader that casts no shadows gives null with passIndex 0.
Pass* Shader::GetShadowCasterPassToUse(int subShaderIndex, int& passIndex) const
{
    passIndex = 0;
    if (m_RuntimeShader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_RuntimeShader->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = m_RuntimeShader->GetSubShader(subShaderIndex);
    if (!subShader.CastsShadows())
        return nullptr;
    const int own = subShader.GetShadowCasterPassIndex();
    if (own >= 0 && own < subShader.GetPassCount())
    {
        passIndex = own;
        return subShader.GetPass(own);
    }
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int Shader::FindSubShaderWithTagValue(int32_t tagNameId, int32_t tagValueId) const
{
    if (m_RuntimeShader == nullptr)
        return -1;
    for (int i = 0; i < m_RuntimeShader->GetSubShaderCount(); ++i)
        if (m_RuntimeShader->GetSubShader(i).GetTag(tagNameId) == tagValueId)
            return i;
    return -1;
}

// Mode 1 disables batching outright and mode 2 only during a fade: there a lodFade of 0.0 gives
// false and 0.5 gives true. A missing runtime form counts as mode 0.
bool Shader::IsBatchingDisabled(float lodFade) const
{
    const int mode = m_RuntimeShader != nullptr ? m_RuntimeShader->GetBatchingMode() : 0;
    return mode == 1 || (mode == 2 && lodFade != 0.0f);
}

// The first entry with the name decides, even when its value is empty and the answer is null. The
// lookup can parse the found shader and, when not baked, add it to m_Dependencies, so this is more
// than a getter.
Shader* Shader::GetDependency(const std::string& name)
{
    if (m_RuntimeShader == nullptr)
        return nullptr;
    for (const auto& dependency : m_RuntimeShader->GetDependencies())
    {
        if (dependency.first != name)
            continue;
        if (dependency.second.empty())
            return nullptr;
        Shadrel::ShaderReferences references = ToReferences(m_Dependencies);
        Shader* found = FindShaderForParse(dependency.second, references, m_ShaderIsBaked);
        FromReferences(references, m_Dependencies);
        return found;
    }
    return nullptr;
}

Shadrel::PropertySheet* Shader::CreatePropertySheet() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->CreatePropertySheet() : nullptr;
}

// Both indices are checked here because GetSubShader indexes its vector without a range test; one
// out of range gives null.
const VertexChannelBindings* Shader::ApplyPass(int subShaderIndex, int passIndex, uint32_t stateKey,
                                               const Shadrel::PropertySheet* sheet, ShaderGlobalState& globals)
{
    if (m_RuntimeShader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_RuntimeShader->GetSubShaderCount())
        return nullptr;
    SubShader& subShader = m_RuntimeShader->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return nullptr;
    return subShader.GetPass(passIndex)->ApplyPass(stateKey, sheet, globals, m_RuntimeShader, passIndex);
}

int Shader::GetGlobalMaximumLOD()
{
    return Shadrel::GetGlobalMaximumShaderLOD();
}

Shader* Shader::GetErrorShader()
{
    if (g_ErrorShader != nullptr)
        return g_ErrorShader;
    Shader* shader = LoadBuiltinShader(kErrorShaderResourceName);
    if (shader == nullptr)
        return nullptr;
    g_ErrorShader = shader;
    // The first error shader donates its form, which from then on belongs to the global. The
    // shader holds the same pointer, so DeleteOwnRuntimeShader no longer frees it.
    if (g_DefaultRuntimeShader == nullptr)
        g_DefaultRuntimeShader = shader->m_RuntimeShader;
    else
    {
        // An earlier error shader went away while shaders still share its
        // runtime form: that one stays the default, so that those shaders
        // still count as falling back and nothing is deleted twice.
        shader->SetRuntimeShaderToDefault();
        shader->CacheShadowCasterPass();
    }
    return g_ErrorShader;
}

Shader* Shader::GetClearShader()
{
    if (g_ClearShader == nullptr)
        g_ClearShader = LoadBuiltinShader(kClearShaderResourceName);
    return g_ClearShader;
}

RuntimeShader* Shader::GetDefaultRuntimeShader()
{
    return g_DefaultRuntimeShader;
}

// The old forms are dropped before the first one is rebuilt, so a shader looked up during a
// rebuild is parsed anew instead of being used in its old form.
void Shader::ReloadAllShaders()
{
    std::vector<int32_t> ids;
    UnloadAllParsed(ids);
    ReparseAll(ids);
}

void Shader::UnloadAllParsed(std::vector<int32_t>& ids)
{
    std::vector<int> found;
    Object::FindAllDerivedObjectIDs(ClassID(Shader), &found, false);
    ids.assign(found.begin(), found.end());
    for (int32_t id : ids)
    {
        Shader* shader = FindLiveShader(id);
        // Shaders on the default form have nothing of their own to free, but their ids stay in the
        // list, so ReparseAll gives their text another try.
        if (shader == nullptr || shader->m_RuntimeShader == g_DefaultRuntimeShader)
            continue;
        shader->DeleteOwnRuntimeShader();
        shader->ClearShadowCasterCache();
        shader->m_NeedsParsing = true;
    }
}

void Shader::ReparseAll(const std::vector<int32_t>& ids)
{
    for (int32_t id : ids)
    {
        Shader* shader = FindLiveShader(id);
        // The error shader holds the shared default form; parsing it again would give it a
        // different one while other shaders keep the default.
        if (shader == nullptr || shader == g_ErrorShader)
            continue;
        shader->Parse(shader->m_Script.data(), shader->m_Script.size());
        shader->CacheShadowCasterPass();
    }
    if (g_ShadersReparsed != nullptr)
        g_ShadersReparsed();
}

void Shader::SetShadersReparsedCallback(ShadersReparsedCallback callback)
{
    g_ShadersReparsed = callback;
}

void Shader::QueueForErrorShader(Shader* shader)
{
    CreateShaderQueues();
    g_ErrorShaderQueue->push_back(InstanceIdOf(shader));
}

void Shader::QueueForSubShaderCheck(Shader* shader)
{
    CreateShaderQueues();
    g_SubShaderCheckQueue->push_back(InstanceIdOf(shader));
}

const dynamic_array<int32_t>& Shader::GetErrorShaderQueue()
{
    CreateShaderQueues();
    return *g_ErrorShaderQueue;
}

const dynamic_array<int32_t>& Shader::GetSubShaderCheckQueue()
{
    CreateShaderQueues();
    return *g_SubShaderCheckQueue;
}

void Shader::ClearQueuedShaders()
{
    CreateShaderQueues();
    g_ErrorShaderQueue->clear();
    g_SubShaderCheckQueue->clear();
}

// The check queue goes first because it can feed the error queue, which is then handled in the
// same call. A shader with two subshaders, one of them unsupported, goes on with the other; if
// both are unsupported, its count is 0 and it moves to the default form.
void Shader::ProcessQueuedShaders()
{
    CreateShaderQueues();
    if (g_ErrorShaderQueue->empty() && g_SubShaderCheckQueue->empty())
        return;
    for (int32_t id : *g_SubShaderCheckQueue)
    {
        Shader* shader = FindLiveShader(id);
        if (shader == nullptr || shader->m_RuntimeShader == nullptr ||
            shader->m_RuntimeShader == g_DefaultRuntimeShader)
            continue;
        shader->m_RuntimeShader->RemoveUnsupportedSubShaders();
        if (shader->m_RuntimeShader->GetSubShaderCount() == 0)
            g_ErrorShaderQueue->push_back(id);
        else
            // The active subshader and the cached pass may have been among
            // the removed ones.
            shader->CacheShadowCasterPass();
    }
    g_SubShaderCheckQueue->clear();
    for (int32_t id : *g_ErrorShaderQueue)
    {
        Shader* shader = FindLiveShader(id);
        if (shader == nullptr || shader->m_RuntimeShader == g_DefaultRuntimeShader)
            continue;
        shader->SetRuntimeShaderToDefault();
        shader->ClearShadowCasterCache();
    }
    g_ErrorShaderQueue->clear();
}

// Shaders that still point at the default form are set to null first. Otherwise, once the global
// is null, DeleteOwnRuntimeShader would take the freed form for the shader's own and delete it
// again.
void Shader::DeleteDefaultRuntimeShader()
{
    if (g_DefaultRuntimeShader == nullptr)
        return;
    // Every shader still sharing it forgets it first.
    std::vector<Object*> shaders;
    Object::FindAllDerivedObjects(ClassID(Shader), &shaders, false);
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        if (shader->m_RuntimeShader == g_DefaultRuntimeShader)
        {
            shader->m_RuntimeShader = nullptr;
            shader->ClearShadowCasterCache();
        }
    }
    VANTU_DELETE(g_DefaultRuntimeShader, kMemShader);
    g_DefaultRuntimeShader = nullptr;
}

void Shader::ShutdownShaderSystem()
{
    DeleteDefaultRuntimeShader();
    Shadrel::CleanupShaderSystem();
}

// Serves a parse in progress. A baked shader searches its recorded references, trying the given
// name and its new name together, so the first reference matching either one wins. Otherwise the
// ScriptMapper is asked, and without a mapper the result is null.
Shader* FindShaderForParse(const std::string& name, Shadrel::ShaderReferences& references, bool baked)
{
    const std::string parsing = Shadrel::GetCurrentlyParsedShaderName();
    Shader* found = nullptr;
    if (baked)
    {
        const char* newName = LegacyShaderNewName(name);
        for (int32_t id : references)
        {
            Shader* shader = PPtr<Shader>(id);
            if (shader == nullptr)
                continue;
            // The name to compare is not known until the text has been parsed.
            shader->EnsureParsed();
            if (shader->GetParsedName() == name || (newName != nullptr && shader->GetParsedName() == newName))
            {
                found = shader;
                break;
            }
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapperPtr())
        found = mapper->FindShader(name);
    Shadrel::SetCurrentlyParsedShaderName(parsing.c_str());

    if (found != nullptr)
    {
        found->EnsureParsed();
        const int32_t id = found->GetInstanceID();
        // A baked list is not extended, and a shader found twice is recorded once.
        if (!baked && std::find(references.begin(), references.end(), id) == references.end())
            references.push_back(id);
    }
    return found;
}

VANTU_IMPLEMENT_OBJECT_CLASS(Shader, "Shader")

VANTU_CORE_CLASS_REGISTRATION(Shader)
{
    RegisterClassCallbacks(ClassID(Shader), &Shader::RegisterClassRecord, nullptr, nullptr, nullptr);
}
