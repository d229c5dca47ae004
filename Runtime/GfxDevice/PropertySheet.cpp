/*
 * Stores shader property values by id and resolves them for a draw, and converts between a
 * material's saved values and a live sheet. Assigning a texture fills a slot and also writes three
 * derived vectors (scale and offset, texel size, HDR decode), which sit either in the sheet's own
 * vector map or inside the current device's built-in values. Lookups fall from the sheet to the
 * global sheet and end at a zero or default value, so a caller gets a readable pointer back even
 * when nothing is set. Sheets that point into a device are kept in a locked list, and
 * MoveDeviceLinks must run while the old device's values are still readable. The global sheet is
 * part of a lazily created state that the startup registry also creates and destroys.
 */
#include "Runtime/GfxDevice/PropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureDecodeValues.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/Mutex.h"

namespace Shadrel
{
// The dimension value is the index into the table; anything outside 0 to 5, such as -1, gives
// "unknown" instead of reading past its end.
const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension <= 5 ? kNames[dimension] : "unknown";
}

void TexEnv::MarkOwnerChanged()
{
    if (owner != nullptr)
        owner->MarkOwnerChanged();
}

void TexEnv::SetTextureID(TextureID id, int textureDimension, const void* textureObject)
{
    textureID = id;
    effectiveTextureID = id;
    texture = textureObject;
    // With neither an id nor an object the slot is empty, so the dimension passed in is dropped
    // and kTexDimNone stored.
    dimension = id != 0 || textureObject != nullptr ? textureDimension : kTexDimNone;
    MarkOwnerChanged();
}

void TexEnv::SetMipBias(float bias)
{
    mipBias = bias;
    MarkOwnerChanged();
}

// The UV scale is kept apart from the property's own scale; the two meet only in the vector the
// shader reads.
void TexEnv::SetUVScale(float x, float y)
{
    uvScale[0] = x;
    uvScale[1] = y;
    UpdateScaleOffsetVector();
    MarkOwnerChanged();
}

namespace
{
// Absorbs rounding noise: 1.0000005 against a target of 1 becomes exactly 1, while 1.00001 is
// returned unchanged.
float Snap(float value, float target)
{
    return std::fabs(value - target) <= 1e-6f ? target : value;
}
}  // namespace

void TexEnv::SetTextureScale(float x, float y)
{
    // Near-identity scales become exactly (1, 1) only together, so a scale
    // that differs on one axis keeps both values as given.
    const bool identity = Snap(x, 1.0f) == 1.0f && Snap(y, 1.0f) == 1.0f;
    // For example (1.0000005, 1) is stored as (1, 1), but (1.0000005, 2) is stored as given.
    scale[0] = identity ? 1.0f : x;
    scale[1] = identity ? 1.0f : y;
    UpdateScaleOffsetVector();
}

void TexEnv::SetTextureOffset(float x, float y)
{
    const bool zero = Snap(x, 0.0f) == 0.0f && Snap(y, 0.0f) == 0.0f;
    offset[0] = zero ? 0.0f : x;
    offset[1] = zero ? 0.0f : y;
    UpdateScaleOffsetVector();
}

// Components 0 and 1 are the scale's x and y, 2 and 3 the offset's. Each is snapped on its own
// here, because the other axis may not have been set yet; any other index leaves the values
// unchanged.
void TexEnv::SetScaleOffsetComponent(int component, float value)
{
    if (component == 0 || component == 1)
        scale[component] = Snap(value, 1.0f);
    else if (component == 2 || component == 3)
        offset[component - 2] = Snap(value, 0.0f);
    UpdateScaleOffsetVector();
}

void TexEnv::UpdateScaleOffsetVector()
{
    // A slot that belongs to no sheet, such as a default slot, has no vector to write to.
    if (scaleOffsetVector == nullptr)
        return;
    // The offset is not multiplied by the UV scale: scale 2, UV scale 0.5 and offset 0.25 on an
    // axis give 1 and 0.25.
    scaleOffsetVector[0] = scale[0] * uvScale[0];
    scaleOffsetVector[1] = scale[1] * uvScale[1];
    scaleOffsetVector[2] = offset[0];
    scaleOffsetVector[3] = offset[1];
}

namespace
{
const float* const kZeroDefault = PropertySheet::kZeroDefaultValue;
const uint64_t kZeroBuffer = 0;

// Fetched anew for each use, since the current device can change; callers must handle null when
// there is none.
BuiltinShaderValues* DeviceValues()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}

// The sheets with vectors in the device's built-in values: few (the
// global sheet and sheets naming built-in textures), so a plain list.
Mutex& DeviceLinkedSheetsLock()
{
    static Mutex lock;
    return lock;
}
std::vector<Shadrel::PropertySheet*>& DeviceLinkedSheets()
{
    static std::vector<Shadrel::PropertySheet*> sheets;
    return sheets;
}

// Tells whether a vector lives inside a device's value block. The end is exclusive, and a null
// block contains nothing.
bool Within(const float* pointer, const BuiltinShaderValues* values)
{
    const char* at = reinterpret_cast<const char*>(pointer);
    const char* begin = reinterpret_cast<const char*>(values);
    return values != nullptr && at >= begin && at < begin + sizeof(BuiltinShaderValues);
}

// The id -1 has all its bits set, tag bits included, so it is ruled out before the tag is
// compared.
bool IsTagged(int32_t id, uint32_t tag)
{
    return id != -1 && (uint32_t(id) & kBuiltinTagMask) == tag;
}
int32_t BuiltinIndex(int32_t id)
{
    return int32_t(uint32_t(id) & kBuiltinIndexMask);
}
// This is also true for -1, which stands for no property, so callers test for -1 first.
bool IsBuiltinID(int32_t id)
{
    return (uint32_t(id) & kBuiltinTagMask) != 0;
}
}  // namespace

// The value maps copy as they are, but the indexes and the texture entries hold addresses inside
// the other sheet and have to be rebuilt. The owner, its changed flag and the device link are not
// taken over; linking the slots below sets the device link again if needed.
PropertySheet::PropertySheet(const PropertySheet& other)
    : ThreadSharedObject(),
      m_Floats(other.m_Floats),
      m_Vectors(other.m_Vectors),
      m_Matrices(other.m_Matrices),
      m_GammaProperties(other.m_GammaProperties),
      m_Buffers(other.m_Buffers)
{
    // The index stores the address of each value, so it has to be filled from this sheet's map,
    // not copied from the other's index.
    for (auto& entry : m_Floats)
        m_FloatIndex.Note(entry.first, &entry.second);
    for (auto& entry : m_Vectors)
        m_VectorIndex.Note(entry.first, &entry.second);
    for (const auto& entry : other.m_TexEnvs)
    {
        TexEnvEntry copy;
        copy.slot = VANTU_NEW(TexEnv, kMemShader, *entry.second.slot);
        copy.slot->owner = this;
        // The copied slot still points at the other sheet's vector; left so, a scale set on the
        // copy would write into the original. Linking below sets the new address.
        copy.slot->scaleOffsetVector = nullptr;
        TexEnvEntry& stored = m_TexEnvs[entry.first] = copy;
        // Derived vectors kept in the other sheet's map came across with it, so linking finds them
        // there and uses defaults only for missing ones. The copies that follow carry the values
        // over where the two sheets store them in different places.
        LinkTexEnvVectors(entry.first, stored);
        if (entry.second.scaleOffset != nullptr)
            std::memcpy(stored.scaleOffset, entry.second.scaleOffset, 16);
        if (entry.second.texelSize != nullptr && stored.texelSize != entry.second.texelSize)
            std::memcpy(stored.texelSize, entry.second.texelSize, 16);
        if (entry.second.hdr != nullptr && stored.hdr != entry.second.hdr)
            std::memcpy(stored.hdr, entry.second.hdr, 16);
    }
}

PropertySheet::~PropertySheet()
{
    // The sheet leaves the list before its slots are freed, under the same lock MoveDeviceLinks
    // holds while walking it, so a device change does not reach a half-destroyed sheet.
    if (m_LinkedToDevice)
    {
        ScopedMutexLock lock(DeviceLinkedSheetsLock());
        std::vector<PropertySheet*>& sheets = DeviceLinkedSheets();
        sheets.erase(std::remove(sheets.begin(), sheets.end(), this), sheets.end());
    }
    // Entries hold plain pointers, and the sheet owns the slots behind them.
    for (auto& entry : m_TexEnvs)
        VANTU_DELETE(entry.second.slot, kMemShader);
}

// The flag keeps a sheet in the list at most once, however many of its vectors are linked. It
// stays set after the vectors move away, and the sheet remains listed until it is destroyed.
void PropertySheet::NoteDeviceLink()
{
    if (m_LinkedToDevice)
        return;
    m_LinkedToDevice = true;
    ScopedMutexLock lock(DeviceLinkedSheetsLock());
    DeviceLinkedSheets().push_back(this);
}

// Values are copied out of the old block, so it must still be alive during the call. Without an
// old block, or with the same one twice, there is nothing to move.
void PropertySheet::MoveDeviceLinks(BuiltinShaderValues* from, BuiltinShaderValues* to)
{
    if (from == nullptr || from == to)
        return;
    ScopedMutexLock lock(DeviceLinkedSheetsLock());
    for (PropertySheet* sheet : DeviceLinkedSheets())
        sheet->MoveOwnDeviceLinks(from, to);
}

void PropertySheet::MoveOwnDeviceLinks(BuiltinShaderValues* from, BuiltinShaderValues* to)
{
    // The order must match the pointer array below, since the index into one picks the suffix for
    // the other.
    static const char* const kSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};
    for (auto& entry : m_TexEnvs)
    {
        float** pointers[3] = {&entry.second.scaleOffset, &entry.second.texelSize, &entry.second.hdr};
        for (int i = 0; i < 3; ++i)
        {
            float* pointer = *pointers[i];
            if (!Within(pointer, from))
                continue;
            // Both blocks have the same type, so a vector keeps its byte offset: one 64 bytes into
            // the old block goes 64 bytes into the new one.
            const ptrdiff_t offset = reinterpret_cast<char*>(pointer) - reinterpret_cast<char*>(from);
            if (to != nullptr)
            {
                float* moved = reinterpret_cast<float*>(reinterpret_cast<char*>(to) + offset);
                std::memcpy(moved, pointer, 16);
                *pointers[i] = moved;
                continue;
            }
            const std::string name = std::string(FastPropertyName::GetName(entry.first)) + kSuffixes[i];
            const int32_t derivedId = FastPropertyName::Intern(name.c_str());
            Vector4f value;
            std::memcpy(value.GetPtr(), pointer, 16);
            // The device's current value replaces anything already stored under the derived id,
            // because it is the one shaders were reading. The index then needs the address, as the
            // entry may be new.
            auto inserted = m_Vectors.insert_or_assign(derivedId, value);
            m_VectorIndex.Note(derivedId, &inserted.first->second);
            *pointers[i] = inserted.first->second.GetPtr();
        }
        // The slot keeps its own copy of the scale-offset address, which is stale once that vector
        // has moved.
        entry.second.slot->scaleOffsetVector = entry.second.scaleOffset;
    }
}

void PropertySheet::SetVector(int32_t id, const float value[4])
{
    Vector4f& stored = m_Vectors[id];
    stored = Vector4f(value[0], value[1], value[2], value[3]);
    m_VectorIndex.Note(id, &stored);
}

// A missing vector starts from zeros, so setting component 2 to 5 gives (0, 0, 5, 0). A component
// outside 0 to 3 returns before anything is created.
void PropertySheet::SetVectorComponent(int32_t id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto found = m_Vectors.find(id);
    if (found == m_Vectors.end())
    {
        found = m_Vectors.emplace(id, Vector4f(0, 0, 0, 0)).first;
        m_VectorIndex.Note(id, &found->second);
    }
    found->second[component] = value;
}

void PropertySheet::SetMatrix(int32_t id, const float value[16])
{
    ShaderMatrix matrix;
    std::memcpy(matrix.m, value, sizeof(matrix.m));
    m_Matrices[id] = matrix;
}

bool PropertySheet::HasProperty(int32_t id) const
{
    return m_Floats.count(id) || m_Vectors.count(id) || m_Matrices.count(id) || m_TexEnvs.count(id) ||
           m_Buffers.count(id);
}

// An estimate from entry counts: a float counts as 4 bytes of id and 4 of value, a vector as 4 and
// 16, so two floats and a vector add 36 bytes. Map nodes, the indexes and the slot objects
// themselves are not counted.
size_t PropertySheet::GetMemorySize() const
{
    return sizeof(PropertySheet) + m_Floats.size() * 8 + m_Vectors.size() * 20 + m_Matrices.size() * 68 +
           m_TexEnvs.size() * 36 + m_GammaProperties.size() * 8 + m_Buffers.size() * 12;
}

const ShaderMatrix* PropertySheet::FindMatrix(int32_t id) const
{
    auto found = m_Matrices.find(id);
    return found != m_Matrices.end() ? &found->second : nullptr;
}
const TexEnvEntry* PropertySheet::FindTexEnv(int32_t id) const
{
    auto found = m_TexEnvs.find(id);
    return found != m_TexEnvs.end() ? &found->second : nullptr;
}
// A handle stored as 0 is still found here; FindBufferSource is what treats it as missing.
const uint64_t* PropertySheet::FindBuffer(int32_t id) const
{
    auto found = m_Buffers.find(id);
    return found != m_Buffers.end() ? &found->second : nullptr;
}

TexEnvEntry& PropertySheet::GetOrCreateTexEnv(int32_t id)
{
    auto found = m_TexEnvs.find(id);
    if (found != m_TexEnvs.end())
        return found->second;
    TexEnvEntry entry;
    entry.slot = VANTU_NEW(TexEnv, kMemShader);
    entry.slot->owner = this;
    // Linking writes addresses into the entry, so it must work on the one stored in the map and
    // not on the local copy.
    TexEnvEntry& stored = m_TexEnvs[id] = entry;
    LinkTexEnvVectors(id, stored);
    return stored;
}

// Gives a slot its three vectors, named after the property: a texture "_Foo" gets "_Foo_ST",
// "_Foo_TexelSize" and "_Foo_HDR". Shaders can then read them by id like other vectors.
void PropertySheet::LinkTexEnvVectors(int32_t id, TexEnvEntry& entry)
{
    static const char* const kSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};
    float** pointers[3] = {&entry.scaleOffset, &entry.texelSize, &entry.hdr};
    const Vector4f hdrDefault = GetTextureDecodeValues(0, 0, 1.0f);
    const Vector4f defaults[3] = {Vector4f(1, 1, 0, 0), Vector4f(1, 1, 1, 1), hdrDefault};
    std::string base = FastPropertyName::GetName(id);
    for (int i = 0; i < 3; ++i)
    {
        // A vector already linked keeps its place, so linking an entry twice changes nothing.
        if (*pointers[i] != nullptr)
            continue;
        std::string name = base + kSuffixes[i];
        int builtin;
        BuiltinShaderValues* values = DeviceValues();
        // A built-in name shares the device's vector, and the sheet's own map gets no entry for
        // it. Without a device the vector goes into the sheet, even for a built-in name.
        if (FindBuiltinVector(name.c_str(), &builtin) && values != nullptr)
        {
            *pointers[i] = values->vectors[builtin].GetPtr();
            NoteDeviceLink();
            continue;
        }
        int32_t derivedId = FastPropertyName::Intern(name.c_str());
        // Emplace leaves an existing value alone, so a vector set under this name before the
        // texture slot was made is kept, not reset to the default.
        auto inserted = m_Vectors.emplace(derivedId, defaults[i]);
        m_VectorIndex.Note(derivedId, &inserted.first->second);
        *pointers[i] = inserted.first->second.GetPtr();
    }
    entry.slot->scaleOffsetVector = entry.scaleOffset;
}

// Requires a linked entry, as it writes through its pointers. A source with texel sizes 0.25 and
// 0.5 and a data size of 4 by 2 gives (0.25, 0.5, 4, 2); no texture gives all ones.
void PropertySheet::WriteDerivedVectors(TexEnvEntry& entry, const TextureBindingSource* texture)
{
    Vector4f texel = texture != nullptr ? Vector4f(texture->texelWidth, texture->texelHeight, float(texture->dataWidth),
                                                   float(texture->dataHeight))
                                        : Vector4f(1, 1, 1, 1);
    // The texture's colour space counts only in a linear project; otherwise 0 is used whatever the
    // texture says.
    int colorSpace = texture != nullptr && GetShaderColorSpace() == 1 ? texture->colorSpace : 0;
    Vector4f hdr = GetTextureDecodeValues(texture != nullptr ? texture->usageMode : 0, colorSpace, 1.0f);
    std::memcpy(entry.texelSize, texel.GetPtr(), 16);
    std::memcpy(entry.hdr, hdr.GetPtr(), 16);
}

// Only reports a mismatch. The texture is already in the slot by then and stays there; lookups for
// the declared dimension will pass over it.
void PropertySheet::CheckDimension(int32_t id, const TexEnvEntry& entry, const TextureBindingSource* texture)
{
    if (texture == nullptr || entry.slot->declaredDimension == kTexDimAny ||
        entry.slot->declaredDimension == texture->dimension)
        return;
    ErrorString(Format("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                       GetTextureDimensionName(texture->dimension),
                       GetTextureDimensionName(entry.slot->declaredDimension), FastPropertyName::GetName(id)));
}

void PropertySheet::SetTexture(int32_t id, const TextureBindingSource* texture)
{
    TexEnvEntry& entry = GetOrCreateTexEnv(id);
    if (texture != nullptr)
        entry.slot->SetTextureID(texture->textureID, texture->dimension, texture);
    else
        entry.slot->SetTextureID(0, kTexDimNone, nullptr);
    // A binding source lives only for the call: the slot keeps the id.
    entry.slot->texture = nullptr;
    WriteDerivedVectors(entry, texture);
    CheckDimension(id, entry, texture);
    // SetTextureID does not touch the scale-offset vector, so the slot's scale and offset are
    // written out here.
    entry.slot->UpdateScaleOffsetVector();
}

void PropertySheet::SetTextureWithScaleOffset(int32_t id, const TextureBindingSource* texture, float scaleX,
                                              float scaleY, float offsetX, float offsetY)
{
    TexEnvEntry& entry = GetOrCreateTexEnv(id);
    if (texture != nullptr)
        entry.slot->SetTextureID(texture->textureID, texture->dimension, nullptr);
    else
        entry.slot->SetTextureID(0, kTexDimNone, nullptr);
    entry.slot->SetTextureOffset(offsetX, offsetY);
    entry.slot->SetTextureScale(scaleX, scaleY);
    WriteDerivedVectors(entry, texture);
    CheckDimension(id, entry, texture);
}

// For a texture known only by its id and size: it is taken as 2D, gets the default HDR decode
// values, and no dimension check is made.
void PropertySheet::SetTextureByID(int32_t id, TextureID textureID, int width, int height, float texelWidth,
                                   float texelHeight, float uvScaleX, float uvScaleY)
{
    TexEnvEntry& entry = GetOrCreateTexEnv(id);
    Vector4f texel(1, 1, 1, 1);
    if (textureID != 0)
    {
        entry.slot->SetTextureID(textureID, kTexDim2D, nullptr);
        // Set directly because the owner has just been marked by SetTextureID and the vector is
        // rewritten once below.
        entry.slot->uvScale[0] = uvScaleX;
        entry.slot->uvScale[1] = uvScaleY;
        texel = Vector4f(texelWidth, texelHeight, float(width), float(height));
    }
    else
        entry.slot->SetTextureID(0, kTexDimNone, nullptr);
    std::memcpy(entry.texelSize, texel.GetPtr(), 16);
    entry.slot->UpdateScaleOffsetVector();
    Vector4f hdr = GetTextureDecodeValues(0, 0, 1.0f);
    std::memcpy(entry.hdr, hdr.GetPtr(), 16);
}

// An id without a slot gets an empty one, so an offset or scale set early is kept for a later
// SetTexture, which leaves both alone.
void PropertySheet::SetTextureOffset(int32_t id, float x, float y)
{
    GetOrCreateTexEnv(id).slot->SetTextureOffset(x, y);
}

void PropertySheet::SetTextureScale(int32_t id, float x, float y)
{
    GetOrCreateTexEnv(id).slot->SetTextureScale(x, y);
}

void PropertySheet::SetTextureScaleOffsetComponent(int32_t id, int component, float value)
{
    GetOrCreateTexEnv(id).slot->SetScaleOffsetComponent(component, value);
}

// Drops the object pointer and user index but keeps the texture ids, so lookups, which go by id,
// still resolve.
void PropertySheet::DetachTextures()
{
    for (auto& entry : m_TexEnvs)
    {
        entry.second.slot->texture = nullptr;
        entry.second.slot->textureUserIndex = -1;
    }
}

// Compares addresses, not contents, so the argument must point into this sheet's own map; a copy
// of the vector would not match.
bool PropertySheet::IsDerivedTextureVector(const Vector4f* value) const
{
    const float* pointer = value->GetPtr();
    for (const auto& entry : m_TexEnvs)
    {
        if (entry.second.scaleOffset == pointer || entry.second.texelSize == pointer || entry.second.hdr == pointer)
            return true;
    }
    return false;
}

// The kind reports which level was chosen. A built-in id is reported as built-in even without a
// device, when the value is sixteen zeros.
const float* PropertySheet::FindMatrixSource(const PropertySheet* sheet, const PropertySheet* globals, int32_t id,
                                             int* kind)
{
    if (id == -1)
    {
        *kind = kSourceDefaultConstant;
        return kZeroDefault;
    }
    if (IsTagged(id, kBuiltinMatrixTag))
    {
        BuiltinShaderValues* values = DeviceValues();
        *kind = kSourceBuiltin;
        return values != nullptr ? values->matrices[BuiltinIndex(id)] : kZeroDefault;
    }
    const ShaderMatrix* value;
    if (sheet != nullptr && (value = sheet->FindMatrix(id)) != nullptr)
    {
        *kind = kSourceSheet;
        return value->m;
    }
    if (globals != nullptr && (value = globals->FindMatrix(id)) != nullptr)
    {
        *kind = kSourceGlobal;
        return value->m;
    }
    *kind = kSourceZeroDefault;
    return kZeroDefault;
}

namespace
{
TexEnv g_DefaultTexEnvs[kTexDimAny + 1];

void ResetDefaultTexEnvs()
{
    for (int dimension = 0; dimension <= kTexDimAny; ++dimension)
    {
        g_DefaultTexEnvs[dimension] = TexEnv();
        g_DefaultTexEnvs[dimension].dimension = dimension;
        g_DefaultTexEnvs[dimension].declaredDimension = dimension;
    }
}

// A slot fits a lookup when it shows a texture of the wanted dimension, or of
// any dimension when any (5) is wanted.
bool Fits(const TexEnv* slot, int dimension)
{
    return slot != nullptr && slot->textureID != 0 && (dimension == kTexDimAny || slot->dimension == dimension);
}

// Null without a device or for an index past the texture table; Fits turns null away, so the
// lookup moves on.
const TexEnv* BuiltinTexEnv(int32_t id)
{
    BuiltinShaderValues* values = DeviceValues();
    const int32_t index = BuiltinIndex(id);
    return values != nullptr && index < kBuiltinTextureCount ? &values->textures[index] : nullptr;
}

const TexEnv* SheetTexEnv(const PropertySheet* sheet, int32_t id)
{
    const TexEnvEntry* entry = sheet != nullptr ? sheet->FindTexEnv(id) : nullptr;
    return entry != nullptr ? entry->slot : nullptr;
}
}  // namespace

// A dimension out of range uses the slot for "any", so -1 gives the same slot as 5.
const TexEnv* GetDefaultTexEnv(int dimension)
{
    // A function-local static is initialized once, on the first call, so the table is filled
    // before its first use whatever the startup order.
    static const bool initialized = (ResetDefaultTexEnvs(), true);
    (void)initialized;
    if (dimension < 0 || dimension > kTexDimAny)
        dimension = kTexDimAny;
    return &g_DefaultTexEnvs[dimension];
}

// The first call uses up the one-time fill, so it cannot happen later; the reset then gives fresh
// slots even if the table was in use before.
void CreateDefaultTexEnvs()
{
    GetDefaultTexEnv(0);
    ResetDefaultTexEnvs();
}

// The table is static, so nothing is freed and pointers handed out earlier stay valid.
void DestroyDefaultTexEnvs()
{
    ResetDefaultTexEnvs();
}

// Tries the built-in slot, the sheet's slot, that slot's default texture, the global slot and last
// the default slot, taking the first that fits. The kind is overwritten on the way, so it names
// the level that answered.
const TexEnv* PropertySheet::FindTextureSource(const PropertySheet* sheet, const PropertySheet* globals, int32_t id,
                                               int dimension, int* kind)
{
    // A built-in slot that does not fit is no final answer; the search goes on with the sheets
    // under the same id.
    if (id != -1 && IsBuiltinID(id))
    {
        *kind = kSourceBuiltin;
        const TexEnv* slot = BuiltinTexEnv(id);
        if (Fits(slot, dimension))
            return slot;
    }
    if (const TexEnv* slot = SheetTexEnv(sheet, id))
    {
        *kind = kSourceSheet;
        if (Fits(slot, dimension))
            return slot;
        // A slot without a fitting texture shows its property's default texture.
        const int32_t fallback = slot->defaultTextureNameId;
        // Say the sheet's slot holds a cubemap but a 2D texture is wanted: a default name with a
        // plain id is looked up in the global sheet, a built-in one in the device. If that does
        // not fit either, the global slot of the original id is tried next.
        if (fallback == -1 || !IsBuiltinID(fallback))
        {
            *kind = kSourceGlobal;
            const TexEnv* global = SheetTexEnv(globals, fallback);
            if (Fits(global, dimension))
                return global;
        }
        else
        {
            *kind = kSourceBuiltin;
            const TexEnv* builtin = BuiltinTexEnv(fallback);
            if (Fits(builtin, dimension))
                return builtin;
        }
    }
    const TexEnv* global = SheetTexEnv(globals, id);
    *kind = kSourceGlobal;
    if (Fits(global, dimension))
        return global;
    *kind = kSourceZeroDefault;
    return GetDefaultTexEnv(dimension);
}

// Unlike FindTextureSource this makes no fit test: a slot in the sheet hides the global one even
// when it is empty, and default textures are not followed.
void PropertySheet::FindTextureDimension(const PropertySheet* sheet, const PropertySheet* globals, int32_t id,
                                         int* dimension)
{
    const TexEnv* slot = nullptr;
    if (id != -1 && IsBuiltinID(id))
        slot = BuiltinTexEnv(id);
    else if ((slot = SheetTexEnv(sheet, id)) == nullptr)
        slot = SheetTexEnv(globals, id);
    *dimension = slot != nullptr ? slot->dimension : -1;
}

// A zero handle counts as missing: with 0 in the sheet and 7 in the globals the result is the
// global 7. When both lack one, the pointer leads to a constant zero and is not null.
const uint64_t* PropertySheet::FindBufferSource(const PropertySheet* sheet, const PropertySheet* globals, int32_t id,
                                                int* kind)
{
    const uint64_t* value;
    if (sheet != nullptr && (value = sheet->FindBuffer(id)) != nullptr && *value != 0)
    {
        *kind = kSourceSheet;
        return value;
    }
    if (globals != nullptr && (value = globals->FindBuffer(id)) != nullptr && *value != 0)
    {
        *kind = kSourceGlobal;
        return value;
    }
    *kind = kSourceZeroDefault;
    return &kZeroBuffer;
}

// Writes only properties the sheet already has, so the sheet must be filled with the shader's
// properties first. Saved values the shader lacks are skipped but stay saved.
void VantuPropertySheet::AssignToPropertySheet(PropertySheet& sheet) const
{
    const bool linear = GetShaderColorSpace() == 1;
    for (const auto& saved : floats)
    {
        if (sheet.FindFloat(saved.first) == nullptr)
            continue;
        float value = saved.second;
        // The conversion works on a copy and the saved value stays in gamma space, so assigning
        // again does not convert it twice.
        if (linear && sheet.IsGammaProperty(saved.first))
            value = GammaToLinearSpace(value);
        sheet.SetFloat(saved.first, value);
    }
    for (const auto& saved : colors)
    {
        if (sheet.FindVector(saved.first) == nullptr)
            continue;
        Vector4f value = saved.second;
        if (linear && sheet.IsGammaProperty(saved.first))
        {
            value.x = GammaToLinearSpace(value.x);
            value.y = GammaToLinearSpace(value.y);
            value.z = GammaToLinearSpace(value.z);
        }
        sheet.SetVector(saved.first, value);
    }
    for (const auto& saved : texEnvs)
    {
        if (sheet.FindTexEnv(saved.first) == nullptr)
            continue;
        sheet.SetTextureWithScaleOffset(saved.first, saved.second.hasTexture ? &saved.second.texture : nullptr,
                                        saved.second.scale[0], saved.second.scale[1], saved.second.offset[0],
                                        saved.second.offset[1]);
    }
}

// Saves properties not saved before and leaves existing ones as they are, since emplace does not
// overwrite. The result is true when at least one was added.
bool VantuPropertySheet::AddNewShaderProperties(const PropertySheet& sheet)
{
    bool added = false;
    for (const auto& value : sheet.GetFloats())
        added |= floats.emplace(value.first, value.second).second;
    for (const auto& value : sheet.GetVectors())
    {
        // Derived vectors follow from the texture and its scale and offset; saved as colours they
        // would be written back as independent values.
        if (!sheet.IsDerivedTextureVector(&value.second))
            added |= colors.emplace(value.first, value.second).second;
    }
    for (const auto& value : sheet.GetTexEnvs())
    {
        // The new entry takes over scale and offset but no texture, so assigning it later empties
        // the slot.
        VantuTexEnv saved;
        saved.scale[0] = value.second.slot->scale[0];
        saved.scale[1] = value.second.slot->scale[1];
        saved.offset[0] = value.second.slot->offset[0];
        saved.offset[1] = value.second.slot->offset[1];
        added |= texEnvs.emplace(value.first, saved).second;
    }
    return added;
}

// Values already here win; the other sheet only fills gaps.
void VantuPropertySheet::AddMissingProperties(const VantuPropertySheet& other)
{
    for (const auto& value : other.floats)
        floats.emplace(value.first, value.second);
    for (const auto& value : other.colors)
        colors.emplace(value.first, value.second);
    for (const auto& value : other.texEnvs)
        texEnvs.emplace(value.first, value.second);
}
}  // namespace Shadrel

// Follows the sRGB curve up to 1: 0.5 gives about 0.214. Values up to 0.04045, negative ones
// included, take the straight segment.
float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    // From 1 upwards a plain power takes over; it gives exactly 1 at 1, so the curve has no jump
    // there.
    return std::pow(value, 2.2f);
}

// The inverse for values from 0 up: 0.214 gives about 0.5. Negative input becomes 0, so it does
// not survive a round trip.
float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.41666f) - 0.055f;
    return std::pow(value, 0.45454547f);
}

// Callers here compare the result with 1, so a missing provider (-1) acts like a gamma project.
int GetShaderColorSpace()
{
    IActiveColorSpaceProvider* provider = GetModuleInterface<IActiveColorSpaceProvider>();
    return provider != nullptr ? provider->ProvideColorSpace() : -1;
}

namespace
{
ShaderGlobalState* s_ShaderGlobalState = nullptr;
// Constructing this static object hands both functions to the startup registry.
RegisterRuntimeInitializeAndCleanup s_ShaderGlobalStateRegistration(CreateShaderGlobalState, DestroyShaderGlobalState,
                                                                    0);
}  // namespace

// Does nothing when the state exists, so the registry and an early GetShaderGlobalState call can
// come in either order.
void CreateShaderGlobalState()
{
    if (s_ShaderGlobalState == nullptr)
        s_ShaderGlobalState = VANTU_NEW(ShaderGlobalState, kMemShader);
}

void DestroyShaderGlobalState()
{
    if (s_ShaderGlobalState != nullptr)
    {
        VANTU_DELETE(s_ShaderGlobalState, kMemShader);
        // Cleared so that a later access creates a new state instead of using the deleted one.
        s_ShaderGlobalState = nullptr;
    }
}

// The reference holds only until DestroyShaderGlobalState; fetch it again rather than keeping it
// across a shutdown.
ShaderGlobalState& GetShaderGlobalState()
{
    CreateShaderGlobalState();
    return *s_ShaderGlobalState;
}
