#pragma once

#include <cstdint>

class Object;

// What type-tree generation needs of the script runtime: a script behaviour's
// transfer body also transfers the fields of its script instance, a second
// memory block, and a generated tree records their byte offsets relative to
// that block. Implemented by the script runtime (Runtime/Mono), which
// registers it in the module interface registry when it starts. Without it,
// offsets are recorded for fields inside the behaviour itself only.
class IScriptInstanceMemory
{
public:
    // The behaviour's script instance as base address and byte size; false
    // when it has none.
    virtual bool GetScriptInstanceRange(const Object& behaviour, const void** base, int32_t* size) = 0;

protected:
    ~IScriptInstanceMemory() = default;
};
