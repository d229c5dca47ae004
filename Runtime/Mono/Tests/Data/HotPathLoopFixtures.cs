// Script loops the benchmarks time against their plain counterparts: an event
// raised to one stored listener against the delegate call it resolves to,
// animator name hashing, and ray casts from script code.
using System;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;
using VantuEngine.Events;

namespace Fixtures
{
    public class RaiseTarget : ScriptBehaviour
    {
        public int Sum;
        public void Add(int value) { Sum += value; }
    }

    public static class HotPathLoops
    {
        static readonly BindingFlags Private = BindingFlags.Instance | BindingFlags.NonPublic;

        static void Set(object record, string field, object value)
        {
            record.GetType().GetField(field, Private).SetValue(record, value);
        }

        // An int event whose one listener is stored as loaded data stores it:
        // the target's Add, given the raised value. The first raise resolves it.
        public static IntEvent MakePersistentEvent(RaiseTarget target)
        {
            var call = new PersistentCall();
            Set(call, "m_Target", target);
            Set(call, "m_MethodName", "Add");
            Set(call, "m_Mode", PersistentListenerMode.EventDefined);
            Set(call, "m_CallState", VantuEventCallState.RuntimeOnly);
            var e = new IntEvent();
            object group = typeof(VantuEventBase).GetField("m_PersistentCalls", Private).GetValue(e);
            group.GetType().GetField("m_Calls", Private).SetValue(group, new List<PersistentCall> { call });
            e.OnAfterDeserialize();
            e.Invoke(0);
            return e;
        }

        public static int TargetSum(RaiseTarget target) { return target.Sum; }

        public static Action<int> MakeDelegate(RaiseTarget target) { return target.Add; }

        public static int RaiseEvent(IntEvent e, int count)
        {
            for (int i = 0; i < count; ++i)
                e.Invoke(1);
            return count;
        }

        public static int RaiseDelegate(Action<int> call, int count)
        {
            for (int i = 0; i < count; ++i)
                call(1);
            return count;
        }

        // Collections the runtime ran over the raises: a raise that allocates
        // even a few bytes makes the collector run many times in a million.
        public static int CollectionsOverRaises(IntEvent e, int count)
        {
            int before = GC.CollectionCount(0);
            RaiseEvent(e, count);
            return GC.CollectionCount(0) - before;
        }

        // State paths as animator scripts name them; the native side makes the same.
        public static string[] MakeNames(int count)
        {
            var names = new string[count];
            for (int i = 0; i < count; ++i)
                names[i] = "Base Layer.Run " + i;
            return names;
        }

        public static int HashNames(string[] names, int rounds)
        {
            int sum = 0;
            for (int round = 0; round < rounds; ++round)
                for (int i = 0; i < names.Length; ++i)
                    sum += Animator.StringToHash(names[i]);
            return sum;
        }

        // Rays straight down over a 40 x 25 field of unit boxes spaced 3
        // apart: the same rays the native side casts.
        public static int CastRays(int count)
        {
            int hits = 0;
            Vector3 down = new Vector3(0.0f, -1.0f, 0.0f);
            for (int i = 0; i < count; ++i)
            {
                int cell = i % 1000;
                float offset = (i % 3) * 0.375f;
                Vector3 origin = new Vector3((cell % 40) * 3.0f + offset, 5.0f, (cell / 40) * 3.0f + offset);
                RaycastHit hit;
                if (Physics.Raycast(origin, down, out hit, 50.0f))
                    ++hits;
            }
            return hits;
        }
    }
}
