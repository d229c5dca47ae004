// The classes of the module, registered when the module is linked.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"

VANTU_MODULE_CLASS_LIST(UI)
{
    RegisterClassCallbacks(ClassID(CanvasRenderer), &CanvasRenderer::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(Canvas), &Canvas::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(CanvasGroup), &CanvasGroup::RegisterClassRecord, nullptr, nullptr, nullptr);
}
