using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace VantuEngine
{
    public enum Space
    {
        World = 0,
        Self = 1
    }

    public partial class Transform : Component, IEnumerable
    {
        protected Transform()
        {
        }

        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_position(ref Vector3 value);

        public Vector3 localPosition
        {
            get { Vector3 value; INTERNAL_get_localPosition(out value); return value; }
            set { INTERNAL_set_localPosition(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localPosition(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localPosition(ref Vector3 value);

        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rotation(out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rotation(ref Quaternion value);

        public Quaternion localRotation
        {
            get { Quaternion value; INTERNAL_get_localRotation(out value); return value; }
            set { INTERNAL_set_localRotation(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localRotation(out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localRotation(ref Quaternion value);

        public Vector3 localScale
        {
            get { Vector3 value; INTERNAL_get_localScale(out value); return value; }
            set { INTERNAL_set_localScale(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localScale(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localScale(ref Vector3 value);

        public Vector3 up
        {
            get { return TransformMath.Rotate(rotation, new Vector3(0.0f, 1.0f, 0.0f)); }
        }

        public Vector3 forward
        {
            get { return TransformMath.Rotate(rotation, new Vector3(0.0f, 0.0f, 1.0f)); }
            set { rotation = TransformMath.LookRotation(value); }
        }

        public Transform parent
        {
            get { return parentInternal; }
            set
            {
                if (this is RectTransform)
                    Debug.LogWarning(
                        "Parent of RectTransform is being set with parent property. Consider using the SetParent method instead, with the worldPositionStays argument set to false. This will retain local orientation and scale rather than world orientation and scale, which can prevent common UI scaling issues.",
                        this);
                parentInternal = value;
            }
        }

        internal extern Transform parentInternal
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void SetParent(Transform parent)
        {
            SetParent(parent, true);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetParent(Transform parent, bool worldPositionStays);

        public Matrix4x4 worldToLocalMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToLocalMatrix(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_worldToLocalMatrix(out Matrix4x4 value);

        public Matrix4x4 localToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_localToWorldMatrix(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localToWorldMatrix(out Matrix4x4 value);

        public void Rotate(Vector3 eulerAngles, Space relativeTo)
        {
            Quaternion q = TransformMath.Euler(eulerAngles);
            if (relativeTo == Space.Self)
                localRotation = TransformMath.Multiply(localRotation, q);
            else
                rotation = TransformMath.Multiply(
                    rotation, TransformMath.Multiply(TransformMath.Multiply(TransformMath.Inverse(rotation), q), rotation));
        }

        public void Rotate(Vector3 eulerAngles)
        {
            Rotate(eulerAngles, Space.Self);
        }

        public void Rotate(float xAngle, float yAngle, float zAngle)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), Space.Self);
        }

        public void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), relativeTo);
        }

        public Vector3 TransformDirection(Vector3 direction)
        {
            return INTERNAL_CALL_TransformDirection(this, ref direction);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Vector3 INTERNAL_CALL_TransformDirection(Transform self, ref Vector3 direction);

        public Vector3 InverseTransformDirection(Vector3 direction)
        {
            return INTERNAL_CALL_InverseTransformDirection(this, ref direction);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Vector3 INTERNAL_CALL_InverseTransformDirection(Transform self, ref Vector3 direction);

        public Vector3 TransformPoint(Vector3 position)
        {
            return INTERNAL_CALL_TransformPoint(this, ref position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Vector3 INTERNAL_CALL_TransformPoint(Transform self, ref Vector3 position);

        public Vector3 InverseTransformPoint(Vector3 position)
        {
            return INTERNAL_CALL_InverseTransformPoint(this, ref position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Vector3 INTERNAL_CALL_InverseTransformPoint(Transform self, ref Vector3 position);

        public extern Transform root
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int childCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform GetChild(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsFirstSibling();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsLastSibling();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform Find(string name);

        public Transform FindChild(string name)
        {
            return Find(name);
        }

        public IEnumerator GetEnumerator()
        {
            return new Enumerator(this);
        }

        // The child count is read again at every move, so children added or
        // removed on the way change where the walk stops.
        sealed class Enumerator : IEnumerator
        {
            Transform outer;
            int currentIndex = -1;

            internal Enumerator(Transform outer)
            {
                this.outer = outer;
            }

            public object Current
            {
                get { return outer.GetChild(currentIndex); }
            }

            public bool MoveNext()
            {
                int childCount = outer.childCount;
                return ++currentIndex < childCount;
            }

            // A walk cannot start again: make a new one.
            public void Reset()
            {
            }
        }
    }

    // The rotation arithmetic the transform members need, with the engine's
    // own Euler convention (degrees; z first, then x, then y).
    internal static class TransformMath
    {
        internal static Quaternion Multiply(Quaternion a, Quaternion b)
        {
            Quaternion q;
            q.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
            q.y = a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z;
            q.z = a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x;
            q.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
            return q;
        }

        internal static Quaternion Inverse(Quaternion a)
        {
            Quaternion q;
            q.x = -a.x;
            q.y = -a.y;
            q.z = -a.z;
            q.w = a.w;
            return q;
        }

        internal static Quaternion Euler(Vector3 degrees)
        {
            const float halfRadians = (float)(Math.PI / 360.0);
            float sx = (float)Math.Sin(degrees.x * halfRadians), cx = (float)Math.Cos(degrees.x * halfRadians);
            float sy = (float)Math.Sin(degrees.y * halfRadians), cy = (float)Math.Cos(degrees.y * halfRadians);
            float sz = (float)Math.Sin(degrees.z * halfRadians), cz = (float)Math.Cos(degrees.z * halfRadians);
            Quaternion qx, qy, qz;
            qx.x = sx; qx.y = 0.0f; qx.z = 0.0f; qx.w = cx;
            qy.x = 0.0f; qy.y = sy; qy.z = 0.0f; qy.w = cy;
            qz.x = 0.0f; qz.y = 0.0f; qz.z = sz; qz.w = cz;
            return Multiply(Multiply(qy, qx), qz);
        }

        internal static Vector3 Rotate(Quaternion q, Vector3 v)
        {
            float x = q.x * 2.0f, y = q.y * 2.0f, z = q.z * 2.0f;
            float xx = q.x * x, yy = q.y * y, zz = q.z * z;
            float xy = q.x * y, xz = q.x * z, yz = q.y * z;
            float wx = q.w * x, wy = q.w * y, wz = q.w * z;
            return new Vector3((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                               (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                               (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
        }

        static Vector3 Cross(Vector3 a, Vector3 b)
        {
            return new Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        }

        static float Length(Vector3 v)
        {
            return (float)Math.Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        }

        static Quaternion Identity()
        {
            Quaternion q;
            q.x = 0.0f; q.y = 0.0f; q.z = 0.0f; q.w = 1.0f;
            return q;
        }

        // The rotation that turns the forward axis to the direction with the
        // world's up kept up; the identity for a direction it cannot use.
        internal static Quaternion LookRotation(Vector3 forward)
        {
            float forwardLength = Length(forward);
            if (forwardLength < 1e-5f)
                return Identity();
            Vector3 z = new Vector3(forward.x / forwardLength, forward.y / forwardLength, forward.z / forwardLength);
            Vector3 x = Cross(new Vector3(0.0f, 1.0f, 0.0f), z);
            float rightLength = Length(x);
            if (rightLength < 1e-5f)
                return Identity();
            x = new Vector3(x.x / rightLength, x.y / rightLength, x.z / rightLength);
            Vector3 y = Cross(z, x);
            // Columns x, y, z of the rotation matrix.
            float m00 = x.x, m01 = y.x, m02 = z.x;
            float m10 = x.y, m11 = y.y, m12 = z.y;
            float m20 = x.z, m21 = y.z, m22 = z.z;
            Quaternion q;
            float trace = m00 + m11 + m22;
            if (trace > 0.0f)
            {
                float s = (float)Math.Sqrt(trace + 1.0f);
                q.w = s * 0.5f;
                s = 0.5f / s;
                q.x = (m21 - m12) * s;
                q.y = (m02 - m20) * s;
                q.z = (m10 - m01) * s;
            }
            else if (m00 >= m11 && m00 >= m22)
            {
                float s = (float)Math.Sqrt(m00 - m11 - m22 + 1.0f);
                q.x = s * 0.5f;
                s = 0.5f / s;
                q.w = (m21 - m12) * s;
                q.y = (m10 + m01) * s;
                q.z = (m20 + m02) * s;
            }
            else if (m11 >= m22)
            {
                float s = (float)Math.Sqrt(m11 - m22 - m00 + 1.0f);
                q.y = s * 0.5f;
                s = 0.5f / s;
                q.w = (m02 - m20) * s;
                q.z = (m21 + m12) * s;
                q.x = (m01 + m10) * s;
            }
            else
            {
                float s = (float)Math.Sqrt(m22 - m00 - m11 + 1.0f);
                q.z = s * 0.5f;
                s = 0.5f / s;
                q.w = (m10 - m01) * s;
                q.x = (m02 + m20) * s;
                q.y = (m12 + m21) * s;
            }
            float length = (float)Math.Sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            q.x /= length; q.y /= length; q.z /= length; q.w /= length;
            return q;
        }
    }
}
