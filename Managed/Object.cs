using System;
using System.Runtime.InteropServices;

// Values that the engine fills from native code.
#pragma warning disable 649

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
            Object that = other as Object;
            return that != null && that.m_InstanceID == m_InstanceID;
        }
    }

    public class Component : Object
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

    public class Texture : Object
    {
    }

    public class RenderTexture : Texture
    {
    }

    public class Animator : Behaviour
    {
    }

    // Laid out as the animator's own record, which the engine hands over as
    // it stands.
    public struct AnimatorStateInfo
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

    public class Collision2D
    {
    }

    public sealed class BitStream
    {
    }

    public struct NetworkMessageInfo
    {
        double m_TimeStamp;

        public double timestamp { get { return m_TimeStamp; } }
    }

    // Thrown by native code for engine-level misuse.
    public class VantuException : Exception
    {
        public VantuException() : base() {}
        public VantuException(string message) : base(message) {}
        public VantuException(string message, Exception innerException) : base(message, innerException) {}
    }
}
