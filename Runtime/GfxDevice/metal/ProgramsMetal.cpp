// Metal programs: compiling source into functions, writing a bound
// program's values into the per-draw constant block, and the device slots
// that bind programs and apply property blocks.

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Memory/MemoryManager.h"

using namespace MetalKit;

namespace
{
// Turns Metal shader source or a compiled library into program objects, then feeds those programs
// their constants and textures for each draw. Binding first reserves room in the device's constant
// ring for the bound stages, closes the layout, and then lets each program decode its packed value
// buffer into its part of the block. Property blocks later write over the same block, using the
// programs and parameter lists that binding stored on the device, so they depend on a bind having
// come first. Both routes share the conversion and bounds helpers, and a value that does not fit
// its stage is dropped whole.
enum
{
    kTagLength = 8,
    // The tag and the one separator character after it.
    kSourceStart = kTagLength + 1,
};

// Writes count components of a vector of floats in a parameter's data type.
// Returns the bytes written. Bool takes a byte each from value buffers;
// property blocks (boolAsInt) write an int32 as the int32 type does.
int WriteComponents(uint8_t* destination, int type, int count, const float* values, bool boolAsInt)
{
    switch (type)
    {
        // The copies go through memcpy because a parameter's byte offset need not suit the
        // alignment of the type written there.
        case 0:
            std::memcpy(destination, values, size_t(count) * 4);
            return count * 4;
        case 2:
            if (!boolAsInt)
            {
                for (int i = 0; i < count; ++i)
                    destination[i] = values[i] != 0.0f ? 1 : 0;
                return count;
            }
            // With boolAsInt set, type 2 goes on into the int32 case, so 0.5 truncates to 0 here
            // although the byte form above would store 1.
            [[fallthrough]];
        case 1:
            for (int i = 0; i < count; ++i)
            {
                // Truncation towards zero; values outside int32 saturate
                // rather than being undefined.
                const float v = values[i];
                // NaN is tested first because it fails both comparisons and would otherwise reach
                // the cast. The upper bound is the largest float below 2^31, so 2147483520.0
                // already becomes INT32_MAX, and anything smaller converts within range.
                const int32_t n = std::isnan(v)         ? 0
                                  : v >= 2147483520.0f  ? INT32_MAX
                                  : v <= -2147483648.0f ? INT32_MIN
                                                        : int32_t(v);
                std::memcpy(destination + i * 4, &n, 4);
            }
            return count * 4;
        case 3:
            for (int i = 0; i < count; ++i)
            {
                const uint16_t h = FloatToHalf(values[i]);
                std::memcpy(destination + i * 2, &h, 2);
            }
            return count * 2;
        case 4:
            for (int i = 0; i < count; ++i)
            {
                const float v = values[i];
                // Same order of tests as for int32, with 16-bit limits: 40000.0 becomes 32767 and
                // -1.9 becomes -1.
                const int16_t n = std::isnan(v)    ? 0
                                  : v >= 32767.0f  ? INT16_MAX
                                  : v <= -32768.0f ? INT16_MIN
                                                   : int16_t(v);
                std::memcpy(destination + i * 2, &n, 2);
            }
            return count * 2;
        // An unknown type writes nothing, which matches the size of 0 that ComponentBytes gives
        // for it.
        default:
            return 0;
    }
}

// Has to agree with the sizes WriteComponents really writes, since callers check the fit with this
// number before writing. Three components of type 2 take 3 bytes, or 12 with boolAsInt.
int ComponentBytes(int type, bool boolAsInt)
{
    switch (type)
    {
        case 0:
        case 1:
            return 4;
        case 2:
            return boolAsInt ? 4 : 1;
        case 3:
        case 4:
            return 2;
        default:
            return 0;
    }
}

// Where a parameter's bytes go in the stage's part of the current block, or
// null when they would not fit in what the stage reserved.
uint8_t* Destination(const MetalConstantBufferRing& ring, int stage, int offset, int bytes)
{
    // A write must fit completely: in a 64-byte stage, offset 48 with 16 bytes passes, while
    // offset 60 with 16 bytes is refused.
    if (offset < 0 || bytes < 0 || offset + bytes > ring.StageSize(stage))
        return nullptr;
    return ring.StageData(stage) + offset;
}

// The value-buffer reader: never past the end the writer gave.
struct ValueReader
{
    const uint8_t* at;
    const uint8_t* end;
    bool Take(void* out, size_t bytes)
    {
        // A failed read copies nothing and leaves the position alone. The position never passes
        // the end, so the difference is not negative when it is converted to size_t.
        if (at == nullptr || size_t(end - at) < bytes)
            return false;
        std::memcpy(out, at, bytes);
        at += bytes;
        return true;
    }
};

void WriteParameter(const MetalConstantBufferRing& ring, int stage, const GpuProgramParameters::ValueParameter& p,
                    const float* values, bool isVector)
{
    // A vector source holds four floats, hence the cap at 4. A matrix is written with all 16
    // components whatever its column count, so type 0 needs 64 bytes and type 3 needs 32.
    const int count = isVector ? std::min<int>(p.columnCount, 4) : 16;
    const int bytes = count * ComponentBytes(p.type, false);
    uint8_t* destination = Destination(ring, stage, p.index, bytes);
    if (destination != nullptr)
        WriteComponents(destination, p.type, count, values, false);
}
}  // namespace

GpuProgramMetal::GpuProgramMetal(int stage) : m_Stage(stage)
{
    m_ProgramKind = stage;
    // The low word of the program data marks a Metal program.
    m_ProgramData = reinterpret_cast<void*>(uintptr_t(2));
}

GpuProgramMetal::~GpuProgramMetal()
{
    m_Function.Reset();
}

Ref<Library> CompileMetalLibrary(const char* source)
{
    Device* device = MetalModuleDevice();
    if (device == nullptr || source == nullptr)
        return nullptr;
    Error error;
    bool reported = false;
    Ref<Library> library = device->NewLibraryWithSource(source, &error);
    // The error text is examined apart from the result, because Metal can report warnings while
    // still producing a library. Callers must therefore judge success by the returned reference,
    // not by what was printed.
    reported = !error.localizedDescription.empty() || !error.localizedFailureReason.empty();
    if (reported)
    {
        PrintConsole("%s\n%s\n\n",
                     error.localizedDescription.empty() ? "<unknown>" : error.localizedDescription.c_str(),
                     error.localizedFailureReason.c_str());
        PrintConsoleLines(source, 1023);
    }
    return library;
}

namespace
{
bool TakeEntry(GpuProgramMetal& program, Library* library, const char* entry)
{
    // A null library ends in the same failure path as a missing entry point, leaving the program
    // without a function.
    program.m_Function = library != nullptr ? library->NewFunctionWithName(entry) : nullptr;
    if (!program.m_Function)
    {
        PrintConsole("Metal: Failed to get shader entry point '%s'\n", entry);
        return false;
    }
    return true;
}
}  // namespace

GpuProgramMetal* CreateGpuProgramMetalFromSource(const std::string& text)
{
    // Every tag other than the vertex one selects the fragment stage. A text shorter than the tag
    // compares as unequal and so also counts as fragment.
    const int stage = text.compare(0, kTagLength, "metal_vs") == 0 ? kShaderVertex : kShaderFragment;
    // This path returns a program even on failure, marked m_NotSupported, whereas
    // CompileMetalProgram returns null.
    GpuProgramMetal* program = VANTU_NEW(GpuProgramMetal, kMemGfxDevice, stage);
    // A text that ends before the separator has no source to compile.
    if (text.size() < size_t(kSourceStart))
    {
        program->m_NotSupported = true;
        return program;
    }
    Ref<Library> library = CompileMetalLibrary(text.c_str() + kSourceStart);
    // The library is tested first, so a failed compile does not also print a missing entry point
    // message.
    if (!library || !TakeEntry(*program, library.Get(), "xlatMtlMain"))
        program->m_NotSupported = true;
    return program;
}

GpuProgramMetal* CompileMetalProgram(int stage, const char* source, const char* entry)
{
    Ref<Library> library = CompileMetalLibrary(source);
    if (!library)
        return nullptr;
    // The program keeps the function it looked up; the local library reference is dropped on
    // return.
    return CreateMetalProgramFromLibrary(stage, library.Get(), entry);
}

GpuProgramMetal* CreateMetalProgramFromLibrary(int stage, Library* library, const char* entry)
{
    GpuProgramMetal* program =
        VANTU_NEW(GpuProgramMetal, kMemGfxDevice, stage == kShaderVertex ? kShaderVertex : kShaderFragment);
    // A caller gets either a program that holds a function or null, never a half-built one.
    if (!TakeEntry(*program, library, entry))
    {
        VANTU_DELETE(program, kMemGfxDevice);
        return nullptr;
    }
    return program;
}

void GpuProgramMetal::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values)
{
    GfxDeviceMetal* device = MetalCurrentDevice();
    if (device == nullptr || values == nullptr)
        return;
    const MetalConstantBufferRing& ring = device->GetConstantRing();
    // The writer's layout: value parameters, then one 16-byte record per
    // texture; its size bounds every read.
    ValueReader reader = {values, values + std::max(params.m_ValuesSize, 0)};
    if (!params.m_ConstantBuffers.empty())
    {
        // The buffer carries no names or offsets, so values must be read in exactly the order of
        // the parameter list. Only the first constant buffer is filled.
        for (const GpuProgramParameters::ValueParameter& p : params.m_ConstantBuffers[0].valueParams)
        {
            float v[16];
            if (p.rowCount == 1)
            {
                // A vector always occupies 16 bytes in the buffer, even when fewer columns are
                // written out, which keeps the reader in step. Running out of data stops
                // everything after this point, textures included, but what was already written
                // stays.
                if (!reader.Take(v, 16))
                    return;
                WriteParameter(ring, m_Stage, p, v, true);
                continue;
            }
            int32_t n = 0;
            // Matrices are prefixed with their float count, and the limit of 16 protects v before
            // the floats are read. With n = 12 the reader consumes 4 + 48 bytes, and the last four
            // elements are zeroed below.
            if (!reader.Take(&n, 4) || n < 0 || n > 16 || !reader.Take(v, size_t(n) * 4))
                return;
            for (int i = n; i < 16; ++i)
                v[i] = 0.0f;
            WriteParameter(ring, m_Stage, p, v, false);
        }
    }
    for (const GpuProgramParameters::TextureParameter& t : params.m_TextureParams)
    {
        uint64_t texture = 0;
        float bias = 0.0f;
        int32_t dimension = 0;
        if (!reader.Take(&texture, 8) || !reader.Take(&bias, 4) || !reader.Take(&dimension, 4))
            return;
        // Only the low four bits of the stored dimension are passed on, so 0x12 arrives as 2. The
        // record's bias is used for the fragment stage alone, but it is read for either stage to
        // keep the 16-byte stride.
        device->SetTexture(ShaderType(m_Stage), t.index, t.samplerIndex, TextureID(texture), dimension & 0xF,
                           m_Stage == kShaderFragment ? bias : 0.0f);
    }
}

void GpuProgramMetal::ApplyBuiltinValues(const GpuProgramParameters& params, const BuiltinShaderValues& values)
{
    GfxDeviceMetal* device = MetalCurrentDevice();
    if (device == nullptr || params.m_ConstantBuffers.empty())
        return;
    const MetalConstantBufferRing& ring = device->GetConstantRing();
    for (const GpuProgramParameters::ValueParameter& p : params.m_ConstantBuffers[0].valueParams)
    {
        // Vectors and matrices are indexed separately, with rowCount choosing the table. The index
        // is unsigned, so one upper bound check is enough, and an index outside its table leaves
        // the parameter unwritten.
        const uint32_t index = uint32_t(p.nameId) & kBuiltinIndexMask;
        if (p.rowCount == 1)
        {
            if (index < uint32_t(kBuiltinVectorCount))
                WriteParameter(ring, m_Stage, p, &values.vectors[index].x, true);
        }
        else if (index < uint32_t(kBuiltinMatrixCount))
            WriteParameter(ring, m_Stage, p, values.matrices[index], false);
    }
}

// The device slots.
void GfxDeviceMetal::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                          const GpuProgramParameters* const parameters[kShaderTypeCount],
                                          const uint8_t* const values[kShaderTypeCount])
{
    MetalEnsureRenderPass();
    // Both stages must be reserved before the layout ends, and the layout must end before any
    // program writes, because the writes ask the ring for each stage's address and size.
    m_ConstantRing.BeginLayout();
    for (int t = kShaderVertex; t < kShaderTypeCount; ++t)
    {
        // Null entries are stored too, which clears a stage that the previous bind had used.
        m_Programs[t] = programs[t];
        m_ProgramParameters[t] = parameters[t];
        if (programs[t] != nullptr && parameters[t] != nullptr && !parameters[t]->m_ConstantBuffers.empty())
            m_ConstantRing.Reserve(t, parameters[t]->m_ConstantBuffers[0].size);
    }
    m_ConstantRing.EndLayout();
    for (int t = kShaderVertex; t < kShaderTypeCount; ++t)
        if (programs[t] != nullptr && values[t] != nullptr && parameters[t] != nullptr)
            programs[t]->ApplyGpuProgram(*parameters[t], values[t]);
}

void GfxDeviceMetal::SetMaterialProperties(const MaterialPropertyBlock& block)
{
    const float* values = block.GetValuesBegin();
    const size_t valueCount = block.GetValueCount();
    // The whole block is matched against each bound stage, since one property may be used by both.
    for (int t = kShaderVertex; t < kShaderTypeCount; ++t)
    {
        const GpuProgramParameters* list = m_ProgramParameters[t];
        if (m_Programs[t] == nullptr || list == nullptr)
            continue;
        for (const MaterialPropertyBlock::Property* property = block.GetPropertiesBegin();
             property != block.GetPropertiesEnd(); ++property)
        {
            // A view over a command stream's copy: never read past its values.
            const size_t slots = size_t(property->rows) * property->cols * size_t(std::max(property->arraySize, 0));
            // The negative test comes before the cast to size_t, which would turn it into a huge
            // number. A 4x4 property at offset 8 needs 24 floats, so it is skipped if the block
            // holds 20. Refusing zero slots also guarantees that value[0] exists below.
            if (property->offset < 0 || size_t(property->offset) + slots > valueCount || slots == 0)
                continue;
            const float* value = values + property->offset;
            if (property->texDim != 0)
            {
                for (const GpuProgramParameters::TextureParameter& param : list->m_TextureParams)
                {
                    if (param.nameId != property->nameIndex)
                        continue;
                    uint64_t texture = 0;
                    // The 64-bit texture ID is stored as raw bits across two float slots, so it is
                    // copied and not converted. With fewer than two slots the ID stays 0.
                    if (slots >= 2)
                        std::memcpy(&texture, value, sizeof(texture));
                    // The dimension comes from the program's parameter; the property's texDim only
                    // tells textures from values.
                    SetTexture(ShaderType(t), param.index, param.samplerIndex, TextureID(texture), param.dimension,
                               INFINITY);
                    break;
                }
                continue;
            }
            if (list->m_ConstantBuffers.empty())
                continue;
            for (const GpuProgramParameters::ValueParameter& param : list->m_ConstantBuffers[0].valueParams)
            {
                if (param.nameId != property->nameIndex)
                    continue;
                if (property->rows == 4)
                {
                    // Only the first matrix of an array is written: two 4x4 matrices give 32
                    // slots, of which 16 are used.
                    if (slots < 16)
                        break;
                    const int bytes = param.type == 0 ? 64 : 32;
                    uint8_t* destination = Destination(m_ConstantRing, t, param.index, bytes);
                    if (destination != nullptr)
                        WriteComponents(destination, param.type == 0 ? 0 : 3, 16, value, true);
                    break;
                }
                // The parameter, not the property, decides how many components are written, so the
                // unused ones need defined values. A single float 2.5 bound to a four-column
                // parameter becomes 2.5, 0, 0, 0.
                float vector[4] = {value[0], 0.0f, 0.0f, 0.0f};
                if (property->cols == 4 && slots >= 4)
                    std::memcpy(vector, value, sizeof(vector));
                const int count = std::min<int>(param.columnCount, 4);
                uint8_t* destination =
                    Destination(m_ConstantRing, t, param.index, count * ComponentBytes(param.type, true));
                if (destination != nullptr)
                    WriteComponents(destination, param.type, count, vector, true);
                break;
            }
        }
    }
}

bool GfxDeviceMetal::IsShaderActive(ShaderType shaderType) const
{
    // The range is checked before the array is indexed.
    return shaderType > kShaderNone && shaderType < kShaderTypeCount && m_Programs[shaderType] != nullptr;
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program == nullptr)
        return;
    // The cast is unchecked, so the program must be a GpuProgramMetal.
    GpuProgramMetal* metal = static_cast<GpuProgramMetal*>(program);
    metal->m_Label = name != nullptr ? name : "";
    // Keeps a null name distinct from an empty one, as both leave m_Label empty.
    metal->m_HasLabel = name != nullptr;
}
