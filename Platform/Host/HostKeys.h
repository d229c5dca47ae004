#pragma once

namespace Host
{
// The engine's key code (1-322, the key-name table's numbering) of an SDL key
// symbol; 0 for a key the engine has no code for.
int KeyCodeFromSDLKey(int sdlKey);
}  // namespace Host
