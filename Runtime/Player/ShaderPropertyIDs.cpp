/*
 * Turns a property name from a script into the integer id FastPropertyName assigns it, and
 * registers that lookup for script code to call.
 */
#include "Runtime/Player/ShaderPropertyIDs.h"

#include <string>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

int32_t PropertyNameToID(ScriptingStringRef name)
{
    if (name.IsNull())
        return -1;
    const std::string text = name.ToStdString();
    FastPropertyName property;
    property.Init(text.c_str());
    return property.index;
}

VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Shader::PropertyToID", PropertyNameToID)
