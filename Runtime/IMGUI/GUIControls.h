#pragma once

#include "Runtime/GameObjects/RectTransform.h"

class GUIStyle;
class GUIState;
struct GUIContent;

// The native halves of the label, the button and the toggle.
namespace IMGUI
{
void DoLabel(GUIState& state, const Rectf& position, const GUIContent& content, const GUIStyle& style);
// True on the press's release inside the rectangle, or on space with the keyboard.
bool DoButton(GUIState& state, const Rectf& position, const GUIContent& content, const GUIStyle& style);
// The new value: flipped where the button would answer true.
bool DoToggle(GUIState& state, const Rectf& position, int controlID, bool value, const GUIContent& content,
              const GUIStyle& style);
}  // namespace IMGUI
