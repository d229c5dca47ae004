#pragma once

#include <cstdint>

class Object;

// What the persistent manager needs of the script runtime while it produces
// file objects: a script behaviour is bound to its script before its data is
// read. Implemented by the script runtime (Runtime/Mono), which registers it
// in the module interface registry when it starts. Without it behaviours are
// produced and read unbound.
class IScriptBinding
{
public:
    // The script asset is the script object when it is queued or live, else
    // null; the id is that of the script either way (0 when its file is not
    // known).
    virtual void BindScript(Object* behaviour, int32_t scriptInstanceID, Object* scriptAsset) = 0;

protected:
    ~IScriptBinding() = default;
};
