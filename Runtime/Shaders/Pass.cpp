/*
 * Runs one shader pass: decides whether the device supports it, selects program variants for a
 * keyword set, applies its state, hashes that state, and performs grab passes. Programs arrive
 * through AttachProgram and FinishPrograms then drops the variants that failed in any of them. At
 * draw time SelectPrograms picks variants and remembers a successful choice; NotePreparedSelection
 * then marks whether the device can take that choice unchanged, which FindPlainSelection reads.
 * Grab textures live in file-level state shared by all passes, so they have to be released or
 * reset between camera renders. Device, camera and error shader are looked up on use and tested
 * for null.
 */
#include "Runtime/Shaders/Pass.h"

#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstring>

#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/FixedFunctionState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace Shadrel
{
namespace
{
const uint32_t kHashSeed = 0x9747b28cu;

// Indexed by LightMode value, so the order must match the enum. FindLightMode returns the index
// found here as the mode.
const char* const kLightModeNames[kLightModeCount] = {"ALWAYS",       "VERTEX",          "VERTEXLM",    "VERTEXLMRGBM",
                                                      "FORWARDBASE",  "FORWARDADD",      "PREPASSBASE", "PREPASSFINAL",
                                                      "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED",    "META"};

struct NamedGrab
{
    // Never -1 here, because GrabPass keeps the unnamed grab in its own variable.
    int32_t nameId;
    void* texture;
};

// The grab textures of the camera render in progress.
void* s_UnnamedGrabTexture = nullptr;
// Created on the first named grab. ResetGrabPassTextures empties the array but keeps it allocated
// for the next camera.
dynamic_array<NamedGrab>* s_NamedGrabs = nullptr;

dynamic_array<NamedGrab>& NamedGrabs()
{
    if (s_NamedGrabs == nullptr)
        s_NamedGrabs = VANTU_NEW(dynamic_array<NamedGrab>, kMemShader, kMemDynamicArray);
    return *s_NamedGrabs;
}

// Looked up per grab rather than kept: the name table starts anew when the
// shader system is cleaned up, and grabs are rare enough.
int32_t GrabTextureId()
{
    return FastPropertyName::Intern("_GrabTexture");
}

const char* ParsedShaderName()
{
    return GetCurrentlyParsedShaderName();
}
}  // namespace

const char* GetLightModeName(int mode)
{
    return mode >= 0 && mode < kLightModeCount ? kLightModeNames[mode] : nullptr;
}

int FindLightMode(const char* name)
{
    // Case does not matter: "ForwardBase" matches "FORWARDBASE" and gives 4. The name must not be
    // null.
    for (int i = 0; i < kLightModeCount; ++i)
        if (strcasecmp(name, kLightModeNames[i]) == 0)
            return i;
    return -1;
}

void PrintShaderSupportWarning(const char* format, ...)
{
    PrintConsole("WARNING: Shader ");
    va_list args;
    va_start(args, format);
    WriteToConsole(5, format, args);
    va_end(args);
}

Pass::Pass(int kind) : m_Kind(kind), m_DependentPropertyIds(kMemShader)
{
    m_Channels.Reset();
}

Pass::~Pass()
{
    if (m_Combiners != nullptr)
        VANTU_FREE(kMemShader, m_Combiners);
    m_Combiners = nullptr;
    if (m_CombinerHandle != nullptr)
    {
        // The combiner handle belongs to the device that created it, so it can only be deleted
        // while there is a device.
        GfxDevice* device = GetGfxDevice();
        if (device != nullptr)
            device->DeleteTextureCombiners(&m_CombinerHandle);
    }
}

void Pass::Release()
{
    // The count starts at 1 for the creator, so after two AddRef calls the third Release deletes
    // the pass. The counter is a plain int and gives no protection between threads.
    if (--m_RefCount == 0)
        VANTU_DELETE(this, kMemShader);
}

// Replaces the records with a bytewise copy, so the caller may free its array afterwards. The old
// copy is freed first, hence stages must not point into it. A zero or negative count leaves no
// records and a null pointer.
void Pass::SetCombiners(const TextureCombinerDescription* stages, int count)
{
    if (m_Combiners != nullptr)
        VANTU_FREE(kMemShader, m_Combiners);
    m_Combiners = nullptr;
    m_CombinerCount = count > 0 ? count : 0;
    if (m_CombinerCount == 0)
        return;
    m_Combiners = static_cast<TextureCombinerDescription*>(
        VANTU_MALLOC(kMemShader, sizeof(TextureCombinerDescription) * size_t(count)));
    std::memcpy(static_cast<void*>(m_Combiners), stages, sizeof(TextureCombinerDescription) * size_t(count));
}

void Pass::ProcessTags()
{
    // Without a LIGHTMODE tag the mode follows the fixed-function lighting flag, so the render
    // state has to be filled in before this runs.
    auto lightMode = m_Tags.find(ShaderTag::GetOrCreate("LIGHTMODE"));
    if (lightMode != m_Tags.end())
    {
        const std::string value = ShaderTag::GetName(lightMode->second);
        const int mode = FindLightMode(value.c_str());
        if (mode < 0)
        {
            // An unknown name is reported but does not disable the pass; it is treated as ALWAYS.
            ErrorString(("Invalid lightMode: " + value).c_str());
            m_LightMode = kLightModeAlways;
        }
        else
            m_LightMode = mode;
    }
    else
        m_LightMode = m_State.m_Lighting ? kLightModeVertex : kLightModeAlways;

    auto options = m_Tags.find(ShaderTag::GetOrCreate("REQUIREOPTIONS"));
    if (options != m_Tags.end())
    {
        // Upper-cased in a copy and searched as a substring, so "SoftVegetation" matches, alone or
        // among other options. Without the tag the flag keeps its earlier value.
        std::string value = ShaderTag::GetName(options->second);
        for (char& c : value)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        m_RequiresSoftVegetation = value.find("SOFTVEGETATION") != std::string::npos;
    }
}

// Tests run from cheap capability checks to creating the device's combiner object, which is kept
// in m_CombinerHandle as a side effect. A true result for a normal pass therefore means ApplyPass
// has a handle to set.
bool Pass::IsSupported(const PropertySheet* sheet)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (m_Kind == kKindUse)
        return false;
    if (m_Kind == kKindGrab)
        return caps.hasRenderTextures && caps.npotRenderTextureSupport > 0 && caps.supportsGrabPass;
    // Without fixed-function hardware, both a vertex and a fragment program are needed; one of
    // them alone is not enough.
    if (!caps.hasFixedFunction &&
        (m_State.m_Programs[kShaderVertex] == nullptr || m_State.m_Programs[kShaderFragment] == nullptr))
    {
        PrintShaderSupportWarning(
            "Unsupported: '%s' - Pass '%s' has no shader programs (Fixed-Function not supported)\n", ParsedShaderName(),
            m_Name.c_str());
        return false;
    }
    if (!m_State.IsBlendSupported())
        return false;
    if (m_CombinerCount > kMaxCombiners)
    {
        PrintShaderSupportWarning("Unsupported: '%s' - Too many SetTexture combiners used (maximum is %d)\n",
                                  ParsedShaderName(), int(kMaxCombiners));
        return false;
    }
    // An earlier call already created the combiners. The capability, blend and count checks above
    // are still repeated each time, but the sheet is not consulted again.
    if (m_CombinerHandle != nullptr)
        return true;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    // Bit 1 is the colour input, the same one ComputeDefaultChannels binds kShaderChannelColor to.
    // A vertex program counts as well, whatever it reads.
    const bool usesLightingOrColor = m_State.m_Lighting || m_State.m_Programs[kShaderVertex] != nullptr ||
                                     (m_Channels.inputMask & (1u << 1)) != 0 || m_State.m_UsesColor;
    m_CombinerHandle = device->CreateTextureCombiners(m_CombinerCount, m_Combiners, sheet, usesLightingOrColor,
                                                      m_State.m_SeparateSpecular);
    if (m_CombinerHandle != nullptr)
        return true;
    PrintShaderSupportWarning("Unsupported: '%s' - Invalid texture combiner\n", ParsedShaderName());
    return false;
}

// Unnamed grabs (-1) copy the target every time. Named grabs copy once and are shared until the
// grab textures are released or reset: if three passes grab the same name, the first copies and
// the other two only bind that texture.
static void GrabPass(int32_t nameId)
{
    IShaderPassHost* host = GetModuleInterface<IShaderPassHost>();
    if (host == nullptr || !host->HasCurrentCamera())
        return;
    int width = 0, height = 0;
    host->GetGrabSize(width, height);
    const int colorFormat = host->IsCameraHDR() ? 9 : 7;
    void* texture = nullptr;
    bool grab = true;
    if (nameId == -1)
    {
        // The previous unnamed texture goes back before a new one is requested, so at most one is
        // held at a time.
        if (s_UnnamedGrabTexture != nullptr)
            host->ReleaseTemporaryRenderTexture(s_UnnamedGrabTexture);
        texture = host->GetTemporaryRenderTexture(width, height, 2, colorFormat, 0, 0, 1);
        if (texture != nullptr)
            host->SetRenderTextureName(texture, "GrabPass Temp");
        // Stored even when null: the old texture has already been returned, and keeping its
        // pointer would release it a second time later.
        s_UnnamedGrabTexture = texture;
    }
    else
    {
        dynamic_array<NamedGrab>& grabs = NamedGrabs();
        for (const NamedGrab& entry : grabs)
            if (entry.nameId == nameId && entry.texture != nullptr)
            {
                texture = entry.texture;
                // The image of the first grab under this name is reused, so anything drawn since
                // then is not in it.
                grab = false;
                break;
            }
        if (texture == nullptr)
        {
            texture = host->GetTemporaryRenderTexture(width, height, 2, colorFormat, 0, 0, 1);
            if (texture != nullptr)
                host->SetRenderTextureName(texture, "GrabPass Temp");
            grabs.push_back({nameId, texture});
        }
    }
    if (texture == nullptr)
        return;
    if (grab)
        host->GrabFromCurrentTarget(texture);
    // Binding happens for reused textures too. An unnamed grab is published under _GrabTexture.
    host->BindGrabTexture(texture, nameId != -1 ? nameId : GrabTextureId());
}

// Returns null for use and grab passes, which have no geometry state to apply. Otherwise the
// result is the bindings given by the state, or the pass's own; the latter point into this object
// and live no longer than it does.
const VertexChannelBindings* Pass::ApplyPass(uint32_t stateKey, const PropertySheet* sheet,
                                             ShaderGlobalState& globalState, RuntimeShader* shader, int)
{
    if (m_Kind == kKindUse)
        return nullptr;
    if (m_Kind == kKindGrab)
    {
        GrabPass(m_GrabTextureName);
        return nullptr;
    }
    // Program selection may switch keywords on its way (the error shader's
    // variants); the caller's keyword words come back before we return.
    const uint64_t keywords[2] = {globalState.globalKeywords[0], globalState.globalKeywords[1]};
    GfxDevice* device = GetGfxDevice();
    const VertexChannelBindings* channels = nullptr;
    if (device != nullptr)
    {
        channels = m_State.ApplyOn(*device, stateKey, sheet, globalState, shader, *this);
        // Texture combiners are the fixed-function counterpart of a fragment program, so they are
        // set only when ApplyOn left none active.
        if (!device->IsShaderActive(kShaderFragment))
            device->SetTextureCombiners(m_CombinerHandle, sheet, &globalState);
    }
    globalState.globalKeywords[0] = keywords[0];
    globalState.globalKeywords[1] = keywords[1];
    return channels != nullptr ? channels : &m_Channels;
}

const TexEnv* ResolveCombinerTexEnv(const TextureCombinerDescription& combiner, const PropertySheet* sheet,
                                    const ShaderGlobalState& globalState)
{
    // Filled in by the lookup but not needed by callers of this function.
    int kind;
    return PropertySheet::FindTextureSource(sheet, &globalState.globalProperties, combiner.textureProperty, kTexDimAny,
                                            &kind);
}

// Inputs are 0 for position, 1 for colour, 2 for normal and 4 upwards for texture units. With
// three combiners, source channel 3 is bound to inputs 4, 5 and 6.
void Pass::ComputeDefaultChannels(const PropertySheet*)
{
    m_Channels.Bind(kShaderChannelVertex, 0);
    if (m_State.m_Lighting)
        m_Channels.Bind(kShaderChannelNormal, 2);
    if (m_State.m_UsesColor)
        m_Channels.Bind(kShaderChannelColor, 1);
    for (int i = 0; i < m_CombinerCount; ++i)
        m_Channels.Bind(3, i + 4);
}

// Turns declared bindings into ones the pass can draw with. Input 3 acts as a placeholder for
// texture coordinates: it is spread over the texture units for fixed function and simply dropped
// when there is a vertex program. An empty set gets the defaults.
void Pass::UpdateChannels(const PropertySheet* sheet)
{
    if (m_Channels.IsEmpty())
    {
        ComputeDefaultChannels(sheet);
        return;
    }
    if (m_State.m_Programs[kShaderVertex] != nullptr)
    {
        m_Channels.Unbind(3);
        return;
    }
    if ((m_Channels.inputMask & (1u << 3)) == 0)
        return;
    // Has to be read before input 3 is unbound below.
    const uint32_t source = m_Channels.channelForInput[3];
    // Only units whose texture property is in the sheet get coordinates. If combiners 0 and 2 are
    // found and 1 is not, inputs 4 and 6 receive the source and input 5 is left as it was. A null
    // sheet binds none.
    for (int i = 0; i < m_CombinerCount; ++i)
        if (sheet != nullptr && sheet->FindTexEnv(m_Combiners[i].textureProperty) != nullptr)
            m_Channels.Bind(source, i + 4);
    m_Channels.Unbind(3);
    m_Channels.Bind(kShaderChannelVertex, 0);
}

// Hashes the pass address, the keywords and the parameter values of each chosen variant. The
// address makes the result meaningful only within this process and while the pass lives.
uint32_t Pass::ComputeStateHash(const ShaderKeywordSet& keywords, const PropertySheet* sheet,
                                const ShaderGlobalState& globalState, RuntimeShader*)
{
    SubProgram* variants[kShaderTypeCount] = {};
    size_t total = 0;
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
    {
        Program* program = m_State.m_Programs[slot];
        if (program == nullptr)
            continue;
        ShaderKeywordSet matched;
        int status;
        // The status is ignored here; reacting to failed variants is left to SelectPrograms.
        variants[slot] = program->GetSubProgram(keywords, matched, status);
        if (variants[slot] == nullptr)
            continue;
        GpuProgramParameters& params = variants[slot]->GetParams();
        // Parameters must be ready before m_ValuesSize is read, since the buffer is sized from it.
        if (params.m_Status != GpuProgramParameters::kStatusReady)
            params.MakeReady();
        total += size_t(params.m_ValuesSize > 0 ? params.m_ValuesSize : 0);
    }
    // 8 bytes of identity plus 16 of keyword words, then the values. Two variants with 64 and 100
    // bytes give 188 in all, the second block starting at offset 88. More than 2024 bytes of
    // values moves the buffer to the heap.
    const size_t size = 24 + total;
    uint8_t stackBuffer[2048];
    uint8_t* buffer =
        size <= sizeof(stackBuffer) ? stackBuffer : static_cast<uint8_t*>(VANTU_MALLOC(kMemTempAlloc, size));
    // Bytes that the parameter writer leaves untouched would otherwise hold leftovers, and equal
    // states could hash differently.
    std::memset(buffer, 0, size);
    const uint64_t identity = uint64_t(reinterpret_cast<uintptr_t>(this));
    std::memcpy(buffer, &identity, 8);
    std::memcpy(buffer + 8, keywords.words, 16);
    uint8_t* at = buffer + 24;
    for (SubProgram* variant : variants)
    {
        if (variant == nullptr)
            continue;
        GpuProgramParameters& params = variant->GetParams();
        // Must skip the same variants that added nothing to the total above, or the write position
        // would no longer match the buffer size.
        if (params.m_ValuesSize <= 0)
            continue;
        params.WriteParameterValues(sheet, &globalState.globalProperties, at, nullptr, nullptr);
        at += params.m_ValuesSize;
    }
    const uint32_t hash = MurmurHash2(buffer, size, kHashSeed);
    if (buffer != stackBuffer)
        VANTU_FREE(kMemTempAlloc, buffer);
    return hash;
}

// Hashes the raw float bits in the order of the ids, so reordering the ids changes the result, and
// 0.0 and -0.0 differ. Up to 64 values stay on the stack.
uint32_t HashFloatProperties(const int32_t* ids, size_t count, const PropertySheet* sheet,
                             const ShaderGlobalState& globalState)
{
    if (count == 0)
        return 0;
    float stackValues[64];
    float* values = count <= 64 ? stackValues : static_cast<float*>(VANTU_MALLOC(kMemTempAlloc, count * sizeof(float)));
    for (size_t i = 0; i < count; ++i)
    {
        int kind;
        values[i] = *PropertySheet::FindFloatSource(sheet, &globalState.globalProperties, ids[i], &kind);
    }
    const uint32_t hash = MurmurHash2(values, count * sizeof(float), kHashSeed);
    if (values != stackValues)
        VANTU_FREE(kMemTempAlloc, values);
    return hash;
}

// Without a host there is no pool to return the textures to, so they are only forgotten.
void ReleaseGrabPassTextures()
{
    IShaderPassHost* host = GetModuleInterface<IShaderPassHost>();
    if (host != nullptr)
    {
        if (s_UnnamedGrabTexture != nullptr)
            host->ReleaseTemporaryRenderTexture(s_UnnamedGrabTexture);
        if (s_NamedGrabs != nullptr)
            for (const NamedGrab& entry : *s_NamedGrabs)
                if (entry.texture != nullptr)
                    host->ReleaseTemporaryRenderTexture(entry.texture);
    }
    ResetGrabPassTextures();
}

void ResetGrabPassTextures()
{
    s_UnnamedGrabTexture = nullptr;
    if (s_NamedGrabs != nullptr)
        s_NamedGrabs->clear();
}
}  // namespace Shadrel

namespace Shadrel
{
// Relies on the flag that AttachProgram refreshes through UpdateUsesShadowKeywords.
bool Pass::HasShadowVariants() const
{
    for (const Program* program : m_State.m_Programs)
    {
        if (program != nullptr && program->UsesShadowKeywords())
            return true;
    }
    return false;
}

// The pass takes its own reference to the program. A program without variants marks the state as
// failed and is not attached, leaving the slot's previous program in place.
void Pass::AttachProgram(int slot, Program* program)
{
    if (program == nullptr || slot < 0 || slot >= kShaderTypeCount)
        return;
    if (program->GetSubProgramCount() == 0)
    {
        m_State.m_Error = true;
        return;
    }
    // Gathered over all attached programs, so that FinishPrograms can remove a combination that
    // failed in one kind from the others.
    for (const ShaderKeywordSet& rejected : program->GetRejectedKeywords())
        m_State.m_FailedVariantKeywords.push_back(rejected);
    m_HasLastSelection = false;
    // The new reference comes before the old one is released, so attaching the program already in
    // the slot cannot destroy it.
    program->AddRef();
    if (m_State.m_Programs[slot] != nullptr)
        m_State.m_Programs[slot]->Release(kMemShader);
    m_State.m_Programs[slot] = program;
    program->UpdateUsesShadowKeywords();
}

// Call once all programs are attached; SelectPrograms calls it again when variants fail at draw
// time. A program left with no variants puts the whole pass in error.
void Pass::FinishPrograms()
{
    const dynamic_array<ShaderKeywordSet>& failed = m_State.m_FailedVariantKeywords;
    if (failed.empty())
        return;
    // The remembered selection holds raw pointers to variants that may be removed below.
    m_HasLastSelection = false;
    for (Program* program : m_State.m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveSubProgramsWithKeywordSets(failed.data(), failed.size());
        if (program->GetSubProgramCount() == 0)
            m_State.m_Error = true;
    }
}

void Pass::NotePreparedSelection(const ShaderKeywordSet& keywords)
{
    // Does nothing when the remembered selection is for other keywords or was already judged, so
    // calling it after every draw costs little.
    if (!m_HasLastSelection || m_LastSelection.prepared || !(keywords == m_LastKeywords))
        return;
    bool plain = true;
    bool writesValues = false;
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
    {
        SubProgram* chosen = m_LastSelection.subPrograms[slot];
        m_LastSelection.programs[slot] = chosen != nullptr ? chosen->GetGpuProgram() : nullptr;
        m_LastSelection.parameters[slot] = chosen != nullptr ? &chosen->GetParams() : nullptr;
        if (chosen == nullptr)
            continue;
        // A program without its GPU program may still get one, and
        // parameters not ready yet may turn out plain: both are asked again
        // next draw. Parameters that write values need the full preparation.
        const GpuProgramParameters& params = chosen->GetParams();
        writesValues = writesValues || params.m_ValuesSize > 0;
        plain = plain && chosen->GetGpuProgram() != nullptr && params.m_Status == GpuProgramParameters::kStatusReady;
    }
    // All ready with no values gives plain and prepared. One that writes values gives prepared but
    // not plain, so the full path is taken without judging again. Otherwise, if something is not
    // ready, both stay false and the next call retries.
    m_LastSelection.plain = plain && !writesValues;
    m_LastSelection.prepared = plain || writesValues;
}

// A repeat of the last keywords returns the remembered variants at once. Otherwise each slot is
// asked in turn, and a failed variant restarts the choice. When no usable set results, the error
// shader's programs are filled in, the shader is queued with the host, and false is returned.
bool Pass::SelectPrograms(RuntimeShader* shader, const ShaderKeywordSet& keywords,
                          SubProgram* programs[kShaderTypeCount])
{
    if (m_HasLastSelection && keywords == m_LastKeywords)
    {
        for (int slot = 0; slot < kShaderTypeCount; ++slot)
            programs[slot] = m_LastSelection.subPrograms[slot];
        return true;
    }
    Program* const* slots = m_State.m_Programs;
    int restarts = 0;
    bool failed = false;
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
        programs[slot] = nullptr;
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
    {
        if (slots[slot] == nullptr)
            continue;
        ShaderKeywordSet matched;
        int status;
        programs[slot] = slots[slot]->GetSubProgram(keywords, matched, status);
        if (status != Program::kStatusVariantFailed)
            continue;
        // The variant of one kind failed: the keyword combination is dropped
        // from every kind of the pass, and the choice starts over.
        for (Program* program : m_State.m_Programs)
        {
            if (program == nullptr)
                continue;
            // Both the requested set and the set it was matched to are rejected, for every kind,
            // so that the kinds keep agreeing on which variants exist.
            program->RecordRejectedKeywordSet(keywords);
            program->RecordRejectedKeywordSet(matched);
        }
        for (int i = 0; i < kShaderTypeCount; ++i)
            programs[i] = nullptr;
        ++restarts;
        // The loop's increment turns -1 into slot 0. The tenth restart gives up instead; whatever
        // later slots still return is overwritten by the error programs.
        if (restarts < kMaxSelectionRestarts)
            slot = -1;
        else
            failed = true;
    }
    if (restarts > 0)
    {
        for (Program* program : m_State.m_Programs)
        {
            if (program == nullptr)
                continue;
            // Merged without duplicates, because a set rejected above is recorded in several
            // programs at once.
            for (const ShaderKeywordSet& rejected : program->GetRejectedKeywords())
            {
                bool known = false;
                for (const ShaderKeywordSet& listed : m_State.m_FailedVariantKeywords)
                    known = known || listed == rejected;
                if (!known)
                    m_State.m_FailedVariantKeywords.push_back(rejected);
            }
        }
        FinishPrograms();
        failed = failed || m_State.m_Error;
    }
    else if (!failed && programs[kShaderVertex] == nullptr && programs[kShaderFragment] != nullptr)
    {
        // A fragment program with no vertex program beside it is refused for this program kind. If
        // its GPU program does not exist yet, the selection is accepted.
        GpuProgram* gpuProgram = programs[kShaderFragment]->GetGpuProgram();
        failed = gpuProgram != nullptr && gpuProgram->m_ProgramKind == 6;
    }
    if (!failed)
    {
        m_LastKeywords = keywords;
        for (int slot = 0; slot < kShaderTypeCount; ++slot)
            m_LastSelection.subPrograms[slot] = programs[slot];
        // The device arrays are not worked out yet; FindPlainSelection returns null until
        // NotePreparedSelection has judged this selection.
        m_LastSelection.plain = false;
        m_LastSelection.prepared = false;
        m_HasLastSelection = true;
        return true;
    }
    m_HasLastSelection = false;

    IShaderPassHost* host = GetModuleInterface<IShaderPassHost>();
    Pass* errorPass = host != nullptr ? host->GetErrorShaderPass() : nullptr;
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
    {
        programs[slot] = nullptr;
        // If this pass is itself the error pass, its own programs have just failed, so the slots
        // stay null rather than falling back to themselves.
        Program* program = errorPass != nullptr && errorPass != this ? errorPass->m_State.m_Programs[slot] : nullptr;
        if (program == nullptr || program->GetSubProgramCount() == 0)
            continue;
        // Takes the first variant whatever the keywords are, and compiles it now so that it can be
        // used for this draw.
        programs[slot] = program->GetSubProgram(0);
        programs[slot]->Compile();
    }
    if (host != nullptr && shader != nullptr)
    {
        // Failed variants lead to the error shader list; a program combination refused without any
        // restart leads to a subshader check.
        if (restarts > 0)
            host->QueueForErrorShader(shader);
        else
            host->QueueForSubShaderCheck(shader);
    }
    return false;
}
}  // namespace Shadrel
