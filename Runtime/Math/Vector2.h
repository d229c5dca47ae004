/*
 * A two-float vector with componentwise arithmetic and a dot product, laid out so that arrays of
 * it can be used as raw vertex data.
 */
#pragma once

// Two consecutive 32-bit floats; the layout is relied upon by vertex data.
struct Vector2f
{
    float x, y;

    // Leaves x and y uninitialised, so a local must be assigned before it is read.
    Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    // Steps from x to y in memory, which relies on the packed layout; i must be 0 or 1 and is not
    // checked.
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2f& operator-=(const Vector2f& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // Exact comparison without tolerance: 0.0f equals -0.0f, and a vector holding a NaN differs
    // even from itself.
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }
};

static_assert(sizeof(Vector2f) == 8, "Vector2f must stay two packed floats");

inline Vector2f operator+(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}
inline Vector2f operator-(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}
inline Vector2f operator-(const Vector2f& a)
{
    return Vector2f(-a.x, -a.y);
}
inline Vector2f operator*(const Vector2f& a, float s)
{
    return Vector2f(a.x * s, a.y * s);
}
inline Vector2f operator*(float s, const Vector2f& a)
{
    return Vector2f(a.x * s, a.y * s);
}
inline float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
