#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"

struct ShaderGlobalState;

namespace Shadrel
{
class PropertySheet;
class RuntimeShader;
class SubShader;

// The shaders a shader's text refers to by name (fallback, UsePass,
// dependencies), by instance id, as the asset records them.
typedef std::vector<int32_t> ShaderReferences;

// How construction finds another shader by name: among the references when
// baked, else by name, recording the found shader among the references. The
// shader asset provides it; tests fill it.
class IShaderParseLookup
{
public:
    virtual ~IShaderParseLookup() = default;
    // Whether a shader of exactly that name exists; `runtime` receives its
    // runtime shader, null when it has none.
    virtual bool FindShaderForParse(const std::string& name, ShaderReferences& references, bool baked,
                                    const RuntimeShader** runtime) = 0;
};
void SetShaderParseLookup(IShaderParseLookup* lookup);
IShaderParseLookup* GetShaderParseLookup();
// Through the registered lookup; false when none is registered.
bool FindShaderForParse(const std::string& name, ShaderReferences& references, bool baked,
                        const RuntimeShader** runtime);

enum
{
    kDefaultRenderQueue = 2000,
};
// The queue a subshader's QUEUE tag names; `otherwise` without the tag, and
// after logging "Undefined Queue" when the value names no queue.
int32_t ReadQueueTag(const SubShader& subShader, int32_t otherwise);

// The parsed form of one shader: the subshaders this device can run and the
// facts the renderer asks for on every draw.
class RuntimeShader
{
public:
    typedef std::vector<SubShader*, stl_allocator<SubShader*, kMemShader>> SubShaders;
    typedef std::vector<std::pair<std::string, std::string>> Dependencies;

    RuntimeShader() = default;
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    // Appends copies of the fallback shader's subshaders.
    void ResolveFallback(ShaderReferences& references, bool baked);
    // Reports missing dependencies, drops unsupported subshaders and finishes
    // the passes' channels and state property ids.
    void ResolveDependencies(ShaderReferences& references, bool baked);
    void RemoveUnsupportedSubShaders();
    // Chooses the active subshader and the subshader of each rendering path,
    // and reads the queue, projector and batching facts from the active one.
    void SelectSubShaders();

    int32_t GetTag(int32_t nameId, bool activeSubShaderOnly) const;
    int32_t GetSubShaderRenderQueue(int index) const;
    // A copy of the default sheet; the caller owns the reference.
    PropertySheet* CreatePropertySheet() const;
    // Makes sure every pass has device state objects for this state key.
    void PrepareStateObjects(uint32_t stateKey, const PropertySheet* sheet, ShaderGlobalState& globals);

    SubShaders& GetSubShaders() { return m_SubShaders; }
    const SubShaders& GetSubShaders() const { return m_SubShaders; }
    int GetSubShaderCount() const { return int(m_SubShaders.size()); }
    SubShader& GetSubShader(int index) const { return *m_SubShaders[index]; }
    int32_t GetPathSubShader(int path) const { return m_PathSubShaders[path]; }
    int32_t GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    int32_t GetRenderQueue() const { return m_RenderQueue; }
    int32_t GetLODLimit() const { return m_LODLimit; }
    void SetLODLimit(int32_t lod) { m_LODLimit = lod; }
    bool IgnoresProjector() const { return m_IgnoreProjector; }
    int32_t GetBatchingMode() const { return m_BatchingMode; }
    bool IsLit() const { return m_Lit; }
    const dynamic_array<int32_t>& GetStatePropertyIds() const { return m_StatePropertyIds; }

    PropertySheet* GetDefaultProperties() const { return m_DefaultProperties; }
    // Takes over the caller's reference.
    void SetDefaultProperties(PropertySheet* sheet);
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetFallbackName() const { return m_FallbackName; }
    void SetFallbackName(const std::string& name) { m_FallbackName = name; }
    const std::string& GetCustomEditorName() const { return m_CustomEditorName; }
    void SetCustomEditorName(const std::string& name) { m_CustomEditorName = name; }
    Dependencies& GetDependencies() { return m_Dependencies; }
    const Dependencies& GetDependencies() const { return m_Dependencies; }

private:
    SubShaders m_SubShaders;
    int32_t m_PathSubShaders[5] = {-1, -1, -1, -1, -1};
    int32_t m_ActiveSubShader = 0;
    int32_t m_RenderQueue = kDefaultRenderQueue;
    int32_t m_LODLimit = -1;
    bool m_IgnoreProjector = false;
    int32_t m_BatchingMode = 0;
    bool m_Lit = false;
    dynamic_array<int32_t> m_StatePropertyIds;
    PropertySheet* m_DefaultProperties = nullptr;
    std::string m_Name;
    std::string m_FallbackName;
    std::string m_CustomEditorName;
    Dependencies m_Dependencies;
};
}  // namespace Shadrel

// A queue name (Background, Geometry, AlphaTest, Transparent, Overlay, in any
// letter case) optionally followed by a signed offset, blanks allowed before
// it: "Transparent+1" is 3001. False when the text names no queue.
bool ParseRenderQueue(const char* text, int32_t* queue);
