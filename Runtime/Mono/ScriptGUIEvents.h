#pragma once

// The GUI manager's passes over the script components that have OnGUI.

// Hands one event of the type to the components with OnGUI in the order they
// joined: those without GUI layout at once (until one uses the event), then a
// layout pass over the others, then either the input pass (frontToBack: in
// order, until a call uses the event) or the repaint pass (all of them, last
// first, so the first drawn ends on top). Gives the event's type at the end,
// 12 when a control used it; without a GUI manager, the type unchanged.
int DispatchGUIEventToScripts(int eventType, bool frontToBack);
// The frame's repaint pass: one Repaint event, back to front.
void RepaintScriptGUI();
