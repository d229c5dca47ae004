#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// The parse tree of one shader description text: a faithful, still unresolved
// image of the text. Render state values may be literals or material property
// references, pass references are still texts and programs are still texts
// with their parameter tables. Shader construction reads it and frees it.
namespace Shadrel
{
// The memory of one parse tree. A tree is thousands of small nodes, strings
// and lists that are built once, read once by shader construction and then
// dropped together, so they are carved from a few large blocks and released
// with them instead of one by one. Used by one thread at a time.
class ParserArena
{
public:
    // The first block holds about firstBlockSize bytes; later ones double.
    explicit ParserArena(size_t firstBlockSize = 0);
    ~ParserArena();
    ParserArena(const ParserArena&) = delete;
    ParserArena& operator=(const ParserArena&) = delete;

    void* Allocate(size_t size, size_t align)
    {
        char* at = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(m_At) + (align - 1)) & ~uintptr_t(align - 1));
        // Aligning may step past the end of a full block (or wrap).
        if (at < m_At || at > m_End || size > size_t(m_End - at))
            return AllocateSlow(size, align);
        m_Last = at;
        m_At = at + size;
        return at;
    }
    // Only the latest allocation is given back (a temporary value of the
    // grammar, a list that grew last); everything else waits for the arena.
    void Free(void* p)
    {
        if (p != nullptr && p == m_Last)
        {
            m_At = m_Last;
            m_Last = nullptr;
        }
    }
    template <class T, class... Args>
    T* New(Args&&... args)
    {
        return new (Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }
    template <class T>
    void Delete(T* object)
    {
        if (object == nullptr)
            return;
        object->~T();
        Free(object);
    }

    size_t GetReservedBytes() const { return m_Reserved; }

    // The arena that containers created on this thread take their memory
    // from; null outside a parse, where they use the shader label's heap.
    static ParserArena* Current() { return s_Current; }
    // Makes an arena current for a parse; a parse nested in another's
    // construction puts the outer one back when it ends.
    class Scope
    {
    public:
        explicit Scope(ParserArena* arena) : m_Previous(s_Current) { s_Current = arena; }
        ~Scope() { s_Current = m_Previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ParserArena* m_Previous;
    };

private:
    struct Block
    {
        Block* previous;
    };
    void* AllocateSlow(size_t size, size_t align);

    char* m_At = nullptr;
    char* m_End = nullptr;
    char* m_Last = nullptr;
    Block* m_Blocks = nullptr;
    size_t m_NextBlockSize;
    size_t m_Reserved = 0;
    static constinit thread_local ParserArena* s_Current;
};

// Binds a tree's containers to the arena current when they are made (the
// shader label's heap when none is). Copies never inherit an arena, so a
// copy taken out of a tree outlives it safely; moves keep theirs.
template <class T>
class ParserAllocator
{
public:
    typedef T value_type;
    typedef std::true_type propagate_on_container_move_assignment;
    typedef std::true_type propagate_on_container_swap;
    typedef std::false_type propagate_on_container_copy_assignment;
    typedef std::false_type is_always_equal;

    ParserAllocator() noexcept : m_Arena(ParserArena::Current()) {}
    explicit ParserAllocator(ParserArena* arena) noexcept : m_Arena(arena) {}
    template <class U>
    ParserAllocator(const ParserAllocator<U>& other) noexcept : m_Arena(other.GetArena())
    {
    }

    T* allocate(size_t count)
    {
        if (m_Arena == nullptr)
            return stl_allocator<T, kMemShader>().allocate(count);
        if (count > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(m_Arena->Allocate(count * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t count) noexcept
    {
        if (m_Arena == nullptr)
            stl_allocator<T, kMemShader>().deallocate(p, count);
        else
            m_Arena->Free(p);
    }
    ParserAllocator select_on_container_copy_construction() const { return ParserAllocator(); }

    ParserArena* GetArena() const { return m_Arena; }
    template <class U>
    bool operator==(const ParserAllocator<U>& other) const noexcept
    {
        return m_Arena == other.GetArena();
    }
    template <class U>
    bool operator!=(const ParserAllocator<U>& other) const noexcept
    {
        return m_Arena != other.GetArena();
    }

private:
    ParserArena* m_Arena;
};

typedef std::basic_string<char, std::char_traits<char>, ParserAllocator<char>> ParserString;
template <class T>
using ParserList = std::vector<T, ParserAllocator<T>>;
// Tag id to tag id, ordered by the name's id.
typedef std::map<int32_t, int32_t, std::less<int32_t>, ParserAllocator<std::pair<const int32_t, int32_t>>> ParserTagMap;

// A literal (property id -1) or a reference to a material property (value 0).
struct ParserValue
{
    float value;
    int32_t property;
};
inline ParserValue MakeParserValue(float value, int32_t property = -1)
{
    ParserValue result = {value, property};
    return result;
}

// Four channels; a whole-colour reference sets `reference` and leaves the
// channels at {0, -1}.
struct ParserColor
{
    ParserValue channels[4];
    int32_t reference;
};
ParserColor MakeParserColor(float r, float g, float b, float a);

// One fixed-function combiner: scale in bits 24-31, first source in 16-23,
// operation in 8-15 and second source in 0-7.
typedef uint32_t ParserCombiner;
inline ParserCombiner MakeCombiner(uint32_t scale, uint32_t first, uint32_t operation, uint32_t second)
{
    return (scale & 0xFF) << 24 | (first & 0xFF) << 16 | (operation & 0xFF) << 8 | (second & 0xFF);
}

struct ParserTextureStage
{
    int32_t texture = -1;
    ParserCombiner colorCombiner = MakeCombiner(1, 1, 0, 0);
    ParserCombiner alphaCombiner = MakeCombiner(1, 5, 0, 4);
    ParserColor constantColor = {{{0, -1}, {0, -1}, {0, -1}, {0, -1}}, -1};
    bool hasConstantColor = false;
    bool usesLightmapMatrix = false;
};

// Everything a Category, SubShader or Pass block may set, in the order the
// pass state reads it.
struct ParserRenderState
{
    ParserValue zTest = {4, -1};
    ParserValue zWrite = {1, -1};
    ParserValue alphaTestFunction = {0, -1};
    ParserValue alphaTestReference = {0, -1};
    ParserValue shininess = {0, -1};
    ParserValue cull = {2, -1};
    ParserValue offsetFactor = {0, -1};
    ParserValue offsetUnits = {0, -1};
    bool lighting = false;
    ParserValue alphaToMask = {0, -1};
    ParserValue blendSourceColor = {1, -1};
    ParserValue blendDestinationColor = {0, -1};
    ParserValue blendSourceAlpha = {1, -1};
    ParserValue blendDestinationAlpha = {0, -1};
    ParserValue blendOperationColor = {0, -1};
    ParserValue blendOperationAlpha = {0, -1};
    ParserValue colorMask = {15, -1};
    ParserColor constantColor = MakeParserColor(0, 0, 0, 1);
    ParserColor diffuse = MakeParserColor(0, 0, 0, 1);
    ParserColor ambient = MakeParserColor(0, 0, 0, 1);
    ParserColor specular = MakeParserColor(0, 0, 0, 1);
    ParserColor emission = MakeParserColor(0, 0, 0, 1);
    bool separateSpecular = false;
    // Both faces.
    ParserValue stencilPass = {0, -1};
    ParserValue stencilFail = {0, -1};
    ParserValue stencilZFail = {0, -1};
    ParserValue stencilCompare = {8, -1};
    ParserValue frontPass = {0, -1};
    ParserValue frontFail = {0, -1};
    ParserValue frontZFail = {0, -1};
    ParserValue frontCompare = {8, -1};
    ParserValue backPass = {0, -1};
    ParserValue backFail = {0, -1};
    ParserValue backZFail = {0, -1};
    ParserValue backCompare = {8, -1};
    ParserValue stencilReadMask = {255, -1};
    ParserValue stencilWriteMask = {255, -1};
    ParserValue stencilReference = {0, -1};
    // The fog values refer to the global fog properties until a Fog block
    // sets them; DefaultParserState fills the ids.
    ParserValue fogStart = {0, -1};
    ParserValue fogEnd = {0, -1};
    ParserValue fogDensity = {0, -1};
    ParserColor fogColor = {{{0, -1}, {0, -1}, {0, -1}, {0, -1}}, -1};
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    int32_t colorMaterialMode = 0;
    VertexChannelBindings channelBindings;
};

// The state stack's entry: what a block inherits from the block around it.
struct ParserState
{
    ParserString name;
    ParserRenderState state;
    ParserTagMap tags;
    int32_t lod = 0;
};
// The state at the bottom of every parse's stack, fog references included.
void InitDefaultParserState(ParserState& state);

struct ParserSubProgram
{
    struct ValueParam
    {
        ParserString name;
        int32_t type;
        int32_t index;
        int32_t columns;
    };
    struct MatrixParam
    {
        ParserString name;
        int32_t type;
        int32_t index;
        int32_t rows;
    };
    struct TextureParam
    {
        ParserString name;
        int32_t textureIndex;
        int32_t samplerIndex;
        int32_t dimension;
    };
    struct BufferParam
    {
        ParserString name;
        int32_t index;
    };
    struct ConstantBuffer
    {
        ParserString name;
        ParserList<MatrixParam> matrixParams;
        ParserList<ValueParam> valueParams;
        int32_t size;
    };
    struct ConstantBufferBinding
    {
        ParserString name;
        int32_t index;
    };

    ParserSubProgram();

    ParserString programText;
    VertexChannelBindings channelBindings;
    uint64_t keywords[2] = {0, 0};
    ParserList<ValueParam> valueParams;
    ParserList<MatrixParam> matrixParams;
    ParserList<TextureParam> textureParams;
    ParserList<BufferParam> bufferParams;
    ParserList<ConstantBuffer> constantBuffers;
    ParserList<ConstantBufferBinding> constantBufferBindings;
};

// The variants of one program, in text order; other platforms' are absent.
struct ParserProgram
{
    ParserProgram() = default;
    ~ParserProgram();
    ParserProgram(const ParserProgram&) = delete;
    ParserProgram& operator=(const ParserProgram&) = delete;

    ParserList<ParserSubProgram*> subPrograms;
};

enum ParserPassKind
{
    kParserPassNormal = 0,
    kParserPassUse = 1,
    kParserPassGrab = 2,
};

enum ParserProgramKind
{
    kParserProgramVertex = 1,
    kParserProgramFragment = 2,
    kParserProgramGeometry = 3,
    kParserProgramHull = 4,
    kParserProgramDomain = 5,
    kParserProgramSlots = 6,
};

class ParserBasePass
{
public:
    explicit ParserBasePass(int32_t kind) : m_Kind(kind) {}
    virtual ~ParserBasePass() = default;
    ParserBasePass(const ParserBasePass&) = delete;
    ParserBasePass& operator=(const ParserBasePass&) = delete;
    int32_t GetKind() const { return m_Kind; }

private:
    int32_t m_Kind;
};

class ParserPass : public ParserBasePass
{
public:
    ParserPass() : ParserBasePass(kParserPassNormal) {}
    ~ParserPass() override;

    ParserString name;
    ParserRenderState state;
    ParserTagMap tags;
    int32_t lod = 0;
    ParserList<ParserTextureStage> stages;
    // By program kind; slot 0 and kinds not given stay null.
    ParserProgram* programs[kParserProgramSlots] = {};
};

class ParserUsePass : public ParserBasePass
{
public:
    ParserUsePass() : ParserBasePass(kParserPassUse) {}
    ParserString reference;
};

class ParserGrabPass : public ParserBasePass
{
public:
    ParserGrabPass() : ParserBasePass(kParserPassGrab) {}
    ParserString name;
    ParserString textureName;
    ParserTagMap tags;
};

struct ParserSubShader
{
    ParserSubShader() = default;
    ~ParserSubShader();
    ParserSubShader(const ParserSubShader&) = delete;
    ParserSubShader& operator=(const ParserSubShader&) = delete;

    ParserList<ParserBasePass*> passes;
    ParserTagMap tags;
    int32_t lod = 0;
};

enum ParserPropertyType
{
    kParserPropertyColor = 0,
    kParserPropertyVector = 1,
    kParserPropertyFloat = 2,
    kParserPropertyRange = 3,
    kParserPropertyTexture = 4,
};

enum ParserPropertyFlags
{
    kParserPropertyHideInInspector = 1 << 0,
    kParserPropertyPerRendererData = 1 << 1,
    kParserPropertyNoScaleOffset = 1 << 2,
    kParserPropertyNormal = 1 << 3,
    kParserPropertyHDR = 1 << 4,
    kParserPropertyGamma = 1 << 5,
};

struct ParserProperty
{
    ParserString name;
    ParserString description;
    ParserList<ParserString> attributes;
    int32_t type = kParserPropertyFloat;
    uint32_t flags = 0;
    float value[4] = {0, 0, 0, 0};
    ParserString defaultTextureName;
    int32_t textureDimension = 5;
};

struct ParserDependency
{
    ParserString name;
    ParserString shaderName;
};

struct ParserShader
{
    ParserShader() = default;
    ~ParserShader();
    ParserShader(const ParserShader&) = delete;
    ParserShader& operator=(const ParserShader&) = delete;

    ParserList<ParserProperty> properties;
    ParserList<ParserSubShader*> subShaders;
    ParserString name;
    ParserString customEditorName;
    ParserString fallbackName;
    ParserList<ParserDependency> dependencies;
    bool fallbackOff = false;
    // Holds this record and every node, string and list below it; released
    // by DeleteParserShader after the records' destructors ran.
    ParserArena* arena = nullptr;
};
}  // namespace Shadrel
