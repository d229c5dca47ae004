// The script-level font: its queries and the texture-rebuilt notice.
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/Font.h"

static ScriptingObject* Font_get_material(ScriptingObject* self)
{
    // A receiver without a native font gives a null material here, and the other queries answer
    // false or 0 in the same way, so a script sees a default value instead of a null dereference.
    Font* font = ScriptingReceiver<Font>(self);
    return font != nullptr ? ScriptingWrapperFor(font->GetMaterial()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Font::get_material", Font_get_material)

static bool Font_get_dynamic(ScriptingObject* self)
{
    Font* font = ScriptingReceiver<Font>(self);
    return font != nullptr && font->IsDynamic();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Font::get_dynamic", Font_get_dynamic)

static int32_t Font_get_fontSize(ScriptingObject* self)
{
    Font* font = ScriptingReceiver<Font>(self);
    return font != nullptr ? font->GetFontSize() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Font::get_fontSize", Font_get_fontSize)

static bool Font_HasCharacter(ScriptingObject* self, uint16_t character)
{
    Font* font = ScriptingReceiver<Font>(self);
    // The character arrives as one 16-bit unit, so a code point above 0xFFFF cannot be asked for
    // in a single call.
    return font != nullptr && font->HasCharacter(character, 0, 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Font::HasCharacter", Font_HasCharacter)

void InvokeScriptFontTextureRebuilt(Font& font)
{
    // Font::InvokeTextureRebuilt comes here when no native callback is installed. Without a script
    // manager or the script-side method there is nobody to tell, and the notice is dropped
    // silently.
    ScriptManager* manager = GetScriptManagerPtr();
    if (manager == nullptr || manager->GetCommonClasses().fontInvokeTextureRebuilt.IsNull())
        return;
    ScriptingObject* wrapper = ScriptingWrapperFor(&font);
    if (wrapper == nullptr)
        return;
    // A listener's exception is logged by the call and not passed on.
    ScriptingInvocation call(manager->GetCommonClasses().fontInvokeTextureRebuilt);
    // The font's wrapper travels as an argument of the call, not as its target.
    call.arguments.AddObject(wrapper);
    // Set before the invocation, so that an exception raised inside it can be tied to this font.
    call.objectInstanceIDContextForException = font.GetInstanceID();
    call.InvokeNoOut();
}
