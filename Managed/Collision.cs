using System.Runtime.CompilerServices;

// Values that the engine fills from native code.
#pragma warning disable 649

namespace VantuEngine
{
    // One point of contact, as seen from the collider that receives the message.
    public struct ContactPoint
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal int m_ThisColliderInstanceID;
        internal int m_OtherColliderInstanceID;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public int thisColliderInstanceID { get { return m_ThisColliderInstanceID; } }
        public int otherColliderInstanceID { get { return m_OtherColliderInstanceID; } }
    }

    // A collision as the receiving side sees it: the other side's body and
    // collider, and the velocity of the other side relative to this one.
    // Made by the engine without running a constructor; fields in this order.
    public class Collision
    {
        internal Vector3 m_RelativeVelocity;
        internal Rigidbody m_Rigidbody;
        internal Collider m_Collider;
        internal ContactPoint[] m_Contacts;

        public Vector3 relativeVelocity { get { return m_RelativeVelocity; } }
        public Rigidbody rigidbody { get { return m_Rigidbody; } }
        public Collider collider { get { return m_Collider; } }
        public ContactPoint[] contacts { get { return m_Contacts; } }
    }

    public partial class Rigidbody : Component
    {
    }

    public class Collider : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public class BoxCollider : Collider
    {
    }

    public class SphereCollider : Collider
    {
    }

    // What a character controller's move ran into.
    public enum CollisionFlags
    {
        None = 0,
        Sides = 1,
        Above = 2,
        Below = 4,
        CollidedSides = 1,
        CollidedAbove = 2,
        CollidedBelow = 4
    }

    public class CharacterController : Collider
    {
        public CollisionFlags Move(Vector3 motion)
        {
            return (CollisionFlags)INTERNAL_CALL_Move(this, ref motion);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_Move(CharacterController self, ref Vector3 motion);

        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);

        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_center(out Vector3 value);

        public extern float slopeLimit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float stepOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    // One hit of a character controller's move, handed to "OnControllerColliderHit".
    // Made by the engine without running a constructor; fields in this order.
    public class ControllerColliderHit
    {
        internal CharacterController m_Controller;
        internal Collider m_Collider;
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal Vector3 m_MoveDirection;
        internal float m_MoveLength;
        internal int m_Push;

        public CharacterController controller { get { return m_Controller; } }
        public Collider collider { get { return m_Collider; } }
        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 moveDirection { get { return m_MoveDirection; } }
        public float moveLength { get { return m_MoveLength; } }
    }

    // A wheel's ground contact. Filled by the engine; fields in this order.
    public struct WheelHit
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal Vector3 m_ForwardDir;
        internal Vector3 m_SidewaysDir;
        internal float m_Force;
        internal float m_ForwardSlip;
        internal float m_SidewaysSlip;
        internal Collider m_Collider;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 forwardDir { get { return m_ForwardDir; } }
        public Vector3 sidewaysDir { get { return m_SidewaysDir; } }
        public float force { get { return m_Force; } }
        public float forwardSlip { get { return m_ForwardSlip; } }
        public float sidewaysSlip { get { return m_SidewaysSlip; } }
        public Collider collider { get { return m_Collider; } }
    }

    public class WheelCollider : Collider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_center(out Vector3 value);

        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float suspensionDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float motorTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float brakeTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float steerAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float rpm
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetGroundHit(out WheelHit hit);
    }
}
