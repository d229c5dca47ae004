#include "Runtime/Renderers/BillboardRenderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

BillboardRenderer::BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererBillboard)
{
}

VANTU_IMPLEMENT_OBJECT_CLASS(BillboardRenderer, "BillboardRenderer")

VANTU_CORE_CLASS_REGISTRATION(BillboardRenderer)
{
    RegisterClassCallbacks(ClassID(BillboardRenderer), &BillboardRenderer::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
