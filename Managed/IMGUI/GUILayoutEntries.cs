using System;
using System.Collections.Generic;
using System.Text;

namespace VantuEngine
{
    // One size wish handed to a layout call: its value's kind follows the type.
    public sealed class GUILayoutOption
    {
        public enum Type
        {
            fixedWidth = 0,
            fixedHeight = 1,
            minWidth = 2,
            maxWidth = 3,
            minHeight = 4,
            maxHeight = 5,
            stretchWidth = 6,
            stretchHeight = 7,
            alignStart = 8,
            alignMiddle = 9,
            alignEnd = 10,
            alignJustify = 11,
            equalSize = 12,
            spacing = 13,
        }

        public Type type;
        public object value;

        public GUILayoutOption(Type type, object value)
        {
            this.type = type;
            this.value = value;
        }
    }

    // One control's size needs in the layout tree, and the rectangle it got.
    public class GUILayoutEntry
    {
        public float minWidth, maxWidth, minHeight, maxHeight;
        public Rect rect = new Rect(0, 0, 0, 0);
        public int stretchWidth, stretchHeight;
        GUIStyle m_Style = GUIStyle.none;

        internal static Rect kDummyRect = new Rect(0, 0, 1, 1);
        protected static int indent = 0;

        public GUILayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            this.style = style ?? GUIStyle.none;
        }

        public GUILayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style,
                              GUILayoutOption[] options)
            : this(minWidth, maxWidth, minHeight, maxHeight, style)
        {
            ApplyOptions(options);
        }

        public GUIStyle style
        {
            get {
                return m_Style;
            }
            set {
                m_Style = value;
                ApplyStyleSettings(value);
            }
        }

        public virtual RectOffset margin
        {
            get {
                return style.margin;
            }
        }

        // The sides of an entry's margin as the sweeps read them. A plain
        // group's margin is four fields until someone asks for it as an
        // offset, so that the groups every Layout event makes hold nothing
        // native; classes of other code are asked through `margin`, which
        // they may override.
        internal struct Sides
        {
            public int left, right, top, bottom;

            public int horizontal
            {
                get {
                    return left + right;
                }
            }

            public int vertical
            {
                get {
                    return top + bottom;
                }
            }
        }

        internal Sides marginSides
        {
            get {
                var group = this as GUILayoutGroup;
                if (group != null && group.HasOwnMargin())
                    return group.ownMargin;
                RectOffset m = margin;
                return new Sides { left = m.left, right = m.right, top = m.top, bottom = m.bottom };
            }
        }

        // Spaces stand between entries without margins of their own.
        internal bool isSpace
        {
            get {
                return ReferenceEquals(m_Style, GUILayoutUtility.s_SpaceStyle);
            }
        }

        public virtual void CalcWidth() {}

        public virtual void CalcHeight() {}

        public virtual void SetHorizontal(float x, float width)
        {
            rect.x = x;
            rect.width = width;
        }

        public virtual void SetVertical(float y, float height)
        {
            rect.y = y;
            rect.height = height;
        }

        public virtual void ApplyStyleSettings(GUIStyle style)
        {
            GUIStyle.LayoutSettings settings;
            style.Internal_GetLayoutSettings(out settings);
            TakeStyleSettings(style, ref settings);
        }

        internal void TakeStyleSettings(GUIStyle style, ref GUIStyle.LayoutSettings settings)
        {
            stretchWidth = settings.fixedWidth == 0 && settings.stretchWidth != 0 ? 1 : 0;
            stretchHeight = settings.fixedHeight == 0 && settings.stretchHeight != 0 ? 1 : 0;
            m_Style = style;
        }

        public virtual void ApplyOptions(GUILayoutOption[] options)
        {
            if (options == null)
                return;
            foreach (GUILayoutOption option in options)
            {
                switch (option.type)
                {
                    case GUILayoutOption.Type.fixedWidth:
                        minWidth = maxWidth = (float)option.value;
                        stretchWidth = 0;
                        break;
                    case GUILayoutOption.Type.fixedHeight:
                        minHeight = maxHeight = (float)option.value;
                        stretchHeight = 0;
                        break;
                    case GUILayoutOption.Type.minWidth:
                        minWidth = (float)option.value;
                        if (maxWidth < minWidth)
                            maxWidth = minWidth;
                        break;
                    case GUILayoutOption.Type.maxWidth:
                        maxWidth = (float)option.value;
                        if (minWidth > maxWidth)
                            minWidth = maxWidth;
                        stretchWidth = 0;
                        break;
                    case GUILayoutOption.Type.minHeight:
                        minHeight = (float)option.value;
                        if (maxHeight < minHeight)
                            maxHeight = minHeight;
                        break;
                    case GUILayoutOption.Type.maxHeight:
                        maxHeight = (float)option.value;
                        if (minHeight > maxHeight)
                            minHeight = maxHeight;
                        stretchHeight = 0;
                        break;
                    case GUILayoutOption.Type.stretchWidth:
                        stretchWidth = (int)option.value;
                        break;
                    case GUILayoutOption.Type.stretchHeight:
                        stretchHeight = (int)option.value;
                        break;
                }
            }
            if (maxWidth != 0 && maxWidth < minWidth)
                maxWidth = minWidth;
            if (maxHeight != 0 && maxHeight < minHeight)
                maxHeight = minHeight;
        }

        internal static string Number(float value)
        {
            return value.ToString(System.Globalization.CultureInfo.InvariantCulture);
        }

        public override string ToString()
        {
            var text = new StringBuilder();
            text.Append(' ', indent);
            text.Append(string.Format(System.Globalization.CultureInfo.InvariantCulture,
                                      "{1}-{0} (x:{2}-{3}, y:{4}-{5})", m_Style != null ? m_Style.name : "NULL",
                                      GetType().Name, rect.x, rect.xMax, rect.y, rect.yMax));
            text.Append("   -   W: ").Append(Number(minWidth)).Append('-').Append(Number(maxWidth));
            if (stretchWidth != 0)
                text.Append('+');
            text.Append(", H: ").Append(Number(minHeight)).Append('-').Append(Number(maxHeight));
            if (stretchHeight != 0)
                text.Append('+');
            return text.ToString();
        }
    }

    // Children stacked top to bottom or left to right, with spacing, padding
    // and margins that combine with their neighbours'.
    public class GUILayoutGroup : GUILayoutEntry
    {
        public List<GUILayoutEntry> entries = new List<GUILayoutEntry>();
        public bool isVertical = true;
        public bool resetCoords = false;
        public float spacing = 0;
        public bool sameSize = true;
        public bool isWindow = false;
        public int windowID = -1;
        public int cursor = 0;
        protected int stretchableCountX = 100;
        protected int stretchableCountY = 100;
        protected bool userSpecifiedWidth = false;
        protected bool userSpecifiedHeight = false;
        protected float childMinWidth = 100;
        protected float childMaxWidth = 100;
        protected float childMinHeight = 100;
        protected float childMaxHeight = 100;
        // The margin's sides until `margin` is first read; from then on the
        // offset it handed out holds them, so that writes through it count.
        Sides m_Sides;
        RectOffset m_Margin;

        public GUILayoutGroup() : base(0, 0, 0, 0, GUIStyle.none) {}

        public override RectOffset margin
        {
            get {
                if (m_Margin == null)
                    m_Margin = new RectOffset(m_Sides.left, m_Sides.right, m_Sides.top, m_Sides.bottom);
                return m_Margin;
            }
        }

        // The layout's own classes keep `margin` as it is here.
        internal bool HasOwnMargin()
        {
            Type type = GetType();
            return ReferenceEquals(type, typeof(GUILayoutGroup)) || ReferenceEquals(type, typeof(GUIScrollGroup));
        }

        internal Sides ownMargin
        {
            get {
                if (m_Margin == null)
                    return m_Sides;
                return new Sides { left = m_Margin.left, right = m_Margin.right, top = m_Margin.top,
                                   bottom = m_Margin.bottom };
            }
        }

        void SetOwnMargin(int left, int right, int top, int bottom)
        {
            if (m_Margin == null)
            {
                m_Sides.left = left;
                m_Sides.right = right;
                m_Sides.top = top;
                m_Sides.bottom = bottom;
                return;
            }
            m_Margin.left = left;
            m_Margin.right = right;
            m_Margin.top = top;
            m_Margin.bottom = bottom;
        }

        void SetOwnHorizontalMargin(int left, int right)
        {
            Sides sides = ownMargin;
            SetOwnMargin(left, right, sides.top, sides.bottom);
        }

        void SetOwnVerticalMargin(int top, int bottom)
        {
            Sides sides = ownMargin;
            SetOwnMargin(sides.left, sides.right, top, bottom);
        }

        public override void ApplyOptions(GUILayoutOption[] options)
        {
            if (options == null)
                return;
            base.ApplyOptions(options);
            foreach (GUILayoutOption option in options)
            {
                switch (option.type)
                {
                    case GUILayoutOption.Type.fixedWidth:
                    case GUILayoutOption.Type.minWidth:
                    case GUILayoutOption.Type.maxWidth:
                        userSpecifiedHeight = true;
                        break;
                    case GUILayoutOption.Type.fixedHeight:
                    case GUILayoutOption.Type.minHeight:
                    case GUILayoutOption.Type.maxHeight:
                        userSpecifiedWidth = true;
                        break;
                    case GUILayoutOption.Type.spacing:
                        spacing = (int)option.value;
                        break;
                }
            }
        }

        public override void ApplyStyleSettings(GUIStyle style)
        {
            GUIStyle.LayoutSettings settings;
            style.Internal_GetLayoutSettings(out settings);
            TakeStyleSettings(style, ref settings);
            SetOwnMargin(settings.marginLeft, settings.marginRight, settings.marginTop, settings.marginBottom);
        }

        public void ResetCursor() { cursor = 0; }

        // Back to what the constructor makes, for a tree recorded anew.
        internal void ResetToNew()
        {
            GUIStyle none = GUIStyle.none;
            GUIStyle.LayoutSettings settings;
            none.Internal_GetLayoutSettings(out settings);
            ResetToNew(none, ref settings);
        }

        // With the empty style and its layout settings as they are now.
        internal void ResetToNew(GUIStyle none, ref GUIStyle.LayoutSettings noneSettings)
        {
            if (entries.Count != 0)
                entries.Clear();
            isVertical = true;
            resetCoords = false;
            spacing = 0;
            sameSize = true;
            isWindow = false;
            windowID = -1;
            cursor = 0;
            stretchableCountX = stretchableCountY = 100;
            userSpecifiedWidth = userSpecifiedHeight = false;
            childMinWidth = childMaxWidth = childMinHeight = childMaxHeight = 100;
            // An offset handed out for the old tree stays with it.
            m_Margin = null;
            m_Sides = new Sides();
            minWidth = maxWidth = minHeight = maxHeight = 0;
            rect.x = rect.y = rect.width = rect.height = 0;
            stretchWidth = stretchHeight = 0;
            // What the style setter does for this class, without its virtual
            // call: only a group of exactly this class is renewed.
            TakeStyleSettings(none, ref noneSettings);
            SetOwnMargin(noneSettings.marginLeft, noneSettings.marginRight, noneSettings.marginTop,
                         noneSettings.marginBottom);
        }

        public GUILayoutEntry GetNext()
        {
            if (cursor < entries.Count)
                return entries[cursor++];
            throw new ArgumentException("Getting control " + cursor + "'s position in a group with only " +
                                        entries.Count + " controls when doing " + Event.current.rawType + "\nAborting");
        }

        public void Add(GUILayoutEntry e) { entries.Add(e); }

        bool hasStyle
        {
            get {
                return !ReferenceEquals(style, GUIStyle.none);
            }
        }

        public override void CalcWidth()
        {
            if (entries.Count == 0)
            {
                maxWidth = minWidth = style.padding.horizontal;
                return;
            }
            childMinWidth = 0;
            childMaxWidth = 0;
            int leftMargin = 0, rightMargin = 0;
            stretchableCountX = 0;
            bool first = true;
            if (isVertical)
            {
                for (int index = 0; index < entries.Count; ++index)
                {
                    GUILayoutEntry child = entries[index];
                    child.CalcWidth();
                    if (!child.isSpace)
                    {
                        Sides m = child.marginSides;
                        if (first)
                        {
                            leftMargin = m.left;
                            rightMargin = m.right;
                            first = false;
                        }
                        else
                        {
                            leftMargin = Math.Min(m.left, leftMargin);
                            rightMargin = Math.Min(m.right, rightMargin);
                        }
                        childMinWidth = Math.Max(child.minWidth + m.horizontal, childMinWidth);
                        childMaxWidth = Math.Max(child.maxWidth + m.horizontal, childMaxWidth);
                    }
                    stretchableCountX += child.stretchWidth;
                }
                childMinWidth -= leftMargin + rightMargin;
                childMaxWidth -= leftMargin + rightMargin;
            }
            else
            {
                int lastMargin = 0;
                for (int index = 0; index < entries.Count; ++index)
                {
                    GUILayoutEntry child = entries[index];
                    child.CalcWidth();
                    if (!child.isSpace)
                    {
                        Sides m = child.marginSides;
                        int leading;
                        if (first)
                        {
                            leading = 0;
                            first = false;
                        }
                        else
                        {
                            leading = Math.Max(lastMargin, m.left);
                        }
                        childMinWidth += child.minWidth + spacing + leading;
                        childMaxWidth += child.maxWidth + spacing + leading;
                        lastMargin = m.right;
                    }
                    else
                    {
                        childMinWidth += child.minWidth;
                        childMaxWidth += child.maxWidth;
                    }
                    stretchableCountX += child.stretchWidth;
                }
                childMinWidth -= spacing;
                childMaxWidth -= spacing;
                leftMargin = entries[0].marginSides.left;
                rightMargin = lastMargin;
            }

            float leftPadding, rightPadding;
            if (hasStyle || userSpecifiedWidth)
            {
                leftPadding = Math.Max(style.padding.left, leftMargin);
                rightPadding = Math.Max(style.padding.right, rightMargin);
            }
            else
            {
                SetOwnHorizontalMargin(leftMargin, rightMargin);
                leftPadding = rightPadding = 0;
            }

            minWidth = Math.Max(minWidth, childMinWidth + leftPadding + rightPadding);
            if (maxWidth == 0)
            {
                stretchWidth += stretchableCountX + (style.stretchWidth ? 1 : 0);
                maxWidth = childMaxWidth + leftPadding + rightPadding;
            }
            else
            {
                stretchWidth = 0;
            }
            maxWidth = Math.Max(maxWidth, minWidth);
            if (style.fixedWidth != 0)
            {
                maxWidth = minWidth = style.fixedWidth;
                stretchWidth = 0;
            }
        }

        public override void CalcHeight()
        {
            if (entries.Count == 0)
            {
                maxHeight = minHeight = style.padding.vertical;
                return;
            }
            childMinHeight = 0;
            childMaxHeight = 0;
            int topMargin = 0, bottomMargin = 0;
            stretchableCountY = 0;
            bool first = true;
            if (isVertical)
            {
                int lastMargin = 0;
                for (int index = 0; index < entries.Count; ++index)
                {
                    GUILayoutEntry child = entries[index];
                    child.CalcHeight();
                    if (!child.isSpace)
                    {
                        Sides m = child.marginSides;
                        int leading;
                        if (first)
                        {
                            leading = 0;
                            first = false;
                        }
                        else
                        {
                            leading = Math.Max(lastMargin, m.top);
                        }
                        childMinHeight += child.minHeight + spacing + leading;
                        childMaxHeight += child.maxHeight + spacing + leading;
                        lastMargin = m.bottom;
                    }
                    else
                    {
                        childMinHeight += child.minHeight;
                        childMaxHeight += child.maxHeight;
                    }
                    stretchableCountY += child.stretchHeight;
                }
                childMinHeight -= spacing;
                childMaxHeight -= spacing;
                topMargin = entries[0].marginSides.top;
                bottomMargin = lastMargin;
            }
            else
            {
                for (int index = 0; index < entries.Count; ++index)
                {
                    GUILayoutEntry child = entries[index];
                    child.CalcHeight();
                    if (!child.isSpace)
                    {
                        Sides m = child.marginSides;
                        if (first)
                        {
                            topMargin = m.top;
                            bottomMargin = m.bottom;
                            first = false;
                        }
                        else
                        {
                            topMargin = Math.Min(m.top, topMargin);
                            bottomMargin = Math.Min(m.bottom, bottomMargin);
                        }
                        childMinHeight = Math.Max(child.minHeight, childMinHeight);
                        childMaxHeight = Math.Max(child.maxHeight, childMaxHeight);
                    }
                    stretchableCountY += child.stretchHeight;
                }
            }

            float topPadding, bottomPadding;
            if (hasStyle || userSpecifiedHeight)
            {
                topPadding = Math.Max(style.padding.top, topMargin);
                bottomPadding = Math.Max(style.padding.bottom, bottomMargin);
            }
            else
            {
                SetOwnVerticalMargin(topMargin, bottomMargin);
                topPadding = bottomPadding = 0;
            }

            minHeight = Math.Max(minHeight, childMinHeight + topPadding + bottomPadding);
            if (maxHeight == 0)
            {
                stretchHeight += stretchableCountY + (style.stretchHeight ? 1 : 0);
                maxHeight = childMaxHeight + topPadding + bottomPadding;
            }
            else
            {
                stretchHeight = 0;
            }
            maxHeight = Math.Max(maxHeight, minHeight);
            if (style.fixedHeight != 0)
            {
                maxHeight = minHeight = style.fixedHeight;
                stretchHeight = 0;
            }
        }

        static float Fit(float size, float min, float max)
        {
            if (size < min)
                return min;
            if (size > max)
                return max;
            return size;
        }

        public override void SetHorizontal(float x, float width)
        {
            base.SetHorizontal(x, width);
            float x0 = resetCoords ? 0 : x;
            RectOffset padding = style.padding;
            if (isVertical)
            {
                if (hasStyle)
                {
                    for (int index = 0; index < entries.Count; ++index)
                    {
                        GUILayoutEntry child = entries[index];
                        Sides m = child.marginSides;
                        float left = Math.Max(m.left, padding.left);
                        float right = Math.Max(m.right, padding.right);
                        float childWidth = width - right - left;
                        child.SetHorizontal(x0 + left, child.stretchWidth != 0
                                                           ? childWidth
                                                           : Fit(childWidth, child.minWidth, child.maxWidth));
                    }
                }
                else if (entries.Count != 0)
                {
                    Sides own = marginSides;
                    float x1 = x0 - own.left;
                    float w1 = width + own.horizontal;
                    for (int index = 0; index < entries.Count; ++index)
                    {
                        GUILayoutEntry child = entries[index];
                        Sides m = child.marginSides;
                        float childWidth = w1 - m.left - m.right;
                        child.SetHorizontal(x1 + m.left, child.stretchWidth != 0
                                                             ? childWidth
                                                             : Fit(childWidth, child.minWidth, child.maxWidth));
                    }
                }
                return;
            }

            float share = width;
            if (hasStyle)
            {
                float left = padding.left, right = padding.right;
                if (entries.Count != 0)
                {
                    left = Math.Max(left, entries[0].marginSides.left);
                    right = Math.Max(right, entries[entries.Count - 1].marginSides.right);
                }
                x0 += left;
                share = width - (right + left);
            }
            float available = share - spacing * (entries.Count - 1);
            float t = 0;
            if (childMinWidth != childMaxWidth)
                t = Mathf.Clamp01((available - childMinWidth) / (childMaxWidth - childMinWidth));
            float extra = 0;
            if (available > childMaxWidth && stretchableCountX > 0)
                extra = (available - childMaxWidth) / stretchableCountX;
            int lastMargin = 0;
            bool first = true;
            for (int index = 0; index < entries.Count; ++index)
            {
                GUILayoutEntry child = entries[index];
                float w = child.minWidth + (child.maxWidth - child.minWidth) * t;
                if (!child.isSpace)
                {
                    Sides m = child.marginSides;
                    int leading = first ? 0 : m.left;
                    first = false;
                    x0 += Math.Max(leading, lastMargin);
                    lastMargin = m.right;
                }
                w += extra * child.stretchWidth;
                child.SetHorizontal(GUI.RoundAwayFromZero(x0), GUI.RoundAwayFromZero(w));
                x0 += w + spacing;
            }
        }

        public override void SetVertical(float y, float height)
        {
            base.SetVertical(y, height);
            if (entries.Count == 0)
                return;
            float y0 = resetCoords ? 0 : y;
            RectOffset padding = style.padding;
            if (!isVertical)
            {
                if (hasStyle)
                {
                    for (int index = 0; index < entries.Count; ++index)
                    {
                        GUILayoutEntry child = entries[index];
                        Sides m = child.marginSides;
                        float top = Math.Max(m.top, padding.top);
                        float childHeight = height - Math.Max(m.bottom, padding.bottom) - top;
                        child.SetVertical(y0 + top, child.stretchHeight != 0
                                                        ? childHeight
                                                        : Fit(childHeight, child.minHeight, child.maxHeight));
                    }
                }
                else
                {
                    Sides own = marginSides;
                    float y1 = y0 - own.top;
                    float h1 = height + own.vertical;
                    for (int index = 0; index < entries.Count; ++index)
                    {
                        GUILayoutEntry child = entries[index];
                        Sides m = child.marginSides;
                        float childHeight = h1 - m.top - m.bottom;
                        child.SetVertical(y1 + m.top, child.stretchHeight != 0
                                                          ? childHeight
                                                          : Fit(childHeight, child.minHeight, child.maxHeight));
                    }
                }
                return;
            }

            float share = height;
            if (hasStyle)
            {
                float top = Math.Max(padding.top, entries[0].marginSides.top);
                float bottom = Math.Max(padding.bottom, entries[entries.Count - 1].marginSides.bottom);
                y0 += top;
                share = height - (bottom + top);
            }
            float available = share - spacing * (entries.Count - 1);
            float t = 0;
            if (childMinHeight != childMaxHeight)
                t = Mathf.Clamp01((available - childMinHeight) / (childMaxHeight - childMinHeight));
            float extra = 0;
            if (available > childMaxHeight && stretchableCountY > 0)
                extra = (available - childMaxHeight) / stretchableCountY;
            int lastMargin = 0;
            bool first = true;
            for (int index = 0; index < entries.Count; ++index)
            {
                GUILayoutEntry child = entries[index];
                float h = child.minHeight + (child.maxHeight - child.minHeight) * t;
                if (!child.isSpace)
                {
                    Sides m = child.marginSides;
                    int leading = first ? 0 : m.top;
                    first = false;
                    y0 += Math.Max(leading, lastMargin);
                    lastMargin = m.bottom;
                }
                h += extra * child.stretchHeight;
                child.SetVertical(GUI.RoundAwayFromZero(y0), GUI.RoundAwayFromZero(h));
                y0 += h + spacing;
            }
        }

        public override string ToString()
        {
            var text = new StringBuilder();
            text.Append(base.ToString()).Append(" Margins: ").Append(Number(childMinHeight)).Append(" {\n");
            indent += 4;
            foreach (GUILayoutEntry child in entries)
                text.Append(child.ToString()).Append('\n');
            indent -= 4;
            text.Append(' ', indent).Append('}');
            return text.ToString();
        }
    }

    // The group of a scroll view: content may be larger than the view, which
    // then gains scroll bars.
    public class GUIScrollGroup : GUILayoutGroup
    {
        public float calcMinWidth, calcMaxWidth, calcMinHeight, calcMaxHeight;
        public float clientWidth, clientHeight;
        public bool allowHorizontalScroll = true;
        public bool allowVerticalScroll = true;
        public bool needsHorizontalScrollbar, needsVerticalScrollbar;
        public GUIStyle horizontalScrollbar, verticalScrollbar;

        // A scroll view never asks its parent for more than this much room.
        const float kScrolledMinimum = 32;

        public override void CalcWidth()
        {
            float keptMin = minWidth, keptMax = maxWidth;
            if (allowHorizontalScroll)
            {
                minWidth = 0;
                maxWidth = 0;
            }
            base.CalcWidth();
            calcMinWidth = minWidth;
            calcMaxWidth = maxWidth;
            if (allowHorizontalScroll)
            {
                if (minWidth > kScrolledMinimum)
                    minWidth = kScrolledMinimum;
                if (keptMin != 0)
                    minWidth = keptMin;
                if (keptMax != 0)
                {
                    maxWidth = keptMax;
                    stretchWidth = 0;
                }
            }
        }

        public override void SetHorizontal(float x, float width)
        {
            float client =
                needsVerticalScrollbar ? width - verticalScrollbar.fixedWidth - verticalScrollbar.margin.left : width;
            if (allowHorizontalScroll && client < calcMinWidth)
            {
                needsHorizontalScrollbar = true;
                minWidth = calcMinWidth;
                maxWidth = calcMaxWidth;
                base.SetHorizontal(x, calcMinWidth);
                rect.width = width;
                clientWidth = calcMinWidth;
            }
            else
            {
                needsHorizontalScrollbar = false;
                if (allowHorizontalScroll)
                {
                    minWidth = calcMinWidth;
                    maxWidth = calcMaxWidth;
                }
                base.SetHorizontal(x, client);
                rect.width = width;
                clientWidth = client;
            }
        }

        public override void CalcHeight()
        {
            float keptMin = minHeight, keptMax = maxHeight;
            if (allowVerticalScroll)
            {
                minHeight = 0;
                maxHeight = 0;
            }
            base.CalcHeight();
            calcMinHeight = minHeight;
            calcMaxHeight = maxHeight;
            if (needsHorizontalScrollbar)
            {
                float bar = horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
                minHeight += bar;
                maxHeight += bar;
            }
            if (allowVerticalScroll)
            {
                if (minHeight > kScrolledMinimum)
                    minHeight = kScrolledMinimum;
                if (keptMin != 0)
                    minHeight = keptMin;
                if (keptMax != 0)
                {
                    maxHeight = keptMax;
                    stretchHeight = 0;
                }
            }
        }

        public override void SetVertical(float y, float height)
        {
            float client = height;
            if (needsHorizontalScrollbar)
                client -= horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
            if (allowVerticalScroll && client < calcMinHeight)
            {
                if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
                {
                    // The vertical bar is about to take width: the content
                    // may wrap taller in what is left.
                    clientWidth = rect.width - verticalScrollbar.fixedWidth - verticalScrollbar.margin.left;
                    if (clientWidth < calcMinWidth)
                        clientWidth = calcMinWidth;
                    float outerWidth = rect.width;
                    SetHorizontal(rect.x, clientWidth);
                    CalcHeight();
                    rect.width = outerWidth;
                }
                float keptMin = minHeight, keptMax = maxHeight;
                minHeight = calcMinHeight;
                maxHeight = calcMaxHeight;
                base.SetVertical(y, calcMinHeight);
                minHeight = keptMin;
                maxHeight = keptMax;
                rect.height = height;
                clientHeight = calcMinHeight;
            }
            else
            {
                if (allowVerticalScroll)
                {
                    minHeight = calcMinHeight;
                    maxHeight = calcMaxHeight;
                }
                base.SetVertical(y, client);
                rect.height = height;
                clientHeight = client;
            }
        }
    }

    // A control whose height follows the width it is given (wrapped text).
    public class GUIWordWrapSizer : GUILayoutEntry
    {
        public GUIContent content;
        public float forcedMinHeight;
        public float forcedMaxHeight;

        public GUIWordWrapSizer(GUIStyle style, GUIContent content, GUILayoutOption[] options) : base(0, 0, 0, 0, style)
        {
            this.content = new GUIContent(content);
            ApplyOptions(options);
            forcedMinHeight = minHeight;
            forcedMaxHeight = maxHeight;
        }

        public override void CalcWidth()
        {
            if (minWidth == 0 || maxWidth == 0)
            {
                float least, most;
                style.CalcMinMaxWidth(content, out least, out most);
                if (minWidth == 0)
                    minWidth = least;
                if (maxWidth == 0)
                    maxWidth = most;
            }
        }

        public override void CalcHeight()
        {
            if (forcedMinHeight == 0 || forcedMaxHeight == 0)
            {
                float height = style.CalcHeight(content, rect.width);
                minHeight = forcedMinHeight != 0 ? forcedMinHeight : height;
                maxHeight = forcedMaxHeight != 0 ? forcedMaxHeight : height;
            }
        }
    }
}
