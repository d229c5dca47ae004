#pragma once

// What a device that lost its API state rebuilds, answered by the texture,
// shader and render-texture areas: registered with the player's other
// graphics services, removed at shutdown.
void RegisterPlayerGfxResources();
void UnregisterPlayerGfxResources();
