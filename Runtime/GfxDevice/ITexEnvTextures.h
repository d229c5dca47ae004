#pragma once

namespace Shadrel
{
struct TexEnv;

// Textures keep a list of the slots that show them, and live in a higher
// area: a slot that goes away while still listed (a device's built-in slots
// when the device is destroyed) leaves that list through this. The textures
// register it; without it no slot is ever listed.
class ITexEnvTextures
{
public:
    virtual ~ITexEnvTextures() = default;
    virtual void DetachTexture(TexEnv& slot) = 0;
};
}  // namespace Shadrel
