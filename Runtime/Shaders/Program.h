#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParseTree.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

class GfxDevice;

namespace Shadrel
{
class RuntimeShader;
}

namespace Shadrel
{
// One compiled variant of a program: the keyword set it was compiled for,
// its text until the GPU program exists, and what the device reported about
// it. Owned by its program and destroyed through the device, so that a
// threaded device never frees one under the render thread.
class SubProgram
{
public:
    SubProgram(const char* source, void* buildContext);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Makes the GPU program on first use; a second call does nothing.
    void Compile();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    GpuProgramParameters& GetParams() { return *m_Parameters; }
    const GpuProgramParameters& GetParams() const { return *m_Parameters; }
    VertexChannelBindings& GetChannels() { return m_Channels; }
    const VertexChannelBindings& GetChannels() const { return m_Channels; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    void SetKeywords(const ShaderKeywordSet& keywords) { m_Keywords = keywords; }
    const std::string& GetSource() const { return m_Source; }
    const std::string& GetShaderName() const { return m_ShaderName; }
    void* GetBuildContext() const { return m_BuildContext; }
    // Tests and the builder hand over a program made elsewhere.
    void SetGpuProgram(GpuProgram* program) { m_GpuProgram = program; }

private:
    GpuProgramParameters* m_Parameters;
    VertexChannelBindings m_Channels;
    GpuProgram* m_GpuProgram = nullptr;
    ShaderKeywordSet m_Keywords;
    std::string m_Source;
    std::string m_ShaderName;
    void* m_BuildContext;
};

// Runs the sub-program's destructor and frees its record: what a device's
// DestroySubProgram does (on the render thread when the device is threaded).
void DeleteSubProgram(SubProgram* subProgram);

// Keyword set -> variant (null allowed), open addressing with quadratic
// probing. Only word 0 feeds the hash, since the built-in keywords (the
// ones that change per draw) all live there; the whole key is compared.
class SubProgramCache
{
public:
    SubProgramCache();
    ~SubProgramCache();
    SubProgramCache(const SubProgramCache&) = delete;
    SubProgramCache& operator=(const SubProgramCache&) = delete;

    // True when the key is present; value receives its entry.
    bool Find(const ShaderKeywordSet& key, SubProgram** value) const;
    void Insert(const ShaderKeywordSet& key, SubProgram* value);
    void Clear();
    uint32_t GetSize() const { return m_Used; }
    uint32_t GetBucketCount() const { return m_BucketCount; }

    static uint64_t Hash(const ShaderKeywordSet& key);
    static bool IsEmptyKey(const ShaderKeywordSet& key) { return key.words[0] == ~uint64_t(0) && key.words[1] == 0; }

private:
    struct Bucket
    {
        ShaderKeywordSet key;
        SubProgram* value;
    };
    void Rehash(uint32_t bucketCount);

    Bucket* m_Buckets = nullptr;
    uint32_t m_BucketCount = 0;
    uint32_t m_Used = 0;
    // The empty key itself cannot live in a bucket: it has a slot of its own.
    bool m_HasEmptyKey = false;
    SubProgram* m_EmptyKeyValue = nullptr;
};

// The variants of one program text of a pass, each compiled for a
// different keyword combination.
class Program : public ThreadSharedObject
{
public:
    enum
    {
        kStatusOK = 0,
        kStatusVariantFailed = 2,
    };

    Program(int expectedVariantCount, int programSlot);
    ~Program() override;

    void AddSubProgram(SubProgram* subProgram);
    // The variant for the requested keywords (see FindBestSubProgram),
    // compiled; matched receives the variant's own keyword set. status is
    // kStatusVariantFailed when the chosen variant turned out unusable: the
    // caller prunes rejected variants and asks again.
    SubProgram* GetSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet& matched, int& status);
    // The index of the best-scoring variant that is not rejected, or -1.
    int FindBestSubProgram(const ShaderKeywordSet& requested) const;
    void RecordRejectedKeywordSet(const ShaderKeywordSet& keywords);
    void RemoveSubProgramsWithKeywordSets(const ShaderKeywordSet* keywordSets, size_t count);
    bool NeedsValidation() const { return m_Changed && !m_SubPrograms.empty(); }
    void UpdateUsesShadowKeywords();

    int GetSubProgramCount() const { return int(m_SubPrograms.size()); }
    SubProgram* GetSubProgram(int index) const { return m_SubPrograms[index]; }
    const ShaderKeywordSet& GetSubProgramKeywords(int index) const { return m_SubProgramKeywords[index]; }
    const dynamic_array<ShaderKeywordSet>& GetRejectedKeywords() const { return m_RejectedKeywords; }
    int GetProgramSlot() const { return m_ProgramSlot; }
    bool GetChanged() const { return m_Changed; }
    void SetChanged(bool changed) { m_Changed = changed; }
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }
    int32_t GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int32_t id) { m_GpuProgramID = id; }
    const SubProgramCache& GetCache() const { return m_Cache; }

private:
    bool IsRejected(const ShaderKeywordSet& keywords) const;

    dynamic_array<SubProgram*> m_SubPrograms;
    dynamic_array<ShaderKeywordSet> m_SubProgramKeywords;
    SubProgramCache m_Cache;
    int m_ProgramSlot;
    dynamic_array<ShaderKeywordSet> m_RejectedKeywords;
    bool m_Changed = false;
    bool m_UsesShadowKeywords = false;
    int32_t m_GpuProgramID = -1;
};

struct PassPropertySet;

// Builds the program of one kind slot from the tree's variants, keeping
// those this device can run; the first is compiled at once.
Program* BuildProgram(const ParserProgram& node, int kindSlot, int32_t gpuProgramID, PassPropertySet& properties,
                      RuntimeShader* shader);
SubProgram* BuildSubProgram(const ParserSubProgram& node, PassPropertySet& properties);
// Value parameters, then matrix parameters, into the description.
void AddProgramParameters(GpuProgramParameters& parameters, const ParserList<ParserSubProgram::ValueParam>& valueParams,
                          const ParserList<ParserSubProgram::MatrixParam>& matrixParams, int constantBuffer,
                          PassPropertySet& properties);

// The shader name the builder is parsing: new sub-programs keep it as their
// GPU program's label, support messages name it.
const char* GetCurrentlyParsedShaderName();
void SetCurrentlyParsedShaderName(const char* name);
}  // namespace Shadrel
