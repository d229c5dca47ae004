// The mouse messages scripts receive on the objects under the pointer: the
// player loop's two services over the scripting API's dispatcher, and the
// GUI layer's hit test that the dispatcher asks first.

#include "Runtime/IMGUI/GUIElement.h"
#include "Runtime/IMGUI/GUILayer.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/MouseEvents.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
bool UsesOnMouseEvents()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->usesOnMouseEvents;
}

// Cameras that draw into textures are never asked; an exception the
// dispatch throws is logged and the frame goes on.
void SendMouseEventsToScripts(int mouseUsed)
{
    ScriptManager* scripts = GetScriptManagerPtr();
    if (scripts == nullptr || scripts->GetCommonClasses().doSendMouseEvents.IsNull())
        return;
    ScriptingInvocation call(scripts->GetCommonClasses().doSendMouseEvents);
    call.arguments.AddInt(mouseUsed);
    call.arguments.AddInt(1);
    call.InvokeNoOut();
}
}  // namespace

void InstallMouseEventServices()
{
    GetPlayerLoopServices().usesOnMouseEvents = &UsesOnMouseEvents;
    GetPlayerLoopServices().sendMouseEvents = &SendMouseEventsToScripts;
}

static ScriptingObject* GUILayer_INTERNAL_CALL_HitTest(ScriptingObject* self, const Vector3f* screenPosition)
{
    GUILayer* layer = ScriptingReceiver<GUILayer>(self);
    if (layer == nullptr)
        return nullptr;
    return ScriptingWrapperFor(layer->HitTest(*screenPosition));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUILayer::INTERNAL_CALL_HitTest", GUILayer_INTERNAL_CALL_HitTest)
