using System.Collections;
using System.Runtime.CompilerServices;

// Values that the engine fills from native code, laid out as it writes them.
#pragma warning disable 649, 169

namespace VantuEngine
{
    public enum PlayMode
    {
        StopSameLayer = 0,
        StopAll = 4
    }

    public partial struct Keyframe
    {
        public Keyframe(float time, float value)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = 0.0f;
            m_OutTangent = 0.0f;
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public float value { get { return m_Value; } set { m_Value = value; } }
        public float inTangent { get { return m_InTangent; } set { m_InTangent = value; } }
        public float outTangent { get { return m_OutTangent; } set { m_OutTangent = value; } }
    }

    public sealed partial class AnimationCurve
    {
        // The keys in any order: the curve keeps them sorted by time.
        public AnimationCurve(params Keyframe[] keys)
        {
            Init(keys);
        }

        // Before the first key the first key's value, after the last the
        // last key's; an empty curve gives 0.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float Evaluate(float time);
    }

    public sealed class AnimationClip : Object
    {
        public extern float length
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public class RuntimeAnimatorController : Object
    {
    }

    public sealed partial class AnimationState
    {
        public extern AnimationClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int layer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // No declared defaults on internal calls: the runtime's reflection of
        // such parameters fails when a stack trace is taken inside the call.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddMixingTransform(Transform mix, bool recursive);

        public void AddMixingTransform(Transform mix)
        {
            AddMixingTransform(mix, true);
        }
    }

    // The legacy animation component: one state per clip, played and faded by name.
    public sealed class Animation : Behaviour, IEnumerable
    {
        public extern AnimationClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFade(string animation, float fadeLength, PlayMode mode);

        public void CrossFade(string animation, float fadeLength)
        {
            CrossFade(animation, fadeLength, PlayMode.StopSameLayer);
        }

        public void CrossFade(string animation)
        {
            CrossFade(animation, 0.3F, PlayMode.StopSameLayer);
        }

        public AnimationState this[string name] { get { return GetState(name); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimationState GetState(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimationState GetStateAtIndex(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetStateCount();

        public AnimationClip GetClip(string name)
        {
            AnimationState state = GetState(name);
            return state ? state.clip : null;
        }

        public IEnumerator GetEnumerator()
        {
            return new Enumerator(this);
        }

        sealed class Enumerator : IEnumerator
        {
            Animation m_Outer;
            int m_CurrentIndex = -1;

            internal Enumerator(Animation outer) { m_Outer = outer; }

            public object Current { get { return m_Outer.GetStateAtIndex(m_CurrentIndex); } }

            public bool MoveNext()
            {
                m_CurrentIndex++;
                return m_CurrentIndex < m_Outer.GetStateCount();
            }

            public void Reset() { m_CurrentIndex = -1; }
        }
    }

    public partial struct AnimatorStateInfo
    {
        // The short name, the layer-qualified name or the full path.
        public bool IsName(string name)
        {
            int hash = Animator.StringToHash(name);
            return hash == m_FullPath || hash == m_Name || hash == m_Path;
        }

        public bool IsTag(string tag) { return Animator.StringToHash(tag) == m_Tag; }
    }

    public struct AnimatorTransitionInfo
    {
        int m_FullPath;
        int m_UserName;
        int m_Name;
        float m_NormalizedTime;
        bool m_AnyState;
        int m_TransitionType;

        public bool IsName(string name)
        {
            return Animator.StringToHash(name) == m_Name || Animator.StringToHash(name) == m_FullPath;
        }

        public bool IsUserName(string name) { return Animator.StringToHash(name) == m_UserName; }
        public int fullPathHash { get { return m_FullPath; } }
        public int nameHash { get { return m_Name; } }
        public int userNameHash { get { return m_UserName; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public bool anyState { get { return m_AnyState; } }
        public bool entry { get { return (m_TransitionType & 2) != 0; } }
        public bool exit { get { return (m_TransitionType & 4) != 0; } }
    }

    public partial class Animator
    {
        // The standard CRC-32 of the name's UTF-8 bytes; null and "" give 0.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int StringToHash(string name);

        public void SetBool(string name, bool value) { SetBoolString(name, value); }
        public void SetInteger(string name, int value) { SetIntegerString(name, value); }
        // 0 when the controller has no integer of the name.
        public int GetInteger(string name) { return GetIntegerString(name); }
        public void SetTrigger(string name) { SetTriggerString(name); }
        public void ResetTrigger(string name) { ResetTriggerString(name); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBoolString(string name, bool value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIntegerString(string name, int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetIntegerString(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTriggerString(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ResetTriggerString(string name);

        // All zero when the layer has no state to tell.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsInTransition(int layerIndex);

        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern RuntimeAnimatorController runtimeAnimatorController
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public struct HumanLimit
    {
        Vector3 m_Min;
        Vector3 m_Max;
        Vector3 m_Center;
        float m_AxisLength;
        int m_UseDefaultValues;
    }

    // One bone of a humanoid rig: its name in the model and its human name.
    public struct HumanBone
    {
        string m_BoneName;
        string m_HumanName;
        public HumanLimit limit;

        public string boneName { get { return m_BoneName; } set { m_BoneName = value; } }
        public string humanName { get { return m_HumanName; } set { m_HumanName = value; } }
    }
}
