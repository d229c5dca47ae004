using System.Collections.Generic;
using System.Runtime.CompilerServices;

// Values that the engine fills from native code, laid out as it writes
// them: some are read only there.
#pragma warning disable 649, 169, 414

namespace VantuEngine
{
    // One collider a 2D cast met; a cast that meets nothing leaves every field zero.
    public struct RaycastHit2D
    {
        Vector2 m_Centroid;
        Vector2 m_Point;
        Vector2 m_Normal;
        float m_Distance;
        float m_Fraction;
        Collider2D m_Collider;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public float fraction { get { return m_Fraction; } }
        public Collider2D collider { get { return m_Collider; } }

        public Rigidbody2D rigidbody
        {
            get { return m_Collider != null ? m_Collider.attachedRigidbody : null; }
        }

        // The body's transform when the collider has one, else the collider's.
        public Transform transform
        {
            get
            {
                Rigidbody2D body = rigidbody;
                if (body != null)
                    return body.transform;
                if (m_Collider != null)
                    return m_Collider.transform;
                return null;
            }
        }
    }

    public sealed class Physics2D
    {
        public const int DefaultRaycastLayers = -5;
        public const int AllLayers = -1;

        static List<Rigidbody2D> m_LastDisabledRigidbody2D;

        static Physics2D()
        {
            m_LastDisabledRigidbody2D = new List<Rigidbody2D>();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Raycast(ref Vector2 origin, ref Vector2 direction, float distance,
                                                          int layerMask, float minDepth, float maxDepth,
                                                          out RaycastHit2D raycastHit);

        static void Internal_Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask, float minDepth,
                                     float maxDepth, out RaycastHit2D raycastHit)
        {
            INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, distance, layerMask, minDepth, maxDepth,
                                           out raycastHit);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = float.PositiveInfinity,
                                           int layerMask = DefaultRaycastLayers,
                                           float minDepth = float.NegativeInfinity,
                                           float maxDepth = float.PositiveInfinity)
        {
            RaycastHit2D hit;
            Internal_Raycast(origin, direction, distance, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }

        public static RaycastHit2D[] RaycastAll(Vector2 origin, Vector2 direction,
                                                float distance = float.PositiveInfinity,
                                                int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_RaycastAll(ref origin, ref direction, distance, layerMask, float.NegativeInfinity,
                                            float.PositiveInfinity);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RaycastHit2D[] INTERNAL_CALL_RaycastAll(ref Vector2 origin, ref Vector2 direction,
                                                              float distance, int layerMask, float minDepth,
                                                              float maxDepth);
    }

    public class Rigidbody2D : Component
    {
    }

    public class Collider2D : Component
    {
        public extern Rigidbody2D attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public sealed class BoxCollider2D : Collider2D
    {
    }

    public sealed class CircleCollider2D : Collider2D
    {
    }

    public sealed class EdgeCollider2D : Collider2D
    {
    }

    public sealed class PolygonCollider2D : Collider2D
    {
    }
}
