#pragma once

namespace Shadrel
{
// True when the renderer has a platform text, the list is given and does not
// contain that text: the parser then drops the SubProgram block.
bool IsOtherPlatform(int renderer, const char* platformList);
}  // namespace Shadrel
