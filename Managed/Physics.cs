using System.Runtime.CompilerServices;

// Values that the engine fills from native code, laid out as it writes them.
#pragma warning disable 649, 169

namespace VantuEngine
{
    // How a force applies to a rigid body.
    public enum ForceMode
    {
        Force = 0,
        Impulse = 1,
        VelocityChange = 2,
        Acceleration = 5
    }

    // One collider a ray or sweep met.
    public struct RaycastHit
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        int m_FaceID;
        float m_Distance;
        Vector2 m_UV;
        Collider m_Collider;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public Collider collider { get { return m_Collider; } }
    }

    // The 3D scene queries. A direction shorter than 1e-5 is a miss, never an
    // error; the short forms leave out layer 2 ("Ignore Raycast"), except the
    // sphere overlap, which takes every layer.
    public static class Physics
    {
        public const int DefaultRaycastLayers = -5;
        public const int AllLayers = -1;

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Raycast(ref Vector3 origin, ref Vector3 direction,
                                                         out RaycastHit hitInfo, float maxDistance, int layermask);

        static bool Internal_Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float maxDistance,
                                     int layermask)
        {
            return INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, out hitInfo, maxDistance, layermask);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_CapsuleCast(ref Vector3 point1, ref Vector3 point2, float radius,
                                                             ref Vector3 direction, out RaycastHit hitInfo,
                                                             float maxDistance, int layermask);

        static bool Internal_CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                         out RaycastHit hitInfo, float maxDistance, int layermask)
        {
            return INTERNAL_CALL_Internal_CapsuleCast(ref point1, ref point2, radius, ref direction, out hitInfo,
                                                      maxDistance, layermask);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_RaycastTest(ref Vector3 origin, ref Vector3 direction,
                                                             float maxDistance, int layermask);

        static bool Internal_RaycastTest(Vector3 origin, Vector3 direction, float maxDistance, int layermask)
        {
            return INTERNAL_CALL_Internal_RaycastTest(ref origin, ref direction, maxDistance, layermask);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance)
        {
            return Internal_RaycastTest(origin, direction, maxDistance, DefaultRaycastLayers);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf.Infinity,
                                   int layerMask = DefaultRaycastLayers)
        {
            return Internal_RaycastTest(origin, direction, maxDistance, layerMask);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float maxDistance)
        {
            return Internal_Raycast(origin, direction, out hitInfo, maxDistance, DefaultRaycastLayers);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo,
                                   float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers)
        {
            return Internal_Raycast(origin, direction, out hitInfo, maxDistance, layerMask);
        }

        public static bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance = Mathf.Infinity,
                                   int layerMask = DefaultRaycastLayers)
        {
            return Internal_Raycast(ray.origin, ray.direction, out hitInfo, maxDistance, layerMask);
        }

        public static RaycastHit[] RaycastAll(Ray ray, float maxDistance = Mathf.Infinity,
                                              int layerMask = DefaultRaycastLayers)
        {
            Vector3 origin = ray.origin, direction = ray.direction;
            return INTERNAL_CALL_RaycastAll(ref origin, ref direction, maxDistance, layerMask);
        }

        public static RaycastHit[] RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Mathf.Infinity,
                                              int layermask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_RaycastAll(ref origin, ref direction, maxDistance, layermask);
        }

        public static RaycastHit[] RaycastAll(Vector3 origin, Vector3 direction, float maxDistance)
        {
            return INTERNAL_CALL_RaycastAll(ref origin, ref direction, maxDistance, DefaultRaycastLayers);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RaycastHit[] INTERNAL_CALL_RaycastAll(ref Vector3 origin, ref Vector3 direction,
                                                           float maxDistance, int layermask);

        public static Collider[] OverlapSphere(Vector3 position, float radius)
        {
            return INTERNAL_CALL_OverlapSphere(ref position, radius, AllLayers);
        }

        public static Collider[] OverlapSphere(Vector3 position, float radius, int layerMask)
        {
            return INTERNAL_CALL_OverlapSphere(ref position, radius, layerMask);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider[] INTERNAL_CALL_OverlapSphere(ref Vector3 position, float radius, int layerMask);

        // A sphere swept along the ray: a capsule whose two ends are both the ray's origin.
        public static bool SphereCast(Ray ray, float radius, out RaycastHit hitInfo,
                                      float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers)
        {
            return Internal_CapsuleCast(ray.origin, ray.origin, radius, ray.direction, out hitInfo, maxDistance,
                                        layerMask);
        }
    }

    public partial class Rigidbody
    {
        public Vector3 velocity
        {
            get
            {
                Vector3 value;
                INTERNAL_get_velocity(out value);
                return value;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);

        public extern float drag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool isKinematic
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool freezeRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void AddForce(Vector3 force, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddForce(this, ref force, mode);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddForce(Rigidbody self, ref Vector3 force, ForceMode mode);

        public void AddForceAtPosition(Vector3 force, Vector3 position)
        {
            INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, ForceMode.Force);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddForceAtPosition(Rigidbody self, ref Vector3 force, ref Vector3 position,
                                                            ForceMode mode);

        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius,
                                      float upwardsModifier)
        {
            INTERNAL_CALL_AddExplosionForce(this, explosionForce, ref explosionPosition, explosionRadius,
                                            upwardsModifier, ForceMode.Force);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddExplosionForce(Rigidbody self, float explosionForce,
                                                           ref Vector3 explosionPosition, float explosionRadius,
                                                           float upwardsModifier, ForceMode mode);

        public Vector3 centerOfMass
        {
            set { INTERNAL_set_centerOfMass(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_centerOfMass(ref Vector3 value);
    }
}
