// Script code using the animation scripting API: curves, legacy animations
// and their states, and the animator's queries.
using System;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;

namespace Fixtures
{
    public static class AnimationApi
    {
        static string Try(Func<object> body)
        {
            try
            {
                object result = body();
                return result == null ? "null" : result.ToString();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        public static string Hashes()
        {
            return Animator.StringToHash("Idle") + " " + Animator.StringToHash("Base Layer.Idle") + " " +
                   Animator.StringToHash("") + " " + Animator.StringToHash(null) + " " +
                   Animator.StringToHash("L\u00e4ufer.Spr\u00fcng \u2713 \ud83d\ude00") + " " +
                   Animator.StringToHash(new string('x', 300) + "\u00e9");
        }

        // Keys given out of order evaluate as if sorted; outside the keys the
        // nearest key's value; an empty curve 0.
        public static string Curves()
        {
            var curve = new AnimationCurve(new Keyframe(2, 20), new Keyframe(0, 0), new Keyframe(1, 10));
            var empty = new AnimationCurve();
            return curve.Evaluate(-1) + " " + curve.Evaluate(1) + " " + curve.Evaluate(5) + " " + empty.Evaluate(3);
        }

        public static string States(Animation animation)
        {
            var parts = new List<string>();
            int seen = 0;
            foreach (AnimationState state in animation)
            {
                ++seen;
                parts.Add(state.clip.name);
            }
            parts.Add(seen.ToString());
            parts.Add(Try(() => animation["Walk"] == animation.GetState("Walk")));
            parts.Add(Try(() => animation["Missing"]));
            parts.Add(Try(() => animation.GetClip("Missing")));
            parts.Add(Try(() => animation.GetClip("Run").name));
            parts.Add(Try(() => animation.GetStateAtIndex(3)));
            parts.Add(Try(() => animation.GetStateAtIndex(-1)));
            animation.CrossFade("Missing");
            return String.Join("|", parts.ToArray());
        }

        static AnimationState s_Kept;

        public static string Keep(Animation animation)
        {
            s_Kept = animation["Walk"];
            s_Kept.speed = 2;
            s_Kept.layer = 1;
            return Try(() => { s_Kept.AddMixingTransform(null); return "added"; });
        }

        public static string UseKept()
        {
            bool alive = s_Kept;
            string result = alive + " " + Try(() => { s_Kept.speed = 3; return "set"; });
            s_Kept = null;
            return result;
        }

        public static string Animators(Animator animator)
        {
            animator.SetBool("Missing", true);
            animator.SetTrigger("Missing");
            animator.speed = -0.5f;
            AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
            return animator.speed + " " + info.fullPathHash + " " + info.length + " " + animator.IsInTransition(0) + " " +
                   (animator.runtimeAnimatorController == null);
        }

        // A state record as the engine fills it, asked by each of its names.
        public static string Names()
        {
            object boxed = new AnimatorStateInfo();
            var bind = BindingFlags.NonPublic | BindingFlags.Instance;
            typeof(AnimatorStateInfo).GetField("m_Name", bind).SetValue(boxed, Animator.StringToHash("Idle"));
            typeof(AnimatorStateInfo).GetField("m_Path", bind).SetValue(boxed, Animator.StringToHash("Base Layer.Idle"));
            typeof(AnimatorStateInfo).GetField("m_FullPath", bind).SetValue(boxed, Animator.StringToHash("Base Layer.Idle"));
            typeof(AnimatorStateInfo).GetField("m_Tag", bind).SetValue(boxed, Animator.StringToHash("Calm"));
            var info = (AnimatorStateInfo)boxed;
            return info.IsName("Idle") + " " + info.IsName("Base Layer.Idle") + " " + info.IsName("Run") + " " +
                   info.IsTag("Calm") + " " + info.IsTag("Idle");
        }
    }
}
