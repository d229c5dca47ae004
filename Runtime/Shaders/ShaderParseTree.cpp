#include "Runtime/Shaders/ShaderParseTree.h"

#include <algorithm>

#include "Runtime/GfxDevice/FastPropertyName.h"

namespace Shadrel
{
namespace
{
// Small trees (most shaders) fit one block; a large text's blocks double up
// to this, and a request beyond a quarter of it (a long program text) gets
// a block of its own.
const size_t kMinBlockSize = 4096;
const size_t kMaxBlockSize = 1024 * 1024;

// The children of a record live in the same arena as the record: only their
// destructors run here, the bytes go with the arena.
template <class T>
void DestroyNode(T* node)
{
    if (node != nullptr)
        node->~T();
}
}  // namespace

constinit thread_local ParserArena* ParserArena::s_Current = nullptr;

ParserArena::ParserArena(size_t firstBlockSize)
    : m_NextBlockSize(firstBlockSize < kMinBlockSize   ? kMinBlockSize
                      : firstBlockSize > kMaxBlockSize ? kMaxBlockSize
                                                       : firstBlockSize)
{
}

ParserArena::~ParserArena()
{
    while (m_Blocks != nullptr)
    {
        Block* previous = m_Blocks->previous;
        VANTU_FREE(kMemShader, m_Blocks);
        m_Blocks = previous;
    }
}

void* ParserArena::AllocateSlow(size_t size, size_t align)
{
    const size_t header = (sizeof(Block) + align - 1) & ~(align - 1);
    if (size > size_t(-1) - header - align)
        throw std::bad_alloc();
    const bool ownBlock = size > kMaxBlockSize / 4;
    const size_t blockSize = ownBlock ? header + size : std::max(m_NextBlockSize, header + size);
    Block* block = static_cast<Block*>(VANTU_MALLOC(kMemShader, blockSize));
    if (block == nullptr)
        throw std::bad_alloc();
    m_Reserved += blockSize;
    char* start = reinterpret_cast<char*>(block);
    char* user = start + header;
    if (ownBlock)
    {
        // Kept under the current block, which goes on filling.
        if (m_Blocks != nullptr)
        {
            block->previous = m_Blocks->previous;
            m_Blocks->previous = block;
        }
        else
        {
            block->previous = nullptr;
            m_Blocks = block;
        }
        return user;
    }
    block->previous = m_Blocks;
    m_Blocks = block;
    m_At = user + size;
    m_End = start + blockSize;
    m_Last = user;
    if (m_NextBlockSize < kMaxBlockSize)
        m_NextBlockSize *= 2;
    return user;
}

ParserColor MakeParserColor(float r, float g, float b, float a)
{
    ParserColor color = {{{r, -1}, {g, -1}, {b, -1}, {a, -1}}, -1};
    return color;
}

void InitDefaultParserState(ParserState& state)
{
    state = ParserState();
    state.state.fogStart.property = FastPropertyName::Intern("vantu_FogStart");
    state.state.fogEnd.property = FastPropertyName::Intern("vantu_FogEnd");
    state.state.fogDensity.property = FastPropertyName::Intern("vantu_FogDensity");
    state.state.fogColor.reference = FastPropertyName::Intern("vantu_FogColor");
}

ParserSubProgram::ParserSubProgram()
{
    valueParams.reserve(8);
    matrixParams.reserve(4);
    textureParams.reserve(4);
}

ParserProgram::~ParserProgram()
{
    for (ParserSubProgram* subProgram : subPrograms)
        DestroyNode(subProgram);
}

ParserPass::~ParserPass()
{
    for (ParserProgram*& program : programs)
    {
        DestroyNode(program);
        program = nullptr;
    }
}

ParserSubShader::~ParserSubShader()
{
    for (ParserBasePass* pass : passes)
        DestroyNode(pass);
}

ParserShader::~ParserShader()
{
    for (ParserSubShader* subShader : subShaders)
        DestroyNode(subShader);
}
}  // namespace Shadrel
