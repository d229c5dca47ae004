#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"

namespace
{
// What ran, in order: "name" for a callback, "~name" for a clean-up.
std::vector<std::string>* g_Log = nullptr;

struct CallTag
{
    std::string name;
    DelayedCallManager* manager = nullptr;
    std::function<void()> action;
};

void Record(Object*, void* userData)
{
    CallTag* tag = static_cast<CallTag*>(userData);
    g_Log->push_back(tag->name);
    if (tag->action)
        tag->action();
}

void OtherCallback(Object* object, void* userData)
{
    Record(object, userData);
}

void RecordCleanup(void* userData)
{
    g_Log->push_back("~" + static_cast<CallTag*>(userData)->name);
}

bool MatchName(void* userData, void* matchData)
{
    return static_cast<CallTag*>(userData)->name == static_cast<const char*>(matchData);
}

class ManagersDelayedCallManager : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Log = &m_Log;
        TimeManager* time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, time);
        // Frames of up to a second advance time one to one.
        LoadTimeSettings(*time, 0.02f, 1.0f, 1.0f);
        time->Update();
        m_Manager = MakeLiveObject<DelayedCallManager>();
        m_ManagerID = m_Manager->GetInstanceID();
        m_Target = MakeLiveObject<EditorExtension>();
    }
    void TearDown() override
    {
        // Calls still pending get their clean-ups while the log exists.
        DestroyObjectByInstanceID(m_ManagerID);
        DestroySingleObject(m_Target);
        g_Log = nullptr;
    }

    // Advances the frame clock by seconds (the first call advances by 0.02).
    void Frame(double seconds)
    {
        m_Clock.Advance(seconds);
        GetTimeManager().Update();
    }
    CallTag* Tag(const std::string& name)
    {
        m_Tags.push_back(CallTag{name, m_Manager, nullptr});
        return &m_Tags.back();
    }
    void Call(const std::string& name, int mode, float delay, float repeatRate = 0,
              DelayedCallManager::Callback callback = Record)
    {
        m_Manager->CallDelayed(callback, m_Target->GetInstanceID(), Tag(name), RecordCleanup, mode, delay, repeatRate);
    }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(m_Log);
        return log;
    }

    ManagerTableScope m_Scope;
    ManualRealClock m_Clock;
    std::vector<std::string> m_Log;
    std::deque<CallTag> m_Tags;
    DelayedCallManager* m_Manager = nullptr;
    int m_ManagerID = 0;
    EditorExtension* m_Target = nullptr;
};

TEST_F(ManagersDelayedCallManager, DueCallsRunInTimeOrderThenSchedulingOrder)
{
    // Calls whose time is not a number, at once or after a first run, never
    // come due and hold back no other.
    Call("not a number", 2, NAN);
    Call("late", 2, 0.5f);
    Call("a", 2, 0.1f);
    Call("b", 2, 0.1f);
    Call("never", 2, 5.0f);
    Call("now", 2, -1.0f);
    Call("rate not a number", 2, -1.0f, NAN);
    m_Manager->Update(2);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"now", "~now", "rate not a number"}));
    Frame(0.3);  // time 0.02
    Frame(0.3);
    m_Manager->Update(2);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a", "~a", "b", "~b"}));
    Frame(0.3);
    m_Manager->Update(2);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"late", "~late"}));
}

TEST_F(ManagersDelayedCallManager, APassRunsOnlyCallsSharingABitWithItsMask)
{
    struct Case
    {
        int mode;
        int mask;
        bool runs;
    };
    const Case cases[] = {
        {1, 2, false},  {3, 2, true},   {3, 1, true},   {67, 1, true},  {4, 4, true},
        {32, 2, false}, {32, 32, true}, {16, 16, true}, {64, 2, false},
    };
    for (const Case& c : cases)
    {
        Call("call", c.mode, -1.0f);
        m_Manager->Update(c.mask);
        EXPECT_EQ(TakeLog().size(), c.runs ? 2u : 0u) << "mode " << c.mode << " mask " << c.mask;
        m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), Record, nullptr, nullptr);
        TakeLog();
    }
}

TEST_F(ManagersDelayedCallManager, CallsScheduledDuringAPassWaitForALaterOne)
{
    // The inner call sorts after "later", so the pass reaches it and must
    // pass it by.
    CallTag* outer = Tag("outer");
    outer->action = [this] { Call("inner", 2, 0.0f); };
    m_Manager->CallDelayed(Record, m_Target->GetInstanceID(), outer, nullptr, 2, -1.0f, 0.0f);
    Call("later", 2, -0.5f);
    m_Manager->Update(2);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"outer", "later", "~later"}));
    m_Manager->Update(2);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"inner", "~inner"}));

    // Not before the next frame, whatever its time.
    Call("next frame", 10, 0.0f);
    m_Manager->Update(2);
    EXPECT_TRUE(TakeLog().empty());
    Frame(0.0);
    m_Manager->Update(2);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"next frame", "~next frame"}));
}

TEST_F(ManagersDelayedCallManager, TheModeChoosesTheClockOfTheDueTime)
{
    Frame(0.0);
    Frame(0.5);
    TimeManager& time = GetTimeManager();
    // The frame clock has run ahead of the fixed-step clock, which no fixed
    // step has moved: a delay counted from the fixed clock is due now, one
    // counted from the frame clock is not.
    const float delay = 0.3f;
    ASSERT_LE(time.GetFixedCurTime() + delay, time.GetCurTime());
    ASSERT_GT(time.GetDynamicCurTime() + delay, time.GetCurTime());
    const struct
    {
        int mode;
        bool runs;
    } cases[] = {
        {1, true},   // the fixed-step clock
        {2, false},  // the frame clock
        {3, true},   // the earlier of the two
        {4, false},  // neither: the running phase's clock, here the frame's
    };
    for (const auto& c : cases)
    {
        Call("call", c.mode, delay);
        m_Manager->Update(7);
        EXPECT_EQ(TakeLog().size(), c.runs ? 2u : 0u) << "mode " << c.mode;
        m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), Record, nullptr, nullptr);
        TakeLog();
    }
}

TEST_F(ManagersDelayedCallManager, ARepeatingNextFrameCallRunsOncePerFrame)
{
    // A negative rate keeps it due; only the frame condition holds it back.
    Call("wait", 10, 0.0f, -1.0f);
    std::vector<size_t> runs;
    for (int frame = 0; frame < 3; ++frame)
    {
        m_Manager->Update(2);
        runs.push_back(TakeLog().size());
        m_Manager->Update(2);
        runs.push_back(TakeLog().size());
        Frame(0.1);
    }
    EXPECT_EQ(runs, (std::vector<size_t>{0, 0, 1, 0, 1, 0}));
}

TEST_F(ManagersDelayedCallManager, RepeatingCallsRunAtTheirRateUntilCancelledOrTheirObjectDies)
{
    Call("repeat", 2, 1.0f, 0.5f);
    std::vector<int> runsPerFrame;
    Frame(0.0);  // time 0.02
    for (int i = 0; i < 6; ++i)
    {
        Frame(0.26);
        m_Manager->Update(2);
        runsPerFrame.push_back((int)TakeLog().size());
    }
    // Time 0.28, 0.54, 0.80, 1.06 (runs at 1), 1.32, 1.58 (runs at 1.5).
    EXPECT_EQ(runsPerFrame, (std::vector<int>{0, 0, 0, 1, 0, 1}));
    m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), Record, nullptr, nullptr);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"~repeat"});
    Frame(1.0);
    m_Manager->Update(2);
    EXPECT_TRUE(TakeLog().empty());

    // A repeating call overdue by several periods runs once per pass.
    Call("dies", 2, 0.0f, 0.1f);
    Frame(1.0);
    m_Manager->Update(2);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"dies"});
    DestroySingleObject(m_Target);
    m_Target = MakeLiveObject<EditorExtension>();
    Frame(1.0);
    m_Manager->Update(2);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"~dies"});
}

TEST_F(ManagersDelayedCallManager, CancellingRemovesOnlyMatchingCallsAndRunsTheirCleanups)
{
    Call("keep", 2, 1.0f);
    Call("drop", 2, 1.0f);
    Call("other", 2, 1.0f, 0.0f, OtherCallback);
    m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), Record, MatchName, (void*)"nothing");
    m_Manager->CancelCallDelayed(m_Target->GetInstanceID() - 2, Record, nullptr, nullptr);
    EXPECT_TRUE(TakeLog().empty());
    m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), Record, MatchName, (void*)"drop");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"~drop"});
    m_Manager->CancelCallDelayed2(m_Target->GetInstanceID(), OtherCallback, Record);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"~keep", "~other"}));

    // A callback may cancel the call the pass would visit next.
    CallTag* first = Tag("first");
    first->action = [this]
    { m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), OtherCallback, nullptr, nullptr); };
    m_Manager->CallDelayed(Record, m_Target->GetInstanceID(), first, RecordCleanup, 2, -1.0f, 0.0f);
    Call("second", 2, -1.0f, 0.0f, OtherCallback);
    Call("third", 2, -1.0f);
    m_Manager->Update(2);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"first", "~second", "~first", "third", "~third"}));
}

TEST_F(ManagersDelayedCallManager, DestroyingTheManagerRunsOnlyDelayedDestructionsOnLiveObjects)
{
    Call("destroy later", 67, 10.0f);
    Call("invoke", 3, 10.0f);
    m_Manager->CallDelayed(Record, m_Target->GetInstanceID() - 2, Tag("gone"), RecordCleanup, 67, 10.0f, 0.0f);
    SetManagerSlot(kDelayedCallManagerSlot, m_Manager);
    DestroySingleObject(m_Manager);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"destroy later", "~destroy later", "~invoke", "~gone"}));
    EXPECT_FALSE(HasManagerInSlot(kDelayedCallManagerSlot));
}
}  // namespace

// Calls made after earlier ones ran or were cancelled take over their freed
// entries, more of them than the manager keeps: the order and each call's
// own data still hold, round after round.
TEST_F(ManagersDelayedCallManager, CallsReusingFreedEntriesKeepTheirOrderAndData)
{
    const int kCalls = 300;
    for (int round = 0; round < 3; ++round)
    {
        std::vector<std::string> expected;
        // Scheduled from the latest down, every third one cancelled.
        for (int i = kCalls; i-- > 0;)
            Call(std::to_string(round) + ":" + std::to_string(i) + (i % 3 == 0 ? "x" : ""), 2, -1.0f + i * 1e-3f);
        for (int i = 0; i < kCalls; i += 3)
        {
            std::string name = std::to_string(round) + ":" + std::to_string(i) + "x";
            m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), Record, MatchName, (void*)name.c_str());
            expected.push_back("~" + name);
        }
        for (int i = 0; i < kCalls; ++i)
        {
            if (i % 3 == 0)
                continue;
            std::string name = std::to_string(round) + ":" + std::to_string(i);
            expected.push_back(name);
            expected.push_back("~" + name);
        }
        m_Manager->Update(2);
        EXPECT_EQ(TakeLog(), expected) << round;
    }
}
