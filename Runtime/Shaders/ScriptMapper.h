#pragma once

#include <map>
#include <string>

#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Shaders/ShaderReference.h"

// The shaders of the build by name. The stored half maps each reference to
// its name; the name half is derived from it after every read.
class NameToObjectMap
{
public:
    typedef std::map<PPtr<Shader>, std::string, ShaderReferenceLess> ObjectToName;
    typedef std::multimap<std::string, PPtr<Shader>> NameToObject;

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Add(const PPtr<Shader>& shader, const std::string& name);
    void RebuildNames();
    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }
    const NameToObject& GetNameToObject() const { return m_NameToObject; }
    Shader* FindByExactName(const std::string& name) const;

private:
    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;
};

class ScriptMapper : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager, ScriptMapper)

public:
    ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The shader of that name, else the shader of the new name of a legacy name.
    Shader* FindShader(const std::string& name) const;
    Shader* FindShaderByExactName(const std::string& name) const;

    const NameToObjectMap& GetShaders() const { return m_Shaders; }
    // Builds the map the way a loaded project has it (tools and tests).
    void AddShader(const PPtr<Shader>& shader, const std::string& name)
    {
        m_Shaders.Add(shader, name);
        m_Shaders.RebuildNames();
    }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

private:
    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

// The bit of the transfer options that leaves the name map out unless the
// project preloads its shaders.
enum : uint32_t
{
    kTransferSkipShaderNameMap = 1u << 25
};

// Manager-table entry 4, or null before the project settings load.
ScriptMapper* GetScriptMapperPtr();
ScriptMapper& GetScriptMapper();

// The current name of a built-in shader that was renamed, or null when the
// name is not an old name.
const char* LegacyShaderNewName(const std::string& name);
