/*
 * Picks an avoidance velocity by scoring candidates against nearby circles, segments and walls in
 * the x-z plane, where a lower score is better. Reset must come first, because the Add functions
 * store offsets from the position it sets; AddCapsule and AddBox cut a solid down to circles and
 * segments. SampleAdaptive then lays a ring pattern round a centre, scores it with ScorePrepared,
 * moves the centre to the cheapest candidate and halves the pattern for the next level.
 * PrepareVelocity has to run before ScorePrepared when the agent's velocity or the entries have
 * changed, as the blended obstacle velocities are kept in the entries.
 */
#include "Runtime/Navigation/VelocitySampler.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Navigation/NavGeometry.h"
#include "Runtime/Navigation/NavObstacleGeometry.h"

namespace
{
// Distance from the agent's centre under which a wall, or the pushed-out copy of a box side, is
// kept whichever side of it the agent is on.
constexpr float kTouchDistance = 0.05f;
// Every wall counts a hit twice as near as it is.
constexpr float kWallWeight = 0.5f;

float PointSegmentDistance2D(float px, float pz, float sx, float sz, float ex, float ez)
{
    const float point[3] = {px, 0.0f, pz}, a[3] = {sx, 0.0f, sz}, b[3] = {ex, 0.0f, ez};
    float t;
    return std::sqrt(PointSegmentDistanceSqr2D(point, a, b, t));
}

// Entry time of a ray from the origin along r into a disc at s, with c =
// |s|^2 - radius^2; false for no hit.
bool SweepCircle(float sx, float sz, float c, float rx, float rz, float& t0)
{
    // Solves |r t - s| = radius, a quadratic in t, so r must not be zero; the callers skip
    // relative speeds under 0.01 beforehand. A disc wholly behind gives two negative roots and
    // still returns true, so the callers also test t0 >= 0.
    const float a = rx * rx + rz * rz;
    const float b = rx * sx + rz * sz;
    const float d = b * b - a * c;
    if (d < 0.0f)
        return false;
    const float root = std::sqrt(d);
    const float inverse = 1.0f / a;
    t0 = (b - root) * inverse;
    // At speed 1 and distance 1 from the centre of a disc of radius 2, heading inwards gives roots
    // -1 and 3, which become 2/3, and heading outwards gives -3 and 1, which become 6. The way out
    // therefore scores as the later hit.
    const float t1 = (b + root) * inverse;
    // Already overlapping: a penalty that grows with the overlap.
    if (t0 < 0.0f && t1 > 0.0f)
        t0 = -2.0f * t0 / t1;
    return true;
}

// Clips [tmin, tmax] to the slab |q + r t| <= half; false when the axis does not clip.
bool ClipSlab(float q, float r, float half, float& tmin, float& tmax)
{
    if (std::fabs(r) <= 0.000001f)
        return false;
    // A negative r yields the two crossings in reverse order, hence the swap: q = 3, r = -1, half
    // = 1 gives 4 and 2, and the interval is 2 to 4.
    float a = (-half - q) / r, b = (half - q) / r;
    if (a > b)
    {
        const float t = a;
        a = b;
        b = t;
    }
    tmin = a > tmin ? a : tmin;
    tmax = b < tmax ? b : tmax;
    return true;
}
}  // namespace

// Clears only the counts; old entries are overwritten as new ones come in. The weights, horizon
// and maximum speed of the last sampling stay as they are.
void VelocitySampler::Reset(const Vector3f& position, float radius, float height)
{
    m_Position = position;
    m_Radius = radius;
    m_Height = height;
    m_CircleCount = 0;
    m_WallCount = 0;
    m_SegmentCount = 0;
}

// Entries past the capacity are dropped without telling the caller, so the order of adding decides
// what counts in a crowd. The last two fields, ux and uz, stay 0 until PrepareVelocity.
void VelocitySampler::AddCircle(float px, float pz, float vx, float vz, float radius, float weight)
{
    if (m_CircleCount >= kMaxCircles)
        return;
    const float ox = px - m_Position.x, oz = pz - m_Position.z;
    m_Circles[m_CircleCount++] =
        Circle{px, pz, vx, vz, radius, weight, ox, oz, ox * ox + oz * oz - radius * radius, 0.0f, 0.0f};
}

void VelocitySampler::AddWall(const float* start, const float* end)
{
    if (m_WallCount >= kMaxWalls)
        return;
    const float cx = m_Position.x, cz = m_Position.z;
    const bool touching = PointSegmentDistance2D(cx, cz, start[0], start[2], end[0], end[2]) < kTouchDistance;
    // The cross product is negative behind the wall. For a wall from (0, 0) to (1, 0), an agent at
    // z = -1 gives 1 and keeps it, while one at z = 1 gives -1 and drops it unless it touches.
    if (!touching && (cx - start[0]) * (end[2] - start[2]) - (end[0] - start[0]) * (cz - start[2]) < 0.0f)
        return;
    const float wx = end[0] - start[0], wz = end[2] - start[2], ox = cx - start[0], oz = cz - start[2];
    m_Walls[m_WallCount++] = Wall{start[0], start[2], end[0], end[2], kWallWeight,      uint8_t(touching ? 1 : 0),
                                  wx,       wz,       ox,     oz,     wz * ox - wx * oz};
}

void VelocitySampler::AddSegment(float sx, float sz, float ex, float ez, float vx, float vz, float radius, float weight)
{
    if (m_SegmentCount >= kMaxSegments)
        return;
    Segment& s = m_Segments[m_SegmentCount++];
    s = Segment{sx,   sz,   ex,     ez,     vx,   vz,  (sx + ex) * 0.5f, (sz + ez) * 0.5f, 0.0f,
                0.0f, 0.0f, radius, weight, 0.0f, 0.0f};
    const float dx = ex - sx, dz = ez - sz;
    const float length = std::sqrt(dx * dx + dz * dz);
    // A side too short to have a direction keeps halfLength 0, which ScorePrepared takes as the
    // sign to treat it as a disc.
    if (length >= 0.000001f)
    {
        s.dx = dx / length;
        s.dz = dz / length;
        s.halfLength = length * 0.5f;
    }
}

void VelocitySampler::AddCapsule(const Vector3f& centre, const Vector3f& extents, const Vector3f& up,
                                 const Vector3f& velocity)
{
    Vector2f points[2];
    float radius = 0.0f;
    const int kind = SliceCapsule(points, radius, centre, extents, up, m_Position.y, m_Position.y + m_Height);
    if (kind == 0)
        return;
    // The agent's radius is added to the obstacle's so that the agent can be swept as a point.
    // kind is also the number of points: one gives a single disc, two give a disc at each end and
    // a segment between them.
    const float r = radius + m_Radius;
    for (int i = 0; i < kind; ++i)
        AddCircle(points[i].x, points[i].y, velocity.x, velocity.z, r, 1.0f);
    if (kind == 2)
        AddSegment(points[0].x, points[0].y, points[1].x, points[1].y, velocity.x, velocity.z, r, 1.0f);
}

void VelocitySampler::AddBox(const Vector3f* corners, const Vector3f& velocity)
{
    float pushed[kMaxBoxOutlinePoints * 4];
    Vector2f outline[kMaxBoxOutlinePoints];
    const int count =
        BuildBoxAvoidanceSegments(pushed, outline, corners, m_Position.y, m_Position.y + m_Height, m_Radius);
    if (count < 3)
        return;
    const float cx = m_Position.x, cz = m_Position.z;
    bool faces[kMaxBoxOutlinePoints];
    for (int k = 0; k < count; ++k)
    {
        const Vector2f& a = outline[k];
        const Vector2f& b = outline[(k + 1) % count];
        const float* copy = &pushed[k * 4];
        // The <= counts an agent exactly on the side's line as facing it. The distance is measured
        // to the copy of the side from pushed, not to the outline itself.
        faces[k] = (cx - a.x) * (b.y - a.y) - (b.x - a.x) * (cz - a.y) <= 0.0f ||
                   PointSegmentDistance2D(cx, cz, copy[0], copy[1], copy[2], copy[3]) < kTouchDistance;
    }
    for (int k = 0; k < count; ++k)
    {
        if (!faces[k])
            continue;
        const Vector2f& a = outline[k];
        const Vector2f& b = outline[(k + 1) % count];
        AddSegment(a.x, a.y, b.x, b.y, velocity.x, velocity.z, m_Radius, 1.0f);
    }
    for (int k = 0; k < count; ++k)
    {
        // Corner k joins side k and the side before it, so faces must be complete before this
        // loop. Adding count keeps the index from going negative: with 4 corners, corner 0 looks
        // at side 3. The discs round off the ends that the segments leave square.
        if (faces[k] || faces[(k + count - 1) % count])
            AddCircle(outline[k].x, outline[k].y, velocity.x, velocity.z, m_Radius, 1.0f);
    }
}

// weight is the share taken from the obstacle's velocity; the rest comes from the agent's own.
// With weight 0.5, an agent moving at 2 and a neighbour standing still blend to 1, so a candidate
// of 1 has no motion relative to that neighbour.
void VelocitySampler::PrepareVelocity(float velX, float velZ)
{
    for (int i = 0; i < m_CircleCount; ++i)
    {
        Circle& c = m_Circles[i];
        c.ux = (1.0f - c.weight) * velX + c.weight * c.vx;
        c.uz = (1.0f - c.weight) * velZ + c.weight * c.vz;
    }
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        Segment& s = m_Segments[i];
        s.ux = (1.0f - s.weight) * velX + s.weight * s.vx;
        s.uz = (1.0f - s.weight) * velZ + s.weight * s.vz;
    }
}

// Relies on the weights, horizon and maximum speed stored by the last SampleAdaptive that got past
// its early returns, so one must have run before.
float VelocitySampler::ScoreSample(float vx, float vz, float velX, float velZ, float desX, float desZ)
{
    PrepareVelocity(velX, velZ);
    return ScorePrepared(vx, vz, velX, velZ, desX, desZ);
}

float VelocitySampler::ScorePrepared(float vx, float vz, float velX, float velZ, float desX, float desZ) const
{
    // The earliest hit found so far. Starting at the horizon means that later hits change nothing.
    float toi = m_Horizon;
    const float px = m_Position.x, pz = m_Position.z;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const Circle& c = m_Circles[i];
        const float rx = vx - c.ux, rz = vz - c.uz;
        if (rx * rx + rz * rz < 0.0001f)
            continue;
        float t0;
        if (!SweepCircle(c.ox, c.oz, c.overlap, rx, rz, t0))
            continue;
        if (t0 >= 0.0f && t0 < toi)
            toi = t0;
    }
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        const Segment& s = m_Segments[i];
        const float rx = vx - s.ux, rz = vz - s.uz;
        if (rx * rx + rz * rz < 0.0001f)
            continue;
        float t0;
        if (s.halfLength == 0.0f)
        {
            const float ox = s.cx - px, oz = s.cz - pz;
            if (!SweepCircle(ox, oz, ox * ox + oz * oz - s.radius * s.radius, rx, rz, t0))
                continue;
        }
        else
        {
            // Works in the side's own axes, along it and across it, where the grown side is a
            // rectangle. The interval left after both clips is the time spent inside, and an empty
            // one is a miss.
            const float qx = px - s.cx, qz = pz - s.cz;
            const float nx = -s.dz, nz = s.dx;
            float tmin = -FLT_MAX, tmax = FLT_MAX;
            const bool along = ClipSlab(qx * s.dx + qz * s.dz, rx * s.dx + rz * s.dz, s.halfLength, tmin, tmax);
            const bool across = ClipSlab(qx * nx + qz * nz, rx * nx + rz * nz, s.radius, tmin, tmax);
            if ((!along && !across) || tmin > tmax)
                continue;
            t0 = tmin;
            if (t0 < 0.0f && tmax > 0.0f)
                t0 = -2.0f * t0 / tmax;
            const float hx = px + rx * t0 - s.sx, hz = pz + rz * t0 - s.sz;
            float projection = (hx * s.dx + hz * s.dz) / (2.0f * s.halfLength);
            projection = projection < 0.0f ? 0.0f : (projection > 1.0f ? 1.0f : projection);
            // u is 1 at the middle of the side and 0 or 2 at its ends, so a hit at the middle has
            // its time halved, one a quarter of the way along is scaled by 0.625, and one at an
            // end is unchanged.
            const float u = 2.0f * projection;
            // A hit near the middle of a side is one the agent can still turn from either way.
            t0 *= (1.0f - u) * (1.0f - u) * 0.5f + 0.5f;
        }
        if (t0 >= 0.0f && t0 < toi)
            toi = t0;
    }
    for (int i = 0; i < m_WallCount; ++i)
    {
        const Wall& wall = m_Walls[i];
        const float wx = wall.wx, wz = wall.wz;
        if (wall.touching != 0)
        {
            // A candidate that heads into a touched wall, runs exactly along it or stands still
            // counts as an immediate hit. No time can be lower than 0, so the other walls need no
            // look.
            if (wz * vx - wx * vz <= 0.0f)
            {
                toi = 0.0f;
                break;
            }
            continue;
        }
        // Ray agent + v t against start + (end - start) s.
        const float det = vz * wx - vx * wz;
        if (std::fabs(det) < 0.000001f)
            continue;
        const float inverse = 1.0f / det;
        // With a wall from (0, 0) to (4, 0), the agent at (1, -2) and v = (0, 1), cross is 8 and
        // det is 4, so the hit comes at t = 2, a quarter of the way along (s = 0.25).
        const float t = wall.cross * inverse;
        const float s = (vz * wall.ox - vx * wall.oz) * inverse;
        if (t < 0.0f || s < 0.0f || s > 1.0f)
            continue;
        // Dividing by the weight of 0.5 doubles the time, so a hit at 2 is scored as 4 and only
        // hits in the first half of the horizon can lower toi.
        const float weighted = t * (1.0f / kWallWeight);
        if (weighted < toi)
            toi = weighted;
    }
    const float ddx = vx - desX, ddz = vz - desZ, dcx = vx - velX, dcz = vz - velZ;
    const float desiredPenalty = m_Params.desiredVelocityWeight * std::sqrt(ddx * ddx + ddz * ddz) * m_InvMaximumSpeed;
    const float currentPenalty = m_Params.currentVelocityWeight * std::sqrt(dcx * dcx + dcz * dcz) * m_InvMaximumSpeed;
    // The 0.1 bounds the penalty and avoids a division by zero: an immediate hit costs 10 times
    // the weight, one at half the horizon about 1.67 times, and no hit about 0.91 times.
    const float impactPenalty = m_Params.timeOfImpactWeight / (toi * m_InvHorizon + 0.1f);
    return desiredPenalty + currentPenalty + impactPenalty;
}

int VelocitySampler::SampleAdaptive(const Vector3f& velocity, const Vector3f& desiredVelocity,
                                    Vector3f& avoidanceVelocity, const AvoidanceQualityParams& params,
                                    float maximumSpeed, float horizon)
{
    // With nothing to avoid the desired velocity is returned as it is, and the 0 says that no
    // candidate was scored.
    if (horizon < 0.00001f || (m_CircleCount == 0 && m_WallCount == 0))
    {
        avoidanceVelocity = desiredVelocity;
        return 0;
    }
    avoidanceVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    if (maximumSpeed < 0.00001f)
        return 0;
    m_Params = params;
    m_Horizon = horizon;
    m_InvHorizon = 1.0f / horizon;
    m_InvMaximumSpeed = 1.0f / maximumSpeed;
    // Once is enough for the whole search, since the agent's current velocity is the same for each
    // candidate.
    PrepareVelocity(velocity.x, velocity.z);

    // The rings turn from the desired direction; the turns are rotations by
    // tabled angles, so sampling takes no trigonometric call.
    static const float kTurns[7][4] = {
        {1.000000000f, 0.000000000f, -1.000000000f, 0.000000000f},
        {-1.000000000f, 0.000000000f, 0.000000000f, 1.000000000f},
        {-0.500000000f, 0.866025404f, 0.500000000f, 0.866025404f},
        {0.000000000f, 1.000000000f, 0.707106781f, 0.707106781f},
        {0.309016994f, 0.951056516f, 0.809016994f, 0.587785252f},
        {0.500000000f, 0.866025404f, 0.866025404f, 0.500000000f},
        {0.623489802f, 0.781831482f, 0.900968868f, 0.433883739f},
    };
    float pattern[kMaxPatternSamples * 2];
    int patternCount = 0;
    // The clamps keep the table index valid and the pattern within its buffer: at most 1 + 3 x 7 =
    // 22 samples.
    const int rings = params.rings < 1 ? 1 : (params.rings > 3 ? 3 : params.rings);
    const int divisions = params.divisions < 1 ? 1 : (params.divisions > 7 ? 7 : params.divisions);
    // The first pair is the cosine and sine of a full step round the ring, the second of half a
    // step: 72 and 36 degrees for five divisions. Odd rings start half a step on, so their samples
    // fall between those of the neighbouring rings.
    const float* turn = kTurns[divisions - 1];
    // cos and sin of atan2(desired z, desired x); 0 for no direction.
    const float desiredLength =
        std::sqrt(desiredVelocity.x * desiredVelocity.x + desiredVelocity.z * desiredVelocity.z);
    const float c0 = desiredLength > 0.0f ? desiredVelocity.x / desiredLength : 1.0f;
    const float s0 = desiredLength > 0.0f ? desiredVelocity.z / desiredLength : 0.0f;
    pattern[0] = 0.0f;
    pattern[1] = 0.0f;
    patternCount = 1;
    for (int j = 0; j < rings; ++j)
    {
        const float r = float(rings - j) / float(rings);
        float ca = c0, sa = s0;
        if ((j & 1) != 0)
        {
            ca = c0 * turn[2] - s0 * turn[3];
            sa = s0 * turn[2] + c0 * turn[3];
        }
        for (int k = 0; k < divisions; ++k)
        {
            pattern[patternCount * 2] = ca * r;
            pattern[patternCount * 2 + 1] = sa * r;
            ++patternCount;
            const float next = ca * turn[0] - sa * turn[1];
            sa = sa * turn[0] + ca * turn[1];
            ca = next;
        }
    }

    const float dvx = desiredVelocity.x, dvz = desiredVelocity.z;
    // The centre is moved sideways by 4% of the desired velocity, so that candidates to the left
    // and right are not mirror images. For a desired (2, 0), bias 0.4 and maximum speed 2, it
    // starts at (0.8, -0.08) with a spread of 1.2.
    float resX = params.velocityBias * dvx + 0.04f * dvz;
    float resZ = params.velocityBias * dvz - 0.04f * dvx;
    float spread = maximumSpeed * (1.0f - params.velocityBias);
    const float limit = (maximumSpeed + 0.001f) * (maximumSpeed + 0.001f);
    int scored = 0;
    for (int level = 0; level < params.depth; ++level)
    {
        float bestX = 0.0f, bestZ = 0.0f, bestPenalty = FLT_MAX;
        for (int i = 0; i < patternCount; ++i)
        {
            float cx, cz;
            // The desired velocity itself is scored first, without the speed check. On later
            // levels sample 0 is the best of the level before, so a good candidate within the
            // limit is not lost while refining.
            if (level == 0 && i == 0)
            {
                cx = dvx;
                cz = dvz;
            }
            else
            {
                cx = resX + spread * pattern[i * 2];
                cz = resZ + spread * pattern[i * 2 + 1];
                if (cx * cx + cz * cz > limit)
                    continue;
            }
            const float penalty = ScorePrepared(cx, cz, velocity.x, velocity.z, dvx, dvz);
            ++scored;
            // The strict comparison lets the earlier sample win a tie, which on the first level
            // favours the desired velocity.
            if (penalty < bestPenalty)
            {
                bestPenalty = penalty;
                bestX = cx;
                bestZ = cz;
            }
        }
        resX = bestX;
        resZ = bestZ;
        spread *= 0.5f;
    }
    avoidanceVelocity = Vector3f(resX, 0.0f, resZ);
    return scored;
}
