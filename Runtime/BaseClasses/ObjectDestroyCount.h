#pragma once

#include <cstdint>

// How many objects this process has destroyed so far. A cache of object
// pointers made at one count is valid while the count is unchanged: no
// pointer it holds can have been freed since.
uint32_t GetObjectDestroyCount();
