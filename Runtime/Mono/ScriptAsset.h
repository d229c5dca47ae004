#pragma once

#include <string>

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Utilities/Hash128.h"

struct ScriptAssetCache;

// A script: names a managed class by assembly, namespace and class name,
// carries its execution order and holds the shared record of the class.
class ScriptAsset : public TextAsset
{
    VANTU_DECLARE_OBJECT_CLASS(ScriptAsset, TextAsset, ScriptAsset)

public:
    ScriptAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ScriptAsset() override;

    bool ClassFlagQuery() const override { return true; }
    void CleanupBeforeDestroy() override;
    // Mode flag 2: the loading thread already built the record.
    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const std::string& GetScriptClassName() const override { return m_ClassName; }

    // Sets the text, names and flag, clears the properties hash and enters the
    // script in the scripting manager's script set.
    void Init(const std::string& text, const std::string& className, const std::string& nameSpace,
              const std::string& assemblyName, bool isEditorScript);
    // A new script for a class that no registered script names.
    static ScriptAsset* CreateForClass(ScriptingClass* klass);

    // Looks the class up again and takes the record of the class found.
    void RebuildScriptCache();
    ScriptingClass* GetScriptClass() const;
    // -1 without a record.
    int GetScriptKind() const;
    ScriptAssetCache* GetScriptCache() const { return m_ScriptCache; }
    // "Namespace.Class", or "Class" without a namespace.
    std::string GetScriptFullClassName() const;

    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    const std::string& GetNameSpace() const { return m_Namespace; }
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }

private:
    void ReleaseScriptCache();

    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    ScriptAssetCache* m_ScriptCache;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    bool m_IsEditorScript;
};

// Scripts of data written before assemblies had file names name them by an
// identifier; sets the assembly name (and for the engine's own assemblies the
// namespace) it stands for.
void ConvertAssemblyIdentifier(const std::string& identifier, std::string& assemblyName, std::string& nameSpace);
