#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

ScriptingObject* NewFixtureInstance(const char* className)
{
    ScriptingClass* klass = FixtureClass(className);
    if (klass == nullptr)
        return nullptr;
    ScriptingObject* instance = ScriptingObjectNew(klass);
    ScriptingObjectInit(instance);
    return instance;
}

uint8_t* FixtureFieldAddress(ScriptingObject* instance, const char* name)
{
    for (ScriptingClass* klass = ScriptingObjectGetClass(instance); klass != nullptr;
         klass = ScriptingClassGetParent(klass))
    {
        if (ScriptingField* field = ScriptingClassGetFieldByName(klass, name))
            return reinterpret_cast<uint8_t*>(instance) + ScriptingFieldGetOffset(field);
    }
    return nullptr;
}

std::vector<uint8_t> WriteScriptFields(ScriptingObject* instance, ScriptAssetCache* classInfo, uint32_t options)
{
    return SerializeWriteWith(
        options, [&](StreamWriteTransfer& transfer)
        { TransferScriptInstance(transfer, instance, ScriptingObjectGetClass(instance), classInfo); });
}

void ReadScriptFields(ScriptingObject* instance, const std::vector<uint8_t>& bytes, ScriptAssetCache* classInfo,
                      uint32_t options)
{
    SerializeTestBytes source(bytes, 64);
    StreamReadTransfer transfer(options, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    TransferScriptInstance(transfer, instance, ScriptingObjectGetClass(instance), classInfo);
}
