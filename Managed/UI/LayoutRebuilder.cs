using System;
using System.Collections.Generic;
using VantuEngine.Events;

namespace VantuEngine.UI
{
    // One queued layout rebuild for a layout root. Rebuilders of the same
    // root are equal, so the registry runs a root once however many of its
    // rects changed in the frame.
    public struct LayoutRebuilder : ICanvasElement
    {
        readonly RectTransform m_ToRebuild;
        // Taken once: the root's hash must not change while it is queued.
        readonly int m_CachedHashFromTransform;

        static readonly Predicate<Component> s_DisabledBehaviour = IsDisabledBehaviour;
        static readonly VantuAction<Component> s_CalculateHorizontal =
            e => (e as ILayoutElement).CalculateLayoutInputHorizontal();
        static readonly VantuAction<Component> s_SetHorizontal = e => (e as ILayoutController).SetLayoutHorizontal();
        static readonly VantuAction<Component> s_CalculateVertical =
            e => (e as ILayoutElement).CalculateLayoutInputVertical();
        static readonly VantuAction<Component> s_SetVertical = e => (e as ILayoutController).SetLayoutVertical();

        static LayoutRebuilder()
        {
            RectTransform.reapplyDrivenProperties += ReapplyDrivenProperties;
        }

        LayoutRebuilder(RectTransform controller)
        {
            m_ToRebuild = controller;
            m_CachedHashFromTransform = controller.GetHashCode();
        }

        static void ReapplyDrivenProperties(RectTransform driven)
        {
            MarkLayoutForRebuild(driven);
        }

        public Transform transform
        {
            get { return m_ToRebuild; }
        }

        public bool IsDestroyed()
        {
            return m_ToRebuild == null;
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
        internal static bool IsDisabledBehaviour(Component component)
        {
            var behaviour = component as Behaviour;
            return behaviour != null && (!behaviour.enabled || !behaviour.isActiveAndEnabled);
        }

        static void StripDisabledBehavioursFromList(List<Component> components)
        {
            components.RemoveAll(s_DisabledBehaviour);
        }

        // What a rebuild needs of one rect, looked up once per rebuild: its
        // components (one call to the engine instead of one per pass and per
        // query), the enabled layout elements and controllers among them, and
        // its children.
        sealed class RectRecord
        {
            public readonly List<Component> all = new List<Component>();
            public readonly List<Component> elements = new List<Component>();
            public readonly List<Component> controllers = new List<Component>();
            public readonly List<RectTransform> children = new List<RectTransform>();

            public void Fill(RectTransform rect)
            {
                rect.GetComponents(typeof(Component), all);
                for (int i = 0; i < all.Count; i++)
                {
                    Component component = all[i];
                    bool element = component is ILayoutElement;
                    bool controller = component is ILayoutController;
                    if ((!element && !controller) || IsDisabledBehaviour(component))
                        continue;
                    if (element)
                        elements.Add(component);
                    if (controller)
                        controllers.Add(component);
                }
                int count = rect.childCount;
                for (int i = 0; i < count; i++)
                    children.Add(rect.GetChild(i) as RectTransform);
            }

            public void Clear()
            {
                all.Clear();
                elements.Clear();
                controllers.Clear();
                children.Clear();
            }
        }

        // A rect has one wrapper, so the wrapper itself is the key: the
        // engine's equality would ask the engine whether it still exists.
        sealed class SameWrapper : IEqualityComparer<RectTransform>
        {
            public bool Equals(RectTransform x, RectTransform y)
            {
                return ReferenceEquals(x, y);
            }

            public int GetHashCode(RectTransform rect)
            {
                return System.Runtime.CompilerServices.RuntimeHelpers.GetHashCode(rect);
            }
        }

        static readonly Dictionary<RectTransform, RectRecord> s_Records =
            new Dictionary<RectTransform, RectRecord>(new SameWrapper());
        static readonly Stack<RectRecord> s_FreeRecords = new Stack<RectRecord>();
        static int s_RebuildDepth;

        static RectRecord Record(RectTransform rect)
        {
            RectRecord record;
            if (s_Records.TryGetValue(rect, out record))
                return record;
            record = s_FreeRecords.Count > 0 ? s_FreeRecords.Pop() : new RectRecord();
            record.Fill(rect);
            s_Records.Add(rect, record);
            return record;
        }

        // The rect's enabled layout elements during a rebuild, none outside
        // one.
        internal static List<Component> CachedLayoutElements(RectTransform rect)
        {
            if (s_RebuildDepth == 0)
                return null;
            return Record(rect).elements;
        }

        // The rect's children as rects (none where a child is not one)
        // during a rebuild, none outside one.
        internal static List<RectTransform> CachedChildren(RectTransform rect)
        {
            if (s_RebuildDepth == 0)
                return null;
            return Record(rect).children;
        }

        // Whether the first component of the rect that can ignore layout
        // does, enabled or not.
        internal static bool IgnoresLayout(RectTransform rect, List<Component> scratch)
        {
            List<Component> components = scratch;
            if (s_RebuildDepth > 0)
                components = Record(rect).all;
            else
                rect.GetComponents(typeof(ILayoutIgnorer), scratch);
            for (int i = 0; i < components.Count; i++)
            {
                var ignorer = components[i] as ILayoutIgnorer;
                if (ignorer != null)
                    return ignorer.ignoreLayout;
            }
            return false;
        }

        static void ReleaseRecords()
        {
            foreach (RectRecord record in s_Records.Values)
            {
                record.Clear();
                s_FreeRecords.Push(record);
            }
            s_Records.Clear();
        }

        public void Rebuild(CanvasUpdate executing)
        {
            if (executing != CanvasUpdate.Layout)
                return;
            s_RebuildDepth++;
            try
            {
                // Every width is settled before any height is asked: wrapped
                // text measures its height at the width it was given.
                PerformLayoutCalculation(m_ToRebuild, s_CalculateHorizontal);
                PerformLayoutControl(m_ToRebuild, s_SetHorizontal);
                PerformLayoutCalculation(m_ToRebuild, s_CalculateVertical);
                PerformLayoutControl(m_ToRebuild, s_SetVertical);
            }
            finally
            {
                if (--s_RebuildDepth == 0)
                    ReleaseRecords();
            }
        }

        // Parents first: a child's size depends on the size its parent gave
        // it. Controllers sizing their own rect go before the groups placing
        // children in it.
        static void PerformLayoutControl(RectTransform rect, VantuAction<Component> action)
        {
            if (rect == null)
                return;
            RectRecord record = Record(rect);
            List<Component> components = record.controllers;
            if (components.Count > 0)
            {
                for (int i = 0; i < components.Count; i++)
                {
                    if (components[i] is ILayoutSelfController)
                        action(components[i]);
                }
                for (int i = 0; i < components.Count; i++)
                {
                    if (!(components[i] is ILayoutSelfController))
                        action(components[i]);
                }
                List<RectTransform> children = record.children;
                for (int i = 0; i < children.Count; i++)
                    PerformLayoutControl(children[i], action);
            }
        }

        // Children first: a group's sizes are made of its children's.
        static void PerformLayoutCalculation(RectTransform rect, VantuAction<Component> action)
        {
            if (rect == null)
                return;
            RectRecord record = Record(rect);
            List<Component> components = record.elements;
            if (components.Count > 0)
            {
                List<RectTransform> children = record.children;
                for (int i = 0; i < children.Count; i++)
                    PerformLayoutCalculation(children[i], action);
                for (int i = 0; i < components.Count; i++)
                    action(components[i]);
            }
        }

        public static void MarkLayoutForRebuild(RectTransform rect)
        {
            if (rect == null)
                return;
            RectTransform layoutRoot = rect;
            while (true)
            {
                var parent = layoutRoot.parent as RectTransform;
                if (!ValidLayoutGroup(parent))
                    break;
                layoutRoot = parent;
            }
            // A rect that controls nothing, under no group, needs no rebuild.
            if (layoutRoot == rect && !ValidController(layoutRoot))
                return;
            MarkLayoutRootForRebuild(layoutRoot);
        }

        static bool ValidLayoutGroup(RectTransform parent)
        {
            return HasEnabledComponent(parent, typeof(ILayoutGroup));
        }

        static bool ValidController(RectTransform layoutRoot)
        {
            return HasEnabledComponent(layoutRoot, typeof(ILayoutController));
        }

        static bool HasEnabledComponent(RectTransform rect, Type type)
        {
            if (rect == null)
                return false;
            List<Component> components = ComponentListPool.Get();
            rect.GetComponents(type, components);
            StripDisabledBehavioursFromList(components);
            bool valid = components.Count > 0;
            ComponentListPool.Release(components);
            return valid;
        }

        static void MarkLayoutRootForRebuild(RectTransform controller)
        {
            if (controller == null)
                return;
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(new LayoutRebuilder(controller));
        }

        public bool Equals(LayoutRebuilder other)
        {
            return m_ToRebuild == other.m_ToRebuild;
        }

        public override bool Equals(object obj)
        {
            return obj is LayoutRebuilder && Equals((LayoutRebuilder)obj);
        }

        public override int GetHashCode()
        {
            return m_CachedHashFromTransform;
        }

        public override string ToString()
        {
            return "(Layout Rebuilder for) " + m_ToRebuild;
        }
    }

    // How big a rect wants to be along an axis, from every enabled layout
    // element on it: the highest priority that gives a value wins, and among
    // equal priorities the largest value.
    public static class LayoutUtility
    {
        static readonly Func<ILayoutElement, float> s_MinWidth = e => e.minWidth;
        static readonly Func<ILayoutElement, float> s_PreferredWidth = e => e.preferredWidth;
        static readonly Func<ILayoutElement, float> s_FlexibleWidth = e => e.flexibleWidth;
        static readonly Func<ILayoutElement, float> s_MinHeight = e => e.minHeight;
        static readonly Func<ILayoutElement, float> s_PreferredHeight = e => e.preferredHeight;
        static readonly Func<ILayoutElement, float> s_FlexibleHeight = e => e.flexibleHeight;

        public static float GetMinSize(RectTransform rect, int axis)
        {
            return axis == 0 ? GetMinWidth(rect) : GetMinHeight(rect);
        }

        public static float GetPreferredSize(RectTransform rect, int axis)
        {
            return axis == 0 ? GetPreferredWidth(rect) : GetPreferredHeight(rect);
        }

        public static float GetFlexibleSize(RectTransform rect, int axis)
        {
            return axis == 0 ? GetFlexibleWidth(rect) : GetFlexibleHeight(rect);
        }

        public static float GetMinWidth(RectTransform rect)
        {
            return GetLayoutProperty(rect, s_MinWidth, 0);
        }

        // Never below the minimum, whatever the elements prefer.
        public static float GetPreferredWidth(RectTransform rect)
        {
            return Mathf.Max(GetLayoutProperty(rect, s_MinWidth, 0), GetLayoutProperty(rect, s_PreferredWidth, 0));
        }

        public static float GetFlexibleWidth(RectTransform rect)
        {
            return GetLayoutProperty(rect, s_FlexibleWidth, 0);
        }

        public static float GetMinHeight(RectTransform rect)
        {
            return GetLayoutProperty(rect, s_MinHeight, 0);
        }

        public static float GetPreferredHeight(RectTransform rect)
        {
            return Mathf.Max(GetLayoutProperty(rect, s_MinHeight, 0), GetLayoutProperty(rect, s_PreferredHeight, 0));
        }

        public static float GetFlexibleHeight(RectTransform rect)
        {
            return GetLayoutProperty(rect, s_FlexibleHeight, 0);
        }

        // The three sizes a group asks of each child, from one look at the
        // child's components; each size follows the priority rule on its
        // own, as the queries above do.
        internal static void GetSizes(RectTransform rect, int axis, out float min, out float preferred,
                                      out float flexible)
        {
            min = preferred = flexible = 0;
            if (rect == null)
                return;
            int minPriority = Int32.MinValue, preferredPriority = Int32.MinValue, flexiblePriority = Int32.MinValue;
            List<Component> cached = LayoutRebuilder.CachedLayoutElements(rect);
            List<Component> components = cached;
            if (components == null)
            {
                components = ComponentListPool.Get();
                rect.GetComponents(typeof(ILayoutElement), components);
            }
            for (int i = 0; i < components.Count; i++)
            {
                var element = components[i] as ILayoutElement;
                if (cached == null && LayoutRebuilder.IsDisabledBehaviour(components[i]))
                    continue;
                int priority = element.layoutPriority;
                if (priority >= minPriority)
                    Take(axis == 0 ? element.minWidth : element.minHeight, priority, ref min, ref minPriority);
                if (priority >= preferredPriority)
                    Take(axis == 0 ? element.preferredWidth : element.preferredHeight, priority, ref preferred,
                         ref preferredPriority);
                if (priority >= flexiblePriority)
                    Take(axis == 0 ? element.flexibleWidth : element.flexibleHeight, priority, ref flexible,
                         ref flexiblePriority);
            }
            if (cached == null)
                ComponentListPool.Release(components);
            preferred = Mathf.Max(min, preferred);
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
        static void Take(float value, int priority, ref float best, ref int bestPriority)
        {
            if (value < 0)
                return;
            if (priority > bestPriority)
            {
                best = value;
                bestPriority = priority;
            }
            else if (value > best)
                best = value;
        }

        public static float GetLayoutProperty(RectTransform rect, Func<ILayoutElement, float> property,
                                              float defaultValue)
        {
            ILayoutElement dummy;
            return GetLayoutProperty(rect, property, defaultValue, out dummy);
        }

        public static float GetLayoutProperty(RectTransform rect, Func<ILayoutElement, float> property,
                                              float defaultValue, out ILayoutElement source)
        {
            source = null;
            if (rect == null)
                return 0;
            float min = defaultValue;
            int maxPriority = System.Int32.MinValue;
            List<Component> components = ComponentListPool.Get();
            rect.GetComponents(typeof(ILayoutElement), components);
            for (int i = 0; i < components.Count; i++)
            {
                var layoutComp = components[i] as ILayoutElement;
                var behaviour = layoutComp as Behaviour;
                if (behaviour != null && (!behaviour.enabled || !behaviour.isActiveAndEnabled))
                    continue;
                int priority = layoutComp.layoutPriority;
                if (priority < maxPriority)
                    continue;
                float prop = property(layoutComp);
                if (prop < 0)
                    continue;
                if (priority > maxPriority)
                {
                    min = prop;
                    maxPriority = priority;
                    source = layoutComp;
                }
                else if (prop > min)
                {
                    min = prop;
                    source = layoutComp;
                }
            }
            ComponentListPool.Release(components);
            return min;
        }
    }
}
