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

        // Caches are never removed from the maps, so a slot that once held an
        // id's cache may answer for it: every GUI pass selects its owner's
        // cache three times, and the maps' look-up is the costlier part.
        const int kRecentSlots = 64;
        static readonly int[] s_RecentIDs = new int[kRecentSlots];
        static readonly LayoutCache[] s_RecentLayouts = new LayoutCache[kRecentSlots];
        static readonly LayoutCache[] s_RecentWindows = new LayoutCache[kRecentSlots];

        public static LayoutCache SelectIDList(int instanceID, bool isWindow)
        {
            int slot = (instanceID ^ (instanceID >> 6)) & (kRecentSlots - 1);
            LayoutCache[] recent = isWindow ? s_RecentWindows : s_RecentLayouts;
            LayoutCache cache = recent[slot];
            if (cache == null || s_RecentIDs[slot] != instanceID)
                cache = FindOrAddCache(instanceID, isWindow, slot);
            current.topLevel = cache.topLevel;
            current.layoutGroups = cache.layoutGroups;
            current.windows = cache.windows;
            return cache;
        }

        static LayoutCache FindOrAddCache(int instanceID, bool isWindow, int slot)
        {
            Dictionary<int, LayoutCache> store = isWindow ? storedWindows : storedLayouts;
            LayoutCache cache;
            if (!store.TryGetValue(instanceID, out cache))
            {
                cache = new LayoutCache();
                store[instanceID] = cache;
            }
            // One id per slot for both maps: the other map's entry there goes.
            s_RecentIDs[slot] = instanceID;
            s_RecentLayouts[slot] = isWindow ? null : cache;
            s_RecentWindows[slot] = isWindow ? cache : null;
            return cache;
        }

        public static void Begin(int instanceID)
        {
            BeginOwned(instanceID, Event.current.type == EventType.Layout);
        }

        internal static LayoutCache BeginOwned(int instanceID, bool layoutEvent)
        {
            LayoutCache cache = SelectIDList(instanceID, false);
            if (layoutEvent)
            {
                // Both groups take the empty style's settings, read once: no
                // code that could change them runs between the two resets.
                GUIStyle none = GUIStyle.none;
                GUIStyle.LayoutSettings settings;
                none.Internal_GetLayoutSettings(out settings);
                StartTree(cache, Renewed(cache.topLevel, none, ref settings), none, ref settings);
            }
            return cache;
        }

        public static void BeginWindow(int windowID, GUIStyle style, GUILayoutOption[] options)
        {
            LayoutCache cache = SelectIDList(windowID, true);
            if (Event.current.type == EventType.Layout)
            {
                GUILayoutGroup group = Renewed(cache.topLevel);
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
            GUIStyle none = GUIStyle.none;
            GUIStyle.LayoutSettings settings;
            none.Internal_GetLayoutSettings(out settings);
            StartTree(cache, topLevel, none, ref settings);
        }

        static void StartTree(LayoutCache cache, GUILayoutGroup topLevel, GUIStyle none,
                              ref GUIStyle.LayoutSettings noneSettings)
        {
            current.topLevel = cache.topLevel = topLevel;
            // Mostly the last tree's own top-level group alone.
            if (current.layoutGroups.Count == 1)
                current.layoutGroups.Pop();
            else
                current.layoutGroups.Clear();
            current.layoutGroups.Push(topLevel);
            current.windows = cache.windows = Renewed(cache.windows, none, ref noneSettings);
        }

        // The cache's own groups are emptied and used again: made anew, they
        // would be garbage every component leaves at every Layout event.
        // A group of another class put there by other code is replaced.
        static GUILayoutGroup Renewed(GUILayoutGroup group)
        {
            if (group == null || !ReferenceEquals(group.GetType(), typeof(GUILayoutGroup)))
                return new GUILayoutGroup();
            group.ResetToNew();
            return group;
        }

        // Renewed with the empty style's settings already read.
        static GUILayoutGroup Renewed(GUILayoutGroup group, GUIStyle none, ref GUIStyle.LayoutSettings noneSettings)
        {
            if (group == null || !ReferenceEquals(group.GetType(), typeof(GUILayoutGroup)))
                return new GUILayoutGroup();
            group.ResetToNew(none, ref noneSettings);
            return group;
        }

        internal static void PointAt(LayoutCache cache)
        {
            current.topLevel = cache.topLevel;
            current.layoutGroups = cache.layoutGroups;
            current.windows = cache.windows;
        }

        public static void Layout()
        {
            GUILayoutGroup topLevel = current.topLevel;
            if (topLevel.windowID == -1 && topLevel.entries.Count == 0 &&
                ReferenceEquals(topLevel.GetType(), typeof(GUILayoutGroup)))
            {
                LayoutEmptyTopLevel(topLevel);
            }
            else if (topLevel.windowID == -1)
            {
                topLevel.CalcWidth();
                float screenWidth = Screen.width;
                topLevel.SetHorizontal(0, screenWidth < topLevel.maxWidth ? screenWidth : topLevel.maxWidth);
                topLevel.CalcHeight();
                float screenHeight = Screen.height;
                topLevel.SetVertical(0, screenHeight < topLevel.maxHeight ? screenHeight : topLevel.maxHeight);
            }
            else
            {
                LayoutSingleGroup(topLevel);
            }
            LayoutFreeGroup(current.windows);
        }

        // Most components record no layout entry at all. An empty group's
        // sweeps only set its size to its padding, held to the screen; the
        // screen is asked only when the padding could exceed it.
        static void LayoutEmptyTopLevel(GUILayoutGroup topLevel)
        {
            GUIStyle style = topLevel.style;
            int horizontal, vertical;
            if ((object)style != null)
            {
                // The padding's sums come with the style's other layout
                // values in one call, not two of its offset's.
                GUIStyle.LayoutSettings settings;
                style.Internal_GetLayoutSettings(out settings);
                horizontal = settings.paddingHorizontal;
                vertical = settings.paddingVertical;
            }
            else
            {
                RectOffset padding = style.padding;
                horizontal = padding.horizontal;
                vertical = padding.vertical;
            }
            topLevel.minWidth = topLevel.maxWidth = horizontal;
            float width = horizontal;
            if (horizontal > 0)
            {
                float screenWidth = Screen.width;
                if (screenWidth < width)
                    width = screenWidth;
            }
            topLevel.rect.x = 0;
            topLevel.rect.width = width;
            topLevel.minHeight = topLevel.maxHeight = vertical;
            float height = vertical;
            if (vertical > 0)
            {
                float screenHeight = Screen.height;
                if (screenHeight < height)
                    height = screenHeight;
            }
            topLevel.rect.y = 0;
            topLevel.rect.height = height;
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
            List<GUILayoutEntry> entries = toplevel.entries;
            for (int i = 0; i < entries.Count; ++i)
                LayoutSingleGroup((GUILayoutGroup)entries[i]);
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
