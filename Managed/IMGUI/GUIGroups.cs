using System;

namespace VantuEngine
{
    // Groups and scroll views: local coordinates clipped to a rectangle, on the
    // native clip stack.
    public partial class GUI
    {
        public delegate void WindowFunction(int id);

        // Kept under the scroll view's control id, so that a wheel step taken
        // at the end of one event reaches the begin of the next.
        internal class ScrollViewState
        {
            public Rect position;
            public Rect visibleRect;
            public Rect viewRect;
            public Vector2 scrollPosition;
            public bool apply;
        }

        // The clip offset must land on whole pixels, halves away from zero.
        internal static float RoundAwayFromZero(float value)
        {
            return (float)Math.Round(value, MidpointRounding.AwayFromZero);
        }

        public static void BeginGroup(Rect position) { BeginGroup(position, GUIContent.none, GUIStyle.none); }

        public static void BeginGroup(Rect position, string text)
        {
            BeginGroup(position, GUIContent.Temp(text), GUIStyle.none);
        }

        public static void BeginGroup(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(beginGroupHash, FocusType.Passive);
            if (!ReferenceEquals(content, GUIContent.none) || !ReferenceEquals(style, GUIStyle.none))
            {
                Event e = Event.current;
                if (e.type == EventType.Repaint)
                    style.Draw(position, content, id);
                else if (position.Contains(e.mousePosition))
                    GUIUtility.mouseUsed = true;
            }
            GUIClip.Push(position, Vector2.zero, Vector2.zero, false);
        }

        public static void EndGroup() { GUIClip.Pop(); }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
        {
            GUISkin current = skin;
            return BeginScrollView(position, scrollPosition, viewRect, false, false, current.horizontalScrollbar,
                                   current.verticalScrollbar, current.scrollView);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect,
                                              bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar,
                                              GUIStyle background)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(scrollviewHash, FocusType.Passive);
            var state = (ScrollViewState)GUIUtility.GetStateObject(typeof(ScrollViewState), id);
            if (state.apply)
            {
                scrollPosition = state.scrollPosition;
                state.apply = false;
            }
            state.position = position;
            state.scrollPosition = scrollPosition;
            state.viewRect = viewRect;
            state.visibleRect = new Rect(viewRect.x, viewRect.y, position.width, position.height);
            s_ScrollViewStates.Push(state);

            Rect clip = position;
            Event e = Event.current;
            EventType type = e.type;
            if (type == EventType.Layout)
            {
                // Every event of a frame asks for the bars' ids, shown or not,
                // so that later controls keep theirs.
                RequestScrollbarIDs();
                RequestScrollbarIDs();
            }
            else if (type != EventType.Used)
            {
                bool needH = alwaysShowHorizontal;
                bool needV = alwaysShowVertical;
                GUIStyle h = horizontalScrollbar;
                GUIStyle v = verticalScrollbar;
                if (needH || viewRect.width > clip.width)
                {
                    state.visibleRect.height = position.height - h.fixedHeight + h.margin.top;
                    clip.height -= h.fixedHeight + h.margin.top;
                    needH = true;
                }
                if (needV || viewRect.height > clip.height)
                {
                    state.visibleRect.width = position.width - v.fixedWidth + v.margin.left;
                    clip.width -= v.fixedWidth + v.margin.left;
                    needV = true;
                    if (!needH && viewRect.width > clip.width)
                    {
                        state.visibleRect.height = position.height - h.fixedHeight + h.margin.top;
                        clip.height -= h.fixedHeight + h.margin.top;
                        needH = true;
                    }
                }

                if (type == EventType.Repaint && !ReferenceEquals(background, GUIStyle.none))
                    background.Draw(position, position.Contains(e.mousePosition), false, needH && needV, false);

                if (needH && !ReferenceEquals(h, GUIStyle.none))
                {
                    scrollPosition.x = HorizontalScrollbar(
                        new Rect(position.x, position.yMax - h.fixedHeight, clip.width, h.fixedHeight),
                        scrollPosition.x, clip.width, 0, viewRect.width, h);
                }
                else
                {
                    RequestScrollbarIDs();
                    scrollPosition.x =
                        !ReferenceEquals(h, GUIStyle.none)
                            ? 0
                            : Mathf.Clamp(scrollPosition.x, 0, Mathf.Max(viewRect.width - position.width, 0));
                }

                if (needV && !ReferenceEquals(v, GUIStyle.none))
                {
                    scrollPosition.y =
                        VerticalScrollbar(new Rect(clip.xMax + v.margin.left, clip.y, v.fixedWidth, clip.height),
                                          scrollPosition.y, clip.height, 0, viewRect.height, v);
                }
                else
                {
                    RequestScrollbarIDs();
                    scrollPosition.y =
                        !ReferenceEquals(v, GUIStyle.none)
                            ? 0
                            : Mathf.Clamp(scrollPosition.y, 0, Mathf.Max(viewRect.height - position.height, 0));
                }
            }

            GUIClip.Push(clip,
                         new Vector2(RoundAwayFromZero(-scrollPosition.x - viewRect.x),
                                     RoundAwayFromZero(-scrollPosition.y - viewRect.y)),
                         Vector2.zero, false);
            return scrollPosition;
        }

        // The ids one scroll bar takes: its slider and its two arrow buttons.
        static void RequestScrollbarIDs()
        {
            GUIUtility.GetControlID(sliderHash, FocusType.Passive);
            GUIUtility.GetControlID(repeatButtonHash, FocusType.Passive);
            GUIUtility.GetControlID(repeatButtonHash, FocusType.Passive);
        }

        public static void EndScrollView() { EndScrollView(true); }

        public static void EndScrollView(bool handleScrollWheel)
        {
            var state = (ScrollViewState)s_ScrollViewStates.Peek();
            GUIUtility.CheckOnGUI();
            GUIClip.Pop();
            s_ScrollViewStates.Pop();
            Event e = Event.current;
            if (handleScrollWheel && e.type == EventType.ScrollWheel && state.position.Contains(e.mousePosition))
            {
                Vector2 delta = e.delta;
                state.scrollPosition.x = Mathf.Clamp(state.scrollPosition.x + delta.x * 20f, 0,
                                                     state.viewRect.width - state.visibleRect.width);
                state.scrollPosition.y = Mathf.Clamp(state.scrollPosition.y + delta.y * 20f, 0,
                                                     state.viewRect.height - state.visibleRect.height);
                state.apply = true;
                e.Use();
            }
        }

        // The engine runs a window's GUI function through this call, with the
        // window's own ids, layout and skin.
        internal static void CallWindowDelegate(WindowFunction func, int id, GUISkin _skin, int forceRect, float width,
                                                float height, GUIStyle style)
        {
            GUILayoutUtility.SelectIDList(id, true);
            GUISkin remembered = skin;
            if (Event.current.type == EventType.Layout)
            {
                if (forceRect != 0)
                    GUILayoutUtility.BeginWindow(id, style, new[] { GUILayout.Width(width), GUILayout.Height(height) });
                else
                    GUILayoutUtility.BeginWindow(id, style, null);
            }
            skin = _skin;
            func(id);
            if (Event.current.type == EventType.Layout)
                GUILayoutUtility.Layout();
            skin = remembered;
        }
    }
}
