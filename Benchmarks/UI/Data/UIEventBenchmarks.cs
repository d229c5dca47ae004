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
        static readonly List<IPointerClickHandler> s_PeerHandlers = new List<IPointerClickHandler>();
        static readonly List<RaycastResult> s_PeerSource = new List<RaycastResult>();
        static readonly List<RaycastResult> s_PeerResults = new List<RaycastResult>();
        static readonly System.Comparison<RaycastResult> s_PlainComparison = ByDepthThenDistance;
        static readonly List<RaycastResult> s_FairResults = new List<RaycastResult>();
        static readonly System.Comparison<RaycastResult> s_FullComparison = ByRaycasterThenRecord;
        static readonly List<BaseRaycaster> s_OwnRaycasters = new List<BaseRaycaster>();
        static readonly List<BaseRaycaster> s_OtherRaycasters = new List<BaseRaycaster>();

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
                s_OwnRaycasters.Add(raycaster);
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
            return s_Counter != null && OneClickEach() && SameRaycastOrder();
        }

        // Every click side delivers the click once, to the chain's top.
        static bool OneClickEach()
        {
            int before = s_Counter.clicks;
            return HierarchyClick_Ours(1) == before + 1 && HierarchyClick_Peer(1) == before + 2 &&
                   HierarchyClick_Bound(1) == before + 3;
        }

        // The fair peer must find the event system's order, record by record.
        static bool SameRaycastOrder()
        {
            RaycastAll_Ours(1);
            RaycastAll_Peer(1);
            if (s_Results.Count != kRaycasters * kRecords || s_FairResults.Count != s_Results.Count)
                return false;
            for (int i = 0; i < s_Results.Count; ++i)
            {
                if (!ReferenceEquals(s_Results[i].module, s_FairResults[i].module) ||
                    s_Results[i].index != s_FairResults[i].index)
                    return false;
            }
            return true;
        }

        public static int HierarchyClick_Ours(int count)
        {
            for (int i = 0; i < count; ++i)
                ExecuteEvents.ExecuteHierarchy(s_Leaf, s_Data, ExecuteEvents.pointerClickHandler);
            return s_Counter.clicks;
        }

        // What a script would write for the same delivery: up the chain, a
        // cheap first question per object, then every handler on the first
        // object that has one, each only when it is active and enabled.
        public static int HierarchyClick_Peer(int count)
        {
            var handlers = s_PeerHandlers;
            for (int i = 0; i < count; ++i)
            {
                for (var t = s_Leaf.transform; t != null; t = t.parent)
                {
                    if (t.GetComponent<IPointerClickHandler>() == null)
                        continue;
                    t.GetComponents(handlers);
                    bool delivered = false;
                    for (int h = 0; h < handlers.Count; ++h)
                    {
                        var behaviour = handlers[h] as Behaviour;
                        if (behaviour != null ? !behaviour.isActiveAndEnabled : !t.gameObject.activeInHierarchy)
                            continue;
                        handlers[h].OnPointerClick(s_Data);
                        delivered = true;
                    }
                    if (delivered)
                        break;
                }
            }
            return s_Counter.clicks;
        }

        // A bound, not a competitor: the first handler up the chain called,
        // none asked whether it is enabled and no other on its object.
        public static int HierarchyClick_Bound(int count)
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

        // Other benchmarks of the program register raycasters of their own
        // (canvases), in an order random interleaving decides: while a raycast
        // pair runs, the registered list holds this benchmark's four only,
        // and afterwards it is put back as it was.
        static void KeepOwnRaycastersOnly()
        {
            var registered = RaycasterManager.GetRaycasters();
            s_OtherRaycasters.Clear();
            s_OtherRaycasters.AddRange(registered);
            registered.Clear();
            registered.AddRange(s_OwnRaycasters);
        }

        static void RestoreRaycasters()
        {
            var registered = RaycasterManager.GetRaycasters();
            registered.Clear();
            registered.AddRange(s_OtherRaycasters);
        }

        public static int RaycastAll_Ours(int count)
        {
            KeepOwnRaycastersOnly();
            for (int i = 0; i < count; ++i)
                s_System.RaycastAll(s_Data, s_Results);
            RestoreRaycasters();
            return s_Results.Count;
        }

        static int ByDepthThenDistance(RaycastResult lhs, RaycastResult rhs)
        {
            if (lhs.depth != rhs.depth)
                return rhs.depth.CompareTo(lhs.depth);
            return lhs.distance.CompareTo(rhs.distance);
        }

        // A bound, not a competitor: the records copied from a ready list and
        // sorted by their own two keys, with no raycaster asked.
        public static int RaycastAll_Bound(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                s_PeerResults.Clear();
                s_PeerResults.AddRange(s_PeerSource);
                s_PeerResults.Sort(s_PlainComparison);
            }
            return s_PeerResults.Count;
        }

        // What a script keeping its own raycasters would write: the keys of
        // the event system's order read from each raycaster as it is compared.
        static int ByRaycasterThenRecord(RaycastResult lhs, RaycastResult rhs)
        {
            BaseRaycaster left = lhs.module;
            BaseRaycaster right = rhs.module;
            if (!ReferenceEquals(left, right))
            {
                Camera leftCamera = left.eventCamera;
                Camera rightCamera = right.eventCamera;
                if (leftCamera != null && rightCamera != null && leftCamera.depth != rightCamera.depth)
                    return leftCamera.depth < rightCamera.depth ? 1 : -1;
                if (left.sortOrderPriority != right.sortOrderPriority)
                    return right.sortOrderPriority.CompareTo(left.sortOrderPriority);
                if (left.renderOrderPriority != right.renderOrderPriority)
                    return right.renderOrderPriority.CompareTo(left.renderOrderPriority);
            }
            if (lhs.sortingLayer != rhs.sortingLayer)
                return rhs.sortingLayer.CompareTo(lhs.sortingLayer);
            if (lhs.sortingOrder != rhs.sortingOrder)
                return rhs.sortingOrder.CompareTo(lhs.sortingOrder);
            if (lhs.depth != rhs.depth)
                return rhs.depth.CompareTo(lhs.depth);
            if (lhs.distance != rhs.distance)
                return lhs.distance.CompareTo(rhs.distance);
            return lhs.index.CompareTo(rhs.index);
        }

        // The registered raycasters asked in turn, then the same order.
        public static int RaycastAll_Peer(int count)
        {
            KeepOwnRaycastersOnly();
            for (int i = 0; i < count; ++i)
            {
                s_FairResults.Clear();
                var raycasters = RaycasterManager.GetRaycasters();
                for (int r = 0; r < raycasters.Count; ++r)
                {
                    var raycaster = raycasters[r];
                    if (raycaster != null && raycaster.IsActive())
                        raycaster.Raycast(s_Data, s_FairResults);
                }
                s_FairResults.Sort(s_FullComparison);
            }
            RestoreRaycasters();
            return s_FairResults.Count;
        }

        // Collections so far, to check that a warmed-up call allocates nothing.
        public static int Collections()
        {
            return System.GC.CollectionCount(0);
        }
    }
}
