// Script events raised from script code, each call written down in turn.
using System;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;
using VantuEngine.Events;

namespace Fixtures
{
    [Serializable]
    public class FloatEvent : VantuEvent<float> {}

    [Serializable]
    public class IntEvent : VantuEvent<int> {}

    // The target of persistent listeners.
    public class EventTarget : ScriptBehaviour
    {
        public static List<string> Heard = new List<string>();
        void Count(int value) { Heard.Add("count " + value); }
        void Scale(float value) { Heard.Add("scale " + value); }
        void Named(string value) { Heard.Add("named " + value); }
        void Plain() { Heard.Add("plain"); }
        void Take(GameObject value) { Heard.Add("take " + (value == null ? "null" : value.name)); }
        static void OnlyStatic(int value) { Heard.Add("static"); }
    }

    public static class EventQueries
    {
        static readonly BindingFlags Private = BindingFlags.Instance | BindingFlags.NonPublic;

        static void Set(object record, string field, object value)
        {
            record.GetType().GetField(field, Private).SetValue(record, value);
        }

        static PersistentCall Call(VantuEngine.Object target, string method, PersistentListenerMode mode,
                                   VantuEventCallState state = VantuEventCallState.RuntimeOnly)
        {
            var call = new PersistentCall();
            Set(call, "m_Target", target);
            Set(call, "m_MethodName", method);
            Set(call, "m_Mode", mode);
            Set(call, "m_CallState", state);
            return call;
        }

        static void Store(VantuEventBase e, params PersistentCall[] calls)
        {
            object group = typeof(VantuEventBase).GetField("m_PersistentCalls", Private).GetValue(e);
            group.GetType().GetField("m_Calls", Private).SetValue(group, new List<PersistentCall>(calls));
            e.OnAfterDeserialize();
        }

        static string Try(Action body)
        {
            try
            {
                body();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string RuntimeListeners()
        {
            var log = new List<string>();
            var e = new FloatEvent();
            e.Invoke(1.0f);
            VantuAction<float> second = null;
            VantuAction<float> first = null;
            first = v => { log.Add("first " + v); e.RemoveListener(first); e.AddListener(second); };
            second = v => log.Add("second " + v);
            e.AddListener(first);
            e.Invoke(2.0f);
            e.Invoke(3.0f);
            // Two listeners for one target and method go with one removal.
            e.RemoveListener(second);
            e.AddListener(second);
            e.AddListener(second);
            e.RemoveListener(second);
            e.Invoke(4.0f);
            // A throwing listener ends the pass; the next raise starts afresh.
            bool thrown = false;
            VantuAction<float> thrower = v => { if (!thrown) { thrown = true; throw new InvalidOperationException("no"); } };
            e.AddListener(thrower);
            e.AddListener(second);
            log.Add(Try(() => e.Invoke(5.0f)));
            e.Invoke(6.0f);
            // Between raises too: a listener added or removed counts from the next.
            VantuAction<float> third = v => log.Add("third " + v);
            e.AddListener(third);
            e.Invoke(7.0f);
            e.RemoveListener(third);
            e.Invoke(8.0f);
            return String.Join("|", log.ToArray());
        }

        public static string Persistent(EventTarget target, GameObject other)
        {
            EventTarget.Heard.Clear();
            var e = new FloatEvent();
            PersistentCall wrongObject = Call(target, "Take", PersistentListenerMode.Object);
            ArgumentCache cache = wrongObject.arguments;
            Set(cache, "m_ObjectArgument", target);  // a behaviour, not a game object
            Set(cache, "m_ObjectArgumentAssemblyTypeName", typeof(GameObject).AssemblyQualifiedName);
            PersistentCall rightObject = Call(target, "Take", PersistentListenerMode.Object);
            Set(rightObject.arguments, "m_ObjectArgument", other);
            Set(rightObject.arguments, "m_ObjectArgumentAssemblyTypeName", typeof(GameObject).AssemblyQualifiedName);
            PersistentCall unloadable = Call(target, "Take", PersistentListenerMode.Object);
            Set(unloadable.arguments, "m_ObjectArgumentAssemblyTypeName", "Nowhere.Missing, NoSuchAssembly");
            PersistentCall count = Call(target, "Count", PersistentListenerMode.Int);
            Set(count.arguments, "m_IntArgument", 7);
            PersistentCall named = Call(target, "Named", PersistentListenerMode.String, VantuEventCallState.EditorAndRuntime);
            Set(named.arguments, "m_StringArgument", "lamp");
            Store(e, count, Call(target, "Scale", PersistentListenerMode.EventDefined),
                  Call(target, "Plain", PersistentListenerMode.Void),
                  Call(target, "Plain", PersistentListenerMode.Void, VantuEventCallState.Off),
                  Call(target, "OnlyStatic", PersistentListenerMode.Int), Call(target, "", PersistentListenerMode.Void),
                  Call(null, "Plain", PersistentListenerMode.Void), named, wrongObject, rightObject, unloadable);
            e.Invoke(0.5f);
            string first = String.Join("|", EventTarget.Heard.ToArray());
            // New data: the old listeners are gone, the new ones resolved at the next raise.
            EventTarget.Heard.Clear();
            Store(e, Call(target, "Plain", PersistentListenerMode.Void));
            e.Invoke(0.25f);
            string second = String.Join("|", EventTarget.Heard.ToArray());
            // One stored listener of the event's own type is called straight
            // from the raise; new data still replaces it.
            EventTarget.Heard.Clear();
            Store(e, Call(target, "Scale", PersistentListenerMode.EventDefined));
            e.Invoke(2.0f);
            Store(e, Call(target, "Plain", PersistentListenerMode.Void));
            e.Invoke(3.0f);
            return first + "||" + second + "||" + String.Join("|", EventTarget.Heard.ToArray());
        }

        // Collections the runtime ran over a million raises of an int event
        // with four listeners, after a first raise: a boxed argument per raise
        // would make the collector run hundreds of times.
        public static long RaiseAllocations()
        {
            var e = new IntEvent();
            int sum = 0;
            for (int i = 0; i < 4; ++i)
                e.AddListener(v => sum += v);
            e.Invoke(1);
            int before = GC.CollectionCount(0);
            for (int i = 0; i < 1000000; ++i)
                e.Invoke(i);
            return GC.CollectionCount(0) - before;
        }

        public static string CallChecks(EventTarget target)
        {
            var log = new List<string>();
            MethodInfo take = typeof(EventTarget).GetMethod("Take", Private);
            var call = new InvokableCall<GameObject>(target, take);
            EventTarget.Heard.Clear();
            log.Add(Try(() => call.Invoke(new object[] { null, null })));
            log.Add(Try(() => call.Invoke(new object[] { 3 })));
            log.Add(Try(() => call.Invoke(new object[] { null })));
            log.Add(String.Join(",", EventTarget.Heard.ToArray()));
            log.Add(Try(() => new InvokableCall(null, take)));
            log.Add(Try(() => new InvokableCall(target, null)));
            return String.Join("|", log.ToArray());
        }
    }
}
