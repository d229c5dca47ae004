// The hierarchical event execution's one trip into the engine per event: the
// links of the root's chain, root first, whose object holds a component of
// the handler type. The other links would deliver to nobody and call no
// script, so leaving them out changes nothing the walk does.
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Returns how many links hold a handler; only as many as the array has room
// for are written, so a caller given a larger count asks again with more.
int32_t ExecuteEvents_INTERNAL_CALL_GetHandlingChain(ScriptingObject* root, ScriptingObject* type,
                                                     ScriptingArray* chain)
{
    if (type == nullptr || chain == nullptr)
    {
        RaiseNullReferenceException();
        return 0;
    }
    auto* gameObject = static_cast<Vantu::GameObject*>(GetCachedPtrFromScriptingWrapper(root));
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const uint32_t room = GetScriptingArrayLength(chain);
    int32_t found = 0;
    for (; transform != nullptr; transform = transform->GetParent())
    {
        Vantu::GameObject* link = transform->GetGameObject();
        if (link == nullptr || GetComponentFastPath(*link, type) == nullptr)
            continue;
        if (uint32_t(found) < room)
            SetScriptingArrayObjectElement(chain, size_t(found), ScriptingWrapperFor(transform));
        ++found;
    }
    return found;
}
}  // namespace

VANTU_REGISTER_INTERNAL_CALL("VantuEngine.EventSystems.ExecuteEvents::INTERNAL_CALL_GetHandlingChain",
                             ExecuteEvents_INTERNAL_CALL_GetHandlingChain)
