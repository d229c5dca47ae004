#pragma once

namespace Shadrel
{
class SubProgram;
}

// Sub-programs belong to the shader area above the device; devices free
// them (in DestroySubProgram, on the render thread when threaded) through
// the function the shader area registers here.
typedef void (*SubProgramDeleter)(Shadrel::SubProgram* subProgram);
void SetSubProgramDeleter(SubProgramDeleter deleter);
// Runs the registered function; without one the record is left alone.
void DeleteSubProgramRecord(Shadrel::SubProgram* subProgram);
