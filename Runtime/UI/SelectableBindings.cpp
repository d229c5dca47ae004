// The navigation search's one trip into the engine per search: the world
// centres of the candidates' rectangles, computed exactly as the script's
// TransformPoint of its transform's rect centre would.
#include <algorithm>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

namespace
{
// Components on plain transforms give their transform's origin; a
// destroyed one gives the origin of the world.
void Selectable_INTERNAL_CALL_GetWorldCentres(ScriptingArray* components, int32_t count, ScriptingArray* centres)
{
    if (components == nullptr || centres == nullptr)
    {
        RaiseNullReferenceException();
        return;
    }
    const uint32_t room = std::min(GetScriptingArrayLength(components), GetScriptingArrayLength(centres));
    if (count < 0 || (uint32_t)count > room)
    {
        RaiseArgumentExceptionFormat("count %d does not fit arrays of %u", count, room);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        auto* centre = static_cast<Vector3f*>(ScriptingArrayElementAddress(centres, (size_t)i, sizeof(Vector3f)));
        auto* component = static_cast<Vantu::Component*>(
            GetCachedPtrFromScriptingWrapper(*ScriptingArrayObjectElementAddress(components, (size_t)i)));
        Vantu::GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (transform == nullptr)
        {
            *centre = Vector3f(0.0f, 0.0f, 0.0f);
            continue;
        }
        Vector3f local(0.0f, 0.0f, 0.0f);
        if (transform->IsDerivedFromClassID(ClassID(RectTransform)))
        {
            const Rectf bounds = static_cast<UI::RectTransform*>(transform)->GetRect();
            local = Vector3f(bounds.x + bounds.width * 0.5f, bounds.y + bounds.height * 0.5f, 0.0f);
        }
        *centre = transform->TransformPoint(local);
    }
}
}  // namespace

VANTU_REGISTER_INTERNAL_CALL("VantuEngine.UI.Selectable::INTERNAL_CALL_GetWorldCentres",
                             Selectable_INTERNAL_CALL_GetWorldCentres)
