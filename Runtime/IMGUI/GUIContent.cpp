#include "Runtime/IMGUI/GUIContent.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
// Where the three fields sit in the managed class; found once per class.
struct ContentLayout
{
    ScriptingClass* klass = nullptr;
    int text = -1;
    int image = -1;
    int tooltip = -1;
};

int FieldOffset(ScriptingClass* klass, const char* name)
{
    ScriptingField* field = ScriptingClassGetFieldByName(klass, name);
    return field != nullptr ? ScriptingFieldGetOffset(field) : -1;
}

ScriptingObject* ReadReference(ScriptingObject* object, int offset)
{
    if (offset < 0)
        return nullptr;
    ScriptingObject* value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}
}  // namespace

void GUIContentFromScript(ScriptingObject* content, GUIContent& out)
{
    out = GUIContent();
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        return;
    }
    static ContentLayout s_Layout;
    ScriptingClass* klass = ScriptingObjectGetClass(content);
    if (klass != s_Layout.klass)
    {
        s_Layout.klass = klass;
        s_Layout.text = FieldOffset(klass, "m_Text");
        s_Layout.image = FieldOffset(klass, "m_Image");
        s_Layout.tooltip = FieldOffset(klass, "m_Tooltip");
    }
    out.m_Text = ScriptingStringToUTF8(ReadReference(content, s_Layout.text));
    out.m_Tooltip = ScriptingStringToUTF8(ReadReference(content, s_Layout.tooltip));
    if (ScriptingObject* image = ReadReference(content, s_Layout.image))
        out.m_Image = GetInstanceIDFromScriptingWrapper(image);
}
