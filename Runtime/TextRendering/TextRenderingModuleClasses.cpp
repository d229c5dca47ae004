// The classes of the module, registered when the module is linked.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/GUIText.h"
#include "Runtime/TextRendering/TextMesh.h"

// Each entry gives the class ID and the function that registers its record, then optional hooks,
// with nullptr where a class has none. Of the three, only Font passes a cleanup, and GUIText
// passes nothing beyond its record.
VANTU_MODULE_CLASS_LIST(TextRendering)
{
    RegisterClassCallbacks(ClassID(TextMesh), &TextMesh::RegisterClassRecord, &TextMesh::InitializeClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(Font), &Font::RegisterClassRecord, &Font::InitializeClass, nullptr,
                           &Font::CleanupClass);
    RegisterClassCallbacks(ClassID(GUIText), &GUIText::RegisterClassRecord, nullptr, nullptr, nullptr);
}
