/*
 * Gives each built-in memory label variable its own table index as its value.
 */
#include "Runtime/Memory/MemoryLabels.h"

MemLabelIdentifier* const* GetMemoryLabelVariables();

void InitializeMemoryLabels()
{
    MemLabelIdentifier* const* variables = GetMemoryLabelVariables();
    for (MemLabelIdentifier i = 0; i < kMemLabelBuiltinCount; ++i)
        *variables[i] = i;
}
