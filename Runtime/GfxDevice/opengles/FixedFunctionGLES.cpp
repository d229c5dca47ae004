/*
 * Emulates the fixed-function pipeline with generated GLSL programs and sets the built-in shader
 * values before each draw. The device setters store material, lights, fog and texture stages;
 * BeforeDrawCall turns them into built-in vectors and, when no shader program is bound, into a
 * compact key. GetFFProgramGLES looks the key up in a small table of recent states, then in a map
 * of programs, and builds what is missing from separately cached vertex and fragment shaders.
 * Matrices follow once the program is chosen, because they go to the current program or its
 * uniform blocks, and the blocks are uploaded last.
 */
#include "Runtime/GfxDevice/opengles/FixedFunctionGLES.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/FixedFunctionValues.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLSL.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const GLenum kProgramObjectEXT = 0x8B40;

// Cache keys: the fields each cache is ordered by, in that order, packed
// into words so that a plain lexicographic comparison is the unsigned
// field-by-field one.
typedef std::array<uint32_t, 15> ProgramKey;
// Leaves out alphaTestFunc, so states that differ only there share a vertex shader. A field the
// vertex generator comes to depend on must be added here, or the cache returns a shader made for
// another state.
typedef std::array<uint32_t, 14> VertexKey;
// Leaves out the lights and the flags, so switching lighting reuses the fragment shader. The same
// rule holds for what the fragment generator depends on.
typedef std::array<uint32_t, 12> FragmentKey;

// Appends the colour and alpha combiner of up to four stages and fills the rest of the key with
// zeros, so that unused stages cannot tell two keys apart. For a program key with two stages,
// words 7 to 10 hold combiners and 11 to 14 are zero. The array needs eight words from the
// starting position.
template <size_t N>
size_t PutStageWords(std::array<uint32_t, N>& key, size_t at, const FixedFunctionState& s)
{
    const int stages = s.stageCount < 4 ? s.stageCount : 4;
    for (int i = 0; i < stages; ++i)
    {
        key[at++] = s.stageColorCombiner[i];
        key[at++] = s.stageAlphaCombiner[i];
    }
    while (at < N)
        key[at++] = 0;
    return at;
}

ProgramKey MakeProgramKey(const FixedFunctionState& s)
{
    ProgramKey key;
    key[0] = s.lightTypes;
    key[1] = s.cubeStageMask;
    key[2] = s.stageCount;
    key[3] = s.lightCount;
    // Goes through uint8_t so that a negative mode stays one byte: -1 gives 255, not a
    // sign-extended word.
    key[4] = uint8_t(s.fogMode);
    key[5] = s.alphaTestFunc;
    key[6] = s.flags;
    PutStageWords(key, 7, s);
    return key;
}

VertexKey MakeVertexKey(const FixedFunctionState& s)
{
    VertexKey key;
    key[0] = s.lightTypes;
    key[1] = s.cubeStageMask;
    key[2] = s.stageCount;
    key[3] = s.lightCount;
    key[4] = uint8_t(s.fogMode);
    key[5] = s.flags;
    PutStageWords(key, 6, s);
    return key;
}

FragmentKey MakeFragmentKey(const FixedFunctionState& s)
{
    FragmentKey key;
    key[0] = s.cubeStageMask;
    key[1] = s.stageCount;
    key[2] = uint8_t(s.fogMode);
    key[3] = s.alphaTestFunc;
    PutStageWords(key, 4, s);
    return key;
}

// Recent lookups, direct-mapped by a hash of the whole record: a frame that
// cycles through a handful of states finds each one without walking the map.
struct FFRecentProgram
{
    // Tells an empty slot from one that remembers a failed build, whose program is null as well.
    bool used = false;
    FixedFunctionState state;
    FFProgramGLES* program = nullptr;
};
// Must stay a power of two, because the slot is cut from the hash with this value minus one as a
// mask.
const uint32_t kRecentProgramSlots = 16;

// An FNV-1a hash taken over 32-bit words, with its high bits folded into the low ones that pick
// the slot. It covers the raw bytes of the record, so padding and unused fields need fixed values,
// which BuildFFKeyGLES provides. Two states in one slot only cost a map lookup, since the caller
// compares the whole state.
uint32_t RecentProgramSlot(const FixedFunctionState& state)
{
    uint32_t words[sizeof(FixedFunctionState) / 4];
    std::memcpy(words, &state, sizeof(words));
    uint32_t hash = 2166136261u;
    for (uint32_t word : words)
        hash = (hash ^ word) * 16777619u;
    return (hash ^ (hash >> 15)) & (kRecentProgramSlots - 1);
}

struct FFCaches
{
    std::map<ProgramKey, FFProgramGLES*> programs;
    std::map<VertexKey, uint32_t> vertexShaders;
    std::map<FragmentKey, uint32_t> fragmentShaders;
    FFRecentProgram recent[kRecentProgramSlots];
    FFCacheStatsGLES stats = {0, 0, 0, 0};
};

// Made on first use; ClearFFCachesGLES empties it but keeps the object, so references to it stay
// valid.
FFCaches& Caches()
{
    static FFCaches* s_Caches = VANTU_NEW(FFCaches, kMemGfxDevice);
    return *s_Caches;
}

// Matched row by row with the locations below, where -1 marks a row that is skipped. Position,
// colour and normal take 0 to 2 and the texture coordinates 3 to 10; on a device with 8 attributes
// the rows above location 7 are left unbound.
const char* const kAttributeNames[] = {
    "_glesVertex",         "_glesColor",          "_glesNormal",         "_gles_unused__",
    "_glesMultiTexCoord0", "_glesMultiTexCoord1", "_glesMultiTexCoord2", "_glesMultiTexCoord3",
    "_glesMultiTexCoord4", "_glesMultiTexCoord5", "_glesMultiTexCoord6", "_glesMultiTexCoord7",
};
const int kAttributeLocations[] = {0, 1, 2, -1, 3, 4, 5, 6, 7, 8, 9, 10};

// Returns a record even when linking fails, with program 0, so the caller can cache the failure
// instead of linking again for each draw.
FFProgramGLES* CreateFFProgramGLES(uint32_t vertexShader, uint32_t fragmentShader)
{
    FFProgramGLES* ff = VANTU_NEW(FFProgramGLES, kMemGfxDevice);
    ff->vertexShader = vertexShader;
    ff->fragmentShader = fragmentShader;
    uint32_t program = gGles.glCreateProgram();
    const int maxAttributes = GetGraphicsCapsGLES().maxVertexAttribs;
    for (size_t row = 0; row < sizeof(kAttributeNames) / sizeof(kAttributeNames[0]); ++row)
    {
        // Attribute locations take effect at link time, so they are bound before LinkGlslProgram.
        if (kAttributeLocations[row] >= 0 && kAttributeLocations[row] < maxAttributes)
            gGles.glBindAttribLocation(program, GLuint(kAttributeLocations[row]), kAttributeNames[row]);
    }
    ++Caches().stats.programsLinked;
    if (LinkGlslProgram(program, vertexShader, fragmentShader))
    {
        // glUniform1i writes to the current program, so the new one is made current before its
        // samplers are set.
        UseGlesProgram(program);
        FillGlslProgramParameters(program, ff->params, nullptr, false);
        ff->params.MakeReady();
        char name[16];
        for (int i = 0; i < 4; ++i)
        {
            std::snprintf(name, sizeof(name), "u_sampler%d", i);
            // A sampler uniform keeps its value in the program, so tying u_sampler0 to u_sampler3
            // to units 0 to 3 once is enough. Location -1 means the linked program has no such
            // sampler.
            const GLint location = gGles.glGetUniformLocation(program, name);
            if (location != -1)
                gGles.glUniform1i(location, i);
        }
        // Built from the parameter list, which therefore has to be filled first.
        ff->uniformCache.Create(ff->params, -1, -1);
        ff->program = program;
    }
    else
    {
        gGles.glDeleteProgram(program);
        ff->program = 0;
    }
    if (ff->program != 0 && GetGraphicsCapsGLES().hasDebugLabels && gGlesExt.labelObject != nullptr)
        gGlesExt.labelObject(kProgramObjectEXT, ff->program, 0, "FFP emulation");
    return ff;
}

// One of the two cache pointers is null, and the other picks the shader stage. compiledNow reports
// success only for a shader compiled in this call; it stays false on a cache hit, so the caller
// needs the cache sizes to tell a hit from a failed compile.
uint32_t GetOrCompileShader(std::map<VertexKey, uint32_t>* vertexCache, std::map<FragmentKey, uint32_t>* fragmentCache,
                            const FixedFunctionState& state, bool* compiledNow)
{
    *compiledNow = false;
    const int version = GetGraphicsCapsGLES().shaderLanguageVersion;
    FFCaches& caches = Caches();
    if (vertexCache != nullptr)
    {
        const VertexKey key = MakeVertexKey(state);
        auto found = vertexCache->find(key);
        if (found != vertexCache->end())
            return found->second;
        uint32_t shader = gGles.glCreateShader(GL_VERTEX_SHADER);
        const std::string source = GenerateFixedFunctionVertexGLSL(state, version);
        *compiledNow = CompileGlslShader(shader, 1, source.c_str());
        ++caches.stats.vertexShadersCompiled;
        // A shader that failed stays cached, so its combination is not tried
        // again on every draw.
        vertexCache->emplace(key, shader);
        return shader;
    }
    const FragmentKey key = MakeFragmentKey(state);
    auto found = fragmentCache->find(key);
    if (found != fragmentCache->end())
        return found->second;
    uint32_t shader = gGles.glCreateShader(GL_FRAGMENT_SHADER);
    const std::string source = GenerateFixedFunctionFragmentGLSL(state, version);
    *compiledNow = CompileGlslShader(shader, 2, source.c_str());
    ++caches.stats.fragmentShadersCompiled;
    fragmentCache->emplace(key, shader);
    return shader;
}
}  // namespace

FFProgramGLES* GetFFProgramGLES(const FixedFunctionState& state)
{
    FFCaches& caches = Caches();
    // Each slot holds one state, and a different state that hashes to it takes its place.
    FFRecentProgram& recent = caches.recent[RecentProgramSlot(state)];
    if (recent.used && recent.state == state)
        return recent.program;
    const ProgramKey key = MakeProgramKey(state);
    FFProgramGLES* program = nullptr;
    auto found = caches.programs.find(key);
    if (found != caches.programs.end())
        program = found->second;
    else
    {
        bool vertexNow = false, fragmentNow = false;
        const size_t vertexBefore = caches.vertexShaders.size();
        const size_t fragmentBefore = caches.fragmentShaders.size();
        const uint32_t vs = GetOrCompileShader(&caches.vertexShaders, nullptr, state, &vertexNow);
        const uint32_t fs = GetOrCompileShader(nullptr, &caches.fragmentShaders, state, &fragmentNow);
        // A map that grew means this call compiled the shader, so the compile result counts. An
        // unchanged size means a cache hit, where a nonzero name is accepted and linking decides
        // the rest.
        const bool vertexOk = caches.vertexShaders.size() != vertexBefore ? vertexNow : vs != 0;
        const bool fragmentOk = caches.fragmentShaders.size() != fragmentBefore ? fragmentNow : fs != 0;
        if (vertexOk && fragmentOk)
            program = CreateFFProgramGLES(vs, fs);
        // Null is stored too, so a state whose shaders did not compile is not tried again until
        // the caches are cleared.
        caches.programs.emplace(key, program);
        caches.stats.programsCached = int(caches.programs.size());
    }
    recent.used = true;
    recent.state = state;
    recent.program = program;
    return program;
}

// Program pointers returned earlier by GetFFProgramGLES are invalid after this call.
void ClearFFCachesGLES()
{
    FFCaches& caches = Caches();
    // GL keeps a deleted shader alive while it is attached to a program, so shaders may go before
    // the programs built from them.
    for (auto& entry : caches.vertexShaders)
        gGles.glDeleteShader(entry.second);
    for (auto& entry : caches.fragmentShaders)
        gGles.glDeleteShader(entry.second);
    for (auto& entry : caches.programs)
    {
        FFProgramGLES* program = entry.second;
        if (program == nullptr)
            continue;
        if (program->program != 0)
            gGles.glDeleteProgram(program->program);
        VANTU_DELETE(program, kMemGfxDevice);
    }
    caches.programs.clear();
    caches.vertexShaders.clear();
    caches.fragmentShaders.clear();
    // The recent slots hold plain pointers to the programs just deleted and must be emptied with
    // the maps.
    for (FFRecentProgram& recent : caches.recent)
        recent = FFRecentProgram();
    caches.stats = {0, 0, 0, 0};
}

FFCacheStatsGLES GetFFCacheStatsGLES()
{
    return Caches().stats;
}

// ---------------------------------------------------------------------------
// The device's fixed-function slots and the per-draw built-in values.

namespace
{
typedef FixedFunctionBuiltinIndices FFBuiltinIndices;

const FFBuiltinIndices& Builtins()
{
    return GetFixedFunctionBuiltinIndices();
}

void SetVector(BuiltinShaderValues& values, int index, const float v[4])
{
    values.vectors[index] = Vector4f(v[0], v[1], v[2], v[3]);
}

// Computes a * b for column-major matrices, where element (row, column) sits at column * 4 + row,
// so b is applied to a vector first. The output must not overlap an input, as it is written while
// both are still being read.
void Multiply(const float a[16], const float b[16], float out[16])
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
}

// Input and output must be different arrays: in place, elements would be overwritten before they
// are read.
void Transpose(const float m[16], float out[16])
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out[row * 4 + column] = m[column * 4 + row];
}

// Inverse of the upper 3x3 (column-major in a 4x4), false when singular.
bool Invert3x3(const float m[16], float out[9])
{
    // The letters run along the rows: a, b, c are elements 0, 4 and 8, the first row of the
    // column-major input. A, B and C are that row's cofactors, and the determinant is expanded
    // from them.
    const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // A nearly zero determinant gives an all-zero result instead of infinities. The limit is low
    // enough for small scales: a uniform scale of 0.001 has a determinant of 1e-9 and is still
    // inverted.
    if (std::fabs(det) < 1e-30f)
    {
        std::memset(out, 0, sizeof(float) * 9);
        return false;
    }
    const float s = 1.0f / det;
    // Row-major result r[row][col], stored column-major in out.
    const float r[3][3] = {{A * s, -(b * i - c * h) * s, (b * f - c * e) * s},
                           {B * s, (a * i - c * g) * s, -(a * f - c * d) * s},
                           {C * s, -(a * h - b * g) * s, (a * e - b * d) * s}};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            out[col * 3 + row] = r[row][col];
    return true;
}

// Expects a matrix whose last row is 0, 0, 0, 1, and an output array other than the input. A
// singular 3x3 part yields zeros apart from out[15], because the result of Invert3x3 is used
// either way.
void AffineInverse(const float m[16], float out[16])
{
    float inv[9];
    Invert3x3(m, inv);
    std::memset(out, 0, sizeof(float) * 16);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            out[col * 4 + row] = inv[col * 3 + row];
    // The inverse of a rotation-scale part R with translation t has the translation -(inverse R *
    // t), so this step needs the 3x3 part already stored in out. A plain move by (5, 0, 0) becomes
    // (-5, 0, 0).
    for (int row = 0; row < 3; ++row)
        out[12 + row] = -(out[row] * m[12] + out[4 + row] * m[13] + out[8 + row] * m[14]);
    out[15] = 1.0f;
}
}  // namespace

void GfxDeviceGLES::SetLightingFlags(bool lighting, bool separateSpecular, bool colorMaterial)
{
    m_LightingOn = lighting;
    m_SpecularOn = separateSpecular;
    // The interface carries colour material as a switch: on means the
    // common ambient-and-diffuse mode.
    m_ColorMaterialMode = colorMaterial ? 2 : 0;
}

// BuildFFKeyGLES understands 0 for off, 1 for emission and 2 for ambient and diffuse; another
// value makes it print an error when lighting is on.
void GfxDeviceGLES::SetColorMaterialModeGLES(int mode)
{
    m_ColorMaterialMode = uint8_t(mode);
}

void GfxDeviceGLES::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                                const float emission[4], float shininess)
{
    std::memcpy(m_MaterialAmbient, ambient, sizeof(m_MaterialAmbient));
    std::memcpy(m_MaterialDiffuse, diffuse, sizeof(m_MaterialDiffuse));
    std::memcpy(m_MaterialSpecular, specular, sizeof(m_MaterialSpecular));
    std::memcpy(m_MaterialEmission, emission, sizeof(m_MaterialEmission));
    // Diffuse alone keeps the alpha it was given.
    m_MaterialAmbient[3] = m_MaterialSpecular[3] = m_MaterialEmission[3] = 1.0f;
    const float clamped = shininess < 0.0f ? 0.0f : (shininess > 1.0f ? 1.0f : shininess);
    // Maps 0 to 1 onto an exponent of 0 to 128: 0.5 becomes 64, and 1.5 is clamped first and
    // becomes 128.
    m_MaterialShininess = clamped * 128.0f;
}

void GfxDeviceGLES::SetColor(const float color[4])
{
    std::memcpy(m_ConstantColor, color, sizeof(m_ConstantColor));
    // Immediate-mode vertices take the same colour as the stored constant.
    ImmediateColor(color[0], color[1], color[2], color[3]);
}

void GfxDeviceGLES::EnableFog(const GfxFogParams& fog)
{
    m_FogParams.mode = fog.mode;
    std::memcpy(m_FogParams.color, fog.color, sizeof(m_FogParams.color));
    m_FogParams.start = fog.start;
    m_FogParams.end = fog.end;
    m_FogParams.density = fog.density;
}

void GfxDeviceGLES::DisableFog()
{
    if (m_FogParams.mode != 0)
    {
        // Colour, start and end keep their values, as BeforeDrawCall reads them only while the
        // mode is above 0.
        m_FogParams.mode = 0;
        m_FogParams.density = 0.0f;
    }
}

// The index of the first unused light is also the number of lights in use. With a limit of 8,
// passing 3 keeps lights 0 to 2 and resets 3 to 7; a negative index turns them all off.
void GfxDeviceGLES::DisableLights(int firstLight)
{
    const int maxLights = GetGraphicsCaps().maxLights > 0 ? GetGraphicsCaps().maxLights : 8;
    m_LightCount = firstLight < maxLights ? firstLight : maxLights;
    if (m_LightCount < 0)
        m_LightCount = 0;
    for (int i = firstLight < 0 ? 0 : firstLight; i < 8; ++i)
    {
        // Black makes an unused slot add nothing even in a shader that sums all eight lights, and
        // the position keeps a usable direction with w 0 instead of a zero vector.
        m_BuiltinParamValues.vectors[kShaderVecLightColor0 + i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        m_BuiltinParamValues.vectors[kShaderVecLightPosition0 + i] = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
    }
}

void GfxDeviceGLES::SetLight(int index, const GfxVertexLight& light)
{
    if (index < 0 || index >= 8)
        return;
    // The number of lights is not set here but in DisableLights, so setting a light beyond that
    // count does not switch it on.
    m_LightTypes[index] = light.type;
    SetupVertexLightBuiltins(index, light);
}

void GfxDeviceGLES::SetAmbient(const float color[4])
{
    SetVector(m_BuiltinParamValues, Builtins().lightModelAmbient, color);
}

// Returns null for a negative count, for too many stages and for a missing stage array. With 8
// vertex attributes four stages are the most, since 5 + 3 already reaches the limit.
TextureCombinersHandle* GfxDeviceGLES::CreateTextureCombiners(int count, const TextureCombinerDescription* stages,
                                                              const Shadrel::PropertySheet*, bool, bool)
{
    // Every stage needs a texture-coordinate attribute beside position,
    // colour and normal.
    if (count < 0 || count + 3 >= GetGraphicsCapsGLES().maxVertexAttribs)
        return nullptr;
    if (count > 0 && stages == nullptr)
        return nullptr;
    TextureCombinersGLES* set = VANTU_NEW(TextureCombinersGLES, kMemGfxDevice);
    set->count = count;
    if (count > 0)
    {
        set->stages = (TextureCombinerDescription*)VANTU_MALLOC_ALIGNED(
            kMemGfxDevice, sizeof(TextureCombinerDescription) * size_t(count), 16);
        // The set owns this copy until DeleteTextureCombiners frees it, so the caller's array need
        // not outlive the call.
        std::memcpy(set->stages, stages, sizeof(TextureCombinerDescription) * size_t(count));
    }
    return reinterpret_cast<TextureCombinersHandle*>(set);
}

// Frees the stage array before the set that points to it and nulls the caller's handle, so a
// second call with the same handle does nothing.
void GfxDeviceGLES::DeleteTextureCombiners(TextureCombinersHandle** combiners)
{
    if (combiners == nullptr || *combiners == nullptr)
        return;
    TextureCombinersGLES* set = reinterpret_cast<TextureCombinersGLES*>(*combiners);
    if (set->stages != nullptr)
        VANTU_FREE(kMemGfxDevice, set->stages);
    VANTU_DELETE(set, kMemGfxDevice);
    *combiners = nullptr;
}

void GfxDeviceGLES::SetTextureCombiners(TextureCombinersHandle* combiners, const Shadrel::PropertySheet* sheet,
                                        const void* passParameters)
{
    const TextureCombinersGLES* set = reinterpret_cast<const TextureCombinersGLES*>(combiners);
    if (set == nullptr)
        return;
    // The pass parameters are the shader global state the pass draws with.
    const Shadrel::PropertySheet* globals =
        passParameters != nullptr ? &static_cast<const ShaderGlobalState*>(passParameters)->globalProperties : nullptr;
    // Resolved into the block the threaded client streams, so both roads
    // reach the threadable setter with the same bytes. Sets of the usual
    // sizes resolve on the stack: this runs for every fixed-function draw.
    const size_t blockSize = size_t(set->count) * 48;
    // The block holds the texture bindings and the scale-and-offset vectors, together 32 bytes a
    // stage, followed by the colours at 16 bytes a stage. Two stages take 96 bytes with the
    // colours starting at 64. Eight stages fit here; a ninth moves the block to the heap.
    alignas(16) uint8_t local[8 * 48];
    std::vector<uint8_t> large;
    uint8_t* block = local;
    if (blockSize > sizeof(local))
    {
        large.resize(blockSize);
        block = large.data();
    }
    // What the resolver does not write reaches the setter as zero rather than as leftover stack
    // bytes.
    std::memset(block, 0, blockSize);
    ResolveTextureCombinerStages(set->stages, set->count, sheet, globals, block);
    // An empty set has no block contents to point to, so it passes null for both parts.
    SetTextureCombinersThreadable(combiners, set->count > 0 ? block : nullptr,
                                  set->count > 0 ? block + size_t(set->count) * 32 : nullptr);
}

// Null bindings leave textures and scale vectors as they are and null colours leave the colours,
// while the combiner modes are taken over in either case. Stages beyond the device's texture units
// are dropped.
void GfxDeviceGLES::SetTextureCombinersThreadable(TextureCombinersHandle* combiners, const void* textureBindings,
                                                  const void* colors)
{
    const TextureCombinersGLES* set = reinterpret_cast<const TextureCombinersGLES*>(combiners);
    if (set == nullptr)
        return;
    const int maxUnits = GetGraphicsCaps().maxTexUnits > 0 ? GetGraphicsCaps().maxTexUnits : 8;
    const int units = set->count < maxUnits ? set->count : maxUnits;
    const Shadrel::TextureBinding* bindings = static_cast<const Shadrel::TextureBinding*>(textureBindings);
    const float(*colorValues)[4] = static_cast<const float(*)[4]>(colors);
    // The scale-and-offset vectors follow the bindings in the same block.
    const float(*vectors)[4] =
        bindings != nullptr ? reinterpret_cast<const float(*)[4]>(bindings + set->count) : nullptr;
    for (int i = 0; i < units; ++i)
    {
        if (bindings != nullptr)
            SetTexture(kShaderFragment, i, i, TextureID(bindings[i].textureID), bindings[i].flags & 0x0F,
                       bindings[i].mipBias);
        TextureUnitStateGLES& unit = m_TextureUnits.units[i];
        if (colorValues != nullptr)
            std::memcpy(unit.combinerColor, colorValues[i], sizeof(unit.combinerColor));
        if (vectors != nullptr)
            std::memcpy(unit.combinerScale, vectors[i], sizeof(unit.combinerScale));
        unit.combinerColorMode = int32_t(set->stages[i].colorCombiner);
        unit.combinerAlphaMode = int32_t(set->stages[i].alphaCombiner);
    }
    m_TextureUnits.unitsInUse = units;
    // A null bound program is what sends BeforeDrawCall down the fixed-function path; the
    // parameters belonged to that program and go with it.
    m_BoundProgram = nullptr;
    m_BoundParameters = nullptr;
    // The stage loop may leave another unit active. The cached index mirrors the GL state, so both
    // are put back to unit 0 together.
    if (m_TextureUnits.activeUnit != 0)
    {
        gGles.glActiveTexture(GL_TEXTURE0);
        m_TextureUnits.activeUnit = 0;
    }
}

FixedFunctionState GfxDeviceGLES::BuildFFKeyGLES(int fogMode) const
{
    FixedFunctionState key;
    // Gives padding and unused stages one fixed value. Without it, equal states could hash to
    // different recent slots and unused combiners would hold leftover stack bytes.
    std::memset(&key, 0xFF, sizeof(key));
    // The key has room for four stages, so further units have no part in the generated shaders.
    const int stages = m_TextureUnits.unitsInUse < 4 ? m_TextureUnits.unitsInUse : 4;
    key.stageCount = uint8_t(stages < 0 ? 0 : stages);
    key.cubeStageMask = 0;
    for (int i = 0; i < key.stageCount; ++i)
    {
        key.stageColorCombiner[i] = uint32_t(m_TextureUnits.units[i].combinerColorMode);
        key.stageAlphaCombiner[i] = uint32_t(m_TextureUnits.units[i].combinerAlphaMode);
        // One bit per stage with a cube map: cube maps on stages 0 and 2 give a mask of 5.
        if (m_TextureUnits.units[i].dimension == Shadrel::kTexDimCube)
            key.cubeStageMask |= uint8_t(1u << i);
    }
    uint8_t flags = 0;
    if (m_LightingOn)
    {
        key.lightCount = uint8_t(m_LightCount);
        key.lightTypes = 0;
        bool allDirectional = true;
        for (int i = 0; i < 8; ++i)
        {
            // Each light takes four bits, so types 1 and 2 in the first two slots and 0 in the
            // others give 0x21. All eight slots are packed, but only those below the light count
            // decide whether the lights are all directional, which is type 1. With no lights the
            // directional flag stays set.
            key.lightTypes |= (uint32_t(m_LightTypes[i]) & 0xFu) << (i * 4);
            if (i < m_LightCount && m_LightTypes[i] != 1)
                allDirectional = false;
        }
        flags |= FixedFunctionState::kFlagLighting;
        if (m_SpecularOn)
            flags |= FixedFunctionState::kFlagSpecular;
        if (allDirectional)
            flags |= FixedFunctionState::kFlagDirectionalLightsOnly;
        if (m_ColorMaterialMode == 2)
            flags |= FixedFunctionState::kFlagColorMaterialAmbientDiffuse;
        else if (m_ColorMaterialMode == 1)
            flags |= FixedFunctionState::kFlagColorMaterialEmission;
        else if (m_ColorMaterialMode != 0)
            ErrorString("Unsupported color material mode");
    }
    else
    {
        // Fixed values for unlit draws, so lights set earlier do not lead to a different key.
        key.lightCount = 0;
        key.lightTypes = 0xFFFFFFFFu;
    }
    if (!m_VertexColor)
        flags |= FixedFunctionState::kFlagNoVertexColor;
    key.flags = flags;
    // Mode -1 is treated as no fog, so it shares its programs with mode 0.
    key.fogMode = int8_t(fogMode == -1 ? 0 : fogMode);
    int alphaTest = m_CurrentBlend != nullptr ? m_CurrentBlend->sourceState.alphaTest : 0;
    // The shader needs no test of its own when the driver offers alpha testing as an extension.
    // Otherwise the values 0, 8 and 255 are folded into 0, so these states share one program.
    if (GetGraphicsCapsGLES().hasAlphaTestQCOM || alphaTest == 0 || alphaTest == 8 || alphaTest == 255)
        alphaTest = 0;
    key.alphaTestFunc = uint8_t(alphaTest);
    return key;
}

void GfxDeviceGLES::UseProgramGLES(uint32_t program)
{
    if (GetCurrentGlesProgram() == program)
        return;
    UseGlesProgram(program);
    // Uniforms belong to a program, so the one switched to may hold older matrices. The bits stand
    // for world (1), view (2) and projection (4); setting all three makes BeforeDrawCall send each
    // matrix the program uses.
    m_TransformDirty |= 7u;
}

void GfxDeviceGLES::SetBuiltinMatrixGLES(const BuiltinShaderParamIndices::MatrixParamData& entry,
                                         const GpuProgramParameters* params, const float matrix[16])
{
    // Key 0 marks a plain uniform, set in the current program, so the program must be in use by
    // now. With another key the location is a byte offset into a uniform block, and the matrix
    // only reaches the CPU copy until UploadConstantBuffersGLES sends it.
    if (entry.constantBufferKey == 0)
    {
        gGles.glUniformMatrix4fv(entry.location, 1, GL_FALSE, matrix);
        return;
    }
    if (params == nullptr)
        return;
    for (size_t slot = 0; slot < params->m_ConstantBuffers.size(); ++slot)
    {
        const GpuProgramParameters::ConstantBuffer& block = params->m_ConstantBuffers[slot];
        if (block.Key() != entry.constantBufferKey)
            continue;
        // The lookup also gives the entry its binding slot, which is the block's position in the
        // program's list.
        const int index = FindConstantBufferGLES(m_ConstantBuffers, block.nameId, int(slot), block.size);
        if (index >= 0)
            SetConstantBufferValueGLES(m_ConstantBuffers, index, entry.location, matrix, 64);
        return;
    }
}

// The order matters: the vectors are filled before the fixed-function program is applied, because
// its parameters are read from them; the matrices wait until the program is known, and the block
// upload gathers what the steps before it wrote.
void GfxDeviceGLES::BeforeDrawCall()
{
    BindPendingRenderTargets();
    // A snapshot of the changes made since earlier draws; a program switch further down may raise
    // more bits, which are joined in before the matrices are sent.
    const uint32_t dirty = m_TransformDirty;
    const FFBuiltinIndices& ids = Builtins();
    BuiltinShaderValues& values = m_BuiltinParamValues;
    if (dirty & 3u)
        GetWorldViewMatrix();

    if (m_LightingOn)
    {
        SetVector(values, ids.ambient, m_MaterialAmbient);
        SetVector(values, ids.diffuse, m_MaterialDiffuse);
        SetVector(values, ids.specular, m_MaterialSpecular);
        SetVector(values, ids.emission, m_MaterialEmission);
        values.vectors[ids.shininess] =
            Vector4f(m_MaterialShininess, m_MaterialShininess, m_MaterialShininess, m_MaterialShininess);
        for (int i = 0; i < m_LightCount && i < 8; ++i)
        {
            // Lights in use are passed on at half strength: a colour of 1, 0.8, 0.6 arrives as
            // 0.5, 0.4, 0.3.
            const Vector4f& c = values.vectors[kShaderVecLightColor0 + i];
            values.vectors[ids.lightColor0 + i] = Vector4f(c.x * 0.5f, c.y * 0.5f, c.z * 0.5f, c.w * 0.5f);
        }
    }
    if (m_FogParams.mode > 0)
    {
        SetVector(values, ids.fogColor, m_FogParams.color);
        const float density = m_FogParams.density;
        float z = 0.0f, w = 0.0f;
        const float range = m_FogParams.end - m_FogParams.start;
        // Linear fog is prepared as distance * z + w, which falls from 1 at the start to 0 at the
        // end. A start of 10 and an end of 110 give z = -0.01 and w = 1.1. A range of almost
        // nothing keeps both at 0 instead of dividing by it.
        if (m_FogParams.mode == 1 && std::fabs(range) > 0.0001f)
        {
            z = -1.0f / range;
            w = m_FogParams.end / range;
        }
        values.vectors[ids.fogParams] = Vector4f(density * 1.2011224f, density * 1.442695f, z, w);
    }
    values.vectors[ids.alphaRef] = Vector4f(m_AlphaRef, m_AlphaRef, m_AlphaRef, m_AlphaRef);

    const GpuProgramParameters* params = m_BoundParameters;
    if (m_BoundProgram == nullptr)
    {
        SetVector(values, ids.ffColor, m_ConstantColor);
        for (int i = 0; i < m_TextureUnits.unitsInUse && i < 4; ++i)
        {
            SetVector(values, ids.textureEnvColor0 + i, m_TextureUnits.units[i].combinerColor);
            SetVector(values, ids.textureST0 + i, m_TextureUnits.units[i].combinerScale);
        }
        const FixedFunctionState key = BuildFFKeyGLES(m_FogParams.mode);
        FFProgramGLES* program = GetFFProgramGLES(key);
        if (program != nullptr && program != m_FFProgram)
        {
            // The program's uniform blocks get their device buffers (a
            // second request for a block does nothing).
            for (const GpuProgramParameters::ConstantBuffer& block : program->params.m_ConstantBuffers)
                CreateConstantBuffer(block.nameId, block.size);
        }
        m_FFProgram = program;
        // Stays null when no program could be built, and the matrix part below is then skipped.
        params = nullptr;
        if (program != nullptr)
        {
            UseProgramGLES(program->program);
            // Slots left by the program before are cleared, so that blocks this one does not use
            // are not bound in its place.
            if (GetGraphicsCapsGLES().ffTransformsInUniformBuffer)
                ResetConstantBufferBindSlotsGLES(m_ConstantBuffers);
            ApplyGlslProgramParameters(program->uniformCache, program->params, &m_BuiltinParamValues, nullptr);
            params = &program->params;
        }
    }
    else
    {
        // Forgotten so that the next fixed-function draw requests its block buffers again, even if
        // it ends up with the same program.
        m_FFProgram = nullptr;
        const uint32_t name = static_cast<GlslGpuProgramGLES*>(m_BoundProgram)->GetGLName();
        UseProgramGLES(name);
    }

    // The program may have changed above: a new one takes every matrix.
    const uint32_t sendDirty = dirty | (m_TransformDirty & 7u);
    if (params != nullptr)
    {
        const BuiltinShaderParamIndices& entries = params->m_Builtins;
        const float* worldView = GetWorldViewMatrix();
        float m[16];
        // A negative location means the program does not use that matrix. This one depends on
        // world, view and projection, so a change in any of the three sends it.
        if ((sendDirty & 7u) && entries.mat[kShaderInstanceMatMVP].location >= 0)
        {
            Multiply(m_ProjectionMatrix, worldView, m);
            SetBuiltinMatrixGLES(entries.mat[kShaderInstanceMatMVP], params, m);
        }
        if (sendDirty & 3u)
        {
            if (entries.mat[kShaderInstanceMatMV].location >= 0)
                SetBuiltinMatrixGLES(entries.mat[kShaderInstanceMatMV], params, worldView);
            if (entries.mat[kShaderInstanceMatTransMV].location >= 0)
            {
                Transpose(worldView, m);
                SetBuiltinMatrixGLES(entries.mat[kShaderInstanceMatTransMV], params, m);
            }
            if (entries.mat[kShaderInstanceMatInvTransMV].location >= 0)
            {
                float inverse[16];
                // The inverse is taken first and then transposed, using m as the output because
                // Transpose cannot work in place.
                AffineInverse(worldView, inverse);
                Transpose(inverse, m);
                SetBuiltinMatrixGLES(entries.mat[kShaderInstanceMatInvTransMV], params, m);
            }
            const BuiltinShaderParamIndices::MatrixParamData& normal = entries.mat[kShaderInstanceMatNormalMatrix];
            if (normal.location >= 0)
            {
                float inverse[9], normalMatrix[9];
                Invert3x3(worldView, inverse);
                // Swapping row and column while copying transposes the inverse. The inverse
                // transpose keeps normals perpendicular to their surface under uneven scaling: a
                // scale of (2, 1, 1) gives the diagonal 0.5, 1, 1.
                for (int col = 0; col < 3; ++col)
                    for (int row = 0; row < 3; ++row)
                        normalMatrix[col * 3 + row] = inverse[row * 3 + col];
                bool inBlock = false;
                for (size_t slot = 0; normal.constantBufferKey != 0 && slot < params->m_ConstantBuffers.size(); ++slot)
                {
                    const GpuProgramParameters::ConstantBuffer& block = params->m_ConstantBuffers[slot];
                    if (block.Key() != normal.constantBufferKey)
                        continue;
                    const int index = FindConstantBufferGLES(m_ConstantBuffers, block.nameId, int(slot), block.size);
                    if (index >= 0)
                        SetConstantBufferValueGLES(m_ConstantBuffers, index, normal.location, normalMatrix, 36);
                    // Set once the block is found, even if it has no device buffer, so that the
                    // byte offset is not used as a uniform location below.
                    inBlock = true;
                    break;
                }
                if (!inBlock)
                    gGles.glUniformMatrix3fv(normal.location, 1, GL_FALSE, normalMatrix);
            }
        }
        // The world matrix and its inverse depend on neither view nor projection, so the world bit
        // alone decides.
        if (sendDirty & 1u)
        {
            if (entries.mat[kShaderInstanceMatM].location >= 0)
                SetBuiltinMatrixGLES(entries.mat[kShaderInstanceMatM], params, m_WorldMatrix);
            if (entries.mat[kShaderInstanceMatInvM].location >= 0)
            {
                AffineInverse(m_WorldMatrix, m);
                SetBuiltinMatrixGLES(entries.mat[kShaderInstanceMatInvM], params, m);
            }
        }
    }
    // Bits 0 and 1 are consumed; the projection bit stays, so the
    // model-view-projection matrix follows every later draw.
    m_TransformDirty &= ~3u;
    // Comes last because the steps above only change CPU copies of the blocks; the draw would
    // otherwise read the previous values.
    UploadConstantBuffersGLES(m_ConstantBuffers);
}
