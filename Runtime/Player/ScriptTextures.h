#pragma once

#include <cstdint>

class Texture2D;

// A run-time texture as script code makes one; null (and nothing left
// behind) when the size or format is refused. The caller binds and loads it.
Texture2D* CreateScriptTexture2D(int width, int height, int format, bool mipmap, bool linear, intptr_t nativeTex);
