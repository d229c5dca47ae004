#include "Runtime/Memory/MemoryLabels.h"

// Zero-initialised until InitializeMemoryLabels runs: before that every label
// reads as "Default", which is what the fallback pools serve anyway.
#define VANTU_MEMORY_LABEL(name) MemLabelIdentifier kMem##name;
#include "Runtime/Memory/MemoryLabelList.h"
#undef VANTU_MEMORY_LABEL

namespace
{
const char* const kLabelNames[kMemLabelBuiltinCount] = {
#define VANTU_MEMORY_LABEL(name) #name,
#include "Runtime/Memory/MemoryLabelList.h"
#undef VANTU_MEMORY_LABEL
};

MemLabelIdentifier* const kLabelVariables[kMemLabelBuiltinCount] = {
#define VANTU_MEMORY_LABEL(name) &kMem##name,
#include "Runtime/Memory/MemoryLabelList.h"
#undef VANTU_MEMORY_LABEL
};
}  // namespace

const char* GetMemoryLabelName(MemLabelIdentifier label)
{
    if (label < 0 || label >= kMemLabelBuiltinCount)
        return "Custom";
    return kLabelNames[label];
}

void InitializeMemoryLabels()
{
    for (MemLabelIdentifier i = 0; i < kMemLabelBuiltinCount; ++i)
        *kLabelVariables[i] = i;
}
