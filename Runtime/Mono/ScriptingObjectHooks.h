#pragma once

// The script runtime's side of the object code's IScriptingObjects: strong
// handles for wrappers and the two wrapper fields. Installed in the module
// interface registry while the runtime runs.
void InstallScriptingObjectHooks();
void RemoveScriptingObjectHooks();
