using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VantuEngine
{
    public partial struct Bounds
    {
        public Bounds(Vector3 center, Vector3 size)
        {
            m_Center = center;
            m_Extents = size * 0.5f;
        }

        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public Vector3 extents { get { return m_Extents; } set { m_Extents = value; } }
        public Vector3 size { get { return m_Extents * 2.0f; } set { m_Extents = value * 0.5f; } }
        public Vector3 min { get { return m_Center - m_Extents; } set { SetMinMax(value, max); } }
        public Vector3 max { get { return m_Center + m_Extents; } set { SetMinMax(min, value); } }

        public void SetMinMax(Vector3 min, Vector3 max)
        {
            m_Extents = (max - min) * 0.5f;
            m_Center = min + m_Extents;
        }

        public void Encapsulate(Vector3 point)
        {
            SetMinMax(Vector3.Min(min, point), Vector3.Max(max, point));
        }

        public void Encapsulate(Bounds bounds)
        {
            Encapsulate(bounds.center - bounds.extents);
            Encapsulate(bounds.center + bounds.extents);
        }

        public void Expand(float amount)
        {
            amount *= 0.5f;
            m_Extents += new Vector3(amount, amount, amount);
        }

        public void Expand(Vector3 amount)
        {
            m_Extents += amount * 0.5f;
        }

        // Boxes that touch intersect.
        public bool Intersects(Bounds bounds)
        {
            Vector3 lo = min, hi = max, otherLo = bounds.min, otherHi = bounds.max;
            return lo.x <= otherHi.x && hi.x >= otherLo.x && lo.y <= otherHi.y && hi.y >= otherLo.y &&
                   lo.z <= otherHi.z && hi.z >= otherLo.z;
        }

        public bool Contains(Vector3 point)
        {
            return Internal_Contains(this, point);
        }

        static bool Internal_Contains(Bounds bounds, Vector3 point)
        {
            return INTERNAL_CALL_Internal_Contains(ref bounds, ref point);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Contains(ref Bounds bounds, ref Vector3 point);

        public float SqrDistance(Vector3 point)
        {
            return Internal_SqrDistance(this, point);
        }

        static float Internal_SqrDistance(Bounds bounds, Vector3 point)
        {
            return INTERNAL_CALL_Internal_SqrDistance(ref bounds, ref point);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float INTERNAL_CALL_Internal_SqrDistance(ref Bounds bounds, ref Vector3 point);

        public bool IntersectRay(Ray ray)
        {
            float distance;
            return Internal_IntersectRay(ref ray, ref this, out distance);
        }

        public bool IntersectRay(Ray ray, out float distance)
        {
            return Internal_IntersectRay(ref ray, ref this, out distance);
        }

        static bool Internal_IntersectRay(ref Ray ray, ref Bounds bounds, out float distance)
        {
            Ray rayCopy = ray;
            Bounds boundsCopy = bounds;
            return INTERNAL_CALL_Internal_IntersectRay(ref rayCopy, ref boundsCopy, out distance);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_IntersectRay(ref Ray ray, ref Bounds bounds, out float distance);

        public Vector3 ClosestPoint(Vector3 point)
        {
            return Internal_GetClosestPoint(ref this, ref point);
        }

        static Vector3 Internal_GetClosestPoint(ref Bounds bounds, ref Vector3 point)
        {
            Bounds boundsCopy = bounds;
            Vector3 pointCopy = point;
            return INTERNAL_CALL_Internal_GetClosestPoint(ref boundsCopy, ref pointCopy);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Vector3 INTERNAL_CALL_Internal_GetClosestPoint(ref Bounds bounds, ref Vector3 point);

        public static bool operator ==(Bounds lhs, Bounds rhs)
        {
            return lhs.center == rhs.center && lhs.extents == rhs.extents;
        }

        public static bool operator !=(Bounds lhs, Bounds rhs) { return !(lhs == rhs); }

        public override int GetHashCode()
        {
            return center.GetHashCode() ^ (extents.GetHashCode() << 2);
        }

        public override bool Equals(object other)
        {
            if (!(other is Bounds))
                return false;
            Bounds b = (Bounds)other;
            return center.Equals(b.center) && extents.Equals(b.extents);
        }

        public override string ToString()
        {
            return ValueRules.Format("Center: {0}, Extents: {1}", m_Center, m_Extents);
        }

        public string ToString(string format)
        {
            return ValueRules.Format("Center: {0}, Extents: {1}", m_Center.ToString(format), m_Extents.ToString(format));
        }
    }

    public partial struct Rect
    {
        public Rect(float left, float top, float width, float height)
        {
            m_XMin = left;
            m_YMin = top;
            m_Width = width;
            m_Height = height;
        }

        public static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax)
        {
            return new Rect(xmin, ymin, xmax - xmin, ymax - ymin);
        }

        public float x { get { return m_XMin; } set { m_XMin = value; } }
        public float y { get { return m_YMin; } set { m_YMin = value; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public float height { get { return m_Height; } set { m_Height = value; } }
        public float xMin { get { return m_XMin; } }
        public float yMin { get { return m_YMin; } }
        public float xMax { get { return m_XMin + m_Width; } }
        public float yMax { get { return m_YMin + m_Height; } }
        public Vector2 position { get { return new Vector2(m_XMin, m_YMin); } }
        public Vector2 center { get { return new Vector2(m_XMin + m_Width * 0.5f, m_YMin + m_Height * 0.5f); } }
        public Vector2 size { get { return new Vector2(m_Width, m_Height); } }

        // The left and top edges are inside, the right and bottom ones not.
        public bool Contains(Vector2 point)
        {
            return point.x >= m_XMin && point.x < m_XMin + m_Width && point.y >= m_YMin && point.y < m_YMin + m_Height;
        }

        public bool Contains(Vector3 point)
        {
            return point.x >= m_XMin && point.x < m_XMin + m_Width && point.y >= m_YMin && point.y < m_YMin + m_Height;
        }

        public static bool operator ==(Rect lhs, Rect rhs)
        {
            return lhs.m_XMin == rhs.m_XMin && lhs.m_YMin == rhs.m_YMin && lhs.m_Width == rhs.m_Width &&
                   lhs.m_Height == rhs.m_Height;
        }

        public static bool operator !=(Rect lhs, Rect rhs) { return !(lhs == rhs); }

        public override int GetHashCode()
        {
            return ValueRules.Hash(m_XMin) ^ (ValueRules.Hash(m_Width) << 2) ^ (ValueRules.Hash(m_YMin) >> 2) ^
                   (ValueRules.Hash(m_Height) >> 1);
        }

        public override bool Equals(object other)
        {
            if (!(other is Rect))
                return false;
            Rect r = (Rect)other;
            return ValueRules.Same(m_XMin, r.m_XMin) && ValueRules.Same(m_YMin, r.m_YMin) &&
                   ValueRules.Same(m_Width, r.m_Width) && ValueRules.Same(m_Height, r.m_Height);
        }

        public override string ToString()
        {
            return ValueRules.Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", m_XMin, m_YMin, m_Width,
                                     m_Height);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        Vector3 m_Origin;
        Vector3 m_Direction;

        public Ray(Vector3 origin, Vector3 direction)
        {
            m_Origin = origin;
            m_Direction = Vector3.Normalize(direction);
        }

        public Vector3 origin { get { return m_Origin; } }
        public Vector3 direction { get { return m_Direction; } }

        public Vector3 GetPoint(float distance)
        {
            return m_Origin + m_Direction * distance;
        }

        public override string ToString()
        {
            return ValueRules.Format("Origin: {0}, Dir: {1}", m_Origin, m_Direction);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;

        public Plane(Vector3 inNormal, Vector3 inPoint)
        {
            m_Normal = Vector3.Normalize(inNormal);
            m_Distance = -Vector3.Dot(m_Normal, inPoint);
        }

        public Vector3 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }

        // A parallel ray gives 0 and false; a plane behind the ray still
        // writes its (negative) distance.
        public bool Raycast(Ray ray, out float enter)
        {
            float vdot = Vector3.Dot(ray.direction, m_Normal);
            float ndot = -Vector3.Dot(ray.origin, m_Normal) - m_Distance;
            if (Mathf.Approximately(vdot, 0.0f))
            {
                enter = 0.0f;
                return false;
            }
            enter = ndot / vdot;
            return enter > 0.0f;
        }
    }
}
