#include "Runtime/Shaders/Shader.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
dynamic_array<int32_t>* g_ErrorShaderQueue = nullptr;
dynamic_array<int32_t>* g_SubShaderCheckQueue = nullptr;

void CreateShaderQueues()
{
    if (g_ErrorShaderQueue == nullptr)
        g_ErrorShaderQueue = VANTU_NEW(dynamic_array<int32_t>, kMemShader, kMemShader);
    if (g_SubShaderCheckQueue == nullptr)
        g_SubShaderCheckQueue = VANTU_NEW(dynamic_array<int32_t>, kMemShader, kMemShader);
}

void DestroyShaderQueues()
{
    VANTU_DELETE(g_ErrorShaderQueue, kMemShader);
    VANTU_DELETE(g_SubShaderCheckQueue, kMemShader);
    g_ErrorShaderQueue = nullptr;
    g_SubShaderCheckQueue = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ShaderQueuesRegistration(CreateShaderQueues, DestroyShaderQueues);

int32_t InstanceIdOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}
}  // namespace

Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    Shadrel::InitializeShaderSystem();
}

void Shader::QueueForErrorShader(Shader* shader)
{
    CreateShaderQueues();
    g_ErrorShaderQueue->push_back(InstanceIdOf(shader));
}

void Shader::QueueForSubShaderCheck(Shader* shader)
{
    CreateShaderQueues();
    g_SubShaderCheckQueue->push_back(InstanceIdOf(shader));
}

const dynamic_array<int32_t>& Shader::GetErrorShaderQueue()
{
    CreateShaderQueues();
    return *g_ErrorShaderQueue;
}

const dynamic_array<int32_t>& Shader::GetSubShaderCheckQueue()
{
    CreateShaderQueues();
    return *g_SubShaderCheckQueue;
}

void Shader::ClearQueuedShaders()
{
    CreateShaderQueues();
    g_ErrorShaderQueue->clear();
    g_SubShaderCheckQueue->clear();
}

VANTU_IMPLEMENT_OBJECT_CLASS(Shader, "Shader")

VANTU_CORE_CLASS_REGISTRATION(Shader)
{
    RegisterClassCallbacks(ClassID(Shader), &Shader::RegisterClassRecord, nullptr, nullptr, nullptr);
}
