/*
 * Runs the network manager's connection test against a tester server on loopback and checks the
 * result it ends with. The fixture puts its own manager in the network manager slot, points it at
 * the tester and services the tester from the harness pump, so answers arrive while a test pumps.
 * A case sets up the tester's answer, starts the test and then pumps to its result. The wall clock
 * is moved by hand, so the timeout needs no real waiting.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/Tests/NetworkServerTestSupport.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"

namespace
{
class NetworkConnectionTester : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The slot outlives the fixture, so its occupant is kept and TearDown puts it back.
        m_Previous = GetManagerFromTable(kNetworkManagerSlot);
        SetManagerSlot(kNetworkManagerSlot, &m_Manager);
        m_Manager.SetConnectionTesterEndpoint("127.0.0.1", m_Tester.Port());
        m_Harness.AddService([this] { m_Tester.Service(); });
        NetworkHarness::s_WallClock = 1000.0;
    }
    void TearDown() override { SetManagerSlot(kNetworkManagerSlot, m_Previous); }
    // Pumps until the test ended, and answers its result.
    int Finish()
    {
        m_Harness.Pump([&] { return m_Manager.GetLastConnectionTestResult() != kTesterUndetermined; });
        return m_Manager.GetLastConnectionTestResult();
    }

    NetworkLogCapture m_Log;
    NetworkHarness m_Harness;
    TestConnectionTesterServer m_Tester;
    // Comes from m_Harness, which therefore has to be declared first.
    NetworkManager& m_Manager = m_Harness.MakeManager();
    Object* m_Previous = nullptr;
};

TEST_F(NetworkConnectionTester, NATTypesMapToTheirStatuses)
{
    const struct
    {
        int natType;
        int status;
    } cases[] = {{0, 2}, {1, 7}, {2, 8}, {3, 5}, {4, 6}, {9, -2}};
    for (const auto& c : cases)
    {
        m_Tester.m_NatType = c.natType;
        EXPECT_EQ(m_Manager.TestConnection(true, true), kTesterUndetermined);
        EXPECT_EQ(Finish(), c.status) << c.natType;
        EXPECT_EQ(m_Manager.GetConnectionTester()->GetTestMode(), 0);
    }
    // Only type 9 has no status of its own, hence one error line for the six rounds.
    EXPECT_EQ(m_Log.Count("error: Connection Tester returned invalid NAT type."), 1);
}

TEST_F(NetworkConnectionTester, TheListenPortIsReachedOrReportedBlocked)
{
    ASSERT_EQ(m_Manager.InitializeServer(2, 0, false), 0);
    EXPECT_EQ(m_Manager.TestConnection(false, false), kTesterUndetermined);
    EXPECT_EQ(Finish(), kTesterReachable);
    EXPECT_EQ(m_Tester.m_RequestedPort, m_Manager.GetPort());

    m_Tester.m_Blocked = true;
    m_Manager.TestConnection(false, true);
    EXPECT_EQ(Finish(), kTesterPortBlocked);
}

TEST_F(NetworkConnectionTester, ATestWithoutAnswerTimesOutAfterSixtySeconds)
{
    m_Tester.m_Silent = true;
    m_Manager.TestConnection(true, true);
    m_Harness.PumpFrames(20);
    EXPECT_EQ(m_Manager.GetLastConnectionTestResult(), kTesterUndetermined);
    // A running test does not restart unless forced.
    NetworkHarness::s_WallClock += 30;
    EXPECT_EQ(m_Manager.TestConnection(true, false), kTesterUndetermined);
    // 61 seconds after the start. Had the unforced call above restarted the test, only 31 would
    // have passed and the result would still be undetermined.
    NetworkHarness::s_WallClock += 31;
    m_Harness.PumpFrames(1);
    EXPECT_EQ(m_Manager.GetLastConnectionTestResult(), kTesterError);
    EXPECT_EQ(m_Log.Count("log: Timeout during connection test"), 1);
}
}  // namespace
