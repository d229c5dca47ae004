using System;
using System.Runtime.InteropServices;

// Values that the engine fills from native code.
#pragma warning disable 649

namespace VantuEngine
{
    // A handle on a native object that the native side zeroes when the object
    // goes: the managed handle may outlive it and then tests false.
    [StructLayout(LayoutKind.Sequential)]
    public class TrackedReference
    {
        internal IntPtr m_Ptr;

        protected TrackedReference() {}

        // Tracked references are the same when they point at the same native
        // object; one whose native object is gone equals null.
        public static bool operator ==(TrackedReference x, TrackedReference y)
        {
            object xo = x, yo = y;
            if (yo == null && xo == null)
                return true;
            if (yo == null)
                return x.m_Ptr == IntPtr.Zero;
            if (xo == null)
                return y.m_Ptr == IntPtr.Zero;
            return x.m_Ptr == y.m_Ptr;
        }

        public static bool operator !=(TrackedReference x, TrackedReference y)
        {
            return !(x == y);
        }

        public static implicit operator bool(TrackedReference exists)
        {
            return exists != null;
        }

        // An object of another class counts as null.
        public override bool Equals(object o)
        {
            return (o as TrackedReference) == this;
        }

        public override int GetHashCode()
        {
            return (int)m_Ptr.ToInt64();
        }
    }

    // One playing clip of a legacy animation component.
    public sealed partial class AnimationState : TrackedReference
    {
    }

    // Laid out as the animator's clip record the engine hands over.
    public struct AnimatorClipInfo
    {
#pragma warning disable 169  // the clip's id, read through the engine
        int m_ClipInstanceID;
#pragma warning restore 169
        float m_Weight;

        public float weight { get { return m_Weight; } }
    }

    enum AnimationEventSource
    {
        NoSource = 0,
        Legacy = 1,
        Animator = 2,
    }

    // What an event handler taking one AnimationEvent receives; the engine
    // fills the fields in this order, so they are not to be reordered.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationEvent
    {
        float m_Time;
        string m_FunctionName;
        string m_StringParameter;
        Object m_ObjectReferenceParameter;
        float m_FloatParameter;
        int m_IntParameter;
        int m_MessageOptions;
        AnimationEventSource m_Source;
        AnimationState m_StateSender;
        AnimatorStateInfo m_AnimatorStateInfo;
        AnimatorClipInfo m_AnimatorClipInfo;

        public AnimationEvent()
        {
            m_Time = 0.0f;
            m_FunctionName = "";
            m_StringParameter = "";
        }

        public string data { get { return m_StringParameter; } set { m_StringParameter = value; } }
        public string stringParameter { get { return m_StringParameter; } set { m_StringParameter = value; } }
        public float floatParameter { get { return m_FloatParameter; } set { m_FloatParameter = value; } }
        public int intParameter { get { return m_IntParameter; } set { m_IntParameter = value; } }
        public Object objectReferenceParameter
        {
            get { return m_ObjectReferenceParameter; }
            set { m_ObjectReferenceParameter = value; }
        }
        public string functionName { get { return m_FunctionName; } set { m_FunctionName = value; } }
        public float time { get { return m_Time; } set { m_Time = value; } }
        public SendMessageOptions messageOptions
        {
            get { return (SendMessageOptions)m_MessageOptions; }
            set { m_MessageOptions = (int)value; }
        }

        public bool isFiredByLegacy { get { return m_Source == AnimationEventSource.Legacy; } }
        public bool isFiredByAnimator { get { return m_Source == AnimationEventSource.Animator; } }

        public AnimationState animationState
        {
            get
            {
                if (!isFiredByLegacy)
                    Debug.LogError("AnimationEvent was not fired by Animation component, you shouldn't use AnimationEvent.animationState");
                return m_StateSender;
            }
        }

        public AnimatorStateInfo animatorStateInfo
        {
            get
            {
                if (!isFiredByAnimator)
                    Debug.LogError("AnimationEvent was not fired by Animator component, you shouldn't use AnimationEvent.animatorStateInfo");
                return m_AnimatorStateInfo;
            }
        }

        public AnimatorClipInfo animatorClipInfo
        {
            get
            {
                if (!isFiredByAnimator)
                    Debug.LogError("AnimationEvent was not fired by Animator component, you shouldn't use AnimationEvent.animatorClipInfo");
                return m_AnimatorClipInfo;
            }
        }
    }
}
