#pragma once

// The UI objects of a level's description: rect transforms, the native
// canvas components and the engine assembly's UI scripts, their events'
// listeners and the built-in resources they name; and the sprites the
// screens show.
#include <nlohmann/json.hpp>
#include <string>

#include "Runtime/Mono/ScriptingTypes.h"
#include "tools/DataFolderWriter/AssetKinds.h"

class Object;
namespace UI
{
class RectTransform;
}

namespace ContentWriter
{
// A UI script of the engine's assembly by its plain name ("Image",
// "EventSystem"): a concrete script behaviour of the UI or event-system
// namespace; null for any other name.
ScriptingClass* FindUIScriptClass(const std::string& name);

// Whether the UI script class (or, without one, the engine class) lives on
// objects placed by a rectangle: everything of the UI namespace and the
// native canvas components, not the event system and its input modules.
bool NeedsRect(ScriptingClass* uiClass, int classID);

// The rectangle of an object's "rect" entry: anchors ("anchor" sets both),
// pivot, anchored position and size, each two numbers.
void SetRectFields(UI::RectTransform& rect, const nlohmann::json& entry, const std::string& file,
                   const std::string& where);

// Whether the component is a native canvas component (Canvas, CanvasGroup)
// whose fields this file sets.
bool IsCanvasComponent(Object& component);
// Sets one field of a canvas component; an unknown name or a wrong value
// stops the writer.
void SetCanvasComponentField(Object& component, const std::string& name, const nlohmann::json& value,
                             const std::string& file, const std::string& where);

// A UI event's listeners as a description lists them, each
// {"call": "<object path>:<script class>.<method>"} with at most one of
// "string", "int", "float", "bool" or "object" (an object path or asset
// name) as its argument, or "dynamic": true for the value the event raises
// with, in the stored form of the event's fields.
nlohmann::json PersistentCallsRecord(const nlohmann::json& calls, const std::string& file, const std::string& where);

// The local id of the built-in resource of that name and class in the
// built-in resources file, or 0.
int64_t FindBuiltinResource(const std::string& name, const char* className);
// The file the player finds the built-in resources in, as references name it.
extern const char* const kBuiltinResourcesPath;

// Sprites drawn from a list of shapes on a clear square texture (written
// beside the sprite): an item's icon, a slot's backdrop.
MadeAsset MakeSpriteAsset(const AssetContext& context);
}  // namespace ContentWriter
