#pragma once

// The shader asset's services, the built-in shaders and the built-in
// resources' instance ids from the player's built-in resources: registered
// once the resources are set up, removed at shutdown.
void RegisterPlayerShaderServices();
void UnregisterPlayerShaderServices();
