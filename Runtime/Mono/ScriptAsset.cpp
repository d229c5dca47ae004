#include "Runtime/Mono/ScriptAsset.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Serialize/VirtualTransfers.h"

ScriptAsset::ScriptAsset(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_ExecutionOrder(0), m_ScriptCache(nullptr), m_IsEditorScript(false)
{
}

ScriptAsset::~ScriptAsset()
{
    ReleaseScriptCache();
}

void ScriptAsset::ReleaseScriptCache()
{
    ScriptAssetCache* old = m_ScriptCache;
    m_ScriptCache = nullptr;
    ScriptAssetCache::Release(old);
}

void ScriptAsset::CleanupBeforeDestroy()
{
    ReleaseScriptCache();
    Super::CleanupBeforeDestroy();
}

void ScriptAsset::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if ((mode & 2) == 0)
        RebuildScriptCache();
}

void ScriptAsset::OnAfterLoadThreaded()
{
    Super::OnAfterLoadThreaded();
    RebuildScriptCache();
}

void ScriptAsset::Init(const std::string& text, const std::string& className, const std::string& nameSpace,
                       const std::string& assemblyName, bool isEditorScript)
{
    SetScriptText(text);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    if (ScriptManager* manager = GetScriptManagerPtr())
        manager->AddScript(GetInstanceID());
}

ScriptAsset* ScriptAsset::CreateForClass(ScriptingClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    Object* object = Object::Produce(ClassID(ScriptAsset), 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    ScriptAsset* script = static_cast<ScriptAsset*>(object);
    script->Reset();
    script->Init(std::string(), ScriptingClassGetName(klass), ScriptingClassGetNamespace(klass),
                 AppendPathExtension(ScriptingClassGetAssemblyName(klass), "dll"), false);
    script->OnAfterLoad(4);
    return script;
}

void ScriptAsset::RebuildScriptCache()
{
    ScriptingClass* klass = GetScriptingClass(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    ReleaseScriptCache();
    m_ScriptCache = ScriptAssetCache::Acquire(klass, this);
}

ScriptingClass* ScriptAsset::GetScriptClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

int ScriptAsset::GetScriptKind() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->kind : kScriptKindNotInitialized;
}

std::string ScriptAsset::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

void ConvertAssemblyIdentifier(const std::string& identifier, std::string& assemblyName, std::string& nameSpace)
{
    if (identifier == "Vantu Engine Special")
    {
        assemblyName = "VantuEngine.dll";
        nameSpace = "VantuEngine";
    }
    else if (identifier == "Vantu Editor Special")
    {
        assemblyName = "VantuEditor.dll";
        nameSpace = "VantuEditor";
    }
    else
    {
        assemblyName = "Assembly - " + identifier + ".dll";
    }
}

template <class TransferFunction>
void ScriptAsset::Transfer(TransferFunction& transfer)
{
    // A script stores its name and its own fields, not the text asset's.
    transfer.SetVersion(4);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", 0x10);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", 0x10);
    transfer.Transfer(m_ClassName, "m_ClassName", 0x10);
    transfer.Align();
    transfer.Transfer(m_Namespace, "m_Namespace", 0x10);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.IsVersionAtMost(1))
        {
            std::string identifier;
            transfer.Transfer(identifier, "m_AssemblyIdentifier");
            transfer.Align();
            if (transfer.DidReadLastProperty())
                ConvertAssemblyIdentifier(identifier, m_AssemblyName, m_Namespace);
            transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1);
            transfer.Align();
            return;
        }
    }
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", 0x10);
    transfer.Align();
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1);
    transfer.Align();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ScriptAsset)

VANTU_IMPLEMENT_OBJECT_CLASS(ScriptAsset, "ScriptAsset")

VANTU_CORE_CLASS_REGISTRATION(ScriptAsset)
{
    RegisterClassCallbacks(ClassID(ScriptAsset), &ScriptAsset::RegisterClassRecord, nullptr, nullptr, nullptr);
}
