#pragma once

#include "Runtime/Mono/Tests/ScriptWorldFixture.h"

// The world of the GUI's C# tests: the script world with a GUI manager, whose
// pass state the tests enter and leave, and whose events they fill, through
// the internal calls of "IMGUITests.World".
class IMGUIScriptWorldTest : public ScriptWorldTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};
