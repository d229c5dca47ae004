/*
 * A four-float vector with componentwise arithmetic and a dot product that treats w like the other
 * components.
 */
#pragma once

// Four consecutive 32-bit floats x, y, z, w.
struct Vector4f
{
    float x, y, z, w;

    // Leaves all four components uninitialised.
    Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    // Indexes memory from x onwards, so i must be 0 to 3; it is not checked.
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    // Exact comparison, w included; a NaN in any component makes the vectors unequal.
    bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4f& v) const { return !(*this == v); }
};

static_assert(sizeof(Vector4f) == 16, "Vector4f must stay four packed floats");

inline Vector4f operator+(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Vector4f operator-(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Vector4f operator*(const Vector4f& a, float s)
{
    return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s);
}
inline float Dot(const Vector4f& a, const Vector4f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
