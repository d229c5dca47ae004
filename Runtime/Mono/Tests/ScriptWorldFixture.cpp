/*
 * Builds a play-mode world around each test, steps it one frame at a time and calls into the
 * fixture scripts. SetUp puts its own time and delayed-call managers in the global slots and
 * TearDown restores the earlier ones, so tests can follow each other in one process. Scripts write
 * to a single log that Take reads out, which is how Frame can tell the passes apart.
 */
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"

void ScriptWorldTest::SetUp()
{
    ASSERT_TRUE(StartSharedScriptingRuntime());
    m_PreviousTime = GetManagerFromTable(kTimeManagerSlot);
    m_PreviousCalls = GetManagerFromTable(kDelayedCallManagerSlot);
    m_Time = MakeLiveObject<TimeManager>();
    SetManagerSlot(kTimeManagerSlot, m_Time);
    LoadTimeSettings(*m_Time, 0.02f, 1.0f, 1.0f);
    m_Time->Update();
    m_Calls = MakeLiveObject<DelayedCallManager>();
    SetManagerSlot(kDelayedCallManagerSlot, m_Calls);
    m_PreviousPlaying = IsRuntimePlaying();
    SetIsRuntimePlaying(true);
    // Throws away lines left in the log by earlier work, so the test's first take holds only its
    // own.
    Take();
}

void ScriptWorldTest::TearDown()
{
    // Ids are kept instead of pointers because a test may destroy an object itself; an id that no
    // longer resolves is passed over.
    for (int id : m_GameObjects)
    {
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectHighLevel(object, true);
    }
    // Pending calls get their clean-ups before the managers go.
    m_Calls->ClearAll();
    SetIsRuntimePlaying(m_PreviousPlaying);
    // The slots get their former managers back before these two are destroyed, so no slot is left
    // pointing at a dead object.
    SetManagerSlot(kDelayedCallManagerSlot, m_PreviousCalls);
    SetManagerSlot(kTimeManagerSlot, m_PreviousTime);
    DestroySingleObject(m_Calls);
    DestroySingleObject(m_Time);
    Take();
}

std::string ScriptWorldTest::Take()
{
    ScriptingException* exception = nullptr;
    ScriptingInvocation take(FixtureMethod("CallLog", "Take"));
    ScriptingObject* text = take.Invoke(&exception);
    return ScriptingStringToUTF8(text);
}

std::string ScriptWorldTest::Frame()
{
    std::string log;
    // Takes what was logged since the previous pass and labels it. If scripts log "A" in the
    // update pass and "B" in the late one, the frame gives "U:A L:B"; silent passes add neither
    // label nor space.
    auto pass = [&](const char* name)
    {
        std::string taken = Take();
        if (taken.empty())
            return;
        log += (log.empty() ? "" : " ") + std::string(name) + ":" + taken;
    };
    // The clock has to move before the time manager updates, or the frame would see no time pass.
    m_Clock.Advance(0.02);
    m_Time->Update();
    m_Calls->Update(DelayedCallManager::kRunStartupFrame);
    pass("I");
    GetFixedBehaviourManager().Update();
    m_Calls->Update(DelayedCallManager::kRunFixedFrameRate);
    pass("F");
    GetBehaviourManager().Update();
    m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    pass("U");
    GetLateBehaviourManager().Update();
    // The same kind of delayed call is run a second time, so what it logs after the late updates
    // is filed under L, not U.
    m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    pass("L");
    m_Calls->Update(DelayedCallManager::kEndOfFrame);
    pass("E");
    return log;
}

Vantu::GameObject* ScriptWorldTest::MakeGameObject(const char* name, bool active, Vantu::GameObject* parent)
{
    Vantu::GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
    m_GameObjects.push_back(gameObject->GetInstanceID());
    if (parent != nullptr)
        gameObject->GetTransform()->SetParent(parent->GetTransform(), false);
    if (!active)
        gameObject->SetActive(false);
    return gameObject;
}

ScriptBehaviour* ScriptWorldTest::AddScript(Vantu::GameObject& gameObject, const char* className)
{
    std::string error;
    Vantu::Component* added = AddComponent(gameObject, ClassID(ScriptBehaviour), FixtureClass(className), &error);
    // EXPECT does not end the test, so after a failed add the caller still gets null back.
    EXPECT_TRUE(added != nullptr) << error;
    return static_cast<ScriptBehaviour*>(added);
}

ScriptingObject* ScriptWorldTest::CallScript(ScriptBehaviour& behaviour, const char* method,
                                             ScriptingException** exception, const char* stringArgument)
{
    ScriptingInvocation invocation(ScriptingClassFindMethod(behaviour.GetClass(), method, -1, 0));
    invocation.object = behaviour.GetInstance();
    invocation.logException = false;
    // A null string adds no argument at all, so this helper cannot pass a null string to a script
    // method.
    if (stringArgument != nullptr)
        invocation.arguments.AddString(stringArgument);
    return invocation.Invoke(exception);
}

bool ScriptWorldTest::CallScriptReturnsTrue(ScriptBehaviour& behaviour, const char* method, const char* stringArgument)
{
    ScriptingException* exception = nullptr;
    ScriptingObject* result = CallScript(behaviour, method, &exception, stringArgument);
    EXPECT_EQ(exception, nullptr) << method;
    // A script bool arrives boxed, so its byte is read after unboxing. A null result gives false
    // without reaching the unbox.
    return result != nullptr && *static_cast<const uint8_t*>(ScriptingObjectUnbox(result)) != 0;
}

bool LogContains(const LogEntryRecorder& log, const std::string& text, int mode)
{
    for (const LogEntryRecorder::Entry& entry : log.Entries())
    {
        // With mode 0 the bit test holds for any entry, and the text alone decides.
        if (entry.text.find(text) != std::string::npos && (entry.mode & mode) == mode)
            return true;
    }
    return false;
}
