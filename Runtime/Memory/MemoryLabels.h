#pragma once

#include <cstdint>

// A memory label says what an allocation is for. Code never writes a label as
// a literal: it reads the label's process-wide variable (kMemTempAlloc ...),
// which InitializeMemoryLabels sets before the memory manager exists.
typedef int32_t MemLabelIdentifier;

enum
{
    kMemLabelBuiltinCount = 102,  // labels 0..101; 102 and up are custom labels
    kMemLabelCustomSlotCount = 512,
};

#define VANTU_MEMORY_LABEL(name) extern MemLabelIdentifier kMem##name;
#include "Runtime/Memory/MemoryLabelList.h"
#undef VANTU_MEMORY_LABEL

// The text of a label as the out-of-memory report shows it ("Custom" for 102 and up).
const char* GetMemoryLabelName(MemLabelIdentifier label);

// Sets every label variable to its own number (defined with the player's start-up utilities).
void InitializeMemoryLabels();
