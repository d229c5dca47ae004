#pragma once

// The script runtime's side of the object code's IScriptingComponents (script
// behaviours' classes and scripts for adding, cloning and destroying
// components) and of the persistent manager's IScriptBinding (a behaviour
// produced from a file is bound to its script before its data is read), with
// the physics module's collision converter and the animation binding of
// m_Enabled. Installed once the script assemblies are open.
void InstallScriptingComponentHooks();
void RemoveScriptingComponentHooks();
