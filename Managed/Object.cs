using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Runtime.Serialization;

// Values that the engine fills from native code.
#pragma warning disable 169, 414, 649

namespace VantuEngine
{
    // The managed side of an engine object. The engine reads and writes both
    // fields directly, in this order, right after the object header: the
    // instance id, then the native object's address.
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
        int m_InstanceID;
        IntPtr m_CachedPtr;

        public int GetInstanceID()
        {
            return m_InstanceID;
        }

        public override int GetHashCode()
        {
            return m_InstanceID;
        }

        public override bool Equals(object other)
        {
            return CompareBaseObjects(this, other as Object);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static bool operator ==(Object x, Object y)
        {
            return CompareBaseObjects(x, y);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static bool operator !=(Object x, Object y)
        {
            return !CompareBaseObjects(x, y);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static implicit operator bool(Object exists)
        {
            return (object)exists != null && exists.m_CachedPtr != IntPtr.Zero;
        }

        // A live wrapper equals another by identity of the engine object; a
        // wrapper whose engine object is gone equals null. The native object
        // itself is never read, so a freed one cannot be touched.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        static bool CompareBaseObjects(Object lhs, Object rhs)
        {
            bool lhsNull = (object)lhs == null;
            bool rhsNull = (object)rhs == null;
            if (rhsNull)
                return lhsNull || lhs.m_CachedPtr == IntPtr.Zero;
            if (lhsNull)
                return rhs.m_CachedPtr == IntPtr.Zero;
            return lhs.m_InstanceID == rhs.m_InstanceID;
        }

        static bool IsNativeObjectAlive(Object o)
        {
            return o.m_CachedPtr != IntPtr.Zero;
        }

        IntPtr GetCachedPtr()
        {
            return m_CachedPtr;
        }

        // A destroyed wrapper is still an argument; only a missing one is refused.
        static void CheckNullArgument(object arg, string message)
        {
            if (arg == null)
                throw new ArgumentException(message);
        }
    }

    public partial class Component : Object
    {
    }

    public partial class Behaviour : Component
    {
    }

    // The base of every script component.
    public partial class ScriptBehaviour : Behaviour
    {
    }

    // The base of every script asset that is not a component.
    public partial class ScriptableObject : Object
    {
    }

    public class TextAsset : Object
    {
    }

    public partial class Animator : Behaviour
    {
    }

    // Laid out as the animator's own record, which the engine hands over as
    // it stands.
    public partial struct AnimatorStateInfo
    {
        int m_Name;
        int m_Path;
        int m_FullPath;
        float m_NormalizedTime;
        float m_Length;
        int m_Tag;
        int m_Loop;

        public int fullPathHash { get { return m_FullPath; } }
        public int nameHash { get { return m_Path; } }
        public int shortNameHash { get { return m_Name; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public float length { get { return m_Length; } }
        public int tagHash { get { return m_Tag; } }
        public bool loop { get { return m_Loop != 0; } }
    }

    // The base of scripts that run with the states of an animator; its empty
    // message declarations are never taken as a script's own.
    public abstract class StateMachineBehaviour : ScriptableObject
    {
        public virtual void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMachineEnter(Animator animator, int stateMachinePathHash) {}
        public virtual void OnStateMachineExit(Animator animator, int stateMachinePathHash) {}
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SharedBetweenAnimatorsAttribute : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute
    {
    }

    // One point of a 2D contact, as seen from the collider that receives it.
    public struct ContactPoint2D
    {
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal Collider2D m_OtherCollider;
        internal Collider2D m_Collider;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Collider2D otherCollider { get { return m_OtherCollider; } }
        public Collider2D collider { get { return m_Collider; } }
    }

    // A 2D collision as the receiving side sees it: the other side's body
    // and collider, the contact points with normals towards the receiver, and
    // the receiver's velocity relative to the other side. Made by the engine
    // without running a constructor; fields in this order.
    public class Collision2D
    {
        internal Rigidbody2D m_Rigidbody;
        internal Collider2D m_Collider;
        internal ContactPoint2D[] m_Contacts;
        internal Vector2 m_RelativeVelocity;
        internal bool m_Enabled;

        public Rigidbody2D rigidbody { get { return m_Rigidbody; } }
        public Collider2D collider { get { return m_Collider; } }
        public ContactPoint2D[] contacts { get { return m_Contacts; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public bool enabled { get { return m_Enabled; } }
    }

    // The state stream a script's OnSerializeNetworkView reads or writes. It
    // wraps the engine's packer for the length of that one call.
    public sealed class BitStream
    {
        internal IntPtr m_Ptr;

        IntPtr Packer
        {
            get
            {
                if (m_Ptr == IntPtr.Zero)
                    throw new InvalidOperationException("A BitStream is only valid during OnSerializeNetworkView.");
                return m_Ptr;
            }
        }

        public bool isReading { get { return Internal_IsReading(Packer); } }
        public bool isWriting { get { return !Internal_IsReading(Packer); } }

        public void Serialize(ref bool value) { Internal_SerializeBool(Packer, ref value); }
        public void Serialize(ref int value) { Internal_SerializeInt(Packer, ref value); }
        public void Serialize(ref float value) { Serialize(ref value, 0.00001f); }
        public void Serialize(ref float value, float maxDelta) { Internal_SerializeFloat(Packer, ref value, maxDelta); }
        public void Serialize(ref Vector3 value) { Serialize(ref value, 0.00001f); }
        public void Serialize(ref Vector3 value, float maxDelta)
        {
            Internal_SerializeFloat(Packer, ref value.x, maxDelta);
            Internal_SerializeFloat(Packer, ref value.y, maxDelta);
            Internal_SerializeFloat(Packer, ref value.z, maxDelta);
        }
        public void Serialize(ref Quaternion value) { Serialize(ref value, 0.00001f); }
        public void Serialize(ref Quaternion value, float maxDelta)
        {
            Internal_SerializeFloat(Packer, ref value.x, maxDelta);
            Internal_SerializeFloat(Packer, ref value.y, maxDelta);
            Internal_SerializeFloat(Packer, ref value.z, maxDelta);
            Internal_SerializeFloat(Packer, ref value.w, maxDelta);
        }
        public void Serialize(ref NetworkViewID viewID) { Internal_SerializeViewID(Packer, ref viewID); }
        public void Serialize(ref NetworkPlayer value) { Internal_SerializeInt(Packer, ref value.index); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool Internal_IsReading(IntPtr packer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SerializeBool(IntPtr packer, ref bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SerializeInt(IntPtr packer, ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SerializeFloat(IntPtr packer, ref float value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SerializeViewID(IntPtr packer, ref NetworkViewID viewID);
    }

    public struct NetworkMessageInfo
    {
        double m_TimeStamp;
        NetworkPlayer m_Sender;
        NetworkViewID m_ViewID;

        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
    }

    // Thrown by native code for engine-level misuse.
    [Serializable]
    public class VantuException : Exception
    {
        const int Result = unchecked((int)0x80004003);
        string vantuStackTrace;

        public VantuException() : base("A Vantu Runtime error occurred!")
        {
            HResult = Result;
        }

        public VantuException(string message) : base(message)
        {
            HResult = Result;
        }

        public VantuException(string message, Exception innerException) : base(message, innerException)
        {
            HResult = Result;
        }

        protected VantuException(SerializationInfo info, StreamingContext context) : base(info, context)
        {
        }
    }
}
