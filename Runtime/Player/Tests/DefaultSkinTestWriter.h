#pragma once

#include <functional>
#include <string>
#include <vector>

class GUIStyle;
class Object;

// The default skin's images: one per "GameSkin/..." texture of the built-in
// list, drawn here as small nine-slice frames (a one-pixel rim around a fill
// whose colour tells the state apart), so the built-in data owes nothing to
// outside art.
bool FillDefaultSkinTexture(Object& texture, const char* fileName);

// The default skin's style of that name ("button", "textfield"), its
// backgrounds the instance ids textureID gives for their file names. False,
// leaving the style as it was, for a name the skin has no style of.
bool MakeDefaultSkinStyle(const char* name, const std::function<int(const char*)>& textureID, GUIStyle& style);

// Makes the built-in skin behaviour a "GUISkin" with the default styles, their
// offsets, alignments, colours and backgrounds, and the built-in font. The
// objects are the built-in list's, in its order. Needs the script runtime
// with the engine assembly; without it the skin stays an empty behaviour and
// the scripts make their plain skin. Returns whether the skin was made.
bool MakeDefaultSkinObjects(std::vector<Object*>& objects, const std::vector<std::string>& fileNames);

// Makes the behaviour a "GUISkin" of the default styles (the script naming
// the class is made for it and returned, null without the script runtime),
// their backgrounds the instance ids textureID gives for the default
// images' file names ("GameSkin/button.png"), and the font given (null:
// none, so the styles draw with the built-in font).
class ScriptAsset;
class ScriptBehaviour;
ScriptAsset* MakeSkinBehaviour(ScriptBehaviour& skin, const std::function<int(const char*)>& textureID, Object* font);

// The style in the skin's field of that name ("m_button"), null when none.
GUIStyle* GetSkinStyle(ScriptBehaviour& skin, const char* field);

// The file names of the default skin's images, and its style fields.
std::vector<std::string> GetDefaultSkinImageNames();
std::vector<std::string> GetDefaultSkinStyleFields();
