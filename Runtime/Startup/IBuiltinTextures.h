#pragma once

// Made by the textures module once the graphics device exists; the
// render-settings class's post-initialise step asks for them.
class IBuiltinTextures
{
public:
    virtual ~IBuiltinTextures() = default;
    virtual void CreateBuiltinTextures() = 0;
};
