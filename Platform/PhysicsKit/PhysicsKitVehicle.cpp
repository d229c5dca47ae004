#include "Platform/PhysicsKit/PhysicsKitVehicle.h"

#include <cmath>

namespace
{
// A Gram matrix whose determinant is this small next to its scale is singular.
constexpr double kSingular = 1e-9;

double Component(const PhysicsKitVec3& v, uint32_t axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Least-norm m with A m = b, where A's rows are rows[0..rowCount) over the
// wheels and b = (mass, 0, ...). False when A A^T is singular.
bool SolveLeastNorm(uint32_t count, const double (*rows)[kPhysicsKitMaxWheelsPerVehicle], int rowCount, double mass,
                    float* out)
{
    double g[3][3] = {};
    double scale = 0.0;
    for (int i = 0; i < rowCount; ++i)
        for (int j = 0; j < rowCount; ++j)
        {
            for (uint32_t k = 0; k < count; ++k)
                g[i][j] += rows[i][k] * rows[j][k];
            scale = std::fmax(scale, std::fabs(g[i][j]));
        }
    double y[3] = {0.0, 0.0, 0.0};
    if (rowCount == 2)
    {
        const double det = g[0][0] * g[1][1] - g[0][1] * g[1][0];
        if (!(std::fabs(det) > kSingular * scale * scale))
            return false;
        y[0] = mass * g[1][1] / det;
        y[1] = -mass * g[1][0] / det;
    }
    else
    {
        const double c00 = g[1][1] * g[2][2] - g[1][2] * g[2][1];
        const double c10 = g[1][0] * g[2][2] - g[1][2] * g[2][0];
        const double c20 = g[1][0] * g[2][1] - g[1][1] * g[2][0];
        const double det = g[0][0] * c00 - g[0][1] * c10 + g[0][2] * c20;
        if (!(std::fabs(det) > kSingular * scale * scale * scale))
            return false;
        // The first column of the inverse, times the mass.
        y[0] = mass * c00 / det;
        y[1] = -mass * c10 / det;
        y[2] = mass * c20 / det;
    }
    for (uint32_t k = 0; k < count; ++k)
    {
        double m = 0.0;
        for (int i = 0; i < rowCount; ++i)
            m += rows[i][k] * y[i];
        out[k] = (float)m;
    }
    return true;
}
}  // namespace

bool PhysicsKitVehicleComputeSprungMasses(uint32_t count, const PhysicsKitVec3* offsets,
                                          const PhysicsKitVec3& centreOfMass, float totalMass,
                                          uint32_t gravityDirection, float* sprungMasses)
{
    if (count == 0 || count > kPhysicsKitMaxWheelsPerVehicle || offsets == nullptr || sprungMasses == nullptr ||
        gravityDirection > 2 || !std::isfinite(totalMass))
        return false;
    const uint32_t a = gravityDirection == 0 ? 1 : 0;
    const uint32_t b = gravityDirection == 2 ? 1 : 2;
    double rows[3][kPhysicsKitMaxWheelsPerVehicle];
    for (uint32_t k = 0; k < count; ++k)
    {
        rows[0][k] = 1.0;
        rows[1][k] = Component(offsets[k], a) - Component(centreOfMass, a);
        rows[2][k] = Component(offsets[k], b) - Component(centreOfMass, b);
        if (!std::isfinite(rows[1][k]) || !std::isfinite(rows[2][k]))
            return false;
    }
    if (SolveLeastNorm(count, rows, 3, totalMass, sprungMasses))
        return true;
    // Every wheel on one line: balance along it. The line's direction is the
    // longest spread of the wheels from the first one.
    double dx = 0.0, dz = 0.0, longest = 0.0;
    for (uint32_t k = 1; k < count; ++k)
    {
        const double x = rows[1][k] - rows[1][0], z = rows[2][k] - rows[2][0];
        if (x * x + z * z > longest)
        {
            longest = x * x + z * z;
            dx = x;
            dz = z;
        }
    }
    if (longest > 0.0)
    {
        const double length = std::sqrt(longest);
        double line[2][kPhysicsKitMaxWheelsPerVehicle];
        for (uint32_t k = 0; k < count; ++k)
        {
            line[0][k] = 1.0;
            line[1][k] = (rows[1][k] * dx + rows[2][k] * dz) / length;
        }
        if (SolveLeastNorm(count, line, 2, totalMass, sprungMasses))
            return true;
    }
    for (uint32_t k = 0; k < count; ++k)
        sprungMasses[k] = totalMass / (float)count;
    return true;
}
