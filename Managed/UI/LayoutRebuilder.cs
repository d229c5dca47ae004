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

        static bool IsDisabledBehaviour(Component component)
        {
            var behaviour = component as Behaviour;
            return behaviour != null && (!behaviour.enabled || !behaviour.isActiveAndEnabled);
        }

        static void StripDisabledBehavioursFromList(List<Component> components)
        {
            components.RemoveAll(s_DisabledBehaviour);
        }

        public void Rebuild(CanvasUpdate executing)
        {
            if (executing != CanvasUpdate.Layout)
                return;
            // Every width is settled before any height is asked: wrapped
            // text measures its height at the width it was given.
            PerformLayoutCalculation(m_ToRebuild, s_CalculateHorizontal);
            PerformLayoutControl(m_ToRebuild, s_SetHorizontal);
            PerformLayoutCalculation(m_ToRebuild, s_CalculateVertical);
            PerformLayoutControl(m_ToRebuild, s_SetVertical);
        }

        // Parents first: a child's size depends on the size its parent gave
        // it. Controllers sizing their own rect go before the groups placing
        // children in it.
        static void PerformLayoutControl(RectTransform rect, VantuAction<Component> action)
        {
            if (rect == null)
                return;
            List<Component> components = ComponentListPool.Get();
            rect.GetComponents(typeof(ILayoutController), components);
            StripDisabledBehavioursFromList(components);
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
                for (int i = 0; i < rect.childCount; i++)
                    PerformLayoutControl(rect.GetChild(i) as RectTransform, action);
            }
            ComponentListPool.Release(components);
        }

        // Children first: a group's sizes are made of its children's.
        static void PerformLayoutCalculation(RectTransform rect, VantuAction<Component> action)
        {
            if (rect == null)
                return;
            List<Component> components = ComponentListPool.Get();
            rect.GetComponents(typeof(ILayoutElement), components);
            StripDisabledBehavioursFromList(components);
            if (components.Count > 0)
            {
                for (int i = 0; i < rect.childCount; i++)
                    PerformLayoutCalculation(rect.GetChild(i) as RectTransform, action);
                for (int i = 0; i < components.Count; i++)
                    action(components[i]);
            }
            ComponentListPool.Release(components);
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
            List<Component> components = ComponentListPool.Get();
            rect.GetComponents(typeof(ILayoutElement), components);
            for (int i = 0; i < components.Count; i++)
            {
                var element = components[i] as ILayoutElement;
                var behaviour = element as Behaviour;
                if (behaviour != null && (!behaviour.enabled || !behaviour.isActiveAndEnabled))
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
