#pragma once

// The script runtime's side of the animator's state machine behaviour
// messages: a behaviour reference resolves to a script behaviour, and a
// message runs the script's method with the animator's wrapper, the state
// record and the layer (or the state machine's path hash). Installed with the
// other script hooks once the script assemblies are open.
void InstallStateMachineBehaviourInvoker();
void RemoveStateMachineBehaviourInvoker();
