#pragma once

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Vector3.h"

// A conversion written by hand for points converted one at a time while the
// camera may move between them: its own copy of the matrices and the screen
// rectangle, a test per point that they are current (refreshed out of line
// when not), the refusal of a point in the camera's plane, and the
// rectangle's offset and size.
class PlainScreenConversion
{
public:
    explicit PlainScreenConversion(const Camera& camera) : m_Camera(camera) { Refresh(); }
    Vector3f Convert(const Vector3f& p)
    {
        if (!m_Current) [[unlikely]]
            Refresh();
        const Matrix4x4f& m = m_WorldToClip;
        const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        if (std::fabs(w) <= 0.0000001f) [[unlikely]]
            return Vector3f(0.0f, 0.0f, 0.0f);
        const float inverseW = 1.0f / w;
        const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        return Vector3f(m_Rect.x + (x * inverseW + 1.0f) * m_HalfWidth, m_Rect.y + (y * inverseW + 1.0f) * m_HalfHeight,
                        -Dot(p - m_Position, m_Axis));
    }

private:
    __attribute__((noinline, cold)) void Refresh()
    {
        m_WorldToClip = m_Camera.GetWorldToClipMatrix();
        const Matrix4x4f& cameraToWorld = m_Camera.GetCameraToWorldMatrix();
        m_Position = Vector3f(cameraToWorld[12], cameraToWorld[13], cameraToWorld[14]);
        m_Axis = Vector3f(cameraToWorld[8], cameraToWorld[9], cameraToWorld[10]);
        m_Rect = m_Camera.GetScreenRect();
        m_HalfWidth = m_Rect.width * 0.5f;
        m_HalfHeight = m_Rect.height * 0.5f;
        m_Current = true;
    }
    const Camera& m_Camera;
    // Cleared by its owner when the camera or the window changes.
    bool m_Current = false;
    Matrix4x4f m_WorldToClip;
    Vector3f m_Position;
    Vector3f m_Axis;
    Rectf m_Rect;
    float m_HalfWidth = 0.0f;
    float m_HalfHeight = 0.0f;
};
