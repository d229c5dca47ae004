/*
 * Holds one function pointer for all callers; registering again replaces it, and null turns
 * deletion off.
 */
#include "Runtime/GfxDevice/SubProgramDeleter.h"

namespace
{
SubProgramDeleter s_Deleter = nullptr;
}

void SetSubProgramDeleter(SubProgramDeleter deleter)
{
    s_Deleter = deleter;
}

void DeleteSubProgramRecord(Shadrel::SubProgram* subProgram)
{
    if (subProgram != nullptr && s_Deleter != nullptr)
        s_Deleter(subProgram);
}
