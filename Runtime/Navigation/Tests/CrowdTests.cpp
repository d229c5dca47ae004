/*
 * Exercises the crowd and its parts (path queue, corridor, neighbour grid, wall list, velocity
 * sampler) on flat grid meshes small enough for positions and polygons to be worked out by hand. A
 * typical crowd test adds tiles, builds the crowd on them, places agents, requests targets and
 * steps Update, reading the agent records in between. Tests that must see the state between two
 * phases run the phases themselves through UpdateWith. Tiles are 8 units wide with quads of 2
 * units, so quad centres lie at odd coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavGeometry.h"
#include "Runtime/Navigation/NavObstacleGeometry.h"
#include "Runtime/Navigation/Tests/NavigationTestFixture.h"

namespace
{
// Holds a job scheduler for one scope, so that none is left over for the next test. The scheduler
// is asked for one processor more than the workers wanted: 3 workers give a count of 4, and 0
// workers a count of 1.
struct ScopedWorkers
{
    explicit ScopedWorkers(int workers) { CreateJobSchedulerForProcessorCount(workers + 1); }
    ~ScopedWorkers() { DestroyJobScheduler(); }
};

// Expectations further down rely on these values: two such agents touch at a distance of 1.0, one
// covers at most 0.35 in a step of 0.1, and none outranks another because all have priority 49.
// Tests that need something else change single fields of the returned copy.
AgentMotionParams Walker(uint8_t updateFlags = kCrowdUpdateAvoidance | kCrowdUpdateOffMeshTraversal |
                                               kCrowdUpdateAutoBraking | kCrowdUpdateAutoRepath)
{
    AgentMotionParams params;
    params.radius = 0.5f;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 3.5f;
    params.stoppingDistance = 0.0f;
    params.walkableMask = 0xFFFFFFFFu;
    params.priority = 49;
    params.updateFlags = updateFlags;
    params.obstacleAvoidanceType = 4;
    return params;
}

// Height is left out, so a difference in y between an agent and its goal does not count as
// distance.
float Horizontal(const Vector3f& a, const float* b)
{
    const float dx = b[0] - a.x, dz = b[2] - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Adds a crowd to the query fixture. The crowd is not made in SetUp, because each test first adds
// the tiles it needs and then calls BuildCrowd.
class NavigationCrowd : public NavigationQueryFixture
{
protected:
    void TearDown() override
    {
        // The crowd goes before the base fixture, as its queries work on the fixture's store. The
        // pointer is reset because one test calls TearDown by hand between its cases, and the
        // closing TearDown would otherwise delete the same crowd again.
        delete m_Crowd;
        m_Crowd = nullptr;
        NavigationQueryFixture::TearDown();
    }

    // tilesX x tilesZ tiles of 4 x 4 quads, 2 units each.
    void AddSquare(int tilesX, int tilesZ)
    {
        // A square of 4 by 4 tiles covers 0 to 32 on both x and z.
        for (int z = 0; z < tilesZ; ++z)
            for (int x = 0; x < tilesX; ++x)
                AddGrid(Tile(x, z));
    }

    // Starts with room for four agents and four obstacles, which the pool test counts on. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    void BuildCrowd(HeightMeshQuery* heights = nullptr)
    {
        m_Crowd = new CrowdManager();
        ASSERT_TRUE(m_Crowd->Init(4));
        // Ten times the walkable radius of 0.5.
        ASSERT_TRUE(m_Crowd->InitQueries(m_Store, heights, 4096, 5.0f));
    }

    // Places the agent at height 0. A refusal is recorded as a test failure, so callers can use
    // the returned handle without a check of their own.
    int Add(float x, float z, const AgentMotionParams& params = Walker())
    {
        const float point[3] = {x, 0.0f, z};
        int handle = -1;
        EXPECT_TRUE(m_Crowd->AddAgent(point, params, handle));
        return handle;
    }

    // Only files the request: the path itself is searched for by later updates, unless the target
    // lies in the corridor's own last polygon.
    bool Target(int handle, float x, float z)
    {
        const float point[3] = {x, 0.0f, z};
        return m_Crowd->RequestMoveTarget(handle, point);
    }

    // Runs one update on this thread; after each phase, inspect(phase).
    template <typename Inspect>
    void UpdateInspecting(float dt, Inspect inspect)
    {
        // UpdateWith calls the function once for each phase, in order. All slices of a phase are
        // run before inspect sees it, so inspect reads the state that the next phase will start
        // from.
        m_Crowd->UpdateWith(dt,
                            [&](CrowdManager::PhaseFunction phase)
                            {
                                CrowdManager::Slice slices[CrowdManager::kMaxJobSlices];
                                const int count = m_Crowd->BuildSlices(slices, dt, 0);
                                for (int k = 0; k < count; ++k)
                                    phase(slices[k]);
                                inspect(phase);
                            });
    }

    CrowdManager* m_Crowd = nullptr;
};

// Positions of every agent after 600 steps of a crowd with random targets.
std::vector<float> RunCrowd(NavTileStore* store, int workers, int agents)
{
    // Declared before the crowd and so destroyed after it: the scheduler is there for as long as
    // the crowd may hand out jobs.
    ScopedWorkers scheduler(workers);
    CrowdManager crowd;
    EXPECT_TRUE(crowd.Init(4));
    EXPECT_TRUE(crowd.InitQueries(store, nullptr, 4096, 5.0f));
    // The fixed seed gives every call the same draws, so two runs differ in nothing but the number
    // of workers.
    std::mt19937 random(7);
    // Stays one unit inside the 32 by 32 square that the calling test builds.
    std::uniform_real_distribution<float> coordinate(1.0f, 31.0f);
    std::vector<int> handles;
    for (int i = 0; i < agents; ++i)
    {
        // Braced initialisers are evaluated left to right, so x is drawn before z in every run.
        const float point[3] = {coordinate(random), 0.0f, coordinate(random)};
        int handle = -1;
        AgentMotionParams params = Walker();
        // Three priorities and four avoidance types give twelve different mixes. The type starts
        // at 1 because 0 switches avoidance off, and such agents would not read their neighbours.
        params.priority = uint8_t(40 + i % 3);
        params.obstacleAvoidanceType = uint8_t(1 + i % 4);
        EXPECT_TRUE(crowd.AddAgent(point, params, handle));
        handles.push_back(handle);
    }
    int obstacle = -1;
    EXPECT_TRUE(crowd.AddObstacle(obstacle));
    // The box covers 15 to 17 on x and z, in the middle of the square, so that obstacles take part
    // in the comparison too.
    crowd.SetObstaclePosition(obstacle, Vector3f(16, 1, 16), Vector3f(0.5f, 0, 0));
    crowd.SetObstacleBox(obstacle, Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    for (int step = 0; step < 600; ++step)
    {
        // Six rounds of new targets, each with 100 steps of 0.05, or 5 seconds, to walk.
        if (step % 100 == 0)
        {
            for (int handle : handles)
            {
                const float target[3] = {coordinate(random), 0.0f, coordinate(random)};
                crowd.RequestMoveTarget(handle, target);
            }
        }
        crowd.Update(0.05f);
    }
    std::vector<float> positions;
    for (int handle : handles)
    {
        const CrowdAgentRecord* agent = crowd.GetAgent(handle);
        // Five floats for each agent: position x, y, z, then velocity x and z. The caller steps
        // through the result in fives.
        positions.insert(positions.end(), {agent->position.x, agent->position.y, agent->position.z, agent->velocity.x,
                                           agent->velocity.z});
    }
    return positions;
}

TEST_F(NavigationCrowd, ResultsAreTheSameBytesForAnyNumberOfWorkers)
{
    AddSquare(4, 4);
    // The run without workers is the reference. 200 agents are enough to be cut into several
    // slices once there are workers.
    const std::vector<float> alone = RunCrowd(m_Store, 0, 200);
    for (int workers : {1, 3, 8})
    {
        const std::vector<float> shared = RunCrowd(m_Store, workers, 200);
        ASSERT_EQ(shared.size(), alone.size());
        // Compares bytes and not values within a tolerance: a single sum taken in another order on
        // another thread could change the last bit, and 600 steps would make that grow.
        EXPECT_EQ(memcmp(shared.data(), alone.data(), alone.size() * sizeof(float)), 0) << workers << " workers";
    }
    // The agents did move somewhere.
    float moved = 0.0f;
    // Offsets 3 and 4 of each five are the velocity. Without this sum, a crowd that never moved
    // would pass the comparison as well.
    for (size_t i = 0; i < alone.size(); i += 5)
        moved += std::fabs(alone[i + 3]) + std::fabs(alone[i + 4]);
    EXPECT_GT(moved, 0.0f);
}

TEST_F(NavigationCrowd, SlicesInAnyOrderGiveTheSameResult)
{
    AddSquare(4, 4);
    BuildCrowd();
    std::vector<int> handles;
    // Twelve columns 2.5 apart and ten rows 3 apart, from (1, 1) to (28.5, 28).
    for (int i = 0; i < 120; ++i)
        handles.push_back(Add(1.0f + float(i % 12) * 2.5f, 1.0f + float(i / 12) * 3.0f));
    // The targets mirror the starts: agent 0 goes from (1, 1) to (31, 30). The walks cross in the
    // middle, where the agents have to react to each other.
    for (size_t i = 0; i < handles.size(); ++i)
        Target(handles[i], 31.0f - float(i % 12) * 2.5f, 30.0f - float(i / 12) * 3.0f);
    // The reference gets the same agents in the same order. Both crowds therefore hand out the
    // same handles, and the final comparison can use one list for both.
    CrowdManager reference;
    ASSERT_TRUE(reference.Init(4));
    ASSERT_TRUE(reference.InitQueries(m_Store, nullptr, 4096, 5.0f));
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const float point[3] = {1.0f + float(i % 12) * 2.5f, 0.0f, 1.0f + float(i / 12) * 3.0f};
        const float target[3] = {31.0f - float(i % 12) * 2.5f, 0.0f, 30.0f - float(i / 12) * 3.0f};
        int handle = -1;
        ASSERT_TRUE(reference.AddAgent(point, Walker(), handle));
        reference.RequestMoveTarget(handle, target);
    }
    for (int step = 0; step < 100; ++step)
    {
        // Two slices run last-first, against one slice.
        m_Crowd->UpdateWith(0.1f,
                            [&](CrowdManager::PhaseFunction phase)
                            {
                                CrowdManager::Slice slices[CrowdManager::kMaxJobSlices];
                                // 120 agents make two slices although 15 workers are offered,
                                // because slices are not cut smaller than about fifty agents.
                                const int count = m_Crowd->BuildSlices(slices, 0.1f, 15);
                                ASSERT_EQ(count, 2);
                                // If a phase read something that another slice writes in the same
                                // phase, running the second slice first would give a different
                                // result from the reference.
                                for (int k = count - 1; k >= 0; --k)
                                    phase(slices[k]);
                            });
        reference.Update(0.1f);
    }
    for (int handle : handles)
    {
        EXPECT_EQ(memcmp(&m_Crowd->GetAgent(handle)->position, &reference.GetAgent(handle)->position, sizeof(Vector3f)),
                  0);
    }
}

TEST_F(NavigationCrowd, FewerThanFiftyAgentsRunAsOneJobAndTwoHundredWithThreeWorkersAsFour)
{
    AddSquare(4, 4);
    BuildCrowd();
    ScopedWorkers scheduler(3);
    // One agent fewer than the fifty at which a second slice would be considered at all.
    for (int i = 0; i < 49; ++i)
        Add(1.0f + float(i % 7) * 4.0f, 1.0f + float(i / 7) * 4.0f);
    m_Crowd->Update(0.1f);
    EXPECT_EQ(m_Crowd->GetLastSliceCount(), 1);
    // Brings the count to exactly 200, which fills four slices of fifty.
    for (int i = 49; i < 200; ++i)
        Add(1.0f + float(i % 15) * 2.0f, 1.0f + float(i / 15) * 2.0f);
    m_Crowd->Update(0.1f);
    EXPECT_EQ(m_Crowd->GetLastSliceCount(), 4);
    CrowdManager::Slice slices[CrowdManager::kMaxJobSlices];
    // Builds the slices directly to see their bounds: 0 to 50, 50 to 100 and so on, without gap or
    // overlap, so that each agent is handled once in a phase.
    ASSERT_EQ(m_Crowd->BuildSlices(slices, 0.1f, 3), 4);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(slices[k].begin, k * 50);
        EXPECT_EQ(slices[k].end - slices[k].begin, 50);
    }
    // 16 slices at most, uneven lists cut remaining / remaining slices.
    ASSERT_EQ(m_Crowd->BuildSlices(slices, 0.1f, 127), 4);
    for (int i = 200; i < 1000; ++i)
        Add(1.0f + float(i % 30), 1.0f + float(i % 29));
    m_Crowd->Update(0.1f);
    // At fifty agents a slice, 1000 agents would make 20 slices, more than the array holds, so the
    // maximum applies.
    EXPECT_EQ(m_Crowd->BuildSlices(slices, 0.1f, 127), CrowdManager::kMaxJobSlices);
    // With a single worker the worker count is the limit and not the number of agents, and 8
    // slices have to cover all 1000.
    EXPECT_EQ(m_Crowd->BuildSlices(slices, 0.1f, 1), 8);
    EXPECT_EQ(slices[7].end, 1000);
}

TEST_F(NavigationCrowd, PlacementOutOfReachIsRefusedAndLeavesThePoolsAlone)
{
    AddSquare(1, 1);
    BuildCrowd();
    const int capacity = m_Crowd->GetAgentCapacity();
    // Starts at a value that is neither valid here nor -1, so the -1 expected after a refusal must
    // have been written by AddAgent.
    int handle = 5;
    // Beyond the placement half extents (10, 7.5, 10) of every polygon.
    const float far[3] = {20.5f, 0.0f, 4.0f}, high[3] = {4.0f, 8.0f, 4.0f};
    // The tile ends at x = 8, so 20.5 is 12.5 away and out of reach. The second point is 8 above
    // the floor, just past the vertical 7.5.
    EXPECT_FALSE(m_Crowd->AddAgent(far, Walker(), handle));
    EXPECT_EQ(handle, -1);
    EXPECT_FALSE(m_Crowd->AddAgent(high, Walker(), handle));
    EXPECT_EQ(m_Crowd->GetAgentCapacity(), capacity);
    // Within reach: placed on the nearest point, state 0, no target.
    const float near[3] = {17.5f, 0.0f, 4.0f};
    // 17.5 is 9.5 from the tile's edge and thus within the 10 allowed, so the agent is set on the
    // edge at x = 8.
    ASSERT_TRUE(m_Crowd->AddAgent(near, Walker(), handle));
    const CrowdAgentRecord* agent = m_Crowd->GetAgent(handle);
    EXPECT_FLOAT_EQ(agent->position.x, 8.0f);
    EXPECT_EQ(agent->state, kCrowdAgentInvalid);
    // A distance of -1 and a reference of 0 are what an agent holds before it has been given a
    // target.
    EXPECT_EQ(agent->remainingDistance, -1.0f);
    EXPECT_EQ(agent->targetRef, 0u);
}

TEST_F(NavigationCrowd, PoolsGrowOnlyWhenTheMemoryIsThereAndUpdatesAllocateNothing)
{
    AddSquare(2, 2);
    BuildCrowd();
    for (int i = 0; i < 4; ++i)
        Add(1.0f + float(i) * 2.0f, 1.0f);
    EXPECT_EQ(m_Crowd->GetAgentCapacity(), 4);
    // From here on every allocation through the navigation hooks fails, until the counter is set
    // to -1, which lifts the limit.
    NavTestHooks::AllocationsLeft() = 0;
    int handle = 7;
    const float point[3] = {9.0f, 0.0f, 9.0f};
    // The fifth agent would need a larger pool. The refusal must leave capacity and agents as they
    // are, so the pool may not change before its new memory is there.
    EXPECT_FALSE(m_Crowd->AddAgent(point, Walker(), handle));
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(m_Crowd->GetAgentCapacity(), 4);
    int obstacles[4];
    // Four obstacles fit the pool made by Init and need no memory; the fifth below does.
    for (int& obstacle : obstacles)
        ASSERT_TRUE(m_Crowd->AddObstacle(obstacle));
    int obstacle = 3;
    EXPECT_FALSE(m_Crowd->AddObstacle(obstacle));
    EXPECT_EQ(obstacle, -1);
    EXPECT_EQ(m_Crowd->GetObstacleCapacity(), 4);
    // Short paths fit the corridors' first growth step: nothing is allocated.
    for (int i = 0; i < 4; ++i)
        Target(i, 14.0f - float(i) * 2.0f, 14.0f);
    for (int step = 0; step < 100; ++step)
        m_Crowd->Update(0.1f);
    // The updates had no memory to allocate, and yet agent 0 arrived: about 18.4 units at 3.5 a
    // second take a little over 5 of the 10 simulated seconds.
    EXPECT_EQ(NavTestHooks::AllocationsLeft(), 0);
    EXPECT_LT(Horizontal(m_Crowd->GetAgent(0)->position, m_Crowd->GetAgent(0)->corridor.GetTarget()), 0.5f);
    NavTestHooks::AllocationsLeft() = -1;
    // The same call that failed above now succeeds, so the failure left nothing behind that blocks
    // the pool from growing.
    ASSERT_TRUE(m_Crowd->AddAgent(point, Walker(), handle));
    EXPECT_EQ(handle, 4);
    EXPECT_EQ(m_Crowd->GetAgentCapacity(), 8);
    // A removed slot is the next one taken.
    int removed = 2;
    // RemoveAgent takes the handle by reference and sets it to -1, so the caller cannot go on
    // using the freed slot by mistake.
    m_Crowd->RemoveAgent(removed);
    EXPECT_EQ(removed, -1);
    EXPECT_EQ(m_Crowd->GetAgent(2), nullptr);
    ASSERT_TRUE(m_Crowd->AddAgent(point, Walker(), handle));
    // Slot 2 is used again although slots 5 to 7 have never been taken.
    EXPECT_EQ(handle, 2);
}

TEST_F(NavigationCrowd, NoActiveAgentDoesNothingNotEvenTheObstacleList)
{
    AddSquare(1, 1);
    BuildCrowd();
    int obstacle = -1;
    ASSERT_TRUE(m_Crowd->AddObstacle(obstacle));
    m_Crowd->Update(0.1f);
    // The obstacle exists, but the list of active ones is built during an update, and an update
    // without agents returns before that.
    EXPECT_EQ(m_Crowd->GetActiveObstacleCount(), 0);
    Add(1.0f, 1.0f);
    m_Crowd->Update(0.1f);
    // An agent without a target is enough for the update to run in full.
    EXPECT_EQ(m_Crowd->GetActiveObstacleCount(), 1);
}

TEST_F(NavigationCrowd, WalkReachesItsTargetAcrossTiles)
{
    AddSquare(4, 4);
    HeightMeshQuery heights;
    BuildCrowd(&heights);
    const int handle = Add(1.0f, 1.0f);
    ASSERT_TRUE(Target(handle, 29.0f, 27.0f));
    const CrowdAgentRecord* agent = m_Crowd->GetAgent(handle);
    EXPECT_EQ(agent->state, kCrowdAgentWalking);
    // The request is only filed here; the first update hands it to the path queue.
    EXPECT_EQ(agent->requestState, kCrowdRequestRequesting);
    const float goal[3] = {29.0f, 0.0f, 27.0f};
    int steps = 0;
    // The cap of 400 steps ends the loop if the agent gets stuck; the next expectation then
    // reports it.
    while (steps < 400 && Horizontal(agent->position, goal) > 0.01f)
    {
        m_Crowd->Update(0.1f);
        ++steps;
    }
    // The way is about 38.2 units, or 109 steps of 0.1 at 3.5 a second. 200 leaves room for
    // speeding up and braking.
    EXPECT_LT(steps, 200);
    EXPECT_NEAR(agent->position.x, 29.0f, 0.01f);
    EXPECT_NEAR(agent->position.z, 27.0f, 0.01f);
    // Arriving does not change the state: the agent still counts as walking, with next to no
    // distance left.
    EXPECT_EQ(agent->state, kCrowdAgentWalking);
    EXPECT_EQ(agent->requestState, kCrowdRequestNone);
    EXPECT_LT(agent->remainingDistance, 0.01f);
    // Straight along the way: never faster than the maximum speed.
    EXPECT_LE(Magnitude(agent->velocity), 3.5f + 1e-4f);
}

TEST_F(NavigationCrowd, AutomaticBrakingArrivesWithinOneStepOfTheGoal)
{
    AddSquare(4, 1);
    BuildCrowd();
    struct Case
    {
        uint8_t flags;
        bool snaps;
    };
    // Both cases run the same walk, and only the automatic braking flag differs. Without it the
    // agent has to run past the goal.
    for (const Case& test : {Case{kCrowdUpdateAutoBraking, true}, Case{0, false}})
    {
        AgentMotionParams params = Walker(test.flags);
        params.maxSpeed = 4.0f;
        // High enough to reach 4 m/s within the first step (100 times 0.5 is far above 4), so each
        // step covers the full 2 m.
        params.maxAcceleration = 100.0f;
        int handle = Add(1.0f, 4.0f, params);
        ASSERT_TRUE(Target(handle, 10.0f, 4.0f));
        const CrowdAgentRecord* agent = m_Crowd->GetAgent(handle);
        // 4 m/s at dt 0.5 is 2 m a step, above twice the radius: the agent
        // arrives as soon as the goal is nearer than 2 m.
        float before = 9.0f;
        bool arrived = false;
        // At 2 m a step the 9 m shrink to 7, 5, 3 and 1, and the fifth step should arrive, so six
        // are enough.
        for (int step = 0; step < 6 && !arrived; ++step)
        {
            m_Crowd->Update(0.5f);
            const float after = Horizontal(agent->position, agent->corridor.GetTarget());
            // The variable before is the distance at the start of the step just run. Once it is
            // below 2 m, that step must end exactly on the goal and at rest.
            if (before < 2.0f && test.snaps)
            {
                EXPECT_EQ(after, 0.0f) << step;
                EXPECT_EQ(Magnitude(agent->velocity), 0.0f);
                arrived = true;
            }
            before = after;
        }
        EXPECT_EQ(arrived, test.snaps);
        if (!test.snaps)
        {
            // An agent that does not brake keeps swinging past the goal and is still more than its
            // radius away after the last step.
            EXPECT_GT(Horizontal(agent->position, agent->corridor.GetTarget()), 0.5f);
        }
        // Leaves the crowd empty, so that the next case walks without a neighbour.
        m_Crowd->RemoveAgent(handle);
    }
}

// A two-row band along x, 2-unit quads: polygon flags 3 except those made 1,
// so a walkable mask of 2 blocks them.
class NavigationCrowdRepair : public NavigationCrowd
{
protected:
    // Eight tiles of four columns make 32 columns over 64 units. Blocked cells are given as column
    // of the whole band and row, so column 9 is column 1 of tile 2.
    void AddBand(const std::vector<std::pair<int, int>>& blocked)
    {
        for (int x = 0; x < 8; ++x)
        {
            NavTileGrid grid = Tile(x);
            grid.rows = 2;
            grid.flags = 3;
            NavTileModel model = MakeNavTileGrid(grid);
            for (const auto& cell : blocked)
            {
                if (cell.first / 4 == x)
                    model.polys[size_t(NavGridCell(grid, cell.first % 4, cell.second))].flags = 1;
            }
            // Qualified because the Add of NavigationCrowd, which places an agent, hides the one
            // that adds a tile.
            NavigationStoreFixture::Add(WriteNavTile(model));
        }
    }

    // The polygons of the lower row from one column to the other, both included. Column c has its
    // centre at x = 2c + 1, so columns 0 to 12 end at x = 25.
    std::vector<NavRef> RowPath(int from, int to) const
    {
        std::vector<NavRef> path;
        for (int column = from; column <= to; ++column)
            path.push_back(PolyAt(float(column) * 2.0f + 1.0f, 1.0f));
        return path;
    }
};

TEST_F(NavigationCrowdRepair, BlockedPolygonsAheadAreRepairedOrParkTheAgent)
{
    struct Case
    {
        const char* name;
        // Blocked columns lie in the lower row only, so the upper row stays open as a way round. A
        // keptAtStart of -1 marks the case in which the path must stay untouched.
        int firstBlocked;
        int lastBlocked;
        int pathEnd;
        bool repaired;
        int keptAtStart;
    };
    // The limits in numbers: the check covers path places 0 to 7, so a block at 9 goes unseen.
    // With 2 to 22 blocked, the next open polygon is at 23, 21 places after the first blocked one.
    const Case cases[] = {
        {"third polygon", 2, 2, 12, true, 2},
        {"second polygon", 1, 1, 12, true, 1},
        {"beyond the checked eight", 9, 9, 12, false, -1},
        {"nothing passable within 20, path goes on", 2, 22, 26, false, 0},
        {"nothing passable to the end: the target's own polygon", 2, 25, 25, false, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        m_Blobs.clear();
        // Each case needs a band and a crowd of its own, so the fixture is torn down and set up
        // again by hand.
        TearDown();
        SetUp();
        std::vector<std::pair<int, int>> blocked;
        for (int column = test.firstBlocked; column <= test.lastBlocked; ++column)
            blocked.push_back({column, 0});
        AddBand(blocked);
        BuildCrowd();
        AgentMotionParams params = Walker();
        const int handle = Add(1.0f, 1.0f, params);
        CrowdAgentRecord* agent = m_Crowd->GetAgent(handle);
        const std::vector<NavRef> path = RowPath(0, test.pathEnd);
        const float target[3] = {float(test.pathEnd) * 2.0f + 1.0f, 0.0f, 1.0f};
        // The path is put into the corridor directly, without the queue, so the check starts from
        // a path known polygon by polygon. The state has to be set by hand as well, since no
        // target was requested.
        ASSERT_TRUE(agent->corridor.SetPath(target, *m_Query, path.data(), int(path.size()), false));
        agent->state = kCrowdAgentWalking;
        // The mask changes only after the path is set. The polygons with flag 1 were passable when
        // the path was made and are blocked now, as 1 and 2 share no bit.
        params.walkableMask = 2;
        m_Crowd->SetAgentParams(handle, params);
        std::vector<NavRef> after;
        // 99 is no state expected below, so it would show if the phase had never been inspected.
        uint8_t state = 99, flags = 0;
        UpdateInspecting(0.1f,
                         [&](CrowdManager::PhaseFunction phase)
                         {
                             // Later phases may change the corridor or the state again, so the
                             // copies are taken straight after the path check.
                             if (phase != &CrowdManager::PathCheckPhase)
                                 return;
                             after.assign(agent->corridor.GetPath(),
                                          agent->corridor.GetPath() + agent->corridor.GetPathCount());
                             state = agent->state;
                             flags = agent->flags;
                         });
        const bool endReached = test.lastBlocked >= test.pathEnd;
        if (test.keptAtStart < 0)
        {
            EXPECT_EQ(after, path) << "only the first eight are checked";
            continue;
        }
        if (test.repaired)
        {
            EXPECT_EQ(state, kCrowdAgentWalking);
            ASSERT_GT(after.size(), size_t(test.keptAtStart));
            // With the third polygon blocked, polygons 0 and 1 stay in place. The detour joins
            // behind them and has to end on the old last polygon.
            for (int k = 0; k < test.keptAtStart; ++k)
                EXPECT_EQ(after[size_t(k)], path[size_t(k)]);
            for (NavRef ref : after)
                EXPECT_TRUE(m_Store->PolyFlags(ref) & 2u);
            EXPECT_EQ(after.back(), path.back());
            EXPECT_EQ(flags & kCrowdAgentNeedsReplan, 0);
        }
        else
        {
            // When no repair is found the agent is parked: its state is reset, it is marked for a
            // new plan, and the corridor shrinks to the polygon it stands on.
            EXPECT_EQ(state, kCrowdAgentInvalid);
            EXPECT_NE(flags & kCrowdAgentNeedsReplan, 0);
            EXPECT_EQ(after, std::vector<NavRef>{path[0]});
            (void)endReached;
        }
    }
}

TEST_F(NavigationCrowdRepair, CornersSkipWhatTheAgentStandsOnButNeverALinkCorner)
{
    AddBand({});
    // A link from the band up to a separate tile above it.
    NavTileGrid upper = Tile(0, 2);
    AddGrid(upper);
    // The link runs from the band's upper row to the separate tile, which begins at z = 16. No
    // polygon edge joins the two, so a path has to use the link.
    const float start[3] = {5.0f, 0.0f, 3.0f}, end[3] = {5.0f, 0.0f, 17.0f};
    const NavRef link = m_Store->AddOffMeshLink(OffMeshLink(start, end, true));
    ASSERT_NE(link, 0u);

    // A corridor used without a crowd, which is why it is initialised and released here.
    AgentCorridor corridor;
    ASSERT_TRUE(corridor.Init(m_Store, 32));
    // Three floats for each of at most four corners.
    float points[12];
    uint8_t flags[4];
    NavRef refs[4];
    int count = 0;
    struct Case
    {
        const char* name;
        float x, z;
        bool throughLink;
        int expectedCount;
        uint8_t firstFlag;
    };
    const Case cases[] = {
        // Along the lower row to (9, 1): the start corner is always skipped.
        {"straight: only the end", 1.0f, 1.0f, false, 1, kNavStraightPathEnd},
        {"even the end corner 0.005 away is skipped", 8.995f, 1.0f, false, 0, 0},
        {"through the link: it is the last corner", 1.0f, 3.5f, true, 1, kNavStraightPathOffMeshLink},
        {"standing on the link corner keeps it", 5.0f, 3.0f, true, 1, kNavStraightPathOffMeshLink},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const float position[3] = {test.x, 0.0f, test.z};
        corridor.Reset(PolyAt(test.x, test.z), position);
        if (test.throughLink)
        {
            // The path is the polygon the link starts in, the link itself and the polygon it ends
            // in. It is the same for both link cases, even though (1, 3.5) lies two columns to the
            // west.
            const NavRef path[3] = {PolyAt(5.0f, 3.0f), link, PolyAt(5.0f, 17.0f)};
            const NavRef first[1] = {PolyAt(test.x, test.z)};
            (void)first;
            const float target[3] = {5.0f, 0.0f, 19.0f};
            ASSERT_TRUE(corridor.SetPath(target, *m_Query, path, 3, false));
            corridor.SetPosition(position);
        }
        else
        {
            // At x = 1 the path has the five polygons of columns 0 to 4; at x = 8.995 it is column
            // 4 alone, with the target 0.005 away.
            const std::vector<NavRef> path = RowPath(int(test.x / 2.0f), 4);
            const float target[3] = {9.0f, 0.0f, 1.0f};
            ASSERT_TRUE(corridor.SetPath(target, *m_Query, path.data(), int(path.size()), false));
        }
        EXPECT_TRUE(NavMeshStatusSucceeded(corridor.GetCorners(*m_Query, points, flags, refs, &count, 4)));
        // The end corner may vanish when the agent stands on it, but a link corner must be
        // reported even at distance 0, or an agent standing at the link would no longer find it.
        ASSERT_EQ(count, test.expectedCount);
        if (count == 0)
        {
            continue;
        }
        EXPECT_EQ(flags[0], test.firstFlag);
        if (test.throughLink)
        {
            // For a link corner the reference is that of the link and not of the polygon behind
            // it.
            EXPECT_EQ(refs[0], link);
        }
    }
    corridor.Release();
}

TEST_F(NavigationCrowdRepair, RemainingDistanceAndGoalDistanceByCorners)
{
    AddBand({});
    AgentCorridor corridor;
    ASSERT_TRUE(corridor.Init(m_Store, 32));
    // From (1, 1) to (4, 5) it is 3 along x and 4 along z: 5 in a straight line, and 7 by way of
    // the corner at (4, 1).
    const float position[3] = {1.0f, 0.0f, 1.0f};
    const float target[3] = {4.0f, 0.0f, 5.0f};
    const NavRef one = PolyAt(1.0f, 1.0f);
    ASSERT_TRUE(corridor.SetPath(target, *m_Query, &one, 1, false));
    const float corners[6] = {4.0f, 0.0f, 1.0f, 4.0f, 0.0f, 5.0f};
    // Both arrays describe the same corners. Only the first marks the last corner as the path's
    // end; the second stands for a corner list cut off before it.
    const uint8_t toEnd[2] = {0, kNavStraightPathEnd}, short_[2] = {0, 0};
    // Without corners the straight distance is used, which is right only while the path is a
    // single polygon.
    EXPECT_FLOAT_EQ(ComputeRemainingDistance(corridor, position, corners, toEnd, 0), 5.0f);
    EXPECT_FLOAT_EQ(ComputeRemainingDistance(corridor, position, corners, toEnd, 2), 7.0f);
    // If the corners do not reach the end, the length of the rest is unknown, and infinity says
    // so.
    EXPECT_EQ(ComputeRemainingDistance(corridor, position, corners, short_, 2), INFINITY);
    EXPECT_FLOAT_EQ(DistanceToGoalWithin(corridor, position, corners, toEnd, 2, 10.0f), 5.0f);
    // The goal distance is the straight one, cut at the given range: 5 becomes 2. If the end is
    // not among the corners, the range itself is returned.
    EXPECT_FLOAT_EQ(DistanceToGoalWithin(corridor, position, corners, toEnd, 2, 2.0f), 2.0f);
    EXPECT_FLOAT_EQ(DistanceToGoalWithin(corridor, position, corners, short_, 2, 3.0f), 3.0f);
    const NavRef two[2] = {one, PolyAt(3.0f, 1.0f)};
    ASSERT_TRUE(corridor.SetPath(target, *m_Query, two, 2, false));
    // With two polygons and no corners the straight line can no longer be trusted, so the result
    // is infinity and not 5.
    EXPECT_EQ(ComputeRemainingDistance(corridor, position, corners, toEnd, 0), INFINITY);
    corridor.Release();
}

TEST(NavigationCorridorJoins, VisitedAndShortcutPolygonsJoinThroughTheLastShared)
{
    struct Case
    {
        // Both joins look for the polygon furthest along the path that the other list also holds.
        // Visited polygons run from the old position to the new one and are put in front in
        // reverse; a shortcut runs forwards and replaces the path's start up to the shared
        // polygon.
        const char* name;
        std::vector<NavRef> path;
        std::vector<NavRef> visited;
        bool shortcut;
        std::vector<NavRef> expected;
    };
    // In the second case the agent left 2 for 9, so 9 goes before 2. In the fourth, 6 stands twice
    // in visited: joining at its first place keeps 6, 1, 6, where its last place would leave a
    // lone 6.
    const Case cases[] = {
        {"walked on two polygons", {1, 2, 3, 4}, {1, 2, 3}, false, {3, 4}},
        {"walked back onto a new one", {2, 3, 4}, {2, 9}, false, {9, 2, 3, 4}},
        {"nothing shared", {1, 2}, {7, 8}, false, {1, 2}},
        {"earliest place in visited", {5, 6}, {6, 1, 6}, false, {6, 1, 6}},
        {"shortcut skips the middle", {1, 2, 3, 4, 5}, {1, 9, 4}, true, {1, 9, 4, 5}},
        {"shortcut sharing only the start", {1, 2, 3}, {1, 7}, true, {1, 2, 3}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<NavRef> path = test.path;
        // Filled up to the capacity of 8 passed to the join, so that a join which lengthens the
        // path has room to write.
        path.resize(8, 0);
        const int count = test.shortcut ? JoinShortcutAtStart(path.data(), int(test.path.size()), 8,
                                                              test.visited.data(), int(test.visited.size()))
                                        : JoinVisitedAtStart(path.data(), int(test.path.size()), 8, test.visited.data(),
                                                             int(test.visited.size()));
        path.resize(size_t(count));
        EXPECT_EQ(path, test.expected);
    }
    // A join never writes past the capacity.
    NavRef path[4] = {1, 2, 3, 4};
    // The furthest shared polygon is 4, which visited starts with. All six visited polygons would
    // go in front, but the path has room for four.
    const NavRef visited[6] = {4, 11, 12, 13, 14, 1};
    EXPECT_EQ(JoinVisitedAtStart(path, 4, 4, visited, 6), 4);
}

TEST(NavigationAgentWalls, KeepsTheEightClosestInOrderAndARangeEqualSegment)
{
    AgentWalls walls;
    walls.Reset();
    // No real position is near FLT_MAX, so freshly reset walls do not pass for walls collected
    // around the agent.
    EXPECT_EQ(walls.GetCentre()[0], FLT_MAX);
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    // Ten segments for eight places. The list is full after 6; then 4 pushes out 9, and 0.5 pushes
    // out 8.
    for (float d : {9.0f, 3.0f, 7.0f, 1.0f, 5.0f, 8.0f, 2.0f, 6.0f, 4.0f, 0.5f})
        walls.Insert(a, b, d);
    ASSERT_EQ(walls.GetCount(), AgentWalls::kMaxSegments);
    const float expected[8] = {0.5f, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < walls.GetCount(); ++i)
        EXPECT_EQ(walls.GetSegment(i).distanceSqr, expected[i]);
    walls.Insert(a, b, 7.0f);  // not closer than the last
    EXPECT_EQ(walls.GetSegment(7).distanceSqr, 7.0f);
}

// Adds nothing to the crowd fixture; it puts the tests about queued path requests under a suite
// name of their own.
class NavigationCrowdPathQueue : public NavigationCrowd
{
};

TEST_F(NavigationCrowdPathQueue, FinishedResultIsKeptTwoUpdatesAndAForeignHandleFails)
{
    AddSquare(2, 1);
    PathRequestQueue queue;
    ASSERT_TRUE(queue.Init(m_Store, 32, 1024));
    const float from[3] = {1, 0, 1}, to[3] = {15, 0, 7};
    const int handle = queue.Request(PolyAt(1, 1), PolyAt(15, 7), from, to, m_Filter);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(queue.Request(PolyAt(1, 1), PolyAt(15, 7), from, to, m_Filter), 0) << "one slot";
    // 1000 iterations are enough to finish this short search in one update, so the keep-alive
    // count starts with the next one.
    EXPECT_GT(queue.Update(1000), 0);
    EXPECT_TRUE(NavMeshStatusSucceeded(queue.Status(handle)));
    EXPECT_EQ(queue.Status(handle + 1), kNavMeshFailure);
    // The two idle updates raise the count to 1 and 2, which is still allowed. The third raises it
    // to 3 and empties the slot.
    queue.Update(1000);
    queue.Update(1000);
    EXPECT_TRUE(NavMeshStatusSucceeded(queue.Status(handle))) << "two updates after finishing";
    queue.Update(1000);
    EXPECT_EQ(queue.Status(handle), kNavMeshFailure) << "gone after the third";
    // The handle after -1 is 1, never 0.
    queue.SetNextHandle(-1);
    // Handles may be negative: -1 is an ordinary handle, and only 0 stands for none.
    EXPECT_EQ(queue.Request(PolyAt(1, 1), PolyAt(15, 7), from, to, m_Filter), -1);
    queue.Clear();
    EXPECT_EQ(queue.Request(PolyAt(1, 1), PolyAt(15, 7), from, to, m_Filter), 1);
    queue.Update(1000);
    NavRef path[64];
    int count = 0, stamp = -1;
    float end[3];
    // A wrong handle must fail without emptying the slot, or the next line would find nothing to
    // take.
    EXPECT_EQ(queue.Result(2, path, 64, &count, end, &stamp), kNavMeshFailure);
    EXPECT_TRUE(NavMeshStatusSucceeded(queue.Result(1, path, 64, &count, end, &stamp)));
    EXPECT_GT(count, 1);
    EXPECT_EQ(path[count - 1], PolyAt(15, 7));
    // Nothing invalidated the request, so the result carries the stamp the store had when the
    // search began.
    EXPECT_EQ(stamp, m_Store->ChangeStamp());
    EXPECT_EQ(queue.CurrentHandle(), 0);
}

TEST_F(NavigationCrowdPathQueue, RequestsShareOneBudgetPerUpdate)
{
    AddSquare(4, 4);
    BuildCrowd();
    const int first = Add(1.0f, 1.0f), second = Add(3.0f, 1.0f);
    struct Case
    {
        // With a budget of 4 neither search is finished after one update. With 10000 both finish
        // in the same update, the second on what the first has left, although the queue has only
        // one slot.
        int budget;
        int waitingAfterOne;
        // The two cases aim at different polygons. A second target in the polygon where the
        // corridor already ends would only move the target and file no request.
        float targetZ;
    };
    for (const Case& test : {Case{4, 2, 29.0f}, Case{10000, 0, 25.0f}})
    {
        SCOPED_TRACE(test.budget);
        m_Crowd->SetPathIterationBudget(test.budget);
        ASSERT_TRUE(Target(first, 29.0f, test.targetZ));
        ASSERT_TRUE(Target(second, 27.0f, test.targetZ));
        EXPECT_EQ(m_Crowd->GetRequestCount(), 2);
        // The step is short, so the agents hardly leave their start polygons while the requests
        // are being counted.
        m_Crowd->Update(0.01f);
        EXPECT_EQ(m_Crowd->GetRequestCount(), test.waitingAfterOne);
        if (test.waitingAfterOne == 2)
        {
            // The first request holds the queue's slot, and the second stays in the crowd's own
            // list until the slot is free.
            EXPECT_EQ(m_Crowd->GetRequest(0), first);
            EXPECT_EQ(m_Crowd->GetAgent(first)->requestState, kCrowdRequestWaitingForQueue);
            EXPECT_EQ(m_Crowd->GetAgent(second)->requestState, kCrowdRequestRequesting);
            // Waiting: the corridor holds its first polygon, the target at the agent.
            EXPECT_EQ(m_Crowd->GetAgent(first)->corridor.GetPathCount(), 1);
        }
        // A budget of 4 finishes the searches over many updates; the cap keeps a request that
        // never ends from hanging the test.
        for (int step = 0; step < 200 && m_Crowd->GetRequestCount() > 0; ++step)
            m_Crowd->Update(0.01f);
        EXPECT_EQ(m_Crowd->GetRequestCount(), 0);
        EXPECT_GT(m_Crowd->GetAgent(first)->corridor.GetPathCount(), 5);
        EXPECT_EQ(m_Crowd->GetAgent(first)->corridor.LastPoly(), PolyAt(29.0f, test.targetZ));
        EXPECT_EQ(m_Crowd->GetAgent(second)->corridor.LastPoly(), PolyAt(27.0f, test.targetZ));
    }
}

TEST_F(NavigationCrowdPathQueue, AMaskChangeDuringTheSearchMakesTheResultStale)
{
    AddSquare(4, 4);
    BuildCrowd();
    const int handle = Add(1.0f, 1.0f);
    // Small enough that the search is still running after the first update, so that the mask can
    // change in the middle of it.
    m_Crowd->SetPathIterationBudget(2);
    ASSERT_TRUE(Target(handle, 29.0f, 29.0f));
    m_Crowd->Update(0.01f);
    ASSERT_EQ(m_Crowd->GetAgent(handle)->requestState, kCrowdRequestWaitingForQueue);
    AgentMotionParams params = Walker();
    params.walkableMask = 1;
    // The change invalidates the running request but does not stop it. The path is still delivered
    // and used, but with stamp 0, which marks it as outdated.
    m_Crowd->SetAgentParams(handle, params);
    m_Crowd->SetPathIterationBudget(10000);
    // Path check before the path requests: the result is taken in this update.
    UpdateInspecting(0.01f, [](CrowdManager::PhaseFunction) {});
    const CrowdAgentRecord* agent = m_Crowd->GetAgent(handle);
    EXPECT_EQ(agent->requestState, kCrowdRequestNone);
    EXPECT_GT(agent->corridor.GetPathCount(), 5);
    EXPECT_TRUE(agent->corridor.IsStale());
    // The 0 comes from the queue, which sets the stamp to 0 when a request is invalidated and does
    // not take the store's stamp after that.
    EXPECT_EQ(agent->corridor.GetChangeStamp(), 0);
}

TEST_F(NavigationCrowdPathQueue, ATargetInTheCorridorsOwnLastPolygonOnlyMovesItsTarget)
{
    AddSquare(2, 1);
    BuildCrowd();
    const int handle = Add(1.0f, 1.0f);
    ASSERT_TRUE(Target(handle, 13.0f, 5.0f));
    // Three short updates complete the request without moving the agent noticeably.
    for (int step = 0; step < 3; ++step)
        m_Crowd->Update(0.01f);
    const CrowdAgentRecord* agent = m_Crowd->GetAgent(handle);
    ASSERT_EQ(agent->requestState, kCrowdRequestNone);
    const int count = agent->corridor.GetPathCount();
    // (13, 5) and (13.5, 5.5) lie in the same quad, from 12 to 14 on x and 4 to 6 on z. The
    // polygons of the path stay the same, so no search is needed.
    ASSERT_TRUE(Target(handle, 13.5f, 5.5f));
    EXPECT_EQ(agent->requestState, kCrowdRequestNone);
    EXPECT_EQ(m_Crowd->GetRequestCount(), 0);
    EXPECT_EQ(agent->corridor.GetPathCount(), count);
    EXPECT_FLOAT_EQ(agent->corridor.GetTarget()[0], 13.5f);
    EXPECT_FLOAT_EQ(agent->corridor.GetTarget()[2], 5.5f);
}

TEST_F(NavigationCrowd, AgentsOnOneSpotArePushedApartSidewaysBySlotOrder)
{
    AddSquare(4, 4);
    BuildCrowd();
    // Two agents on the very same point have no direction between them to be pushed along, so one
    // has to be chosen for them.
    const int a = Add(10.0f, 10.0f), b = Add(10.0f, 10.0f);
    for (int handle : {a, b})
        Target(handle, 20.0f, 10.0f);
    m_Crowd->Update(0.1f);
    const CrowdAgentRecord* first = m_Crowd->GetAgent(a);
    const CrowdAgentRecord* second = m_Crowd->GetAgent(b);
    EXPECT_GT(first->desiredVelocity.x, 0.0f);
    // Going +x, the lower slot steps to -z and the higher to +z.
    EXPECT_LT(first->position.z, 10.0f);
    EXPECT_GT(second->position.z, 10.0f);
    for (int step = 0; step < 20; ++step)
        m_Crowd->Update(0.1f);
    // After two more seconds they must be almost the full 1.0 apart that two radii of 0.5 ask for.
    EXPECT_GT(Horizontal(first->position, second->position.GetPtr()), 0.9f);
}

TEST_F(NavigationCrowd, AvoidanceTypeZeroAndPrioritiesDecideWhoYields)
{
    AddSquare(4, 4);
    BuildCrowd();
    AgentMotionParams important = Walker(), lesser = Walker(), off = Walker();
    important.priority = 60;
    lesser.priority = 40;
    off.obstacleAvoidanceType = 0;
    // The first three agents overlap, being less than 1.0 apart, so both avoidance and pushing
    // apply from the first update. The equal pair stands some 14 units away and does not mix with
    // them.
    const int high = Add(10.0f, 10.0f, important);
    const int low = Add(10.6f, 10.0f, lesser);
    const int blind = Add(10.3f, 10.4f, off);
    const int equalA = Add(20.0f, 20.0f), equalB = Add(20.6f, 20.0f);
    for (int handle : {high, low, blind})
        Target(handle, 10.0f, 25.0f);
    for (int handle : {equalA, equalB})
        Target(handle, 20.3f, 28.0f);
    const Vector3f highBefore(10.0f, 0.0f, 10.0f);
    Vector3f blindDesired, blindAvoidance;
    UpdateInspecting(0.1f,
                     [&](CrowdManager::PhaseFunction phase)
                     {
                         // Desired and avoidance velocity are read right after the avoidance
                         // phase, before a later phase can change either of them.
                         if (phase == &CrowdManager::AvoidancePhase)
                         {
                             blindDesired = m_Crowd->GetAgent(blind)->desiredVelocity;
                             blindAvoidance = m_Crowd->GetAgent(blind)->avoidanceVelocity;
                         }
                     });
    const CrowdAgentRecord* h = m_Crowd->GetAgent(high);
    const CrowdAgentRecord* l = m_Crowd->GetAgent(low);
    // With avoidance type 0 the agent collects no neighbours at all, and its desired velocity is
    // passed on bit for bit.
    EXPECT_EQ(m_Crowd->GetAgent(blind)->neighbourCount, 0);
    EXPECT_EQ(memcmp(&blindDesired, &blindAvoidance, sizeof(Vector3f)), 0);
    // Neighbours are stored by their place in the list of active agents, so each has to be mapped
    // back to a handle before it can be compared.
    for (int k = 0; k < h->neighbourCount; ++k)
        EXPECT_NE(m_Crowd->GetActiveAgent(h->neighbours[k].id), low) << "the important agent does not yield";
    bool lowSeesHigh = false;
    for (int k = 0; k < l->neighbourCount; ++k)
        lowSeesHigh = lowSeesHigh || m_Crowd->GetActiveAgent(l->neighbours[k].id) == high;
    EXPECT_TRUE(lowSeesHigh);
    // The neighbours must be ordered by time to contact, the soonest first.
    for (int k = 1; k < l->neighbourCount; ++k)
        EXPECT_LE(l->neighbours[k - 1].timeToContact, l->neighbours[k].timeToContact);
    // Not pushed sideways by the lesser agent: it moved only along its way.
    EXPECT_NEAR(h->position.x, highBefore.x, 0.05f);
    EXPECT_GT(l->position.x, 10.6f);
    // Equal agents share the push half and half.
    const float pushA = 20.0f - m_Crowd->GetAgent(equalA)->position.x;
    const float pushB = m_Crowd->GetAgent(equalB)->position.x - 20.6f;
    EXPECT_GT(pushA, 0.0f);
    EXPECT_NEAR(pushA, pushB, 0.02f);
}

TEST(NavigationNeighbourGrid, CellOrderAndFarCoordinates)
{
    // This test has no fixture, so it installs the allocation hooks itself. The inner block makes
    // the grid free its memory before the hooks are cleared.
    NavTestHooks::Install();
    {
        NeighbourGrid grid;
        ASSERT_TRUE(grid.Init(100));
        // 100 items are rounded up to the next power of two.
        EXPECT_EQ(grid.GetBucketCount(), 128);
        grid.Clear(1.0f, 1.0f);
        grid.AddItem(1, 0.1f, 0.1f, 0.2f, 0.2f);
        grid.AddItem(2, 0.3f, 0.3f, 0.4f, 0.4f);
        grid.AddItem(3, 1.1f, 0.1f, 1.2f, 0.2f);    // the east neighbour cell
        grid.AddItem(4, -3.9f, 0.1f, -3.8f, 0.2f);  // four cells west
        // Covers x cells -1 to 1 and z cells -1 and 0, so it is stored six times but may be
        // reported only once by a query.
        grid.AddItem(5, -0.5f, -0.5f, 1.5f, 0.5f);  // over six cells
        uint16_t ids[16];
        // One cell: its chain, last added first.
        ASSERT_EQ(grid.QueryItems(0.5f, 0.5f, 0.6f, 0.6f, ids, 16), 3);
        EXPECT_EQ(ids[0], 5);
        EXPECT_EQ(ids[1], 2);
        EXPECT_EQ(ids[2], 1);
        // Several cells: each id once, the centre cell first.
        ASSERT_EQ(grid.QueryItems(-4.0f, 0.0f, 1.9f, 0.9f, ids, 16), 5);
        // Item 5 lies nearest the middle of the queried range and comes first, followed by 2 and 1
        // from cell 0 in chain order. Item 3 in cell 1 comes before item 4 in cell -4, the
        // furthest out.
        const uint16_t spiral[5] = {5, 2, 1, 3, 4};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(ids[i], spiral[i]) << i;
        // The buffer's size is respected: two of the five ids are returned.
        EXPECT_EQ(grid.QueryItems(-4.0f, 0.0f, 1.9f, 0.9f, ids, 2), 2);
        // Cells far past 16 bits and past any int stay at the edge of the
        // range, away from the cells near the origin; the hash never overflows.
        grid.AddItem(6, 1e30f, 1e30f, 1e30f, 1e30f);
        grid.AddItem(7, -3e38f, 5e9f, -3e38f, 5e9f);
        // NaN has no cell of its own, but adding it must neither crash nor disturb the cells near
        // the origin.
        grid.AddItem(8, NAN, 0.0f, NAN, 0.0f);
        // The three far items must not turn up in this cell, so the count is the same as before
        // they were added.
        EXPECT_EQ(grid.QueryItems(0.5f, 0.5f, 0.6f, 0.6f, ids, 16), 3);
        EXPECT_GE(grid.QueryItems(1e30f, 1e30f, 1e30f, 1e30f, ids, 16), 1);
        EXPECT_LT(grid.HashCell(0x7FFFFFFF, -0x7FFFFFFF), 128u);
        // A full pool stops adding.
        grid.Clear(0.01f, 0.01f);
        // With cells of 0.01 this item covers about a million of them, while the pool has room for
        // 100 entries.
        grid.AddItem(9, 0.0f, 0.0f, 10.0f, 10.0f);
        EXPECT_EQ(grid.GetItemCount(), 100);
    }
    NavTestHooks::Clear();
}

TEST_F(NavigationCrowd, AFarAwayAgentDoesNotBreakTheGrid)
{
    AddSquare(2, 2);
    BuildCrowd();
    const int near = Add(3.0f, 3.0f), other = Add(4.0f, 3.0f), far = Add(10.0f, 10.0f);
    Target(near, 12.0f, 12.0f);
    Target(other, 12.0f, 3.0f);
    // One normal update comes first, so the far agent is already part of the running crowd when it
    // is moved away.
    m_Crowd->Update(0.1f);
    const float away[3] = {1e30f, 0.0f, -1e30f};
    m_Crowd->MoveAgent(far, away);
    for (int step = 0; step < 30; ++step)
        m_Crowd->Update(0.1f);
    for (int handle : {near, other})
    {
        const Vector3f& p = m_Crowd->GetAgent(handle)->position;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
        // The first agent starts at x = 3 and must have passed 3.5, so the crowd still walks and
        // does not merely stay finite.
        EXPECT_GT(p.x, 3.5f);
    }
}

TEST(NavigationVelocitySampler, SamplingCases)
{
    const AvoidanceQualityParams params = {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3};
    struct Case
    {
        const char* name;
        int setup;  // 0 nothing, 1 segment only, 2 circle ahead, 3 touched wall
        float desiredSpeed;
        uint8_t depth;
        int expectedSamples;  // -1: some
    };
    const Case cases[] = {
        {"no circle and no wall: the desired velocity", 0, 2.0f, 3, 0},
        {"shape segments alone do not count", 1, 2.0f, 3, 0},
        {"speed below 0.00001: zero", 2, 0.000009f, 3, 0},
        {"depth 0: the biased centre", 2, 2.0f, 0, 0},
        {"a circle ahead: a velocity around it", 2, 2.0f, 3, -1},
    };
    const Vector3f velocity(2.0f, 0.0f, 0.0f), desired(2.0f, 0.0f, 0.0f);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        VelocitySampler sampler;
        sampler.Reset(Vector3f(0, 0, 0), 0.5f, 2.0f);
        // The segment lies straight across the way at x = 2. The desired velocity must come back
        // all the same, as a segment alone does not start the sampling.
        if (test.setup == 1)
            sampler.AddSegment(2, -1, 2, 1, 0, 0, 0.5f, 1);
        // A circle with its centre 3 units straight ahead, so that keeping the desired velocity
        // would lead into it.
        if (test.setup == 2)
            sampler.AddCircle(3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
        AvoidanceQualityParams p = params;
        p.depth = test.depth;
        // Set to a value that no case yields, so a result left unwritten would be noticed.
        Vector3f result(-9, -9, -9);
        const int samples = sampler.SampleAdaptive(velocity, desired, result, p, test.desiredSpeed, 2.0f);
        if (test.expectedSamples >= 0)
        {
            EXPECT_EQ(samples, test.expectedSamples);
        }
        // Without a circle or a wall there is nothing to avoid, and the desired velocity is
        // returned unchanged to the bit, with no sample tried.
        if (test.setup <= 1)
            EXPECT_EQ(memcmp(&result, &desired, sizeof(Vector3f)), 0);
        else if (test.desiredSpeed < 0.00001f)
            EXPECT_EQ(Magnitude(result), 0.0f);
        else if (test.depth == 0)
        {
            // With no rounds of sampling, the result is the point the search would have started
            // from; along x that is 0.7 of the desired speed of 2.
            EXPECT_FLOAT_EQ(result.x, 0.7f * 2.0f);
            EXPECT_FLOAT_EQ(result.z, -0.04f * 2.0f);
        }
        else
        {
            EXPECT_GT(samples, 22);
            // At most one full pattern of samples for each of the three depth rounds.
            EXPECT_LE(samples, 3 * VelocitySampler::kMaxPatternSamples);
            EXPECT_GT(std::fabs(result.z), 0.3f) << "steers around the circle";
        }
    }
}

TEST(NavigationVelocitySampler, TouchedWallsAndBehindWalls)
{
    VelocitySampler sampler;
    sampler.Reset(Vector3f(0, 0, 0), 0.5f, 2.0f);
    // A wall along x through the agent: touched.
    const float s[3] = {-1, 0, 0.01f}, e[3] = {1, 0, 0.01f};
    // The wall is 0.01 from the agent, well within its radius of 0.5, so it counts as touched.
    sampler.AddWall(s, e);
    ASSERT_EQ(sampler.GetWallCount(), 1);
    EXPECT_EQ(sampler.GetWall(0).touching, 1);
    // A far wall the agent stands behind is left out; the reverse one is kept.
    const float fs[3] = {-1, 0, 3}, fe[3] = {1, 0, 3};
    // The order of the end points decides which side is the front. Both calls pass the same wall,
    // and only one of them adds it: two walls in all, with the touched one.
    sampler.AddWall(fe, fs);
    sampler.AddWall(fs, fe);
    EXPECT_EQ(sampler.GetWallCount(), 2);
    sampler.AddCircle(50, 50, 0, 0, 0.1f, 1);
    const AvoidanceQualityParams params = {0.5f, 0.0f, 0.0f, 2.0f, 7, 3, 1};
    Vector3f result;
    // The result is not used. ScoreSample takes no parameters for quality, so this call has to set
    // the weight of 2 that the expected 20 is built on.
    sampler.SampleAdaptive(Vector3f(0, 0, 0), Vector3f(0, 0, 1), result, params, 1.0f, 2.0f);
    // Into the touched wall: time of impact 0, the largest penalty, 10 x the weight.
    EXPECT_FLOAT_EQ(sampler.ScoreSample(0.0f, 1.0f, 0, 0, 0, 1), 20.0f);
    // Moving away from the wall it touches must cost the agent less, or it could never leave the
    // wall.
    EXPECT_LT(sampler.ScoreSample(0.0f, -1.0f, 0, 0, 0, 1), 20.0f);
    // Capacities: further entries are ignored.
    for (int i = 0; i < 200; ++i)
    {
        // 200 of each kind are more than any of the three arrays holds. What no longer fits is
        // dropped without an error.
        sampler.AddCircle(float(i), 0, 0, 0, 1, 1);
        sampler.AddSegment(0, 0, 1, 1, 0, 0, 1, 1);
        sampler.AddWall(s, e);
    }
    EXPECT_EQ(sampler.GetCircleCount(), VelocitySampler::kMaxCircles);
    EXPECT_EQ(sampler.GetSegmentCount(), VelocitySampler::kMaxSegments);
    EXPECT_EQ(sampler.GetWallCount(), VelocitySampler::kMaxWalls);
}

TEST(NavigationVelocitySampler, ANeighbourThatDoesNotYieldLeavesTheWholeEvasion)
{
    // Head-on at 1 m/s each: with weight 1 the agent counts the neighbour's
    // whole velocity, with 0.5 only the half-and-half share.
    VelocitySampler sampler;
    const AvoidanceQualityParams params = {0.5f, 0.0f, 0.0f, 1.0f, 7, 3, 1};
    Vector3f result;
    float scores[2];
    const float weights[2] = {1.0f, 0.5f};
    for (int i = 0; i < 2; ++i)
    {
        sampler.Reset(Vector3f(0, 0, 0), 0.5f, 2.0f);
        // The neighbour is 4 ahead and comes straight at the agent. Only the weight differs
        // between the two rounds.
        sampler.AddCircle(4.0f, 0.0f, -1.0f, 0.0f, 1.0f, weights[i]);
        sampler.SampleAdaptive(Vector3f(1, 0, 0), Vector3f(1, 0, 0), result, params, 1.0f, 10.0f);
        // Scores the unchanged velocity, that is, walking straight on into the neighbour.
        scores[i] = sampler.ScoreSample(1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    }
    // Contact after (4 - 1) / 2 = 1.5 s with weight 1, 3 s with 0.5.
    EXPECT_NEAR(scores[0], 1.0f / (1.5f / 10.0f + 0.1f), 1e-4f);
    // The penalties are 1 / 0.25 = 4 and 1 / 0.4 = 2.5. The earlier contact costs more, so an
    // agent whose neighbour does not yield turns away more strongly.
    EXPECT_NEAR(scores[1], 1.0f / (3.0f / 10.0f + 0.1f), 1e-4f);
}

TEST_F(NavigationCrowd, BoxAndCapsuleObstaclesAreWalkedAround)
{
    AddSquare(4, 2);
    BuildCrowd();
    for (int shape : {kCrowdObstacleBox, kCrowdObstacleCapsule})
    {
        SCOPED_TRACE(shape);
        int obstacle = -1;
        ASSERT_TRUE(m_Crowd->AddObstacle(obstacle));
        // The obstacle reaches from 11 to 13 on x and from 7 to 9 on z, and its centre lies on the
        // line from (4, 8) to (22, 8). The agent meets it head-on and has to pick a side.
        const Vector3f centre(12.0f, 1.5f, 8.0f), extents(1.0f, 1.0f, 1.0f);
        m_Crowd->SetObstaclePosition(obstacle, centre, Vector3f(0, 0, 0));
        if (shape == kCrowdObstacleBox)
            m_Crowd->SetObstacleBox(obstacle, extents, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        else
            m_Crowd->SetObstacleCapsule(obstacle, extents, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        int handle = Add(4.0f, 8.0f);
        Target(handle, 22.0f, 8.0f);
        const CrowdAgentRecord* agent = m_Crowd->GetAgent(handle);
        float deepest = 0.0f;
        // Ten simulated seconds. The 18 units take about 5 at full speed, which leaves time for
        // the way round.
        for (int step = 0; step < 200; ++step)
        {
            m_Crowd->Update(0.05f);
            float depth = 0.0f;
            const Vector3f& p = agent->position;
            if (shape == kCrowdObstacleBox)
            {
                Vector3f corners[8];
                float packed[24];
                // The box is not rotated: three unit axes, packed one after the other.
                const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                BoxCorners(packed, centre.GetPtr(), extents.GetPtr(), axes, axes + 3, axes + 6);
                for (int i = 0; i < 8; ++i)
                    corners[i] = Vector3f(packed[i * 3], packed[i * 3 + 1], packed[i * 3 + 2]);
                // Measures how deep the agent, as a cylinder of radius 0.5 and height 2, stands in
                // the obstacle. The depth starts at 0 in each step, so a step without overlap adds
                // nothing.
                BoxFootprintPenetration(depth, corners, p, 0.5f, p.y, p.y + 2.0f);
            }
            else
            {
                CapsuleFootprintPenetration(depth, centre, extents, Vector3f(0, 1, 0), p, 0.5f, p.y, p.y + 2.0f);
            }
            deepest = std::max(deepest, depth);
        }
        // Avoidance may let the agent graze the obstacle, but by less than half its radius.
        EXPECT_LT(deepest, 0.25f);
        EXPECT_NEAR(agent->position.x, 22.0f, 0.1f);
        // Agent and obstacle are removed, so the second shape is met by an agent in the same
        // starting position.
        m_Crowd->RemoveAgent(handle);
        m_Crowd->RemoveObstacle(obstacle);
        EXPECT_EQ(obstacle, -1);
    }
}

TEST_F(NavigationCrowd, TwoAgentsAtOneOffMeshLinkTakeItInTurn)
{
    // Two tiles with a gap between them, joined by one link.
    AddGrid(Tile(0));
    // The tiles cover x from 0 to 8 and from 16 to 24. Nothing but the link crosses the 8 units
    // between them.
    AddGrid(Tile(2));
    const float start[3] = {7.0f, 0.0f, 3.0f}, end[3] = {17.0f, 0.0f, 3.0f};
    const NavRef link = m_Store->AddOffMeshLink(OffMeshLink(start, end, true));
    ASSERT_NE(link, 0u);
    BuildCrowd();
    // The first agent is 2 units from the link's start and the second 4, so it is clear who gets
    // there first.
    const int first = Add(5.0f, 3.0f), second = Add(3.0f, 3.0f);
    for (int handle : {first, second})
        ASSERT_TRUE(Target(handle, 21.0f, 3.0f));
    const CrowdAgentRecord* a = m_Crowd->GetAgent(first);
    const CrowdAgentRecord* b = m_Crowd->GetAgent(second);
    bool waited = false;
    uint8_t before = b->state;
    for (int step = 0; step < 300; ++step)
    {
        m_Crowd->Update(0.05f);
        // The rule under test: at no time are both agents on the link.
        EXPECT_FALSE(a->state == kCrowdAgentOnOffMeshLink && b->state == kCrowdAgentOnOffMeshLink) << step;
        if (b->state == kCrowdAgentWaitingForOffMeshLink)
        {
            // Waiting while the first is on the link, or in the update that
            // the first one left it (the traversal runs after the triggers).
            waited = true;
            EXPECT_TRUE(a->state == kCrowdAgentOnOffMeshLink || a->position.x > 16.0f) << step;
            // The speed is checked from the second waiting update on. In the update where the
            // state changes, the desired speed may still be the one from walking.
            if (before == kCrowdAgentWaitingForOffMeshLink)
            {
                EXPECT_EQ(b->desiredSpeed, 0.0f) << step;
            }
        }
        before = b->state;
    }
    EXPECT_TRUE(waited);
    // Both have the same target, but two agents of radius 0.5 cannot share a point, so each may
    // stop a little over a radius away.
    EXPECT_NEAR(a->position.x, 21.0f, 0.6f);
    EXPECT_NEAR(b->position.x, 21.0f, 0.6f);
    // After the last crossing the link must be free again and the agent's record of it cleared, or
    // nobody could use it later.
    EXPECT_FALSE(m_Crowd->IsOffMeshLinkOccupied(link));
    EXPECT_EQ(m_Crowd->GetOffMeshTraversal(first)->linkRef, 0u);
}

TEST_F(NavigationCrowd, AWaitingAgentMovedAwayFromTheLinkWalksAgain)
{
    AddGrid(Tile(0));
    AddGrid(Tile(2));
    const float start[3] = {7.0f, 0.0f, 3.0f}, end[3] = {17.0f, 0.0f, 3.0f};
    const NavRef link = m_Store->AddOffMeshLink(OffMeshLink(start, end, true));
    BuildCrowd();
    const int handle = Add(5.0f, 3.0f);
    ASSERT_TRUE(Target(handle, 21.0f, 3.0f));
    m_Crowd->OccupyOffMeshLink(link);
    const CrowdAgentRecord* agent = m_Crowd->GetAgent(handle);
    // The set is rebuilt from the agents each update: keep it occupied by
    // putting another agent on the link.
    const int holder = Add(17.0f, 3.0f);
    // The holder stands at the far end and is made to look as if it were crossing: its record
    // names the link and its state says that it is on it.
    m_Crowd->SetOffMeshTraversalLink(holder, link);
    CrowdAgentRecord* held = m_Crowd->GetAgent(holder);
    held->state = kCrowdAgentOnOffMeshLink;
    // Without the traversal flag the update does not carry the holder across, so it stays on the
    // link and keeps it occupied.
    held->params.updateFlags = 0;
    // The link's start is 2 units away, so two simulated seconds are plenty to get there and begin
    // waiting.
    for (int step = 0; step < 40 && agent->state != kCrowdAgentWaitingForOffMeshLink; ++step)
        m_Crowd->Update(0.05f);
    ASSERT_EQ(agent->state, kCrowdAgentWaitingForOffMeshLink);
    const float away[3] = {1.0f, 0.0f, 7.0f};
    // (1, 7) is far from the link's start at (7, 3), so the reason for waiting is gone, although
    // the link itself is still occupied.
    m_Crowd->MoveAgent(handle, away);
    m_Crowd->Update(0.05f);
    EXPECT_EQ(agent->state, kCrowdAgentWalking);
}
}  // namespace

namespace
{
TEST_F(NavigationCrowd, TheLongestWaitingWalkerHasItsPathStartReplannedAfterHalfASecond)
{
    AddSquare(4, 4);
    BuildCrowd();
    const int handle = Add(1.0f, 1.0f);
    ASSERT_TRUE(Target(handle, 29.0f, 29.0f));
    const CrowdAgentRecord* agent = m_Crowd->GetAgent(handle);
    // Very short steps get the path without letting the topology timer run: ten of them add 0.01
    // at most, which the tolerance of 0.011 below allows for.
    for (int step = 0; step < 10 && agent->requestState != kCrowdRequestNone; ++step)
        m_Crowd->Update(0.001f);
    ASSERT_EQ(agent->requestState, kCrowdRequestNone);
    // The timer adds up 0.2 a step. The third step would bring it to 0.6, past half a second, so
    // the path start is planned again and the timer returns to 0.
    const float expected[] = {0.2f, 0.4f, 0.0f, 0.2f};
    for (float timer : expected)
    {
        m_Crowd->Update(0.2f);
        ASSERT_GT(agent->corridor.GetPathCount(), 2);
        EXPECT_NEAR(agent->topologyTimer, timer, 0.011f);
    }
}

TEST_F(NavigationCrowd, RemovingTheAgentTheQueueSearchesForLetsTheNextOneIn)
{
    AddSquare(4, 4);
    BuildCrowd();
    int first = Add(1.0f, 1.0f);
    const int second = Add(3.0f, 1.0f);
    // Keeps the first agent's search unfinished, so that the agent is removed while the queue is
    // still working for it.
    m_Crowd->SetPathIterationBudget(4);
    Target(first, 29.0f, 29.0f);
    Target(second, 27.0f, 29.0f);
    m_Crowd->Update(0.01f);
    ASSERT_EQ(m_Crowd->GetAgent(first)->requestState, kCrowdRequestWaitingForQueue);
    ASSERT_NE(m_Crowd->GetCurrentPathRequest(), 0);
    m_Crowd->RemoveAgent(first);
    EXPECT_EQ(first, -1);
    // The crowd's handle and the queue's slot must both be emptied. A slot still held for the
    // removed agent would refuse the second one's request.
    EXPECT_EQ(m_Crowd->GetCurrentPathRequest(), 0);
    EXPECT_EQ(m_Crowd->GetPathQueue().CurrentHandle(), 0);
    ASSERT_EQ(m_Crowd->GetRequestCount(), 1);
    EXPECT_EQ(m_Crowd->GetRequest(0), second);
    m_Crowd->SetPathIterationBudget(10000);
    // One update with a large budget is now enough for the waiting request to enter the queue and
    // finish.
    m_Crowd->Update(0.01f);
    EXPECT_EQ(m_Crowd->GetRequestCount(), 0);
    EXPECT_EQ(m_Crowd->GetAgent(second)->corridor.LastPoly(), PolyAt(27.0f, 29.0f));
}

TEST_F(NavigationCrowd, AgentSettersObstacleShapesAndCompletingALink)
{
    AddSquare(2, 2);
    BuildCrowd();
    const int handle = Add(3.0f, 3.0f);
    float costs[40];
    // Area i gets cost i + 2, so each cost tells which area it was meant for.
    for (int i = 0; i < 40; ++i)
        costs[i] = float(i + 2);
    // Only the first three costs are read: area 2 becomes 4, and area 3 keeps its 1.
    m_Crowd->SetAgentAreaCosts(handle, costs, 3);
    const NavQueryFilter* filter = m_Crowd->GetAgentFilter(handle);
    EXPECT_EQ(filter->areaCosts[2], 4.0f);
    EXPECT_EQ(filter->areaCosts[3], 1.0f);
    // 40 costs are offered for 32 areas. The last area gets its own cost of 33, and the remaining
    // eight must not be written past the array.
    m_Crowd->SetAgentAreaCosts(handle, costs, 40);
    EXPECT_EQ(filter->areaCosts[31], 33.0f);

    // Moving an agent in state 0 carries its corridor along the surface.
    const float moved[3] = {5.0f, 0.0f, 3.0f};
    m_Crowd->MoveAgent(handle, moved);
    const CrowdAgentRecord* agent = m_Crowd->GetAgent(handle);
    EXPECT_FLOAT_EQ(agent->position.x, 5.0f);
    EXPECT_FLOAT_EQ(agent->corridor.GetPosition()[0], 5.0f);
    // The move from x = 3 to x = 5 leads into the next quad, so the corridor's first polygon has
    // to change along with the position.
    EXPECT_EQ(agent->corridor.FirstPoly(), PolyAt(5.0f, 3.0f));
    EXPECT_EQ(agent->remainingDistance, -1.0f);

    // No link with the reference 77 was added to the store: occupying and completing work on the
    // crowd's own records, so any value does here.
    m_Crowd->SetOffMeshTraversalLink(handle, 77);
    CrowdAgentRecord* writable = m_Crowd->GetAgent(handle);
    writable->state = kCrowdAgentOnOffMeshLink;
    m_Crowd->OccupyOffMeshLink(77);
    EXPECT_TRUE(m_Crowd->IsOffMeshLinkOccupied(77));
    // Completing a link does three things: it frees the link for others, sets the agent walking
    // and clears its traversal record.
    m_Crowd->CompleteOffMeshLink(handle, true);
    EXPECT_FALSE(m_Crowd->IsOffMeshLinkOccupied(77));
    EXPECT_EQ(agent->state, kCrowdAgentWalking);
    EXPECT_EQ(m_Crowd->GetOffMeshTraversal(handle)->linkRef, 0u);

    int capsule = -1, box = -1;
    ASSERT_TRUE(m_Crowd->AddObstacle(capsule));
    // An obstacle that has not been given a shape yet is a capsule.
    EXPECT_EQ(m_Crowd->GetObstacle(capsule)->shape, kCrowdObstacleCapsule);
    ASSERT_TRUE(m_Crowd->AddObstacle(box));
    m_Crowd->SetObstacleCapsule(capsule, Vector3f(0.5f, 1.5f, 0.5f), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                Vector3f(0, 0, 1));
    const float c = std::sqrt(0.5f);
    // The axes are turned by 45 degrees around y, with c about 0.707.
    m_Crowd->SetObstacleBox(box, Vector3f(1, 1, 1), Vector3f(c, 0, c), Vector3f(0, 1, 0), Vector3f(-c, 0, c));
    EXPECT_NEAR(m_Crowd->GetObstacle(capsule)->worldHalfSize.x, 0.5f, 1e-5f);
    EXPECT_NEAR(m_Crowd->GetObstacle(capsule)->worldHalfSize.y, 1.5f, 1e-5f);
    // The half size along world x adds up what each turned axis contributes: c + c, or about
    // 1.414. The unturned capsule above simply keeps its extents.
    EXPECT_NEAR(m_Crowd->GetObstacle(box)->worldHalfSize.x, 2.0f * c, 1e-5f);
    EXPECT_EQ(m_Crowd->GetObstacle(box)->shape, kCrowdObstacleBox);
    m_Crowd->RemoveObstacle(box);
    // The box was the second obstacle added and so had slot 1, which is empty after the removal.
    EXPECT_EQ(m_Crowd->GetObstacle(1), nullptr);
}
}  // namespace

namespace
{
TEST_F(NavigationCrowd, AnAgentStandingInAnObstacleIsPushedOutOfIt)
{
    AddSquare(3, 3);
    BuildCrowd();
    int box = -1;
    ASSERT_TRUE(m_Crowd->AddObstacle(box));
    m_Crowd->SetObstaclePosition(box, Vector3f(10, 1.5f, 10), Vector3f(0, 0, 0));
    m_Crowd->SetObstacleBox(box, Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    // The box ends at x = 11, so the first agent stands inside it, 0.2 from the face. The second
    // is 3 units clear of it and must not be moved at all.
    const int inside = Add(10.8f, 10.0f), clear = Add(14.0f, 10.0f);
    m_Crowd->Update(0.1f);
    // Four rounds of 0.7 of the depth along the way out of the box.
    EXPECT_GT(m_Crowd->GetAgent(inside)->position.x, 11.2f);
    // The shortest way out leads along x, so z must not change.
    EXPECT_NEAR(m_Crowd->GetAgent(inside)->position.z, 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(m_Crowd->GetAgent(clear)->position.x, 14.0f);
}

TEST_F(NavigationCrowdPathQueue, APartialPathEndsOnItsLastPolygonNearestTheTarget)
{
    // Two islands: the target's polygon cannot be reached.
    AddGrid(Tile(0));
    // No link is added here, so the gap from x = 8 to x = 16 cannot be crossed.
    AddGrid(Tile(2));
    BuildCrowd();
    const int handle = Add(1.0f, 3.0f);
    ASSERT_TRUE(Target(handle, 21.0f, 3.0f));
    m_Crowd->Update(0.01f);
    const AgentCorridor& corridor = m_Crowd->GetAgent(handle)->corridor;
    // A partial path completes the request as well: the agent walks as far as it can and does not
    // wait for a better result.
    ASSERT_EQ(m_Crowd->GetAgent(handle)->requestState, kCrowdRequestNone);
    EXPECT_TRUE(corridor.IsPartial());
    EXPECT_NE(corridor.LastPoly(), PolyAt(21.0f, 3.0f));
    // The target is pulled back from x = 21 to the reachable tile, which ends at x = 8. Its z
    // stays 3, because the nearest point of the edge lies straight across.
    EXPECT_LE(corridor.GetTarget()[0], 8.0f);
    EXPECT_NEAR(corridor.GetTarget()[2], 3.0f, 1e-4f);
}

TEST_F(NavigationCrowdPathQueue, PolygonsWalkedOntoWhileWaitingStayBeforeTheResult)
{
    AddSquare(4, 4);
    BuildCrowd();
    const int handle = Add(3.0f, 3.0f);
    m_Crowd->SetPathIterationBudget(4);
    ASSERT_TRUE(Target(handle, 29.0f, 29.0f));
    m_Crowd->Update(0.01f);
    CrowdAgentRecord* agent = m_Crowd->GetAgent(handle);
    ASSERT_EQ(agent->requestState, kCrowdRequestWaitingForQueue);
    const NavRef first = agent->corridor.FirstPoly(), behind = PolyAt(1.0f, 3.0f);
    ASSERT_NE(first, behind);
    // A corridor as it would be after the agent stepped back by one quad during the search: the
    // new polygon first, then the one the search started from.
    const NavRef walked[2] = {behind, first};
    const float position[3] = {3.0f, 0.0f, 3.0f};
    ASSERT_TRUE(agent->corridor.SetPath(position, *m_Query, walked, 2, false));
    m_Crowd->SetPathIterationBudget(10000);
    // The step is too short for the agent to move to another polygon, so any change to the path's
    // start comes from taking over the result.
    UpdateInspecting(0.0001f,
                     [&](CrowdManager::PhaseFunction phase)
                     {
                         if (phase == &CrowdManager::PathCheckPhase)
                             return;
                         static bool seen = false;
                         (void)seen;
                     });
    ASSERT_EQ(agent->requestState, kCrowdRequestNone);
    ASSERT_GT(agent->corridor.GetPathCount(), 3);
    // The search result begins with the polygon the agent stood on when it asked. Without the one
    // before it, the corridor would not start where the agent is now.
    EXPECT_EQ(agent->corridor.GetPath()[0], behind);
    EXPECT_EQ(agent->corridor.GetPath()[1], first);
    EXPECT_EQ(agent->corridor.LastPoly(), PolyAt(29.0f, 29.0f));
}
}  // namespace
