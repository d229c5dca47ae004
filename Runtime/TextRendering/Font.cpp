#include "Runtime/TextRendering/Font.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/IMGUI/IGUIFontQueries.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class GUIFontQueries final : public IGUIFontQueries
{
};
GUIFontQueries g_GUIFontQueries;
}  // namespace

Font::Font(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void Font::InitializeClass()
{
    SetModuleInterface<IGUIFontQueries>(&g_GUIFontQueries);
}

void Font::CleanupClass()
{
    ClearModuleInterface<IGUIFontQueries>(&g_GUIFontQueries);
}

VANTU_IMPLEMENT_OBJECT_CLASS(Font, "Font")
