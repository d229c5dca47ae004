/*
 * Turns shader program text into GPU programs and lays out the parameter values those programs
 * read. The tag at the start of the text selects a target, and a program is built only when that
 * target is the one the real device runs. Parameters are added to lists first, then sorted and
 * indexed by name, and finally written as one packed block from a property sheet and the global
 * sheet. While writing, a patch recorder can note the offsets of values that must be refreshed
 * before a recorded list replays.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
GpuProgramFactory s_Factories[kApiKindSlotCount] = {nullptr, nullptr, nullptr};

// A text shorter than the prefix does not match, because the comparison stops at its terminating
// zero.
bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Programs compiled for targets no device here runs.
const char* const kOtherTargets[] = {
    "vs_2_0",  "vs_3_0",      "ps_2_0",      "ps_3_0",     "vs_4_0_level_9", "ps_4_0_level_9", "vs_dx11",
    "vs_4_0",  "vs_5_0",      "ps_dx11",     "ps_4_0",     "ps_5_0",         "gs_4_0",         "gs_5_0",
    "hs_5_0",  "ds_5_0",      "vs_360",      "ps_360",     "sce_vp_rsx",     "sce_fp_rsx",     "agal_vs",
    "agal_ps", "sce_vp_psp2", "sce_fp_psp2", "sce_vp_psm", "sce_fp_psm",     "sce_vs",         "sce_ps",
    "sce_hs",  "sce_ds",      "sce_gs",
};
// Of those, the ones the loader skips outright (the "agal_" ones it keeps).
bool IsSkippedOtherTarget(const char* text)
{
    for (const char* prefix : kOtherTargets)
    {
        // The loader therefore keeps an "agal_" text, and CreateGpuProgram later returns null for
        // it without a message.
        if (StartsWith(prefix, "agal_"))
            continue;
        if (StartsWith(text, prefix))
            return true;
    }
    return false;
}

// Without any device this gives kGfxRendererNone, which equals none of the kinds compared below,
// so nothing is built.
GfxRenderer CurrentRenderer()
{
    GfxDevice* device = GetRealGfxDevice();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNone;
}

GpuProgram* BuildWith(GfxRenderer renderer, const std::string& source, CreateGpuProgramOutput& output)
{
    // A renderer without a slot or without a registered factory yields null, and no message is
    // printed.
    int slot = GetApiKindSlot(renderer);
    if (slot < 0 || s_Factories[slot] == nullptr)
        return nullptr;
    return s_Factories[slot](source, output);
}

bool IsDirectiveSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

void SetGpuProgramFactory(GfxRenderer renderer, GpuProgramFactory factory)
{
    int slot = GetApiKindSlot(renderer);
    if (slot >= 0)
        s_Factories[slot] = factory;
}

// Null has two meanings for the caller: a text meant for another target gives it silently, while
// an error marker, an unknown tag or an empty text also prints a message.
GpuProgram* CreateGpuProgram(const std::string& text, CreateGpuProgramOutput& output)
{
    GfxRenderer renderer = CurrentRenderer();
    const char* source = text.c_str();
    if (StartsWith(source, "!!GLSL"))
        return nullptr;
    // Tested before "!!GLES", which is a prefix of this tag; in the other order an ES 3.0 text
    // would be taken for ES 2.0 and keep a stray "3" at its front. The 7 characters of the tag are
    // cut off before the source reaches the factory.
    if (StartsWith(source, "!!GLES3"))
        return renderer == kGfxRendererOpenGLES30 ? BuildWith(renderer, text.substr(7), output) : nullptr;
    if (StartsWith(source, "!!GLES"))
        return renderer == kGfxRendererOpenGLES20 ? BuildWith(renderer, text.substr(6), output) : nullptr;
    for (const char* prefix : kOtherTargets)
    {
        if (StartsWith(source, prefix))
            return nullptr;
    }
    // Metal text is handed on whole, tag included, unlike the GLES texts.
    if (StartsWith(source, "metal_vs") || StartsWith(source, "metal_fs"))
        return renderer == kGfxRendererMetal ? BuildWith(renderer, text, output) : nullptr;
    // Only the exact text counts; anything after the marker leads to the message for unknown text
    // below.
    if (text == "!!error")
    {
        PrintConsole("Shader had programs with errors, disabling subshader\n");
        return nullptr;
    }
    if (!text.empty())
    {
        std::string start = text.substr(0, 10);
        ErrorString(
            Format("Failed to create a shader variant (starts with '%s'). You probably have precompiled "
                   "shader asset from an old Vantu version.",
                   start.c_str()));
        return nullptr;
    }
    ErrorString("GpuProgram creation error: empty shader string");
    return nullptr;
}

// Answers from the tag alone, without building anything. The null renderer accepts every text, and
// a null text is not reported as unsupported. An unknown tag also returns false, so it is left to
// CreateGpuProgram to report it.
bool IsUnsupportedProgramText(const char* text)
{
    GfxRenderer renderer = CurrentRenderer();
    if (renderer == kGfxRendererNull || text == nullptr)
        return false;
    if (StartsWith(text, "!!GLSL"))
        return true;
    if (StartsWith(text, "!!GLES3"))
        return renderer != kGfxRendererOpenGLES30;
    if (StartsWith(text, "!!GLES"))
        return renderer != kGfxRendererOpenGLES20;
    if (IsSkippedOtherTarget(text))
        return true;
    if (StartsWith(text, "metal_vs") || StartsWith(text, "metal_fs"))
        return renderer != kGfxRendererMetal;
    return StartsWith(text, "!!ARBvp1.0") || StartsWith(text, "3.0-!!ARBvp1.0") || StartsWith(text, "!!ARBfp1.0") ||
           StartsWith(text, "3.0-!!ARBfp1.0");
}

// Collects the bodies of all "#ifdef name" blocks into the result and the text around them into
// rest. For the name VERTEX, "#ifdef VERTEX\nA\n#endif\nB" gives "\nA\n" as the result and "B" as
// rest. The body starts right after the name, so its first character is the white space that ended
// the directive.
std::string ExtractShaderBlock(const std::string& name, const std::string& source, std::string* rest)
{
    if (rest != nullptr)
        rest->clear();
    std::string result;
    const std::string marker = "#ifdef " + name;
    size_t search = 0;
    size_t previousEnd = 0;
    while (true)
    {
        size_t start = source.find(marker, search);
        if (start == std::string::npos)
            break;
        size_t bodyStart = start + marker.size();
        // The marker must end the directive's name: "#ifdef VERTEX" does not
        // open "#ifdef VERTEXLIGHT". A marker at the very end opens nothing.
        if (bodyStart >= source.size() || !IsDirectiveSpace(source[bodyStart]))
        {
            search = start + 1;
            continue;
        }
        // Walks to the matching "#endif" by counting depth. Searching for "#if" finds "#ifdef" and
        // "#ifndef" too, but not "#endif". Conditionals nested in the block therefore stay in the
        // body, as do "#else" and "#elif", which are not interpreted.
        int depth = 1;
        size_t scan = bodyStart;
        size_t endif = std::string::npos;
        while (true)
        {
            size_t nextEndif = source.find("#endif", scan);
            if (nextEndif == std::string::npos)
                break;
            size_t nextIf = source.find("#if", scan);
            if (nextIf != std::string::npos && nextIf < nextEndif)
            {
                ++depth;
                scan = nextIf + 3;
                continue;
            }
            --depth;
            if (depth == 0)
            {
                endif = nextEndif;
                break;
            }
            scan = nextEndif + 6;
        }
        // An open block (no matching "#endif": a truncated text) is dropped,
        // and everything from its marker on stays in the rest.
        if (endif == std::string::npos)
            break;
        result.append(source, bodyStart, endif - bodyStart);
        // A marker may follow its predecessor's "#endif" with nothing in
        // between ("#endif#ifdef VERTEX"): the character that normally ends
        // the previous block is then the marker's own, and no text lies
        // between the two blocks.
        if (rest != nullptr && start > previousEnd)
            rest->append(source, previousEnd, start - previousEnd);
        // Skips the 6 characters of "#endif" and the one after it, normally the line break; the
        // limit covers an "#endif" that ends the text.
        previousEnd = std::min(endif + 7, source.size());
        // Continues inside the directive just closed rather than at previousEnd, so that a marker
        // directly after it is still found.
        search = endif + 1;
    }
    if (rest != nullptr)
    {
        // A body holds at least its leading white space, so an empty result means that no complete
        // block was found, and rest is then the whole source.
        if (result.empty())
            *rest = source;
        else if (previousEnd < source.size())
            rest->append(source, previousEnd, std::string::npos);
    }
    return result;
}

bool IsArrayUniformName(const char* name, uint32_t length, int arraySize, bool* endsWithFirstElement)
{
    // At least one character must come before "[0]": "a[0]" passes with length 4, "[0]" alone does
    // not. An array of size 1 is thus still recognised by its name.
    bool firstElement = length >= 4 && std::strncmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithFirstElement != nullptr)
        *endsWithFirstElement = firstElement;
    return firstElement || arraySize > 1;
}

// An index outside the existing constant buffers, -1 included, selects the loose list. A constant
// buffer therefore has to be added before its parameters, or they end up among the loose ones.
std::vector<GpuProgramParameters::ValueParameter>& GpuProgramParameters::ListFor(int constantBuffer)
{
    if (constantBuffer >= 0 && constantBuffer < (int)m_ConstantBuffers.size())
        return m_ConstantBuffers[constantBuffer].valueParams;
    return m_ValueParams;
}

void GpuProgramParameters::AddName(int32_t id, int32_t bytes, NamesSet* names)
{
    if (names == nullptr || id == -1 || uint32_t(id) >= kBuiltinVectorTag)
        return;
    // Bytes are counted at the first insertion of a name only, so a name used by several programs
    // that share the set adds its size once.
    if (names->ids.insert(id).second)
        names->byteTotal += bytes;
}

void GpuProgramParameters::AddVectorParam(int index, int type, int columns, const char* name, int constantBuffer,
                                          NamesSet* names)
{
    int32_t id = FastPropertyName::Intern(name);
    ListFor(constantBuffer).push_back(ValueParameter{id, index, 1, type, 1, uint8_t(columns), false});
    // Every non-matrix value takes 16 bytes, even with a single column. This must agree with what
    // WriteValue writes, since callers size the buffer by the total.
    m_ValuesSize += 16;
    m_Status = kStatusChanged;
    AddName(id, 16, names);
}

// A built-in matrix only gets its location recorded in m_Builtins: it joins no list, adds no bytes
// and leaves the status alone. Any other matrix becomes a value parameter.
void GpuProgramParameters::AddMatrixParam(int index, int type, const char* name, int rows, int columns,
                                          int constantBuffer, NamesSet* names)
{
    int builtin;
    if (FindBuiltinProgramMatrix(name, &builtin))
    {
        BuiltinShaderParamIndices::MatrixParamData& entry = m_Builtins.mat[builtin];
        entry.location = index;
        entry.rowCount = int16_t(rows);
        entry.columnCount = int16_t(columns);
        // Key 0 stands for a matrix outside any constant buffer.
        entry.constantBufferKey = constantBuffer >= 0 && constantBuffer < (int)m_ConstantBuffers.size()
                                      ? m_ConstantBuffers[constantBuffer].Key()
                                      : 0;
        return;
    }
    int32_t id = FastPropertyName::Intern(name);
    ListFor(constantBuffer).push_back(ValueParameter{id, index, 1, type, uint8_t(rows), uint8_t(columns), true});
    // 4 bytes for the element count plus 64 for sixteen floats.
    m_ValuesSize += 68;
    m_Status = kStatusChanged;
    AddName(id, 68, names);
}

void GpuProgramParameters::AddTextureParam(int index, int samplerIndex, const char* name, int dimension,
                                           NamesSet* names)
{
    int32_t id = FastPropertyName::Intern(name);
    m_TextureParams.push_back(TextureParameter{id, index, samplerIndex, dimension});
    m_ValuesSize += 16;
    m_Status = kStatusChanged;
    AddName(id, 16, names);
}

void GpuProgramParameters::AddBufferParam(int index, const char* name, NamesSet* names)
{
    int32_t id = FastPropertyName::Intern(name);
    m_BufferParams.push_back(BufferParameter{id, index});
    m_ValuesSize += 8;
    m_Status = kStatusChanged;
    AddName(id, 8, names);
}

// The returned index is what the constantBuffer arguments of the other Add methods take.
int GpuProgramParameters::AddConstantBuffer(const char* name, int size)
{
    m_ConstantBuffers.push_back(ConstantBuffer{FastPropertyName::Intern(name), {}, size});
    m_Status = kStatusChanged;
    return int(m_ConstantBuffers.size()) - 1;
}

namespace
{
// Packs the name into bits 0 to 31, the buffer number into 32 to 47 and the list position into 48
// to 63. Name 5 in the loose list (-1) at position 2 becomes 0x0002FFFF00000005. The buffer number
// goes through 16 bits so that its sign does not spill into the position; both fields hold 16 bits
// and no more.
uint64_t PackNameEntry(int32_t nameId, int constantBuffer, size_t position)
{
    return uint64_t(uint32_t(nameId)) | (uint64_t(uint16_t(int16_t(constantBuffer))) << 32) |
           (uint64_t(uint16_t(position)) << 48);
}
int32_t EntryNameId(uint64_t entry)
{
    return int32_t(uint32_t(entry));
}
}  // namespace

// Sorts each value list by name and rebuilds the index over all of them. It does nothing unless
// something was added since the last run. Pointers from FindParameter and offsets of values
// already written may no longer fit after a rebuild, because parameters change places.
void GpuProgramParameters::MakeReady()
{
    if (m_Status != kStatusChanged)
        return;
    m_NameIndex.clear();
    auto byName = [](const ValueParameter& a, const ValueParameter& b) { return a.nameId < b.nameId; };
    std::sort(m_ValueParams.begin(), m_ValueParams.end(), byName);
    for (size_t i = 0; i < m_ValueParams.size(); ++i)
        m_NameIndex.push_back(PackNameEntry(m_ValueParams[i].nameId, -1, i));
    for (size_t cb = 0; cb < m_ConstantBuffers.size(); ++cb)
    {
        std::vector<ValueParameter>& list = m_ConstantBuffers[cb].valueParams;
        std::sort(list.begin(), list.end(), byName);
        for (size_t i = 0; i < list.size(); ++i)
            m_NameIndex.push_back(PackNameEntry(list[i].nameId, int(cb), i));
    }
    // Stable, so that for a name in several lists the loose entry stays ahead of those in constant
    // buffers, and lower buffers ahead of higher ones; FindParameter returns the first.
    std::stable_sort(m_NameIndex.begin(), m_NameIndex.end(),
                     [](uint64_t a, uint64_t b) { return EntryNameId(a) < EntryNameId(b); });
    m_Status = kStatusReady;
}

void GpuProgramParameters::MarkReady()
{
    if (m_Status == kStatusChanged)
        MakeReady();
    // With no change pending, the status is set without touching the index.
    m_Status = kStatusReady;
}

// Searches the index, not the lists, so a parameter added after the last MakeReady is not found by
// its new place. The buffer number is written only when the name is found.
const GpuProgramParameters::ValueParameter* GpuProgramParameters::FindParameter(int32_t nameId,
                                                                                int* constantBuffer) const
{
    for (uint64_t entry : m_NameIndex)
    {
        if (EntryNameId(entry) != nameId)
            continue;
        // The cast to a signed 16-bit value turns the stored 0xFFFF back into -1, the loose list.
        int number = int16_t(uint16_t(entry >> 32));
        size_t position = size_t(entry >> 48);
        if (constantBuffer != nullptr)
            *constantBuffer = number;
        const std::vector<ValueParameter>& list = number < 0 ? m_ValueParams : m_ConstantBuffers[number].valueParams;
        return position < list.size() ? &list[position] : nullptr;
    }
    return nullptr;
}

// Name and dimension must both match, so one name can stand for textures of different dimensions.
const GpuProgramParameters::TextureParameter* GpuProgramParameters::FindTextureParameter(int32_t nameId,
                                                                                         int dimension) const
{
    for (const TextureParameter& param : m_TextureParams)
    {
        if (param.nameId == nameId && param.dimension == dimension)
            return &param;
    }
    return nullptr;
}

namespace
{
// Values from these sources can change between recording and replay.
bool IsPatchedSource(int kind)
{
    return kind == Shadrel::kSourceGlobal || kind == Shadrel::kSourceBuiltin || kind == Shadrel::kSourceZeroDefault;
}

void NotePatch(GfxPatchRecorder* recorder, GfxPatchRecorder::PatchType type, int32_t id, int kind, const void* source,
               uint32_t offset)
{
    // Values from the sheet itself stay as recorded. A value that was found nowhere gets a patch
    // with a null source, because there is no slot to point at yet.
    if (recorder != nullptr && IsPatchedSource(kind))
        recorder->Add(type, id, kind == Shadrel::kSourceZeroDefault ? nullptr : source, offset);
}

// Writes one value and returns the position after it: 68 bytes for a matrix or array, 16 for the
// rest. The patch offset counts from the start of the buffer, and for a matrix it points at the
// element count, not at the first float.
uint8_t* WriteValue(const GpuProgramParameters::ValueParameter& param, const Shadrel::PropertySheet* sheet,
                    const Shadrel::PropertySheet* globals, uint8_t* buffer, uint8_t* out, GfxPatchRecorder* recorder)
{
    int kind = Shadrel::kSourceSheet;
    const uint32_t offset = uint32_t(out - buffer);
    if (param.isMatrix || param.arraySize > 1)
    {
        const float* matrix = Shadrel::PropertySheet::FindMatrixSource(sheet, globals, param.nameId, &kind);
        int32_t count = 16;
        std::memcpy(out, &count, 4);
        std::memcpy(out + 4, matrix, 64);
        NotePatch(recorder, GfxPatchRecorder::kPatchMatrix, param.nameId, kind, matrix, offset);
        return out + 68;
    }
    float values[4] = {0, 0, 0, 0};
    if (param.columnCount == 1)
    {
        const float* value = Shadrel::PropertySheet::FindFloatSource(sheet, globals, param.nameId, &kind);
        values[0] = *value;
        NotePatch(recorder, GfxPatchRecorder::kPatchFloat, param.nameId, kind, value, offset);
    }
    else
    {
        const float* value = Shadrel::PropertySheet::FindVectorSource(sheet, globals, param.nameId, &kind);
        std::memcpy(values, value, 16);
        NotePatch(recorder, GfxPatchRecorder::kPatchVector, param.nameId, kind, value, offset);
    }
    std::memcpy(out, values, 16);
    return out + 16;
}
}  // namespace

// Writes loose values, constant buffer values, textures and buffers, in that order, and returns
// the end. One vector, one matrix, one texture and one buffer take 16 + 68 + 16 + 8 = 108 bytes,
// with the texture at offset 84. The buffer must have room for m_ValuesSize bytes. The missing
// flag is only ever set to true, so the caller clears it first.
uint8_t* GpuProgramParameters::WriteParameterValues(const Shadrel::PropertySheet* sheet,
                                                    const Shadrel::PropertySheet* globals, uint8_t* buffer,
                                                    GfxPatchRecorder* recorder, bool* missing)
{
    // Has to come first, since sorting decides the order in which the values are laid out.
    MakeReady();
    uint8_t* out = buffer;
    for (const ValueParameter& param : m_ValueParams)
        out = WriteValue(param, sheet, globals, buffer, out, recorder);
    for (const ConstantBuffer& cb : m_ConstantBuffers)
        for (const ValueParameter& param : cb.valueParams)
            out = WriteValue(param, sheet, globals, buffer, out, recorder);
    for (const TextureParameter& param : m_TextureParams)
    {
        int kind = Shadrel::kSourceSheet;
        const Shadrel::TexEnv* slot =
            Shadrel::PropertySheet::FindTextureSource(sheet, globals, param.nameId, param.dimension, &kind);
        // Stays all zero when no texture is found, so the block keeps its size and a later patch
        // has a place to write to.
        uint8_t binding[16] = {};
        if (kind == Shadrel::kSourceZeroDefault)
        {
            if (missing != nullptr)
                *missing = true;
        }
        else
        {
            // The slot keeps the default texture it falls back to.
            Shadrel::TextureBinding bound = {};
            const_cast<Shadrel::TexEnv*>(slot)->GetBinding(bound);
            std::memcpy(binding, &bound, sizeof(bound));
        }
        // A texture not found yet may be set before the list replays.
        NotePatch(recorder, GfxPatchRecorder::kPatchTexture, param.nameId, kind, slot, uint32_t(out - buffer));
        std::memcpy(out, binding, 16);
        out += 16;
    }
    for (const BufferParameter& param : m_BufferParams)
    {
        int kind;
        const uint64_t* value = Shadrel::PropertySheet::FindBufferSource(sheet, globals, param.nameId, &kind);
        // Buffers are not noted for patching; a replay uses the value present at recording.
        std::memcpy(out, value, 8);
        out += 8;
    }
    return out;
}

void GfxPatchRecorder::Clear()
{
    for (std::vector<Patch>& list : m_Patches)
        list.clear();
}

// Returns the value as it is now and notes where the caller will store it; the caller must write
// it at that same offset, or a later patch hits other data.
float GfxPatchRecorder::RecordFloat(const Shadrel::PropertySheet* sheet, const Shadrel::PropertySheet* globals,
                                    int32_t id, uint32_t offset)
{
    int kind = Shadrel::kSourceSheet;
    const float* value = Shadrel::PropertySheet::FindFloatSource(sheet, globals, id, &kind);
    NotePatch(this, kPatchFloat, id, kind, value, offset);
    return *value;
}

Vector4f GfxPatchRecorder::RecordVector(const Shadrel::PropertySheet* sheet, const Shadrel::PropertySheet* globals,
                                        int32_t id, uint32_t offset)
{
    int kind = Shadrel::kSourceSheet;
    const float* value = Shadrel::PropertySheet::FindVectorSource(sheet, globals, id, &kind);
    NotePatch(this, kPatchVector, id, kind, value, offset);
    return Vector4f(value[0], value[1], value[2], value[3]);
}

const Shadrel::TexEnv* GfxPatchRecorder::RecordTexture(const Shadrel::PropertySheet* sheet,
                                                       const Shadrel::PropertySheet* globals, int32_t id, int dimension,
                                                       uint32_t offset)
{
    int kind = Shadrel::kSourceSheet;
    const Shadrel::TexEnv* slot = Shadrel::PropertySheet::FindTextureSource(sheet, globals, id, dimension, &kind);
    // A defaulted texture is fixed once recorded: only globals and
    // built-ins are refreshed.
    if (slot != nullptr && (kind == Shadrel::kSourceGlobal || kind == Shadrel::kSourceBuiltin))
        Add(kPatchTexture, id, slot, offset);
    return slot;
}

// Deletes whatever is still held here, so an object meant to outlive the output must be taken out
// and its pointer set to null.
CreateGpuProgramOutput::~CreateGpuProgramOutput()
{
    if (params != nullptr)
        VANTU_DELETE(params, kMemGfxDevice);
    if (channelBindings != nullptr)
        VANTU_DELETE(channelBindings, kMemGfxDevice);
}

// Created at the first call and returned again by later ones, so parameters from several steps
// gather in one object.
GpuProgramParameters& CreateGpuProgramOutput::CreateParams()
{
    if (params == nullptr)
        params = VANTU_NEW(GpuProgramParameters, kMemGfxDevice);
    return *params;
}

VertexChannelBindings& CreateGpuProgramOutput::CreateChannelBindings()
{
    if (channelBindings == nullptr)
        channelBindings = VANTU_NEW(VertexChannelBindings, kMemGfxDevice);
    return *channelBindings;
}
