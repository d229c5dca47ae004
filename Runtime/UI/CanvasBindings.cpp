// The script-side face of canvases, canvas groups, canvas renderers and the
// rect-transform utilities.
#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingLists.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtility.h"

using UI::Canvas;
using UI::CanvasGroup;
using UI::CanvasRenderer;
using UI::GetCanvasManager;

namespace
{
// Resolves the script object to its native canvas through ScriptingReceiver and tests the pointer
// before using it, the pattern the other canvas, group and renderer calls follow. A getter still
// has to return a value when there is no native object, so each picks a fallback; here it is 0,
// cast to the same integer type as a real mode.
int32_t Canvas_get_renderMode(ScriptingObject* self)
{
    Canvas* canvas = ScriptingReceiver<Canvas>(self);
    return canvas != nullptr ? int32_t(canvas->GetRenderMode()) : 0;
}

// The null test comes first and short-circuits, so a missing canvas reads as false and is not
// mistaken for a canvas without a parent.
bool Canvas_get_isRootCanvas(ScriptingObject* self)
{
    Canvas* canvas = ScriptingReceiver<Canvas>(self);
    return canvas != nullptr && canvas->GetParentCanvas() == nullptr;
}

// Only the canvas is tested here. The camera pointer goes to ScriptingWrapperFor as it comes, so
// what a script sees for a canvas without a camera is decided there.
ScriptingObject* Canvas_get_worldCamera(ScriptingObject* self)
{
    Canvas* canvas = ScriptingReceiver<Canvas>(self);
    return canvas != nullptr ? ScriptingWrapperFor(canvas->GetCamera()) : nullptr;
}

// The fallback is 0, not a neutral 1, so a script that divides by the factor has to allow for it.
float Canvas_get_scaleFactor(ScriptingObject* self)
{
    Canvas* canvas = ScriptingReceiver<Canvas>(self);
    return canvas != nullptr ? canvas->GetScaleFactor() : 0.0f;
}

// The value is forwarded exactly as the script gave it; any limit on its range has to be applied
// by SetScaleFactor. Without a native canvas the write is dropped silently.
void Canvas_set_scaleFactor(ScriptingObject* self, float value)
{
    if (Canvas* canvas = ScriptingReceiver<Canvas>(self))
        canvas->SetScaleFactor(value);
}

float Canvas_get_referencePixelsPerUnit(ScriptingObject* self)
{
    Canvas* canvas = ScriptingReceiver<Canvas>(self);
    return canvas != nullptr ? canvas->GetReferencePixelsPerUnit() : 0.0f;
}

void Canvas_set_referencePixelsPerUnit(ScriptingObject* self, float value)
{
    if (Canvas* canvas = ScriptingReceiver<Canvas>(self))
        canvas->SetReferencePixelsPerUnit(value);
}

bool Canvas_get_pixelPerfect(ScriptingObject* self)
{
    Canvas* canvas = ScriptingReceiver<Canvas>(self);
    return canvas != nullptr && canvas->GetPixelPerfect();
}

int32_t Canvas_get_renderOrder(ScriptingObject* self)
{
    Canvas* canvas = ScriptingReceiver<Canvas>(self);
    if (canvas == nullptr)
        return 0;
    // The order is asked of the manager, not of the canvas, and the manager may be absent, hence a
    // second null test. A result of 0 can therefore mean no canvas, no manager, or an order that
    // really is 0.
    return GetCanvasManager() != nullptr ? GetCanvasManager()->GetRenderOrder(canvas) : 0;
}

// As an example, the stored bits 0xFFFF reach the script as -1 and 0x7FFF as 32767; widening an
// unsigned 16-bit value without the int16_t step would turn the first into 65535.
int32_t Canvas_get_sortingOrder(ScriptingObject* self)
{
    Canvas* canvas = ScriptingReceiver<Canvas>(self);
    // The stored order is 16 bits; the script reads it sign-extended.
    return canvas != nullptr ? int32_t(int16_t(canvas->GetSortingOrder())) : 0;
}

int32_t Canvas_get_sortingLayerID(ScriptingObject* self)
{
    Canvas* canvas = ScriptingReceiver<Canvas>(self);
    return canvas != nullptr ? canvas->GetSortingLayerID() : 0;
}

// A static call on the script side: it takes no self, so there is no receiver to resolve or test.
ScriptingObject* Canvas_GetDefaultCanvasMaterial()
{
    return ScriptingWrapperFor(GetDefaultCanvasMaterial());
}

ScriptingObject* Canvas_GetDefaultCanvasTextMaterial()
{
    return ScriptingWrapperFor(GetDefaultCanvasTextMaterial());
}

// A missing group reads as not interactable, the same answer as a group with the flag off.
bool CanvasGroup_get_interactable(ScriptingObject* self)
{
    CanvasGroup* group = ScriptingReceiver<CanvasGroup>(self);
    return group != nullptr && group->GetInteractable();
}

bool CanvasGroup_get_blocksRaycasts(ScriptingObject* self)
{
    CanvasGroup* group = ScriptingReceiver<CanvasGroup>(self);
    return group != nullptr && group->GetBlocksRaycasts();
}

void CanvasGroup_set_blocksRaycasts(ScriptingObject* self, bool value)
{
    if (CanvasGroup* group = ScriptingReceiver<CanvasGroup>(self))
        group->SetBlocksRaycasts(value);
}

bool CanvasGroup_get_ignoreParentGroups(ScriptingObject* self)
{
    CanvasGroup* group = ScriptingReceiver<CanvasGroup>(self);
    return group != nullptr && group->GetIgnoreParentGroups();
}

// The colour arrives by address and is dereferenced without a test, so the caller must pass a
// valid pointer; it is read only once a renderer has been found.
void CanvasRenderer_INTERNAL_CALL_SetColor(ScriptingObject* self, const ColorRGBAf* color)
{
    if (CanvasRenderer* renderer = ScriptingReceiver<CanvasRenderer>(self))
        renderer->SetColor(*color);
}

// The fallback is black with zero alpha, which differs from the opaque white a CanvasElement
// starts with.
ColorRGBAf CanvasRenderer_GetColor(ScriptingObject* self)
{
    CanvasRenderer* renderer = ScriptingReceiver<CanvasRenderer>(self);
    return renderer != nullptr ? renderer->GetColor() : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

void CanvasRenderer_set_isMask(ScriptingObject* self, bool value)
{
    if (CanvasRenderer* renderer = ScriptingReceiver<CanvasRenderer>(self))
        renderer->SetIsMask(value);
}

// Both wrappers are reduced to instance IDs, so the renderer receives no object pointers from this
// call. CanvasElement likewise names its material and texture by integer ID.
void CanvasRenderer_SetMaterial(ScriptingObject* self, ScriptingObject* material, ScriptingObject* texture)
{
    if (CanvasRenderer* renderer = ScriptingReceiver<CanvasRenderer>(self))
        renderer->SetMaterial(GetInstanceIDFromScriptingWrapper(material), GetInstanceIDFromScriptingWrapper(texture));
}

void CanvasRenderer_SetVerticesInternal(ScriptingObject* self, ScriptingObject* list)
{
    CanvasRenderer* renderer = ScriptingReceiver<CanvasRenderer>(self);
    if (renderer == nullptr)
        return;
    ScriptingListContents contents;
    // The tests run in this order because contents is meaningful only after
    // GetScriptingListContents succeeds. If one fails, the renderer is given zero vertices, so a
    // null list replaces the earlier geometry instead of leaving it in place.
    if (list == nullptr || !GetScriptingListContents(list, contents) || contents.items == nullptr)
    {
        renderer->SetVertices(nullptr, 0);
        return;
    }
    // The cast converts nothing: the script's vertex must match CanvasVertex field for field, 12 +
    // 12 + 4 + 8 + 8 + 16 = 60 bytes, with uv0 at offset 28. The count is the list's own size, not
    // the length of its backing array, which can hold spare slots.
    renderer->SetVertices(
        static_cast<const UI::CanvasVertex*>(ScriptingArrayElementAddress(contents.items, 0, sizeof(UI::CanvasVertex))),
        contents.size);
}

// A negative size reads nothing, as an over-large one does.
void CanvasRenderer_SetVerticesInternalArray(ScriptingObject* self, ScriptingArray* vertices, int32_t size)
{
    CanvasRenderer* renderer = ScriptingReceiver<CanvasRenderer>(self);
    if (renderer == nullptr)
        return;
    // A null array counts as length 0. The length is widened to 64 bits so that std::min compares
    // two values of one type.
    const int64_t length = vertices != nullptr ? int64_t(GetScriptingArrayLength(vertices)) : 0;
    // A size above the length is cut to the length: size 10 with 4 vertices gives 4, size 3 gives
    // 3, and size -1 gives 0. Narrowing back to 32 bits loses nothing, since the result never
    // exceeds size.
    const int32_t count = size < 0 ? 0 : int32_t(std::min<int64_t>(size, length));
    // The address of element 0 is taken only when count is positive, so a null or empty array is
    // never indexed. SetVertices still runs with a count of 0, replacing the previous vertices
    // with none.
    renderer->SetVertices(count > 0 ? static_cast<const UI::CanvasVertex*>(
                                          ScriptingArrayElementAddress(vertices, 0, sizeof(UI::CanvasVertex)))
                                    : nullptr,
                          count);
}

void CanvasRenderer_Clear(ScriptingObject* self)
{
    if (CanvasRenderer* renderer = ScriptingReceiver<CanvasRenderer>(self))
        renderer->Clear();
}

// The fallback is -1 because 0 is a valid depth; an unregistered CanvasElementHandle starts with
// the same -1.
int32_t CanvasRenderer_get_absoluteDepth(ScriptingObject* self)
{
    CanvasRenderer* renderer = ScriptingReceiver<CanvasRenderer>(self);
    return renderer != nullptr ? renderer->GetAbsoluteDepth() : -1;
}

// The rectangle is an ordinary argument, not a receiver. It is fetched as a plain Object and then
// narrowed with dynamic_cast, so an object of another type becomes null, and the utility function
// must accept a null rectangle.
bool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptingObject* rect, const Vector2f* screenPoint,
                                                                     ScriptingObject* camera)
{
    return RectTransformUtility::RectangleContainsScreenPoint(
        *screenPoint, dynamic_cast<UI::RectTransform*>(ScriptingOptionalArgument<Object>(rect)),
        ScriptingOptionalArgument<Camera>(camera));
}

// The element is taken as any Transform, with no narrowing to RectTransform. The result goes out
// through the pointer, which is written on every call, so output must be valid even when the
// element or canvas is absent.
void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, ScriptingObject* element,
                                                         ScriptingObject* canvas, Vector2f* output)
{
    *output = RectTransformUtility::PixelAdjustPoint(*point, ScriptingOptionalArgument<Transform>(element),
                                                     ScriptingOptionalArgument<UI::Canvas>(canvas));
}

// Unlike the point version, this narrows its argument to RectTransform and returns the result by
// value.
Rectf RectTransformUtility_PixelAdjustRect(ScriptingObject* rect, ScriptingObject* canvas)
{
    return RectTransformUtility::PixelAdjustRect(
        dynamic_cast<UI::RectTransform*>(ScriptingOptionalArgument<Object>(rect)),
        ScriptingOptionalArgument<UI::Canvas>(canvas));
}
}  // namespace

// The functions above have internal linkage, so these entries are what connects them to scripts; a
// new binding needs a line here too. The compiler does not check the name strings, so each must
// match the script-side declaration exactly. Names with INTERNAL_CALL_ belong to the functions
// that take a struct by pointer.
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::get_renderMode", Canvas_get_renderMode)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::get_isRootCanvas", Canvas_get_isRootCanvas)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::get_worldCamera", Canvas_get_worldCamera)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::get_scaleFactor", Canvas_get_scaleFactor)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::set_scaleFactor", Canvas_set_scaleFactor)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::get_referencePixelsPerUnit", Canvas_get_referencePixelsPerUnit)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::set_referencePixelsPerUnit", Canvas_set_referencePixelsPerUnit)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::get_pixelPerfect", Canvas_get_pixelPerfect)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::get_renderOrder", Canvas_get_renderOrder)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::get_sortingOrder", Canvas_get_sortingOrder)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::get_sortingLayerID", Canvas_get_sortingLayerID)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::GetDefaultCanvasMaterial", Canvas_GetDefaultCanvasMaterial)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::GetDefaultCanvasTextMaterial", Canvas_GetDefaultCanvasTextMaterial)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CanvasGroup::get_interactable", CanvasGroup_get_interactable)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CanvasGroup::get_blocksRaycasts", CanvasGroup_get_blocksRaycasts)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CanvasGroup::set_blocksRaycasts", CanvasGroup_set_blocksRaycasts)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CanvasGroup::get_ignoreParentGroups", CanvasGroup_get_ignoreParentGroups)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CanvasRenderer::INTERNAL_CALL_SetColor",
                             CanvasRenderer_INTERNAL_CALL_SetColor)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CanvasRenderer::GetColor", CanvasRenderer_GetColor)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CanvasRenderer::set_isMask", CanvasRenderer_set_isMask)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CanvasRenderer::SetMaterial", CanvasRenderer_SetMaterial)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CanvasRenderer::SetVerticesInternal", CanvasRenderer_SetVerticesInternal)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CanvasRenderer::SetVerticesInternalArray",
                             CanvasRenderer_SetVerticesInternalArray)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CanvasRenderer::Clear", CanvasRenderer_Clear)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CanvasRenderer::get_absoluteDepth", CanvasRenderer_get_absoluteDepth)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint",
                             RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint",
                             RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransformUtility::PixelAdjustRect", RectTransformUtility_PixelAdjustRect)
