// Script behaviours that receive clip events, each recording what it got.
using System;
using System.Collections;
using VantuEngine;

namespace Fixtures
{
    public enum StepKind { Walk, Run, Sprint }

    public class StepHandlers : ScriptBehaviour
    {
        void OnStep(float strength) { CallLog.Add("step " + strength.ToString("0.##")); }
        void OnCount(int count) { CallLog.Add("count " + count); }
        void OnKind(StepKind kind) { CallLog.Add("kind " + kind); }
        void OnLabel(string label) { CallLog.Add("label " + label); }
        void OnTarget(GameObject target) { CallLog.Add("target " + (target == null ? "null" : target.name)); }
        void OnPlain() { CallLog.Add("plain"); }
        void OnTwo(int a, int b) { CallLog.Add("two"); }
        void OnThrow() { CallLog.Add("throw"); throw new InvalidOperationException("from an event"); }
        void OnEvent(AnimationEvent e)
        {
            CallLog.Add("event " + e.functionName + " " + e.time + " " + e.stringParameter + " " + e.floatParameter +
                        " " + e.intParameter + " " + e.messageOptions + " " +
                        (e.objectReferenceParameter == null ? "null" : e.objectReferenceParameter.name) +
                        (e.isFiredByLegacy ? " legacy" : "") + (e.isFiredByAnimator ? " animator" : ""));
            if (e.isFiredByAnimator)
                CallLog.Add("state " + e.animatorStateInfo.shortNameHash + " " + e.animatorStateInfo.length +
                            " clip " + e.animatorClipInfo.weight);
            else
                CallLog.Add("state " + (e.animationState == null ? "none" : "some"));
            e.stringParameter = "changed";
        }
        void OnRemove(VantuEngine.Object target)
        {
            DestroyImmediate(target);
            CallLog.Add("immediate " + (target == null ? "gone" : "kept"));
            Destroy(target);
        }
        IEnumerator OnLater()
        {
            CallLog.Add("later begins");
            yield return null;
            CallLog.Add("later resumes");
        }
    }

    public class SecondStepHandlers : ScriptBehaviour
    {
        void OnStep(float strength) { CallLog.Add("second " + strength.ToString("0.##")); }
        void OnThrow() { CallLog.Add("second throw"); }
    }
}

namespace Fixtures
{
    // Receives the events of an animator's clips and its move message.
    public class AnimatorHandlers : ScriptBehaviour
    {
        void OnStep(float time) { CallLog.Add("step " + time.ToString("0.##")); }
        void OnInfo(AnimationEvent e)
        {
            CallLog.Add("info " + (e.isFiredByAnimator ? "animator " : "") + e.animatorClipInfo.weight + " " +
                        e.animatorStateInfo.length);
        }
        void OnLeave() { CallLog.Add("leave"); gameObject.SetActive(false); }
        void OnAnimatorMove() { CallLog.Add("move"); }
        void OnAnimatorIK(int layer) { CallLog.Add("ik " + layer); }
    }
}

namespace Fixtures
{
    // Hears every state message of the animator it was cloned for.
    public class StateLog : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            CallLog.Add("enter " + layerIndex + (animator == null ? " none" : ""));
        }
        public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            CallLog.Add("update");
        }
        public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            CallLog.Add("exit");
        }
        public override void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            CallLog.Add("state-move");
        }
        public override void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            CallLog.Add("state-ik " + layerIndex);
        }
    }

    // One instance serves every animator.
    [SharedBetweenAnimators]
    public class SharedStateLog : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            CallLog.Add("shared enter");
        }
    }

    // Switches its character off the moment the state starts.
    public class LeavingStateScript : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            CallLog.Add("leaving");
            animator.gameObject.SetActive(false);
        }
    }
}
