#pragma once

#include <cstddef>
#include <cstdint>

// What every fuzz target of the engine defines besides libFuzzer's entry
// point: its seed inputs, made by the engine's own writers. The harness
// writes them into an empty corpus folder before fuzzing starts, and the
// replay program (built with the normal compiler, run by ctest) feeds them
// and damaged copies of them through the target.
void VantuFuzzWriteSeeds(const char* folder);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Writes one seed file; the seed writers call it.
void VantuFuzzWriteSeed(const char* folder, const char* name, const void* data, size_t size);
