#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/PassState.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class GfxDevice;
class GpuProgram;
class GpuProgramParameters;
struct ShaderGlobalState;
struct TextureCombinerDescription;
struct TextureCombinersHandle;

namespace Shadrel
{
class PropertySheet;
class Program;
class SubProgram;
class RuntimeShader;
struct TexEnv;

enum LightMode
{
    kLightModeAlways = 0,
    kLightModeVertex = 1,
    kLightModeVertexLM = 2,
    kLightModeVertexLMRGBM = 3,
    kLightModeForwardBase = 4,
    kLightModeForwardAdd = 5,
    kLightModePrePassBase = 6,
    kLightModePrePassFinal = 7,
    kLightModeShadowCaster = 8,
    kLightModeShadowCollector = 9,
    kLightModeDeferred = 10,
    kLightModeMeta = 11,
    kLightModeCount = 12,
};
// "ALWAYS" ... "META", by value; null outside the table.
const char* GetLightModeName(int mode);
// The mode of a name compared case-insensitively, or -1.
int FindLightMode(const char* name);

// The grab-pass questions, answered by the cameras and their temporary
// render-texture pool, which sit above the shaders: the camera code
// registers its answers, and the shader assets' pass host gives them.
// Null textures are allowed everywhere.
class IGrabPassCamera
{
public:
    virtual ~IGrabPassCamera() = default;
    virtual bool HasCurrentCamera() = 0;
    // Active render texture size, or the camera's pixel rectangle rounded.
    virtual void GetGrabSize(int& width, int& height) = 0;
    virtual bool IsCameraHDR() = 0;
    // The pool's request: flags, read-write mode and samples per pixel last.
    virtual void* GetTemporaryRenderTexture(int width, int height, int depthFormat, int colorFormat, int flags,
                                            int readWrite, int antiAliasing) = 0;
    virtual void ReleaseTemporaryRenderTexture(void* texture) = 0;
    virtual void SetRenderTextureName(void* texture, const char* name) = 0;
    // Copies the camera's render rectangle from the current target and marks
    // the image unflipped.
    virtual void GrabFromCurrentTarget(void* texture) = 0;
    // Filter mode 1, then published as a global texture under nameId.
    virtual void BindGrabTexture(void* texture, int32_t nameId) = 0;
};

// What the pass needs from the rest of the engine that sits above the
// shaders: the error shader's programs, the lists of shaders to check, and
// the grab passes' questions. Registered in the module interface registry;
// every use tests it for null.
class IShaderPassHost : public IGrabPassCamera
{
public:
    // The first pass of the error shader's active subshader, or null.
    virtual class Pass* GetErrorShaderPass() = 0;
    // A shader one of whose variants failed to be created.
    virtual void QueueForErrorShader(RuntimeShader* shader) = 0;
    // A shader with a program this device cannot use.
    virtual void QueueForSubShaderCheck(RuntimeShader* shader) = 0;
};

// The programs a selection chose, as the device takes them. `plain` says
// that the device can take the arrays as they stand: every chosen program
// has its GPU program, its parameters are ready and none writes values.
struct PassProgramSelection
{
    SubProgram* subPrograms[kShaderTypeCount];
    GpuProgram* programs[kShaderTypeCount];
    GpuProgramParameters* parameters[kShaderTypeCount];
    bool plain;
    // Whether `plain` was worked out for this selection yet.
    bool prepared;
};

// One pass of a subshader: render state, programs or fixed-function
// combiners, or a grab of the current target.
class Pass
{
public:
    enum Kind
    {
        kKindNormal = 0,
        kKindUse = 1,
        kKindGrab = 2,
    };
    enum
    {
        kMaxCombiners = 4,
        kMaxSelectionRestarts = 10,
    };
    typedef std::map<int32_t, int32_t> TagMap;

    explicit Pass(int kind);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void AddRef() { ++m_RefCount; }
    void Release();
    int GetRefCount() const { return m_RefCount; }

    void ProcessTags();
    bool IsSupported(const PropertySheet* sheet);
    const VertexChannelBindings* ApplyPass(uint32_t stateKey, const PropertySheet* sheet,
                                           ShaderGlobalState& globalState, RuntimeShader* shader, int passIndex);
    void ComputeDefaultChannels(const PropertySheet* sheet);
    void UpdateChannels(const PropertySheet* sheet);
    uint32_t ComputeStateHash(const ShaderKeywordSet& keywords, const PropertySheet* sheet,
                              const ShaderGlobalState& globalState, RuntimeShader* shader);

    // Programs (used by the builder).
    void AttachProgram(int slot, Program* program);
    void FinishPrograms();
    // Fills programs[0..5] with the variants for the keywords; false when the
    // error shader's programs were taken instead.
    bool SelectPrograms(RuntimeShader* shader, const ShaderKeywordSet& keywords,
                        SubProgram* programs[kShaderTypeCount]);
    // The last selection when it was made for these keywords and the device
    // can take it as it stands; else null (select and prepare as usual).
    const PassProgramSelection* FindPlainSelection(const ShaderKeywordSet& keywords) const
    {
        return m_HasLastSelection && m_LastSelection.plain && keywords == m_LastKeywords ? &m_LastSelection : nullptr;
    }
    // Called once a successful selection's parameters were made ready:
    // draws in a row with the same keywords then skip the preparation.
    void NotePreparedSelection(const ShaderKeywordSet& keywords);
    // Whether one of the programs has variants for the shadow keywords.
    bool HasShadowVariants() const;

    // Combiners: the count and a copy of the records.
    void SetCombiners(const TextureCombinerDescription* stages, int count);
    int GetCombinerCount() const { return m_CombinerCount; }
    const TextureCombinerDescription* GetCombiners() const { return m_Combiners; }
    TextureCombinersHandle* GetCombinerHandle() const { return m_CombinerHandle; }

    int GetKind() const { return m_Kind; }
    PassState& GetState() { return m_State; }
    const PassState& GetState() const { return m_State; }
    VertexChannelBindings& GetChannels() { return m_Channels; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    TagMap& GetTags() { return m_Tags; }
    const TagMap& GetTags() const { return m_Tags; }
    int GetLightMode() const { return m_LightMode; }
    bool RequiresSoftVegetation() const { return m_RequiresSoftVegetation; }
    int32_t GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int32_t nameId) { m_GrabTextureName = nameId; }
    dynamic_array<int32_t>& GetDependentPropertyIds() { return m_DependentPropertyIds; }
    PassPropertySet& GetPropertySet() { return m_Properties; }
    const PassPropertySet& GetPropertySet() const { return m_Properties; }

private:
    PassState m_State;
    VertexChannelBindings m_Channels;
    std::string m_Name;
    int m_Kind;
    int m_CombinerCount = 0;
    TextureCombinerDescription* m_Combiners = nullptr;
    TextureCombinersHandle* m_CombinerHandle = nullptr;
    int m_RefCount = 1;
    bool m_RequiresSoftVegetation = false;
    TagMap m_Tags;
    int m_LightMode = kLightModeAlways;
    int32_t m_GrabTextureName = -1;
    dynamic_array<int32_t> m_DependentPropertyIds;
    PassPropertySet m_Properties;
    // The last successful selection: draws in a row with the same keywords
    // take it without asking the programs again. Variants only go away
    // through FinishPrograms, which forgets it.
    ShaderKeywordSet m_LastKeywords;
    PassProgramSelection m_LastSelection = {};
    bool m_HasLastSelection = false;
};

// The slot a combiner's texture property resolves to (any dimension).
const TexEnv* ResolveCombinerTexEnv(const TextureCombinerDescription& combiner, const PropertySheet* sheet,
                                    const ShaderGlobalState& globalState);
// MurmurHash2 of the float values of the ids; 0 for none.
uint32_t HashFloatProperties(const int32_t* ids, size_t count, const PropertySheet* sheet,
                             const ShaderGlobalState& globalState);
inline uint32_t HashFloatProperties(const dynamic_array<int32_t>& ids, const PropertySheet* sheet,
                                    const ShaderGlobalState& globalState)
{
    return HashFloatProperties(ids.data(), ids.size(), sheet, globalState);
}
// The grab textures of a camera render go back to the pool.
void ReleaseGrabPassTextures();
// Forgets them without releasing (after every object was destroyed).
void ResetGrabPassTextures();
// The engine's current shader name printer: "WARNING: Shader " then the line.
void PrintShaderSupportWarning(const char* format, ...);
}  // namespace Shadrel
