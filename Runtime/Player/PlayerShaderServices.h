#pragma once

// The shader asset's services and the built-in shaders from the player's
// built-in resources: registered once the resources are set up, removed at
// shutdown.
void RegisterPlayerShaderServices();
void UnregisterPlayerShaderServices();
