#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Mono/TextAsset.h"

// A shader's description text; parsing it into its runtime form comes with
// the asset's loading.
class Shader : public TextAsset
{
    VANTU_DECLARE_OBJECT_CLASS(Shader, TextAsset, Shader)

public:
    Shader(MemLabelIdentifier label, ObjectCreationMode mode);

    // Draw-time failures: a shader whose variants could not be made goes to
    // the error shader; one with a program this device cannot use has its
    // subshaders checked again. Both queues hold instance ids (0 for null)
    // until the shaders' once-a-frame processing takes them.
    static void QueueForErrorShader(Shader* shader);
    static void QueueForSubShaderCheck(Shader* shader);
    static const dynamic_array<int32_t>& GetErrorShaderQueue();
    static const dynamic_array<int32_t>& GetSubShaderCheckQueue();
    static void ClearQueuedShaders();
};
