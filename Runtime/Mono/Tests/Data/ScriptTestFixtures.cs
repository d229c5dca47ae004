// Managed classes the script runtime's tests look up, call and walk.
using System;
using System.Collections;
using System.Globalization;
using System.Runtime.CompilerServices;
using VantuEngine;

namespace Fixtures
{
    public class LookupBase
    {
        public void OnlyInBase() {}
        public static void StaticInBase() {}
        public void Shadowed(int value) {}
    }

    public class Lookup : LookupBase
    {
        public static int Mixed(int value) { return value; }
        public int Mixed() { return 2; }
        public void Generic<T>(T value) {}
        public void Generic(int value) {}
        public new void Shadowed(int value) {}
    }

    public struct Point
    {
        public int x;
        public int y;
    }

    public class Calls
    {
        public int field = 7;

        public static void Empty() {}

        public static void Throw()
        {
            throw new InvalidOperationException("thrown on purpose");
        }

        public static void ThrowWrapped()
        {
            try
            {
                Throw();
            }
            catch (Exception inner)
            {
                throw new ArgumentException("outer", inner);
            }
        }

        public static int Add(int a, int b) { return a + b; }

        public static int BoolAsInt(bool value) { return value ? 1 : 0; }

        public static string Describe(bool flag, int number, float real, string text, object item, int[] values,
                                      Point point)
        {
            return String.Format("{0} {1} {2} {3} {4} {5} {6},{7}", flag, number, real.ToString("0.00"),
                                 text == null ? "null" : text, item == null ? "null" : item.GetType().Name,
                                 values == null ? -1 : values.Length, point.x, point.y);
        }

        public static bool IsPositive(int value) { return value > 0; }

        public static void TwoParameters(int a, int b) {}

        public int InstanceField() { return field; }

        public static string FormatNumber(double value) { return value.ToString(); }

        // The current thread's culture and the one new threads start with.
        public static string DefaultThreadCulture()
        {
            CultureInfo defaultCulture = CultureInfo.DefaultThreadCurrentCulture;
            return "[" + CultureInfo.CurrentCulture.Name + "][" + (defaultCulture == null ? "none" : defaultCulture.Name) +
                   "]";
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void NativeRaise(string kind);

        public static string CatchNative(string kind)
        {
            try
            {
                NativeRaise(kind);
                return "nothing thrown";
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ": " + e.Message;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void NativeLog(string message);

        public static void LogThroughEngine() { NativeLog("logged from a script"); }

        public static string MakeString(int kind)
        {
            switch (kind)
            {
                case 0: return null;
                case 1: return "";
                case 2: return "plain ascii text";
                case 3: return "gr\u00fc\u00dfe \u20ac";
                case 4: return "pair \ud83d\ude00 end";
                case 5: return "lone \ud800 high";
                case 6: return "lone \udc00 low";
                default: return "high at end \ud83d";
            }
        }

        public static int Length(string text) { return text == null ? -1 : text.Length; }
    }

    // Script kinds and message methods.
    public class GoodBehaviour : ScriptBehaviour
    {
        void Update() {}
        IEnumerator Start() { yield break; }
        void OnCollisionEnter(Collision collision) {}
        void OnRenderImage(RenderTexture source, RenderTexture destination) {}
    }

    public class PlainStart : ScriptBehaviour
    {
        void Start() {}
    }

    public class UpdateWithParameter : ScriptBehaviour
    {
        void Update(int value) {}
    }

    public class CoroutineUpdate : ScriptBehaviour
    {
        IEnumerator Update() { yield break; }
    }

    public class ObjectCollision : ScriptBehaviour
    {
        void OnCollisionEnter(object collision) {}
    }

    public class IntCollision : ScriptBehaviour
    {
        void OnCollisionEnter(int collision) {}
    }

    public class TwoCollision : ScriptBehaviour
    {
        void OnCollisionEnter(Collision a, Collision b) {}
    }

    public class OneParameterRenderImage : ScriptBehaviour
    {
        void OnRenderImage(RenderTexture source) {}
    }

    public class WrongRenderImage : ScriptBehaviour
    {
        void OnRenderImage(RenderTexture source, int destination) {}
    }

    public class BaseUpdate : ScriptBehaviour
    {
        void Update() {}
        void LateUpdate() {}
    }

    public class DerivedUpdate : BaseUpdate
    {
        void Update() {}
    }

    public abstract class AbstractScript : ScriptBehaviour {}

    public class GenericScript<T> : ScriptBehaviour {}

    public interface IScript {}

    public class PlainClass {}

    public class Settings : ScriptableObject {}

    [SharedBetweenAnimators]
    public class StateScript : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
    }

    // Graphs for the liveness walk.
    public class Marker {}

    public struct Pair
    {
        public Node first;
        public int number;
    }

    public class Node
    {
        public Node next;
        public object payload;
        public Node[] children;
        public Pair pair;
        public Pair[] pairs;
    }

    public static class Roots
    {
        public static Node root;
        public static Marker single;
        public const string Constant = "not stored";

        // Three markers behind a cycle: through a field, an array element and
        // a struct field; a fourth through a struct array element.
        public static Node MakeGraph()
        {
            Node a = new Node();
            Node b = new Node();
            a.next = b;
            b.next = a;
            a.payload = new Marker();
            b.children = new Node[] { a, new Node { payload = new Marker() }, null };
            b.pair.first = new Node { payload = new Marker(), next = a };
            a.pairs = new Pair[] { new Pair { first = new Node { payload = new Marker() } } };
            return a;
        }

        public static void SetStatics()
        {
            root = MakeGraph();
            single = new Marker();
        }
    }
}
