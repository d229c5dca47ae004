#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"

// How carefully an agent looks for a velocity that avoids its neighbours.
struct AvoidanceQualityParams
{
    float velocityBias;
    float desiredVelocityWeight;
    float currentVelocityWeight;
    float timeOfImpactWeight;
    uint8_t divisions;
    uint8_t rings;
    uint8_t depth;
};

// Scores candidate velocities around an agent's desired velocity against
// moving circles (agents, obstacle corners), moving segments (obstacle sides)
// and walls, refining the best one over a few shrinking patterns. All in the
// x-z plane; fixed capacities, no allocation, one per job on its stack.
class VelocitySampler
{
public:
    static constexpr int kMaxCircles = 104;
    static constexpr int kMaxWalls = 104;
    static constexpr int kMaxSegments = 104;
    static constexpr int kMaxPatternSamples = 1 + 3 * 7;

    // Besides its own fields each entry keeps what every candidate's score
    // reads of it relative to the agent, worked out once when it is added.
    struct Circle
    {
        float px, pz, vx, vz, radius, weight;
        float ox, oz;   // position - agent
        float overlap;  // |offset|^2 - radius^2
        float ux, uz;   // per sampling: (1 - weight) x agent velocity + weight x velocity
    };
    struct Wall
    {
        float sx, sz, ex, ez, weight;
        uint8_t touching;
        float wx, wz;  // end - start
        float ox, oz;  // agent - start
        float cross;   // wz ox - wx oz
    };
    struct Segment
    {
        float sx, sz, ex, ez, vx, vz, cx, cz, dx, dz, halfLength, radius, weight;
        float ux, uz;  // as for circles
    };

    void Reset(const Vector3f& position, float radius, float height);
    void AddCircle(float px, float pz, float vx, float vz, float radius, float weight);
    // A wall the agent stands behind is left out; one within 0.05 of the agent touches it.
    void AddWall(const float* start, const float* end);
    void AddSegment(float sx, float sz, float ex, float ez, float vx, float vz, float radius, float weight);
    // The capsule's and the box's cross-sections over the agent's height.
    void AddCapsule(const Vector3f& centre, const Vector3f& extents, const Vector3f& up, const Vector3f& velocity);
    void AddBox(const Vector3f* corners, const Vector3f& velocity);

    int SampleAdaptive(const Vector3f& velocity, const Vector3f& desiredVelocity, Vector3f& avoidanceVelocity,
                       const AvoidanceQualityParams& params, float maximumSpeed, float horizon);
    // Scores one candidate for the given current velocity.
    float ScoreSample(float vx, float vz, float velX, float velZ, float desX, float desZ);

    int GetCircleCount() const { return m_CircleCount; }
    int GetWallCount() const { return m_WallCount; }
    int GetSegmentCount() const { return m_SegmentCount; }
    const Circle& GetCircle(int i) const { return m_Circles[i]; }
    const Wall& GetWall(int i) const { return m_Walls[i]; }
    const Segment& GetSegment(int i) const { return m_Segments[i]; }

private:
    void PrepareVelocity(float velX, float velZ);
    float ScorePrepared(float vx, float vz, float velX, float velZ, float desX, float desZ) const;

    Circle m_Circles[kMaxCircles];
    Wall m_Walls[kMaxWalls];
    Segment m_Segments[kMaxSegments];
    AvoidanceQualityParams m_Params;
    Vector3f m_Position;
    float m_Radius;
    float m_Height;
    float m_Horizon;
    float m_InvHorizon;
    float m_InvMaximumSpeed;
    int m_CircleCount;
    int m_WallCount;
    int m_SegmentCount;
};
