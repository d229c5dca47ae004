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
        static readonly VantuAction<ILayoutElement> s_CalculateHorizontal = e => e.CalculateLayoutInputHorizontal();
        static readonly VantuAction<ILayoutController> s_SetHorizontal = e => e.SetLayoutHorizontal();
        static readonly VantuAction<ILayoutElement> s_CalculateVertical = e => e.CalculateLayoutInputVertical();
        static readonly VantuAction<ILayoutController> s_SetVertical = e => e.SetLayoutVertical();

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
        // query), the enabled layout elements and controllers among them
        // (controllers sizing their own rect first), and its children. Plain
        // arrays: the passes walk them for every rect and axis.
        sealed class RectRecord
        {
            public readonly List<Component> all = new List<Component>();
            public ILayoutElement[] elements = new ILayoutElement[2];
            public int elementCount;
            public ILayoutController[] controllers = new ILayoutController[2];
            public int controllerCount;
            public readonly List<RectTransform> children = new List<RectTransform>();
            // The children's own records, made when a pass first reaches them
            // (null where a child is not a rect).
            public RectRecord[] childRecords = new RectRecord[4];
            public bool childRecordsMade;
            // The first component that can ignore layout, enabled or not.
            public ILayoutIgnorer ignorer;
            public RectTransform rect;
            // The three sizes along each axis, once the group above has asked
            // for them: its elements have calculated that axis by then, and
            // placing along it reads the same sizes again.
            public float minWidth, preferredWidth, flexibleWidth, minHeight, preferredHeight, flexibleHeight;
            public bool widthKnown, heightKnown;
            // The rect's one enabled element is a layout element of exactly
            // that class: its calculations do nothing and its sizes are its
            // fields, so the passes need not call it.
            public LayoutElement plainElement;

            // Not generic: shared generic code looks its type up on every call.
            void AddElement(ILayoutElement element)
            {
                if (elementCount == elements.Length)
                    Array.Resize(ref elements, elementCount * 2);
                elements[elementCount++] = element;
            }

            void AddController(ILayoutController controller)
            {
                if (controllerCount == controllers.Length)
                    Array.Resize(ref controllers, controllerCount * 2);
                controllers[controllerCount++] = controller;
            }

            public void Fill(RectTransform rect)
            {
                this.rect = rect;
                // Only script components can be layout elements, controllers
                // or ignorers: the engine's own need no wrappers made here.
                rect.GetComponents(typeof(ScriptBehaviour), all);
                int selfControllers = 0;
                for (int i = 0; i < all.Count; i++)
                {
                    Component component = all[i];
                    if (ignorer == null)
                        ignorer = component as ILayoutIgnorer;
                    var element = component as ILayoutElement;
                    var controller = component as ILayoutController;
                    if ((element == null && controller == null) || IsDisabledBehaviour(component))
                        continue;
                    if (element != null)
                        AddElement(element);
                    if (controller == null)
                        continue;
                    AddController(controller);
                    if (component is ILayoutSelfController)
                    {
                        // Moved before the groups, keeping the order within each kind.
                        for (int j = controllerCount - 1; j > selfControllers; j--)
                            controllers[j] = controllers[j - 1];
                        controllers[selfControllers++] = controller;
                    }
                }
                if (elementCount == 1)
                {
                    var plain = elements[0] as LayoutElement;
                    if (plain != null && plain.GetType() == typeof(LayoutElement))
                        plainElement = plain;
                }
                int count = rect.childCount;
                for (int i = 0; i < count; i++)
                    children.Add(rect.GetChild(i) as RectTransform);
            }

            public RectRecord[] ChildRecords()
            {
                if (!childRecordsMade)
                {
                    childRecordsMade = true;
                    int count = children.Count;
                    if (childRecords.Length < count)
                        childRecords = new RectRecord[Math.Max(count, childRecords.Length * 2)];
                    for (int i = 0; i < count; i++)
                        childRecords[i] = children[i] == null ? null : Record(children[i]);
                }
                return childRecords;
            }

            public void Clear()
            {
                rect.layoutRecord = null;
                rect = null;
                ignorer = null;
                plainElement = null;
                all.Clear();
                // A few entries each: plain loops cost less than the runtime's clear.
                for (int i = 0; i < elementCount; i++)
                    elements[i] = null;
                elementCount = 0;
                for (int i = 0; i < controllerCount; i++)
                    controllers[i] = null;
                controllerCount = 0;
                if (childRecordsMade)
                {
                    for (int i = 0; i < children.Count; i++)
                        childRecords[i] = null;
                }
                childRecordsMade = false;
                widthKnown = heightKnown = false;
                children.Clear();
            }
        }

        // The records of the running rebuild, in the order they were made.
        static readonly List<RectRecord> s_Records = new List<RectRecord>();
        static readonly Stack<RectRecord> s_FreeRecords = new Stack<RectRecord>();
        static int s_RebuildDepth;
        static int s_RebuildSerial;

        // Which rebuild is running (never 0), or 0 outside one: what a group
        // learns of its children in one rebuild it must not use in another.
        internal static int rebuildSerial
        {
            get { return s_RebuildDepth > 0 ? s_RebuildSerial : 0; }
        }

        static RectRecord Record(RectTransform rect)
        {
            var record = rect.layoutRecord as RectRecord;
            if (record != null)
                return record;
            record = s_FreeRecords.Count > 0 ? s_FreeRecords.Pop() : new RectRecord();
            // Kept on the wrapper before it is filled, so that a rect met again
            // by code the engine calls back while filling finds the same one.
            rect.layoutRecord = record;
            s_Records.Add(record);
            record.Fill(rect);
            return record;
        }

        // The rect's three sizes along an axis during a rebuild, worked out
        // once from its enabled layout elements; false outside one.
        internal static bool CachedSizes(RectTransform rect, int axis, out float min, out float preferred,
                                         out float flexible)
        {
            if (s_RebuildDepth == 0)
            {
                min = preferred = flexible = 0;
                return false;
            }
            RectRecord record = Record(rect);
            if (record.plainElement != null)
            {
                record.plainElement.GetSizes(axis, out min, out preferred, out flexible);
                return true;
            }
            if (axis == 0)
            {
                if (!record.widthKnown)
                {
                    LayoutUtility.SizesOf(record.elements, record.elementCount, 0, out record.minWidth,
                                          out record.preferredWidth, out record.flexibleWidth);
                    record.widthKnown = true;
                }
                min = record.minWidth;
                preferred = record.preferredWidth;
                flexible = record.flexibleWidth;
            }
            else
            {
                if (!record.heightKnown)
                {
                    LayoutUtility.SizesOf(record.elements, record.elementCount, 1, out record.minHeight,
                                          out record.preferredHeight, out record.flexibleHeight);
                    record.heightKnown = true;
                }
                min = record.minHeight;
                preferred = record.preferredHeight;
                flexible = record.flexibleHeight;
            }
            return true;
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
            if (s_RebuildDepth > 0)
            {
                ILayoutIgnorer first = Record(rect).ignorer;
                return first != null && first.ignoreLayout;
            }
            rect.GetComponents(typeof(ILayoutIgnorer), scratch);
            for (int i = 0; i < scratch.Count; i++)
            {
                var ignorer = scratch[i] as ILayoutIgnorer;
                if (ignorer != null)
                    return ignorer.ignoreLayout;
            }
            return false;
        }

        static void ReleaseRecords()
        {
            for (int i = 0; i < s_Records.Count; i++)
            {
                RectRecord record = s_Records[i];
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
            if (++s_RebuildSerial == 0)
                s_RebuildSerial = 1;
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
        static void PerformLayoutControl(RectTransform rect, VantuAction<ILayoutController> action)
        {
            if (rect != null)
                PerformLayoutControl(Record(rect), action);
        }

        static void PerformLayoutControl(RectRecord record, VantuAction<ILayoutController> action)
        {
            int count = record.controllerCount;
            if (count == 0)
                return;
            ILayoutController[] controllers = record.controllers;
            for (int i = 0; i < count; i++)
                action(controllers[i]);
            RectRecord[] children = record.ChildRecords();
            int childCount = record.children.Count;
            for (int i = 0; i < childCount; i++)
            {
                // A child destroyed by an earlier callback of this rebuild is passed over.
                RectRecord child = children[i];
                if (child != null && child.controllerCount > 0 && child.rect)
                    PerformLayoutControl(child, action);
            }
        }

        // Children first: a group's sizes are made of its children's.
        static void PerformLayoutCalculation(RectTransform rect, VantuAction<ILayoutElement> action)
        {
            if (rect != null)
                PerformLayoutCalculation(Record(rect), action);
        }

        static void PerformLayoutCalculation(RectRecord record, VantuAction<ILayoutElement> action)
        {
            int count = record.elementCount;
            if (count == 0)
                return;
            RectRecord[] children = record.ChildRecords();
            int childCount = record.children.Count;
            for (int i = 0; i < childCount; i++)
            {
                RectRecord child = children[i];
                // A lone plain element without children has nothing to calculate.
                if (child != null && child.elementCount > 0 &&
                    (child.plainElement == null || child.children.Count > 0) && child.rect)
                    PerformLayoutCalculation(child, action);
            }
            if (record.plainElement != null)
                return;
            ILayoutElement[] elements = record.elements;
            for (int i = 0; i < count; i++)
                action(elements[i]);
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
            // The boxed rebuilder is kept on the root and handed in again:
            // marking a root every frame then allocates nothing. It holds
            // nothing that changes, so one box serves every rebuild.
            var rebuilder = controller.layoutRebuilder as ICanvasElement;
            if (rebuilder == null)
                controller.layoutRebuilder = rebuilder = new LayoutRebuilder(controller);
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(rebuilder);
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
            if (LayoutRebuilder.CachedSizes(rect, axis, out min, out preferred, out flexible))
                return;
            int minPriority = Int32.MinValue, preferredPriority = Int32.MinValue, flexiblePriority = Int32.MinValue;
            List<Component> components = ComponentListPool.Get();
            rect.GetComponents(typeof(ILayoutElement), components);
            for (int i = 0; i < components.Count; i++)
            {
                var element = components[i] as ILayoutElement;
                if (LayoutRebuilder.IsDisabledBehaviour(components[i]))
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
            ComponentListPool.Release(components);
            preferred = Mathf.Max(min, preferred);
        }

        // The same over a rebuild's list of enabled elements.
        internal static void SizesOf(ILayoutElement[] elements, int count, int axis, out float min,
                                     out float preferred, out float flexible)
        {
            min = preferred = flexible = 0;
            if (count == 1)
            {
                // One element wins whatever its priority: no need to ask it.
                ILayoutElement only = elements[0];
                float value = axis == 0 ? only.minWidth : only.minHeight;
                if (!(value < 0))
                    min = value;
                value = axis == 0 ? only.preferredWidth : only.preferredHeight;
                if (!(value < 0))
                    preferred = value;
                value = axis == 0 ? only.flexibleWidth : only.flexibleHeight;
                if (!(value < 0))
                    flexible = value;
            }
            else
            {
                int minPriority = Int32.MinValue, preferredPriority = Int32.MinValue,
                    flexiblePriority = Int32.MinValue;
                for (int i = 0; i < count; i++)
                {
                    ILayoutElement element = elements[i];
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
            }
            if (min > preferred)
                preferred = min;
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
