#pragma once

// The fixed names of the runtime's internal values and channels, each known
// by the CRC-32 of its name.

#include <cstdint>

namespace Kinemot
{
namespace memory
{
class Allocator;
}
struct ValueArrayConstant;

enum
{
    kNamedIdCount = 103,
};

struct NamedId
{
    uint32_t id;
    const char* name;
};

// Built on the first call from any thread; every later call returns the
// same table at once.
const NamedId* GetNamedIdTable();
uint32_t GetNamedId(int index);

// count values of one type: entry i gets that type and slot i; ids stay 0
// for the caller to fill. A count of 0 leaves the array null.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator);
}  // namespace Kinemot
