// Script behaviours that record what the engine calls on them.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using VantuEngine;

namespace Fixtures
{
    public static class CallLog
    {
        static List<string> s_Entries = new List<string>();

        public static void Add(string entry) { s_Entries.Add(entry); }

        // The entries so far, space separated; the log starts again empty.
        public static string Take()
        {
            string text = String.Join(" ", s_Entries.ToArray());
            s_Entries.Clear();
            return text;
        }
    }

    public class LifeCycle : ScriptBehaviour
    {
        void Awake() { CallLog.Add("Awake"); }
        void OnEnable() { CallLog.Add("OnEnable"); }
        void Start() { CallLog.Add("Start"); }
        void Update() { CallLog.Add("Update"); }
        void LateUpdate() { CallLog.Add("LateUpdate"); }
        void FixedUpdate() { CallLog.Add("FixedUpdate"); }
        void OnDisable() { CallLog.Add("OnDisable"); }
        void OnDestroy() { CallLog.Add("OnDestroy"); }
    }

    public class AwakeThrows : ScriptBehaviour
    {
        void Awake()
        {
            CallLog.Add("Awake");
            throw new InvalidOperationException("awake failed");
        }
        void OnEnable() { CallLog.Add("OnEnable"); }
        void Start() { CallLog.Add("Start"); }
        void Update() { CallLog.Add("Update"); }
    }

    // Field initialisers run before the base's, each class's body after its
    // base's: the trail shows that the whole chain ran, once.
    public class ConstructedBase : ScriptBehaviour
    {
        protected string m_Trail = Note("base");
        public ConstructedBase() { CallLog.Add("ctor:base"); }
        protected static string Note(string text)
        {
            CallLog.Add("init:" + text);
            return text;
        }
    }

    public class Constructed : ConstructedBase
    {
        int m_Value = Note("derived").Length;
        public Constructed() { CallLog.Add("ctor:" + m_Value + ":" + m_Trail); }
    }

    public class ConstructorThrows : ScriptBehaviour
    {
        public ConstructorThrows()
        {
            CallLog.Add("ctor");
            throw new InvalidOperationException("constructor failed");
        }
        void Awake() { CallLog.Add("Awake"); }
    }

    public class OnlyLateUpdate : ScriptBehaviour
    {
        void LateUpdate() { CallLog.Add("LateUpdate"); }
    }

    public class DestroysItselfInUpdate : ScriptBehaviour
    {
        void Update()
        {
            CallLog.Add("Update");
            DestroyImmediate(this);
        }
        void LateUpdate() { CallLog.Add("LateUpdate"); }
        void OnDisable() { CallLog.Add("OnDisable"); }
        void OnDestroy() { CallLog.Add("OnDestroy"); }
    }

    public class EnumeratorStart : ScriptBehaviour
    {
        IEnumerator Start()
        {
            CallLog.Add("Start0");
            yield return null;
            CallLog.Add("Start1");
        }
    }

    // Coroutines of every wait kind, started from script code.
    public class Waits : ScriptBehaviour
    {
        public Coroutine held;

        IEnumerator Steps(string tag, object wait)
        {
            CallLog.Add(tag + "0");
            yield return wait;
            CallLog.Add(tag + "1");
        }

        IEnumerator Nothing()
        {
            CallLog.Add("x");
            yield break;
        }

        public IEnumerator Forever()
        {
            for (int i = 0;; ++i)
            {
                CallLog.Add("tick" + i);
                yield return null;
            }
        }

        IEnumerator Throws()
        {
            yield return null;
            throw new InvalidOperationException("step failed");
        }

        IEnumerator WaitFor(string tag, Coroutine other)
        {
            CallLog.Add(tag + "0");
            yield return other;
            CallLog.Add(tag + "1");
        }

        IEnumerator Twice()
        {
            CallLog.Add("twice0");
            yield return null;
            CallLog.Add("twice1");
        }

        // Written by hand rather than by the compiler; failAt makes Current
        // (1) or MoveNext (2) throw in the second step.
        class CountingSteps : IEnumerator
        {
            readonly string m_Tag;
            readonly int m_FailAt;
            int m_Step;
            public CountingSteps(string tag, int failAt) { m_Tag = tag; m_FailAt = failAt; }
            public bool MoveNext()
            {
                if (m_FailAt == 2 && m_Step == 1)
                    throw new InvalidOperationException("move failed");
                CallLog.Add(m_Tag + m_Step);
                return ++m_Step < 3;
            }
            public object Current
            {
                get
                {
                    if (m_FailAt == 1 && m_Step == 2)
                        throw new InvalidOperationException("current failed");
                    return null;
                }
            }
            public void Reset() { m_Step = 0; }
        }

        // An enumerator of a value type, boxed as it is started.
        struct StructSteps : IEnumerator
        {
            int m_Step;
            public bool MoveNext()
            {
                CallLog.Add("v" + m_Step);
                return ++m_Step < 3;
            }
            public object Current { get { return null; } }
            public void Reset() { m_Step = 0; }
        }

        // Returns whether StartCoroutine gave a handle.
        public bool Run(string which)
        {
            Coroutine made = null;
            switch (which)
            {
                case "null": made = StartCoroutine(Steps("n", null)); break;
                case "int": made = StartCoroutine(Steps("i", 1)); break;
                case "seconds0": made = StartCoroutine(Steps("s", new WaitForSeconds(0))); break;
                case "timed":
                    StartCoroutine(Steps("l", new WaitForSeconds(0.05f)));
                    made = StartCoroutine(Steps("s", new WaitForSeconds(0.03f)));
                    break;
                case "fixed": made = StartCoroutine(Steps("f", new WaitForFixedUpdate())); break;
                case "end": made = StartCoroutine(Steps("e", new WaitForEndOfFrame())); break;
                case "async": made = StartCoroutine(Steps("a", new AsyncOperation())); break;
                case "nothing": made = StartCoroutine(Nothing()); break;
                case "throws": made = StartCoroutine(Throws()); break;
                case "forever": made = StartCoroutine(Forever()); break;
                case "class enumerator": made = StartCoroutine(new CountingSteps("c", 0)); break;
                case "current throws": made = StartCoroutine(new CountingSteps("c", 1)); break;
                case "move throws": made = StartCoroutine(new CountingSteps("c", 2)); break;
                case "struct enumerator": made = StartCoroutine(new StructSteps()); break;
                case "finished": made = StartCoroutine(WaitFor("w", held)); break;
                case "two waiters":
                {
                    Coroutine inner = StartCoroutine(Twice());
                    StartCoroutine(WaitFor("a", inner));
                    made = StartCoroutine(WaitFor("b", inner));
                    break;
                }
                case "waiter":
                {
                    Coroutine inner = StartCoroutine(Twice());
                    made = StartCoroutine(WaitFor("w", inner));
                    break;
                }
            }
            held = made;
            return made != null;
        }

        public void StopHeld() { StopCoroutine(held); }
        public void Forget() { held = null; }
    }

    // Messages, SendMessage and Invoke.
    public class Receiver : ScriptBehaviour
    {
        public void TakeDouble(double value) { CallLog.Add("double " + value.ToString("0.##")); }
        public void TakeFloat(float value) { CallLog.Add("float " + value.ToString("0.##")); }
        public void TakeInt(int value) { CallLog.Add("int " + value); }
        public void TakeString(string value) { CallLog.Add("string " + value); }
        public void TakeObject(object value) { CallLog.Add("object " + value); }
        public void TakeBehaviour(ScriptBehaviour value) { CallLog.Add("behaviour"); }
        public void TakeTwo(int a, int b) { CallLog.Add("two"); }
        public void TakeNone() { CallLog.Add("none"); }
        public void Ping() { CallLog.Add("Ping"); }
        public void Repeat(float rate) { InvokeRepeating("Ping", 0.0f, rate); }
        public void Later(float delay) { InvokeRepeating("Ping", delay, 0.0f); }
        public void DestroyOwner(int unused) { CallLog.Add("destroy"); DestroyImmediate(this); }
        public void Throws(object value) { CallLog.Add("throws"); throw new InvalidOperationException("message failed"); }
        public string Echo(string value) { CallLog.Add("echo " + value); return value; }
        public IEnumerator Steps(object value)
        {
            CallLog.Add("steps0");
            yield return null;
            CallLog.Add("steps1");
        }
    }

    public class SecondReceiver : ScriptBehaviour
    {
        public void TakeInt(int value) { CallLog.Add("second " + value); }
    }

    // Logs each OnRenderObject call.
    public class RenderObjectUser : ScriptBehaviour
    {
        void OnRenderObject() { CallLog.Add("OnRenderObject"); }
    }

    public class GUIUser : ScriptBehaviour
    {
        public static string mode = "plain";

        public static void SetMode(string value) { mode = value; }

        void OnGUI()
        {
            CallLog.Add("OnGUI");
            if (mode == "exit")
                GUIUtility.ExitGUI();
            if (mode == "throw")
                throw new InvalidOperationException("gui failed");
        }
    }

    // A GUI user whose OnGUI returns a struct larger than registers hold; the
    // engine calls only OnGUIs that return nothing through their native
    // entry, so this one takes the runtime's invoke. It follows GUIUser's
    // mode.
    public class GUIUserWithResult : ScriptBehaviour
    {
        public struct Wide
        {
            public long a, b, c, d, e, f;
        }

        Wide OnGUI()
        {
            CallLog.Add("OnGUI");
            if (GUIUser.mode == "exit")
                GUIUtility.ExitGUI();
            if (GUIUser.mode == "throw")
                throw new InvalidOperationException("gui failed");
            Wide result;
            result.a = result.b = result.c = result.d = result.e = result.f = -1;
            return result;
        }
    }

    // Logs its label at each OnGUI call; told to, it uses the event.
    public class LabelledGUI : ScriptBehaviour
    {
        string label = "";
        bool usesEvent;

        public void SetLabel(string value) { label = value; }
        public void UseEvents(string unused) { usesEvent = true; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void UseCurrentEvent();

        void OnGUI()
        {
            CallLog.Add(label);
            if (usesEvent)
                UseCurrentEvent();
        }
    }

    public interface IMarked {}

    public class Marked : ScriptBehaviour, IMarked {}

    public class MarkedChild : Marked {}

    public class Asset : ScriptableObject
    {
        void Awake() { CallLog.Add("Asset.Awake"); }
        void OnEnable() { CallLog.Add("Asset.OnEnable"); }
        void OnDisable() { CallLog.Add("Asset.OnDisable"); }
        void OnDestroy() { CallLog.Add("Asset.OnDestroy"); }

        public static Asset MadeWithNew() { return new Asset(); }
    }

    public static class ComponentLists
    {
        public static List<Component> Components() { return new List<Component>(); }
        public static List<IMarked> Marked(int capacity) { return new List<IMarked>(capacity); }
    }

    // Empty updates and yields for the benchmarks.
    public class EmptyUpdate : ScriptBehaviour
    {
        void Update() {}
    }

    public class NullYielder : ScriptBehaviour
    {
        public IEnumerator Loop()
        {
            while (true)
                yield return null;
        }
    }
}

namespace Fixtures
{
    public class MessageTarget : ScriptBehaviour
    {
        void OnPreRender() { CallLog.Add("OnPreRender"); }
        void OnControllerColliderHit(Receiver hit) { CallLog.Add("hit"); }
    }

    public class PlainStateScript : StateMachineBehaviour
    {
        void Awake() { CallLog.Add("state.Awake"); }
        void OnEnable() { CallLog.Add("state.OnEnable"); }
    }

    public static class Boxes
    {
        public static object Make(string kind)
        {
            switch (kind)
            {
                case "double": return 2.75;
                case "float": return -2.9f;
                case "int": return 3;
                case "string": return "text";
                default: return null;
            }
        }

        public static void Collect()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }
}

namespace Fixtures
{
    public class CollisionStay : ScriptBehaviour
    {
        void OnCollisionStay(Collision collision) {}
    }

    public class CollisionEnterAndIK : ScriptBehaviour
    {
        void OnCollisionEnter(Collision collision) {}
        void OnAnimatorIK(int layer) {}
    }

    public class Collision2DExit : ScriptBehaviour
    {
        void OnCollisionExit2D(Collision2D collision) {}
    }

    // Writes down each collision it hears as the receiving side sees it; the
    // first one heard may destroy an object named beforehand.
    public class CollisionRecorder : ScriptBehaviour
    {
        static VantuEngine.Object s_DestroyOnCollision;

        public static void DestroyOnCollision(VantuEngine.Object target) { s_DestroyOnCollision = target; }

        static string Name(VantuEngine.Object value) { return value == null ? "null" : value.GetType().Name; }

        void OnCollisionEnter(Collision collision)
        {
            if (collision == null)
            {
                CallLog.Add("enter null");
                return;
            }
            Vector3 v = collision.relativeVelocity;
            string entry = "enter " + Name(collision.collider) + " " + Name(collision.rigidbody) + " v=" + v.x + "," +
                           v.y + "," + v.z;
            foreach (ContactPoint contact in collision.contacts)
                entry += " c=" + contact.thisColliderInstanceID + ">" + contact.otherColliderInstanceID + " n=" +
                         contact.normal.x + "," + contact.normal.y + "," + contact.normal.z;
            CallLog.Add(entry);
            if (s_DestroyOnCollision != null)
            {
                VantuEngine.Object target = s_DestroyOnCollision;
                s_DestroyOnCollision = null;
                DestroyImmediate(target);
            }
        }
    }

    // Writes down every physics message its game object hears: the receiver's
    // instance id, the message and the other collider's instance id.
    public class PhysicsMessageLog : ScriptBehaviour
    {
        static VantuEngine.Object s_DeferOnEnter;

        public static void DestroyLaterOnEnter(VantuEngine.Object target) { s_DeferOnEnter = target; }

        void Note(string message, Collider other, string extra)
        {
            CallLog.Add(gameObject.GetInstanceID() + ":" + message + ":" + (other == null ? 0 : other.GetInstanceID()) +
                        extra);
        }

        static string Velocity(Collision collision)
        {
            Vector3 v = collision.relativeVelocity;
            // Whole units, and never a negative zero.
            return ":v=" + (Math.Round(v.x) + 0.0) + "," + (Math.Round(v.y) + 0.0) + "," + (Math.Round(v.z) + 0.0);
        }

        void OnTriggerEnter(Collider other) { Note("TriggerEnter", other, ""); }
        void OnJointBreak(float force) { Note("JointBreak", null, ":f=" + Math.Round(force)); }
        void OnTriggerStay(Collider other) { Note("TriggerStay", other, ""); }
        void OnTriggerExit(Collider other) { Note("TriggerExit", other, ""); }
        void OnCollisionStay(Collision collision) { Note("CollisionStay", collision.collider, ""); }
        void OnCollisionExit(Collision collision) { Note("CollisionExit", collision.collider, ""); }
        void OnCollisionEnter(Collision collision)
        {
            Note("CollisionEnter", collision.collider, Velocity(collision));
            if (s_DeferOnEnter != null)
            {
                VantuEngine.Object target = s_DeferOnEnter;
                s_DeferOnEnter = null;
                Destroy(target);
            }
        }
    }

    // Writes down each 2D collision message with the receiver's log name, the
    // other collider's id, the first normal's y and the relative velocity's sign.
    public class Collision2DRecorder : ScriptBehaviour
    {
        string logName;

        void Log(string kind, Collision2D collision)
        {
            if (collision == null)
            {
                CallLog.Add(logName + ":" + kind + " null");
                return;
            }
            string entry = logName + ":" + kind + " other=" + collision.collider.GetInstanceID() + " points=" +
                           collision.contacts.Length;
            if (collision.contacts.Length > 0)
                entry += " ny=" + Math.Round(collision.contacts[0].normal.y, 2) + " own=" +
                         collision.contacts[0].collider.GetInstanceID();
            entry += collision.relativeVelocity.y < 0 ? " v<0" : " v>=0";
            entry += collision.enabled ? "" : " disabled";
            CallLog.Add(entry);
        }

        void SetName(string name) { logName = name; }
        void OnCollisionEnter2D(Collision2D collision) { Log("enter", collision); }
        void OnCollisionStay2D(Collision2D collision) { Log("stay", collision); }
        void OnCollisionExit2D(Collision2D collision) { Log("exit", collision); }
    }

    public class QueuedReceiver : ScriptBehaviour
    {
        void OnQueued(int value) { CallLog.Add("OnQueued " + value); }
    }

    // Hears the animator's state messages and writes down what it was given.
    public class StateRecorder : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            CallLog.Add(String.Format("Enter:{0}:{1}:{2}:{3}:{4}:{5}:{6}:{7}:{8}", animator == null ? "none" : "animator",
                stateInfo.fullPathHash, stateInfo.nameHash, stateInfo.shortNameHash, stateInfo.normalizedTime,
                stateInfo.length, stateInfo.tagHash, stateInfo.loop, layerIndex));
        }

        public override void OnStateMachineEnter(Animator animator, int stateMachinePathHash)
        {
            CallLog.Add("MachineEnter:" + stateMachinePathHash);
        }
    }

    public class ThrowingStateScript : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            throw new InvalidOperationException("state script failed");
        }
    }

    // Writes down each hit its character controller's moves report; told to,
    // it moves the controller again from the first hit, or disables it.
    public class ControllerHitRecorder : ScriptBehaviour
    {
        string m_Mode = "";

        public void SetMode(string mode) { m_Mode = mode; }

        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            CharacterController self = GetComponent<CharacterController>();
            CallLog.Add("hit " + (hit.collider == null ? "null" : hit.collider.GetType().Name) + " n=" + hit.normal.y +
                        " own=" + (hit.controller == self) + " len=" + hit.moveLength);
            string mode = m_Mode;
            m_Mode = "";
            if (mode == "nest")
                CallLog.Add("nested " + (int)self.Move(new Vector3(0.0f, -0.5f, 0.0f)));
            else if (mode == "disable")
                self.enabled = false;
        }
    }
}

namespace Fixtures
{
    // What the script-path benchmarks call: a message with an argument, a
    // call with three, a component's start-up and a coroutine waiting on time.
    public class BenchmarkTarget : ScriptBehaviour
    {
        public int pings;
        public float total;

        void OnPing(object value) { ++pings; }

        public void Three(int a, float b, object c) { total += a + b; }

        void Awake() { ++pings; }
        void OnEnable() { ++pings; }

        public IEnumerator Wait()
        {
            while (true)
                yield return new WaitForSeconds(0.01f);
        }
    }
}
