// The classes of the module, registered when the module is linked.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"

VANTU_MODULE_CLASS_LIST(UI)
{
    RegisterClassCallbacks(ClassID(CanvasRenderer), &UI::CanvasRenderer::RegisterClassRecord,
                           &UI::CanvasRenderer::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(Canvas), &UI::Canvas::RegisterClassRecord, &UI::Canvas::InitializeClass, nullptr,
                           &UI::Canvas::CleanupClass);
    RegisterClassCallbacks(ClassID(CanvasGroup), &UI::CanvasGroup::RegisterClassRecord,
                           &UI::CanvasGroup::InitializeClass, nullptr, nullptr);
}
