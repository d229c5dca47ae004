/*
 * Turns the interface parts of a JSON description into engine state: rectangle and canvas fields,
 * stored event listeners, and sprites painted from boxes and discs. The functions keep no state
 * between calls; file and where travel through them so that a failure can name the place in the
 * description. Values are checked before they reach an engine setter, and the code after a check
 * relies on Fail not returning. Script classes are looked up in the script manager's first image,
 * which therefore has to be loaded before a class can be found, and the listener records use that
 * lookup to qualify the type of an object argument.
 */
#include "tools/DataFolderWriter/UIContent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "tools/DataFolderWriter/ContentReading.h"

namespace ContentWriter
{
const char* const kBuiltinResourcesPath = "library/vantu default resources";

namespace
{
// A sprite's texture side is at most this: a description cannot make the
// writer allocate without bound, and no screen shows a larger icon.
constexpr int kMaxSpriteSize = 512;
// Each shape is tested against every pixel, so this limit and the size limit together bound the
// drawing: 64 shapes on 512 by 512 pixels make about 16.8 million tests.
constexpr size_t kMaxSpriteShapes = 64;
constexpr size_t kMaxListeners = 64;

// The array and its length are tested before the elements are touched, since the later conditions
// index 0 and 1. Finiteness is judged on the float that is returned, so a number too large for a
// float is refused too.
Vector2f GetPair(const json& value, const std::string& file, const std::string& where, const char* key)
{
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number() ||
        !std::isfinite(value[0].get<float>()) || !std::isfinite(value[1].get<float>()))
        Fail(file, where, std::string("the field '") + key + "' must be two finite numbers");
    return Vector2f(value[0].get<float>(), value[1].get<float>());
}

float GetFinite(const json& value, const std::string& file, const std::string& where, const char* key)
{
    if (!value.is_number() || !std::isfinite(value.get<float>()))
        Fail(file, where, std::string("the field '") + key + "' must be a finite number");
    return value.get<float>();
}

// Only a JSON boolean passes; 0, 1 and "true" are refused rather than converted.
bool GetFlag(const json& value, const std::string& file, const std::string& where, const char* key)
{
    if (!value.is_boolean())
        Fail(file, where, std::string("the field '") + key + "' must be true or false");
    return value.get<bool>();
}
}  // namespace

// Finds a concrete behaviour class by its bare name. A dotted name gives null, so a caller cannot
// choose the namespace: VantuEngine.UI is searched first and wins if both namespaces have the
// name. An abstract or generic match does not end the search, and null is also the answer while no
// image is loaded.
ScriptingClass* FindUIScriptClass(const std::string& name)
{
    ScriptManager& manager = GetScriptManager();
    ScriptingImage* engine = manager.GetImageCount() > 0 ? manager.GetImage(0) : nullptr;
    ScriptingClass* behaviour = manager.GetCommonClasses().scriptBehaviour;
    if (engine == nullptr || behaviour == nullptr || name.empty() || name.find('.') != std::string::npos)
        return nullptr;
    for (const char* space : {"VantuEngine.UI", "VantuEngine.EventSystems"})
    {
        ScriptingClass* klass = ScriptingClassFromName(engine, space, name.c_str());
        if (klass != nullptr && ScriptingClassIsSubclassOf(klass, behaviour) && !ScriptingClassIsAbstract(klass) &&
            !ScriptingClassIsGeneric(klass))
            return klass;
    }
    return nullptr;
}

// A script class decides by its namespace alone and classID is then ignored, so an event system
// class needs no rectangle. Without a script class, the native canvas types are the ones that need
// it.
bool NeedsRect(ScriptingClass* uiClass, int classID)
{
    if (uiClass != nullptr)
        return std::strcmp(ScriptingClassGetNamespace(uiClass), "VantuEngine.UI") == 0;
    return Object::IsDerivedFrom(classID, ClassID(Canvas)) || Object::IsDerivedFrom(classID, ClassID(CanvasGroup)) ||
           Object::IsDerivedFrom(classID, ClassID(CanvasRenderer));
}

// Applies the fields that are present and leaves the others as the rectangle already has them.
// They are set in the order below, not in the description's order, and a bad later field fails
// after earlier ones have been applied.
void SetRectFields(UI::RectTransform& rect, const json& entry, const std::string& file, const std::string& where)
{
    const std::string at = where + " rect";
    if (!entry.is_object())
        Fail(file, at, "must map the rectangle's fields to values");
    CheckKeys(entry, {"anchor", "anchorMin", "anchorMax", "pivot", "position", "size"}, file, at);
    // Without this check a description giving both forms would have its 'anchor' silently
    // overwritten by the setters further down.
    if (entry.contains("anchor") && (entry.contains("anchorMin") || entry.contains("anchorMax")))
        Fail(file, at, "'anchor' sets both anchors: give it or 'anchorMin' and 'anchorMax'");
    if (auto anchor = entry.find("anchor"); anchor != entry.end())
    {
        // One pair goes to both corners: [0.5, 0.5] anchors the rectangle to the middle point of
        // its parent, with no stretching.
        rect.SetAnchorMin(GetPair(*anchor, file, at, "anchor"));
        rect.SetAnchorMax(GetPair(*anchor, file, at, "anchor"));
    }
    if (auto low = entry.find("anchorMin"); low != entry.end())
        rect.SetAnchorMin(GetPair(*low, file, at, "anchorMin"));
    if (auto high = entry.find("anchorMax"); high != entry.end())
        rect.SetAnchorMax(GetPair(*high, file, at, "anchorMax"));
    if (auto pivot = entry.find("pivot"); pivot != entry.end())
        rect.SetPivot(GetPair(*pivot, file, at, "pivot"));
    if (auto position = entry.find("position"); position != entry.end())
        rect.SetAnchoredPosition(GetPair(*position, file, at, "position"));
    if (auto size = entry.find("size"); size != entry.end())
        rect.SetSizeDelta(GetPair(*size, file, at, "size"));
}

// Narrower than NeedsRect: a CanvasRenderer needs a rectangle but has no fields that
// SetCanvasComponentField could set.
bool IsCanvasComponent(Object& component)
{
    return component.IsDerivedFromClassID(ClassID(Canvas)) || component.IsDerivedFromClassID(ClassID(CanvasGroup));
}

// Sets one named field. The component must satisfy IsCanvasComponent, because whatever is not a
// CanvasGroup is cast to Canvas without a further test. A recognised name returns straight from
// its setter, so reaching the end of either half means that the name is unknown.
void SetCanvasComponentField(Object& component, const std::string& name, const json& value, const std::string& file,
                             const std::string& where)
{
    const char* key = name.c_str();
    if (component.IsDerivedFromClassID(ClassID(CanvasGroup)))
    {
        UI::CanvasGroup& group = static_cast<UI::CanvasGroup&>(component);
        if (name == "alpha")
        {
            const float alpha = GetFinite(value, file, where, key);
            if (alpha < 0 || alpha > 1)
                Fail(file, where, "the field 'alpha' must be a number from 0 to 1");
            return group.SetAlpha(alpha);
        }
        if (name == "interactable")
            return group.SetInteractable(GetFlag(value, file, where, key));
        if (name == "blocksRaycasts")
            return group.SetBlocksRaycasts(GetFlag(value, file, where, key));
        if (name == "ignoreParentGroups")
            return group.SetIgnoreParentGroups(GetFlag(value, file, where, key));
        Fail(file, where, "unknown field " + Quoted(name) + " of \"CanvasGroup\"");
    }
    UI::Canvas& canvas = static_cast<UI::Canvas&>(component);
    if (name == "renderMode")
    {
        // The names the scripts' enumeration gives the modes.
        const std::pair<const char*, UI::RenderMode> modes[] = {
            {"ScreenSpaceOverlay", UI::kScreenSpaceOverlay},
            {"ScreenSpaceCamera", UI::kScreenSpaceCamera},
            {"WorldSpace", UI::kWorldSpace},
        };
        // The match is exact, including case. A value that is not a string matches no mode and
        // ends in the same failure as a wrong name.
        for (const auto& mode : modes)
        {
            if (value.is_string() && value.get<std::string>() == mode.first)
                return canvas.SetRenderMode(mode.second);
        }
        Fail(file, where,
             "the field 'renderMode' must be \"ScreenSpaceOverlay\", \"ScreenSpaceCamera\" or \"WorldSpace\"");
    }
    if (name == "sortingOrder")
    {
        // The range is tested at 64 bits, before the value is narrowed: 4294967296 cut to 32 bits
        // first would pass as 0.
        if (!value.is_number_integer() || value.get<int64_t>() < INT16_MIN || value.get<int64_t>() > INT16_MAX)
            Fail(file, where, "the field 'sortingOrder' must be a whole number from -32768 to 32767");
        return canvas.SetSortingOrder(value.get<int32_t>());
    }
    if (name == "pixelPerfect")
        return canvas.SetPixelPerfect(GetFlag(value, file, where, key));
    if (name == "overridePixelPerfect")
        return canvas.SetOverridePixelPerfect(GetFlag(value, file, where, key));
    if (name == "overrideSorting")
        return canvas.SetOverrideSorting(GetFlag(value, file, where, key));
    if (name == "planeDistance")
        return canvas.SetPlaneDistance(GetFinite(value, file, where, key));
    Fail(file, where, "unknown field " + Quoted(name) + " of \"Canvas\"");
}

// Converts the short listener form into the nested record that events store. An empty list is
// valid and gives an empty "calls" array. The target stays in text form, "<object path>:<script
// class>"; no object is looked up here.
json PersistentCallsRecord(const json& calls, const std::string& file, const std::string& where)
{
    if (!calls.is_array())
        Fail(file, where, "must be a list of listeners");
    if (calls.size() > kMaxListeners)
        Fail(file, where, "more than " + std::to_string(kMaxListeners) + " listeners");
    json stored = json::array();
    for (size_t i = 0; i < calls.size(); ++i)
    {
        const json& call = calls[i];
        const std::string at = where + " [" + std::to_string(i) + "]";
        if (!call.is_object())
            Fail(file, at, "must be a listener: {\"call\": \"<object path>:<script class>.<method>\"}");
        CheckKeys(call, {"call", "string", "int", "float", "bool", "object", "dynamic"}, file, at);
        const std::string text = GetString(call, "call", file, at);
        // Both marks are searched from the end, so the object path may itself contain colons or
        // dots. In "Menu/Button:Door.Open" the colon is at 11 and the dot at 16.
        const size_t colon = text.rfind(':');
        const size_t dot = text.rfind('.');
        // The dot must lie at least two places after the colon, which leaves room for a class name
        // of one letter; the other tests refuse an empty path and an empty method.
        if (colon == std::string::npos || colon == 0 || dot == std::string::npos || dot < colon + 2 ||
            dot + 1 == text.size())
            Fail(file, at, "the call " + Quoted(text) + " must be \"<object path>:<script class>.<method>\"");
        // The stored modes of the events' listeners, argument by argument.
        const std::pair<const char*, int> kinds[] = {
            {"object", 2}, {"int", 3}, {"float", 4}, {"string", 5}, {"bool", 6},
        };
        // Mode 1 is a listener without an argument, and it doubles below as the sign that no
        // argument has been seen yet.
        int mode = 1;
        json arguments = json::object();
        for (const auto& kind : kinds)
        {
            auto argument = call.find(kind.first);
            if (argument == call.end())
                continue;
            if (mode != 1)
                Fail(file, at, "a listener takes at most one argument");
            mode = kind.second;
            // Indexed by the mode, so this list and the numbers in kinds must change together:
            // {"int": 5} has mode 3 and is stored as "intArgument": 5. The first two places are
            // empty because modes 0 and 1 carry no argument.
            const char* stored[] = {
                "", "", "objectArgument", "intArgument", "floatArgument", "stringArgument", "boolArgument"};
            arguments[stored[mode]] = *argument;
            // An object argument's listener is found by the argument's type:
            // the class its reference names.
            if (mode == 2)
            {
                // A value that is not a string becomes empty text, which has no colon and so gets
                // the same message as a malformed reference.
                const std::string reference = argument->is_string() ? argument->get<std::string>() : std::string();
                const size_t named = reference.rfind(':');
                if (named == std::string::npos || named + 1 == reference.size())
                    Fail(file, at, "the argument 'object' must be \"<object path>:<class>\"");
                const std::string className = reference.substr(named + 1);
                ScriptingClass* ui = FindUIScriptClass(className);
                // An interface class is stored with its namespace, so Image found in
                // VantuEngine.UI becomes "VantuEngine.UI.Image"; any other class keeps the name as
                // written.
                arguments["objectArgumentAssemblyTypeName"] =
                    ui != nullptr ? std::string(ScriptingClassGetNamespace(ui)) + "." + className : className;
            }
        }
        // A dynamic listener takes the value the event raises with.
        if (call.contains("dynamic"))
        {
            // A false 'dynamic' is refused rather than ignored, and the mode must still be 1
            // because a listener cannot take both the event's value and a fixed one.
            if (!call["dynamic"].is_boolean() || !call["dynamic"].get<bool>() || mode != 1)
                Fail(file, at, "'dynamic' is true, on a listener without an argument of its own");
            mode = 0;
        }
        // The split is at the last dot: "Menu/Button:Door.Open" gives the target
        // "Menu/Button:Door" and the method "Open".
        stored.push_back({{"target", text.substr(0, dot)},
                          {"methodName", text.substr(dot + 1)},
                          {"mode", mode},
                          {"arguments", arguments}});
    }
    return {{"persistentCalls", {{"calls", stored}}}};
}

// Both the file name and the class must match, so resources of different classes may share a name.
// The answer 0 means that there is no such resource.
int64_t FindBuiltinResource(const std::string& name, const char* className)
{
    size_t count = 0;
    const BuiltinResourceDescription* list = GetBuiltinResourceList(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (name == list[i].fileName && std::strcmp(className, list[i].className) == 0)
            return list[i].localIdentifier;
    }
    return 0;
}

// Paints the shapes into a pixel buffer, uploads it as a texture and wraps that in a sprite
// covering the whole picture. The sprite is the asset and the texture its companion; both are
// handed to the caller. All shapes are checked and drawn before either object is produced, so a
// bad description leaves no half-made objects behind.
MadeAsset MakeSpriteAsset(const AssetContext& context)
{
    const json& entry = context.entry;
    const std::string& file = context.file;
    const std::string& where = context.where;
    CheckKeys(entry, {"name", "size", "shapes"}, file, where);
    const int size = GetCount(entry, "size", 64, 1, kMaxSpriteSize, file, where);
    auto shapes = entry.find("shapes");
    if (shapes == entry.end() || !shapes->is_array() || shapes->empty())
        Fail(file, where, "the field 'shapes' must list the picture's shapes");
    if (shapes->size() > kMaxSpriteShapes)
        Fail(file, where, "more than " + std::to_string(kMaxSpriteShapes) + " shapes");
    // Each shape covers the pixels whose centres lie inside it, later shapes
    // over earlier ones; coordinates run from 0 to 1 up from the lower left.
    std::vector<ColorRGBA32> pixels((size_t)size * (size_t)size, ColorRGBA32(0, 0, 0, 0));
    for (size_t s = 0; s < shapes->size(); ++s)
    {
        const json& shape = (*shapes)[s];
        const std::string at = where + " shapes[" + std::to_string(s) + "]";
        if (!shape.is_object())
            Fail(file, at, "must be an object");
        const std::string kind = GetString(shape, "shape", file, at);
        if (kind == "box")
            CheckKeys(shape, {"shape", "from", "to", "colour"}, file, at);
        else if (kind == "disc")
            CheckKeys(shape, {"shape", "centre", "radius", "inner", "colour"}, file, at);
        else
            Fail(file, at, "unknown shape " + Quoted(kind) + " (box, disc)");
        if (!shape.contains("colour"))
            Fail(file, at, "the field 'colour' is missing");
        const ColorRGBA32 colour = GetColour(shape["colour"], file, at, "colour");
        Vector2f low(0, 0), high(0, 0), centre(0, 0);
        float radius = 0, inner = 0;
        const char* needed = kind == "box" ? "from" : "centre";
        // Presence is tested first because indexing a constant JSON object with a missing key is
        // undefined in the library; the same holds for 'colour', 'to' and 'radius'.
        if (!shape.contains(needed))
            Fail(file, at, std::string("the field '") + needed + "' is missing");
        if (kind == "box")
        {
            if (!shape.contains("to"))
                Fail(file, at, "the field 'to' is missing");
            low = GetPair(shape["from"], file, at, "from");
            high = GetPair(shape["to"], file, at, "to");
        }
        else
        {
            centre = GetPair(shape["centre"], file, at, "centre");
            if (!shape.contains("radius"))
                Fail(file, at, "the field 'radius' is missing");
            radius = GetFinite(shape["radius"], file, at, "radius");
            inner = shape.contains("inner") ? GetFinite(shape["inner"], file, at, "inner") : 0.0f;
        }
        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                // Pixel centres in the unit square: at size 4 they are 0.125, 0.375, 0.625 and
                // 0.875, so a box from 0.25 to 0.75 covers the middle two pixels on each axis.
                const float u = ((float)x + 0.5f) / (float)size, v = ((float)y + 0.5f) / (float)size;
                bool inside;
                if (kind == "box")
                {
                    inside = u >= low.x && u <= high.x && v >= low.y && v <= high.y;
                }
                else
                {
                    const float d2 = (u - centre.x) * (u - centre.x) + (v - centre.y) * (v - centre.y);
                    // Squared distances save the root. With radius 0.4 and inner 0.2, a pixel 0.3
                    // from the centre gives 0.09, which lies between 0.04 and 0.16, so it belongs
                    // to the ring. An inner radius of 0 leaves a full disc.
                    inside = d2 <= radius * radius && d2 >= inner * inner;
                }
                // The colour replaces the pixel, alpha included, and is not blended: a clear shape
                // cuts a hole in those before it.
                if (inside)
                    pixels[(size_t)y * (size_t)size + (size_t)x] = colour;
            }
        }
    }
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    // No mipmap flag is given, so the single level uploaded next is the whole texture.
    texture->InitTexture(size, size, kTexFormatRGBA32, 0);
    texture->SetPixels32(0, pixels.data(), (int)pixels.size());
    // The name is read without a check of its own, so the entry must arrive with a string there.
    texture->SetName(entry["name"].get<std::string>().c_str());
    Sprite* sprite = static_cast<Sprite*>(Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Reset();
    const Rectf whole{0, 0, (float)size, (float)size};
    SpriteRenderData& data = sprite->GetWritableRenderData();
    // The sprite refers to its texture by instance ID, which is why the texture is produced first.
    data.texture = PPtr<Texture2D>(texture->GetInstanceID());
    data.textureRect = whole;
    sprite->SetRect(whole);
    sprite->SetOffset(Vector2f(0, 0));
    // At 100 pixels to a unit, a sprite of 64 pixels is 0.64 units wide.
    sprite->SetPixelsToUnits(100.0f);
    MadeAsset made;
    made.asset = sprite;
    // The sprite holds only a reference, so the texture must be passed on as well for the caller
    // to store it and later destroy it.
    made.companions.push_back(texture);
    return made;
}
}  // namespace ContentWriter
