#pragma once

// Fills the player loop's mouse-event services: the build settings say
// whether scripts use mouse events, and the scripting API sends them.
void InstallMouseEventServices();
