#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

// What a texture object tells a sheet when it is bound to a property.
struct BuiltinShaderValues;

struct TextureBindingSource
{
    TextureID textureID = 0;
    int32_t dimension = 2;
    float texelWidth = 1.0f;
    float texelHeight = 1.0f;
    int32_t dataWidth = 1;
    int32_t dataHeight = 1;
    int32_t usageMode = 0;
    int32_t colorSpace = 0;
};

struct ShaderMatrix
{
    float m[16];
};

namespace Shadrel
{
struct TexEnvEntry
{
    TexEnv* slot = nullptr;
    float* scaleOffset = nullptr;
    float* texelSize = nullptr;
    float* hdr = nullptr;
};

// Where a find-source operation found a value.
enum ValueSourceKind
{
    kSourceSheet = 0,
    kSourceGlobal = 1,
    kSourceBuiltin = 2,
    kSourceDefaultConstant = 3,
    kSourceZeroDefault = 4,
};

// Shader property values by id: floats, vectors, matrices, texture slots and
// buffer handles. Written on the main thread; the reference count lets the
// render thread hold a sheet the main thread drops.
class PropertySheet : public ThreadSharedObject
{
public:
    typedef std::unordered_map<int32_t, float> Floats;
    typedef std::unordered_map<int32_t, Vector4f> Vectors;
    typedef std::unordered_map<int32_t, ShaderMatrix> Matrices;
    typedef std::unordered_map<int32_t, TexEnvEntry> TexEnvs;
    typedef std::unordered_map<int32_t, uint64_t> Buffers;

    PropertySheet() = default;
    PropertySheet(const PropertySheet& other);
    ~PropertySheet() override;
    PropertySheet& operator=(const PropertySheet&) = delete;

    // A texture's derived vector whose name is a built-in one lives in the
    // current device's built-in values. When the device changes, every
    // sheet linked so moves those vectors to the new device's values, or,
    // without a new device, to vectors of its own holding the same values:
    // a replaced device leaves no sheet pointing into it.
    static void MoveDeviceLinks(BuiltinShaderValues* from, BuiltinShaderValues* to);

    void SetFloat(int32_t id, float value)
    {
        auto stored = m_Floats.try_emplace(id, value);
        if (stored.second)
            m_FloatIndex.Note(id, &stored.first->second);
        else
            stored.first->second = value;
    }
    void SetVector(int32_t id, const float value[4]);
    void SetVector(int32_t id, const Vector4f& value)
    {
        Vector4f& stored = m_Vectors[id];
        stored = value;
        m_VectorIndex.Note(id, &stored);
    }
    void SetVectorComponent(int32_t id, int component, float value);
    void SetMatrix(int32_t id, const float value[16]);
    void SetBuffer(int32_t id, uint64_t value) { m_Buffers[id] = value; }
    bool HasProperty(int32_t id) const;
    void AddGammaProperty(int32_t id) { m_GammaProperties.insert(id); }
    bool IsGammaProperty(int32_t id) const { return !m_GammaProperties.empty() && m_GammaProperties.count(id) != 0; }
    size_t GetMemorySize() const;

    const float* FindFloat(int32_t id) const { return m_FloatIndex.Find(id); }
    const Vector4f* FindVector(int32_t id) const { return m_VectorIndex.Find(id); }
    // The stored float of the id, made (zero) when missing; it stays put for
    // the sheet's life.
    float& GetOrCreateFloat(int32_t id)
    {
        if (float* found = m_FloatIndex.Find(id))
            return *found;
        float& stored = m_Floats[id];
        m_FloatIndex.Note(id, &stored);
        return stored;
    }
    const ShaderMatrix* FindMatrix(int32_t id) const;
    const TexEnvEntry* FindTexEnv(int32_t id) const;
    const uint64_t* FindBuffer(int32_t id) const;

    TexEnvEntry& GetOrCreateTexEnv(int32_t id);
    void LinkTexEnvVectors(int32_t id, TexEnvEntry& entry);
    void SetTexture(int32_t id, const TextureBindingSource* texture);
    void SetTextureWithScaleOffset(int32_t id, const TextureBindingSource* texture, float scaleX, float scaleY,
                                   float offsetX, float offsetY);
    void SetTextureByID(int32_t id, TextureID textureID, int width, int height, float texelWidth, float texelHeight,
                        float uvScaleX, float uvScaleY);
    void SetTextureOffset(int32_t id, float x, float y);
    void SetTextureScale(int32_t id, float x, float y);
    void SetTextureScaleOffsetComponent(int32_t id, int component, float value);
    void DetachTextures();

    // Value lookups of a pass: the sheet, then the global sheet; built-in ids
    // read the current device's own values.
    // Sixteen zeros: the value of anything no source holds.
    static constexpr float kZeroDefaultValue[16] = {};

    // Draws call this for every vector of a pass: it is inline, built-in ids
    // included.
    static const float* FindVectorSource(const PropertySheet* sheet, const PropertySheet* globals, int32_t id,
                                         int* kind)
    {
        if ((uint32_t(id) & kBuiltinTagMask) != 0) [[unlikely]]
        {
            if ((uint32_t(id) & kBuiltinTagMask) == kBuiltinVectorTag)
            {
                *kind = kSourceBuiltin;
                return s_DeviceBuiltinVectors != nullptr
                           ? s_DeviceBuiltinVectors[uint32_t(id) & kBuiltinIndexMask].GetPtr()
                           : kZeroDefaultValue;
            }
            if (id == -1)
            {
                *kind = kSourceDefaultConstant;
                return kZeroDefaultValue;
            }
        }
        const Vector4f* value;
        if (sheet != nullptr)
        {
            // Past the tag test the id is not -1, so a home slot holding it
            // holds a value: the common hit needs no null test.
            const auto& home = sheet->m_VectorIndex.Home(id);
            if (home.id == id) [[likely]]
            {
                *kind = kSourceSheet;
                return home.value->GetPtr();
            }
            if ((value = sheet->m_VectorIndex.FindPastHome(id, home)) != nullptr)
            {
                *kind = kSourceSheet;
                return value->GetPtr();
            }
        }
        if (globals != nullptr && (value = globals->FindVector(id)) != nullptr)
        {
            *kind = kSourceGlobal;
            return value->GetPtr();
        }
        *kind = kSourceZeroDefault;
        return kZeroDefaultValue;
    }
    // Built-in floats are the x of their vector; -1 is the default constant.
    // Inline like the vector lookup: draws read every float of a pass.
    static const float* FindFloatSource(const PropertySheet* sheet, const PropertySheet* globals, int32_t id, int* kind)
    {
        // One test keeps plain ids on the short path.
        if ((uint32_t(id) & kBuiltinTagMask) != 0 &&
            (id == -1 || (uint32_t(id) & kBuiltinTagMask) == kBuiltinVectorTag)) [[unlikely]]
            return FindVectorSource(sheet, globals, id, kind);
        const float* value;
        if (sheet != nullptr)
        {
            // As for vectors: no -1 here, so a home hit holds a value.
            const auto& home = sheet->m_FloatIndex.Home(id);
            if (home.id == id) [[likely]]
            {
                *kind = kSourceSheet;
                return home.value;
            }
            if ((value = sheet->m_FloatIndex.FindPastHome(id, home)) != nullptr)
            {
                *kind = kSourceSheet;
                return value;
            }
        }
        if (globals != nullptr && (value = globals->FindFloat(id)) != nullptr)
        {
            *kind = kSourceGlobal;
            return value;
        }
        *kind = kSourceZeroDefault;
        return kZeroDefaultValue;
    }
    // The built-in vectors of the current device (null without one); the
    // device setup keeps it in step with the current device.
    static void SetDeviceBuiltinVectors(const Vector4f* vectors) { s_DeviceBuiltinVectors = vectors; }
    static const float* FindMatrixSource(const PropertySheet* sheet, const PropertySheet* globals, int32_t id,
                                         int* kind);
    // The slot the id resolves to for a texture of that dimension (5: any);
    // never null: when nothing fits, the default slot of the dimension.
    static const TexEnv* FindTextureSource(const PropertySheet* sheet, const PropertySheet* globals, int32_t id,
                                           int dimension, int* kind);
    // The dimension stored in the slot the id resolves to, or -1.
    static void FindTextureDimension(const PropertySheet* sheet, const PropertySheet* globals, int32_t id,
                                     int* dimension);
    static const uint64_t* FindBufferSource(const PropertySheet* sheet, const PropertySheet* globals, int32_t id,
                                            int* kind);

    const Floats& GetFloats() const { return m_Floats; }
    const Vectors& GetVectors() const { return m_Vectors; }
    const Matrices& GetMatrices() const { return m_Matrices; }
    const TexEnvs& GetTexEnvs() const { return m_TexEnvs; }
    // Whether a vector is one of the derived texture vectors of a slot.
    bool IsDerivedTextureVector(const Vector4f* value) const;

    void* GetOwner() const { return m_Owner; }
    void SetOwner(void* owner) { m_Owner = owner; }
    // Texture slots mark their sheet's owner changed; the owner reads and clears it.
    void MarkOwnerChanged() { m_OwnerChanged = true; }
    bool TakeOwnerChanged()
    {
        bool changed = m_OwnerChanged;
        m_OwnerChanged = false;
        return changed;
    }

private:
    void WriteDerivedVectors(TexEnvEntry& entry, const TextureBindingSource* texture);
    void CheckDimension(int32_t id, const TexEnvEntry& entry, const TextureBindingSource* texture);

    // Draws look up many float and vector ids, a good part of which a sheet
    // does not hold (the pass then reads the global sheet). An open-addressed
    // index of the ids, pointing at the map's values (map nodes never move,
    // and values are never removed), answers hits and misses in a probe or
    // two where the map would divide and walk a bucket.
    template <class T>
    class IdIndex
    {
    public:
        IdIndex() = default;
        IdIndex(const IdIndex&) = delete;
        IdIndex& operator=(const IdIndex&) = delete;

        struct Slot
        {
            int32_t id;
            T* value;
        };

        T* Find(int32_t id) const
        {
            // The home slot answers nearly every lookup, without a jump.
            // Free slots hold id -1 and no value, so a match there answers
            // -1 rightly too: had -1 been noted, its home would not be free.
            const Slot& home = Home(id);
            if (home.id == id) [[likely]]
                return home.value;
            return FindPastHome(id, home);
        }
        const Slot& Home(int32_t id) const { return m_Data[SlotOf(id, m_Shift)]; }
        // The rest of a lookup whose home slot did not hold the id.
        T* FindPastHome(int32_t id, const Slot& home) const
        {
            if (home.value == nullptr)
                return nullptr;
            const Slot* slots = m_Data;
            const uint32_t mask = m_Size - 1;
            for (uint32_t at = (uint32_t(&home - slots) + 1) & mask;; at = (at + 1) & mask)
            {
                if (slots[at].value == nullptr)
                    return nullptr;
                if (slots[at].id == id)
                    return slots[at].value;
            }
        }
        void Note(int32_t id, T* value)
        {
            if ((m_Count + 1) * 2 > m_Size)
                Grow();
            const uint32_t mask = m_Size - 1;
            for (uint32_t at = SlotOf(id, m_Shift);; at = (at + 1) & mask)
            {
                Slot& slot = m_Slots[at];
                if (slot.value == nullptr)
                {
                    slot = Slot{id, value};
                    ++m_Count;
                    return;
                }
                if (slot.id == id)
                {
                    slot.value = value;
                    return;
                }
            }
        }

    private:
        // Fibonacci hashing: interned ids are small consecutive numbers, and
        // the product's top log2(size) bits spread them over the whole index.
        // Shifted as a 64-bit value so that an empty index (one slot, a shift
        // of 32) reads slot 0; one multiply, where scaling by the size took two.
        static uint32_t SlotOf(int32_t id, uint32_t shift)
        {
            return uint32_t(uint64_t(uint32_t(id) * 2654435769u) >> shift);
        }
        void Grow()
        {
            std::vector<Slot> old;
            old.swap(m_Slots);
            const size_t size = old.empty() ? 16 : old.size() * 2;
            m_Slots.assign(size, Slot{-1, nullptr});
            m_Data = m_Slots.data();
            m_Size = uint32_t(size);
            m_Shift = 32u - uint32_t(__builtin_ctzll(size));
            m_Count = 0;
            for (const Slot& slot : old)
            {
                if (slot.value != nullptr)
                    Note(slot.id, slot.value);
            }
        }

        // An empty index reads one free slot, so a lookup needs no test for
        // emptiness.
        static inline const Slot kNoSlot{-1, nullptr};

        // A power of two of slots, at most half full; a null value marks a
        // free slot.
        std::vector<Slot> m_Slots;
        const Slot* m_Data = &kNoSlot;
        uint32_t m_Count = 0;
        uint32_t m_Size = 1;
        uint32_t m_Shift = 32;
    };

    static inline const Vector4f* s_DeviceBuiltinVectors = nullptr;
    // Listed among the sheets linked into the device's values.
    bool m_LinkedToDevice = false;
    void NoteDeviceLink();
    void MoveOwnDeviceLinks(BuiltinShaderValues* from, BuiltinShaderValues* to);

    Floats m_Floats;
    IdIndex<float> m_FloatIndex;
    Vectors m_Vectors;
    IdIndex<Vector4f> m_VectorIndex;
    Matrices m_Matrices;
    TexEnvs m_TexEnvs;
    std::set<int32_t> m_GammaProperties;
    Buffers m_Buffers;
    void* m_Owner = nullptr;
    bool m_OwnerChanged = false;
};

// The slots a texture lookup falls back to, one per dimension 0-5: no
// texture, scale (1, 1), offset (0, 0). The shader system creates them at its
// start and destroys them at its end; until then they hold those values too.
const TexEnv* GetDefaultTexEnv(int dimension);
void CreateDefaultTexEnvs();
void DestroyDefaultTexEnvs();
}  // namespace Shadrel

// Gamma-space colour channel to linear and back; alpha is never converted.
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);

// The project's colour space as the player settings hold it: 1 linear,
// 0 gamma, -1 when nothing provides it. The player registers the provider.
class IActiveColorSpaceProvider
{
public:
    virtual ~IActiveColorSpaceProvider() = default;
    virtual int ProvideColorSpace() = 0;
};
int GetShaderColorSpace();

namespace Shadrel
{
// A material's saved properties, keyed by property id.
struct VantuTexEnv
{
    TextureBindingSource texture;
    bool hasTexture = false;
    float scale[2] = {1.0f, 1.0f};
    float offset[2] = {0.0f, 0.0f};
    // The saved reference (0 for none); `texture` is what it described when
    // the sheet was last built.
    int32_t textureInstanceID = 0;
};

struct VantuPropertySheet
{
    std::unordered_map<int32_t, VantuTexEnv> texEnvs;
    std::unordered_map<int32_t, float> floats;
    std::unordered_map<int32_t, Vector4f> colors;

    void AssignToPropertySheet(PropertySheet& sheet) const;
    bool AddNewShaderProperties(const PropertySheet& sheet);
    void AddMissingProperties(const VantuPropertySheet& other);
};
}  // namespace Shadrel

// The values every shader may read, and the global keywords.
struct ShaderGlobalState
{
    int32_t keywordWordCount = 0;
    uint64_t globalKeywords[2] = {0, 0};
    Shadrel::PropertySheet globalProperties;
};
ShaderGlobalState& GetShaderGlobalState();
void CreateShaderGlobalState();
void DestroyShaderGlobalState();
