// The managed halves of the UI event benchmarks: each call runs one pair's
// work a given number of times.
using System.Collections.Generic;
using VantuEngine;
using VantuEngine.EventSystems;

namespace UIBenchmarks
{
    public class ClickCounter : ScriptBehaviour, IPointerClickHandler
    {
        public int clicks;

        public void OnPointerClick(PointerEventData eventData)
        {
            clicks++;
        }
    }

    public class RecordRaycaster : BaseRaycaster
    {
        public readonly List<RaycastResult> records = new List<RaycastResult>();

        public override Camera eventCamera { get { return null; } }

        public override void Raycast(PointerEventData eventData, List<RaycastResult> resultAppendList)
        {
            for (int i = 0; i < records.Count; ++i)
            {
                var record = records[i];
                record.module = this;
                record.index = resultAppendList.Count;
                resultAppendList.Add(record);
            }
        }
    }

    public static class Bench
    {
        const int kChainDepth = 10;
        const int kRaycasters = 4;
        const int kRecords = 50;

        static GameObject s_Leaf;
        static ClickCounter s_Counter;
        static PointerEventData s_Data;
        static EventSystem s_System;
        static readonly List<RaycastResult> s_Results = new List<RaycastResult>();
        static readonly List<RaycastResult> s_PeerSource = new List<RaycastResult>();
        static readonly List<RaycastResult> s_PeerResults = new List<RaycastResult>();
        static readonly System.Comparison<RaycastResult> s_PlainComparison = ByDepthThenDistance;

        // Made once per process; the objects carry the keep flag through the
        // native side, which never unloads them.
        public static bool Setup()
        {
            if (s_Leaf != null)
                return true;
            var systemObject = new GameObject("bench system");
            s_System = systemObject.AddComponent<EventSystem>();
            s_Data = new PointerEventData(s_System);

            GameObject parent = null;
            for (int i = 0; i < kChainDepth; ++i)
            {
                var link = new GameObject("link" + i);
                if (parent != null)
                    link.transform.parent = parent.transform;
                else
                    s_Counter = link.AddComponent<ClickCounter>();
                parent = link;
            }
            s_Leaf = parent;

            // A fixed sequence, so every run sorts the same records.
            uint seed = 12345;
            var targets = new GameObject[kRecords];
            for (int i = 0; i < kRecords; ++i)
                targets[i] = new GameObject("target" + i);
            for (int r = 0; r < kRaycasters; ++r)
            {
                var raycaster = new GameObject("raycaster" + r).AddComponent<RecordRaycaster>();
                for (int i = 0; i < kRecords; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    var record = new RaycastResult { gameObject = targets[i], depth = (int)(seed >> 28),
                                                     distance = (seed >> 8) % 1000 / 10.0f };
                    raycaster.records.Add(record);
                    record.module = raycaster;
                    record.index = s_PeerSource.Count;
                    s_PeerSource.Add(record);
                }
            }
            return s_Counter != null;
        }

        public static int HierarchyClick_Ours(int count)
        {
            for (int i = 0; i < count; ++i)
                ExecuteEvents.ExecuteHierarchy(s_Leaf, s_Data, ExecuteEvents.pointerClickHandler);
            return s_Counter.clicks;
        }

        public static int HierarchyClick_Peer(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                for (var t = s_Leaf.transform; t != null; t = t.parent)
                {
                    var handler = t.GetComponent<IPointerClickHandler>();
                    if (handler != null)
                    {
                        handler.OnPointerClick(s_Data);
                        break;
                    }
                }
            }
            return s_Counter.clicks;
        }

        public static int RaycastAll_Ours(int count)
        {
            for (int i = 0; i < count; ++i)
                s_System.RaycastAll(s_Data, s_Results);
            return s_Results.Count;
        }

        static int ByDepthThenDistance(RaycastResult lhs, RaycastResult rhs)
        {
            if (lhs.depth != rhs.depth)
                return rhs.depth.CompareTo(lhs.depth);
            return lhs.distance.CompareTo(rhs.distance);
        }

        public static int RaycastAll_Peer(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                s_PeerResults.Clear();
                s_PeerResults.AddRange(s_PeerSource);
                s_PeerResults.Sort(s_PlainComparison);
            }
            return s_PeerResults.Count;
        }

        // Collections so far, to check that a warmed-up call allocates nothing.
        public static int Collections()
        {
            return System.GC.CollectionCount(0);
        }
    }
}
