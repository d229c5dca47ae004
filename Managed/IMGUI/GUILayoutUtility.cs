using System;
using System.Collections.Generic;
using VantuEngineInternal;

namespace VantuEngine
{
    // The layout trees of script components and windows: the Layout event
    // records one, lays it out at its end, and the real event's run reads the
    // rectangles back in the same order.
    public partial class GUILayoutUtility
    {
        public sealed class LayoutCache
        {
            public GUILayoutGroup topLevel = new GUILayoutGroup();
            public GenericStack layoutGroups = new GenericStack();
            public GUILayoutGroup windows = new GUILayoutGroup();

            internal LayoutCache() { layoutGroups.Push(topLevel); }
        }

        static readonly Dictionary<int, LayoutCache> storedLayouts = new Dictionary<int, LayoutCache>();
        static readonly Dictionary<int, LayoutCache> storedWindows = new Dictionary<int, LayoutCache>();
        public static LayoutCache current = new LayoutCache();
        static readonly Rect kDummyRect = new Rect(0, 0, 1, 1);
        internal static GUIStyle s_SpaceStyle;

        public static GUIStyle spaceStyle
        {
            get {
                if (s_SpaceStyle == null)
                    s_SpaceStyle = new GUIStyle();
                s_SpaceStyle.stretchWidth = false;
                return s_SpaceStyle;
            }
        }

        static bool IsRecording(EventType type) { return type == EventType.Layout || type == EventType.Used; }

        public static LayoutCache SelectIDList(int instanceID, bool isWindow)
        {
            Dictionary<int, LayoutCache> store = isWindow ? storedWindows : storedLayouts;
            LayoutCache cache;
            if (!store.TryGetValue(instanceID, out cache))
            {
                cache = new LayoutCache();
                store[instanceID] = cache;
            }
            current.topLevel = cache.topLevel;
            current.layoutGroups = cache.layoutGroups;
            current.windows = cache.windows;
            return cache;
        }

        public static void Begin(int instanceID)
        {
            LayoutCache cache = SelectIDList(instanceID, false);
            if (Event.current.type == EventType.Layout)
                StartTree(cache, new GUILayoutGroup());
            else
                PointAt(cache);
        }

        public static void BeginWindow(int windowID, GUIStyle style, GUILayoutOption[] options)
        {
            LayoutCache cache = SelectIDList(windowID, true);
            if (Event.current.type == EventType.Layout)
            {
                var group = new GUILayoutGroup();
                group.style = style;
                group.windowID = windowID;
                if (options != null)
                    group.ApplyOptions(options);
                StartTree(cache, group);
            }
            else
            {
                PointAt(cache);
            }
        }

        // A Layout event drops the tree the last one recorded.
        static void StartTree(LayoutCache cache, GUILayoutGroup topLevel)
        {
            current.topLevel = cache.topLevel = topLevel;
            current.layoutGroups.Clear();
            current.layoutGroups.Push(topLevel);
            current.windows = cache.windows = new GUILayoutGroup();
        }

        static void PointAt(LayoutCache cache)
        {
            current.topLevel = cache.topLevel;
            current.layoutGroups = cache.layoutGroups;
            current.windows = cache.windows;
        }

        public static void Layout()
        {
            GUILayoutGroup topLevel = current.topLevel;
            if (topLevel.windowID == -1)
            {
                topLevel.CalcWidth();
                topLevel.SetHorizontal(0, Mathf.Min(Screen.width, topLevel.maxWidth));
                topLevel.CalcHeight();
                topLevel.SetVertical(0, Mathf.Min(Screen.height, topLevel.maxHeight));
            }
            else
            {
                LayoutSingleGroup(topLevel);
            }
            LayoutFreeGroup(current.windows);
        }

        public static void LayoutFromEditorWindow()
        {
            GUILayoutGroup topLevel = current.topLevel;
            topLevel.CalcWidth();
            topLevel.SetHorizontal(0, Screen.width);
            topLevel.CalcHeight();
            topLevel.SetVertical(0, Screen.height);
            LayoutFreeGroup(current.windows);
        }

        public static void LayoutFreeGroup(GUILayoutGroup toplevel)
        {
            foreach (GUILayoutEntry entry in toplevel.entries)
                LayoutSingleGroup((GUILayoutGroup)entry);
            toplevel.ResetCursor();
        }

        static float ClampSize(float size, float min, float max)
        {
            if (size < min)
                return min;
            if (size > max)
                return max;
            return size;
        }

        public static void LayoutSingleGroup(GUILayoutGroup i)
        {
            float minWidth = i.minWidth, maxWidth = i.maxWidth;
            i.CalcWidth();
            i.SetHorizontal(i.rect.x, ClampSize(i.maxWidth, minWidth, maxWidth));
            float minHeight = i.minHeight, maxHeight = i.maxHeight;
            i.CalcHeight();
            i.SetVertical(i.rect.y, ClampSize(i.maxHeight, minHeight, maxHeight));
        }

        public static GUILayoutGroup CreateGUILayoutGroupInstanceOfType(Type LayoutType)
        {
            if (!typeof(GUILayoutGroup).IsAssignableFrom(LayoutType))
                throw new ArgumentException("LayoutType needs to be of type GUILayoutGroup");
            return (GUILayoutGroup)Activator.CreateInstance(LayoutType);
        }

        public static GUILayoutGroup BeginLayoutGroup(GUIStyle style, GUILayoutOption[] options, Type LayoutType)
        {
            GUILayoutGroup group;
            EventType type = Event.current.type;
            if (IsRecording(type))
            {
                group = CreateGUILayoutGroupInstanceOfType(LayoutType);
                group.style = style;
                if (options != null)
                    group.ApplyOptions(options);
                current.topLevel.Add(group);
            }
            else
            {
                group = current.topLevel.GetNext() as GUILayoutGroup;
                if (group == null)
                    throw new ArgumentException("GUILayout: Mismatched LayoutGroup." + type);
                group.ResetCursor();
            }
            current.layoutGroups.Push(group);
            current.topLevel = group;
            return group;
        }

        public static void EndLayoutGroup()
        {
            current.layoutGroups.Pop();
            current.topLevel = (GUILayoutGroup)current.layoutGroups.Peek();
        }

        public static GUILayoutGroup BeginLayoutArea(GUIStyle style, Type LayoutType)
        {
            GUILayoutGroup group;
            EventType type = Event.current.type;
            if (IsRecording(type))
            {
                group = CreateGUILayoutGroupInstanceOfType(LayoutType);
                group.style = style;
                current.windows.Add(group);
            }
            else
            {
                group = current.windows.GetNext() as GUILayoutGroup;
                if (group == null)
                    throw new ArgumentException("GUILayout: Mismatched LayoutGroup." + type);
                group.ResetCursor();
            }
            current.layoutGroups.Push(group);
            current.topLevel = group;
            return group;
        }

        public static Rect GetRect(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoGetRect(content, style, options);
        }

        public static Rect DoGetRect(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            GUIUtility.CheckOnGUI();
            switch (Event.current.type)
            {
                case EventType.Layout:
                    if (style.isHeightDependantOnWidth)
                    {
                        current.topLevel.Add(new GUIWordWrapSizer(style, content, options));
                    }
                    else
                    {
                        Vector2 size = style.CalcSize(content);
                        current.topLevel.Add(new GUILayoutEntry(size.x, size.x, size.y, size.y, style, options));
                    }
                    return kDummyRect;
                case EventType.Used:
                    return kDummyRect;
                default:
                    return current.topLevel.GetNext().rect;
            }
        }

        public static void EndGroup(string groupName) {}
    }
}
