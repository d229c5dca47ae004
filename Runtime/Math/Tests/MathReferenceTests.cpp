// Float results of the math primitives against the same quantities worked out
// independently in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace
{
const double kPi = 3.14159265358979323846;

// Column-major like the engine: element (r, c) at r + 4c.
struct Matrix4d
{
    // The flat order matches m_Data of the engine matrix, so FromFloat and Comparison::Add can
    // pair elements by index alone. Element (1, 3), the y translation, is at 1 + 4 * 3 = 13.
    double m[16];
    double& at(int r, int c) { return m[r + 4 * c]; }
    double at(int r, int c) const { return m[r + 4 * c]; }
};

Matrix4d Identity4d()
{
    // The braces zero all sixteen elements; the loop then writes the diagonal only.
    Matrix4d r{};
    for (int i = 0; i < 4; ++i)
        r.at(i, i) = 1.0;
    return r;
}

// Row by column product for column vectors, so b acts before a. The sums accumulate straight into
// r, which must therefore start at zero.
Matrix4d Multiply(const Matrix4d& a, const Matrix4d& b)
{
    Matrix4d r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.at(i, j) += a.at(i, k) * b.at(k, j);
    return r;
}

// Float to double is exact. A case that feeds the same float matrix to the engine and, through
// this, to the reference measures only the error of the operation under test, not the rounding in
// its input.
Matrix4d FromFloat(const Matrix4x4f& f)
{
    Matrix4d r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = f.m_Data[i];
    return r;
}

// Gauss-Jordan with full row search for the largest pivot.
Matrix4d Inverse(Matrix4d a)
{
    // Every row operation on a is repeated on inv. Once a has been reduced to the identity, inv
    // holds the inverse. The input must be invertible, because each pivot is used as a divisor.
    Matrix4d inv = Identity4d();
    for (int c = 0; c < 4; ++c)
    {
        int pivot = c;
        // Only rows from c down are candidates, since the rows above already hold finished pivots.
        // Taking the largest keeps the divisor away from zero and limits rounding error.
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a.at(r, c)) > std::fabs(a.at(pivot, c)))
                pivot = r;
        for (int k = 0; k < 4; ++k)
        {
            std::swap(a.at(c, k), a.at(pivot, k));
            std::swap(inv.at(c, k), inv.at(pivot, k));
        }
        // Copied first, because the loop overwrites a.at(c, c) with 1 at k == c and the later
        // columns still need the old value.
        double p = a.at(c, c);
        for (int k = 0; k < 4; ++k)
        {
            a.at(c, k) /= p;
            inv.at(c, k) /= p;
        }
        for (int r = 0; r < 4; ++r)
        {
            // The pivot row must stay as it is; subtracting it from itself would clear it.
            if (r == c)
                continue;
            // Also a copy: a.at(r, c) becomes zero at k == c, while the remaining columns and inv
            // still need the factor.
            double f = a.at(r, c);
            for (int k = 0; k < 4; ++k)
            {
                a.at(r, k) -= f * a.at(c, k);
                inv.at(r, k) -= f * inv.at(c, k);
            }
        }
    }
    return inv;
}

// Reduces its own copy of the matrix to upper triangular form and multiplies the pivots, a route
// that shares no cofactor formula with a direct expansion.
double Determinant(Matrix4d a)
{
    double det = 1.0;
    for (int c = 0; c < 4; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a.at(r, c)) > std::fabs(a.at(pivot, c)))
                pivot = r;
        // Each exchange of two rows flips the sign of the determinant. For rows (0, 1) and (1, 0),
        // one swap gives the identity, so the result is -1.
        if (pivot != c)
        {
            det = -det;
            for (int k = 0; k < 4; ++k)
                std::swap(a.at(c, k), a.at(pivot, k));
        }
        det *= a.at(c, c);
        // Adding a multiple of one row to another leaves the determinant unchanged, so det needs
        // no correction here. Columns left of c are already zero below the diagonal and are
        // skipped.
        for (int r = c + 1; r < 4; ++r)
        {
            double f = a.at(r, c) / a.at(c, c);
            for (int k = c; k < 4; ++k)
                a.at(r, k) -= f * a.at(c, k);
        }
    }
    return det;
}

// Rotations about one axis, written out as textbook matrices.
Matrix4d RotationX(double a)
{
    Matrix4d r = Identity4d();
    r.at(1, 1) = std::cos(a);
    r.at(1, 2) = -std::sin(a);
    r.at(2, 1) = std::sin(a);
    r.at(2, 2) = std::cos(a);
    return r;
}

// The sine signs are mirrored compared with X and Z. A positive quarter turn takes +Z to +X here,
// just as X takes +Y to +Z and Z takes +X to +Y.
Matrix4d RotationY(double a)
{
    Matrix4d r = Identity4d();
    r.at(0, 0) = std::cos(a);
    r.at(0, 2) = std::sin(a);
    r.at(2, 0) = -std::sin(a);
    r.at(2, 2) = std::cos(a);
    return r;
}

Matrix4d RotationZ(double a)
{
    Matrix4d r = Identity4d();
    r.at(0, 0) = std::cos(a);
    r.at(0, 1) = -std::sin(a);
    r.at(1, 0) = std::sin(a);
    r.at(1, 1) = std::cos(a);
    return r;
}

// About Z first, then X, then Y.
Matrix4d EulerRotation(double x, double y, double z)
{
    return Multiply(RotationY(y), Multiply(RotationX(x), RotationZ(z)));
}

// Takes the angle in radians and an axis of any nonzero length, which is normalised here. Callers
// rely on that and pass axes such as (1, 2, 3) or a raw cross product. For (0, 0, 1) and a quarter
// turn, c = 0 and s = 1, which gives the same matrix as RotationZ.
Matrix4d AxisAngle(double x, double y, double z, double angle)
{
    double length = std::sqrt(x * x + y * y + z * z);
    double k[3] = {x / length, y / length, z / length};
    double c = std::cos(angle), s = std::sin(angle);
    // Rodrigues: R = cI + s[k]x + (1 - c)kk^T.
    Matrix4d r = Identity4d();
    // Multiplying this matrix by a vector v gives the cross product of k and v.
    const double cross[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.at(i, j) = (i == j ? c : 0.0) + s * cross[i][j] + (1.0 - c) * k[i] * k[j];
    return r;
}

Matrix4d Translation(double x, double y, double z)
{
    Matrix4d r = Identity4d();
    r.at(0, 3) = x;
    r.at(1, 3) = y;
    r.at(2, 3) = z;
    return r;
}

Matrix4d Scaling(double x, double y, double z)
{
    Matrix4d r = Identity4d();
    r.at(0, 0) = x;
    r.at(1, 1) = y;
    r.at(2, 2) = z;
    return r;
}

// Brings an angle in radians into [0, 2pi), the range in which the QuaternionToEuler case expects
// its results. For example, -0.7 becomes about 5.583.
double WrapAngle(double a)
{
    while (a < 0.0)
        a += 2.0 * kPi;
    while (a >= 2.0 * kPi)
        a -= 2.0 * kPi;
    return a;
}

struct Quaterniond
{
    double x, y, z, w;
};

// Dividing the half-angle sine by the axis length normalises the axis in the same step, so the
// axis may have any nonzero length. Axis (1, 0, 0) with angle 3.0 gives x = sin(1.5), about 0.997,
// and w = cos(1.5), about 0.071.
Quaterniond QuaternionOf(double ax, double ay, double az, double angle)
{
    double length = std::sqrt(ax * ax + ay * ay + az * az);
    double s = std::sin(angle / 2) / length;
    return {ax * s, ay * s, az * s, std::cos(angle / 2)};
}

Quaternionf ToFloat(const Quaterniond& q)
{
    return Quaternionf((float)q.x, (float)q.y, (float)q.z, (float)q.w);
}

// Results gathered by a case: each float value with its double reference.
struct Comparison
{
    // The three vectors run in parallel: index i in each belongs to the same value. Append through
    // Add so that they keep equal lengths.
    std::vector<float> actual;
    std::vector<double> expected;
    std::vector<std::string> what;

    // The other overloads all end here, one call per scalar.
    void Add(float a, double e, const std::string& label)
    {
        actual.push_back(a);
        expected.push_back(e);
        what.push_back(label);
    }
    // The label carries the flat index, so "trs[13]" in a failure is row 1, column 3.
    void Add(const Matrix4x4f& a, const Matrix4d& e, const std::string& label)
    {
        for (int i = 0; i < 16; ++i)
            Add(a.m_Data[i], e.m[i], label + "[" + std::to_string(i) + "]");
    }
    // Reads through Get(r, c) and so does not depend on how the 3x3 type stores its elements. The
    // last row and column of e are ignored.
    void AddUpper3x3(const Matrix3x3f& a, const Matrix4d& e, const std::string& label)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                Add(a.Get(r, c), e.at(r, c), label + "(" + std::to_string(r) + "," + std::to_string(c) + ")");
    }
    void Add(const Vector3f& a, const double e[3], const std::string& label)
    {
        for (int i = 0; i < 3; ++i)
            Add(a[i], e[i], label + "." + "xyz"[i]);
    }
};

struct Angles
{
    double x, y, z;
};

// Away from the gimbal cases and from the wrap-around at 0 and 2pi.
const Angles kAngles[] = {
    {0.1, 0.2, 0.3}, {1.2, -0.7, 2.5}, {-1.1, 3.0, 0.4}, {0.5, 4.0, -1.3}, {-0.3, -2.2, 5.9}, {1.5, 0.9, 2.0},
};

// Position and scale are floats, so the reference widens exactly what the engine receives. The
// angles are doubles and are rounded in ToVector on the engine side only.
struct Pose
{
    Vector3f position;
    Angles angles;
    Vector3f scale;
};

// Covers unit, uniform and non-uniform scale. No scale component is zero, because the inversion
// cases need invertible matrices.
const Pose kPoses[] = {
    {Vector3f(1.0f, 2.0f, 3.0f), {0.1, 0.2, 0.3}, Vector3f(1.0f, 1.0f, 1.0f)},
    {Vector3f(-10.0f, 0.5f, 7.0f), {1.2, -0.7, 2.5}, Vector3f(2.0f, 0.5f, 3.0f)},
    {Vector3f(100.0f, -40.0f, 0.0f), {-1.1, 3.0, 0.4}, Vector3f(0.25f, 0.25f, 0.25f)},
    {Vector3f(0.0f, 0.0f, -3.0f), {0.5, 4.0, -1.3}, Vector3f(1.5f, 1.0f, 0.75f)},
};

// Scale first, then rotation, then translation, as the rightmost factor acts first. This is the
// order SetTRS is held to.
Matrix4d PoseMatrix(const Pose& p)
{
    return Multiply(
        Translation(p.position.x, p.position.y, p.position.z),
        Multiply(EulerRotation(p.angles.x, p.angles.y, p.angles.z), Scaling(p.scale.x, p.scale.y, p.scale.z)));
}

Vector3f ToVector(const Angles& a)
{
    return Vector3f((float)a.x, (float)a.y, (float)a.z);
}

// The engine's counterpart of PoseMatrix. The SetTRS case compares the two; other cases use this
// as input and widen it with FromFloat, so an error made here does not count against them.
Matrix4x4f PoseMatrixf(const Pose& p)
{
    Matrix4x4f m;
    m.SetTRS(p.position, EulerToQuaternion(ToVector(p.angles)), p.scale);
    return m;
}

// A case only gathers pairs in the Comparison; the test body applies the tolerance. The name
// becomes part of the test name.
struct ReferenceCase
{
    const char* name;
    std::function<void(Comparison&)> run;
};

// A new primitive needs only another entry here, as the suite is instantiated from this table.
const ReferenceCase kReferenceCases[] = {
    {"EulerToQuaternion",
     [](Comparison& c)
     {
         for (const Angles& a : kAngles)
         {
             // Compared as matrices rather than quaternions, because q and -q give the same matrix
             // and the sign then does not matter.
             Matrix3x3f m;
             QuaternionToMatrix3x3(EulerToQuaternion(ToVector(a)), m);
             c.AddUpper3x3(m, EulerRotation(a.x, a.y, a.z), "euler");
         }
     }},
    {"QuaternionToMatrix4x4",
     [](Comparison& c)
     {
         // Each row is an axis and an angle in radians. The last two axes are not unit length;
         // both reference helpers normalise them.
         const double axes[][4] = {{1, 0, 0, 0.7}, {0, 1, 0, -2.0}, {1, 2, 3, 1.1}, {-0.3, 0.8, -0.2, 2.9}};
         for (const auto& a : axes)
         {
             Matrix4x4f m;
             QuaternionToMatrix4x4(ToFloat(QuaternionOf(a[0], a[1], a[2], a[3])), m);
             c.Add(m, AxisAngle(a[0], a[1], a[2], a[3]), "quaternion");
         }
     }},
    {"MatrixToQuaternion",
     [](Comparison& c)
     {
         // Includes rotations with negative trace, which take the other branch.
         const double axes[][4] = {{1, 0, 0, 3.0}, {0, 1, 0, 2.8}, {0, 0, 1, -3.1}, {1, 2, 3, 1.1}, {1, 1, 0, 2.5}};
         // The trace of the 3x3 part is 1 + 2cos(angle): about -0.98 for 3.0 and 1.91 for 1.1. The
         // first three rows make x, y and z in turn the dominant quaternion component.
         for (const auto& a : axes)
         {
             Matrix4d r = AxisAngle(a[0], a[1], a[2], a[3]);
             Matrix4x4f m;
             for (int i = 0; i < 16; ++i)
                 m.m_Data[i] = (float)r.m[i];
             Quaternionf q = MatrixToQuaternion(m);
             Quaterniond e = QuaternionOf(a[0], a[1], a[2], a[3]);
             // q and -q are the same rotation.
             double sign = q.x * e.x + q.y * e.y + q.z * e.z + q.w * e.w < 0.0 ? -1.0 : 1.0;
             c.Add(q.x, sign * e.x, "x");
             c.Add(q.y, sign * e.y, "y");
             c.Add(q.z, sign * e.z, "z");
             c.Add(q.w, sign * e.w, "w");
         }
     }},
    {"QuaternionToEuler",
     [](Comparison& c)
     {
         for (const Angles& a : kAngles)
         {
             // Every x lies strictly between -pi/2 and pi/2, so the round trip can be expected to
             // return the same triple and not the equivalent one built from pi - x.
             Vector3f angles = QuaternionToEuler(EulerToQuaternion(ToVector(a)));
             const double expected[3] = {WrapAngle(a.x), WrapAngle(a.y), WrapAngle(a.z)};
             c.Add(angles, expected, "angles");
         }
     }},
    {"MultiplyMatrices4x4",
     [](Comparison& c)
     {
         for (size_t i = 0; i + 1 < std::size(kPoses); ++i)
         {
             Matrix4x4f a = PoseMatrixf(kPoses[i]), b = PoseMatrixf(kPoses[i + 1]), out;
             MultiplyMatrices4x4(a, b, out);
             c.Add(out, Multiply(FromFloat(a), FromFloat(b)), "product");
             // Both inputs have 0, 0, 0, 1 as their last row, so the affine product must equal the
             // full product and shares its reference.
             MultiplyAffineMatrices(a, b, out);
             c.Add(out, Multiply(FromFloat(a), FromFloat(b)), "affine product");
         }
     }},
    {"SetTRS",
     [](Comparison& c)
     {
         for (const Pose& p : kPoses)
             c.Add(PoseMatrixf(p), PoseMatrix(p), "trs");
     }},
    {"SetTRInverse",
     [](Comparison& c)
     {
         for (const Pose& p : kPoses)
         {
             Matrix4x4f m;
             m.SetTRInverse(p.position, EulerToQuaternion(ToVector(p.angles)));
             // SetTRInverse is given no scale, so the reference has to invert the pose with unit
             // scale.
             Pose unscaled = p;
             unscaled.scale = Vector3f(1.0f, 1.0f, 1.0f);
             c.Add(m, Inverse(PoseMatrix(unscaled)), "tr inverse");
         }
     }},
    {"InvertMatrix4x4Full",
     [](Comparison& c)
     {
         std::vector<Matrix4x4f> matrices;
         for (const Pose& p : kPoses)
             matrices.push_back(PoseMatrixf(p));
         Matrix4x4f projection;
         // The last row of a perspective matrix is not 0, 0, 0, 1, so this matrix and its product
         // with a pose exercise the general inverse beyond the affine inputs.
         projection.SetPerspective(60.0f, 1.5f, 0.5f, 50.0f);
         matrices.push_back(projection);
         Matrix4x4f viewProjection;
         MultiplyMatrices4x4(projection, PoseMatrixf(kPoses[1]), viewProjection);
         matrices.push_back(viewProjection);
         for (const Matrix4x4f& m : matrices)
         {
             Matrix4x4f inverse;
             EXPECT_TRUE(InvertMatrix4x4Full(m, inverse));
             c.Add(inverse, Inverse(FromFloat(m)), "inverse");
         }
     }},
    {"InvertAffine",
     [](Comparison& c)
     {
         for (const Pose& p : kPoses)
         {
             Matrix4x4f m = PoseMatrixf(p), inverse;
             EXPECT_TRUE(m.InvertAffine(inverse));
             c.Add(inverse, Inverse(FromFloat(m)), "affine inverse");
         }
     }},
    {"Matrix3x3Invert",
     [](Comparison& c)
     {
         for (const Pose& p : kPoses)
         {
             Matrix3x3f m;
             m.FromMatrix4x4(PoseMatrixf(p));
             // Placed in a 4x4 so that the same Inverse serves. With nothing coupling the fourth
             // row and column to the rest, the upper 3x3 of the result is the inverse of m.
             Matrix4d e = Inverse(FromFloat(Matrix4x4f().FromMatrix3x3(m)));
             // Both calls below work in place, so each needs its own copy.
             Matrix3x3f inverse = m, inverseTranspose = m;
             EXPECT_TRUE(inverse.Invert());
             c.AddUpper3x3(inverse, e, "inverse");
             EXPECT_TRUE(inverseTranspose.InvertTranspose());
             for (int r = 0; r < 3; ++r)
                 for (int col = 0; col < 3; ++col)
                     c.Add(inverseTranspose.Get(r, col), e.at(col, r), "inverse transpose");
         }
     }},
    {"GetDeterminant",
     [](Comparison& c)
     {
         for (const Pose& p : kPoses)
         {
             Matrix4x4f m = PoseMatrixf(p);
             m.Get(3, 0) = 0.5f;  // not affine, so every term counts
             c.Add((float)m.GetDeterminant(), Determinant(FromFloat(m)), "determinant");
         }
     }},
    {"TransformPointsAndDirections",
     [](Comparison& c)
     {
         const Vector3f points[] = {Vector3f(1, 2, 3), Vector3f(-4, 0.5f, 9), Vector3f(0, 0, 0), Vector3f(7, -7, 2)};
         constexpr int count = (int)std::size(points);
         for (const Pose& p : kPoses)
         {
             Matrix4x4f m = PoseMatrixf(p);
             Matrix4d md = FromFloat(m);
             Vector3f transformed[count], directions[count];
             TransformPointsByMatrix(m, points, sizeof(Vector3f), transformed, sizeof(Vector3f), count);
             TransformVectors3x3(m, points, directions, count);
             for (int i = 0; i < count; ++i)
             {
                 // A direction ignores the translation column and a point adds it. The zero vector
                 // among the inputs therefore gives a zero direction and the bare translation as
                 // its point.
                 double point[3], direction[3];
                 for (int r = 0; r < 3; ++r)
                 {
                     direction[r] = md.at(r, 0) * points[i].x + md.at(r, 1) * points[i].y + md.at(r, 2) * points[i].z;
                     point[r] = direction[r] + md.at(r, 3);
                 }
                 c.Add(transformed[i], point, "point");
                 c.Add(directions[i], direction, "direction");
             }
         }
     }},
    {"SetAxisAngle",
     [](Comparison& c)
     {
         const double axes[][4] = {{1, 0, 0, 0.7}, {0, 1, 0, -2.0}, {1, 2, 3, 1.1}, {-0.3, 0.8, -0.2, 2.9}};
         for (const auto& a : axes)
         {
             // The engine is handed a unit axis rounded to float, while the reference normalises
             // the original one in double.
             Vector3f axis = Normalize(Vector3f((float)a[0], (float)a[1], (float)a[2]));
             Matrix3x3f m;
             m.SetAxisAngle(axis, (float)a[3]);
             c.AddUpper3x3(m, AxisAngle(a[0], a[1], a[2], a[3]), "axis angle");
         }
     }},
    {"SetFromToRotation",
     [](Comparison& c)
     {
         // A right angle, a general pair, a nearly opposite pair and a nearly parallel pair.
         // Exactly parallel or opposite vectors would give a zero cross product, which AxisAngle
         // cannot normalise.
         const Vector3f pairs[][2] = {{Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
                                      {Vector3f(1, 2, 3), Vector3f(-2, 0.5f, 1)},
                                      {Vector3f(0, 0, 1), Vector3f(0.1f, -0.2f, -1)},
                                      {Vector3f(3, -1, 0.5f), Vector3f(3, -1.1f, 0.5f)}};
         for (const auto& p : pairs)
         {
             Vector3f from = Normalize(p[0]), to = Normalize(p[1]);
             Matrix3x3f m;
             m.SetFromToRotation(from, to);
             Vector3f axis = Cross(from, to);
             // Rounding can push the dot product of two unit float vectors just past 1, where acos
             // returns NaN.
             double angle = std::acos(std::clamp((double)Dot(from, to), -1.0, 1.0));
             c.AddUpper3x3(m, AxisAngle(axis.x, axis.y, axis.z, angle), "from to");
         }
     }},
    {"LookRotationToMatrix",
     [](Comparison& c)
     {
         // Forward and up pairs. Most are neither unit length nor perpendicular, so the function
         // has to normalise and square them up itself.
         const Vector3f pairs[][2] = {{Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
                                      {Vector3f(1, 2, 3), Vector3f(0, 1, 0)},
                                      {Vector3f(-4, 0.5f, 0.1f), Vector3f(0.2f, 1, 0.3f)}};
         for (const auto& p : pairs)
         {
             Matrix3x3f m;
             EXPECT_TRUE(LookRotationToMatrix(p[0], p[1], m));
             double f[3] = {p[0].x, p[0].y, p[0].z}, u[3] = {p[1].x, p[1].y, p[1].z};
             auto normalize = [](double* v)
             {
                 double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                 for (int i = 0; i < 3; ++i)
                     v[i] /= l;
             };
             // The output must not alias an input, since out[0] is written before a[0] and b[0]
             // are last read.
             auto cross = [](const double* a, const double* b, double* out)
             {
                 out[0] = a[1] * b[2] - a[2] * b[1];
                 out[1] = a[2] * b[0] - a[0] * b[2];
                 out[2] = a[0] * b[1] - a[1] * b[0];
             };
             double right[3], up[3];
             normalize(f);
             // Up cross forward gives right: +Y cross +Z is +X. The second cross product then
             // replaces up with a vector perpendicular to both, already unit length because its
             // factors are.
             cross(u, f, right);
             normalize(right);
             cross(f, right, up);
             Matrix4d e = Identity4d();
             for (int r = 0; r < 3; ++r)
             {
                 e.at(r, 0) = right[r];
                 e.at(r, 1) = up[r];
                 e.at(r, 2) = f[r];
             }
             c.AddUpper3x3(m, e, "look");
         }
     }},
    {"QuaternionSlerp",
     [](Comparison& c)
     {
         Quaterniond a = QuaternionOf(1, 2, 3, 0.4), b = QuaternionOf(-2, 1, 0.5, 2.1);
         double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
         // The weights below divide by sin(theta), so the inputs must not be nearly parallel; here
         // d is about 0.52. A failure leaves only this lambda, and the empty Comparison then stops
         // the test.
         ASSERT_LT(std::fabs(d), 0.95);
         // Negating one end keeps its rotation but selects the shorter arc.
         if (d < 0.0)
         {
             b = {-b.x, -b.y, -b.z, -b.w};
             d = -d;
         }
         double theta = std::acos(d);
         for (double t : {0.0, 0.25, 0.5, 0.9, 1.0})
         {
             Quaternionf q = QuaternionSlerp(ToFloat(a), ToFloat(b), (float)t);
             // The weights are 1 and 0 at t = 0, and 0 and 1 at t = 1. The result is compared
             // without sign folding, so it must stay on a's side.
             double wa = std::sin((1 - t) * theta) / std::sin(theta), wb = std::sin(t * theta) / std::sin(theta);
             c.Add(q.x, wa * a.x + wb * b.x, "x");
             c.Add(q.y, wa * a.y + wb * b.y, "y");
             c.Add(q.z, wa * a.z + wb * b.z, "z");
             c.Add(q.w, wa * a.w + wb * b.w, "w");
         }
     }},
    {"SlerpVector3",
     [](Comparison& c)
     {
         const Vector3f a(2, 0, 0), b(0, 0, 4);
         for (double t : {0.0, 0.3, 0.5, 1.0})
         {
             // A quarter turn from +X towards +Z (about a x b = -Y), length 2 to 4.
             double angle = t * kPi / 2, length = 2 + 2 * t;
             // At t = 0.5 the angle is 45 degrees and the length 3, so about (2.12, 0, 2.12) is
             // expected.
             const double expected[3] = {length * std::cos(angle), 0.0, length * std::sin(angle)};
             c.Add(SlerpVector3(a, b, (float)t), expected, "slerp");
         }
     }},
    {"NormalizeRobust",
     [](Comparison& c)
     {
         // The square of 3e30 is 9e60, far above the float maximum of about 3.4e38, so a plain
         // float length would overflow.
         const Vector3f vectors[] = {Vector3f(3e30f, 4e30f, 1e30f), Vector3f(-1e-3f, 2e-3f, 5e-4f), Vector3f(1, -1, 1),
                                     Vector3f(0, 0, -7)};
         for (const Vector3f& v : vectors)
         {
             float inverseLength;
             Vector3f n = NormalizeRobust(v, inverseLength);
             // Squared in double, where 9e60 fits. The length itself, about 5.1e30, still fits a
             // float. Its inverse, about 2e-31, would pass an absolute tolerance even if it came
             // back as zero, hence the product compared with 1.
             double length = std::sqrt((double)v.x * v.x + (double)v.y * v.y + (double)v.z * v.z);
             const double expected[3] = {v.x / length, v.y / length, v.z / length};
             c.Add(n, expected, "direction");
             // Compared at the scale of the value itself.
             c.Add(inverseLength * (float)length, 1.0, "inverse length");
         }
     }},
};

class MathReferenceTest : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P(MathReferenceTest, MatchesDoublePrecisionWithinRelativeTolerance)
{
    Comparison c;
    GetParam().run(c);
    // Catches a case that recorded nothing, which would otherwise pass without comparing a value.
    ASSERT_FALSE(c.actual.empty());
    for (size_t i = 0; i < c.actual.size(); ++i)
    {
        // Relative error, measured against 1 for values below 1 in magnitude.
        double tolerance = 1e-5 * std::max(1.0, std::fabs(c.expected[i]));
        // An expected 100 allows an error of 0.001, an expected 0.25 only 0.00001. A NaN result
        // fails. The loop goes on after a mismatch, so one run lists them all by label.
        EXPECT_NEAR(c.actual[i], c.expected[i], tolerance) << c.what[i];
    }
}

// Test names must be unique and made of letters, digits and underscores, which limits what a case
// may be called.
INSTANTIATE_TEST_SUITE_P(Math, MathReferenceTest, testing::ValuesIn(kReferenceCases),
                         [](const testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });
}  // namespace
