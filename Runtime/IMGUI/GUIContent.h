#pragma once

#include <string>

#include "Runtime/Mono/ScriptingTypes.h"

// What a control shows: text, tooltip and an image (a texture's instance id, 0 for none).
struct GUIContent
{
    std::string m_Text;
    std::string m_Tooltip;
    int m_Image = 0;
};

// The native content of a managed GUIContent. A null content warns
// "GUIContent is null. Use GUIContent.none." and gives empty text and tooltip.
void GUIContentFromScript(ScriptingObject* content, GUIContent& out);
