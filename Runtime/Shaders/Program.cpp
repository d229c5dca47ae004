/*
 * Holds the variants of one shader program and finds the one that best fits a set of keywords.
 * GetSubProgram asks the cache first, then scores the variants, compiles the winner if needed and
 * stores the answer under the requested keywords. Keyword sets whose program the device cannot use
 * go on a rejected list, which later searches skip. A Program owns its SubProgram records and
 * destroys them through the device when there is one, while the cache only points at them.
 */
#include "Runtime/Shaders/Program.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/SubProgramDeleter.h"
#include "Runtime/Memory/MemoryManager.h"

namespace Shadrel
{
namespace
{
// Each SubProgram copies this name when it is constructed, so the name has to be set before the
// records of a shader are created.
std::string s_CurrentShaderName;

enum
{
    // Has to be a power of two: the cache uses the bucket count minus one as a mask, and growth
    // doubles the count.
    kMinBuckets = 32,
    // The keyword values are bit positions in the first word of a keyword set.
    kShadowsDepthKeyword = 6,
    kShadowsScreenKeyword = 7,
    kShadowsCubeKeyword = 8,
};

GfxDevice* Device()
{
    return GetGfxDevice();
}

// With this renderer, variants are accepted even if their program is missing or unsupported.
bool IsNullRenderer()
{
    GfxDevice* device = Device();
    return device != nullptr && device->GetRenderer() == kGfxRendererNull;
}

int PopCount(uint64_t bits)
{
    return __builtin_popcountll(bits);
}
}  // namespace

// The pointer is good only until the next SetCurrentlyParsedShaderName.
const char* GetCurrentlyParsedShaderName()
{
    return s_CurrentShaderName.c_str();
}

void SetCurrentlyParsedShaderName(const char* name)
{
    s_CurrentShaderName = name != nullptr ? name : "";
}

SubProgram::SubProgram(const char* source, void* buildContext)
    : m_Parameters(VANTU_NEW(GpuProgramParameters, kMemShader)),
      m_Source(source != nullptr ? source : ""),
      m_ShaderName(GetCurrentlyParsedShaderName()),
      m_BuildContext(buildContext)
{
    m_Channels.Reset();
}

SubProgram::~SubProgram()
{
    if (m_GpuProgram != nullptr)
    {
        // This runs inside a device's DestroySubProgram: behind a threaded
        // client that is the real device on the render thread, which owns
        // the GPU program.
        GfxDevice* device = GetRealGfxDevice();
        if (device != nullptr)
            device->DestroyGpuProgram(m_GpuProgram);
        else
            VANTU_DELETE(m_GpuProgram, kMemGfxDevice);
        m_GpuProgram = nullptr;
    }
    VANTU_DELETE(m_Parameters, kMemShader);
}

// Does nothing once a program exists, so GetSubProgram can call it on every cache miss. Without a
// device the record stays as it was and can be compiled later.
void SubProgram::Compile()
{
    if (m_GpuProgram != nullptr)
        return;
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    CreateGpuProgramOutput output;
    output.shaderName = m_ShaderName;
    m_GpuProgram = device->CreateGpuProgram(m_Source, output);
    device->SetGpuProgramName(m_GpuProgram, m_ShaderName.c_str());
    if (output.params != nullptr && output.params != m_Parameters)
    {
        // The device's reading of the program replaces ours whole: its
        // built-in matrix locations and the size of the values it takes
        // belong with its lists, or the values written for it come out
        // short and the matrices never reach it.
        *m_Parameters = *output.params;
        m_Parameters->m_Status = GpuProgramParameters::kStatusChanged;
    }
    if (output.channelBindings != nullptr)
        m_Channels = *output.channelBindings;
    // The source is needed only until a program exists, and swapping it with an empty string
    // releases its buffer. After a failure it stays, so that a later call can try again.
    if (m_GpuProgram != nullptr)
    {
        std::string empty;
        m_Source.swap(empty);
    }
}

void DeleteSubProgram(SubProgram* subProgram)
{
    if (subProgram != nullptr)
        VANTU_DELETE(subProgram, kMemShader);
}

// Destroys through the device so that a threaded device frees the record
// after every command that still uses it; without a device it goes at once.
static void DestroyThroughDevice(SubProgram* subProgram)
{
    GfxDevice* device = Device();
    if (device != nullptr)
        device->DestroySubProgram(subProgram);
    else
        DeleteSubProgram(subProgram);
}

SubProgramCache::SubProgramCache()
{
    Rehash(kMinBuckets);
}

SubProgramCache::~SubProgramCache()
{
    VANTU_FREE(kMemShader, m_Buckets);
}

// Only the first word is mixed in. Keys that differ in the second word alone start at the same
// bucket and are told apart by the full comparison in Find and Insert.
uint64_t SubProgramCache::Hash(const ShaderKeywordSet& key)
{
    uint64_t h = key.words[0];
    h = h * 4097 + 0x7ED55D16u;
    h = h ^ (h >> 19) ^ 0xC761C23Cu;
    h = h * 33 + 0x165667B1u;
    return h;
}

// Entries are placed anew instead of copied across, because their bucket depends on the mask and
// so on the table size.
void SubProgramCache::Rehash(uint32_t bucketCount)
{
    Bucket* old = m_Buckets;
    const uint32_t oldCount = m_BucketCount;
    m_Buckets = static_cast<Bucket*>(VANTU_MALLOC(kMemShader, sizeof(Bucket) * bucketCount));
    m_BucketCount = bucketCount;
    for (uint32_t i = 0; i < bucketCount; ++i)
    {
        // This pattern marks a free bucket. A real key that IsEmptyKey cannot tell from it is kept
        // beside the table, in m_EmptyKeyValue.
        m_Buckets[i].key.words[0] = ~uint64_t(0);
        m_Buckets[i].key.words[1] = 0;
        m_Buckets[i].value = nullptr;
    }
    uint32_t used = 0;
    for (uint32_t i = 0; i < oldCount; ++i)
    {
        if (IsEmptyKey(old[i].key))
            continue;
        const uint32_t mask = m_BucketCount - 1;
        uint32_t at = uint32_t(Hash(old[i].key)) & mask;
        // The growing step visits the offsets 0, 1, 3, 6, 10 and so on, which reaches every bucket
        // when the count is a power of two. Find and Insert must probe in the same order.
        for (uint32_t step = 1; !IsEmptyKey(m_Buckets[at].key); ++step)
            at = (at + step) & mask;
        m_Buckets[at] = old[i];
        ++used;
    }
    if (old != nullptr)
        VANTU_FREE(kMemShader, old);
    m_Used = used + (m_HasEmptyKey ? 1 : 0);
}

// A hit may carry a null value, which records that no variant could be chosen. The loop ends
// because Insert keeps at least half of the buckets free.
bool SubProgramCache::Find(const ShaderKeywordSet& key, SubProgram** value) const
{
    if (IsEmptyKey(key))
    {
        if (m_HasEmptyKey)
            *value = m_EmptyKeyValue;
        return m_HasEmptyKey;
    }
    const uint32_t mask = m_BucketCount - 1;
    uint32_t at = uint32_t(Hash(key)) & mask;
    for (uint32_t step = 1;; ++step)
    {
        const Bucket& bucket = m_Buckets[at];
        if (bucket.key.words[0] == key.words[0] && bucket.key.words[1] == key.words[1])
        {
            *value = bucket.value;
            return true;
        }
        if (IsEmptyKey(bucket.key))
            return false;
        at = (at + step) & mask;
    }
}

void SubProgramCache::Insert(const ShaderKeywordSet& key, SubProgram* value)
{
    if (IsEmptyKey(key))
    {
        if (!m_HasEmptyKey)
            ++m_Used;
        m_HasEmptyKey = true;
        m_EmptyKeyValue = value;
        return;
    }
    // Keeps the table at most half full: with 32 buckets 16 entries fit, and the next insertion
    // doubles the table to 64.
    if ((m_Used + 1) * 2 > m_BucketCount)
        Rehash(m_BucketCount * 2);
    const uint32_t mask = m_BucketCount - 1;
    uint32_t at = uint32_t(Hash(key)) & mask;
    for (uint32_t step = 1;; ++step)
    {
        Bucket& bucket = m_Buckets[at];
        if (bucket.key == key)
        {
            bucket.value = value;
            return;
        }
        if (IsEmptyKey(bucket.key))
        {
            bucket.key = key;
            bucket.value = value;
            ++m_Used;
            return;
        }
        at = (at + step) & mask;
    }
}

void SubProgramCache::Clear()
{
    m_HasEmptyKey = false;
    m_EmptyKeyValue = nullptr;
    m_Used = 0;
    VANTU_FREE(kMemShader, m_Buckets);
    // Pointer and count are reset before Rehash, which would otherwise read and free the old table
    // again.
    m_Buckets = nullptr;
    m_BucketCount = 0;
    Rehash(kMinBuckets);
}

Program::Program(int expectedVariantCount, int programSlot) : m_ProgramSlot(programSlot)
{
    // The device destroys records through this function, so it is registered before the program
    // can hand any over.
    SetSubProgramDeleter(&DeleteSubProgram);
    if (expectedVariantCount > 0)
    {
        m_SubPrograms.reserve(size_t(expectedVariantCount));
        m_SubProgramKeywords.reserve(size_t(expectedVariantCount));
    }
}

Program::~Program()
{
    for (SubProgram* subProgram : m_SubPrograms)
        DestroyThroughDevice(subProgram);
}

// Takes ownership in every case: the record is either stored or destroyed. One without a GPU
// program is stored, and GetSubProgram judges it when it is first chosen.
void Program::AddSubProgram(SubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    m_Changed = true;
    GpuProgram* gpuProgram = subProgram->GetGpuProgram();
    if (gpuProgram == nullptr || gpuProgram->IsSupported() || IsNullRenderer())
    {
        m_SubPrograms.push_back(subProgram);
        m_SubProgramKeywords.push_back(subProgram->GetKeywords());
        return;
    }
    // The keywords are read before the record is destroyed.
    m_RejectedKeywords.push_back(subProgram->GetKeywords());
    DestroyThroughDevice(subProgram);
}

bool Program::IsRejected(const ShaderKeywordSet& keywords) const
{
    for (const ShaderKeywordSet& rejected : m_RejectedKeywords)
        if (rejected == keywords)
            return true;
    return false;
}

int Program::FindBestSubProgram(const ShaderKeywordSet& requested) const
{
    int words = GetShaderGlobalState().keywordWordCount;
    if (words > 2)
        words = 2;
    int best = -1;
    int bestScore = 0;
    const size_t count = m_SubProgramKeywords.size();
    for (size_t i = 0; i < count; ++i)
    {
        const ShaderKeywordSet& keys = m_SubProgramKeywords[i];
        if (IsRejected(keys))
            continue;
        int score = 0;
        // Each wanted keyword counts 1 and each keyword that was not requested costs 16. For a
        // request of {A, B}, a variant with {A} scores 1, {A, B} scores 2 and {A, B, C} scores 2 -
        // 16 = -14.
        for (int w = 0; w < words; ++w)
            score += PopCount(keys.words[w] & requested.words[w]) - 16 * PopCount(keys.words[w] & ~requested.words[w]);
        // The first candidate is taken whatever its score, since scores can be negative. On a tie
        // the earlier variant stays.
        if (best == -1 || score > bestScore)
        {
            best = int(i);
            bestScore = score;
        }
    }
    return best;
}

// matched receives the keywords of the chosen variant, or stays equal to the request when null is
// returned.
SubProgram* Program::GetSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet& matched, int& status)
{
    status = kStatusOK;
    matched = requested;
    if (m_SubPrograms.empty())
        return nullptr;
    SubProgram* cached;
    if (m_Cache.Find(requested, &cached))
    {
        if (cached != nullptr)
            matched = cached->GetKeywords();
        return cached;
    }
    const int best = FindBestSubProgram(requested);
    SubProgram* answer = nullptr;
    if (best >= 0)
    {
        answer = m_SubPrograms[size_t(best)];
        matched = m_SubProgramKeywords[size_t(best)];
        answer->Compile();
        GpuProgram* gpuProgram = answer->GetGpuProgram();
        // The failed variant is returned with kStatusVariantFailed and is not cached. With its
        // keywords rejected, the next request searches again and passes it over.
        if ((gpuProgram == nullptr || !gpuProgram->IsSupported()) && !IsNullRenderer())
        {
            RecordRejectedKeywordSet(requested);
            RecordRejectedKeywordSet(matched);
            m_Changed = true;
            status = kStatusVariantFailed;
            return answer;
        }
    }
    // A null answer is cached too, which spares a repeated search when every variant is rejected.
    m_Cache.Insert(requested, answer);
    return answer;
}

void Program::RecordRejectedKeywordSet(const ShaderKeywordSet& keywords)
{
    if (!IsRejected(keywords))
        m_RejectedKeywords.push_back(keywords);
}

void Program::RemoveSubProgramsWithKeywordSets(const ShaderKeywordSet* keywordSets, size_t count)
{
    // Cached answers may point at records destroyed below, so the cache is emptied first.
    m_Cache.Clear();
    for (size_t i = 0; i < m_SubPrograms.size();)
    {
        bool remove = false;
        for (size_t k = 0; k < count && !remove; ++k)
            remove = m_SubProgramKeywords[i] == keywordSets[k];
        if (!remove)
        {
            ++i;
            continue;
        }
        DestroyThroughDevice(m_SubPrograms[i]);
        // The last entry fills the gap, and the index stays put so that this entry is tested too.
        // Both arrays must change in step, as they share their indices. The new order can decide
        // ties in FindBestSubProgram.
        m_SubPrograms[i] = m_SubPrograms.back();
        m_SubProgramKeywords[i] = m_SubProgramKeywords.back();
        m_SubPrograms.pop_back();
        m_SubProgramKeywords.pop_back();
    }
}

void Program::UpdateUsesShadowKeywords()
{
    m_UsesShadowKeywords = false;
    // Bits 6, 7 and 8 together give 0x1C0; one variant with any of them is enough to set the flag.
    const uint64_t shadowBits = (uint64_t(1) << kShadowsDepthKeyword) | (uint64_t(1) << kShadowsScreenKeyword) |
                                (uint64_t(1) << kShadowsCubeKeyword);
    for (const ShaderKeywordSet& keys : m_SubProgramKeywords)
        if ((keys.words[0] & 0xFFFF & shadowBits) != 0)
            m_UsesShadowKeywords = true;
}
}  // namespace Shadrel
