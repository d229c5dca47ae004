/*
 * Checks the vector, quaternion, matrix and projection helpers mostly by what they do to concrete
 * vectors and points. Rotate turns a quaternion into a matrix and applies it, while Project and
 * ToNdc transform points with arithmetic written out here, so the projection tests rest only on
 * the matrix elements. The expected values fix conventions: a left-handed world, Euler angles
 * applied Z, X, Y, column vectors with translation in the last column, and projections looking
 * down -Z. Other tests fix the results for degenerate input such as zero vectors, opposite
 * directions and singular matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

namespace
{
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m.MultiplyVector3(v);
}

void ExpectVectorNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Treats p as a column vector with w = 1, so column 3 adds the translation. The result is not yet
// divided by w.
Vector4f Project(const Matrix4x4f& m, const Vector3f& p)
{
    Vector4f r;
    for (int row = 0; row < 4; ++row)
        r[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    return r;
}

// Normalised device coordinates of a point.
Vector3f ToNdc(const Matrix4x4f& m, const Vector3f& p)
{
    // The point must not have a clip w of 0; under a perspective matrix w is -z, which rules out
    // points in the camera's own plane.
    Vector4f clip = Project(m, p);
    return Vector3f(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
}

// Negative zero passes as zero, and a NaN makes the result false.
bool AllZero(const Matrix4x4f& m)
{
    for (float f : m.m_Data)
        if (f != 0.0f)
            return false;
    return true;
}

TEST(MathRotation, EulerAnglesApplyZThenXThenY)
{
    const float quarter = kPI / 2;
    // Z first takes +X to +Y, then X takes +Y to +Z. The other order would
    // leave +X alone under X and end on +Y.
    ExpectVectorNear(Rotate(EulerToQuaternion(Vector3f(quarter, 0, quarter)), Vector3f(1, 0, 0)), Vector3f(0, 0, 1),
                     1e-6f);
    // X first takes +Y to +Z, then Y takes +Z to +X.
    ExpectVectorNear(Rotate(EulerToQuaternion(Vector3f(quarter, quarter, 0)), Vector3f(0, 1, 0)), Vector3f(1, 0, 0),
                     1e-6f);
    // And the combined rotation equals the three separate ones composed.
    const Vector3f angles(0.4f, -1.3f, 2.2f);
    // In a product the right factor acts first, so this reads Z, then X, then Y.
    Quaternionf composed = EulerToQuaternion(Vector3f(0, angles.y, 0)) * EulerToQuaternion(Vector3f(angles.x, 0, 0)) *
                           EulerToQuaternion(Vector3f(0, 0, angles.z));
    Quaternionf q = EulerToQuaternion(angles);
    // q and -q are the same rotation, so a dot product of -1 is as good as 1.
    EXPECT_NEAR(std::fabs(Dot(q, composed)), 1.0f, 1e-6f);
}

TEST(MathRotation, EulerToQuaternionOfAQuarterTurnAboutY)
{
    // A quaternion stores half the angle, hence pi/4 for a quarter turn.
    Quaternionf q = EulerToQuaternion(Vector3f(0, kPI / 2, 0));
    EXPECT_NEAR(q.x, 0.0f, 1e-7f);
    EXPECT_NEAR(q.y, std::sin(kPI / 4), 1e-7f);
    EXPECT_NEAR(q.z, 0.0f, 1e-7f);
    EXPECT_NEAR(q.w, std::cos(kPI / 4), 1e-7f);
}

TEST(MathRotation, WorldIsLeftHanded)
{
    // Looking down +Z with +Y up, right is +X.
    Matrix3x3f look;
    // The columns of the result are right, up and forward, so column 0 is read. Right is up cross
    // forward: (0, 1, 0) x (0, 0, 1) = (1, 0, 0). The tolerance of 0 demands exact axes.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 1), Vector3f(0, 1, 0), look));
    ExpectVectorNear(Vector3f(look.Get(0, 0), look.Get(1, 0), look.Get(2, 0)), Vector3f(1, 0, 0), 0.0f);
    // Looking down +X, right is -Z.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(1, 0, 0), Vector3f(0, 1, 0), look));
    ExpectVectorNear(Vector3f(look.Get(0, 0), look.Get(1, 0), look.Get(2, 0)), Vector3f(0, 0, -1), 0.0f);
    // A positive yaw turns forward towards the right.
    ExpectVectorNear(Rotate(EulerToQuaternion(Vector3f(0, kPI / 2, 0)), Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f);
    // The look rotation's quaternion turns +Z onto forward.
    Quaternionf q;
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), q));
    ExpectVectorNear(Rotate(q, Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f);
}

TEST(MathRotation, EulerRoundTripAndGimbalCases)
{
    Vector3f angles = QuaternionToEuler(EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f)));
    ExpectVectorNear(angles, Vector3f(0.1f, 0.2f, 0.3f), 1e-6f);

    // m12 = 1: X is -pi/2 (reported as 3pi/2) and Z folds into Y.
    Matrix3x3f m;
    QuaternionToMatrix3x3(EulerToQuaternion(Vector3f(-kPI / 2, 0.5f, 0.0f)), m);
    // Writes the exact limit value, because rounding in the conversion may leave the element
    // slightly off 1.
    m.Get(1, 2) = 1.0f;
    Vector3f out;
    // False reports the gimbal case, yet the angles are still filled in and usable.
    EXPECT_FALSE(MatrixToEuler(m, out));
    EXPECT_FLOAT_EQ(out.x, 4.712389f);
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_NEAR(out.y, 0.5f, 1e-5f);

    QuaternionToMatrix3x3(EulerToQuaternion(Vector3f(kPI / 2, -0.5f, 0.0f)), m);
    m.Get(1, 2) = -1.0f;
    EXPECT_FALSE(MatrixToEuler(m, out));
    EXPECT_FLOAT_EQ(out.x, kPI / 2);
    EXPECT_EQ(out.z, 0.0f);
    // A negative angle comes back with a full turn added: -0.5 becomes about 5.783.
    EXPECT_NEAR(out.y, kTwoPI - 0.5f, 1e-5f);
}

TEST(MathRotation, LookRotationFailuresLeaveTheQuaternionAlone)
{
    // Not a unit quaternion, so no valid rotation could be mistaken for it.
    const Quaternionf sentinel(1, 2, 3, 4);
    struct Case
    {
        Vector3f forward, up;
    };
    // Forward along up, against up with length 3, and zero: in each case up cross forward is zero
    // and gives no right axis.
    const Case cases[] = {{Vector3f(0, 1, 0), Vector3f(0, 1, 0)},
                          {Vector3f(0, -3, 0), Vector3f(0, 1, 0)},
                          {Vector3f(0, 0, 0), Vector3f(0, 1, 0)}};
    for (const Case& c : cases)
    {
        Quaternionf q = sentinel;
        EXPECT_FALSE(LookRotationToQuaternion(c.forward, c.up, q));
        EXPECT_EQ(q, sentinel);
    }
}

TEST(MathRotation, SlerpTakesTheShortArcAndTheLinearPathWhenClose)
{
    Quaternionf q = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f})
    {
        // The dot product of q and -q is -1. Taking the short arc flips one of them, so the path
        // has no length and every t, even 1, gives q with the first argument's sign.
        Quaternionf r = QuaternionSlerp(q, -q, t);
        EXPECT_NEAR(r.x, q.x, 1e-6f);
        EXPECT_NEAR(r.y, q.y, 1e-6f);
        EXPECT_NEAR(r.z, q.z, 1e-6f);
        EXPECT_NEAR(r.w, q.w, 1e-6f);
    }

    // a . b = 0.96: normalise(a + (b - a) t).
    Quaternionf a(0, 0, 0, 1);
    // sqrt(1 - 0.9216) = 0.28 makes b a unit quaternion whose dot product with a is 0.96.
    Quaternionf b(0, 0, std::sqrt(1.0f - 0.96f * 0.96f), 0.96f);
    Quaternionf expected = Normalize(a + (b - a) * 0.3f);
    // Exact equality is intended: it shows that the normalised linear formula was used, since a
    // true slerp would differ slightly.
    EXPECT_EQ(QuaternionSlerp(a, b, 0.3f), expected);
}

TEST(MathRotation, QuaternionAngle)
{
    Quaternionf a = EulerToQuaternion(Vector3f(0, 0.3f, 0));
    Quaternionf b = EulerToQuaternion(Vector3f(0, 1.0f, 0));
    // Both turn about Y, so the angle between them is the difference 1.0 - 0.3.
    EXPECT_NEAR(QuaternionAngle(a, b), 0.7f, 1e-5f);
    // The tolerance is wide because an angle taken from a dot product near 1 magnifies rounding:
    // an error of 6e-8 there already means about 7e-4 radians.
    EXPECT_NEAR(QuaternionAngle(a, -a), 0.0f, 1e-3f);
}

TEST(MathRotation, FromToRotationOfOppositeVectorsIsAHalfTurn)
{
    // Opposite vectors have a zero cross product, which gives no axis to turn about. Two
    // coordinate axes and one oblique vector exercise the choice of a perpendicular one.
    const Vector3f vectors[] = {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Normalize(Vector3f(1, -2, 0.5f))};
    for (const Vector3f& v : vectors)
    {
        Matrix3x3f m;
        m.SetFromToRotation(v, -v);
        ExpectVectorNear(m.MultiplyVector3(v), -v, 1e-6f);
        Matrix4x4f m4;
        m4.FromMatrix3x3(m);
        // Negating all three axes would also send v to -v, but with determinant -1; the value 1
        // proves a rotation.
        EXPECT_NEAR(m4.GetDeterminant(), 1.0, 1e-6);
    }
    Matrix3x3f m;
    m.SetFromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    EXPECT_EQ(m.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(-1, 0, 0));
}

TEST(MathVector, NormalizeRobustEdgeCases)
{
    // Starts at a value no length can give, so the 0 expected below must have been written by the
    // call. A zero vector has no reciprocal length and reports 0 with the fixed direction +Y.
    float inverseLength = -1.0f;
    EXPECT_EQ(NormalizeRobust(Vector3f(0, 0, 0), inverseLength), Vector3f(0, 1, 0));
    EXPECT_EQ(inverseLength, 0.0f);
    // Below 1e-5 counts as zero.
    EXPECT_EQ(NormalizeRobust(Vector3f(5e-6f, -5e-6f, 0), inverseLength), Vector3f(0, 1, 0));
    Vector3f n = NormalizeRobust(Vector3f(3, 4, 0), inverseLength);
    ExpectVectorNear(n, Vector3f(0.6f, 0.8f, 0), 1e-7f);
    EXPECT_NEAR(inverseLength, 0.2f, 1e-7f);
    // Would overflow when squared directly.
    n = NormalizeRobust(Vector3f(0, -3e38f, 0), inverseLength);
    EXPECT_EQ(n, Vector3f(0, -1, 0));
}

TEST(MathVector, OrthoNormalizeAndOrthoNormalVector)
{
    Vector3f a(0, 0, 5), b(1, 0, 3);
    OrthoNormalize(a, b);
    ExpectVectorNear(a, Vector3f(0, 0, 1), 0.0f);
    // b loses its part along the normalised a: (1, 0, 3) - 3 * (0, 0, 1) = (1, 0, 0).
    ExpectVectorNear(b, Vector3f(1, 0, 0), 1e-7f);

    // Parallel b and zero a fall back to fixed axes.
    a = Vector3f(0, 0, 0);
    b = Vector3f(2, 0, 0);
    OrthoNormalize(a, b);
    // The zero a becomes +X, which makes b = (2, 0, 0) parallel to it. Nothing of b is left after
    // the projection, so some perpendicular replaces it; only its angle and length are checked.
    EXPECT_EQ(a, Vector3f(1, 0, 0));
    EXPECT_NEAR(Dot(a, b), 0.0f, 1e-7f);
    EXPECT_NEAR(Magnitude(b), 1.0f, 1e-6f);

    // The perpendicular is not unique, so the test fixes no direction. The inputs are unit
    // vectors.
    for (const Vector3f& v : {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Normalize(Vector3f(0.3f, -0.2f, 0.9f))})
    {
        Vector3f p = OrthoNormalVector(v);
        EXPECT_NEAR(Dot(p, v), 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
    }
}

TEST(MathVector, SlerpVector3OfOppositeAndTinyVectors)
{
    // Opposite: turns about a perpendicular axis, halfway is perpendicular.
    Vector3f half = SlerpVector3(Vector3f(2, 0, 0), Vector3f(-2, 0, 0), 0.5f);
    EXPECT_NEAR(Dot(half, Vector3f(1, 0, 0)), 0.0f, 1e-6f);
    // The length 2 of both ends is kept halfway; a linear blend would pass through zero.
    EXPECT_NEAR(Magnitude(half), 2.0f, 1e-6f);
    // A near-zero input interpolates linearly.
    EXPECT_EQ(SlerpVector3(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0));
}

TEST(MathMatrix, SingularInversesFailWithAllZeroResults)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)), Vector3f(1, 2, 3));
    // Clearing column 1 collapses the Y axis, which makes the matrix singular whatever its
    // rotation and translation.
    for (int row = 0; row < 4; ++row)
        m.Get(row, 1) = 0.0f;
    Matrix4x4f out;
    // Starts from a non-zero matrix so that the zeros found afterwards must come from the failing
    // call. Callers therefore cannot count on the old contents of out after a failure.
    out.SetIdentity();
    EXPECT_FALSE(InvertMatrix4x4Full(m, out));
    EXPECT_TRUE(AllZero(out));

    out.SetIdentity();
    EXPECT_FALSE(m.InvertAffine(out));
    EXPECT_TRUE(AllZero(out));

    Matrix4x4f tiny;
    tiny.SetScale(Vector3f(1e-5f, 1e-5f, 1e-5f));
    // Scaling by 1e-5 can be inverted on paper, but the determinant of 1e-15 is too small for this
    // function, which treats the matrix as singular.
    EXPECT_FALSE(tiny.InvertAffine(out));  // det^2 = 1e-30

    Matrix3x3f m3;
    m3.SetScale(Vector3f(1, 0, 1));
    // This inverse works in place, so on failure the original matrix is lost as well.
    EXPECT_FALSE(m3.Invert());
    for (float f : m3.m_Data)
        EXPECT_EQ(f, 0.0f);
}

TEST(MathMatrix, InverseOfRotationIsItsTranspose)
{
    Matrix4x4f r, inverse, transpose;
    QuaternionToMatrix4x4(EulerToQuaternion(Vector3f(0.7f, -1.9f, 2.4f)), r);
    ASSERT_TRUE(InvertMatrix4x4Full(r, inverse));
    TransposeMatrix4x4(r, transpose);
    EXPECT_TRUE(CompareApproximately(inverse, transpose, 1e-6f));
    // In place.
    ASSERT_TRUE(InvertMatrix4x4Full(r, r));
    // The output is the input here, so the function must not overwrite elements it still has to
    // read. The transpose was taken earlier, while r still held the rotation.
    EXPECT_TRUE(CompareApproximately(r, transpose, 1e-6f));
}

TEST(MathMatrix, TRInverseUndoesTR)
{
    const Vector3f position(4, -5, 6);
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0.3f, 1.2f, -0.8f));
    Matrix4x4f tr, inverse, product;
    tr.SetTR(position, rotation);
    // The inverse moves by -position first and then turns back, so its last column is -position
    // rotated, not -position itself.
    inverse.SetTRInverse(position, rotation);
    MultiplyMatrices4x4(inverse, tr, product);
    EXPECT_TRUE(product.IsIdentity(1e-5f));
}

TEST(MathMatrix, TranslateAndScaleColumnsPostMultiply)
{
    Matrix4x4f m, expected, step;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.5f, 0.1f, 0.2f)), Vector3f(2, 2, 2));
    step.SetTranslate(Vector3f(-3, 4, 0.5f));
    // With m on the left the step acts first, in m's local space: the offset is doubled by m's
    // scale and turned by its rotation before it reaches the result.
    MultiplyMatrices4x4(m, step, expected);
    Matrix4x4f translated = m;
    translated.Translate(Vector3f(-3, 4, 0.5f));
    EXPECT_TRUE(CompareApproximately(translated, expected, 1e-5f));

    step.SetScale(Vector3f(2, 3, 4));
    MultiplyMatrices4x4(m, step, expected);
    Matrix4x4f scaled = m;
    // Columns 0, 1 and 2 are multiplied by 2, 3 and 4; the translation in column 3 stays as it is.
    scaled.ScaleColumns(Vector3f(2, 3, 4));
    EXPECT_TRUE(CompareApproximately(scaled, expected, 1e-6f));
}

TEST(MathMatrix, AxesRowsAndPosition)
{
    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9), p(10, 11, 12);
    Matrix4x4f axes, rows;
    axes.SetPositionAndAxes(p, x, y, z);
    // Get takes the row first. The axes are columns, so (1, 0) is the y of the X axis, and (2, 3)
    // is the z of the position.
    EXPECT_EQ(axes.Get(1, 0), 2.0f);
    EXPECT_EQ(axes.Get(2, 3), 12.0f);
    EXPECT_EQ(axes.Get(3, 3), 1.0f);
    // Storage runs column by column: row 0 of column 3 is element 0 + 4 * 3 = 12.
    EXPECT_EQ(axes.m_Data[12], 10.0f);
    axes.SetAxes(x, y, z);
    rows.SetRows3(x, y, z);
    // SetAxes also clears the position left by SetPositionAndAxes.
    EXPECT_EQ(axes.m_Data[12], 0.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(rows.Get(r, c), axes.Get(c, r));
}

TEST(MathMatrix, ClassifyScale)
{
    struct Case
    {
        Vector3f scale;
        int expected;
    };
    // Three factors of -3 count as uniform, since mirroring does not matter, but three zeros count
    // as non-uniform although they are equal. 1.000001 is within the tolerance of 1e-5 and counts
    // as no scale.
    const Case cases[] = {
        {Vector3f(1, 1, 1), Matrix4x4f::kNoScale},         {Vector3f(2, 2, 2), Matrix4x4f::kUniformScale},
        {Vector3f(1, 2, 1), Matrix4x4f::kNonUniformScale}, {Vector3f(-3, -3, -3), Matrix4x4f::kUniformScale},
        {Vector3f(0, 0, 0), Matrix4x4f::kNonUniformScale}, {Vector3f(1, 1, 1.000001f), Matrix4x4f::kNoScale},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        // The rotation spreads each factor over a whole column, so the diagonal alone cannot give
        // the answer.
        m.SetTRS(Vector3f(5, 6, 7), EulerToQuaternion(Vector3f(0.2f, 1.1f, -0.4f)), c.scale);
        EXPECT_EQ(m.ClassifyScale(1e-5f), c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(MathMatrix, IsIdentityIsInclusive)
{
    Matrix4x4f m;
    m.SetIdentity();
    // Both changed elements are exactly 0.5 from the identity, one on the diagonal and one off it.
    // 0.5 has an exact float form, so the comparison really meets the limit.
    m.Get(0, 0) = 1.5f;
    m.Get(2, 1) = -0.5f;
    EXPECT_TRUE(m.IsIdentity(0.5f));
    EXPECT_FALSE(m.IsIdentity(0.4999f));
}

TEST(MathProjection, PerspectiveMapsNearAndFarToMinusOneAndOne)
{
    const float fovy = 60.0f, aspect = 16.0f / 9.0f, nearPlane = 0.3f, farPlane = 1000.0f;
    Matrix4x4f m;
    m.SetPerspective(fovy, aspect, nearPlane, farPlane);
    // The w row copies -z: the camera looks down -Z.
    EXPECT_EQ(m.Get(3, 0), 0.0f);
    EXPECT_EQ(m.Get(3, 1), 0.0f);
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);

    // The plane distances are given as positive numbers although the points lie at negative z.
    EXPECT_NEAR(ToNdc(m, Vector3f(0, 0, -nearPlane)).z, -1.0f, 1e-5f);
    EXPECT_NEAR(ToNdc(m, Vector3f(0, 0, -farPlane)).z, 1.0f, 1e-4f);
    // The top and right edges of the view at distance 10.
    float halfHeight = 10.0f * std::tan(Deg2Rad(fovy) / 2);
    // The field of view is the full vertical angle in degrees: at distance 10, half of it gives 10
    // * tan(30 degrees), about 5.77 up and, times 16/9, about 10.26 to the right.
    Vector3f corner = ToNdc(m, Vector3f(halfHeight * aspect, halfHeight, -10.0f));
    EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5f);

    Matrix4x4f cotan;
    // Takes the cotangent of half the vertical angle and no aspect, so it must match
    // SetPerspective with aspect 1.
    cotan.SetPerspectiveCotan(1.0f / std::tan(Deg2Rad(fovy) / 2), nearPlane, farPlane);
    m.SetPerspective(fovy, 1.0f, nearPlane, farPlane);
    EXPECT_TRUE(CompareApproximately(cotan, m, 1e-6f));
}

TEST(MathProjection, FrustumTakesTopBeforeBottom)
{
    // The window is off centre both ways, so swapped or mirrored edges cannot cancel out.
    const float left = -1.0f, right = 3.0f, top = 2.0f, bottom = -0.5f, nearPlane = 1.0f, farPlane = 20.0f;
    Matrix4x4f m;
    m.SetFrustum(left, right, top, bottom, nearPlane, farPlane);
    Vector3f topRightNear = ToNdc(m, Vector3f(right, top, -nearPlane));
    ExpectVectorNear(topRightNear, Vector3f(1, 1, -1), 1e-5f);
    // The edges are measured on the near plane at distance 1. At distance 20 the view is 20 times
    // as large, so its lower left corner is at (-20, -10).
    Vector3f bottomLeftFar = ToNdc(m, Vector3f(left * 20, bottom * 20, -farPlane));
    ExpectVectorNear(bottomLeftFar, Vector3f(-1, -1, 1), 1e-5f);

    // A symmetric frustum is the perspective projection.
    float halfHeight = std::tan(Deg2Rad(50.0f) / 2);
    // With the near plane at 1, half the height is tan(25 degrees), about 0.466; twice that for
    // half the width gives the aspect 2 used below.
    m.SetFrustum(-halfHeight * 2, halfHeight * 2, halfHeight, -halfHeight, 1.0f, farPlane);
    Matrix4x4f perspective;
    perspective.SetPerspective(50.0f, 2.0f, 1.0f, farPlane);
    EXPECT_TRUE(CompareApproximately(m, perspective, 1e-6f));
}

TEST(MathProjection, OrthoMapsTheBoxToTheUnitCube)
{
    const float left = -4.0f, right = 6.0f, bottom = -1.0f, top = 3.0f, nearPlane = 0.5f, farPlane = 10.0f;
    Matrix4x4f m;
    // Bottom comes before top here, the reverse of SetFrustum.
    m.SetOrtho(left, right, bottom, top, nearPlane, farPlane);
    // With affine w the division in ToNdc changes nothing, so size does not depend on depth.
    EXPECT_EQ(m.Get(3, 3), 1.0f);
    ExpectVectorNear(ToNdc(m, Vector3f(left, bottom, -nearPlane)), Vector3f(-1, -1, -1), 1e-6f);
    ExpectVectorNear(ToNdc(m, Vector3f(right, top, -farPlane)), Vector3f(1, 1, 1), 1e-6f);
}
}  // namespace
