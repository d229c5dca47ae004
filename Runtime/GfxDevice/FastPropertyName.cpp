#include "Runtime/GfxDevice/FastPropertyName.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Names are found by hash; the one reader that needs name order
// (FindPropertyIdByNameCRC) compares the names it matched.
struct PropertyNameInternMap
{
    std::unordered_map<std::string_view, int32_t> byName;
};

// Entry i of the name table is the name of ordinary id i. The table grows in
// blocks that never move, and the count is published after the entry is
// written, so naming an id takes no lock.
enum
{
    kNameBlockSize = 1024,
    kNameBlockCount = 16384,
};
const char** s_NameBlocks[kNameBlockCount];
int32_t s_NameCount = 0;

PropertyNameInternMap* s_Map = nullptr;
uint32_t s_Generation = 0;
const char* const kNonInit = "<noninit>";

// The loading thread interns the names of the materials it reads while the
// main thread interns too: the map and the counter change under this lock.
Mutex& InternMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

char* CopyName(const char* name)
{
    size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    return copy;
}
}  // namespace

int32_t FastPropertyName::Intern(const char* name)
{
    if (name == nullptr)
        return -1;
    ScopedMutexLock lock(InternMutex());
    if (s_Map == nullptr)
    {
        InitBuiltinParamLookup();
        s_Map = VANTU_NEW(PropertyNameInternMap, kMemShader);
    }
    auto found = s_Map->byName.find(std::string_view(name));
    if (found != s_Map->byName.end())
        return found->second;

    char* copy = CopyName(name);
    int builtin;
    int32_t id;
    if (FindBuiltinVector(copy, &builtin))
        id = int32_t(kBuiltinVectorTag | uint32_t(builtin));
    else if (FindBuiltinMatrix(copy, &builtin))
        id = int32_t(kBuiltinMatrixTag | uint32_t(builtin));
    else if (FindBuiltinTexture(copy, &builtin))
        id = int32_t(kBuiltinTextureTag | uint32_t(builtin));
    else
    {
        id = s_NameCount;
        if (id >= kNameBlockSize * kNameBlockCount)
        {
            delete[] copy;
            return -1;
        }
        const char**& block = s_NameBlocks[id / kNameBlockSize];
        if (block == nullptr)
            block = (const char**)VANTU_MALLOC(kMemDynamicArray, sizeof(const char*) * kNameBlockSize);
        block[id % kNameBlockSize] = copy;
        AtomicStore<kAtomicRelease>(&s_NameCount, id + 1);
    }
    s_Map->byName.emplace(std::string_view(copy), id);
    return id;
}

void FastPropertyName::Init(const char* name)
{
    index = Intern(name);
}

const char* FastPropertyName::GetName(int32_t id)
{
    if (id == -1)
        return kNonInit;
    uint32_t tag = uint32_t(id) & kBuiltinTagMask;
    int tableIndex = int(uint32_t(id) & kBuiltinIndexMask);
    const char* name = nullptr;
    if (tag == kBuiltinMatrixTag)
        name = GetBuiltinMatrixName(tableIndex);
    else if (tag == kBuiltinTextureTag)
        name = GetBuiltinTextureName(tableIndex);
    else if (tag == kBuiltinVectorTag)
        name = GetBuiltinVectorName(tableIndex);
    else if (id < AtomicLoad<kAtomicAcquire>(&s_NameCount))
        name = s_NameBlocks[id / kNameBlockSize][id % kNameBlockSize];
    return name != nullptr ? name : kNonInit;
}

void FastPropertyName::Cleanup()
{
    {
        ScopedMutexLock lock(InternMutex());
        if (s_Map != nullptr)
        {
            for (auto& entry : s_Map->byName)
                delete[] entry.first.data();
            VANTU_DELETE(s_Map, kMemShader);
            s_Map = nullptr;
        }
        AtomicStore<kAtomicRelease>(&s_NameCount, 0);
        for (const char**& block : s_NameBlocks)
        {
            VANTU_FREE(kMemDynamicArray, block);
            block = nullptr;
        }
        AtomicAdd<kAtomicRelease>(&s_Generation, 1u);
    }
    ReleaseBuiltinParamLookup();
}

uint32_t FastPropertyName::GetGeneration()
{
    return AtomicLoad<kAtomicAcquire>(&s_Generation);
}

uint32_t PropertyNameCRC(const char* name)
{
    return CRC32Finish(CRC32Update(CRC32Begin(), name, std::strlen(name))) & 0x0FFFFFFFu;
}

void FindPropertyIdByNameCRC(int32_t* id, uint32_t crc)
{
    *id = -1;
    ScopedMutexLock lock(InternMutex());
    if (s_Map == nullptr)
        return;
    // When two names share the 28-bit value, the one that sorts last wins.
    const char* winner = nullptr;
    for (auto& entry : s_Map->byName)
    {
        if (PropertyNameCRC(entry.first.data()) == crc &&
            (winner == nullptr || std::strcmp(entry.first.data(), winner) > 0))
        {
            winner = entry.first.data();
            *id = entry.second;
        }
    }
}
