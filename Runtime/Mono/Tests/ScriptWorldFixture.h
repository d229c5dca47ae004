#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

class DelayedCallManager;
class TimeManager;

// A small play-mode world for script behaviours: the shared script runtime, a
// time manager on a hand-moved clock, a delayed-call manager, and frames run
// in the player loop's order of passes.
class ScriptWorldTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame: the delayed-call pass after input (I), one fixed update
    // list and its pass (F; the fixed clock stands still), the update list and its pass (U), the late
    // update list and its pass (L), and the end-of-frame pass (E). Gives
    // what scripts logged, by pass: "I:... F:... U:... L:... E:...",
    // empty passes left out.
    std::string Frame();
    // What scripts logged since the last take.
    std::string Take();

    Vantu::GameObject* MakeGameObject(const char* name, bool active = true, Vantu::GameObject* parent = nullptr);
    ScriptBehaviour* AddScript(Vantu::GameObject& gameObject, const char* className);
    // Calls an instance method of the behaviour's script with the arguments
    // already added; the exception, when one was thrown, is returned.
    ScriptingObject* CallScript(ScriptBehaviour& behaviour, const char* method, ScriptingException** exception,
                                const char* stringArgument = nullptr);
    bool CallScriptReturnsTrue(ScriptBehaviour& behaviour, const char* method, const char* stringArgument);

    ManualRealClock m_Clock;
    DelayedCallManager* m_Calls = nullptr;
    TimeManager* m_Time = nullptr;
    Object* m_PreviousTime = nullptr;
    Object* m_PreviousCalls = nullptr;
    bool m_PreviousPlaying = true;
    std::vector<int> m_GameObjects;
};

// Whether an entry holds the text and carries every bit of the mode.
bool LogContains(const LogEntryRecorder& log, const std::string& text, int mode);
