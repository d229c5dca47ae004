#pragma once

// The script runtime's side of the object code's IScriptingComponents (script
// behaviours' classes and scripts for adding, cloning and destroying
// components) and of the persistent manager's IScriptBinding (a behaviour
// produced from a file is bound to its script before its data is read).
// Installed once the script assemblies are open.
void InstallScriptingComponentHooks();
void RemoveScriptingComponentHooks();
