// The internal calls behind the managed GUI, GUILayoutUtility, GUIUtility,
// GUIClip and Event: each works on the one GUI state of the current pass.

#include <cstring>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectDestroyCount.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleResources.h"
#include "Runtime/IMGUI/IGUIPlayerServices.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Utilities/SystemCopyBuffer.h"

namespace
{
// The record of the script-level master event, once it exists.
InputEvent* g_MasterEventRecord = nullptr;

// The event's record, or null after raising "GetRef".
InputEvent* EventRef(ScriptingObject* self)
{
    // The callers test the result again and answer 0, null or false, or leave their output alone,
    // so none of them reads through a null record after the exception is raised.
    InputEvent* record = static_cast<InputEvent*>(GetScriptWrapperValue(self));
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return record;
}

// On the main thread. A record freed while it is the current event (its
// handle cleaned up by hand, or every handle freed as the runtime stops)
// leaves the GUI state on its private event.
void FreeEventRecord(void* record)
{
    // Both places that may still point at the record are cleared before it is deleted. The address
    // of the current event is compared, not its contents, so another event with equal values is
    // left in place.
    InputEvent* event = static_cast<InputEvent*>(record);
    if (event == g_MasterEventRecord)
        g_MasterEventRecord = nullptr;
    GUIState* state = GetGUIStatePtr();
    if (state != nullptr && &state->GetCurrentEvent() == event)
        state->SetCurrentEvent(nullptr);
    VANTU_DELETE(event, kMemInput);
}

GUIContent ContentOf(ScriptingObject* content)
{
    // Converts the managed content afresh on each call and returns it by value; nothing is cached
    // between calls.
    GUIContent native;
    GUIContentFromScript(content, native);
    return native;
}

// A null style record draws with the defaults.
const GUIStyle& StyleOf(const void* style)
{
    // One shared default, made on first use. It lives until the program ends, so returning a
    // reference to it is valid.
    static const GUIStyle s_Default;
    return style != nullptr ? *static_cast<const GUIStyle*>(style) : s_Default;
}

// GUI.
ScriptingObject* GUI_get_blendMaterial()
{
    return ScriptingWrapperFor(IMGUI::GetGUIMaterial(IMGUI::kGUIClipMaterial));
}

ScriptingObject* GUI_get_blitMaterial()
{
    return ScriptingWrapperFor(IMGUI::GetGUIMaterial(IMGUI::kGUIBlitMaterial));
}

void GUI_INTERNAL_get_color(ColorRGBAf* value)
{
    *value = GetGUIState().m_Color;
}
void GUI_INTERNAL_set_color(const ColorRGBAf* value)
{
    GetGUIState().m_Color = *value;
}
void GUI_INTERNAL_set_backgroundColor(const ColorRGBAf* value)
{
    GetGUIState().m_BackgroundColor = *value;
}
void GUI_INTERNAL_set_contentColor(const ColorRGBAf* value)
{
    GetGUIState().m_ContentColor = *value;
}
bool GUI_get_changed()
{
    // The state keeps this flag as a number; the bindings turn it into a bool when reading and
    // store exactly 0 or 1 when writing. The enabled flag is handled the same way.
    return GetGUIState().m_Changed != 0;
}
void GUI_set_changed(bool value)
{
    GetGUIState().m_Changed = value ? 1 : 0;
}
bool GUI_get_enabled()
{
    return GetGUIState().m_Enabled != 0;
}
void GUI_set_enabled(bool value)
{
    GetGUIState().m_Enabled = value ? 1 : 0;
}
int32_t GUI_get_depth()
{
    return GetGUIState().m_Depth;
}
void GUI_set_depth(int32_t value)
{
    GetGUIState().m_Depth = value;
}
void GUI_INTERNAL_CALL_DoLabel(const Rectf* position, ScriptingObject* content, const void* style)
{
    // The converted content is a temporary that lives until the call returns, so DoLabel must not
    // keep a reference to it. The same holds for the button and the toggle below.
    IMGUI::DoLabel(GetGUIState(), *position, ContentOf(content), StyleOf(style));
}
bool GUI_INTERNAL_CALL_DoButton(const Rectf* position, ScriptingObject* content, const void* style)
{
    return IMGUI::DoButton(GetGUIState(), *position, ContentOf(content), StyleOf(style));
}
bool GUI_INTERNAL_CALL_DoToggle(const Rectf* position, int32_t id, bool value, ScriptingObject* content,
                                const void* style)
{
    // Unlike the label and the button, the toggle is given its control id by the caller, along
    // with its present value.
    return IMGUI::DoToggle(GetGUIState(), *position, id, value, ContentOf(content), StyleOf(style));
}
void GUI_SetNextControlName(ScriptingString* name)
{
    // The managed string is converted to UTF-8 here, as it is in FocusControl, so both names reach
    // the state in the same form.
    GetGUIState().SetNextControlName(ScriptingStringToUTF8(name));
}
void GUI_FocusControl(ScriptingString* name)
{
    GetGUIState().FocusControl(ScriptingStringToUTF8(name));
}
bool GUI_get_usePageScrollbars()
{
    // A constant answer that does not depend on the GUI state.
    return true;
}
// Has no effect at run time, but stays registered so that the managed declaration has a function
// to call.
void GUI_InternalRepaintEditorWindow() {}

// GUILayoutUtility.
Rectf GUILayoutUtility_Internal_GetWindowRect(int32_t id)
{
    return GetGUIState().GetWindowRect(id);
}
void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int32_t id, const Rectf* rect)
{
    GetGUIState().MoveWindow(id, *rect);
}

// GUIUtility.
int32_t GUIUtility_GetControlID(int32_t hint, int32_t focus)
{
    // The focus number is cast without a range check, so its values must match the native
    // FocusType. The variant below also passes the control's rectangle.
    return GetGUIState().GetControlID(hint, static_cast<FocusType>(focus));
}
int32_t GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focus, const Rectf* rect)
{
    return GetGUIState().GetControlID(hint, static_cast<FocusType>(focus), *rect);
}
int32_t GUIUtility_Internal_GetHotControl()
{
    // The hot control is kept in the state's eternal part, while the keyboard control below is a
    // member of the GUI state itself.
    return GetGUIState().GetEternal().hotControl;
}
void GUIUtility_Internal_SetHotControl(int32_t value)
{
    GetGUIState().GetEternal().hotControl = value;
}
int32_t GUIUtility_get_keyboardControl()
{
    return GetGUIState().m_KeyboardControl;
}
void GUIUtility_set_keyboardControl(int32_t value)
{
    GetGUIState().m_KeyboardControl = value;
}
ScriptingString* GUIUtility_get_systemCopyBuffer()
{
    return ScriptingStringNew(GetSystemCopyBuffer().c_str());
}
void GUIUtility_set_systemCopyBuffer(ScriptingString* value)
{
    SetSystemCopyBuffer(ScriptingStringToUTF8(value));
}
// Every skin mode gets the one built-in skin, loaded on first use and kept.
// Built-in data without it is asked once: the managed side then makes a
// plain skin of its own.
int32_t s_DefaultSkinID = 0;
// Set before the load is tried, so a failed look-up is not repeated on every pass.
bool s_DefaultSkinLooked = false;
// Every GUI pass asks for the skin: found by its id, it stays the same
// object while no object at all was destroyed since.
Object* s_DefaultSkin = nullptr;
// The object destroy count at the time s_DefaultSkin was looked up; the pointer is used only while
// the count is still the same.
uint32_t s_DefaultSkinFoundAt = 0;

// Saves a look-up by id on each pass. If the skin was found at count 41 and the count is still 41,
// the kept pointer is returned; at 42 some object has been destroyed, perhaps the skin, so the id
// is resolved again. A null result is not trusted either and is looked up on the next call.
Object* FindDefaultSkin()
{
    if (s_DefaultSkinID == 0)
        return nullptr;
    const uint32_t destroyCount = GetObjectDestroyCount();
    if (s_DefaultSkin == nullptr || s_DefaultSkinFoundAt != destroyCount)
    {
        s_DefaultSkin = Object::IDToPointer(s_DefaultSkinID);
        s_DefaultSkinFoundAt = destroyCount;
    }
    return s_DefaultSkin;
}

// Compares the name and namespace of the wrapper's own class, so a class derived from GUISkin does
// not count. Without a wrapper or a class the answer is false.
bool IsSkinWrapper(ScriptingObject* wrapper)
{
    ScriptingClass* klass = wrapper != nullptr ? ScriptingObjectGetClass(wrapper) : nullptr;
    return klass != nullptr && std::strcmp(ScriptingClassGetName(klass), "GUISkin") == 0 &&
           std::strcmp(ScriptingClassGetNamespace(klass), "VantuEngine") == 0;
}

// The skin mode is ignored. The load runs at most once: when the skin is destroyed later, its id
// finds nothing, the looked flag is still set and null is returned.
ScriptingObject* GUIUtility_Internal_GetDefaultSkin(int32_t)
{
    Object* skin = FindDefaultSkin();
    if (skin == nullptr && !s_DefaultSkinLooked)
    {
        s_DefaultSkinLooked = true;
        IGUIPlayerServices* player = GetModuleInterface<IGUIPlayerServices>();
        // The skin's script first: a behaviour read on its own cannot load
        // the script it names while it is being read, and would come
        // without its class and styles.
        if (player != nullptr)
            player->GetBuiltinResource(ClassID(ScriptAsset), "GUISkin");
        // Without the player services there is nothing to load from, and the result is the same as
        // for missing data: a null skin and an id of 0.
        skin = player != nullptr ? player->GetBuiltinResource(ClassID(ScriptBehaviour), "GameSkin/GameSkin.guiskin")
                                 : nullptr;
        // Built-in data written without the script runtime holds an empty
        // behaviour in the skin's place: that is no skin either.
        if (skin != nullptr &&
            (!skin->IsDerivedFromClassID(ClassID(ScriptBehaviour)) || !IsSkinWrapper(ScriptingWrapperFor(skin))))
            skin = nullptr;
        // Only the id is stored here; FindDefaultSkin fills in the pointer and the count on the
        // next call.
        s_DefaultSkinID = skin != nullptr ? skin->GetInstanceID() : 0;
    }
    return skin != nullptr ? ScriptingWrapperFor(skin) : nullptr;
}
// The skin a pass starts with, in one call instead of the setter's three:
// 0 outside OnGUI (the setter's check), else the default skin; when that is
// the skin made current last (or, with no default skin, the fallback that
// was), its font is made the default one here and 2 is answered.
ScriptingObject* GUIUtility_Internal_SelectPassSkin(int32_t skinMode, ScriptingObject* last, ScriptingObject* lastFont,
                                                    bool lastIsFallback, int32_t* state)
{
    // Checked before the skin is asked for, so a call outside a pass does not trigger the first
    // load.
    if (GetGUIState().m_GUIDepth <= 0)
    {
        *state = 0;
        return nullptr;
    }
    ScriptingObject* skin = GUIUtility_Internal_GetDefaultSkin(skinMode);
    // With last A and default skin A the state is 2; with default skin B it is 1. Without a
    // default skin it is 2 only when last is the fallback, and the returned skin is null. A null
    // last always gives 1.
    const bool same = last != nullptr && (skin != nullptr ? skin == last : lastIsFallback);
    // The font is set here only for state 2. With state 1 the default font is left as it was, and
    // the caller still has the skin to make current.
    if (same)
        GUIStyle::SetDefaultFont(GetCachedPtrFromScriptingWrapper(lastFont));
    *state = same ? 2 : 1;
    return skin;
}
void GUIUtility_Internal_ExitGUI() {}
int32_t GUIUtility_Internal_GetGUIDepth()
{
    return GetGUIState().m_GUIDepth;
}
void GUIUtility_set_mouseUsed(bool value)
{
    GetGUIState().m_MouseUsed = value ? 1 : 0;
}

// GUIClip.
void GUIClip_INTERNAL_CALL_Push(const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset,
                                bool resetOffset)
{
    GUIState& state = GetGUIState();
    // The current event is passed along whenever the clip changes, here and in Pop and SetMatrix;
    // reading the matrix needs no event.
    state.m_Clip.Push(state.GetCurrentEvent(), *screenRect, *scrollOffset, *renderOffset, resetOffset);
}
void GUIClip_Pop()
{
    GUIState& state = GetGUIState();
    state.m_Clip.Pop(state.GetCurrentEvent());
}
Matrix4x4f GUIClip_GetMatrix()
{
    return GetGUIState().m_Clip.GetMatrix();
}
void GUIClip_INTERNAL_CALL_SetMatrix(const Matrix4x4f* matrix)
{
    GUIState& state = GetGUIState();
    state.m_Clip.SetMatrix(state.GetCurrentEvent(), *matrix);
}

// Event.
void Event_Init(ScriptingObject* self)
{
    // The wrapper gets the record together with the function that frees it. FreeEventRecord
    // deletes with the same memory label, kMemInput, so the two have to be changed together.
    StoreScriptWrapperValue(self, VANTU_NEW(InputEvent, kMemInput), FreeEventRecord);
}
void Event_Cleanup(ScriptingObject* self)
{
    // A null object is ignored here, without the exception the other event calls raise for a
    // missing record.
    if (self != nullptr)
        ReleaseScriptWrapperValue(self);
}
int32_t Event_get_rawType(ScriptingObject* self)
{
    InputEvent* record = EventRef(self);
    // The type as stored in the record. get_type and GetTypeForControl below ask the GUI state
    // instead, which can answer differently for the same record.
    return record != nullptr ? (int32_t)record->m_Type : 0;
}
int32_t Event_get_type(ScriptingObject* self)
{
    InputEvent* record = EventRef(self);
    return record != nullptr ? GetGUIState().GetEventType(*record) : 0;
}
int32_t Event_GetTypeForControl(ScriptingObject* self, int32_t controlID)
{
    InputEvent* record = EventRef(self);
    return record != nullptr ? GetGUIState().GetEventTypeForControl(*record, controlID) : 0;
}
void Event_Internal_GetMousePosition(ScriptingObject* self, Vector2f* value)
{
    // Without a record the output is left untouched. The same goes for the mouse delta.
    if (InputEvent* record = EventRef(self))
        *value = record->m_MousePosition;
}
void Event_Internal_GetMouseDelta(ScriptingObject* self, Vector2f* value)
{
    if (InputEvent* record = EventRef(self))
        *value = record->m_Delta;
}
int32_t Event_get_modifiers(ScriptingObject* self)
{
    InputEvent* record = EventRef(self);
    return record != nullptr ? record->m_Modifiers : 0;
}
uint16_t Event_get_character(ScriptingObject* self)
{
    InputEvent* record = EventRef(self);
    return record != nullptr ? record->m_Character : 0;
}
int32_t Event_get_keyCode(ScriptingObject* self)
{
    InputEvent* record = EventRef(self);
    return record != nullptr ? record->m_KeyCode : 0;
}
ScriptingString* Event_get_commandName(ScriptingObject* self)
{
    InputEvent* record = EventRef(self);
    if (record == nullptr)
        return nullptr;
    // An event without a command name gives an empty string; null is returned only when the record
    // itself is missing.
    return ScriptingStringNew(record->m_CommandName != nullptr ? record->m_CommandName : "");
}
void Event_Internal_SetNativeEvent(InputEvent* record)
{
    // Changes the current event only. The remembered master record stays, so MasterEventIsCurrent
    // answers false while another record is current.
    GetGUIState().SetCurrentEvent(record);
}
void Event_Internal_SetMasterEvent(InputEvent* record)
{
    // Remembers the record as well as making it current. The pointer is not owned here: the record
    // belongs to its wrapper, and FreeEventRecord clears this pointer when it goes.
    g_MasterEventRecord = record;
    GetGUIState().SetCurrentEvent(record);
}
void Event_Use(ScriptingObject* self)
{
    // Only the type changes; position, key and modifiers can still be read from a used event.
    if (InputEvent* record = EventRef(self))
        record->m_Type = kEventUsed;
}
bool Event_PopEvent(ScriptingObject* into)
{
    InputEvent* record = EventRef(into);
    if (record == nullptr)
        return false;
    // The queue writes into the record the wrapper already has, so the managed object stays the
    // same and its earlier values are replaced.
    return GetInputEventQueue().PopFront(*record);
}
}  // namespace

InputEvent* GetScriptMasterEventRecord()
{
    // Null until Internal_SetMasterEvent has been called, and again once that record has been
    // freed.
    return g_MasterEventRecord;
}

namespace
{
const CommonScriptingClasses::GUIPassBeginFields* PassBeginFields()
{
    ScriptManager* scripts = GetScriptManagerPtr();
    // Gives the addresses of the managed fields that the two checks below read. Only the skin
    // address is tested, so the other addresses must be filled in whenever that one is.
    const CommonScriptingClasses::GUIPassBeginFields* fields =
        scripts != nullptr ? &scripts->GetCommonClasses().guiPassBegin : nullptr;
    return fields != nullptr && fields->skin != nullptr ? fields : nullptr;
}
}  // namespace

// The same reads as GUIUtility.SelectPassSkin and Internal_SelectPassSkin,
// answering whether each of their writes would store what is there.
bool PassSkinIsSelected()
{
    // Answers true only when each condition holds, and changes nothing itself, so a false answer
    // just means the full selection has to run. It is false outside a pass and also when
    // skinChanged is not null.
    const CommonScriptingClasses::GUIPassBeginFields* fields = PassBeginFields();
    if (fields == nullptr || GetGUIState().m_GUIDepth <= 0 || *fields->skinChanged != nullptr)
        return false;
    ScriptingObject* last = *fields->skin;
    // The last skin must still have its native object and must also be the current skin; otherwise
    // selecting it would store something.
    if (GetCachedPtrFromScriptingWrapper(last) == nullptr || *fields->currentSkin != last)
        return false;
    // The first look-up loads the built-in skin.
    if (!s_DefaultSkinLooked)
        return false;
    Object* skin = FindDefaultSkin();
    // The same choice as in Internal_SelectPassSkin: the default skin's wrapper when there is one,
    // else the fallback skin. The wrapper is only read from the skin's cache here.
    if (skin != nullptr ? skin->GetCachedScriptingObject() != last : *fields->fallbackSkin != last)
        return false;
    ScriptingObject* font;
    // skinFont is a byte offset into the managed skin object. The reference is copied out with
    // memcpy, which needs no typed pointer to that place.
    std::memcpy(&font, reinterpret_cast<const char*>(last) + fields->skinFont, sizeof(font));
    return GUIStyle::IsDefaultFontAlready(GetCachedPtrFromScriptingWrapper(font));
}

bool MasterEventIsCurrent()
{
    // True when the managed and the native side agree: the managed current event is the master
    // event, its record is the remembered master record, and the GUI state is on that very record.
    // A missing piece on either side gives false.
    const CommonScriptingClasses::GUIPassBeginFields* fields = PassBeginFields();
    ScriptingObject* master = fields != nullptr ? *fields->masterEvent : nullptr;
    if (master == nullptr || *fields->currentEvent != master)
        return false;
    GUIState* state = GetGUIStatePtr();
    // Reads the wrapper directly instead of through EventRef, so a master event without a record
    // gives false and raises no exception.
    InputEvent* record = static_cast<InputEvent*>(GetScriptWrapperValue(master));
    return record != nullptr && record == g_MasterEventRecord && state != nullptr &&
           &state->GetCurrentEvent() == record;
}

// Each line ties a managed method, named as namespace, class and method, to its function above.
// The name must match the managed declaration exactly, and the native parameters must follow that
// declaration in order and type, since the string carries no signature to check against.
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::get_blendMaterial", GUI_get_blendMaterial)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::get_blitMaterial", GUI_get_blitMaterial)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::INTERNAL_get_color", GUI_INTERNAL_get_color)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::INTERNAL_set_color", GUI_INTERNAL_set_color)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::INTERNAL_set_backgroundColor", GUI_INTERNAL_set_backgroundColor)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::INTERNAL_set_contentColor", GUI_INTERNAL_set_contentColor)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::get_changed", GUI_get_changed)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::set_changed", GUI_set_changed)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::get_enabled", GUI_get_enabled)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::set_enabled", GUI_set_enabled)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::get_depth", GUI_get_depth)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::set_depth", GUI_set_depth)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::INTERNAL_CALL_DoLabel", GUI_INTERNAL_CALL_DoLabel)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::INTERNAL_CALL_DoButton", GUI_INTERNAL_CALL_DoButton)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::INTERNAL_CALL_DoToggle", GUI_INTERNAL_CALL_DoToggle)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::SetNextControlName", GUI_SetNextControlName)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::FocusControl", GUI_FocusControl)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::get_usePageScrollbars", GUI_get_usePageScrollbars)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUI::InternalRepaintEditorWindow", GUI_InternalRepaintEditorWindow)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUILayoutUtility::Internal_GetWindowRect",
                             GUILayoutUtility_Internal_GetWindowRect)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
                             GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::GetControlID", GUIUtility_GetControlID)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2",
                             GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::Internal_GetHotControl", GUIUtility_Internal_GetHotControl)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::Internal_SetHotControl", GUIUtility_Internal_SetHotControl)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::get_keyboardControl", GUIUtility_get_keyboardControl)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::set_keyboardControl", GUIUtility_set_keyboardControl)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::get_systemCopyBuffer", GUIUtility_get_systemCopyBuffer)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::set_systemCopyBuffer", GUIUtility_set_systemCopyBuffer)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::Internal_ExitGUI", GUIUtility_Internal_ExitGUI)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::Internal_GetDefaultSkin", GUIUtility_Internal_GetDefaultSkin)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::Internal_SelectPassSkin", GUIUtility_Internal_SelectPassSkin)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::Internal_GetGUIDepth", GUIUtility_Internal_GetGUIDepth)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIUtility::set_mouseUsed", GUIUtility_set_mouseUsed)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIClip::INTERNAL_CALL_Push", GUIClip_INTERNAL_CALL_Push)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIClip::Pop", GUIClip_Pop)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIClip::GetMatrix", GUIClip_GetMatrix)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIClip::INTERNAL_CALL_SetMatrix", GUIClip_INTERNAL_CALL_SetMatrix)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::Init", Event_Init)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::Cleanup", Event_Cleanup)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::get_rawType", Event_get_rawType)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::get_type", Event_get_type)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::GetTypeForControl", Event_GetTypeForControl)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::Internal_GetMousePosition", Event_Internal_GetMousePosition)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::Internal_GetMouseDelta", Event_Internal_GetMouseDelta)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::get_modifiers", Event_get_modifiers)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::get_character", Event_get_character)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::get_keyCode", Event_get_keyCode)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::get_commandName", Event_get_commandName)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::Internal_SetNativeEvent", Event_Internal_SetNativeEvent)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::Internal_SetMasterEvent", Event_Internal_SetMasterEvent)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::Use", Event_Use)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Event::PopEvent", Event_PopEvent)

void IMGUI::ForgetDefaultSkinForTests()
{
    // Puts the skin look-up back to its first-use state, so the next request loads again. The skin
    // object itself is not destroyed. The stored destroy count can stay, because a null pointer
    // already forces a new look-up.
    s_DefaultSkinID = 0;
    s_DefaultSkinLooked = false;
    s_DefaultSkin = nullptr;
}
