// Metal render state and drawing: the engine's fine-grained state is kept in
// the device and resolved at draw time into the kit's immutable pipeline and
// depth-stencil objects, each made once per distinct key and cached.

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/GfxDevice/FixedFunctionMetal.h"
#include "Runtime/GfxDevice/FixedFunctionValues.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"

using namespace MetalKit;

// The key caches.
namespace
{
// Word i of a key, read in place.
inline uint64_t KeyWord(const void* key, size_t i)
{
    // Copied by memcpy, so the key may be any type and the read breaks no aliasing rule.
    uint64_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(key) + i * 8, 8);
    return word;
}

// The C library's compare uses the widest vectors the machine has.
template <class Key>
inline bool SameKey(const Key& a, const Key& b)
{
    // This compares raw bytes, padding included, so a key must have each of its bytes set before
    // it is looked up or inserted.
    return std::memcmp(&a, &b, sizeof(Key)) == 0;
}
}  // namespace

// Equal keys give equal hashes, and the result is never 0, because 0 marks an empty slot in the
// table.
template <class Key, class Value>
uint64_t MetalKeyCache<Key, Value>::Hash(const Key& key)
{
    static_assert(sizeof(Key) % 8 == 0 && sizeof(Key) >= 24, "keys hash as whole 64-bit words");
    // The first four words and the last one: the objects of a pipeline key
    // (programs, declaration, blend state), the depth-stencil key whole, and
    // the key's last word (sample count and depth write). Keys that differ
    // only elsewhere share a hash and are told apart by the comparison.
    const size_t last = sizeof(Key) / 8 - 1;
    // A 24-byte key has last = 2, so third falls back to 2 and nothing beyond the key is read. A
    // 160-byte key has last = 19 and third = 3.
    const size_t third = last >= 3 ? 3 : last;
    // The rotation keeps equal words in positions 0 and 2 from cancelling each other in the
    // exclusive or.
    const uint64_t a = KeyWord(&key, 0) ^ (KeyWord(&key, 2) << 17 | KeyWord(&key, 2) >> 47);
    const uint64_t b = (KeyWord(&key, 1) ^ (KeyWord(&key, third) << 23 | KeyWord(&key, third) >> 41)) +
                       (KeyWord(&key, last) << 29 | KeyWord(&key, last) >> 35);
    // Multiplying carries differences up into the high bits; the shift below folds them back down,
    // where the table index is taken from.
    const uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
    // Setting bit 0 keeps the hash away from the empty marker. That bit then says nothing, so
    // probing starts from hash >> 1.
    return (h ^ (h >> 29)) | 1;
}

// Returns a pointer into the slot array, or null when the key is absent. It stays valid until an
// Insert that grows the table or a Clear, so callers must not hold it across either.
template <class Key, class Value>
Value* MetalKeyCache<Key, Value>::Find(const Key& key, uint64_t hash)
{
    if (m_Hashes.empty())
        return nullptr;
    // Consecutive draws often repeat a key, so the last slot is tried first. m_LastHit stays in
    // range because Grow and Clear set it back to 0.
    if (m_Hashes[m_LastHit] == hash && SameKey(m_Slots[m_LastHit].key, key))
        return &m_Slots[m_LastHit].value;
    const size_t mask = m_Hashes.size() - 1;
    // Linear probing with wrap-around; the mask works because the table size is a power of two.
    for (size_t i = size_t(hash >> 1) & mask;; i = (i + 1) & mask)
    {
        const uint64_t stored = m_Hashes[i];
        // An empty slot ends the search. That is sound because single entries are not removed, so
        // no gap opens inside a probe chain.
        if (stored == 0)
            return nullptr;
        if (stored == hash && SameKey(m_Slots[i].key, key))
        {
            m_LastHit = i;
            return &m_Slots[i].value;
        }
    }
}

// Doubles the table, starting at 16 slots, and places the entries again by their stored hashes.
// Keys need no comparison here, since those in the table are already distinct.
template <class Key, class Value>
void MetalKeyCache<Key, Value>::Grow()
{
    std::vector<uint64_t> oldHashes;
    std::vector<Slot> oldSlots;
    oldHashes.swap(m_Hashes);
    oldSlots.swap(m_Slots);
    const size_t size = oldHashes.empty() ? 16 : oldHashes.size() * 2;
    m_Hashes.assign(size, 0);
    m_Slots.resize(size);
    const size_t mask = size - 1;
    for (size_t j = 0; j < oldHashes.size(); ++j)
    {
        if (oldHashes[j] == 0)
            continue;
        size_t i = size_t(oldHashes[j] >> 1) & mask;
        while (m_Hashes[i] != 0)
            i = (i + 1) & mask;
        m_Hashes[i] = oldHashes[j];
        // Entries change slots here, so pointers that Find returned earlier no longer hold.
        m_Slots[i] = std::move(oldSlots[j]);
    }
    // Slot 0 may be empty, but its stored 0 cannot match a real hash, which is odd.
    m_LastHit = 0;
}

// The key must not be in the table already: nothing checks for a duplicate, so callers insert only
// after Find has returned null. The hash must come from Hash for this same key.
template <class Key, class Value>
void MetalKeyCache<Key, Value>::Insert(const Key& key, uint64_t hash, Value value)
{
    // At most half full, so probes stay short and always end.
    if ((m_Count + 1) * 2 > m_Hashes.size())
        Grow();
    const size_t mask = m_Hashes.size() - 1;
    size_t i = size_t(hash >> 1) & mask;
    while (m_Hashes[i] != 0)
        i = (i + 1) & mask;
    m_Hashes[i] = hash;
    // Copied bytewise so that later raw comparisons see exactly the bytes that were hashed.
    std::memcpy(&m_Slots[i].key, &key, sizeof(Key));
    m_Slots[i].value = std::move(value);
    ++m_Count;
    m_LastHit = i;
}

// Destroys the stored values along with the slots, which drops their references to the Metal
// objects.
template <class Key, class Value>
void MetalKeyCache<Key, Value>::Clear()
{
    m_Hashes.clear();
    m_Slots.clear();
    m_Count = 0;
    m_LastHit = 0;
}

// The member bodies live in this source file, so the two key types in use are instantiated here
// for other files to link against.
template class MetalKeyCache<MetalPipelineKey, Ref<RenderPipelineState>>;
template class MetalKeyCache<MetalDepthStencilKey, Ref<DepthStencilState>>;

namespace
{
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Arguments for MetalDescriptorClass, which names the descriptor kind to create.
enum
{
    kClassDepthStencilDescriptor = 0,
    kClassStencilDescriptor = 1,
    kClassRenderPipelineDescriptor = 2,
};

// An unchecked downcast: the surface must be this device's own type. Null stays null.
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

// Metal numbers the same sequence from 0, so 1 becomes 0 and 8 becomes 7. Values out of range also
// give 7, always.
uint32_t MetalCompareFunction(int function)
{
    // Disabled compares as always; 1-8 are never ... always.
    return function >= 1 && function <= 8 ? uint32_t(function - 1) : 7u;
}

// The engine and Metal number the factors differently, hence a table: factor 2 becomes 6. A new
// engine factor needs both an entry and a higher bound.
uint32_t MetalBlendFactor(int factor)
{
    static const uint8_t kFactors[11] = {0, 1, 6, 2, 7, 4, 3, 8, 9, 10, 5};
    return factor >= 0 && factor < 11 ? kFactors[factor] : 0u;
}

// The numbering agrees for 0 to 4; anything else becomes 0, which is add in Metal.
uint32_t MetalBlendOperation(int operation)
{
    return operation >= 0 && operation <= 4 ? uint32_t(operation) : 0u;
}

// Results follow Metal's vertex format numbering: format 0 with dimension 3 gives 30, three
// floats. Unsupported pairs give 0, the invalid format. Format 2 ignores the dimension.
uint32_t MetalVertexFormat(int format, int dimension)
{
    switch (format)
    {
        case 0:
            return dimension >= 1 && dimension <= 4 ? uint32_t(27 + dimension) : 0u;
        case 1:
            return dimension >= 2 && dimension <= 4 ? uint32_t(23 + dimension) : 0u;
        case 2:
            return 9u;
        case 3:
            return dimension >= 2 && dimension <= 4 ? uint32_t(dimension - 1) : 0u;
        default:
            return 0u;
    }
}

// Topologies without a case of their own are sent as triangle lists, value 3.
uint32_t MetalPrimitiveType(uint32_t topology)
{
    switch (topology)
    {
        case kPrimitiveTriangleStrip:
            return 4;
        case kPrimitiveLines:
            return 1;
        case kPrimitiveLineStrip:
            return 2;
        case kPrimitivePoints:
            return 0;
        default:
            return 3;
    }
}

// Used for the statistics alone. A strip of 5 vertices counts 3 triangles, and 8 quad vertices
// count (8 / 4) * 2 = 4. Incomplete primitives are rounded away, and short strips give 0 instead
// of wrapping below zero.
uint32_t PrimitiveCount(uint32_t n, uint32_t topology)
{
    switch (topology)
    {
        case kPrimitiveTriangles:
            return n / 3;
        case kPrimitiveTriangleStrip:
            return n >= 2 ? n - 2 : 0;
        case kPrimitiveQuads:
            return (n / 4) * 2;
        case kPrimitiveLines:
            return n / 2;
        case kPrimitiveLineStrip:
            return n >= 1 ? n - 1 : 0;
        case kPrimitivePoints:
            return n;
        default:
            return 0;
    }
}

// Computes a times b for column-major matrices, so b applies to a point first. The local result
// lets out be the same array as a or b.
void Multiply(const float a[16], const float b[16], float out[16])
{
    float result[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            result[column * 4 + row] = sum;
        }
    std::memcpy(out, result, sizeof(result));
}

// Writes straight into out, so unlike Multiply it needs two different arrays.
void Transpose(const float in[16], float out[16])
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[row * 4 + column] = in[column * 4 + row];
}

// Expects an affine matrix, one whose bottom row is 0, 0, 0, 1. The local copies allow in and out
// to be the same array.
void AffineInverse(const float in[16], float out[16])
{
    Matrix4x4f source;
    std::memcpy(source.m_Data, in, sizeof(source.m_Data));
    Matrix4x4f inverse;
    source.InvertAffine(inverse);
    std::memcpy(out, inverse.m_Data, sizeof(inverse.m_Data));
}

typedef FixedFunctionBuiltinIndices FixedFunctionBuiltins;

const FixedFunctionBuiltins& Builtins()
{
    return GetFixedFunctionBuiltinIndices();
}

void SetVector(BuiltinShaderValues& values, int index, const float v[4])
{
    // An index outside the vector table is ignored, so a value without a valid slot is dropped
    // instead of overwriting other memory.
    if (index >= 0 && index < kBuiltinVectorCount)
        values.vectors[index] = Vector4f(v[0], v[1], v[2], v[3]);
}

// The fixed-function programs are shared by every device of the process:
// two records that agree on what a program of that stage reads share it.
struct VertexProgramOrder
{
    // The order must cover each field the vertex program generator depends on, or two states would
    // share a program that fits just one of them. The alpha test function is left out, so states
    // that differ only there share a vertex program.
    bool operator()(const FixedFunctionState& a, const FixedFunctionState& b) const
    {
        if (a.lightTypes != b.lightTypes)
            return a.lightTypes < b.lightTypes;
        if (a.cubeStageMask != b.cubeStageMask)
            return a.cubeStageMask < b.cubeStageMask;
        if (a.stageCount != b.stageCount)
            return a.stageCount < b.stageCount;
        if (a.lightCount != b.lightCount)
            return a.lightCount < b.lightCount;
        if (a.fogMode != b.fogMode)
            return a.fogMode < b.fogMode;
        if (a.flags != b.flags)
            return a.flags < b.flags;
        return StagesLess(a, b);
    }
    // Compares combiners for the stages in use. Both orders compare stageCount before calling
    // this, so the two records have equal counts here and a's count can serve as the bound.
    static bool StagesLess(const FixedFunctionState& a, const FixedFunctionState& b)
    {
        for (int i = 0; i < a.stageCount && i < FixedFunctionState::kMaxStages; ++i)
        {
            if (a.stageColorCombiner[i] != b.stageColorCombiner[i])
                return a.stageColorCombiner[i] < b.stageColorCombiner[i];
            if (a.stageAlphaCombiner[i] != b.stageAlphaCombiner[i])
                return a.stageAlphaCombiner[i] < b.stageAlphaCombiner[i];
        }
        return false;
    }
};

// Light types, light count and flags are left out: draws that differ only in lighting reuse one
// fragment program while getting separate vertex programs.
struct FragmentProgramOrder
{
    bool operator()(const FixedFunctionState& a, const FixedFunctionState& b) const
    {
        if (a.cubeStageMask != b.cubeStageMask)
            return a.cubeStageMask < b.cubeStageMask;
        if (a.stageCount != b.stageCount)
            return a.stageCount < b.stageCount;
        if (a.fogMode != b.fogMode)
            return a.fogMode < b.fogMode;
        // The signed comparison affects only the sort order. Bytes that differ still differ after
        // the conversion, so the ordering stays consistent.
        if (a.alphaTestFunc != b.alphaTestFunc)
            return int8_t(a.alphaTestFunc) < int8_t(b.alphaTestFunc);
        return VertexProgramOrder::StagesLess(a, b);
    }
};

// A program pointer may be null in these maps, which records a failed compile. A null
// vertexParameters means that neither parameter table has been built yet.
struct FixedFunctionCaches
{
    std::map<FixedFunctionState, GpuProgramMetal*, VertexProgramOrder> vertex;
    std::map<FixedFunctionState, GpuProgramMetal*, FragmentProgramOrder> fragment;
    GpuProgramParameters* vertexParameters = nullptr;
    GpuProgramParameters* fragmentParameters = nullptr;
};

FixedFunctionCaches& FixedFunction()
{
    // Created on first use. Nothing in this file removes entries, so a program compiled for one
    // state serves later draws with that state.
    static FixedFunctionCaches s_Caches;
    return s_Caches;
}
}  // namespace

// State objects: interned descriptions, equal descriptions give one pointer.
namespace
{
// An insert that meets an equal element returns the existing one, so equal descriptions give the
// same address. Elements must keep their address while the set grows, because the pointers are
// stored in device state and cache keys.
template <class Device, class Set, class Description>
const Device* Intern(Set& states, const Description& description)
{
    Device key;
    key.sourceState = description;
    return &*states.insert(key).first;
}
}  // namespace

const DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    return Intern<DeviceBlendState>(m_BlendStates, state);
}
const DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    return Intern<DeviceDepthState>(m_DepthStates, state);
}
const DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    return Intern<DeviceStencilState>(m_StencilStates, state);
}
const DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    return Intern<DeviceRasterState>(m_RasterStates, state);
}

// No dirty flag is needed, because BuildPipelineKey reads m_CurrentBlend on each draw.
void GfxDeviceMetal::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    // The blend state reaches the kit through the pipeline key.
    m_CurrentBlend = state;
    // The reference goes into all four components, so a program can read it from any of them.
    const float reference[4] = {alphaRef, alphaRef, alphaRef, alphaRef};
    SetVector(m_BuiltinParamValues, Builtins().alphaRef, reference);
}
void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    // Comparing pointers is enough, since interned states with equal contents are the same object.
    // The change reaches the encoder later, in ApplyRasterState.
    if (state != m_CurrentRaster)
        m_RasterDirty = true;
    m_CurrentRaster = state;
}
void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state != m_CurrentDepth)
        m_DepthStencilDirty = true;
    m_CurrentDepth = state;
}
void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value is not part of the cached object, but it is sent to the encoder in the
    // same step, so it shares the flag.
    if (state != m_CurrentStencil || stencilRef != m_StencilRef)
        m_DepthStencilDirty = true;
    m_CurrentStencil = state;
    m_StencilRef = stencilRef;
}
// One of three flags that decide the front-face winding in ApplyRasterState; toggling it reverses
// the winding.
void GfxDeviceMetal::SetUserBackfaceMode(bool enable)
{
    if (enable != m_UserBackfaceMode)
        m_RasterDirty = true;
    m_UserBackfaceMode = enable;
}
void GfxDeviceMetal::SetProjectionFlip(bool flip)
{
    if (flip != m_ProjectionFlip)
        m_RasterDirty = true;
    m_ProjectionFlip = flip;
}
// -1 means no override; any other value replaces the raster state's own cull mode.
void GfxDeviceMetal::SetForceCullMode(int cullMode)
{
    if (cullMode != m_ForceCullMode)
        m_RasterDirty = true;
    m_ForceCullMode = cullMode;
}
void GfxDeviceMetal::SetWireframe(bool wire)
{
    if (wire != m_Wireframe)
        m_RasterDirty = true;
    m_Wireframe = wire;
}
// Added to the bias of the raster state instead of replacing it. The flag is set without
// comparing, so repeated equal calls still resend the raster state.
void GfxDeviceMetal::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_RasterDirty = true;
}
void GfxDeviceMetal::SetInvertProjectionMatrix(bool invert)
{
    // Returning early avoids a needless reset of raster and depth-stencil state when nothing
    // changes.
    if (invert == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    // The front face and the stencil faces depend on it.
    m_RasterDirty = true;
    // The depth-stencil key contains this flag, so the next draw has to look up its state object
    // again.
    m_DepthStencilDirty = true;
}

// Transforms. The view, view-projection and device projection live in the
// built-in matrices, where shaders and the base's projection flip find them.
void GfxDeviceMetal::SetWorldMatrix(const float matrix[16])
{
    std::memcpy(m_WorldMatrix, matrix, sizeof(m_WorldMatrix));
    m_MatrixDirty |= 1;
}
// Also resets the world matrix to identity, so a caller sets the view before the world matrix. The
// view-projection product uses the projection held at this moment, and SetProjectionMatrix does
// not renew it, so the projection comes before the view.
void GfxDeviceMetal::SetViewMatrix(const float matrix[16])
{
    float* view = m_BuiltinParamValues.matrices[kShaderMatView];
    std::memcpy(view, matrix, 16 * sizeof(float));
    Multiply(m_BuiltinParamValues.matrices[kShaderMatProj], view, m_BuiltinParamValues.matrices[kShaderMatViewProj]);
    std::memcpy(m_WorldMatrix, kIdentity, sizeof(kIdentity));
    m_MatrixDirty |= 1 | 2;
}
// Keeps two copies: the matrix as given, and one converted in place for the device's depth range
// and projection inversion, which is what shaders receive.
void GfxDeviceMetal::SetProjectionMatrix(const float matrix[16])
{
    std::memcpy(m_ProjectionMatrix, matrix, sizeof(m_ProjectionMatrix));
    float* device = m_BuiltinParamValues.matrices[kShaderMatProj];
    std::memcpy(device, matrix, 16 * sizeof(float));
    CalculateDeviceProjectionMatrix(device, m_UsesOpenGLDepthRange, m_InvertProjectionMatrix);
}
// Multiplies only when the world or view matrix changed since the last call. The cached product
// and its dirty bits are updated although the method is const.
const float* GfxDeviceMetal::GetWorldViewMatrix() const
{
    if ((m_MatrixDirty & 3) != 0)
    {
        Multiply(m_BuiltinParamValues.matrices[kShaderMatView], m_WorldMatrix, m_WorldViewMatrix);
        m_MatrixDirty &= ~3;
    }
    return m_WorldViewMatrix;
}
const float* GfxDeviceMetal::GetViewMatrix() const
{
    return m_BuiltinParamValues.matrices[kShaderMatView];
}
const float* GfxDeviceMetal::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParamValues.matrices[kShaderMatProj];
}

// Fixed-function state.
void GfxDeviceMetal::SetLightingFlags(bool lighting, bool separateSpecular, bool colorMaterial)
{
    m_Lighting = lighting;
    m_SeparateSpecular = separateSpecular;
    // This setter yields mode 0 or 1; BuildFixedFunctionStateMetal turns mode 1 into the emission
    // flag.
    m_ColorMaterialMode = colorMaterial ? 1 : 0;
}
void GfxDeviceMetal::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                                 const float emission[4], float shininess)
{
    std::memcpy(m_MaterialAmbient, ambient, sizeof(m_MaterialAmbient));
    std::memcpy(m_MaterialDiffuse, diffuse, sizeof(m_MaterialDiffuse));
    std::memcpy(m_MaterialSpecular, specular, sizeof(m_MaterialSpecular));
    std::memcpy(m_MaterialEmission, emission, sizeof(m_MaterialEmission));
    // The alpha of ambient, specular and emission is forced to 1; the diffuse colour keeps the
    // caller's alpha.
    m_MaterialAmbient[3] = m_MaterialSpecular[3] = m_MaterialEmission[3] = 1.0f;
    // Input from 0 to 1 becomes an exponent from 0 to 128, so 0.5 gives 64. Values outside the
    // range are clamped first.
    m_MaterialShininess = std::clamp(shininess, 0.0f, 1.0f) * 128.0f;
}
void GfxDeviceMetal::SetColor(const float color[4])
{
    SetVector(m_BuiltinParamValues, Builtins().ffColor, color);
}
void GfxDeviceMetal::SetAmbient(const float color[4])
{
    SetVector(m_BuiltinParamValues, Builtins().lightModelAmbient, color);
}
void GfxDeviceMetal::EnableFog(const GfxFogParams& fog)
{
    m_FogParams.mode = fog.mode;
    std::memcpy(m_FogParams.color, fog.color, sizeof(m_FogParams.color));
    m_FogParams.start = fog.start;
    m_FogParams.end = fog.end;
    m_FogParams.density = fog.density;
}
// Colour, start and end keep their last values; with mode 0 SetupFixedFunctionPrograms does not
// read them.
void GfxDeviceMetal::DisableFog()
{
    m_FogParams.mode = 0;
    m_FogParams.density = 0.0f;
}
// The first disabled index also becomes the number of active lights. With a limit of 8, a call
// with 3 keeps lights 0 to 2 and clears 3 to 7, so shaders that read these slots see black lights.
void GfxDeviceMetal::DisableLights(int firstLight)
{
    const int maxLights = std::min(GetGraphicsCaps().maxLights, 8);
    m_LightCount = std::clamp(firstLight, 0, maxLights);
    for (int i = m_LightCount; i < maxLights; ++i)
    {
        m_BuiltinParamValues.vectors[kShaderVecLightColor0 + i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        m_BuiltinParamValues.vectors[kShaderVecLightPosition0 + i] = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
    }
}
// Indices beyond the supported lights are ignored. The active count is not touched here;
// DisableLights sets it.
void GfxDeviceMetal::SetLight(int index, const GfxVertexLight& light)
{
    if (index < 0 || index >= std::min(GetGraphicsCaps().maxLights, 8))
        return;
    m_LightTypes[index] = light.type;
    SetupVertexLightBuiltins(index, light);
}

// Keeps the pointer to the stage descriptions instead of copying them, so the caller's array must
// outlive the returned handle. A negative count is stored as 0.
TextureCombinersHandle* GfxDeviceMetal::CreateTextureCombiners(int count,
                                                               const TextureCombinerDescription* descriptions,
                                                               const Shadrel::PropertySheet*, bool, bool)
{
    TextureCombinersMetal* set = VANTU_NEW(TextureCombinersMetal, kMemGfxDevice);
    set->count = std::max(count, 0);
    set->stages = descriptions;
    return reinterpret_cast<TextureCombinersHandle*>(set);
}

// Nulls the caller's handle after freeing, so a second call with the same variable does nothing.
void GfxDeviceMetal::DeleteTextureCombiners(TextureCombinersHandle** combiners)
{
    if (combiners == nullptr || *combiners == nullptr)
        return;
    VANTU_DELETE(reinterpret_cast<TextureCombinersMetal*>(*combiners), kMemGfxDevice);
    *combiners = nullptr;
}

// Resolves the stage properties into one temporary block and hands it to
// SetTextureCombinersThreadable, which has finished reading it when it returns.
void GfxDeviceMetal::SetTextureCombiners(TextureCombinersHandle* combiners, const Shadrel::PropertySheet* sheet,
                                         const void* passParameters)
{
    const TextureCombinersMetal* set = reinterpret_cast<const TextureCombinersMetal*>(combiners);
    if (set == nullptr || (set->count > 0 && set->stages == nullptr))
        return;
    const int count = std::min(set->count, 16);
    // The pass parameters are the shader global state the pass draws with.
    const Shadrel::PropertySheet* globals =
        passParameters != nullptr ? &static_cast<const ShaderGlobalState*>(passParameters)->globalProperties : nullptr;
    // Each stage takes 48 bytes: 32 for its binding and scale-offset vector, and 16 for its
    // colour. With 2 stages the block is 96 bytes and the colours start at 64.
    std::vector<uint8_t> block(size_t(count) * 48);
    ResolveTextureCombinerStages(set->stages, count, sheet, globals, block.data());
    SetTextureCombinersThreadable(combiners, count > 0 ? block.data() : nullptr,
                                  count > 0 ? block.data() + size_t(count) * 32 : nullptr);
}

// Applies values that were resolved beforehand, without access to a property sheet. Null bindings
// leave the bound textures alone, and null colours or vectors leave the recorded ones unchanged.
void GfxDeviceMetal::SetTextureCombinersThreadable(TextureCombinersHandle* combiners, const void* textureBindings,
                                                   const void* colors)
{
    const TextureCombinersMetal* set = reinterpret_cast<const TextureCombinersMetal*>(combiners);
    if (set == nullptr || (set->count > 0 && set->stages == nullptr))
        return;
    // The device limit can lower this count, but the block was laid out for min(set->count, 16)
    // stages. The vectors are therefore located with that number and not with count.
    const int count = std::min({set->count, GetGraphicsCaps().maxTexCoords, 16});
    const Shadrel::TextureBinding* bindings = static_cast<const Shadrel::TextureBinding*>(textureBindings);
    const float(*colorValues)[4] = static_cast<const float(*)[4]>(colors);
    // The scale-and-offset vectors follow the bindings in the same block.
    const float(*vectors)[4] =
        bindings != nullptr ? reinterpret_cast<const float(*)[4]>(bindings + std::min(set->count, 16)) : nullptr;
    for (int i = 0; i < count; ++i)
    {
        // The low four bits of the flags hold the texture dimension.
        const int dimension = bindings != nullptr ? bindings[i].flags & 0x0F : 0;
        if (bindings != nullptr)
            SetTexture(kShaderFragment, i, i, TextureID(bindings[i].textureID), dimension, bindings[i].mipBias);
        // The emulation combines at most four stages; those are recorded.
        if (i >= 4)
            continue;
        TextureStage& stage = m_TextureStages[i];
        if (colorValues != nullptr)
            std::memcpy(stage.color, colorValues[i], sizeof(stage.color));
        if (vectors != nullptr)
            std::memcpy(stage.scaleOffset, vectors[i], sizeof(stage.scaleOffset));
        stage.colorCombiner = int32_t(set->stages[i].colorCombiner);
        stage.alphaCombiner = int32_t(set->stages[i].alphaCombiner);
        stage.dimension = uint8_t(dimension);
        stage.useLightmapScaleOffset = set->stages[i].usesLightmapMatrix;
    }
    // This may exceed the four recorded stages; BuildFixedFunctionStateMetal limits it again.
    m_TextureStageCount = count;
}

// Condenses the device state into the record that selects fixed-function programs. Details without
// effect are normalised to 0, so that equivalent states find the same program.
FixedFunctionState GfxDeviceMetal::BuildFixedFunctionStateMetal(const ChannelAssigns& channels) const
{
    FixedFunctionState state;
    std::memset(&state, 0, sizeof(state));
    uint8_t flags = 0;
    // Without lighting the light fields stay 0, so unlit draws share programs whatever lights are
    // set.
    if (m_Lighting)
    {
        flags |= FixedFunctionState::kFlagLighting;
        state.lightCount = uint8_t(m_LightCount);
        bool directionalOnly = true;
        for (int i = 0; i < m_LightCount && i < 8; ++i)
        {
            // Four bits per light, light 0 lowest: types 1 and 2 for the first two lights pack to
            // 0x21.
            state.lightTypes |= (uint32_t(m_LightTypes[i]) & 0xF) << (4 * i);
            directionalOnly = directionalOnly && m_LightTypes[i] == 1;
        }
        if (directionalOnly)
            flags |= FixedFunctionState::kFlagDirectionalLightsOnly;
        if (m_SeparateSpecular)
            flags |= FixedFunctionState::kFlagSpecular;
        if (m_ColorMaterialMode == 1)
            flags |= FixedFunctionState::kFlagColorMaterialEmission;
        else if (m_ColorMaterialMode == 2)
            flags |= FixedFunctionState::kFlagColorMaterialAmbientDiffuse;
        else if (m_ColorMaterialMode != 0)
            ErrorString("Unsupported color material mode");
    }
    // A count outside 0 to 4 becomes 4, the number of stages that are recorded.
    state.stageCount = uint8_t(m_TextureStageCount >= 0 && m_TextureStageCount <= 4 ? m_TextureStageCount : 4);
    for (int i = 0; i < state.stageCount; ++i)
    {
        state.stageColorCombiner[i] = uint32_t(m_TextureStages[i].colorCombiner);
        state.stageAlphaCombiner[i] = uint32_t(m_TextureStages[i].alphaCombiner);
        if (m_TextureStages[i].dimension == Shadrel::kTexDimCube)
            state.cubeStageMask |= uint8_t(1u << i);
    }
    // Mode -1 is treated like 0, no fog.
    state.fogMode = int8_t(m_FogParams.mode == -1 ? 0 : m_FogParams.mode);
    const int alphaTest = m_CurrentBlend != nullptr ? m_CurrentBlend->sourceState.alphaTest : 0;
    // Comparisons that always pass, and values outside 1 to 254, become 0, so such draws share the
    // program without an alpha test.
    state.alphaTestFunc = uint8_t(alphaTest >= 1 && alphaTest <= 254 && alphaTest != kFuncAlways ? alphaTest : 0);
    // m_ColorInput is updated by DrawBuffers before the programs are chosen.
    if (!m_ColorInput)
        flags |= FixedFunctionState::kFlagNoVertexColor;
    for (int i = 0; i < 12; ++i)
        if (channels.channelForInput[i] == kShaderChannelNormal)
            flags |= FixedFunctionState::kFlagHasNormals;
    state.flags = flags;
    return state;
}

// Finds or compiles the program pair for the current state, lays out its constants in the ring and
// writes its values. DrawBuffers calls it when either stage has no program.
void GfxDeviceMetal::SetupFixedFunctionPrograms(const ChannelAssigns& channels)
{
    FixedFunctionCaches& caches = FixedFunction();
    const FixedFunctionState state = BuildFixedFunctionStateMetal(channels);
    // The two maps order states by different fields, so one state can hit in one map and miss in
    // the other.
    auto vertex = caches.vertex.find(state);
    auto fragment = caches.fragment.find(state);
    if (vertex == caches.vertex.end() && fragment == caches.fragment.end())
    {
        // One library holds both programs.
        const std::string source = GenerateFixedFunctionMetalLibrary(state);
        Ref<Library> library = CompileMetalLibrary(source.c_str());
        GpuProgramMetal* v =
            library ? CreateMetalProgramFromLibrary(kShaderVertex, library.Get(), "ffpMtlVProgMain") : nullptr;
        GpuProgramMetal* f =
            library ? CreateMetalProgramFromLibrary(kShaderFragment, library.Get(), "ffpMtlFShaderMain") : nullptr;
        // A failed compile is stored as null, so later draws with this state do not compile it
        // again.
        vertex = caches.vertex.emplace(state, v).first;
        fragment = caches.fragment.emplace(state, f).first;
    }
    else if (fragment == caches.fragment.end())
    {
        const std::string source = GenerateFixedFunctionMetalFragment(state);
        fragment =
            caches.fragment.emplace(state, CompileMetalProgram(kShaderFragment, source.c_str(), "ffpMtlFShaderMain"))
                .first;
    }
    else if (vertex == caches.vertex.end())
    {
        const std::string source = GenerateFixedFunctionMetalVertex(state);
        vertex =
            caches.vertex.emplace(state, CompileMetalProgram(kShaderVertex, source.c_str(), "ffpMtlVProgMain")).first;
    }
    // From here on the pipeline key and the matrix upload treat these programs like any others.
    m_Programs[kShaderVertex] = vertex->second;
    m_Programs[kShaderFragment] = fragment->second;

    // One pair of parameter tables describes the constants of the fixed-function programs for all
    // states, so it is built once.
    if (caches.vertexParameters == nullptr)
    {
        caches.vertexParameters = VANTU_NEW(GpuProgramParameters, kMemGfxDevice);
        caches.fragmentParameters = VANTU_NEW(GpuProgramParameters, kMemGfxDevice);
        BuildFixedFunctionMetalParameters(*caches.vertexParameters, *caches.fragmentParameters);
    }
    m_ProgramParameters[kShaderVertex] = caches.vertexParameters;
    m_ProgramParameters[kShaderFragment] = caches.fragmentParameters;

    // The block must be laid out before any value is written, since the stage offsets come from
    // these calls. A stage without a constant buffer reserves 0 bytes.
    m_ConstantRing.BeginLayout();
    m_ConstantRing.Reserve(kShaderVertex, caches.vertexParameters->m_ConstantBuffers.empty()
                                              ? 0
                                              : caches.vertexParameters->m_ConstantBuffers[0].size);
    m_ConstantRing.Reserve(kShaderFragment, caches.fragmentParameters->m_ConstantBuffers.empty()
                                                ? 0
                                                : caches.fragmentParameters->m_ConstantBuffers[0].size);
    m_ConstantRing.EndLayout();

    const FixedFunctionBuiltins& ids = Builtins();
    BuiltinShaderValues& values = m_BuiltinParamValues;
    for (int i = 0; i < state.stageCount; ++i)
    {
        const TextureStage& stage = m_TextureStages[i];
        SetVector(values, ids.textureEnvColor0 + i, stage.color);
        const float* scaleOffset =
            stage.useLightmapScaleOffset ? &values.vectors[kShaderVecLightmapST].x : stage.scaleOffset;
        // Copied to a local first, because the source can lie inside the very vector table that
        // SetVector writes to.
        const float copy[4] = {scaleOffset[0], scaleOffset[1], scaleOffset[2], scaleOffset[3]};
        SetVector(values, ids.textureST0 + i, copy);
    }
    if (m_Lighting)
    {
        SetVector(values, ids.emission, m_MaterialEmission);
        SetVector(values, ids.ambient, m_MaterialAmbient);
        SetVector(values, ids.diffuse, m_MaterialDiffuse);
        SetVector(values, ids.specular, m_MaterialSpecular);
        const float s = m_MaterialShininess;
        const float shininess[4] = {s, s, s, s};
        SetVector(values, ids.shininess, shininess);
        for (int j = 0; j < m_LightCount && j < 8; ++j)
        {
            const Vector4f& c = values.vectors[kShaderVecLightColor0 + j];
            // The programs receive half of the built-in light colour: 0.8 is passed as 0.4.
            const float half[4] = {c.x * 0.5f, c.y * 0.5f, c.z * 0.5f, c.w * 0.5f};
            SetVector(values, ids.lightColor0 + j, half);
        }
    }
    if (m_FogParams.mode > 0)
    {
        SetVector(values, ids.fogColor, m_FogParams.color);
        const float range = m_FogParams.end - m_FogParams.start;
        float a = 0.0f, b = 0.0f;
        // Linear fog is evaluated as distance * a + b. With start 10 and end 30, a is -0.05 and b
        // is 1.5, which gives 1 at distance 10 and 0 at 30. A range near zero leaves both at 0 and
        // avoids the division.
        if (m_FogParams.mode == 1 && std::fabs(range) > 1e-4f)
        {
            a = -1.0f / range;
            b = m_FogParams.end / range;
        }
        // The two factors are 1 / sqrt(ln 2) and 1 / ln 2. They convert the density so that
        // squared and plain exponential fog can be computed with powers of two.
        const float fog[4] = {m_FogParams.density * 1.2011224f, m_FogParams.density * 1.442695f, a, b};
        SetVector(values, ids.fogParams, fog);
    }
    // Null when the compile failed, and the maps keep such entries.
    if (vertex->second != nullptr)
        vertex->second->ApplyBuiltinValues(*caches.vertexParameters, values);
    if (fragment->second != nullptr)
        fragment->second->ApplyBuiltinValues(*caches.fragmentParameters, values);
}

// Kit objects for keys.
DepthStencilState* GfxDeviceMetal::GetDepthStencilStateMetal(const MetalDepthStencilKey& key)
{
    const uint64_t hash = m_DepthStencilStates.Hash(key);
    if (Ref<DepthStencilState>* cached = m_DepthStencilStates.Find(key, hash))
        return cached->Get();
    Ref<StencilDescriptor> faces[2];
    if (key.stencil != nullptr)
    {
        const GfxStencilState& s = key.stencil->sourceState;
        const GfxStencilFace* described[2] = {&s.front, &s.back};
        for (int i = 0; i < 2; ++i)
        {
            // Function 0 means no stencil test for this face, so its descriptor stays null.
            if (described[i]->func == 0)
                continue;
            faces[i] = NewStencilDescriptor(MetalDescriptorClass(kClassStencilDescriptor));
            if (!faces[i])
                continue;
            faces[i]->stencilCompareFunction = MetalCompareFunction(described[i]->func);
            // The mask keeps each operation within 0 to 7, the range of Metal's eight stencil
            // operations.
            faces[i]->stencilFailureOperation = described[i]->failOp & 7u;
            faces[i]->depthFailureOperation = described[i]->zFailOp & 7u;
            faces[i]->depthStencilPassOperation = described[i]->passOp & 7u;
            // The engine state has one pair of masks, which both faces share.
            faces[i]->readMask = s.readMask;
            faces[i]->writeMask = s.writeMask;
        }
    }
    Ref<DepthStencilDescriptor> descriptor =
        NewDepthStencilDescriptor(MetalDescriptorClass(kClassDepthStencilDescriptor));
    Ref<DepthStencilState> state;
    if (descriptor)
    {
        descriptor->depthCompareFunction =
            MetalCompareFunction(key.depth != nullptr ? int(key.depth->sourceState.depthFunc) : int(kFuncDisabled));
        // Without a depth state the comparison always passes and nothing is written to depth.
        descriptor->depthWriteEnabled = key.depth != nullptr && key.depth->sourceState.depthWrite != 0;
        // Systems before 8.1 take the faces the other way round under an
        // inverted projection.
        const bool swap = !MetalIsOS81OrLater() && key.invertProjection != 0;
        descriptor->frontFaceStencil = faces[swap ? 1 : 0];
        descriptor->backFaceStencil = faces[swap ? 0 : 1];
        char label[32];
        // Numbered by how many states were cached before this one, so the first is 0.
        std::snprintf(label, sizeof(label), "DepthState_#%i", int(m_DepthStencilStates.Count()));
        descriptor->SetLabel(label);
        if (Device* device = MetalModuleDevice())
            state = device->NewDepthStencilStateWithDescriptor(*descriptor.Get());
    }
    // Taken before the reference is moved into the cache, since the local is empty after the move.
    // The cached reference keeps the object alive for the caller.
    DepthStencilState* result = state.Get();
    m_DepthStencilStates.Insert(key, hash, std::move(state));
    return result;
}

// Returns the cached pipeline for the key or compiles one. It also reads the current colour target
// count, so the key must have been built for the targets that are bound now.
RenderPipelineState* GfxDeviceMetal::GetPipelineStateMetal(const MetalPipelineKey& key)
{
    const uint64_t hash = m_PipelineStates.Hash(key);
    if (Ref<RenderPipelineState>* cached = m_PipelineStates.Find(key, hash))
        return cached->Get();
    Ref<RenderPipelineState> state;
    Ref<RenderPipelineDescriptor> d = NewRenderPipelineDescriptor(MetalDescriptorClass(kClassRenderPipelineDescriptor));
    if (d)
    {
        d->depthAttachmentPixelFormat = uint32_t(key.depthFormat);
        d->stencilAttachmentPixelFormat = uint32_t(key.stencilFormat);
        d->sampleCount = uint32_t(key.sampleCount);
        const int targets = std::clamp(MetalCurrentRenderTargets().colorCount, 0, 8);
        for (int i = 0; i < targets; ++i)
        {
            RenderPipelineColorAttachment& a = d->colorAttachments[i];
            a.pixelFormat = uint32_t(key.colorFormats[i]);
            // The format is set even without a blend state; blending is skipped for an attachment
            // with no format.
            if (key.blend == nullptr || a.pixelFormat == 0)
                continue;
            const GfxBlendState& b = key.blend->sourceState;
            // These settings simply overwrite the target with all channels enabled, so the
            // attachment can keep its defaults with blending off. A difference in the write mask
            // alone is enough to need the full setup below.
            const bool passThrough = b.srcBlend == kBlendOne && b.srcBlendAlpha == kBlendOne &&
                                     b.dstBlend == kBlendZero && b.dstBlendAlpha == kBlendZero &&
                                     b.blendOp == kBlendOpAdd && b.blendOpAlpha == kBlendOpAdd &&
                                     b.renderTargetWriteMask == 15;
            if (passThrough)
                continue;
            a.blendingEnabled = true;
            a.rgbBlendOperation = MetalBlendOperation(b.blendOp);
            a.alphaBlendOperation = MetalBlendOperation(b.blendOpAlpha);
            a.sourceRGBBlendFactor = MetalBlendFactor(b.srcBlend);
            a.sourceAlphaBlendFactor = MetalBlendFactor(b.srcBlendAlpha);
            a.destinationRGBBlendFactor = MetalBlendFactor(b.dstBlend);
            a.destinationAlphaBlendFactor = MetalBlendFactor(b.dstBlendAlpha);
            a.writeMask = b.renderTargetWriteMask;
        }
        d->vertexFunction = key.vertexProgram != nullptr ? key.vertexProgram->m_Function : nullptr;
        d->fragmentFunction = key.fragmentProgram != nullptr ? key.fragmentProgram->m_Function : nullptr;
        if (key.fragmentProgram != nullptr && key.fragmentProgram->m_HasLabel)
            d->label = key.fragmentProgram->m_Label;

        ChannelAssigns channels;
        std::memcpy(&channels, key.channels, sizeof(key.channels));
        const VertexChannelLayout* layout = key.declaration != nullptr
                                                ? &static_cast<const VertexDeclarationMetal*>(key.declaration)->m_Layout
                                                : nullptr;
        // Entries 0 to 3 are real vertex streams; entry 4 stands for the buffer with the default
        // attribute.
        bool streamUsed[5] = {};
        int emitted = 0;
        // Inputs 0 to 11 are the legacy set and 12 to 27 the numbered attributes; a key uses one
        // of the two ranges.
        const int first = key.legacyLayout ? 0 : 12;
        const int last = key.legacyLayout ? 12 : 28;
        for (int i = first; i < last; ++i)
        {
            if ((channels.inputMask & (1u << i)) == 0)
                continue;
            const uint8_t source = channels.channelForInput[i];
            // An input whose channel the layout lacks reads four components from stream 4, the
            // default attribute buffer.
            ChannelInfo channel = {4, 0, 0, 4};
            if (layout != nullptr && source < kShaderChannelCount && layout->channels[source].dimension != 0)
                channel = layout->channels[source];
            // Legacy inputs are numbered in the order found: using inputs 0 and 3 gives attributes
            // 0 and 1. The other range keeps its position, so input 14 is attribute 2 even if 12
            // and 13 are unused.
            const int attribute = key.legacyLayout ? emitted : i - 12;
            VertexAttribute& a = d->vertexDescriptor.attributes[attribute];
            a.format = MetalVertexFormat(channel.format, channel.dimension);
            a.offset = channel.offset;
            // Shifted by one because buffer index 0 holds the constants.
            a.bufferIndex = uint32_t(channel.stream) + 1;
            ++emitted;
            if (channel.stream < 5)
                streamUsed[channel.stream] = true;
        }
        // These streams advance by their stride once per vertex. A stream without a stride gets no
        // layout.
        for (int s = 0; s < 4; ++s)
            if (streamUsed[s] && key.strides[s] != 0)
                d->vertexDescriptor.layouts[s + 1] = {key.strides[s], 1, 1};
        // A constant step: each vertex reads the same 16 bytes.
        if (streamUsed[4])
            d->vertexDescriptor.layouts[5] = {16, 0, 0};

        Error error;
        if (Device* device = MetalModuleDevice())
            state = device->NewRenderPipelineStateWithDescriptor(*d.Get(), &error);
        if (!error.localizedDescription.empty() || !error.localizedFailureReason.empty())
            PrintConsole("Metal: Error creating pipeline state: %s\n%s\n", error.localizedDescription.c_str(),
                         error.localizedFailureReason.c_str());
    }
    // Read before the move below empties the local reference.
    RenderPipelineState* result = state.Get();
    // A failed key stays cached as null and is never retried.
    m_PipelineStates.Insert(key, hash, std::move(state));
    return result;
}

// Gathers what a Metal pipeline depends on: programs, vertex layout, blending, target formats and
// sample count. Keys are compared as raw bytes, so a field added to the key must be written here
// on each path.
void GfxDeviceMetal::BuildPipelineKey(MetalPipelineKey& key, const VertexStreamSource* streams, int streamCount,
                                      const VertexDeclaration* declaration, const ChannelAssigns& channels) const
{
    // Every field is written (the key has no padding), which is cheaper
    // than clearing it first: a string store of 160 bytes costs more than
    // the whole rest of the key.
    key.vertexProgram = static_cast<const GpuProgramMetal*>(m_Programs[kShaderVertex]);
    key.fragmentProgram = static_cast<const GpuProgramMetal*>(m_Programs[kShaderFragment]);
    key.declaration = declaration;
    key.blend = m_CurrentBlend;
    static_assert(sizeof(ChannelAssigns) == sizeof(key.channels), "channel assignments are copied whole");
    std::memcpy(key.channels, &channels, sizeof(key.channels));
    const int streamsUsed = std::clamp(streamCount, 0, 4);
    // Unused streams get stride 0, so leftovers cannot make equal keys differ, and streams is not
    // read past its count.
    for (int s = 0; s < 4; ++s)
        key.strides[s] = s < streamsUsed ? uint8_t(streams[s].stride) : 0;
    const MetalRenderTargetState& targets = MetalCurrentRenderTargets();
    const int colorCount = std::clamp(targets.colorCount, 0, 8);
    // All eight entries are written, with 0 for missing targets or targets without a texture.
    for (int i = 0; i < 8; ++i)
    {
        const RenderSurfaceMetal* surface = i < colorCount ? AsMetal(targets.color[i]) : nullptr;
        key.colorFormats[i] = surface != nullptr && surface->mainTexture ? surface->mainTexture->GetPixelFormat() : 0;
    }
    const RenderSurfaceMetal* depth = AsMetal(targets.depth);
    key.depthFormat = depth != nullptr && depth->mainTexture ? depth->mainTexture->GetPixelFormat() : 0;
    // The second texture of the depth surface is the stencil part; 0 means that there is none.
    key.stencilFormat = depth != nullptr && depth->secondTexture ? depth->secondTexture->GetPixelFormat() : 0;
    key.hasStencil = depth != nullptr && depth->secondTexture ? 1 : 0;
    const RenderSurfaceBase* color0 = targets.color[0];
    // The first colour target decides, then the depth surface; with neither the count is 1.
    key.sampleCount = color0 != nullptr ? color0->samples : depth != nullptr ? depth->samples : 1;
    key.depthWrite = m_CurrentDepth != nullptr ? m_CurrentDepth->sourceState.depthWrite : 0;
    key.needsDefaultAttribute = 0;
    // One bound channel among the first 12 inputs is enough to select the legacy numbering for the
    // whole pipeline.
    bool legacy = false;
    for (int i = 0; i < 12; ++i)
        legacy |= channels.channelForInput[i] < kShaderChannelCount;
    key.legacyLayout = legacy ? 1 : 0;
    const VertexChannelLayout* layout =
        declaration != nullptr ? &static_cast<const VertexDeclarationMetal*>(declaration)->m_Layout : nullptr;
    // Only the used inputs, lowest first.
    for (uint32_t used = channels.inputMask & ((1u << VertexChannelBindings::kMaxInputs) - 1); used != 0;
         used &= used - 1)
    {
        // Takes the lowest set bit, which used & (used - 1) then clears: a mask of binary 1010
        // visits input 1 and then input 3.
        const uint8_t source = channels.channelForInput[__builtin_ctz(used)];
        // This must match the fallback in GetPipelineStateMetal: an input sent to stream 4 there
        // needs the default buffer bound by DrawBuffers. One such input settles it, so the loop
        // stops.
        if (source >= kShaderChannelCount || layout == nullptr || layout->channels[source].dimension == 0)
        {
            key.needsDefaultAttribute = 1;
            break;
        }
    }
}

// Writes the per-draw matrices into the ring block of each active stage. The block must have been
// laid out, and this has to happen before the ring advances.
void GfxDeviceMetal::WriteBuiltinMatrices()
{
    const float* worldView = GetWorldViewMatrix();
    for (int t = kShaderVertex; t < kShaderTypeCount; ++t)
    {
        const GpuProgramParameters* list = m_ProgramParameters[t];
        if (m_Programs[t] == nullptr || list == nullptr)
            continue;
        m_BuiltinParamIndices[t] = &list->m_Builtins;
        const int stageSize = m_ConstantRing.StageSize(t);
        for (int m = 0; m < kBuiltinProgramMatrixCount; ++m)
        {
            const int location = list->m_Builtins.mat[m].location;
            // Skips matrices the program does not use and those that would not fit in the stage's
            // space: location 32 in an 80-byte stage needs 96 bytes. A stage whose reservation was
            // refused has size 0, so nothing is written for it.
            if (location < 0 || location + 64 > stageSize)
                continue;
            float value[16];
            switch (m)
            {
                case kShaderInstanceMatMVP:
                    // The projection is the device version, with depth range and inversion already
                    // applied.
                    Multiply(GetDeviceProjectionMatrix(), worldView, value);
                    break;
                case kShaderInstanceMatMV:
                    std::memcpy(value, worldView, sizeof(value));
                    break;
                case kShaderInstanceMatM:
                    std::memcpy(value, m_WorldMatrix, sizeof(value));
                    break;
                case kShaderInstanceMatInvM:
                    AffineInverse(m_WorldMatrix, value);
                    break;
                case kShaderInstanceMatTransMV:
                    Transpose(worldView, value);
                    break;
                case kShaderInstanceMatInvTransMV:
                {
                    float inverse[16];
                    AffineInverse(worldView, inverse);
                    Transpose(inverse, value);
                    break;
                }
                default:
                {
                    // The upper 3x3 of world-view inverted and transposed,
                    // with no translation.
                    float upper[16];
                    std::memcpy(upper, worldView, sizeof(upper));
                    // Clearing the translation and the bottom row leaves a pure 3x3, so the
                    // inverse is not affected by position.
                    upper[12] = upper[13] = upper[14] = 0.0f;
                    upper[3] = upper[7] = upper[11] = 0.0f;
                    upper[15] = 1.0f;
                    float inverse[16];
                    AffineInverse(upper, inverse);
                    Transpose(inverse, value);
                    // Restores exact zeros and the final 1 outside the 3x3 after inversion and
                    // transposition.
                    value[3] = value[7] = value[11] = value[12] = value[13] = value[14] = 0.0f;
                    value[15] = 1.0f;
                    break;
                }
            }
            // Copied as bytes, so the location in the block needs no particular alignment.
            std::memcpy(m_ConstantRing.StageData(t) + location, value, sizeof(value));
        }
    }
}

// Prepares constants and render pass for one draw. The steps depend on each other: the pass must
// exist before its encoder is fetched, and the matrices must be written before the ring moves on.
void GfxDeviceMetal::BeforeDrawCall()
{
    GetWorldViewMatrix();
    MetalEnsureRenderPass();
    RenderCommandEncoder* encoder = MetalCurrentEncoder();
    WriteBuiltinMatrices();
    // An empty block has nothing to bind. Stages without a program or a parameter list are
    // skipped.
    if (encoder != nullptr && m_ConstantRing.BlockSize() > 0)
        for (int t = kShaderVertex; t < kShaderTypeCount; ++t)
            if (m_Programs[t] != nullptr && m_ProgramParameters[t] != nullptr)
                m_ConstantRing.Bind(t == kShaderVertex ? kShaderVertex : kShaderFragment, encoder);
    // Moves on after binding, so that later writes go to another block and the constants of this
    // draw stay as they were bound.
    m_ConstantRing.Advance();
}

// Sends the raster settings to the encoder when something changed. While no raster state is set
// the flag stays up, so the settings are sent once there is one.
void GfxDeviceMetal::ApplyRasterState(RenderCommandEncoder* encoder)
{
    if (!m_RasterDirty || m_CurrentRaster == nullptr)
        return;
    m_RasterDirty = false;
    const GfxRasterState& r = m_CurrentRaster->sourceState;
    const int cull = m_ForceCullMode != -1 ? m_ForceCullMode : r.cullMode;
    encoder->SetCullMode(uint32_t(std::clamp(cull, 0, 2)));
    // Each of the three flags reverses the winding when toggled. With all of them false the result
    // is clockwise; setting only the inverted projection makes it counter-clockwise. Without
    // culling it stays clockwise.
    const bool counterClockwise = cull != 0 && ((m_ProjectionFlip == m_UserBackfaceMode) == m_InvertProjectionMatrix);
    encoder->SetFrontFacingWinding(counterClockwise ? 1u : 0u);
    // The last argument, the clamp, is 0, which means no clamping in Metal.
    encoder->SetDepthBias(float(r.depthBias) + m_GlobalDepthBias, r.slopeScaledDepthBias + m_GlobalSlopeDepthBias,
                          0.0f);
    // 1 draws triangles as lines, 0 fills them.
    encoder->SetTriangleFillMode(m_Wireframe ? 1u : 0u);
}

// Resolves the collected state into Metal objects and issues one draw per range. It returns
// without drawing when there is no target, declaration or encoder, or when streams are counted but
// the array is null.
void GfxDeviceMetal::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                                 const ChannelAssigns& channels)
{
    // Recorded before the programs are set up, since the fixed-function flags depend on it.
    m_ColorInput = channels.channelForInput[1] == kShaderChannelColor;
    // After a pass ended without new targets nothing may reach an encoder.
    if (MetalCurrentRenderTargets().color[0] == nullptr && MetalCurrentRenderTargets().depth == nullptr)
        return;
    if (m_Programs[kShaderVertex] == nullptr || m_Programs[kShaderFragment] == nullptr)
        SetupFixedFunctionPrograms(channels);
    if (vertexDecl == nullptr)
        return;
    // The pipeline key has room for four strides, so further streams are ignored.
    streamCount = std::clamp(streamCount, 0, 4);
    if (streamCount > 0 && streams == nullptr)
        return;

    MetalPipelineKey key;
    BuildPipelineKey(key, streams, streamCount, vertexDecl, channels);
    RenderPipelineState* pipeline = GetPipelineStateMetal(key);
    BeforeDrawCall();
    // Fetched after BeforeDrawCall, which may have started a render pass.
    RenderCommandEncoder* encoder = MetalCurrentEncoder();
    if (encoder == nullptr)
        return;
    // The pipeline can be null after a failed compile, so the pointer alone cannot show whether
    // anything was set on the encoder; the separate flag does.
    if (!m_PipelineStateSet || pipeline != m_LastPipelineState)
    {
        encoder->SetRenderPipelineState(pipeline);
        m_LastPipelineState = pipeline;
        m_PipelineStateSet = true;
    }
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = false;
        MetalDepthStencilKey dsKey;
        // Clears padding as well as fields, because the cache compares and hashes the raw bytes of
        // the key.
        std::memset(&dsKey, 0, sizeof(dsKey));
        dsKey.depth = m_CurrentDepth;
        dsKey.stencil = m_CurrentStencil;
        dsKey.invertProjection = m_InvertProjectionMatrix ? 1 : 0;
        encoder->SetDepthStencilState(GetDepthStencilStateMetal(dsKey));
        // Kept out of the key, so a new reference value needs no new state object.
        encoder->SetStencilReferenceValue(uint32_t(m_StencilRef));
    }
    ApplyRasterState(encoder);
    // Binds the recorded textures of all stages and units again when asked to, for instance where
    // an encoder does not have them yet. Units with texture 0 are skipped.
    if (m_TextureRebind)
    {
        m_TextureRebind = false;
        for (int type = 0; type < kShaderTypeCount; ++type)
            for (int unit = 0; unit < 32; ++unit)
                if (m_BoundTextures[type][unit] != 0)
                    BindTexture(type, unit, m_BoundSamplerUnits[type][unit], m_BoundTextures[type][unit]);
    }

    Buffer* indices = indexBuffer != nullptr ? static_cast<IndexBufferMetal*>(indexBuffer)->m_Buffer.Get() : nullptr;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // The base vertex is applied by moving the vertex buffer offsets, so streams are bound
        // again only when it differs from the previous range.
        if (r == 0 || range.baseVertex != ranges[r - 1].baseVertex)
        {
            for (int j = 0; j < streamCount; ++j)
            {
                Buffer* buffer = streams[j].buffer != nullptr
                                     ? static_cast<VertexBufferMetal*>(streams[j].buffer)->m_Buffer.Get()
                                     : nullptr;
                // A stride of 32 and base vertex 100 give a byte offset of 3200.
                const int32_t offset = int32_t(streams[j].stride * range.baseVertex);
                // Skips streams whose buffer and offset match what was bound last.
                if (buffer == m_BoundVertexBuffers[j] && offset == m_BoundVertexOffsets[j])
                    continue;
                // Stream j uses index j + 1, the same shift that GetPipelineStateMetal gives the
                // attributes.
                encoder->SetVertexBuffer(buffer, size_t(uint32_t(offset)), uint32_t(j + 1));
                m_BoundVertexBuffers[j] = buffer;
                m_BoundVertexOffsets[j] = offset;
            }
        }
        // Index 5 is stream 4 plus one, the place where the pipeline layout expects the default
        // attribute.
        if (key.needsDefaultAttribute)
            encoder->SetVertexBuffer(m_DefaultAttributeBuffer.Get(), 0, 5);
        const uint32_t type = MetalPrimitiveType(range.topology);
        uint32_t n;
        if (indices != nullptr)
        {
            // Index type 0 is 16-bit in Metal, and the last argument is a byte offset, not an
            // index number.
            encoder->DrawIndexedPrimitives(type, range.indexCount, 0, indices, range.firstIndexByte);
            n = range.indexCount;
        }
        else
        {
            encoder->DrawPrimitives(type, range.firstVertex, range.vertexCount);
            n = range.vertexCount;
        }
        // Counted from indices for indexed draws and from vertices otherwise.
        const int32_t primitives = int32_t(PrimitiveCount(n, range.topology));
        m_Stats.drawCalls += 1;
        m_Stats.triangles += primitives;
        m_Stats.primitives_ += primitives;
        m_Stats.vertices_ += int32_t(range.vertexCount);
        // One batch per call, however many ranges it has.
        if (r == 0)
            m_Stats.drawCallBatches += 1;
    }
}
