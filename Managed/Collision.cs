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

    public class Rigidbody : Component
    {
    }

    public class Collider : Component
    {
    }

    public class BoxCollider : Collider
    {
    }

    public class SphereCollider : Collider
    {
    }
}
